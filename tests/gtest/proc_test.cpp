/*
 * proc_test.cpp --
 *
 *	Procedures and call frames: defining procedures, binding arguments,
 *	completion codes at the procedure boundary, `return` options and
 *	errorInfo, `uplevel` and the level syntax, precompiled bodies, slots
 *	beyond the on-stack storage, and procedures that delete themselves or
 *	their namespace while they run.
 */

#include "jixtest.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <vector>

namespace {

/* level: the current variable frame's level (what `info level` reports). */
int LevelCmd(ClientData, Jix_Interp *interp, int, Jix_Obj *const[]) {
    // With no variable frame pushed the pointer is null, which is the global level, so it reports
    // 0.
    CallFrame *framePtr = reinterpret_cast<Interp *>(interp)->varFramePtr;
    Jix_SetObjResult(interp, Jix_NewIntObj(framePtr ? framePtr->level : 0));
    return JIX_OK;
}

/* getframe word: "result level" of JixGetFrame, or the error. */
int GetFrameCmd(ClientData, Jix_Interp *interp, int, Jix_Obj *const objv[]) {
    // A negative result means a malformed or unreachable level, and the message is already in the
    // interpreter. Otherwise result is 1 when the word was taken as a level and 0 when it was not
    // and the default, one level up, was used. A null frame stands for the global level.
    CallFrame *framePtr = nullptr;
    int result = JixGetFrame(interp, Jix_GetString(objv[1]), &framePtr);
    if (result < 0) {
        return JIX_ERROR;
    }
    char buf[64];
    snprintf(buf, sizeof(buf), "%d %d", result, framePtr ? framePtr->level : 0);
    // buf lives on this function's stack, so the result has to be a copy that outlives the return;
    // JIX_VOLATILE asks for one.
    Jix_SetResult(interp, buf, JIX_VOLATILE);
    return JIX_OK;
}

/* code n: completes with code n (break, continue, custom codes). */
int CodeCmd(ClientData, Jix_Interp *interp, int, Jix_Obj *const objv[]) {
    int code = 0;
    Jix_GetIntFromObj(interp, objv[1], &code);
    return code;
}

/* "w3" and the like (snprintf: GCC's -Wrestrict misfires on string +). */
std::string Numbered(const char *prefix, int i) {
    char buf[32];
    snprintf(buf, sizeof(buf), "%s%d", prefix, i);
    return buf;
}

// Fixture for the procedure tests. It adds commands that expose what a script cannot see directly:
// the current frame level, the raw outcome of a level lookup, and a chosen completion code. Every
// test gets a fresh fixture object, as googletest does for TEST_F.
class ProcTest : public InterpTest {
  protected:
    void SetUp() override {
        // The base setup comes first because the registrations below need the interpreter.
        InterpTest::SetUp();
        CreateTestListCmd(interp);
        Jix_CreateObjCommand(interp, "level", LevelCmd, nullptr, nullptr);
        Jix_CreateObjCommand(interp, "getframe", GetFrameCmd, nullptr, nullptr);
        Jix_CreateObjCommand(interp, "code", CodeCmd, nullptr, nullptr);
    }

    int Eval(const char *script) { return Jix_Eval(interp, script); }

    // Folds the completion code and the result into one string, so that a single comparison checks
    // both: "0:1 2" is success with result "1 2", "1:oops" an error with message "oops", and "2:x"
    // a pending return with value "x".
    std::string Run(const char *script) {
        int code = Eval(script);
        return std::to_string(code) + ":" + Result();
    }

    // Runs the scripts in order in the same interpreter, so a case may depend on what an earlier
    // one defined. A mismatch is reported with its script and the remaining cases still run.
    void RunCases(const std::vector<std::pair<const char *, const char *>> &cases) {
        for (const auto &c : cases) {
            EXPECT_EQ(Run(c.first), c.second) << c.first;
        }
    }
};

/* ------------------------------------------------------------------------
 * Defining.
 */

TEST_F(ProcTest, DefinitionErrors) {
    // The specifiers fail at different stages: first the argument list as a whole must parse as a
    // list, then each specifier must split into one or two fields, with a name that is neither
    // empty nor an array element.
    RunCases({
        {"proc p", "1:wrong # args: should be \"proc name args body\""},
        {"proc p {} {} x", "1:wrong # args: should be \"proc name args body\""},
        {"proc ::ns::p {} {}",
         "1:can't create procedure \"::ns::p\": unknown namespace"},
        {"namespace eval ns {proc :x {} {}}",
         "1:can't create procedure \":x\" in non-global namespace with name "
         "starting with \":\""},
        {"proc p {{a 1 2}} {}",
         "1:too many fields in argument specifier \"a 1 2\""},
        {"proc p {{}} {}", "1:procedure \"p\" has argument with no name"},
        {"proc p {{{} 1}} {}", "1:procedure \"p\" has argument with no name"},
        {"proc p {a(1)} {}",
         "1:procedure \"p\" has formal parameter \"a(1)\" that is an array "
         "element"},
        {"proc p {\"a b} {}", "1:unmatched open quote in list"},
        {"proc p {{a {b}c}} {}",
         "1:list element in braces followed by \"c\" instead of space"},
    });
    // A rejected definition must leave no command behind, not even a partly built one.
    EXPECT_EQ(Jix_FindCommand(interp, "p", nullptr, 0), nullptr);
    /* Not element form: these are plain names. */
    RunCases({
        {"proc q {a( b(1)c} {tlist ${a(} ${b(1)c}}; q 1 2", "0:1 2"},
        {"proc :x {} {return colon}; :x", "0:colon"},
        {"namespace eval ns {}; proc ns::p {} {namespace current}; ns::p",
         "0:::ns"},
    });
}

// Checks the C record behind a procedure: the argument counts, the linked list of locals, and the
// pointers between record and command that other code follows in both directions.
TEST_F(ProcTest, ProcRecordLayout) {
    ASSERT_EQ(Eval("proc p {a {b 2} args} {}"), JIX_OK);
    Proc *procPtr = JixFindProc(reinterpret_cast<Interp *>(interp), "p");
    ASSERT_NE(procPtr, nullptr);
    EXPECT_EQ(procPtr->numArgs, 3);
    EXPECT_EQ(procPtr->numCompiledLocals, 3);
    // The command is the sole holder at this point. Precompiled body values add further
    // references, as PrecompiledBodyIsCheckedAndAdopted shows.
    EXPECT_EQ(procPtr->refCount, 1);
    EXPECT_EQ(procPtr->cmd, reinterpret_cast<Command *>(
                                Jix_FindCommand(interp, "p", nullptr, 0)));
    const char *names[] = {"a", "b", "args"};
    int i = 0;
    // List order must equal slot order: the parameter at position i is stored in frame slot i, so
    // a gap or swap here would bind arguments to the wrong variables.
    for (CompiledLocal *l = procPtr->firstLocal; l; l = l->next, i++) {
        EXPECT_STREQ(l->name, names[i]);
        EXPECT_EQ(l->nameLength, (int)strlen(names[i]));
        EXPECT_EQ(l->frameIndex, i);
        EXPECT_EQ(l->flags, 0x101);
        // Only "b" at index 1 was declared with a default; the others must hold a null pointer,
        // which is how a required parameter is told from an optional one.
        EXPECT_EQ(l->defValue != nullptr, i == 1);
    }
    // Without this count a list that ended too early would pass, since the loop would simply stop
    // checking.
    EXPECT_EQ(i, 3);
    EXPECT_EQ(procPtr->lastLocal->frameIndex, 2);
    /* One command record carries both entries. */
    Command *cmdPtr = procPtr->cmd;
    EXPECT_EQ(cmdPtr->proc, JixGetInterpProc());
    EXPECT_EQ(cmdPtr->objProc, JixGetObjInterpProc());
    EXPECT_EQ(JixIsProc(cmdPtr), procPtr);
    // An existing command that is not a procedure and a name that does not exist both give null.
    EXPECT_EQ(JixFindProc(reinterpret_cast<Interp *>(interp), "tlist"), nullptr);
    EXPECT_EQ(JixFindProc(reinterpret_cast<Interp *>(interp), "nope"), nullptr);
}

/* ------------------------------------------------------------------------
 * Invoking.
 */

TEST_F(ProcTest, ArgumentBinding) {
    Eval("proc p {a {b 2} args} {tlist $a $b $args}");
    // "args" gathers the remaining words only as the last parameter. Here it comes first and is an
    // ordinary required one, so "q 1" binds args to 1 and then lacks x.
    Eval("proc q {args x} {}");
    // Words bind strictly left to right, so a default ahead of a required parameter does not help:
    // "r 5" gives 5 to a and leaves b without a value.
    Eval("proc r {{a 1} b} {tlist $a $b}");
    Eval("proc s {x} {}");
    Eval("proc t {} {}");
    // tlist receives $args as one word and quotes it as one element. For "u {a b} c" args is "{a
    // b} c", which is printed as "{{a b} c}".
    Eval("proc u {args} {tlist $args}");
    RunCases({
        {"p 1", "0:1 2 {}"},
        {"p 1 3", "0:1 3 {}"},
        {"p 1 3 4 5", "0:1 3 {4 5}"},
        {"p", "1:no value given for parameter \"a\" to \"p\""},
        {"::p", "1:no value given for parameter \"a\" to \"::p\""},
        {"q 1", "1:no value given for parameter \"x\" to \"q\""},
        {"q 1 2", "0:"},
        {"r 5", "1:no value given for parameter \"b\" to \"r\""},
        {"r 5 6", "0:5 6"},
        {"s 1 2", "1:called \"s\" with too many arguments"},
        {"t x", "1:called \"t\" with too many arguments"},
        {"t", "0:"},
        {"u", "0:{}"},
        {"u {a b} c", "0:{{a b} c}"},
    });
}

TEST_F(ProcTest, ManyLocalsAndWords) {
    /* More than 20 slots: the slots live on the heap. */
    std::string params, body = "tlist";
    for (int i = 0; i < 25; i++) {
        params += Numbered(" p", i);
        // Samples p0, p8, p16 and p24, so the output shows values from the start, middle and end
        // of the slot array without listing all 25.
        if (i % 8 == 0) {
            body += Numbered(" $p", i);
        }
    }
    std::string def = "proc big {" + params + "} {" + body + "}";
    ASSERT_EQ(Eval(def.c_str()), JIX_OK) << Result();
    std::string call = "big";
    for (int i = 0; i < 25; i++) {
        call += Numbered(" v", i);
    }
    EXPECT_EQ(Run(call.c_str()), "0:v0 v8 v16 v24");

    /* The string entry, with more words than its on-stack array holds. */
    Jix_CmdInfo info;
    ASSERT_EQ(Jix_GetCommandInfo(interp, "big", &info), 1);
    EXPECT_EQ(info.proc, JixGetInterpProc());
    std::vector<std::string> words = {"big"};
    for (int i = 0; i < 25; i++) {
        words.push_back(Numbered("w", i));
    }
    // These pointers borrow the strings in words, so words must not be changed while argv is in
    // use.
    std::vector<const char *> argv;
    for (const std::string &w : words) {
        argv.push_back(w.c_str());
    }
    // The terminating null is not counted: the call below passes words.size(), 26, while argv has
    // 27 entries.
    argv.push_back(nullptr);
    EXPECT_EQ(info.proc(info.clientData, interp, (int)words.size(), argv.data()),
              JIX_OK);
    EXPECT_STREQ(interp->result, "w0 w8 w16 w24");
    // The two words are the command name and the value of p0, so p1 is the first parameter left
    // without a value.
    const char *few[] = {"big", "x", nullptr};
    EXPECT_EQ(info.proc(info.clientData, interp, 2, few), JIX_ERROR);
    EXPECT_STREQ(interp->result, "no value given for parameter \"p1\" to \"big\"");
}

TEST_F(ProcTest, CompletionCodesAtTheBoundary) {
    // These bodies complete with the raw code themselves. A break (3) or continue (4) that escapes
    // a body becomes an error at the procedure boundary, while an unknown code such as 7 passes
    // through.
    Eval("proc brk {} {code 3}; proc cont {} {code 4}; proc odd {} {code 7}");
    // Here the code is requested through return, so the boundary hands it to the caller instead of
    // turning it into an error. A number works like a name: 4 is continue.
    Eval("proc rb {} {return -code break}; proc rc {} {return -code 4}");
    Eval("proc r {} {return -code return x}; proc plain {} {return value; "
         "nosuch}");
    RunCases({
        {"brk", "1:invoked \"break\" outside of a loop"},
        {"cont", "1:invoked \"continue\" outside of a loop"},
        {"plain", "0:value"},
        {"r", "2:x"},
    });
    /* Custom codes and requested break/continue reach the caller as such. */
    EXPECT_EQ(Jix_EvalEx(interp, "odd", -1, 0), 7);
    EXPECT_EQ(Jix_EvalEx(interp, "rb", -1, 0), JIX_BREAK);
    EXPECT_EQ(Jix_EvalEx(interp, "rc", -1, 0), JIX_CONTINUE);
    // The requested code is kept in the interpreter until the boundary uses it. It must be back to
    // JIX_OK afterwards, or a later plain return would pick it up.
    EXPECT_EQ(reinterpret_cast<Interp *>(interp)->returnCode, JIX_OK);
}

// Option names must be given in full: "-cod" is refused rather than taken as an abbreviation of
// -code.
TEST_F(ProcTest, ReturnOptions) {
    RunCases({
        {"return -code foo",
         "1:bad completion code \"foo\": must be ok, error, return, break, "
         "continue, or an integer"},
        {"return -bad x",
         "1:bad option \"-bad\": must be -code, -errorcode, or -errorinfo"},
        {"return -cod error x",
         "1:bad option \"-cod\": must be -code, -errorcode, or -errorinfo"},
    });
    Eval("proc v {} {return -code error -errorcode {A B} oops}");
    EXPECT_EQ(Run("v"), "1:oops");
    EXPECT_EQ(Var("errorCode"), "A B");
    // When an option is repeated the last value wins, so errorCode ends as Y and not X.
    Eval("proc w {} {return -code error -errorinfo {from w} -errorcode X "
         "-errorcode Y msg}");
    EXPECT_EQ(Run("w"), "1:msg");
    EXPECT_EQ(Var("errorCode"), "Y");
    // The text from -errorinfo replaces the usual start of the trace, so the next entry reads
    // "invoked from within" and there is no "while executing" entry.
    EXPECT_EQ(Var("errorInfo"), "from w\n    invoked from within\n\"w\"");
    Eval("proc z {} {return -code 1 plain}");
    EXPECT_EQ(Run("z"), "1:plain");
    EXPECT_EQ(Var("errorCode"), "NONE");
    // The return inside z is not itself a failing command; the error first appears where z is
    // called, so the trace begins with the call and has no line for the body.
    EXPECT_EQ(Var("errorInfo"), "plain\n    while executing\n\"z\"");
    /* A lone option word is the result. */
    Eval("proc lone {} {return -code}");
    EXPECT_EQ(Run("lone"), "0:-code");
    /* At the outermost level the evaluator applies the same translation. */
    ObjRef script(Jix_NewStringObj("return -code error -errorcode E top", -1));
    EXPECT_EQ(Jix_EvalObjEx(interp, script, 0), JIX_ERROR);
    EXPECT_EQ(Result(), "top");
    EXPECT_EQ(Var("errorCode"), "E");
}

TEST_F(ProcTest, ErrorInfoNamesTheProcedureLine) {
    Eval("proc inner {} {\n  tlist ok\n  nosuch arg}\nproc outer {} {inner}");
    EXPECT_EQ(Run("outer"), "1:invalid command name \"nosuch\"");
    EXPECT_EQ(Var("errorInfo"),
              "invalid command name \"nosuch\"\n"
              "    while executing\n\"nosuch arg\"\n"
              "    (procedure \"inner\" line 3)\n"
              "    invoked from within\n\"inner\"\n"
              "    (procedure \"outer\" line 1)\n"
              "    invoked from within\n\"outer\"");
}

/* ------------------------------------------------------------------------
 * uplevel and levels.
 */

TEST_F(ProcTest, LevelSyntax) {
    // Called from the top, two runs at level 1 and one at level 2, where getframe looks. "1" gives
    // 2 - 1 = 1 and "#1" is absolute level 1. A word starting with a digit or "#" is taken as a
    // level and must be valid, hence the error for "1x"; "x" and "-1" are not levels and fall back
    // to the caller, level 1.
    Eval("proc two {w} {one $w}; proc one {w} {getframe $w}");
    RunCases({
        {"two 1", "0:1 1"},
        {"two 2", "0:1 0"},
        {"two #0", "0:1 0"},
        {"two #1", "0:1 1"},
        {"two #2", "0:1 2"},
        {"two 0", "0:1 2"},
        {"two x", "0:0 1"},
        {"two -1", "0:0 1"},
        {"two 3", "1:bad level \"3\""},
        {"two #3", "1:bad level \"#3\""},
        {"two #-1", "1:bad level \"#-1\""},
        {"two 1x", "1:expected integer but got \"1x\""},
        {"two #y", "1:expected integer but got \"y\""},
        {"two 99999999999", "1:integer value too large to represent"},
        {"getframe x", "1:bad level \"x\""},
        {"getframe #0", "0:1 0"},
    });
}

TEST_F(ProcTest, Uplevel) {
    Eval("proc setg {} {uplevel #0 {set g 1}}");
    Eval("proc setx {} {uplevel 1 set x 2}");
    Eval("proc deep {} {mid}; proc mid {} {uplevel 5 {}}");
    // "-1" is not level syntax, so inside a procedure it becomes the command to run in the caller.
    // At global level there is no caller to default to, so the same words fail as a bad level.
    Eval("proc neg {} {uplevel -1 {}}");
    Eval("proc lvl {} {uplevel 1 level}");
    // Levels count variable frames, not call depth. nested runs at level 1 but moves to level 0
    // before calling proc_level, which therefore runs at level 1 and not 2.
    Eval("proc nested {} {uplevel 1 {proc_level}}; proc proc_level {} level");
    RunCases({
        {"setg; set g", "0:1"},
        {"setx; set x", "0:2"},
        {"uplevel", "1:wrong # args: should be \"uplevel ?level? command ?arg "
                    "...?\""},
        {"proc only {} {uplevel 1}; only",
         "1:wrong # args: should be \"uplevel ?level? command ?arg ...?\""},
        {"deep", "1:bad level \"5\""},
        {"neg", "1:invalid command name \"-1\""},
        {"uplevel -1 {}", "1:bad level \"-1\""},
        {"lvl", "0:0"},
        {"nested", "0:1"},
        {"uplevel #0 {tlist a}", "0:a"},
    });
    Eval("proc fail {} {uplevel 1 {\n\n  nosuch}}");
    EXPECT_EQ(Run("fail"), "1:invalid command name \"nosuch\"");
    EXPECT_NE(Var("errorInfo").find("\n    (\"uplevel\" body line 3)"),
              std::string::npos)
        << Var("errorInfo");
    /* break and return pass through uplevel unchanged */
    EXPECT_EQ(Jix_EvalEx(interp, "uplevel #0 {code 3}", -1, 0), JIX_BREAK);
}

/* ------------------------------------------------------------------------
 * Lifetimes: procedures and namespaces deleted while running.
 */

TEST_F(ProcTest, RedefinedWhileRunning) {
    // The first call replaces r while its old body runs. That body must stay alive to its end, yet
    // its nested [r] already finds the new definition, hence "old new".
    Eval("proc r {} {proc r {} {return new}; tlist old [r]}");
    EXPECT_EQ(Run("r"), "0:old new");
    EXPECT_EQ(Run("r"), "0:new");
}

int DeleteCmdCmd(ClientData, Jix_Interp *interp, int, Jix_Obj *const objv[]) {
    Jix_DeleteCommand(interp, Jix_GetString(objv[1]));
    return JIX_OK;
}

TEST_F(ProcTest, DeletedWhileRunning) {
    Jix_CreateObjCommand(interp, "delcmd", DeleteCmdCmd, nullptr, nullptr);
    // After delcmd the body still has to read x and run another command, so deleting the command
    // must not release the running body or its frame.
    Eval("proc d {x} {delcmd d; tlist $x done}");
    EXPECT_EQ(Run("d 1"), "0:1 done");
    EXPECT_EQ(Jix_FindCommand(interp, "d", nullptr, 0), nullptr);
}

TEST_F(ProcTest, NamespaceDeletedByItsOwnProcedure) {
    Eval("namespace eval a {}");
    // After the deletion the body still sees ::a as its current namespace and still finds q there,
    // because the contents are kept while a frame is active in the namespace. From outside, the
    // name is gone at once.
    Eval("proc ::a::p {x} {namespace delete ::a; tlist $x [namespace current] "
         "[q]}; proc ::a::q {} {return still}");
    EXPECT_EQ(Run("a::p 1"), "0:1 ::a still");
    EXPECT_EQ(Jix_FindNamespace(interp, "::a", nullptr, 0), nullptr);
    EXPECT_EQ(Run("a::p 1"), "1:invalid command name \"a::p\"");
}

TEST_F(ProcTest, FrameFieldsAndNamespaceActivation) {
    Eval("namespace eval a {}");
    Namespace *nsPtr = Jix_FindNamespace(interp, "a", nullptr, 0);
    Interp *iPtr = reinterpret_cast<Interp *>(interp);
    // The frames are owned by this function and merely linked into the interpreter, so both must
    // be popped, last pushed first, before they go out of scope.
    CallFrame outer, inner;
    Jix_PushCallFrame(interp, &outer, nsPtr, 0);
    EXPECT_EQ(outer.level, 1);
    EXPECT_EQ(outer.caller, nullptr);
    EXPECT_EQ(nsPtr->activationCount, 1);
    // A null namespace means that of the current frame, so inner also runs in "a" and adds a
    // second activation to it.
    Jix_PushCallFrame(interp, &inner, nullptr, 1);
    EXPECT_EQ(inner.ns, nsPtr);
    EXPECT_EQ(inner.level, 2);
    EXPECT_EQ(inner.caller, &outer);
    EXPECT_EQ(inner.callerVar, &outer);
    EXPECT_EQ(iPtr->framePtr, &inner);
    EXPECT_EQ(iPtr->varFramePtr, &inner);
    EXPECT_EQ(nsPtr->activationCount, 2);
    // Two frames are still active, so deletion only marks the namespace as dying and removes its
    // name. nsPtr stays readable until the last of them is popped, and is not touched after that.
    Jix_DeleteNamespace(nsPtr);
    EXPECT_TRUE(nsPtr->flags & NS_DYING);
    EXPECT_EQ(Jix_FindNamespace(interp, "::a", nullptr, 0), nullptr);
    Jix_PopCallFrame(interp);
    EXPECT_EQ(inner.ns, nullptr);
    EXPECT_EQ(iPtr->framePtr, &outer);
    EXPECT_EQ(nsPtr->activationCount, 1);
    Jix_PopCallFrame(interp); /* the last frame leaves: torn down and freed */
    EXPECT_EQ(iPtr->framePtr, nullptr);
    EXPECT_EQ(iPtr->varFramePtr, nullptr);
}

/* ------------------------------------------------------------------------
 * Precompiled bodies.
 */

TEST_F(ProcTest, PrecompiledBodyIsCheckedAndAdopted) {
    Namespace *globalNs = Jix_GetGlobalNamespace(interp);
    ObjRef args(Jix_NewStringObj("a {b 2}", -1));
    ObjRef body(Jix_NewStringObj("tlist $a $b", -1));
    // A second reference makes the body shared, which is the condition under which JixCreateProc
    // takes a private copy.
    ObjRef bodyShare(body.get());
    Proc *procPtr;
    ASSERT_EQ(JixCreateProc(interp, globalNs, "pre", args, body, &procPtr),
              JIX_OK);
    EXPECT_NE(procPtr->body, body.get()); /* shared body: private copy */
    EXPECT_EQ(Str(procPtr->body), "tlist $a $b");
    // The value holds its own reference to the record, in addition to the one JixCreateProc gave
    // this test.
    ObjRef procBody(JixNewProcBodyObj(procPtr));
    EXPECT_EQ(procPtr->refCount, 2);
    EXPECT_EQ(Str(procBody), "");
    EXPECT_EQ(JixNewProcBodyObj(nullptr), nullptr);

    struct {
        const char *args;
        const char *message;
    } bad[] = {
        {"a b c", "procedure \"pre\": arg list contains 3 entries, "
                  "precompiled header expects 2"},
        {"a c", "procedure \"pre\": formal parameter 1 is inconsistent with "
                "precompiled body"},
        {"a b", "procedure \"pre\": formal parameter 1 is inconsistent with "
                "precompiled body"},
        {"a {b 3}", "procedure \"pre\": formal parameter \"b\" has default "
                    "value inconsistent with precompiled body"},
        {"{a 1} {b 2}", "procedure \"pre\": formal parameter 0 is "
                        "inconsistent with precompiled body"},
    };
    // Each list is compared with the header "a {b 2}": first the count, then for each parameter
    // its name and whether it has a default, then the default's text. "a b" fails because b lacks
    // the default, "a {b 3}" because it differs.
    for (const auto &c : bad) {
        Jix_ResetResult(interp);
        ObjRef badArgs(Jix_NewStringObj(c.args, -1));
        Proc *out;
        EXPECT_EQ(JixCreateProc(interp, globalNs, "pre", badArgs, procBody, &out),
                  JIX_ERROR);
        EXPECT_EQ(Result(), c.message);
        // A refused match must leave the count as it was; a reference taken and not returned would
        // keep the record alive for good.
        EXPECT_EQ(procPtr->refCount, 2);
    }

    /* `proc` adopts the record: the command and the value both hold it. */
    Jix_SetVar2Ex(interp, "pb", nullptr, procBody, JIX_GLOBAL_ONLY);
    EXPECT_EQ(Run("proc pre {a {b 2}} $pb; pre 1"), "0:1 2");
    EXPECT_EQ(JixFindProc(reinterpret_cast<Interp *>(interp), "pre"), procPtr);
    // The three holders are this test, procBody and the new command; the duplicate below becomes
    // the fourth.
    EXPECT_EQ(procPtr->refCount, 3);
    ObjRef dup(Jix_DuplicateObj(procBody));
    EXPECT_EQ(procPtr->refCount, 4);
    JixProcDeleteProc(procPtr); /* the reference JixCreateProc gave us */
}

/* ------------------------------------------------------------------------
 * Compiled-variable resolvers.
 */

Jix_Var resolvedTarget;
// Called while a frame's slots are set up. It returns the variable to link to, which the test must
// have stored in resolvedTarget beforehand.
Jix_Var FetchTarget(Jix_Interp *, Jix_ResolvedVarInfo *) {
    return resolvedTarget;
}

int deletedInfos;
// Releases the record that ResolveV allocated and counts the call, so that the test can tell a
// missed release from a doubled one.
void DeleteInfo(Jix_ResolvedVarInfo *vinfoPtr) {
    deletedInfos++;
    ckfree(reinterpret_cast<char *>(vinfoPtr));
}

// Claims just the name "v". JIX_CONTINUE declines a name, which then becomes an ordinary local. On
// success the record in *rPtr passes to the caller, who gives it back through deleteProc.
int ResolveV(Jix_Interp *, const char *name, int length, Namespace *,
             Jix_ResolvedVarInfo **rPtr) {
    if (length != 1 || name[0] != 'v') {
        return JIX_CONTINUE;
    }
    auto *vinfoPtr = reinterpret_cast<Jix_ResolvedVarInfo *>(
        ckalloc(sizeof(Jix_ResolvedVarInfo)));
    vinfoPtr->fetchProc = FetchTarget;
    vinfoPtr->deleteProc = DeleteInfo;
    *rPtr = vinfoPtr;
    return JIX_OK;
}

TEST_F(ProcTest, CompiledLocalsAskTheResolvers) {
    Jix_SetVar(interp, "target", "T", JIX_GLOBAL_ONLY);
    resolvedTarget = Jix_FindNamespaceVar(interp, "::target", nullptr, 0);
    ::Var *targetPtr = reinterpret_cast<::Var *>(resolvedTarget);
    Namespace *nsPtr = Jix_CreateNamespace(interp, "r", nullptr, nullptr);
    Jix_SetNamespaceResolvers(nsPtr, nullptr, nullptr, ResolveV);

    /* A procedure as the compiler leaves it: a parameter and two locals. */
    ObjRef args(Jix_NewStringObj("p", -1));
    ObjRef body(Jix_NewStringObj("", -1));
    Proc *procPtr;
    ASSERT_EQ(JixCreateProc(interp, nsPtr, "x", args, body, &procPtr), JIX_OK);
    for (const char *name : {"v", "w"}) {
        auto *localPtr = reinterpret_cast<CompiledLocal *>(
            ckalloc(JixCompiledLocalSize(1)));
        // Clears the fields ahead of the name, so next is null and ends the list, and no default
        // or resolver record is set.
        memset(localPtr, 0, offsetof(CompiledLocal, name));
        localPtr->nameLength = 1;
        // Takes the count as the index and then raises it: p already has slot 0, so v gets 1 and w
        // gets 2.
        localPtr->frameIndex = procPtr->numCompiledLocals++;
        localPtr->flags = VAR_SCALAR;
        // Two bytes are the letter and its terminating null.
        memcpy(localPtr->name, name, 2);
        procPtr->lastLocal->next = localPtr;
        procPtr->lastLocal = localPtr;
    }

    ::Var slots[3];
    CallFrame frame;
    Jix_PushCallFrame(interp, &frame, nsPtr, 1);
    // The frame must know its procedure and slot array before the slots are initialised, since
    // they are filled from the procedure's list of locals. The array needs one entry per local,
    // here three.
    frame.proc = procPtr;
    frame.numCompiledLocals = 3;
    frame.compiledLocals = slots;
    int refCount = targetPtr->refCount;
    JixInitCompiledLocals(interp, &frame, nsPtr);
    EXPECT_EQ(slots[0].flags, VAR_SCALAR | VAR_ARGUMENT | VAR_UNDEFINED);
    EXPECT_STREQ(slots[0].name, "p");
    // The resolver claimed v, so its slot is a link to the target and holds a reference to it.
    EXPECT_EQ(slots[1].flags, VAR_LINK);
    EXPECT_EQ(slots[1].value.linkPtr, targetPtr);
    EXPECT_EQ(targetPtr->refCount, refCount + 1);
    // The local itself is marked, so the outcome of asking the resolvers is kept with the
    // procedure and not just in this frame.
    EXPECT_TRUE(procPtr->firstLocal->next->flags & VAR_RESOLVED);
    EXPECT_EQ(slots[2].flags, VAR_SCALAR | VAR_UNDEFINED);
    EXPECT_EQ(slots[2].value.objPtr, nullptr);
    // Popping the frame drops the link's reference, so the target's count returns to the value
    // saved before.
    Jix_PopCallFrame(interp);
    EXPECT_EQ(targetPtr->refCount, refCount);

    deletedInfos = 0;
    // The frame that pointed at the procedure is gone by now. One release is expected, because the
    // resolver supplied a record for v and declined w.
    JixProcCleanupProc(procPtr);
    EXPECT_EQ(deletedInfos, 1);
}

} // namespace

/*
 * At execution-trace level 1 every procedure call is announced. The trace
 * variable is linked in the first interpreter of the process, so the case
 * runs in a fresh process, whose standard output is sent to standard error
 * for the check.
 */
static void CallTracedProc() {
    // Flushed before the switch, so that text already buffered goes to the original output and not
    // into the stream being checked.
    fflush(stdout);
    // Death tests match their pattern against standard error only.
    dup2(fileno(stderr), fileno(stdout));
    Jix_Interp *interp = Jix_CreateInterp();
    // Tracing is on just around the call to greet. The final "set r" makes its value the script's
    // result: a is "x" and b takes its default 2, giving "x2".
    int code = Jix_Eval(interp, "proc greet {a {b 2}} {return $a$b}; "
                                "set jix_traceExec 1; set r [greet x]; "
                                "set jix_traceExec 0; set r");
    fflush(stdout);
    // The exit status carries the verdict to the parent process, where the comparison itself
    // cannot be seen.
    exit(code == JIX_OK && strcmp(Jix_GetStringResult(interp), "x2") == 0 ? 0
                                                                         : 1);
}

TEST(ProcTraceDeathTest, CallsAreAnnouncedAtTraceLevelOne) {
    // The threadsafe style starts the test binary anew for the child, so no interpreter from an
    // earlier test exists there. A plain fork would inherit them.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Anchored at both ends, the pattern accepts exactly one announcement and fails on any other
    // output.
    EXPECT_EXIT(CallTracedProc(), ::testing::ExitedWithCode(0),
                "^Calling proc greet\n$");
}
