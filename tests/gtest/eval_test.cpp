/*
 * eval_test.cpp --
 *
 *	Tests of evaluation: direct evaluation of script text with word
 *	substitution, script values and the stray-exception rules of the
 *	outermost level, word vectors, the `unknown` fallback, errorInfo and
 *	errorLine, the invoke family, the nesting limit and the native stack
 *	probe under deep recursion, Jix_ParseVar and the expression wrappers'
 *	fast paths.
 */

#include "jixtest.h"

#include <string>
#include <vector>

namespace {

// Gives the tests the interpreter's internal fields, such as numLevels, evalFlags and varFramePtr,
// which show whether an evaluation cleaned up after itself.
Interp *I(Jix_Interp *interp) { return reinterpret_cast<Interp *>(interp); }

/* echo: the words after the name joined by spaces. */
int EchoCmd(ClientData, Jix_Interp *interp, int objc, Jix_Obj *const objv[]) {
    std::string s;
    for (int i = 1; i < objc; i++) {
        s += i > 1 ? " " : "";
        s += Str(objv[i]);
    }
    Jix_SetObjResult(interp, Jix_NewStringObj(s.data(), (int)s.size()));
    return JIX_OK;
}

/* code N ?message?: returns completion code N. */
int CodeCmd(ClientData, Jix_Interp *interp, int objc, Jix_Obj *const objv[]) {
    int code = JIX_OK;
    // A word that is no integer leaves the code at JIX_OK, and no message is stored, since no
    // interpreter is passed.
    Jix_GetIntFromObj(nullptr, objv[1], &code);
    // Without a message the result stays as the evaluator left it before the call, so "code 4"
    // ends with an empty result.
    if (objc > 2) {
        Jix_SetObjResult(interp, objv[2]);
    }
    return code;
}

/* same a b: "1" when both words are the very same value. */
int SameCmd(ClientData cd, Jix_Interp *interp, int objc, Jix_Obj *const objv[]) {
    *static_cast<Jix_Obj **>(cd) = objv[1];
    // The result is just the word count. The comparison is left to the test, which looks at the
    // pointer stored through cd. No reference is taken, so that pointer is good for comparing and
    // not for reading.
    Jix_SetObjResult(interp, Jix_NewIntObj(objc));
    return JIX_OK;
}

/* ev script: evaluates its argument with Jix_Eval. */
int EvalCmd(ClientData, Jix_Interp *interp, int objc, Jix_Obj *const objv[]) {
    return Jix_Eval(interp, Jix_GetString(objv[1]));
}

/* evobj script: evaluates its argument as a script value. */
int EvalObjCmd(ClientData, Jix_Interp *interp, int objc, Jix_Obj *const objv[]) {
    return Jix_EvalObjEx(interp, objv[1], 0);
}

int UnknownCmd(ClientData cd, Jix_Interp *interp, int objc,
               Jix_Obj *const objv[]) {
    std::string s = "unknown got";
    for (int i = 0; i < objc; i++) {
        s += " ";
        s += Str(objv[i]);
    }
    static_cast<std::vector<std::string> *>(cd)->push_back(s);
    Jix_SetObjResult(interp, Jix_NewStringObj(s.c_str(), -1));
    return JIX_OK;
}

class EvalTest : public InterpTest {
  protected:
    // The base class creates the interpreter, so its SetUp has to run before commands can be
    // added.
    void SetUp() override {
        InterpTest::SetUp();
        Jix_CreateObjCommand(interp, "echo", EchoCmd, nullptr, nullptr);
        Jix_CreateObjCommand(interp, "code", CodeCmd, nullptr, nullptr);
        Jix_CreateObjCommand(interp, "ev", EvalCmd, nullptr, nullptr);
        Jix_CreateObjCommand(interp, "evobj", EvalObjCmd, nullptr, nullptr);
    }
    int Eval(const char *script) { return Jix_Eval(interp, script); }
    std::string ErrorInfo() const { return Var("errorInfo"); }
    int EvalValue(const char *script, int flags = 0) {
        // The reference keeps the script value alive for as long as it is being evaluated.
        ObjRef value(Jix_NewStringObj(script, -1));
        return Jix_EvalObjEx(interp, value, flags);
    }
};

TEST_F(EvalTest, SubstitutesWords) {
    Jix_SetVar(interp, "v", "val", 0);
    Jix_SetVar2(interp, "arr", "k", "elem", 0);
    Jix_SetVar(interp, "key", "k", 0);
    // Among the edge cases, a dollar sign with no name after it stays as text, an array index is
    // itself substituted, and a script of several commands gives the result of its last one.
    // Scripts with no command at all succeed with an empty result.
    struct Case {
        const char *script, *result;
    } cases[] = {
        {"echo a  b\tc", "a b c"},
        {"echo {a $v [x]} \"q $v\"", "a $v [x] q val"},
        {"echo $v-[echo in]-\\x41\\n", "val-in-A\n"},
        {"echo $arr($key) $arr(k)x ${v}", "elem elemx val"},
        {"echo $ a$ \\u00e9", "$ a$ \xc3\xa9"},
        {"echo 1; echo 2\necho 3", "3"},
        {"# comment\n  echo [echo [echo deep]]", "deep"},
        {"", ""},
        {"   \n ; ", ""},
    };
    for (const Case &tc : cases) {
        EXPECT_EQ(Eval(tc.script), JIX_OK) << tc.script << ": " << Result();
        EXPECT_EQ(Result(), tc.result) << tc.script;
    }
}

TEST_F(EvalTest, SingleSubstitutionIsTheVeryValue) {
    Jix_Obj *seen = nullptr;
    Jix_CreateObjCommand(interp, "same", SameCmd, &seen, nullptr);
    // The call returns the value that the variable now holds, and this is the pointer to look for.
    Jix_Obj *value = Jix_SetVar2Ex(interp, "v", nullptr, Jix_NewStringObj("x", 1), 0);
    ASSERT_EQ(Eval("same $v"), JIX_OK);
    EXPECT_EQ(seen, value);
    // Two parts have to be joined into a new value. The variable still holds the old one, so its
    // address can't have been used again and a different pointer proves that a new value was made.
    ASSERT_EQ(Eval("same $v$v"), JIX_OK);
    EXPECT_NE(seen, value);
    EXPECT_EQ(Str(value), "x"); /* appending never changed the shared value */
}

TEST_F(EvalTest, StringResultIsSetForStringCallers) {
    ASSERT_EQ(Eval("echo hello"), JIX_OK);
    // This reads the string field directly, as older callers do, and not through the value result.
    EXPECT_STREQ(interp->result, "hello");
}

TEST_F(EvalTest, ManyWordsUseAHeapVector) {
    std::string script = "echo";
    std::string expected;
    // With the command name this makes 46 words. Every one of them must arrive, in order.
    for (int i = 0; i < 45; i++) {
        script += " w" + std::to_string(i);
        expected += (i ? " w" : "w") + std::to_string(i);
    }
    ASSERT_EQ(Eval(script.c_str()), JIX_OK);
    EXPECT_EQ(Result(), expected);
}

TEST_F(EvalTest, UnknownCommands) {
    // With no `unknown` command defined the lookup failure is the final error.
    EXPECT_EQ(Eval("foo a b"), JIX_ERROR);
    EXPECT_EQ(Result(), "invalid command name \"foo\"");
    std::vector<std::string> seen;
    Jix_CreateObjCommand(interp, "unknown", UnknownCmd, &seen, nullptr);
    EXPECT_EQ(Eval("foo a {b c}"), JIX_OK);
    // The fallback gets its own name and then the original words, the failed name included.
    EXPECT_EQ(Result(), "unknown got unknown foo a b c");
    EXPECT_EQ(seen.size(), 1u);
}

TEST_F(EvalTest, ErrorLineAndErrorInfo) {
    EXPECT_EQ(Eval("echo 1\necho 2\ncode 1 boom; echo never"), JIX_ERROR);
    EXPECT_EQ(Result(), "boom");
    // The failing command stands on the third line. The log quotes that command alone and stops
    // before the semicolon, so "echo never" is neither run nor quoted.
    EXPECT_EQ(interp->errorLine, 3);
    EXPECT_EQ(ErrorInfo(), "boom\n    while executing\n\"code 1 boom\"");
    EXPECT_EQ(Var("errorCode"), "NONE");

    EXPECT_EQ(Eval("echo [code 1 inner] x"), JIX_ERROR);
    // Each level adds its own command on the way out: the innermost says "while executing" and the
    // one around it "invoked from within".
    EXPECT_EQ(ErrorInfo(), "inner\n    while executing\n\"code 1 inner\"\n"
                           "    invoked from within\n\"echo [code 1 inner] x\"");

    /* A parse error is logged as the command it stopped in. */
    EXPECT_EQ(Eval("echo ok\necho {x"), JIX_ERROR);
    EXPECT_EQ(Result(), "missing close-brace");
    EXPECT_EQ(interp->errorLine, 2);
}

TEST_F(EvalTest, LongFailingCommandIsCut) {
    std::string word(200, 'x');
    std::string script = "code 1 " + word;
    EXPECT_EQ(Eval(script.c_str()), JIX_ERROR);
    // The command has 207 characters, 7 for "code 1 " and 200 for the word. The log keeps the
    // first 150, so 143 of the x remain before the dots. The message in front is not cut.
    std::string expected = word + "\n    while executing\n\"" +
                           script.substr(0, 150) + "...\"";
    EXPECT_EQ(ErrorInfo(), expected);
}

TEST_F(EvalTest, DirectEvaluationPassesExceptionsThrough) {
    EXPECT_EQ(Jix_EvalEx(interp, "code 3", -1, 0), JIX_BREAK);
    EXPECT_EQ(Jix_EvalEx(interp, "code 4; echo no", -1, 0), JIX_CONTINUE);
    // An empty result shows that the command after the semicolon did not run: the exception ended
    // the script at once.
    EXPECT_EQ(Result(), "");
    EXPECT_EQ(Jix_EvalEx(interp, "code 2 r", -1, 0), JIX_RETURN);
    EXPECT_EQ(Result(), "r");
}

TEST_F(EvalTest, ScriptValuesTurnStrayExceptionsIntoErrors) {
    struct Case {
        const char *script;
        const char *message;
    } cases[] = {
        {"code 3", "invoked \"break\" outside of a loop"},
        {"code 4", "invoked \"continue\" outside of a loop"},
        {"code 7", "command returned bad code: 7"},
    };
    for (const Case &tc : cases) {
        EXPECT_EQ(EvalValue(tc.script), JIX_ERROR) << tc.script;
        EXPECT_EQ(Result(), tc.message);
        // The permission covers one evaluation. The next call returns the raw code, and evalFlags
        // must be 0 again afterwards, or a later script would be let through too.
        Jix_AllowExceptions(interp);
        EXPECT_NE(EvalValue(tc.script), JIX_ERROR) << tc.script;
        EXPECT_EQ(I(interp)->evalFlags, 0);
    }
    /* Only at the outermost level. */
    EXPECT_EQ(EvalValue("evobj {code 3}"), JIX_ERROR);
    EXPECT_EQ(Result(), "invoked \"break\" outside of a loop");
    EXPECT_EQ(EvalValue(""), JIX_OK);
    EXPECT_EQ(Result(), "");
    EXPECT_EQ(EvalValue("echo v"), JIX_OK);
    EXPECT_EQ(Result(), "v");
    EXPECT_EQ(I(interp)->numLevels, 0);
}

TEST_F(EvalTest, ScriptValueErrorsAreLoggedOnce) {
    EXPECT_EQ(EvalValue("echo a\ncode 1 bad"), JIX_ERROR);
    EXPECT_EQ(ErrorInfo(), "bad\n    while executing\n\"code 1 bad\"");
    // The mark that stops a command from being logged twice must not outlive the evaluation, or
    // the next error would lose its trace.
    EXPECT_EQ(I(interp)->flags & ERR_ALREADY_LOGGED, 0);
}

TEST_F(EvalTest, GlobalFlagRunsAtGlobalLevel) {
    // Static because the command below has to be a plain function pointer, and a lambda converts
    // to one only if it captures nothing.
    static CallFrame *seenFrame;
    Jix_CreateObjCommand(
        interp, "frame",
        [](ClientData, Jix_Interp *ip, int, Jix_Obj *const[]) -> int {
            seenFrame = I(ip)->varFramePtr;
            return JIX_OK;
        },
        nullptr, nullptr);
    CallFrame frame;
    ASSERT_EQ(Jix_PushCallFrame(interp, &frame, nullptr, 0), JIX_OK);
    ObjRef word(Jix_NewStringObj("frame", -1));
    Jix_Obj *objv[] = {word};
    seenFrame = nullptr;
    // Without the flag the command runs in the pushed frame. With it the frame is null, which is
    // how the global level appears here.
    EXPECT_EQ(Jix_EvalObjv(interp, 1, objv, 0), JIX_OK);
    EXPECT_EQ(seenFrame, &frame);
    EXPECT_EQ(Jix_EvalObjv(interp, 1, objv, JIX_EVAL_GLOBAL), JIX_OK);
    EXPECT_EQ(seenFrame, nullptr);
    EXPECT_EQ(Jix_EvalEx(interp, "frame", -1, JIX_EVAL_GLOBAL), JIX_OK);
    EXPECT_EQ(seenFrame, nullptr);
    EXPECT_EQ(Jix_GlobalEval(interp, "frame"), JIX_OK);
    EXPECT_EQ(seenFrame, nullptr);
    // Evaluating at the global level is temporary: the caller's frame must be current again after
    // each call.
    EXPECT_EQ(I(interp)->varFramePtr, &frame);
    // The frame lives on this function's stack, so it has to be unlinked before the function
    // returns.
    Jix_PopCallFrame(interp);
}

TEST_F(EvalTest, WordVectorsLogTheirCommandAsAList) {
    ObjRef w0(Jix_NewStringObj("code", -1));
    ObjRef w1(Jix_NewStringObj("1", -1));
    ObjRef w2(Jix_NewStringObj("a b", -1));
    Jix_Obj *objv[] = {w0, w1, w2};
    EXPECT_EQ(Jix_EvalObjv(interp, 3, objv, 0), JIX_ERROR);
    // There is no source text to quote here, so the log is built from the words. The braces around
    // "a b" show that it is formatted as a list, which keeps the word boundaries.
    EXPECT_EQ(ErrorInfo(), "a b\n    while executing\n\"code 1 {a b}\"");
    // A vector of no words counts as an empty command and succeeds.
    EXPECT_EQ(Jix_EvalObjv(interp, 0, objv, 0), JIX_OK);
}

TEST_F(EvalTest, BracketTermStopsAtTheCloseBracket) {
    const char script[] = "echo a] echo b";
    // The flag is set directly in the interpreter and holds for the next evaluation alone.
    I(interp)->evalFlags |= JIX_BRACKET_TERM;
    EXPECT_EQ(Jix_EvalEx(interp, script, -1, 0), JIX_OK);
    EXPECT_EQ(Result(), "a");
    // The offset is that of the bracket itself: "echo a" fills positions 0 to 5.
    EXPECT_EQ(I(interp)->termOffset, 6);
    EXPECT_EQ(I(interp)->evalFlags, 0);
    EXPECT_EQ(Jix_EvalEx(interp, script, -1, 0), JIX_OK); /* "a]" is a word now */
    EXPECT_EQ(Result(), "a] echo b");
    // With a length of 4 the script is just "echo", so the x is not seen, the result is empty and
    // the evaluation ends at offset 4.
    EXPECT_EQ(Jix_EvalEx(interp, "echo x", 4, 0), JIX_OK);    /* a range */
    EXPECT_EQ(Result(), "");
    EXPECT_EQ(I(interp)->termOffset, 4);
}

TEST_F(EvalTest, DeletedInterpreterRefusesEvaluation) {
    Jix_Interp *other = Jix_CreateInterp();
    // The deleted interpreter's memory must stay valid, since its result and variables are read
    // below. The matching release is the last use of it.
    Jix_Preserve(other);
    Jix_DeleteInterp(other);
    EXPECT_EQ(Jix_Eval(other, "anything"), JIX_ERROR);
    EXPECT_STREQ(Jix_GetStringResult(other), "attempt to call eval in deleted interpreter");
    EXPECT_STREQ(Jix_GetVar(other, "errorCode", JIX_GLOBAL_ONLY),
                 "CORE IDELETE {attempt to call eval in deleted interpreter}");
    ObjRef script(Jix_NewStringObj("x", 1));
    EXPECT_EQ(Jix_EvalObjEx(other, script, 0), JIX_ERROR);
    EXPECT_STREQ(Jix_GetStringResult(other), "attempt to call eval in deleted interpreter");
    Jix_Release(other);
}

/* ------------------------------------------------------------------------
 * Depth.
 */

class EvalDepth : public EvalTest {};

TEST_F(EvalDepth, NestingLimitFailsCleanly) {
    Jix_CreateObjCommand(interp, "r", [](ClientData, Jix_Interp *ip, int,
                                         Jix_Obj *const[]) -> int {
        // The command evaluates itself without end, so the nesting limit is the thing that stops
        // it.
        return Jix_Eval(ip, "r");
    }, nullptr, nullptr);
    EXPECT_EQ(Eval("r"), JIX_ERROR);
    EXPECT_EQ(Result(), "too many nested calls to Jix_Eval (infinite loop?)");
    EXPECT_EQ(I(interp)->numLevels, 0);
    std::string info = ErrorInfo();
    // Searching backwards from position 0 can match only at the start, so this tests the prefix.
    // What follows it are the entries that the outer levels added.
    EXPECT_EQ(info.rfind("too many nested calls to Jix_Eval (infinite loop?)\n"
                         "    while executing\n\"r\"", 0), 0u);

    Jix_SetRecursionLimit(interp, 10);
    // Static for the sake of the lambda, which can't capture a local, and set to 0 by hand because
    // a static keeps its value if the test is run again.
    static int depth;
    depth = 0;
    Jix_CreateObjCommand(interp, "count", [](ClientData, Jix_Interp *ip, int,
                                             Jix_Obj *const[]) -> int {
        depth++;
        return Jix_Eval(ip, "count");
    }, nullptr, nullptr);
    EXPECT_EQ(Eval("count"), JIX_ERROR);
    // Ten levels are allowed. The tenth call still runs and counts itself, and the evaluation it
    // then asks for is refused.
    EXPECT_EQ(depth, 10);
}

TEST_F(EvalDepth, ScriptValueRecursionFailsCleanly) {
    Jix_CreateObjCommand(interp, "rv", [](ClientData, Jix_Interp *ip, int,
                                          Jix_Obj *const objv[]) -> int {
        // The first word is the command's own name, so the value "rv" is evaluated again at every
        // level, now by way of script values instead of text.
        return Jix_EvalObjEx(ip, objv[0], 0);
    }, nullptr, nullptr);
    EXPECT_EQ(EvalValue("rv"), JIX_ERROR);
    EXPECT_NE(Result().find("too many nested calls to Jix_Eval"), std::string::npos)
        << Result();
    EXPECT_EQ(I(interp)->numLevels, 0);
}

TEST_F(EvalDepth, NativeStackProbeStopsRunawayRecursion) {
    /* With the limit out of the way only the stack probe stands guard. */
    Jix_SetRecursionLimit(interp, 1 << 30);
    Jix_CreateObjCommand(interp, "deep", [](ClientData, Jix_Interp *ip, int,
                                            Jix_Obj *const[]) -> int {
        char pad[512]; /* a native command with a sizeable frame */
        memset(pad, 0, sizeof(pad));
        int code = Jix_Eval(ip, "echo [deep]");
        // The buffer was cleared, so pad[100] adds 0 and the code is passed on unchanged. Reading
        // it after the call keeps the buffer in use.
        return code + pad[100];
    }, nullptr, nullptr);
    EXPECT_EQ(Eval("deep"), JIX_ERROR);
    EXPECT_EQ(Result(), "too many nested calls to Jix_Eval (infinite loop?)");
    EXPECT_EQ(I(interp)->numLevels, 0);
    // Once the recursion has unwound, the probe must report room again.
    EXPECT_EQ(JixpCheckStackSpace(), 1);
}

TEST_F(EvalDepth, RunawayProcedureFailsWithNestingError) {
    ASSERT_EQ(Eval("proc r {} {r}"), JIX_OK) << Result();
    EXPECT_EQ(Eval("r"), JIX_ERROR);
    // A search is used here because this checks the wording and leaves open what else the message
    // holds.
    EXPECT_NE(Result().find("too many nested calls to Jix_Eval"), std::string::npos)
        << Result();
    EXPECT_EQ(I(interp)->numLevels, 0);
    /* The interpreter is fine afterwards. */
    EXPECT_EQ(Eval("proc f {a} {return [echo $a!]}; f x"), JIX_OK) << Result();
    EXPECT_EQ(Result(), "x!");
}

TEST_F(EvalDepth, ReturnAtTheOutermostLevelEndsTheScript) {
    // At the outermost level the return code becomes JIX_OK and the returned value is the result,
    // while Jix_EvalEx hands JIX_RETURN to its caller.
    EXPECT_EQ(EvalValue("echo a; return b; echo c"), JIX_OK);
    EXPECT_EQ(Result(), "b");
}

/* ------------------------------------------------------------------------
 * Invoking.
 */

class EvalInvoke : public EvalTest {};

TEST_F(EvalInvoke, InvokeCallsWithoutDispatcher) {
    const char *argv[] = {"echo", "a", "b"};
    EXPECT_EQ(JixInvoke(interp, 3, argv, 0), JIX_OK);
    EXPECT_STREQ(interp->result, "a b");
    const char *bad[] = {"nope", "x"};
    // The flag keeps the lookup from falling back to `unknown`, so the missing name is an error
    // even once that command exists, as the last check here shows.
    EXPECT_EQ(JixInvoke(interp, 2, bad, JIX_INVOKE_NO_UNKNOWN), JIX_ERROR);
    EXPECT_EQ(Result(), "invalid command name \"nope\"");
    Jix_ResetResult(interp); /* the message is appended */
    // An empty vector is an error here, unlike with Jix_EvalObjv. With a null interpreter there is
    // nowhere to put a message, and the call still returns the error code.
    EXPECT_EQ(JixObjInvoke(interp, 0, nullptr, 0), JIX_ERROR);
    EXPECT_EQ(Result(), "illegal argument vector");
    EXPECT_EQ(JixObjInvoke(nullptr, 0, nullptr, 0), JIX_ERROR);

    std::vector<std::string> seen;
    Jix_CreateObjCommand(interp, "unknown", UnknownCmd, &seen, nullptr);
    EXPECT_EQ(JixInvoke(interp, 2, bad, 0), JIX_OK);
    EXPECT_EQ(Result(), "unknown got unknown nope x");
    EXPECT_EQ(JixInvoke(interp, 2, bad, JIX_INVOKE_NO_UNKNOWN), JIX_ERROR);
}

TEST_F(EvalInvoke, HiddenCommandsAreInvokedOnlyAsHidden) {
    ASSERT_EQ(Jix_HideCommand(interp, "echo", "hecho"), JIX_OK);
    const char *argv[] = {"hecho", "x"};
    EXPECT_EQ(JixInvoke(interp, 2, argv, JIX_INVOKE_HIDDEN), JIX_OK);
    EXPECT_EQ(Result(), "x");
    // The name "hecho" exists only among the hidden commands, so a normal call doesn't find it.
    EXPECT_EQ(JixInvoke(interp, 2, argv, 0), JIX_ERROR);
    const char *other[] = {"code", "1"};
    // The reverse also holds: "code" is an ordinary command and can't be reached through the
    // hidden lookup.
    EXPECT_EQ(JixInvoke(interp, 2, other, JIX_INVOKE_HIDDEN), JIX_ERROR);
    EXPECT_EQ(Result(), "invalid hidden command name \"code\"");
}

TEST_F(EvalInvoke, ErrorsAddWhileInvoking) {
    std::string longWord(120, 'y');
    const char *argv[] = {"code", "1", longWord.c_str()};
    EXPECT_EQ(JixInvoke(interp, 3, argv, 0), JIX_ERROR);
    std::string prefix = "\n    while invoking\n\"";
    // The limit of 100 counts the introduction as well. That takes 21 characters, which leaves 79
    // for the command: 7 for "code 1 " and 72 of the y.
    std::string text = (prefix + "code 1 " + longWord).substr(0, 100);
    EXPECT_EQ(ErrorInfo(), longWord + text + "...\"");
    EXPECT_EQ(JixInvoke(interp, 3, argv, JIX_INVOKE_NO_TRACEBACK), JIX_ERROR);
    const char *shortArgv[] = {"code", "1", "m"};
    EXPECT_EQ(JixGlobalInvoke(interp, 3, shortArgv, 0), JIX_ERROR);
    EXPECT_EQ(ErrorInfo(), "m\n    while invoking\n\"code 1 m\"");
}

/* ------------------------------------------------------------------------
 * Wrappers, variables by text, expressions.
 */

class EvalWrappers : public EvalTest {};

TEST_F(EvalWrappers, VarEvalConcatenates) {
    // The pieces are joined with nothing between them, giving "echo ab c", so any blanks must be
    // in the pieces. The end marker is cast because a variable argument list doesn't turn a plain
    // zero into a pointer.
    EXPECT_EQ(Jix_VarEval(interp, "echo ", "a", "b", " c", static_cast<char *>(nullptr)), JIX_OK);
    EXPECT_EQ(Result(), "ab c");
}

TEST_F(EvalWrappers, RecordAndEvalWithoutHistory) {
    // There is no `history` command yet. Recording is then left out and the script still runs.
    EXPECT_EQ(Jix_RecordAndEval(interp, "echo hi", 0), JIX_OK);
    EXPECT_STREQ(interp->result, "hi");
    EXPECT_EQ(Jix_RecordAndEval(interp, "", 0), JIX_OK);
    EXPECT_EQ(Result(), "");
    static int runs;
    runs = 0;
    Jix_CreateObjCommand(interp, "run", [](ClientData, Jix_Interp *, int,
                                           Jix_Obj *const[]) -> int {
        runs++;
        return JIX_OK;
    }, nullptr, nullptr);
    // With this flag the script is not run, which the unchanged counter confirms.
    EXPECT_EQ(Jix_RecordAndEval(interp, "run", JIX_NO_EVAL), JIX_OK);
    EXPECT_EQ(runs, 0);
    std::vector<std::string> history;
    // The recorder now stands in for `history`, so the exact call made to it can be compared. The
    // script runs as well, once.
    Jix_CreateObjCommand(interp, "history", UnknownCmd, &history, nullptr);
    EXPECT_EQ(Jix_RecordAndEval(interp, "run", 0), JIX_OK);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(history, std::vector<std::string>{"unknown got history add run"});
}

/* Recording is invisible: whatever the recorder does, the error variables
 * the user reads after a command are those the command left. */
TEST_F(EvalWrappers, RecordingKeepsErrorVariables) {
    struct Case {
        const char *recorder; /* script defining history, or "" for none */
        bool errorVarsExist;  /* errorInfo and errorCode set beforehand */
    } cases[] = {
        {"", true},
        {"", false},
        {"proc history args {error boom {} {REC FAIL}}", true},
        {"proc history args {error boom {} {REC FAIL}}", false},
        {"proc history args {catch {error inner}; return}", true},
        {"proc history args {catch {error inner}; return}", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.recorder) + (c.errorVarsExist ? " set" : " unset"));
        Jix_Eval(interp, "catch {rename history {}}");
        ASSERT_EQ(Jix_Eval(interp, c.recorder), JIX_OK);
        Jix_UnsetVar(interp, "errorInfo", JIX_GLOBAL_ONLY);
        Jix_UnsetVar(interp, "errorCode", JIX_GLOBAL_ONLY);
        if (c.errorVarsExist) {
            Jix_SetVar(interp, "errorInfo", "before", JIX_GLOBAL_ONLY);
            Jix_SetVar(interp, "errorCode", "BEFORE", JIX_GLOBAL_ONLY);
        }
        EXPECT_EQ(Jix_RecordAndEval(interp, "echo hi", 0), JIX_OK);
        EXPECT_STREQ(interp->result, "hi");
        for (const char *name : {"errorInfo", "errorCode"}) {
            const char *value = Jix_GetVar(interp, name, JIX_GLOBAL_ONLY);
            if (c.errorVarsExist) {
                ASSERT_NE(value, nullptr) << name;
                EXPECT_STREQ(value, name[5] == 'I' ? "before" : "BEFORE");
            } else {
                EXPECT_EQ(value, nullptr) << name;
            }
        }
        /* A failing command still reports its own error. */
        EXPECT_EQ(Jix_RecordAndEval(interp, "code 1 mine", 0), JIX_ERROR);
        EXPECT_EQ(Result(), "mine");
        EXPECT_EQ(ErrorInfo().substr(0, 4), "mine");
    }
}

TEST_F(EvalWrappers, ParseVar) {
    Jix_SetVar(interp, "x", "42", 0);
    Jix_SetVar2(interp, "a", "i", "elem", 0);
    struct Case {
        const char *text;
        const char *value; /* NULL: an error */
        // Counts the characters used, the dollar sign included: "${x}" is 4 and "$a(i)" is 5. A
        // lone dollar sign uses 1 and gives itself as the value.
        int consumed;
    } cases[] = {
        {"$x rest", "42", 2},
        {"${x}!", "42", 4},
        {"$a(i)z", "elem", 5},
        {"$ x", "$", 1},
        {"$nope", nullptr, 0},
    };
    for (const Case &tc : cases) {
        const char *term = nullptr;
        const char *value = Jix_ParseVar(interp, tc.text, &term);
        if (tc.value == nullptr) {
            EXPECT_EQ(value, nullptr) << tc.text;
            // The name is fixed in the expected text, as the table has one failing case.
            EXPECT_EQ(Result(), "can't read \"nope\": no such variable");
            continue;
        }
        ASSERT_NE(value, nullptr) << tc.text << ": " << Result();
        EXPECT_STREQ(value, tc.value);
        EXPECT_EQ(term, tc.text + tc.consumed) << tc.text;
    }
    // The end pointer is optional. An index without its closing parenthesis is reported as a parse
    // error before any variable is read.
    EXPECT_EQ(Jix_ParseVar(interp, "$a(", nullptr), nullptr);
    EXPECT_EQ(Result(), "missing )");
}

TEST_F(EvalWrappers, ExpressionFastPathsAndEmptyText) {
    // A marker that each successful expression call in the loop must leave in place.
    Jix_SetObjResult(interp, Jix_NewStringObj("kept", -1));
    struct Case {
        const char *text;
        long value;
    } cases[] = {{"0", 0}, {"1", 1}, {"!0", 1}, {"!1", 0}};
    for (const Case &tc : cases) {
        ObjRef expr(Jix_NewStringObj(tc.text, -1));
        Jix_Obj *resultPtr = nullptr;
        ASSERT_EQ(Jix_ExprObj(interp, expr, &resultPtr), JIX_OK) << tc.text;
        long value;
        ASSERT_EQ(Jix_GetLongFromObj(nullptr, resultPtr, &value), JIX_OK);
        EXPECT_EQ(value, tc.value) << tc.text;
        // The result comes with a reference that belongs to the caller, so it is released here.
        Jix_DecrRefCount(resultPtr);
        long l = -1;
        EXPECT_EQ(Jix_ExprLong(interp, tc.text, &l), JIX_OK);
        EXPECT_EQ(l, tc.value);
        EXPECT_EQ(Jix_ExprLongObj(interp, expr, &l), JIX_OK);
        double d = -1;
        EXPECT_EQ(Jix_ExprDouble(interp, tc.text, &d), JIX_OK);
        EXPECT_EQ(d, (double)tc.value);
        int b = -1;
        EXPECT_EQ(Jix_ExprBooleanObj(interp, expr, &b), JIX_OK);
        EXPECT_EQ(b, (int)tc.value);
    }
    EXPECT_EQ(Result(), "kept"); /* a successful expression leaves the result */

    // Starting from -1 shows that the calls really store 0 for an empty text and don't just leave
    // the variable alone.
    long l = -1;
    double d = -1;
    int b = -1;
    EXPECT_EQ(Jix_ExprLong(interp, "", &l), JIX_OK);
    EXPECT_EQ(Jix_ExprDouble(interp, "", &d), JIX_OK);
    EXPECT_EQ(Jix_ExprBoolean(interp, "", &b), JIX_OK);
    EXPECT_EQ(l, 0);
    EXPECT_EQ(d, 0.0);
    EXPECT_EQ(b, 0);
    // The string form is the exception to leaving the result alone: the interpreter result is
    // where it delivers its value.
    EXPECT_EQ(Jix_ExprString(interp, ""), JIX_OK);
    EXPECT_EQ(Result(), "0");
    EXPECT_EQ(Jix_ExprString(interp, "!0"), JIX_OK);
    EXPECT_EQ(Result(), "1");
}

} // namespace
