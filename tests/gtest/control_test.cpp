/*
 * control_test.cpp --
 *
 *	What the control and evaluation commands show through the C
 *	interface: the script-level suites of these commands run again with
 *	direct evaluation forced (the script driver runs them compiled), loops
 *	and switches whose lists change form under them, what their inline
 *	compilers emit, decline and report, and `exit`.
 */

#include "jixtest.h"

#include "compile/jixCompile.h"

#include <stdio.h>

#include <string>

namespace {

/* ------------------------------------------------------------------------
 * The script suites under direct evaluation.
 */

struct SuiteCounts {
    // Counts tests whose code and text both matched. DirectSuite requires it to be above zero, so
    // a suite file that defines no test cannot pass unnoticed.
    int passed = 0;
    // One "name: got (code) text" line for each failing test. It stays empty when the whole suite
    // passes, and the gtest failure message prints it as it stands.
    std::string failures;
};

/* `test name script ?-error|-errorinfo|-glob? expected`, as the driver. */
int SuiteTestCmd(ClientData clientData, Jix_Interp *interp, int objc,
                 Jix_Obj *const objv[]) {
    // The counts live on the stack of the test that registered this command, so the interpreter
    // must not run the command after that test returns.
    SuiteCounts *counts = static_cast<SuiteCounts *>(clientData);
    // Four words mean no mode and five mean a mode in objv[3]. The expected text is the last word
    // in both forms, which is why it is read as objv[objc - 1] below.
    if (objc != 4 && objc != 5) {
        Jix_WrongNumArgs(interp, 1, objv, "name script ?mode? expected");
        return JIX_ERROR;
    }
    std::string mode = (objc == 5) ? Jix_GetString(objv[3]) : "";
    bool wantError = (mode == "-error" || mode == "-errorinfo");
    // The script runs at global level, so the variables it sets stay visible to later tests in the
    // same suite file.
    int code = Jix_EvalObjEx(interp, objv[2], JIX_EVAL_GLOBAL);
    std::string got;
    // With -errorinfo the trace in the global variable is compared instead of the result. The
    // variable may be unset, and a std::string cannot be built from a null pointer, so that case
    // becomes an empty text.
    if (mode == "-errorinfo") {
        const char *info = Jix_GetVar(interp, "errorInfo", JIX_GLOBAL_ONLY);
        got = info ? info : "";
    } else {
        got = Jix_GetStringResult(interp);
    }
    const char *expected = Jix_GetString(objv[objc - 1]);
    // Only -glob treats the expected text as a pattern. The other modes compare it exactly, so a
    // '*' or '[' in an expected result stands for itself.
    bool textOk = (mode == "-glob") ? Jix_StringMatch(got.c_str(), expected)
                                    : got == expected;
    // The text alone is not enough. A script that raises an error with the expected words still
    // fails unless the mode asked for an error, and -glob expects a normal return.
    if (textOk && code == (wantError ? JIX_ERROR : JIX_OK)) {
        counts->passed++;
    } else {
        counts->failures += std::string(Jix_GetString(objv[1])) +
                            ": got (" + std::to_string(code) + ") " + got +
                            "\n";
    }
    // A mismatch is recorded and not raised as an error, so the remaining tests of the file still
    // run. The reset keeps the tested script's result from becoming the result of `test`.
    Jix_ResetResult(interp);
    return JIX_OK;
}

// Finds a suite file from this source's own path by dropping the file name and then its directory:
// "tests/gtest/control_test.cpp" becomes "tests/gtest", then "tests/", and "eval.test" gives
// "tests/eval.test". The first cut drops the slash so that the second search finds the one before
// it, and the second cut keeps its slash. With no slash left the name is relative to the working
// directory.
std::string SuitePath(const char *name) {
    std::string path = __FILE__;
    size_t slash = path.find_last_of("/\\");
    path.resize(slash == std::string::npos ? 0 : slash);
    slash = path.find_last_of("/\\");
    path.resize(slash == std::string::npos ? 0 : slash + 1);
    return path + name;
}

// Appends to the string without clearing it, so the caller passes an empty one. Binary mode keeps
// line ends as they are stored. It returns false only when the file cannot be opened.
bool ReadText(const std::string &path, std::string *textPtr) {
    FILE *f = fopen(path.c_str(), "rb");
    if (f == nullptr) {
        return false;
    }
    char buf[8192];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), f)) > 0) {
        textPtr->append(buf, n);
    }
    fclose(f);
    return true;
}

class DirectSuite : public ::testing::TestWithParam<const char *> {};

// Evaluates a whole suite file in a fresh interpreter with `test` bound to SuiteTestCmd. The
// return code shows whether the file ran to its end, and the counts show what its tests found.
TEST_P(DirectSuite, PassesWithDirectEvaluation) {
    std::string text;
    if (!ReadText(SuitePath(GetParam()), &text)) {
        // The path is fixed when this source is compiled, so the binary may run where the suite
        // files do not exist. That is reported as a skip and not as a failure.
        GTEST_SKIP() << "cannot read " << SuitePath(GetParam());
    }
    Jix_Interp *interp = Jix_CreateInterp();
    // The flag lives in the internal structure behind the public handle. It has to be set before
    // the suite text is evaluated, or the first commands would run without it.
    reinterpret_cast<Interp *>(interp)->flags |= USE_EVAL_DIRECT;
    SuiteCounts counts;
    // No delete procedure is given because the counts are a local variable and not heap memory.
    Jix_CreateObjCommand(interp, "test", SuiteTestCmd, &counts, nullptr);
    int code = Jix_Eval(interp, text.c_str());
    EXPECT_EQ(JIX_OK, code) << Jix_GetStringResult(interp);
    EXPECT_EQ("", counts.failures);
    EXPECT_GT(counts.passed, 0);
    Jix_DeleteInterp(interp);
}

INSTANTIATE_TEST_SUITE_P(ControlSuites, DirectSuite,
                         ::testing::Values("control.test", "eval.test",
                                           "programs.test"));

/* ------------------------------------------------------------------------
 * Lists that change form while a command works through them.
 */

/* `reshape value`: gives the value another internal form (a string). */
int ReshapeCmd(ClientData, Jix_Interp *interp, int objc,
               Jix_Obj *const objv[]) {
    // Asking for the Unicode text gives the value a string form, which displaces the list form a
    // running command may be reading elements from. Any other number of words does nothing and is
    // no error.
    if (objc == 2) {
        (void)Jix_GetUnicode(objv[1]);
    }
    Jix_ResetResult(interp);
    return JIX_OK;
}

/* A write trace that reshapes the value of the global `l`. */
char *ReshapeListTrace(ClientData, Jix_Interp *interp, const char *,
                       const char *, int) {
    // The value is looked up by name at global level, so the trace reaches it whichever variable
    // is being written. A missing `l` is ignored, and the null return reports no error to the
    // write.
    Jix_Obj *listPtr = Jix_GetVar2Ex(interp, "l", nullptr, JIX_GLOBAL_ONLY);
    if (listPtr != nullptr) {
        (void)Jix_GetUnicode(listPtr);
    }
    return nullptr;
}

using ControlCmdTest = InterpTest;

// A `foreach` that kept pointers into the list's internal form would read stale elements here. The
// first loop loses the form through a write trace on its own variable, the second through a
// command in its body.
TEST_F(ControlCmdTest, ForeachSurvivesTracesThatReshapeItsLists) {
    Jix_CreateObjCommand(interp, "reshape", ReshapeCmd, nullptr, nullptr);
    ASSERT_EQ(JIX_OK, Jix_Eval(interp, "set l {a b c d e f}; set r {}"));
    // The trace fires when `x` is assigned, which is before `y` gets its element. The second half
    // of each pair is therefore fetched after the list form has gone, and "ab.cd.ef." shows that
    // the pairs still match.
    Jix_TraceVar2(interp, "x", nullptr, JIX_TRACE_WRITES, ReshapeListTrace,
                  nullptr);
    ASSERT_EQ(JIX_OK, Jix_Eval(interp, "foreach {x y} $l {append r $x$y.}; "
                                       "set r"))
        << Result();
    EXPECT_EQ("ab.cd.ef.", Result());
    // The loop variable is now `v`, which has no trace, so only the `reshape` call in the body
    // disturbs the list, once per round.
    ASSERT_EQ(JIX_OK,
              Jix_Eval(interp, "set r {}; foreach v $l {reshape $l; "
                               "append r $v}; set r"))
        << Result();
    EXPECT_EQ("abcdef", Result());
}

// The matched pattern is needed again after the arm has failed, to write the "arm line" entry of
// errorInfo. By then the body has already reshaped the list that the pattern came from.
TEST_F(ControlCmdTest, ArmPatternOutlivesABodyThatReshapesTheArms) {
    Jix_CreateObjCommand(interp, "reshape", ReshapeCmd, nullptr, nullptr);
    // The parser strips one pair of braces and `concat` joins the rest, giving a two-element list
    // of pattern and body. `$arms` inside the body is not substituted until the arm runs, so it
    // names the very list being worked through.
    const char *script =
        "set arms [concat patternNamedInTheTrace {{reshape $arms; error x}}]\n"
        "catch {switch patternNamedInTheTrace $arms}\n"
        "set errorInfo";
    ASSERT_EQ(JIX_OK, Jix_Eval(interp, script)) << Result();
    EXPECT_NE(std::string::npos,
              Result().find("(\"patternNamedInTheTrace\" arm line 1)"));
    // The same check for `case`. The word is "cat" but the trace must show the pattern "c*", so
    // the text has to come from the arm list and not from the word being matched.
    script = "set arms [concat c* {{reshape $arms; error y}}]\n"
             "catch {case cat $arms}\n"
             "set errorInfo";
    ASSERT_EQ(JIX_OK, Jix_Eval(interp, script)) << Result();
    EXPECT_NE(std::string::npos, Result().find("(\"c*\" arm line 1)"));
}

/* ------------------------------------------------------------------------
 * Inline compilation: what the compile procedures emit or decline.
 */

/* "name operand ..." for each instruction of an image, joined by "; ". */
std::string Instructions(ByteCode *codePtr) {
    // Decodes by the instruction table: the opcode byte selects a description, the operand types
    // tell how many bytes to read for each number, and numBytes leads to the next opcode.
    const InstructionDesc *table = JixGetInstructionTable();
    std::string out;
    const unsigned char *pc = codePtr->codeStart;
    const unsigned char *end = pc + codePtr->numCodeBytes;
    while (pc < end) {
        const InstructionDesc &desc = table[*pc];
        out += desc.name;
        const unsigned char *operand = pc + 1;
        for (int i = 0; i < desc.numOperands; i++) {
            switch (desc.opTypes[i]) {
            case OPERAND_INT1:
                out += " " + std::to_string(JixGetInt1AtPtr(operand));
                operand += 1;
                break;
            case OPERAND_UINT1:
                out += " " + std::to_string(JixGetUInt1AtPtr(operand));
                operand += 1;
                break;
            case OPERAND_INT4:
                out += " " + std::to_string(JixGetInt4AtPtr(operand));
                operand += 4;
                break;
            default:
                // Every other operand type is read as four unsigned bytes. Even so the walk stays
                // aligned, because pc moves by numBytes and not by the operand pointer.
                out += " " + std::to_string(JixGetUInt4AtPtr(operand));
                operand += 4;
                break;
            }
        }
        // The separator also follows the last instruction. The expected pieces rely on it:
        // "incrScalarStk;" matches only the form without operands, whereas "incrScalarStk" would
        // also be found in "incrScalarStkImm 1".
        out += "; ";
        pc += desc.numBytes;
    }
    return out;
}

class ControlCompileTest : public InterpTest {
  protected:
    // The script's reference is dropped before the base fixture takes down what it set up.
    void TearDown() override {
        if (scriptPtr_ != nullptr) {
            Jix_DecrRefCount(scriptPtr_);
        }
        InterpTest::TearDown();
    }

    /* Compiles a script at top level; its code, or "" on error. */
    std::string TopLevel(const char *script) {
        // One script is held at a time, so a test may call this repeatedly. The reference taken
        // below also covers a failed compilation and is released by the next call or by TearDown.
        if (scriptPtr_ != nullptr) {
            Jix_DecrRefCount(scriptPtr_);
        }
        scriptPtr_ = Jix_NewStringObj(script, -1);
        Jix_IncrRefCount(scriptPtr_);
        // The script is compiled but never run. That is why cases can name variables that do not
        // exist, or loop on a constant true test.
        if (JixSetByteCodeFromAny(interp, scriptPtr_, nullptr, nullptr) !=
            JIX_OK) {
            return "";
        }
        return Instructions(JixByteCodeOf(scriptPtr_));
    }

    /* Compiles `body` as the body of a procedure; "" on error. */
    std::string InProc(const char *body) {
        // The words are passed as separate values and not pasted into a script, so a body with odd
        // quoting arrives unchanged. The ObjRef holders must outlive the evaluation, since the
        // array has bare pointers only.
        ObjRef procCmd(Jix_NewStringObj("proc", -1));
        ObjRef name(Jix_NewStringObj("p", -1));
        ObjRef args(Jix_NewStringObj("", -1));
        ObjRef bodyObj(Jix_NewStringObj(body, -1));
        Jix_Obj *words[] = {procCmd, name, args, bodyObj};
        EXPECT_EQ(JIX_OK, Jix_EvalObjv(interp, 4, words, 0)) << Result();
        Interp *iPtr = reinterpret_cast<Interp *>(interp);
        Proc *procPtr = JixFindProc(iPtr, "p");
        // Defining a procedure does not show its code, so the body is compiled here by a direct
        // call. It is not run, and a failure leaves its message in the interpreter for the caller
        // to compare.
        if (procPtr == nullptr ||
            JixProcCompileProc(interp, procPtr, procPtr->body, iPtr->globalNs,
                               "body of proc", "p") != JIX_OK) {
            return "";
        }
        return Instructions(JixByteCodeOf(procPtr->body));
    }

    std::string ErrorInfo() const { return Var("errorInfo"); }

  private:
    // Null, or one counted reference owned by this fixture.
    Jix_Obj *scriptPtr_ = nullptr;
};

struct ShapeCase {
    // True compiles the script as a procedure body through InProc, false at top level through
    // TopLevel.
    bool inProc;
    const char *script;
    const char *wanted;   /* a piece the code must contain */
    const char *unwanted; /* a piece it must not contain, or NULL */
};

const ShapeCase kShapeCases[] = {
    /* incr: immediates for -127..127, else the amount is pushed. */
    {false, "incr x", "incrScalarStkImm 1", nullptr},
    {false, "incr x 200", "incrScalarStk;", "Imm"},
    {false, "incr x -127", "incrScalarStkImm -127", nullptr},
    {false, "incr x -128", "incrScalarStk;", "Imm"},
    {false, "incr x 0x10", "incrScalarStkImm 16", nullptr},
    {false, "incr a(1)", "incrArrayStkImm 1", nullptr},
    {false, "incr $n 2", "incrStkImm 2", nullptr},
    {false, "incr x $d", "loadScalarStk; incrScalarStk;", nullptr},
    {true, "set x 1; incr x", "incrScalar1Imm 0 1", nullptr},
    {true, "set x 1; incr x 300", "incrScalar1 0", "Imm"},
    {true, "set a(1) 1; incr a(1) -5", "incrArray1Imm 0 -5", nullptr},
    {true, "incr x", "incrScalarStkImm 1", nullptr},
    /* set: slots in procedures, names otherwise. */
    {false, "set x", "loadScalarStk", nullptr},
    {false, "set x 1", "storeScalarStk", nullptr},
    {false, "set a(1) 2", "storeArrayStk", nullptr},
    {false, "set a(\"x\") 1", "storeStk", "storeArray"},
    {false, "set $n 1", "storeStk", nullptr},
    {false, "set a($i) 2", "loadScalarStk; push1 2; storeArrayStk", nullptr},
    {true, "set a(1) 2", "storeArray1 0", nullptr},
    {true, "set x 1; set x", "loadScalar1 0", nullptr},
    {true, "set ::g 1", "storeScalarStk", "storeScalar1"},
    {true, "set y", "loadScalarStk", nullptr},
    /* catch: a variable makes it compile only in procedures. */
    {false, "catch {error x}", "beginCatch4 0", nullptr},
    {false, "catch {error x} msg", "invokeStk1 3", "beginCatch4"},
    {true, "catch {error x} msg",
     "storeScalar1 0; pop; push1 2; jump1 7; pushResult; storeScalar1 0; "
     "pop; pushReturnCode; endCatch;",
     nullptr},
    {true, "catch {error x} ::msg", "invokeStk1 3", "beginCatch4"},
    /* foreach: only in procedures, only over plain local names. */
    {false, "foreach a {1 2} {}", "invokeStk1 4", "foreach_start4"},
    {true, "foreach {a b} {1 2 3} {}", "foreach_start4 0; foreach_step4 0",
     nullptr},
    {true, "foreach ::a {1 2} {}", "invokeStk1 4", "foreach_start4"},
    {true, "foreach a(1) {1 2} {}", "invokeStk1 4", "foreach_start4"},
    {true, "foreach {} {1 2} {}", "invokeStk1 4", "foreach_start4"},
    {true, "foreach $v {1 2} {}", "invokeStk1 4", "foreach_start4"},
    /* Loops: a test with substitutions in quotes is invoked. */
    {false, "while \"$x\" {}", "invokeStk1 3", "jumpFalse"},
    {false, "for {} \"$x\" {} {}", "invokeStk1 5", "jumpFalse"},
    {false, "while 1 {break}", "break", "invokeStk"},
    {false, "while 1 {continue}", "continue", "invokeStk"},
    /* if: every word but the tests must be literal. */
    {false, "if 1 $body", "invokeStk1 3", "jumpFalse"},
    {false, "if 1 {a} else $b", "invokeStk1 5", "jumpFalse"},
    {false, "if $x {set r 1}", "jumpFalse1", "invokeStk1 3"},
    {false, "if 0 {set r 1}", "jumpFalse1 9; push1 1; push1 2; "
                              "storeScalarStk; jump1 4; push1 3; done",
     nullptr},
    /* return: compiled in procedures when it has no options. */
    {true, "set x 1; return $x", "loadScalar1 0; returnStk;", "invokeStk"},
    {true, "return", "push1 0; returnStk;", "invokeStk"},
    {true, "catch {return [set y]}", "loadScalarStk; returnStk; pop",
     "invokeStk"},
    {true, "return -code error x", "invokeStk1 4", "returnStk"},
    {false, "return x", "invokeStk1 2", "returnStk"},
};

class ControlShapeTest : public ControlCompileTest,
                         public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(ControlShapeTest, EmitsTheDocumentedInstructions) {
    const ShapeCase &c = GetParam();
    std::string code = c.inProc ? InProc(c.script) : TopLevel(c.script);
    // An empty text means the compilation failed. The test stops there, since a search for the
    // unwanted piece would succeed on it for the wrong reason.
    ASSERT_NE("", code) << c.script << ": " << Result();
    EXPECT_NE(std::string::npos, code.find(c.wanted)) << c.script << "\n"
                                                      << code;
    if (c.unwanted != nullptr) {
        EXPECT_EQ(std::string::npos, code.find(c.unwanted)) << c.script
                                                            << "\n" << code;
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, ControlShapeTest,
                         ::testing::ValuesIn(kShapeCases));

// Forward jumps are emitted before the length of the body is known, so both the one-byte and the
// four-byte forms need cases. Each command is tried with a body too long for a one-byte distance.
TEST_F(ControlCompileTest, LongBodiesTakeTheLongJumps) {
    std::string body = "{";
    // At top level each `set r 1` takes at least two push1 and a storeScalarStk, 5 bytes, so 30 of
    // them pass 150 bytes. A signed byte reaches only 127.
    for (int i = 0; i < 30; i++) {
        body += "set r 1; ";
    }
    body += "}";
    std::string script = "if 1 " + body;
    EXPECT_NE(std::string::npos, TopLevel(script.c_str()).find("jumpFalse4"));
    script = "while 1 " + body;
    std::string code = TopLevel(script.c_str());
    EXPECT_NE(std::string::npos, code.find("jumpFalse4")) << code;
    // The counter-check: a single `set` fits the short form, so the long jump must be absent.
    script = "if 1 {set r 1}";
    EXPECT_EQ(std::string::npos, TopLevel(script.c_str()).find("jumpFalse4"));
    script = "for {set i 0} {$i < 3} {incr i} " + body;
    code = InProc(script.c_str());
    EXPECT_NE(std::string::npos, code.find("jumpFalse4")) << code;
    script = "foreach v {1 2} " + body;
    code = InProc(script.c_str());
    // The step and the jump are searched as one piece, because the jump that leaves the loop must
    // directly follow the step that reports whether elements remain.
    EXPECT_NE(std::string::npos, code.find("foreach_step4 0; jumpFalse4"))
        << code;
}

struct CompileErrorCase {
    bool inProc;
    const char *script;
    const char *message;
};

// These errors surface while compiling, before anything runs. The row with the long test shows
// that the quoted argument is cut to its first 20 characters: "$a == $" is 7 and 13 of the b's
// follow.
const CompileErrorCase kCompileErrors[] = {
    {false, "break x", "wrong # args: should be \"break\""},
    {false, "continue x", "wrong # args: should be \"continue\""},
    {false, "catch", "wrong # args: should be \"catch command ?varName?\""},
    {false, "catch a b c", "wrong # args: should be \"catch command ?varName?\""},
    {false, "for a b c", "wrong # args: should be \"for start test next command\""},
    {false, "while 1", "wrong # args: should be \"while test command\""},
    {false, "incr", "wrong # args: should be \"incr varName ?increment?\""},
    {false, "set a b c", "wrong # args: should be \"set varName ?newValue?\""},
    {false, "expr", "wrong # args: should be \"expr arg ?arg ...?\""},
    {false, "if", "wrong # args: no expression after \"if\" argument"},
    {false, "if 0 {a} elseif", "wrong # args: no expression after \"elseif\" argument"},
    {false, "if 1", "wrong # args: no script following \"1\" argument"},
    {false, "if {$a == $bbbbbbbbbbbbbbbbbbbbbbbbbbbbbb}",
     "wrong # args: no script following \"$a == $bbbbbbbbbbbbb\" argument"},
    {false, "if 1 then", "wrong # args: no script following \"then\" argument"},
    {false, "if 1 {a} else", "wrong # args: no script following \"else\" argument"},
    {false, "if 0 {a} else {b} {c}",
     "wrong # args: extra words after \"else\" clause in \"if\" command"},
    {true, "foreach a b",
     "wrong # args: should be \"foreach varList list ?varList list ...? command\""},
    {true, "foreach {a \"b} {1} {}", "unmatched open quote in list"},
};

class ControlCompileErrorTest
    : public ControlCompileTest,
      public ::testing::WithParamInterface<CompileErrorCase> {};

TEST_P(ControlCompileErrorTest, FailsTheCompilation) {
    const CompileErrorCase &c = GetParam();
    std::string code = c.inProc ? InProc(c.script) : TopLevel(c.script);
    EXPECT_EQ("", code) << c.script;
    // The whole message is compared, not a piece of it, so any added or missing word fails the
    // case.
    EXPECT_EQ(c.message, Result()) << c.script;
}

INSTANTIATE_TEST_SUITE_P(Errors, ControlCompileErrorTest,
                         ::testing::ValuesIn(kCompileErrors));

struct ContextCase {
    bool inProc;
    const char *script;
    const char *context; /* the line the failing part adds to errorInfo */
};

const ContextCase kContextCases[] = {
    {false, "while 1 {set}", "\n    (\"while\" body line 1)\n"},
    {false, "while {1 +} {}", "\n    (\"while\" test expression)\n"},
    {false, "for {set} 1 {} {}", "\n    (\"for\" initial command)\n"},
    {false, "for {} {1 +} {} {}", "\n    (\"for\" test expression)\n"},
    {false, "for {} 1 {set} {}", "\n    (\"for\" loop-end command)\n"},
    {false, "for {} 1 {} {\n\nset}", "\n    (\"for\" body line 3)\n"},
    {false, "if {1 +} {}", "\n    (\"if\" test expression)\n"},
    {false, "if 1 {\nset}", "\n    (\"if\" then script line 2)\n"},
    {false, "if 0 {} else {set}", "\n    (\"if\" else script line 1)\n"},
    {false, "catch {set}", "\n    (\"catch\" body line 1)\n"},
    {false, "incr x [set]", "\n    (increment expression)\n"},
    {false, "incr {a(\"x\" \"y\")}", "\n    (parsing index for array \"a\")\n"},
    {false, "set {a([set])} 1", "\n    (parsing index for array \"a\")\n"},
    {false, "set a([set]) 1", "\n    while compiling\n\"set\"\n"},
    {true, "foreach a {1} {set}", "\n    (\"foreach\" body line 1)\n"},
    {true, "catch {set} m", "\n    (\"catch\" body line 1)\n"},
};

class ControlContextTest : public ControlCompileTest,
                           public ::testing::WithParamInterface<ContextCase> {};

TEST_P(ControlContextTest, NamesThePartThatFailedToCompile) {
    const ContextCase &c = GetParam();
    std::string code = c.inProc ? InProc(c.script) : TopLevel(c.script);
    EXPECT_EQ("", code) << c.script;
    // A search is enough here, because the message and the enclosing commands add their own lines
    // around the context.
    EXPECT_NE(std::string::npos, ErrorInfo().find(c.context))
        << c.script << "\n" << ErrorInfo();
}

INSTANTIATE_TEST_SUITE_P(Contexts, ControlContextTest,
                         ::testing::ValuesIn(kContextCases));

TEST_F(ControlCompileTest, BodyErrorsNameEveryLevel) {
    EXPECT_EQ("", TopLevel("while 1 {\n    set\n}"));
    EXPECT_EQ("wrong # args: should be \"set varName ?newValue?\"\n"
              "    while compiling\n\"set\"\n"
              "    (\"while\" body line 2)\n"
              "    while compiling\n\"while 1 {\n    set\n}\"",
              ErrorInfo());
}

/* ------------------------------------------------------------------------
 * exit
 */

TEST(ControlExitDeathTest, ExitEndsTheProcessWithItsCode) {
    // In this style the child process runs the test binary afresh up to the death test, and does
    // not simply continue from a fork. That is the dependable choice when threads may exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The body runs in the child process. If `exit` came back, the lambda would return normally
    // and EXPECT_EXIT would report that the statement did not exit.
    auto run = [](const char *script) {
        Jix_Interp *interp = Jix_CreateInterp();
        Jix_Eval(interp, script);
        Jix_DeleteInterp(interp);
    };
    EXPECT_EXIT(run("exit 3"), ::testing::ExitedWithCode(3), "");
    EXPECT_EXIT(run("exit"), ::testing::ExitedWithCode(0), "");
    // `exit` ends the process from inside a procedure too, and `catch` does not hold it back as it
    // would an error.
    EXPECT_EXIT(run("proc p {} {exit 7}; catch p"),
                ::testing::ExitedWithCode(7), "");
}

} // namespace
