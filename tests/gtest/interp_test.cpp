/*
 * interp_test.cpp --
 *
 *	Tests of interpreters and their command table: lifetime and deferred
 *	deletion, creating, redefining, deleting, renaming, hiding and
 *	exposing commands, the string/object adapters, command information
 *	and names, associated data and deletion callbacks, command traces,
 *	math-function records, preserve/release, handles and asynchronous
 *	handlers.
 */

#include "jixtest.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The two casts turn public tokens into the internal records, so tests can read fields such as
// compileEpoch, cmdEpoch and refCount. Nothing is checked: a null token stays null and must be
// tested before a field is read.
Interp *I(Jix_Interp *interp) { return reinterpret_cast<Interp *>(interp); }
Command *C(Jix_Command token) { return reinterpret_cast<Command *>(token); }

/* Records the words of every call; result is "name:arg1,arg2". */
struct CallLog {
    std::vector<std::string> calls;
    // Raised by CountDelete, so it counts the deletions only of commands that were created with
    // that callback and with this log as their data.
    int deletes = 0;
};

// Reads words[0] without a test, so n must be at least 1. The words {"s", "a", "b c"} give "s:a,b
// c", a lone "c" gives "c:", and an empty word shows up as two commas in a row.
std::string Join(int n, const char *const *words) {
    std::string s = words[0];
    s += ":";
    for (int i = 1; i < n; i++) {
        s += (i > 1 ? "," : "");
        s += words[i];
    }
    return s;
}

int StringCmd(ClientData cd, Jix_Interp *interp, int argc, const char *argv[]) {
    std::string s = Join(argc, argv);
    static_cast<CallLog *>(cd)->calls.push_back("str " + s);
    // A string procedure is promised a null pointer after its last word. The check runs for calls
    // from the evaluator and for the direct and adapter calls made in the tests below.
    EXPECT_EQ(argv[argc], nullptr);
    // The string s dies when this function returns, so the result is passed as volatile instead of
    // as a pointer the interpreter could keep.
    Jix_SetResult(interp, const_cast<char *>(s.c_str()), JIX_VOLATILE);
    return JIX_OK;
}

// Mirrors StringCmd for object words. The collected pointers belong to the objects in objv and are
// used only during this call; no null is appended, since Join goes by the count.
int ObjCmd(ClientData cd, Jix_Interp *interp, int objc, Jix_Obj *const objv[]) {
    std::vector<const char *> words;
    for (int i = 0; i < objc; i++) {
        words.push_back(Jix_GetString(objv[i]));
    }
    std::string s = Join(objc, words.data());
    static_cast<CallLog *>(cd)->calls.push_back("obj " + s);
    Jix_SetObjResult(interp, Jix_NewStringObj(s.c_str(), -1));
    return JIX_OK;
}

void CountDelete(ClientData cd) { static_cast<CallLog *>(cd)->deletes++; }

/* Marks a command as compiled inline; never called. */
int DummyCompile(Jix_Interp *, Jix_Parse *, struct CompileEnv *) {
    return JIX_ERROR;
}

// The log is a fixture member, so each test starts with no calls and zero deletes. It also still
// exists while TearDown runs, when a delete callback may yet write to it.
class InterpCommand : public InterpTest {
  protected:
    int Eval(const char *script) { return Jix_Eval(interp, script); }
    CallLog log;
};

TEST_F(InterpCommand, StringAndObjectCommandsAreCalledWithTheirWords) {
    ASSERT_NE(Jix_CreateCommand(interp, "s", StringCmd, &log, nullptr), nullptr);
    ASSERT_NE(Jix_CreateObjCommand(interp, "o", ObjCmd, &log, nullptr), nullptr);
    // The braces make "b c" a single word, so the procedure gets three words and not four.
    EXPECT_EQ(Eval("s a {b c}"), JIX_OK);
    EXPECT_EQ(Result(), "s:a,b c");
    EXPECT_EQ(Eval("o x"), JIX_OK);
    EXPECT_EQ(Result(), "o:x");
    EXPECT_EQ(log.calls, (std::vector<std::string>{"str s:a,b c", "obj o:x"}));
}

// Calls the procedures stored in the two records directly, without the evaluator, so that the
// adapter for the other calling style does the conversion. Word 0 stands for the command name and
// word 5 is empty, which makes the full answer "0:1,2,3,4,,6" and so on up to 29.
TEST_F(InterpCommand, AdaptersHandleMoreThanTwentyWordsAndEmptyWords) {
    Jix_Command s = Jix_CreateCommand(interp, "s", StringCmd, &log, nullptr);
    Jix_Command o = Jix_CreateObjCommand(interp, "o", ObjCmd, &log, nullptr);
    std::vector<Jix_Obj *> objv;
    std::vector<const char *> argv;
    std::string expected = ":";
    for (int i = 0; i < 30; i++) {
        std::string w = (i == 5) ? "" : std::to_string(i);
        objv.push_back(Jix_NewStringObj(w.c_str(), -1));
        // The reference keeps each object alive across both calls. It also keeps the strings valid
        // that argv borrows below, so the references may be dropped only at the very end.
        Jix_IncrRefCount(objv.back());
        if (i > 0) {
            expected += (i > 1 ? "," : "") + w;
        }
    }
    for (Jix_Obj *w : objv) {
        argv.push_back(Jix_GetString(w));
    }
    // StringCmd style callers expect the terminator, and it is not part of the count of 30 passed
    // below.
    argv.push_back(nullptr);
    /* Object call of a string command, string call of an object command. */
    EXPECT_EQ(C(s)->objProc(C(s)->objClientData, interp, 30, objv.data()), JIX_OK);
    EXPECT_EQ(Result(), "0" + expected);
    EXPECT_EQ(C(o)->proc(C(o)->clientData, interp, 30, argv.data()), JIX_OK);
    // Read from the string field itself and not through Result(), because the adapter has to leave
    // the object command's answer there for callers that use the string interface.
    EXPECT_EQ(std::string(interp->result), "0" + expected);
    for (Jix_Obj *w : objv) {
        Jix_DecrRefCount(w);
    }
}

// Neither a nor a::b exists beforehand, so creating the command has to make both. The name given
// is relative, yet the full name comes back with leading colons, and the short name is only the
// last part.
TEST_F(InterpCommand, QualifiedNameCreatesNamespaces) {
    Jix_Command cmd = Jix_CreateObjCommand(interp, "a::b::c", ObjCmd, &log, nullptr);
    ASSERT_NE(cmd, nullptr);
    EXPECT_STREQ(C(cmd)->nsPtr->fullName, "::a::b");
    EXPECT_STREQ(Jix_GetCommandName(interp, cmd), "c");
    ObjRef name(Jix_NewObj());
    Jix_GetCommandFullName(interp, cmd, name);
    EXPECT_EQ(Str(name), "::a::b::c");
    EXPECT_EQ(Eval("::a::b::c q"), JIX_OK);
    // The procedure sees the command word as it was typed, qualifiers included, and not the short
    // name of the record.
    EXPECT_EQ(Result(), "::a::b::c:q");
}

TEST_F(InterpCommand, CommandNamesOfGlobalAndMissingCommands) {
    Jix_Command cmd = Jix_CreateObjCommand(interp, "g", ObjCmd, &log, nullptr);
    ObjRef name(Jix_NewObj());
    Jix_GetCommandFullName(interp, cmd, name);
    EXPECT_EQ(Str(name), "::g");
    // A null token is allowed in both name functions: one returns an empty string, the other
    // leaves the object empty.
    EXPECT_STREQ(Jix_GetCommandName(interp, nullptr), "");
    ObjRef none(Jix_NewObj());
    Jix_GetCommandFullName(interp, nullptr, none);
    EXPECT_EQ(Str(none), "");
}

// Creating an object command over a string command does not replace the record. The token stays
// the same, no delete callback runs, and only the object side changes, so proc still points to
// StringCmd while evaluation goes through ObjCmd.
TEST_F(InterpCommand, ObjectCommandOverStringCommandKeepsTokenAndStringProc) {
    Jix_Command s = Jix_CreateCommand(interp, "c", StringCmd, &log, CountDelete);
    Jix_Command o = Jix_CreateObjCommand(interp, "c", ObjCmd, &log, CountDelete);
    EXPECT_EQ(s, o);
    EXPECT_EQ(log.deletes, 0);
    Jix_CmdInfo info;
    ASSERT_EQ(Jix_GetCommandInfo(interp, "c", &info), 1);
    EXPECT_EQ(info.isNativeObjectProc, 1);
    EXPECT_EQ(info.objProc, ObjCmd);
    EXPECT_EQ(info.proc, StringCmd);
    EXPECT_EQ(Eval("c 1"), JIX_OK);
    EXPECT_EQ(Result(), "c:1");
    EXPECT_EQ(log.calls.back(), "obj c:1");
}

// The opposite order to the test before: a string command created over an object command deletes
// the old one, and its callback runs exactly once.
TEST_F(InterpCommand, RedefiningDeletesTheOldCommand) {
    Jix_CreateObjCommand(interp, "c", ObjCmd, &log, CountDelete);
    Jix_Command second = Jix_CreateCommand(interp, "c", StringCmd, &log, CountDelete);
    EXPECT_NE(second, nullptr);
    EXPECT_EQ(log.deletes, 1);
    Jix_CmdInfo info;
    ASSERT_EQ(Jix_GetCommandInfo(interp, "c", &info), 1);
    EXPECT_EQ(info.isNativeObjectProc, 0);
    EXPECT_EQ(info.proc, StringCmd);
}

/* A delete callback that defines its command again: the newer record loses. */
struct Recreate {
    Jix_Interp *interp;
    CallLog *log;
};
void RecreateOnDelete(ClientData cd) {
    Recreate *r = static_cast<Recreate *>(cd);
    // The new command carries CountDelete with the shared log, so the test can tell whether that
    // callback runs when the record is dropped again.
    Jix_CreateObjCommand(r->interp, "c", ObjCmd, r->log, CountDelete);
}

// The second creation first deletes the old "c". That runs RecreateOnDelete, which puts another
// "c" in the table while the outer creation is still under way. The outer one must notice this
// entry and replace it, so the name ends up at StringCmd and at the token returned here.
TEST_F(InterpCommand, RedefinitionWinsOverCommandMadeByDeleteCallback) {
    Recreate r{interp, &log};
    Jix_CreateObjCommand(interp, "c", ObjCmd, &r, RecreateOnDelete);
    Jix_Command final = Jix_CreateCommand(interp, "c", StringCmd, &log, nullptr);
    EXPECT_EQ(log.deletes, 0); /* the newer record goes without its callback */
    Jix_CmdInfo info;
    ASSERT_EQ(Jix_GetCommandInfo(interp, "c", &info), 1);
    EXPECT_EQ(info.proc, StringCmd);
    EXPECT_EQ(Jix_FindCommand(interp, "c", nullptr, 0), final);
}

TEST_F(InterpCommand, DeleteCallsDeleteProcOnceAndRemovesName) {
    Jix_CreateObjCommand(interp, "c", ObjCmd, &log, CountDelete);
    EXPECT_EQ(Jix_DeleteCommand(interp, "c"), 0);
    EXPECT_EQ(log.deletes, 1);
    // The name left the table with the first call, so a second deletion finds nothing and reports
    // -1 instead of 0.
    EXPECT_EQ(Jix_DeleteCommand(interp, "c"), -1);
    EXPECT_EQ(Eval("c"), JIX_ERROR);
    EXPECT_EQ(Result(), "invalid command name \"c\"");
}

// Deleting a command takes it out of the table, but the record stays while something else counts a
// reference. Such a holder can tell that it is stale by the null objProc, the null hPtr and the
// changed cmdEpoch.
TEST_F(InterpCommand, CachedReferenceKeepsDeletedRecord) {
    Jix_Command cmd = Jix_CreateObjCommand(interp, "c", ObjCmd, &log, nullptr);
    Command *cmdPtr = C(cmd);
    cmdPtr->refCount++; /* as a cached lookup would */
    int epoch = cmdPtr->cmdEpoch;
    Jix_DeleteCommandFromToken(interp, cmd);
    EXPECT_EQ(cmdPtr->objProc, nullptr);
    EXPECT_EQ(cmdPtr->hPtr, nullptr);
    EXPECT_NE(cmdPtr->cmdEpoch, epoch);
    EXPECT_EQ(cmdPtr->refCount, 1);
    // Gives back the reference taken above. It was the last one, so cmdPtr must not be used after
    // this line.
    JixCleanupCommand(cmdPtr);
}

struct RenameOnDelete {
    Jix_Interp *interp;
};
void RenameSelf(ClientData cd) {
    /* Whatever the rename answers, the deletion removes what it made. */
    (void)JixRenameCommand(static_cast<RenameOnDelete *>(cd)->interp, "c",
                           "renamed");
}

// The callback moves the entry from "c" to "renamed" in the middle of the deletion. The deletion
// therefore has to remove whatever entry the record has after the callback, not the one it had at
// the start; otherwise "renamed" would lead to a dead command.
TEST_F(InterpCommand, DeleteCallbackThatRenamesRemovesTheRenamedEntry) {
    RenameOnDelete r{interp};
    Jix_CreateObjCommand(interp, "c", ObjCmd, &r, RenameSelf);
    Jix_DeleteCommand(interp, "c");
    EXPECT_EQ(Jix_FindCommand(interp, "c", nullptr, 0), nullptr);
    EXPECT_EQ(Jix_FindCommand(interp, "renamed", nullptr, 0), nullptr);
}

TEST_F(InterpCommand, RenameMovesDeletesAndReports) {
    Jix_Command c = Jix_CreateObjCommand(interp, "c", ObjCmd, &log, CountDelete);
    Jix_CreateObjCommand(interp, "d", ObjCmd, &log, CountDelete);
    int epoch = C(c)->cmdEpoch;

    // The target namespace x does not exist yet and is made by the rename. The token stays valid,
    // while the epoch changes so that cached lookups of the old name are no longer taken as
    // current.
    EXPECT_EQ(JixRenameCommand(interp, "c", "x::c2"), JIX_OK);
    EXPECT_EQ(Jix_FindCommand(interp, "c", nullptr, 0), nullptr);
    EXPECT_EQ(Jix_FindCommand(interp, "::x::c2", nullptr, 0), c);
    EXPECT_STREQ(C(c)->nsPtr->fullName, "::x");
    EXPECT_NE(C(c)->cmdEpoch, epoch);

    // An empty or null new name asks for deletion, which is why the first two rows expect "can't
    // delete" and the third "can't rename". The last row has a valid source but a taken target.
    struct Case {
        const char *oldName, *newName, *message;
    } cases[] = {
        {"nope", "", "can't delete \"nope\": command doesn't exist"},
        {"nope", nullptr, "can't delete \"nope\": command doesn't exist"},
        {"nope", "y", "can't rename \"nope\": command doesn't exist"},
        {"::x::c2", "d", "can't rename to \"d\": command already exists"},
    };
    for (const Case &tc : cases) {
        // Clears the message of the previous row, so that a call which sets none cannot pass by
        // accident.
        Jix_ResetResult(interp);
        EXPECT_EQ(JixRenameCommand(interp, tc.oldName, tc.newName), JIX_ERROR);
        EXPECT_EQ(Result(), tc.message);
    }
    // The refused rename must leave both the source and the command at the target name in place.
    EXPECT_EQ(Jix_FindCommand(interp, "::x::c2", nullptr, 0), c);
    EXPECT_NE(Jix_FindCommand(interp, "d", nullptr, 0), nullptr);

    EXPECT_EQ(JixRenameCommand(interp, "::x::c2", ""), JIX_OK);
    EXPECT_EQ(Jix_FindCommand(interp, "::x::c2", nullptr, 0), nullptr);
    // Only the command that was renamed to an empty name has been deleted. The earlier successful
    // rename ran no delete callback, so the count is 1.
    EXPECT_EQ(log.deletes, 1);
}

// Bytecode may contain such a command inline, without any lookup by name, so cmdEpoch alone cannot
// make it stale. Each change to the name must raise the interpreter's compileEpoch: one step for
// the rename and one more for the deletion, so a start of 4 would go to 5 and then 6.
TEST_F(InterpCommand, RenamingInlineCompiledCommandBumpsCompileEpoch) {
    Jix_Command c = Jix_CreateObjCommand(interp, "c", ObjCmd, &log, nullptr);
    C(c)->compileProc = DummyCompile;
    int epoch = I(interp)->compileEpoch;
    EXPECT_EQ(JixRenameCommand(interp, "c", "c2"), JIX_OK);
    EXPECT_EQ(I(interp)->compileEpoch, epoch + 1);
    Jix_DeleteCommandFromToken(interp, c);
    EXPECT_EQ(I(interp)->compileEpoch, epoch + 2);
}

// Follows one token through hiding and exposing under three names: "c", then hidden as "hc", then
// visible as "e". Both steps raise compileEpoch because the command has a compile procedure, but
// only hiding raises cmdEpoch.
TEST_F(InterpCommand, HideAndExpose) {
    Jix_Command c = Jix_CreateObjCommand(interp, "c", ObjCmd, &log, nullptr);
    C(c)->compileProc = DummyCompile;
    int epoch = I(interp)->compileEpoch;
    int cmdEpoch = C(c)->cmdEpoch;
    ASSERT_EQ(Jix_HideCommand(interp, "c", "hc"), JIX_OK);
    EXPECT_EQ(I(interp)->compileEpoch, epoch + 1);
    EXPECT_EQ(C(c)->cmdEpoch, cmdEpoch + 1);
    // The token survives hiding, and the name it reports is now the key in the hidden table.
    EXPECT_STREQ(Jix_GetCommandName(interp, c), "hc");
    EXPECT_EQ(Eval("c"), JIX_ERROR);
    EXPECT_EQ(Result(), "invalid command name \"c\"");
    // The hidden name is no ordinary command name, so evaluating it fails as well.
    EXPECT_EQ(Eval("hc"), JIX_ERROR);

    ASSERT_EQ(Jix_ExposeCommand(interp, "hc", "e"), JIX_OK);
    EXPECT_EQ(I(interp)->compileEpoch, epoch + 2);
    EXPECT_EQ(C(c)->cmdEpoch, cmdEpoch + 1); /* exposing keeps the epoch */
    EXPECT_EQ(Eval("e 1"), JIX_OK);
    EXPECT_EQ(Result(), "e:1");
}

// The rows share one interpreter and depend on the failed calls changing nothing. The first and
// fourth rows fail to hide "c", so it is still visible when the last row tries to expose "hd" over
// it; "hd" itself must also survive the earlier failed exposure.
TEST_F(InterpCommand, HideAndExposeErrors) {
    Jix_CreateObjCommand(interp, "c", ObjCmd, &log, nullptr);
    Jix_CreateObjCommand(interp, "d", ObjCmd, &log, nullptr);
    Jix_CreateObjCommand(interp, "n::c", ObjCmd, &log, nullptr);
    ASSERT_EQ(Jix_HideCommand(interp, "d", "hd"), JIX_OK);
    struct Case {
        bool hide;
        const char *a, *b, *message;
    } cases[] = {
        {true, "c", "x::y",
         "cannot use namespace qualifiers as hidden command token (rename)"},
        {true, "nope", "h", "unknown command \"nope\""},
        {true, "n::c", "h",
         "can only hide global namespace commands (use rename then hide)"},
        {true, "c", "hd", "hidden command named \"hd\" already exists"},
        {false, "hd", "a::b",
         "can not expose to a namespace (use expose to toplevel, then rename)"},
        {false, "nope", "x", "unknown hidden command \"nope\""},
        {false, "hd", "c", "exposed command \"c\" already exists"},
    };
    for (const Case &tc : cases) {
        Jix_ResetResult(interp);
        int code = tc.hide ? Jix_HideCommand(interp, tc.a, tc.b)
                           : Jix_ExposeCommand(interp, tc.a, tc.b);
        EXPECT_EQ(code, JIX_ERROR) << tc.message;
        EXPECT_EQ(Result(), tc.message);
    }
}

// Setting the info with a null objProc must not leave the command without an object procedure,
// because evaluation goes through it. The string adapter is installed instead, with the command's
// own token as its data, and it then finds proc and clientData in the record.
TEST_F(InterpCommand, SetCommandInfoInstallsAdapterForMissingObjProc) {
    Jix_Command c = Jix_CreateObjCommand(interp, "c", ObjCmd, &log, nullptr);
    Jix_CmdInfo info;
    ASSERT_EQ(Jix_GetCommandInfo(interp, "c", &info), 1);
    EXPECT_EQ(info.namespacePtr, reinterpret_cast<Jix_Namespace *>(I(interp)->globalNs));
    info.objProc = nullptr;
    info.proc = StringCmd;
    info.clientData = &log;
    ASSERT_EQ(Jix_SetCommandInfo(interp, "c", &info), 1);
    EXPECT_EQ(C(c)->objProc, JixInvokeStringCommand);
    EXPECT_EQ(C(c)->objClientData, c);
    EXPECT_EQ(Eval("c z"), JIX_OK);
    EXPECT_EQ(log.calls.back(), "str c:z");
    // Both functions report a missing command with 0 and success with 1, unlike the JIX_OK style
    // of the calls around them.
    EXPECT_EQ(Jix_GetCommandInfo(interp, "nope", &info), 0);
    EXPECT_EQ(Jix_SetCommandInfo(interp, "nope", &info), 0);
}

// An import is a command of its own that leads to the original. It is called with the word typed,
// "f", not with the name of the original.
TEST_F(InterpCommand, ImportsFollowRedefinitionAndDieWithTheirCommand) {
    Jix_CreateObjCommand(interp, "a::f", ObjCmd, &log, nullptr);
    Namespace *aNs = Jix_FindNamespace(interp, "::a", nullptr, 0);
    ASSERT_NE(aNs, nullptr);
    ASSERT_EQ(Jix_Export(interp, aNs, "f", 0), JIX_OK);
    ASSERT_EQ(Jix_Import(interp, nullptr, "a::f", 0), JIX_OK) << Result();
    EXPECT_EQ(Eval("f 1"), JIX_OK);
    EXPECT_EQ(log.calls.back(), "obj f:1");

    // Replaces the original while the import exists. The import must be carried over to the new
    // record, or "f 2" would still reach the deleted one.
    Jix_CreateCommand(interp, "a::f", StringCmd, &log, nullptr);
    EXPECT_EQ(Eval("f 2"), JIX_OK);
    EXPECT_EQ(log.calls.back(), "str f:2");

    Jix_DeleteCommand(interp, "::a::f");
    EXPECT_EQ(Jix_FindCommand(interp, "::f", nullptr, 0), nullptr);
}

// Walks the table of built-ins up to the entry with a null name, first to compare each row with
// its registered command and then, after hiding, to check which ones are left.
TEST_F(InterpCommand, BuiltinsAreRegisteredAndUnsafeOnesCanBeHidden) {
    int rows = 0;
    for (const BuiltinCmd *b = JixBuiltinCommands(); b->name != nullptr; b++, rows++) {
        Command *cmdPtr = C(Jix_FindCommand(interp, b->name, nullptr, JIX_GLOBAL_ONLY));
        ASSERT_NE(cmdPtr, nullptr) << b->name;
        EXPECT_EQ(cmdPtr->objProc, b->objProc) << b->name;
        EXPECT_EQ(cmdPtr->compileProc, b->compileProc) << b->name;
        // Built-ins have only an object procedure of their own. The string side is the adapter,
        // whose client data is the record itself, so it can find objProc.
        EXPECT_EQ(cmdPtr->proc, JixInvokeObjectCommand) << b->name;
        EXPECT_EQ(cmdPtr->clientData, cmdPtr) << b->name;
    }
    // Guards against an empty table, with which both loops would pass without checking anything.
    EXPECT_GT(rows, 0);
    EXPECT_EQ(JixHideUnsafeCommands(nullptr), JIX_ERROR);
    EXPECT_EQ(JixHideUnsafeCommands(interp), JIX_OK);
    for (const BuiltinCmd *b = JixBuiltinCommands(); b->name != nullptr; b++) {
        bool visible = Jix_FindCommand(interp, b->name, nullptr, JIX_GLOBAL_ONLY) != nullptr;
        // Must hold in both directions: safe commands stay visible and the others disappear. The
        // hidden ones are then looked up under their unchanged names.
        EXPECT_EQ(visible, b->isSafe != 0) << b->name;
        if (!b->isSafe) {
            ASSERT_NE(I(interp)->hiddenCommands, nullptr);
            EXPECT_NE(Jix_FindHashEntry(I(interp)->hiddenCommands, b->name), nullptr);
        }
    }
}

/* ------------------------------------------------------------------------ */

class InterpLifecycle : public ::testing::Test {};

TEST_F(InterpLifecycle, NewInterpreterHasPlatformVariablesAndDefaults) {
    Jix_Interp *interp = Jix_CreateInterp();
    EXPECT_STREQ(Jix_GetVar(interp, "jix_version", JIX_GLOBAL_ONLY), "8.2");
    EXPECT_STREQ(Jix_GetVar(interp, "jix_patchLevel", JIX_GLOBAL_ONLY), "8.2.0");
    Jix_Obj *order = Jix_GetVar2Ex(interp, "jix_platform", "byteOrder", JIX_GLOBAL_ONLY);
    ASSERT_NE(order, nullptr);
    // The expected value is that of a little-endian machine, so the test assumes it runs on one.
    EXPECT_EQ(Str(order), "littleEndian");
    Interp *iPtr = I(interp);
    EXPECT_EQ(iPtr->maxNestingDepth, 1000);
    EXPECT_TRUE(iPtr->flags & EXPR_INITIALIZED);
    EXPECT_STREQ(iPtr->globalNs->fullName, "::");
    // The handle leads back to the same record for as long as the interpreter lives; the deletion
    // test below shows it turning null.
    EXPECT_EQ(JixHandleGet(iPtr->handle), iPtr);
    EXPECT_EQ(Jix_InterpDeleted(interp), 0);
    Jix_DeleteInterp(interp);
}

// The call returns the limit that was in force before it, and values of zero or less only ask. So
// 0, -5 and 50 all return 1000, and only the next query shows 50.
TEST_F(InterpLifecycle, RecursionLimitAndVersion) {
    Jix_Interp *interp = Jix_CreateInterp();
    EXPECT_EQ(Jix_SetRecursionLimit(interp, 0), 1000);
    EXPECT_EQ(Jix_SetRecursionLimit(interp, -5), 1000);
    EXPECT_EQ(Jix_SetRecursionLimit(interp, 50), 1000);
    EXPECT_EQ(Jix_SetRecursionLimit(interp, 0), 50);
    Jix_DeleteInterp(interp);

    int major = -1, minor = -1, patch = -1, type = -1;
    Jix_GetVersion(&major, &minor, &patch, &type);
    EXPECT_EQ(major, 8);
    EXPECT_EQ(minor, 2);
    EXPECT_EQ(patch, 0);
    EXPECT_EQ(type, 2);
    // Each output pointer may be null, and the value is then skipped.
    Jix_GetVersion(nullptr, nullptr, nullptr, nullptr);
}

// Deletion happens in two stages. Jix_DeleteInterp marks the interpreter, after which new
// commands, hiding and exposing are refused, but the record stays readable while it is preserved.
// The last Jix_Release completes the deletion and clears the handle.
TEST_F(InterpLifecycle, DeletionIsDeferredWhilePreserved) {
    Jix_Interp *interp = Jix_CreateInterp();
    // Held separately from the interpreter, so that the handle can still be asked after the record
    // is gone. It therefore needs its own release at the end.
    Jix_Handle handle = JixHandlePreserve(I(interp)->handle);
    Jix_Preserve(interp);
    Jix_DeleteInterp(interp);
    Jix_DeleteInterp(interp); /* a second call does nothing */
    EXPECT_NE(Jix_InterpDeleted(interp), 0);
    EXPECT_EQ(JixHandleGet(handle), interp);
    CallLog log;
    EXPECT_EQ(Jix_CreateObjCommand(interp, "c", ObjCmd, &log, nullptr), nullptr);
    EXPECT_EQ(Jix_CreateCommand(interp, "c", StringCmd, &log, nullptr), nullptr);
    EXPECT_EQ(Jix_HideCommand(interp, "set", "x"), JIX_ERROR);
    EXPECT_EQ(Jix_ExposeCommand(interp, "x", "set"), JIX_ERROR);
    Jix_Release(interp);
    EXPECT_EQ(JixHandleGet(handle), nullptr);
    JixHandleRelease(handle);
}

struct AssocLog {
    std::vector<std::string> events;
};
// The callbacks use their client data for a name, so they reach the log through this pointer. It
// has to be set before the interpreter is deleted and is cleared afterwards, because the log is a
// local of the test.
AssocLog *assocLog = nullptr;

void LogAssoc(ClientData cd, Jix_Interp *interp) {
    assocLog->events.push_back(static_cast<const char *>(cd));
}
// Adds one entry by name and one through Jix_CallWhenDeleted while the interpreter is already
// running its deletion callbacks.
void AddMoreAssoc(ClientData cd, Jix_Interp *interp) {
    assocLog->events.push_back(static_cast<const char *>(cd));
    Jix_SetAssocData(interp, "late", LogAssoc, const_cast<char *>("late"));
    Jix_CallWhenDeleted(interp, LogAssoc, const_cast<char *>("late2"));
}

// A single pass over the entries present at the start would miss the two added by the first
// callback, so deletion has to go on until none are left.
TEST_F(InterpLifecycle, AssocCallbacksAddedDuringDeletionStillRun) {
    AssocLog log;
    assocLog = &log;
    Jix_Interp *interp = Jix_CreateInterp();
    Jix_SetAssocData(interp, "first", AddMoreAssoc, const_cast<char *>("first"));
    Jix_DeleteInterp(interp);
    std::vector<std::string> sorted = log.events;
    // "first" has to lead, since it creates the others. The order of those two is not promised, so
    // only the part after it is sorted.
    std::sort(sorted.begin() + 1, sorted.end());
    EXPECT_EQ(sorted, (std::vector<std::string>{"first", "late", "late2"}));
    assocLog = nullptr;
}

TEST_F(InterpLifecycle, CommandMayDeleteItsOwnInterpreter) {
    Jix_Interp *interp = Jix_CreateInterp();
    // Static because the procedure below is a lambda turned into a plain function pointer, which
    // cannot capture a local. It is set to 0 again for repeated runs in one process.
    static int after = 0;
    after = 0;
    Jix_CreateObjCommand(
        interp, "suicide",
        [](ClientData, Jix_Interp *ip, int, Jix_Obj *const[]) -> int {
            // Runs while the evaluator is still working in this interpreter. That is also why the
            // test has no deletion of its own at the end.
            Jix_DeleteInterp(ip);
            return JIX_OK;
        },
        nullptr, nullptr);
    Jix_CreateObjCommand(
        interp, "after",
        [](ClientData, Jix_Interp *, int, Jix_Obj *const[]) -> int {
            after++;
            return JIX_OK;
        },
        nullptr, nullptr);
    /* The record stays until the evaluation returns; later commands fail. */
    EXPECT_EQ(Jix_EvalEx(interp, "suicide; after", -1, 0), JIX_ERROR);
    EXPECT_EQ(after, 0);
}

/* ------------------------------------------------------------------------ */

class InterpAssoc : public InterpTest {};

// Follows the key "k" from missing to set, replaced, deleted and deleted again. Only the first
// deletion runs the procedure, and it receives the newer data "two".
TEST_F(InterpAssoc, SetGetReplaceAndDelete) {
    static std::vector<std::string> calls;
    calls.clear();
    Jix_InterpDeleteProc *rec = [](ClientData cd, Jix_Interp *) {
        calls.push_back(static_cast<const char *>(cd));
    };
    EXPECT_EQ(Jix_GetAssocData(interp, "k", nullptr), nullptr);
    Jix_SetAssocData(interp, "k", rec, const_cast<char *>("one"));
    // The procedure comes back through the optional last argument; the other lookups pass null
    // there.
    Jix_InterpDeleteProc *proc = nullptr;
    EXPECT_STREQ(static_cast<const char *>(Jix_GetAssocData(interp, "k", &proc)), "one");
    EXPECT_EQ(proc, rec);
    /* Replacing does not call the old procedure. */
    Jix_SetAssocData(interp, "k", rec, const_cast<char *>("two"));
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(Jix_GetAssocData(interp, "other", nullptr), nullptr);
    Jix_DeleteAssocData(interp, "k");
    EXPECT_EQ(calls, std::vector<std::string>{"two"});
    EXPECT_EQ(Jix_GetAssocData(interp, "k", nullptr), nullptr);
    Jix_DeleteAssocData(interp, "k");
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(InterpAssoc, CallWhenDeletedKeysAreUniqueAndCanBeWithdrawn) {
    static int runs = 0;
    runs = 0;
    Jix_InterpDeleteProc *count = [](ClientData, Jix_Interp *) { runs++; };
    Jix_Interp *other = Jix_CreateInterp();
    /* Interpreter creation registers callbacks of its own. */
    int before = I(other)->assocData ? I(other)->assocData->numEntries : 0;
    int a = 1, b = 2;
    Jix_CallWhenDeleted(other, count, &a);
    Jix_CallWhenDeleted(other, count, &a);
    Jix_CallWhenDeleted(other, count, &b);
    ASSERT_NE(I(other)->assocData, nullptr);
    EXPECT_EQ(I(other)->assocData->numEntries, before + 3);
    Jix_HashSearch search;
    for (Jix_HashEntry *h = Jix_FirstHashEntry(I(other)->assocData, &search); h;
         h = Jix_NextHashEntry(&search)) {
        EXPECT_EQ(std::string(Jix_GetHashKey(I(other)->assocData, h)).rfind("Assoc Data Key #", 0), 0u);
    }
    Jix_DontCallWhenDeleted(other, count, &a); /* removes one of the two */
    Jix_DontCallWhenDeleted(other, count, &b);
    Jix_DeleteInterp(other);
    EXPECT_EQ(runs, 1);
}

/* ------------------------------------------------------------------------ */

class InterpTrace : public InterpTest {};

struct TraceRecord {
    std::vector<std::string> seen;
    // Filled in by the test after Jix_CreateTrace returns, and needed before the first traced
    // command when deleteSelf is set.
    Jix_Trace self = nullptr;
    bool deleteSelf = false;
};

// Writes level, first word, word count and source text into one string. The count is that of
// parsed words while the text is as written, so "ev {o a b}" gives "1 ev 2 [ev {o a b}]".
void RecordTrace(ClientData cd, Jix_Interp *interp, int level,
                 const char *command, Jix_CmdProc *proc, ClientData,
                 int argc, const char *argv[]) {
    TraceRecord *r = static_cast<TraceRecord *>(cd);
    std::string s = std::to_string(level) + " " + argv[0] + " " +
                    std::to_string(argc) + " [" + command + "]";
    EXPECT_EQ(argv[argc], nullptr);
    EXPECT_NE(proc, nullptr);
    r->seen.push_back(s);
    if (r->deleteSelf) {
        // Takes the trace off the list from within its own call, so the code that walks the traces
        // must not depend on this entry afterwards.
        Jix_DeleteTrace(interp, r->self);
    }
}

// Evaluates its argument from inside a command, which makes the inner command run one level
// deeper. It needs at least one argument, since objv[1] is read unchecked.
int EvalArgCmd(ClientData, Jix_Interp *interp, int objc, Jix_Obj *const objv[]) {
    return Jix_Eval(interp, Jix_GetString(objv[1]));
}

// The trace limited to level 1 sees only "ev", while the one limited to 2 also sees the "o" inside
// it.
TEST_F(InterpTrace, TracesSeeCommandsUpToTheirLevel) {
    CallLog log;
    Jix_CreateObjCommand(interp, "o", ObjCmd, &log, nullptr);
    Jix_CreateObjCommand(interp, "ev", EvalArgCmd, nullptr, nullptr);
    int epoch = I(interp)->compileEpoch;
    TraceRecord r1, r2;
    r1.self = Jix_CreateTrace(interp, 1, RecordTrace, &r1);
    r2.self = Jix_CreateTrace(interp, 2, RecordTrace, &r2);
    // Code compiled earlier may have commands inline that a trace would never see, so each new
    // trace makes it stale. The flag keeps later code from being compiled that way and is cleared
    // only when the last trace is gone.
    EXPECT_EQ(I(interp)->compileEpoch, epoch + 2);
    EXPECT_TRUE(I(interp)->flags & DONT_COMPILE_CMDS_INLINE);

    ASSERT_EQ(Jix_Eval(interp, "ev {o a b}"), JIX_OK);
    EXPECT_EQ(r1.seen, std::vector<std::string>{"1 ev 2 [ev {o a b}]"});
    EXPECT_EQ(r2.seen, (std::vector<std::string>{"1 ev 2 [ev {o a b}]", "2 o 3 [o a b]"}));

    Jix_DeleteTrace(interp, r1.self);
    EXPECT_TRUE(I(interp)->flags & DONT_COMPILE_CMDS_INLINE);
    Jix_DeleteTrace(interp, r1.self); /* no longer listed: nothing happens */
    Jix_DeleteTrace(interp, r2.self);
    EXPECT_FALSE(I(interp)->flags & DONT_COMPILE_CMDS_INLINE);
}

// The newer trace removes itself at the first "o" and so sees one command. The older one must
// still be reached in that same round and again at the second "o", hence two entries for it.
TEST_F(InterpTrace, TraceMayDeleteItselfAndOthers) {
    CallLog log;
    Jix_CreateObjCommand(interp, "o", ObjCmd, &log, nullptr);
    TraceRecord older, newer;
    older.self = Jix_CreateTrace(interp, 10, RecordTrace, &older);
    newer.self = Jix_CreateTrace(interp, 10, RecordTrace, &newer);
    newer.deleteSelf = true;
    ASSERT_EQ(Jix_Eval(interp, "o; o"), JIX_OK);
    EXPECT_EQ(newer.seen.size(), 1u);
    EXPECT_EQ(older.seen.size(), 2u);
    EXPECT_EQ(log.calls.size(), 2u);
}

/* ------------------------------------------------------------------------ */

class InterpMath : public InterpTest {};

// Seven argument types are given but five are kept. A first registration leaves compileEpoch
// alone, since no compiled code can depend on the function yet.
TEST_F(InterpMath, RegistrationCapsArgumentsAndTracksEpoch) {
    int kinds[7] = {JIX_MATH_INT, JIX_MATH_DOUBLE, JIX_MATH_EITHER, 0, 1, 2, 0};
    Jix_MathProc *proc = [](ClientData, Jix_Interp *, Jix_MathValue *,
                            Jix_MathValue *) { return JIX_OK; };
    int epoch = I(interp)->compileEpoch;
    Jix_CreateMathFunc(interp, "f", 7, kinds, proc, &kinds);
    EXPECT_EQ(I(interp)->compileEpoch, epoch);
    Jix_HashEntry *h = Jix_FindHashEntry(&I(interp)->mathFuncs, "f");
    ASSERT_NE(h, nullptr);
    MathFunc *m = static_cast<MathFunc *>(Jix_GetHashValue(h));
    EXPECT_EQ(m->builtinFuncIndex, -1);
    EXPECT_EQ(m->numArgs, 5);
    EXPECT_EQ(m->argTypes[2], JIX_MATH_EITHER);
    EXPECT_EQ(m->proc, proc);
    EXPECT_EQ(m->clientData, &kinds);

    // Five equals the count kept above, so compiled calls still fit and the epoch stays. Going
    // down to two changes the shape and raises it.
    Jix_CreateMathFunc(interp, "f", 5, kinds, proc, nullptr);
    EXPECT_EQ(I(interp)->compileEpoch, epoch); /* same shape */
    Jix_CreateMathFunc(interp, "f", 2, kinds, proc, nullptr);
    EXPECT_EQ(I(interp)->compileEpoch, epoch + 1);
    // Replacing a built-in raises the epoch even with the same argument count, because compiled
    // code may call it by its index. The index goes back to -1, and m can still be read because
    // registering again reuses the record.
    m->builtinFuncIndex = 3; /* as a built-in */
    Jix_CreateMathFunc(interp, "f", 2, kinds, proc, nullptr);
    EXPECT_EQ(I(interp)->compileEpoch, epoch + 2);
    EXPECT_EQ(m->builtinFuncIndex, -1);
}

/* ------------------------------------------------------------------------ */

int freedCount = 0;
void CountingFree(char *block) {
    freedCount++;
    ckfree(block);
}

// The request to free is only noted while the block is preserved. Two holds need two releases, and
// the free procedure runs in the second one.
TEST(InterpPreserve, FreeWaitsForTheLastRelease) {
    freedCount = 0;
    char *block = ckalloc(16);
    Jix_Preserve(block);
    Jix_Preserve(block);
    Jix_EventuallyFree(block, CountingFree);
    Jix_Release(block);
    EXPECT_EQ(freedCount, 0);
    Jix_Release(block);
    EXPECT_EQ(freedCount, 1);
}

TEST(InterpPreserve, UnpreservedIsFreedAtOnce) {
    freedCount = 0;
    Jix_EventuallyFree(ckalloc(8), CountingFree);
    EXPECT_EQ(freedCount, 1);
    Jix_EventuallyFree(ckalloc(8), JIX_DYNAMIC); /* the sanitizer checks it */
    /* Preserving many records grows the table past its first size. */
    std::vector<char *> blocks;
    for (int i = 0; i < 9; i++) {
        blocks.push_back(ckalloc(4));
        Jix_Preserve(blocks.back());
        Jix_EventuallyFree(blocks.back(), CountingFree);
    }
    for (char *b : blocks) {
        Jix_Release(b);
    }
    // One block was freed at once and nine on their release, which makes 10. The JIX_DYNAMIC block
    // does not go through CountingFree and is not counted.
    EXPECT_EQ(freedCount, 10);
}

// The recorder lets execution go on after a panic, so several cases fit into one test. The block
// lies on the stack and is therefore passed with JIX_STATIC, which frees nothing.
TEST(InterpPreserve, MisuseStopsThroughPanic) {
    PanicRecorder panics;
    char block[4];
    Jix_Release(block);
    EXPECT_EQ(panics.last().rfind("Jix_Release couldn't find reference for 0x", 0), 0u);
    Jix_Preserve(block);
    Jix_EventuallyFree(block, JIX_STATIC);
    Jix_EventuallyFree(block, JIX_STATIC);
    EXPECT_EQ(panics.last().rfind("Jix_EventuallyFree called twice for 0x", 0), 0u);
    EXPECT_EQ(panics.last().back(), '\n');
    // The second request to free was refused but the hold is still there, so this release is a
    // proper one and the panic count stays at 2.
    Jix_Release(block);
    EXPECT_EQ(panics.count(), 2);
}

// The handle and its record end separately. JixHandleFree cuts the link, so lookups give null, but
// the handle itself stays until both holders have released it.
TEST(InterpHandle, OutlivesItsRecordWhileHeld) {
    int record;
    Jix_Handle h = JixHandleCreate(&record);
    EXPECT_EQ(JixHandlePreserve(h), h);
    JixHandlePreserve(h);
    EXPECT_EQ(JixHandleGet(h), &record);
    JixHandleFree(h);
    EXPECT_EQ(JixHandleGet(h), nullptr);
    JixHandleRelease(h);
    EXPECT_EQ(JixHandleGet(h), nullptr);
    JixHandleRelease(h); /* the last holder frees it */
    JixHandleFree(JixHandleCreate(&record)); /* unheld: freed at once */
}

/* ------------------------------------------------------------------------ */

struct AsyncState {
    std::vector<std::string> calls;
    Jix_AsyncHandler self = nullptr;
    // Handler to mark from within the callback, used once.
    Jix_AsyncHandler toMark = nullptr;
    int result = 0;
    const char *name = "";
};

// Logs the code it receives and returns its own, which becomes the code for the next marked
// handler or, after the last one, the result of the whole run.
int AsyncProc(ClientData cd, Jix_Interp *interp, int code) {
    AsyncState *s = static_cast<AsyncState *>(cd);
    s->calls.push_back(std::string(s->name) + ":" + std::to_string(code) +
                       (interp ? "" : ":nointerp"));
    if (s->toMark != nullptr) {
        Jix_AsyncMark(s->toMark);
        // Cleared after one use, so that this handler does not mark the other again if it runs a
        // second time.
        s->toMark = nullptr;
    }
    return s->result;
}

class InterpAsync : public InterpTest {
  protected:
    // Handlers are created without an interpreter, so deleting the interpreter does not remove
    // them. They must go before a and b do, or their client data would point into a dead fixture.
    // A null self means never created or already deleted by the test.
    void TearDown() override {
        for (AsyncState *s : {&a, &b}) {
            if (s->self != nullptr) {
                Jix_AsyncDelete(s->self);
            }
        }
        InterpTest::TearDown();
    }
    // The order of creation matters: a enters the list before b, and the tests below depend on
    // that.
    void Make() {
        a.name = "a";
        b.name = "b";
        a.self = Jix_AsyncCreate(AsyncProc, &a);
        b.self = Jix_AsyncCreate(AsyncProc, &b);
    }
    AsyncState a, b;
};

// Marking b first changes nothing, since the list order decides. Code 1 goes to a, which returns
// 7; b receives 7 and returns 9, the final result.
TEST_F(InterpAsync, HandlersRunInListOrderPassingTheCodeOn) {
    Make();
    a.result = 7;
    b.result = 9;
    EXPECT_EQ(Jix_AsyncInvoke(interp, 1), 1); /* nothing marked */
    Jix_AsyncMark(b.self);
    Jix_AsyncMark(a.self);
    EXPECT_NE(Jix_AsyncReady(), 0);
    EXPECT_EQ(Jix_AsyncInvoke(interp, 1), 9);
    EXPECT_EQ(a.calls, std::vector<std::string>{"a:1"});
    EXPECT_EQ(b.calls, std::vector<std::string>{"b:7"});
    EXPECT_EQ(Jix_AsyncReady(), 0);
}

// When b runs, the scan has already passed a, so it must start again to find the new mark. Without
// an interpreter the incoming code 5 is dropped and the handlers start from 0.
TEST_F(InterpAsync, MarkDuringRunIsServedInTheSameInvoke) {
    Make();
    b.toMark = a.self; /* a comes earlier in the list */
    Jix_AsyncMark(b.self);
    EXPECT_EQ(Jix_AsyncInvoke(nullptr, 5), 0);
    EXPECT_EQ(b.calls, std::vector<std::string>{"b:0:nointerp"});
    EXPECT_EQ(a.calls, std::vector<std::string>{"a:0:nointerp"});
    EXPECT_EQ(Jix_AsyncReady(), 0);
}

// The command itself succeeds, so the handler is given 0. Its own return value then replaces the
// command's code, which is how Jix_Eval comes to report an error.
TEST_F(InterpAsync, DispatcherRunsHandlersAfterACommand) {
    Make();
    CallLog log;
    Jix_CreateObjCommand(
        interp, "mark",
        [](ClientData cd, Jix_Interp *, int, Jix_Obj *const[]) -> int {
            Jix_AsyncMark(static_cast<Jix_AsyncHandler>(cd));
            return JIX_OK;
        },
        a.self, nullptr);
    a.result = JIX_ERROR;
    EXPECT_EQ(Jix_Eval(interp, "mark"), JIX_ERROR);
    EXPECT_EQ(a.calls, std::vector<std::string>{"a:0"});
    Jix_AsyncDelete(b.self); /* deleting the tail keeps the list sound */
    // Keeps TearDown from deleting the same handler again.
    b.self = nullptr;
    AsyncState c;
    c.name = "c";
    // Appended after the old tail was deleted, so the list must have made a its tail again, or c
    // would not be found by the run below.
    c.self = Jix_AsyncCreate(AsyncProc, &c);
    Jix_AsyncMark(c.self);
    // The result is 0 although a would return JIX_ERROR, because a is not marked and does not run.
    EXPECT_EQ(Jix_AsyncInvoke(interp, 0), 0);
    EXPECT_EQ(c.calls, std::vector<std::string>{"c:0"});
    // The fixture cleans up only a and b, and this handler's state is a local that ends here.
    Jix_AsyncDelete(c.self);
}

} // namespace
