/*
 * execute_test.cpp --
 *
 *	Tests of the execution engine and its operators. Most build small
 *	images by hand (an assembler over a CompileEnv), so that each
 *	instruction is exercised exactly; the rest run scripts, where the
 *	compiler supplies the code (procedure locals, foreach, catch).
 */

#include "jixtest.h"

#include <string>
#include <vector>

#include "compile/jixCompile.h"

namespace {

/* ------------------------------------------------------------------------
 * A bytecode assembler for the tests.
 */

Jix_ObjType *IntType() { return Jix_GetObjType("int"); }
Jix_ObjType *DoubleType() { return Jix_GetObjType("double"); }

// Wraps a CompileEnv so that a test can emit instructions one by one, chaining the calls.
// Literals, code, ranges and command records collect in env_ until Finish turns them into an
// image. Ranges and jump offsets must therefore be filled in before Finish is called.
class Assembler {
  public:
    Assembler(Jix_Interp *interp, const char *source = "")
        : obj_(Jix_NewStringObj(source, -1)) {
        // The environment is set up on the bytes of this value's string, so the value is held for
        // as long as the assembler lives. The same value later receives the image.
        Jix_IncrRefCount(obj_);
        int length;
        const char *bytes = Jix_GetStringFromObj(obj_, &length);
        JixInitCompileEnv(interp, &env_, bytes, length);
    }
    ~Assembler() {
        // A failed ASSERT can leave a test before it reaches Finish; the environment is then
        // released here by building an image that is never run.
        if (!finished_) {
            Finish(0);
        }
        Jix_DecrRefCount(obj_);
    }
    // A copy would release the same environment and drop the same reference a second time.
    Assembler(const Assembler &) = delete;
    Assembler &operator=(const Assembler &) = delete;

    // Returns the literal's index, which is the operand of a push and the position in the image's
    // objArrayPtr. Tests that look into objArrayPtr count on indexes being given out in order of
    // first use, from 0.
    int Lit(const std::string &text) {
        return JixRegisterLiteral(&env_, const_cast<char *>(text.data()),
                                  static_cast<int>(text.size()), 0);
    }
    // With the small indexes used here a push takes two bytes, opcode and index. Offsets expected
    // by the tests rest on this: after two pushes the next instruction is at pc 4.
    Assembler &Push(const std::string &text) {
        JixEmitPush(Lit(text), &env_);
        return *this;
    }
    Assembler &Op(int op) {
        JixEmitInst(static_cast<unsigned char>(op), &env_);
        return *this;
    }
    Assembler &Op1(int op, int operand) {
        JixEmitInst1(static_cast<unsigned char>(op), operand, &env_);
        return *this;
    }
    Assembler &Op4(int op, int operand) {
        JixEmitInst4(static_cast<unsigned char>(op), operand, &env_);
        return *this;
    }
    Assembler &Invoke(int words) { return Op1(INST_INVOKE_STK1, words); }
    // The offset of the next instruction to be emitted. Taken before an emit it marks that
    // instruction; taken after the last one of a stretch it marks the stretch's exclusive end.
    int Here() const { return JixCurrCodeOffset(&env_); }

    /* Rewrites the 1-byte offset of the jump at `at` to land on `target`. */
    void Patch(int at, int target) {
        // The operand byte follows the opcode, and the distance counts from the opcode itself, not
        // from the next instruction. A jump at 5 that should land on 10 gets 5. The distance must
        // fit a signed byte, so -128 to 127.
        env_.codeStart[at + 1] = static_cast<unsigned char>(target - at);
    }

    // Creates a range at the given nesting level and returns its index. The code offsets and
    // targets are still to be set through RangeAt, usually once the code they refer to has been
    // emitted.
    int Range(ExceptionRangeType type, int level) {
        // The level reaches JixCreateExceptRange through the environment's current depth, so that
        // depth is set for the call and put back afterwards.
        int saved = env_.exceptDepth;
        env_.exceptDepth = level;
        // The image is built with the deepest level seen, so the maximum has to follow levels that
        // are set by hand.
        if (level > env_.maxExceptDepth) {
            env_.maxExceptDepth = level;
        }
        int index = JixCreateExceptRange(type, &env_);
        env_.exceptDepth = saved;
        return index;
    }
    // The reference points into the environment's array. The tests fetch it anew instead of
    // keeping one across a call of Range, which adds to that array.
    ExceptionRange &RangeAt(int index) { return env_.exceptArrayPtr[index]; }

    /* Records a command: source bytes [srcOffset, +srcLength), code. */
    void Command(int srcOffset, int srcLength, int codeOffset,
                 int codeLength) {
        // Start and extent are entered under the same index, so the two halves describe one
        // command. This mapping is what lets errors and traces quote source text for a code
        // offset.
        int index = env_.numCommands++;
        EnterCmdStartData(&env_, index, srcOffset, codeOffset);
        EnterCmdExtentData(&env_, index, srcLength, codeLength);
    }

    CompileEnv *Env() { return &env_; }

    /* Builds the image into the value; maxStack is its declared depth. */
    Jix_Obj *Finish(int maxStack) {
        // Set first, so that the destructor does not build and free a second time. Finish may be
        // called once per assembler.
        finished_ = true;
        // The declared depth has to be in place before the image is built from the environment. It
        // is given by hand because the tests choose it, sometimes far larger than the code needs.
        env_.maxStackDepth = maxStack;
        JixInitByteCodeObj(obj_, &env_);
        // The table starts out in buckets that lie inside the environment itself. Only an array
        // allocated separately may go to ckfree, and it must go before the environment is torn
        // down.
        if (env_.localLitTable.buckets != env_.localLitTable.staticBuckets) {
            ckfree(reinterpret_cast<char *>(env_.localLitTable.buckets));
        }
        JixFreeCompileEnv(&env_);
        // The assembler still holds its own reference, dropped in the destructor; callers wrap the
        // result in an ObjRef to hold one of their own.
        return obj_;
    }

  private:
    Jix_Obj *obj_;
    CompileEnv env_;
    // Tells the destructor whether env_ has already been freed by Finish.
    bool finished_ = false;
};

int Execute(Jix_Interp *interp, Jix_Obj *codeObj) {
    ByteCode *codePtr = JixByteCodeOf(codeObj);
    // The count is held for the length of the run, so the code stays allocated even if a command
    // invoked by it changes or drops the value it belongs to. JixReleaseByteCode gives the count
    // back.
    codePtr->refCount++;
    int code = JixExecuteByteCode(interp, codePtr);
    JixReleaseByteCode(codePtr);
    return code;
}

/* Records the words of each call. */
struct CallLog {
    std::vector<std::vector<std::string>> calls;
};

int LogCmd(ClientData clientData, Jix_Interp *interp, int objc,
           Jix_Obj *const objv[]) {
    // The words are copied as text, because the values behind objv belong to the caller and may be
    // gone when the test looks at the log.
    std::vector<std::string> words;
    for (int i = 0; i < objc; i++) {
        words.push_back(Str(objv[i]));
    }
    static_cast<CallLog *>(clientData)->calls.push_back(words);
    Jix_SetObjResult(interp, Jix_NewStringObj("logged", -1));
    return JIX_OK;
}

/* Returns the completion code given as its first argument. */
int CodeCmd(ClientData, Jix_Interp *interp, int objc, Jix_Obj *const objv[]) {
    // Without an argument the command completes normally.
    int code = JIX_OK;
    if (objc > 1) {
        Jix_GetIntFromObj(interp, objv[1], &code);
    }
    // Clears whatever an earlier command left, so that a call without a second argument returns
    // its code with an empty result.
    Jix_ResetResult(interp);
    if (objc > 2) {
        Jix_SetObjResult(interp, objv[2]);
    }
    return code;
}

// Gives the tests two ways into the engine: images from the Assembler go through Execute, scripts
// go through Eval and its two checking forms. The commands "log" and "code" are there for both,
// and log shows afterwards which calls really took place.
class ExecuteTest : public InterpTest {
  protected:
    void SetUp() override {
        InterpTest::SetUp();
        // The internal view of the same interpreter, needed for the execution stack, the flags and
        // the nesting count.
        iPtr = reinterpret_cast<Interp *>(interp);
        Jix_CreateObjCommand(interp, "log", LogCmd, &log, nullptr);
        Jix_CreateObjCommand(interp, "code", CodeCmd, nullptr, nullptr);
    }

    /* Runs a script value through the compiler and the engine. */
    int Eval(const char *script) {
        ObjRef obj(Jix_NewStringObj(script, -1));
        return Jix_EvalObjEx(interp, obj, 0);
    }
    std::string EvalOk(const char *script) {
        int code = Eval(script);
        // EXPECT rather than ASSERT, since a function returning a string cannot use ASSERT; the
        // result is still returned and compared by the caller.
        EXPECT_EQ(code, JIX_OK) << script << ": " << Result();
        return Result();
    }
    std::string EvalError(const char *script) {
        EXPECT_EQ(Eval(script), JIX_ERROR) << script;
        return Result();
    }
    // Index of the highest slot in use, -1 when the stack is empty. Tests check for -1 after a run
    // to show that nothing was left behind, also on the error paths.
    int StackTop() const { return iPtr->execEnvPtr->stackTop; }

    Interp *iPtr = nullptr;
    CallLog log;
};

/* ------------------------------------------------------------------------
 * The environment.
 */

TEST_F(ExecuteTest, EnvironmentStartsWithTwoThousandSlots) {
    ExecEnv *eePtr = JixCreateExecEnv(interp);
    EXPECT_EQ(eePtr->stackTop, -1);
    // stackEnd is the index of the last usable slot, so 2000 slots run from 0 to 1999.
    EXPECT_EQ(eePtr->stackEnd, 1999);
    JixDeleteExecEnv(eePtr);
    ASSERT_NE(iPtr->execEnvPtr, nullptr);
    EXPECT_EQ(StackTop(), -1);
}

/* ------------------------------------------------------------------------
 * Basic instructions.
 */

TEST_F(ExecuteTest, DoneLeavesTheValueAndTheEntryDepth) {
    Assembler a(interp);
    // Done takes the value off the stack and makes it the interpreter's result, which brings the
    // stack back from slot 0 to empty.
    a.Push("hello").Op(INST_DONE);
    ObjRef code(a.Finish(1));
    EXPECT_EQ(Execute(interp, code), JIX_OK);
    EXPECT_EQ(Result(), "hello");
    EXPECT_EQ(StackTop(), -1);
}

/* Tells whether its two words are distinct values with equal text, and
 * whether changing the second in place leaves the first alone. */
int CompareCopiesCmd(ClientData, Jix_Interp *interp, int objc,
                     Jix_Obj *const objv[]) {
    // The count is tested first, so objv is not read past its end. The second word must be
    // unshared because the append below changes it in place.
    bool distinct = objc == 3 && objv[1] != objv[2] &&
                    Str(objv[1]) == Str(objv[2]) && !Jix_IsShared(objv[2]);
    if (distinct) {
        Jix_AppendToObj(objv[2], "def", 3);
        // If both words shared one string buffer, the append would show up in the first word as
        // well.
        distinct = Str(objv[1]) == "abc" && Str(objv[2]) == "abcdef";
    }
    Jix_SetObjResult(interp, Jix_NewIntObj(distinct));
    return JIX_OK;
}

TEST_F(ExecuteTest, DupMakesADistinctCopy) {
    Jix_CreateObjCommand(interp, "copies", CompareCopiesCmd, nullptr,
                         nullptr);
    Assembler a(interp);
    // The stack holds "copies", "abc" and the duplicate, which are exactly the three words of the
    // call.
    a.Push("copies").Push("abc").Op(INST_DUP).Invoke(3).Op(INST_DONE);
    ObjRef code(a.Finish(3));
    ASSERT_EQ(Execute(interp, code), JIX_OK);
    EXPECT_EQ(Result(), "1");
    // Literal 1 is "abc", the second one registered. The append made by the command must not have
    // reached it.
    EXPECT_EQ(Str(JixByteCodeOf(code)->objArrayPtr[1]), "abc");
}

TEST_F(ExecuteTest, ConcatJoinsStringForms) {
    Assembler a(interp);
    a.Push("ab").Push("").Push("cd").Op1(INST_CONCAT1, 3).Op(INST_DONE);
    ObjRef code(a.Finish(3));
    ASSERT_EQ(Execute(interp, code), JIX_OK);
    EXPECT_EQ(Result(), "abcd");

    Assembler b(interp);
    // Pieces that are all empty have a total length of zero and must still yield a value.
    b.Push("").Push("").Op1(INST_CONCAT1, 2).Op(INST_DONE);
    ObjRef code2(b.Finish(2));
    ASSERT_EQ(Execute(interp, code2), JIX_OK);
    EXPECT_EQ(Result(), "");
}

TEST_F(ExecuteTest, PushResultAndReturnCode) {
    Assembler a(interp);
    // The command's own result is popped, then fetched again from the interpreter as "logged". The
    // return code is pushed as "0", and the concat gives "logged0".
    a.Push("log").Push("x").Invoke(2).Op(INST_POP).Op(INST_PUSH_RESULT)
        .Op(INST_PUSH_RETURN_CODE).Op1(INST_CONCAT1, 2).Op(INST_DONE);
    ObjRef code(a.Finish(2));
    ASSERT_EQ(Execute(interp, code), JIX_OK);
    EXPECT_EQ(Result(), "logged0");
}

TEST_F(ExecuteTest, UnknownOpcodePanics) {
    // Has to exist before the run: it records the panic message, so the engine's error return can
    // be checked after it.
    PanicRecorder panics;
    Assembler a(interp);
    a.Push("x").Op(200).Op(INST_DONE);
    ObjRef code(a.Finish(1));
    EXPECT_EQ(Execute(interp, code), JIX_ERROR);
    EXPECT_EQ(PanicRecorder::last(),
              "JixExecuteByteCode: unrecognized opCode 200");
    EXPECT_EQ(StackTop(), -1);
}

TEST_F(ExecuteTest, DoneWithValuesLeftPanics) {
    PanicRecorder panics;
    Assembler a(interp);
    a.Push("x").Push("y").Op(INST_DONE);
    ObjRef code(a.Finish(2));
    // The details go to stderr, apart from the panic message, so both are captured and checked.
    testing::internal::CaptureStderr();
    Execute(interp, code);
    std::string err = testing::internal::GetCapturedStderr();
    // Two pushes of two bytes put done at pc 4. Done takes "y", which leaves "x" in slot 0
    // although the run began at -1.
    EXPECT_EQ(PanicRecorder::last(), "JixExecuteByteCode execution failure: "
                                     "end stack top != start stack top");
    EXPECT_NE(err.find("done instruction at pc 4: stack top 0 != entry "
                       "stack top -1"),
              std::string::npos)
        << err;
    EXPECT_EQ(StackTop(), -1);
}

/* ------------------------------------------------------------------------
 * Operators.
 */

struct BinaryCase {
    const char *a;
    const char *b;
    // The instruction under test; it finds a below b on the stack.
    int op;
    const char *expected;
};

// Integer division rounds down and the remainder takes the divisor's sign: -7 / 2 is -4, and -7 -
// (-4 * 2) is 1. Likewise 5 % -2147483648 has quotient -1 and remainder 5 - 2147483648 =
// -2147483643. Shift counts are taken modulo 32, so 33 shifts by 1. Sums and products wrap at 32
// bits: 65536 * 65536 is 2^32, which leaves 0. Comparison is numeric when both sides are numbers,
// so 10 < 9 is false, and by string otherwise, so "2" sorts before "abc".
const BinaryCase kBinaryCases[] = {
    {"7", "2", INST_DIV, "3"},
    {"-7", "2", INST_DIV, "-4"},
    {"7", "-2", INST_DIV, "-4"},
    {"-7", "-2", INST_DIV, "3"},
    {"-2147483648", "-1", INST_DIV, "-2147483648"},
    {"7", "2", INST_MOD, "1"},
    {"-7", "2", INST_MOD, "1"},
    {"7", "-2", INST_MOD, "-1"},
    {"-7", "-2", INST_MOD, "-1"},
    {"5", "-2147483648", INST_MOD, "-2147483643"},
    {"-2147483648", "-1", INST_MOD, "0"},
    {"1", "32", INST_LSHIFT, "1"},
    {"1", "33", INST_LSHIFT, "2"},
    {"-8", "1", INST_RSHIFT, "-4"},
    {"-1", "31", INST_RSHIFT, "-1"},
    {"2147483647", "1", INST_ADD, "-2147483648"},
    {"-2147483648", "1", INST_SUB, "2147483647"},
    {"65536", "65536", INST_MULT, "0"},
    {"0x10", "1", INST_ADD, "17"},
    {"1.5", "2", INST_MULT, "3.0"},
    {"7", "2.0", INST_DIV, "3.5"},
    {"abc", "abd", INST_LT, "1"},
    {"10", "9", INST_LT, "0"},
    {"1.0", "1", INST_EQ, "1"},
    {"abc", "abc", INST_NEQ, "0"},
    {"2", "abc", INST_GE, "0"},
    {"3", "3", INST_LE, "1"},
    {"4", "3", INST_GT, "1"},
    {"yes", "off", INST_LOR, "1"},
    {"true", "no", INST_LAND, "0"},
    {"on", "1.5", INST_LAND, "1"},
    {"0", "false", INST_LOR, "0"},
    {"12", "10", INST_BITAND, "8"},
    {"12", "10", INST_BITOR, "14"},
    {"12", "10", INST_BITXOR, "6"},
};

TEST_F(ExecuteTest, BinaryOperators) {
    for (const BinaryCase &c : kBinaryCases) {
        Assembler a(interp);
        a.Push(c.a).Push(c.b).Op(c.op).Op(INST_DONE);
        ObjRef code(a.Finish(2));
        /* Twice: first from text, then with the literals already typed. */
        for (int round = 0; round < 2; round++) {
            ASSERT_EQ(Execute(interp, code), JIX_OK)
                << c.a << " op" << c.op << " " << c.b << ": " << Result();
            EXPECT_EQ(Result(), c.expected)
                << c.a << " op" << c.op << " " << c.b << " round " << round;
            // A second round that started on a stack not yet empty could hide a leak, so the depth
            // is checked after each run.
            EXPECT_EQ(StackTop(), -1);
        }
    }
}

struct ErrorCase {
    const char *a;
    const char *b; /* NULL: a unary operator */
    int op;
    const char *message;
    const char *errorCode; /* NULL: not checked */
};

// Division by zero is an error for floating-point operands too, and 1e300 * 1e300 would be 1e600,
// beyond the range of a double. Type errors name the operator and tell apart empty, non-numeric
// and floating-point operands.
const ErrorCase kErrorCases[] = {
    {"1", "0", INST_DIV, "divide by zero", "ARITH DIVZERO {divide by zero}"},
    {"1.0", "0", INST_DIV, "divide by zero", "ARITH DIVZERO {divide by zero}"},
    {"1", "0", INST_MOD, "divide by zero", "ARITH DIVZERO {divide by zero}"},
    {"1e300", "1e300", INST_MULT,
     "floating-point value too large to represent",
     "ARITH OVERFLOW {floating-point value too large to represent}"},
    {"abc", "1", INST_ADD, "can't use non-numeric string as operand of \"+\"",
     nullptr},
    {"1", "abc", INST_SUB, "can't use non-numeric string as operand of \"-\"",
     nullptr},
    {"1.5", "2", INST_MOD, "can't use floating-point value as operand of \"%\"",
     nullptr},
    {"", "1", INST_ADD, "can't use empty string as operand of \"+\"", nullptr},
    {"1", "x", INST_LSHIFT,
     "can't use non-numeric string as operand of \"<<\"", nullptr},
    {"maybe", "1", INST_LOR,
     "can't use non-numeric string as operand of \"||\"", nullptr},
    {"2.5", nullptr, INST_BITNOT,
     "can't use floating-point value as operand of \"~\"", nullptr},
    {"x", nullptr, INST_UMINUS,
     "can't use non-numeric string as operand of \"-\"", nullptr},
    {"", nullptr, INST_LNOT, "can't use empty string as operand of \"!\"",
     nullptr},
};

TEST_F(ExecuteTest, OperatorErrors) {
    for (const ErrorCase &c : kErrorCases) {
        // Reset for each case, so a code left by the previous failure cannot satisfy the check
        // below.
        Jix_SetVar(interp, "errorCode", "NONE", JIX_GLOBAL_ONLY);
        Assembler a(interp);
        a.Push(c.a);
        if (c.b != nullptr) {
            a.Push(c.b);
        }
        a.Op(c.op).Op(INST_DONE);
        // Two slots cover both forms; a unary case uses just one of them.
        ObjRef code(a.Finish(2));
        EXPECT_EQ(Execute(interp, code), JIX_ERROR) << c.message;
        EXPECT_EQ(Result(), c.message);
        if (c.errorCode != nullptr) {
            EXPECT_EQ(Var("errorCode"), c.errorCode);
        }
        // The operands must come off the stack on the error path as well.
        EXPECT_EQ(StackTop(), -1);
    }
}

struct UnaryCase {
    const char *operand;
    int op;
    const char *expected;
    // The type the result must have, which the text alone does not prove: "-5" could also be a
    // plain string.
    Jix_ObjType *type;
};

TEST_F(ExecuteTest, UnaryOperators) {
    // 2147483648 does not fit in 32 bits, so negating -2147483648 gives the same number back.
    // Unary plus keeps the value but drops the original spelling: 0x10 becomes 16 and 1.50 becomes
    // 1.5.
    const UnaryCase cases[] = {
        {"0.0", INST_LNOT, "1", IntType()},
        {"3", INST_LNOT, "0", IntType()},
        {"5", INST_UMINUS, "-5", IntType()},
        {"-2147483648", INST_UMINUS, "-2147483648", IntType()},
        {"2.5", INST_UMINUS, "-2.5", DoubleType()},
        {"0x10", INST_UPLUS, "16", IntType()},
        {"1.50", INST_UPLUS, "1.5", DoubleType()},
        {"5", INST_BITNOT, "-6", IntType()},
    };
    for (const UnaryCase &c : cases) {
        Assembler a(interp);
        a.Push(c.operand).Op(c.op).Op(INST_DONE);
        ObjRef code(a.Finish(1));
        // The first round reads the operand from text, the second finds the literal as the first
        // one left it. The result must not depend on that.
        for (int round = 0; round < 2; round++) {
            ASSERT_EQ(Execute(interp, code), JIX_OK) << c.operand;
            Jix_Obj *result = Jix_GetObjResult(interp);
            EXPECT_EQ(result->typePtr, c.type) << c.operand;
            EXPECT_EQ(Str(result), c.expected) << c.operand;
        }
        /* The shared literal itself keeps its text. */
        EXPECT_EQ(Str(JixByteCodeOf(code)->objArrayPtr[0]), c.operand);
    }
}

TEST_F(ExecuteTest, UnsharedOperandIsReused) {
    /* The concatenation result is held by the stack only: the sum is
     * written into it. */
    Assembler a(interp);
    // "1" and "2" join to "12", which is then read as a number: 12 + 8 = 20.
    a.Push("1").Push("2").Op1(INST_CONCAT1, 2).Push("8").Op(INST_ADD)
        .Op(INST_DONE);
    ObjRef code(a.Finish(2));
    ASSERT_EQ(Execute(interp, code), JIX_OK);
    EXPECT_EQ(Jix_GetObjResult(interp)->typePtr, IntType());
    EXPECT_EQ(Result(), "20");
}

TEST_F(ExecuteTest, TryCvtToNumeric) {
    // Numeric text comes out in its standard form, without the leading blank or the trailing zero.
    // Text that is not a number passes through unchanged and without an error.
    const struct {
        const char *text;
        const char *expected;
        Jix_ObjType *type;
    } cases[] = {
        {"0x10", "16", IntType()},
        {" 12", "12", IntType()},
        {"2.50", "2.5", DoubleType()},
        {"abc", "abc", nullptr},
        {"", "", nullptr},
    };
    for (const auto &c : cases) {
        Assembler a(interp);
        a.Push(c.text).Op(INST_TRY_CVT_TO_NUMERIC).Op(INST_DONE);
        ObjRef code(a.Finish(1));
        for (int round = 0; round < 2; round++) {
            ASSERT_EQ(Execute(interp, code), JIX_OK) << c.text;
            // For text that is not numeric the type is left open and just the string is compared.
            if (c.type != nullptr) {
                EXPECT_EQ(Jix_GetObjResult(interp)->typePtr, c.type);
            }
            EXPECT_EQ(Result(), c.expected);
        }
        // The conversion must work on a value of its own, since the literal may be pushed again
        // and has to keep its spelling.
        EXPECT_EQ(Str(JixByteCodeOf(code)->objArrayPtr[0]), c.text);
    }
}

TEST_F(ExecuteTest, ComparisonFeedsJumpDirectly) {
    /* lt followed by jumpFalse: both outcomes, then the same at trace
     * level 3 where the result goes through the stack. */
    for (const char *b : {"5", "1"}) {
        Assembler a(interp);
        a.Push("3").Push(b).Op(INST_LT);
        // The pushes take two bytes each and lt one, so the jump is at 5.
        int jump = a.Here();
        a.Op1(INST_JUMP_FALSE1, 0).Push("less").Op(INST_DONE);
        int target = a.Here();
        a.Push("not less").Op(INST_DONE);
        // The jump ends at 7, the push at 9 and done at 10, so the target is 10 and the patched
        // distance 5. With 3 < 5 the code falls through to "less"; with 3 < 1 it jumps.
        a.Patch(jump, target);
        ObjRef code(a.Finish(2));
        for (int round = 0; round < 2; round++) {
            ASSERT_EQ(Execute(interp, code), JIX_OK);
            EXPECT_EQ(Result(), std::string(b) == "5" ? "less" : "not less");
            EXPECT_EQ(StackTop(), -1);
        }
    }
}

TEST_F(ExecuteTest, JumpTruthOfValues) {
    const struct {
        const char *value;
        int code;
        const char *result;
    } cases[] = {
        {"yes", JIX_OK, "taken"},      {"0", JIX_OK, "not"},
        {"0.0", JIX_OK, "not"},        {"2", JIX_OK, "taken"},
        {"off", JIX_OK, "not"},
        {"fish", JIX_ERROR, "expected boolean value but got \"fish\""},
    };
    for (const auto &c : cases) {
        Assembler a(interp);
        // The conversion lets "fish" pass as it is, so the error in the last case comes from the
        // jump.
        a.Push(c.value).Op(INST_TRY_CVT_TO_NUMERIC);
        int jump = a.Here();
        // Falling through means false and yields "not"; the taken jump skips both instructions.
        a.Op1(INST_JUMP_TRUE1, 0).Push("not").Op(INST_DONE);
        int target = a.Here();
        a.Push("taken").Op(INST_DONE);
        a.Patch(jump, target);
        // One slot is enough because the jump takes its operand off before either branch pushes.
        ObjRef code(a.Finish(1));
        EXPECT_EQ(Execute(interp, code), c.code) << c.value;
        EXPECT_EQ(Result(), c.result);
        EXPECT_EQ(StackTop(), -1);
    }
}

/* ------------------------------------------------------------------------
 * Commands.
 */

TEST_F(ExecuteTest, InvokePassesWordsAndPushesResult) {
    Assembler a(interp);
    a.Push("log").Push("a").Push("b c").Invoke(3).Op(INST_DONE);
    ObjRef code(a.Finish(3));
    ASSERT_EQ(Execute(interp, code), JIX_OK);
    EXPECT_EQ(Result(), "logged");
    ASSERT_EQ(log.calls.size(), 1u);
    // "b c" arrives as one word: words are values on the stack and are not split again.
    EXPECT_EQ(log.calls[0], (std::vector<std::string>{"log", "a", "b c"}));
}

TEST_F(ExecuteTest, MissingCommandGoesToUnknown) {
    // The logging command stands in as the handler, so the log shows the exact words it was given.
    Jix_CreateObjCommand(interp, "unknown", LogCmd, &log, nullptr);
    Assembler a(interp);
    a.Push("nosuch").Push("x").Invoke(2).Op(INST_DONE);
    ObjRef code(a.Finish(2));
    ASSERT_EQ(Execute(interp, code), JIX_OK);
    ASSERT_EQ(log.calls.size(), 1u);
    // The original words follow unchanged behind the extra first word, which the image itself
    // never pushed.
    EXPECT_EQ(log.calls[0],
              (std::vector<std::string>{"unknown", "nosuch", "x"}));
    EXPECT_EQ(StackTop(), -1);
}

TEST_F(ExecuteTest, MissingCommandWithoutUnknownFails) {
    const char source[] = "nosuch x";
    Assembler a(interp, source);
    a.Push("nosuch").Push("x").Invoke(2).Op(INST_DONE);
    // Ties the whole code to the 8 bytes of "nosuch x". The text quoted in errorInfo comes from
    // the source through this record.
    a.Command(0, 8, 0, a.Here());
    ObjRef code(a.Finish(2));
    EXPECT_EQ(Execute(interp, code), JIX_ERROR);
    EXPECT_EQ(Result(), "invalid command name \"nosuch\"");
    EXPECT_EQ(StackTop(), -1);
    EXPECT_NE(Var("errorInfo").find("while executing\n\"nosuch x\""),
              std::string::npos)
        << Var("errorInfo");
}

TEST_F(ExecuteTest, DeletedInterpreterRefusesCommands) {
    // Keeps the interpreter's memory valid while it is marked as deleted.
    Jix_Preserve(interp);
    Assembler a(interp);
    a.Push("log").Invoke(1).Op(INST_DONE);
    ObjRef code(a.Finish(1));
    // Just the flag is set, with no real deletion, so the interpreter can still run the image and
    // report a result.
    iPtr->flags |= DELETED;
    EXPECT_EQ(Execute(interp, code), JIX_ERROR);
    EXPECT_EQ(Result(), "attempt to call eval in deleted interpreter");
    EXPECT_TRUE(log.calls.empty());
    // Taken back before the release, so that the fixture gets an ordinary interpreter again for
    // its cleanup.
    iPtr->flags &= ~DELETED;
    Jix_Release(interp);
}

struct TraceLog {
    std::vector<std::string> commands;
    std::vector<int> levels;
};

void RecordTrace(ClientData clientData, Jix_Interp *, int level,
                 const char *command, Jix_CmdProc *, ClientData, int argc,
                 const char *argv[]) {
    auto *t = static_cast<TraceLog *>(clientData);
    // The source text comes first and the words follow, separated by bars, so one string shows
    // both what was quoted and what was passed.
    std::string text = command;
    for (int i = 0; i < argc; i++) {
        text += std::string("|") + argv[i];
    }
    t->commands.push_back(text);
    t->levels.push_back(level);
}

TEST_F(ExecuteTest, CommandTracesSeeTheSourceAndWords) {
    TraceLog traces;
    Jix_Trace trace = Jix_CreateTrace(interp, 10, RecordTrace, &traces);
    const char source[] = "log a b";
    Assembler a(interp, source);
    a.Push("log").Push("a").Push("b").Invoke(3).Op(INST_DONE);
    a.Command(0, 7, 0, a.Here());
    ObjRef code(a.Finish(3));
    ASSERT_EQ(Execute(interp, code), JIX_OK);
    ASSERT_EQ(traces.commands.size(), 1u);
    // The part before the first bar comes from the 7 source bytes recorded by Command, the rest
    // from the words on the stack.
    EXPECT_EQ(traces.commands[0], "log a b|log|a|b");
    EXPECT_EQ(log.calls.size(), 1u);
    // The trace points at the local traces object, so it must be gone before the test returns.
    Jix_DeleteTrace(interp, trace);
}

int GrowStackCmd(ClientData clientData, Jix_Interp *interp, int objc,
                 Jix_Obj *const objv[]) {
    /* A nested image that asks for more stack than is left. */
    auto *nested = static_cast<Jix_Obj *>(clientData);
    // Copied before the nested run, to compare with what objv yields afterwards.
    std::string before = Str(objv[1]);
    int code = Execute(interp, nested);
    /* The words must still be readable after the stack moved. */
    std::string after = Str(objv[1]);
    Jix_SetObjResult(interp, Jix_NewStringObj((before + after).c_str(), -1));
    return code;
}

TEST_F(ExecuteTest, NestedExecutionThatGrowsTheStack) {
    Assembler inner(interp);
    inner.Push("in").Op(INST_DONE);
    // The code needs one slot but declares 5000, more than the 2000 a new environment has, so
    // starting it forces the stack to grow.
    ObjRef innerCode(inner.Finish(5000));
    // The command gets a bare pointer; innerCode keeps the value alive for the whole test.
    Jix_CreateObjCommand(interp, "grow", GrowStackCmd, innerCode.get(),
                         nullptr);
    int endBefore = iPtr->execEnvPtr->stackEnd;
    Assembler a(interp);
    // "pre" waits on the stack below the call while the stack grows. It must survive the move for
    // the final concat: "pre" and "ww" give "preww".
    a.Push("pre").Push("grow").Push("w").Invoke(2).Op1(INST_CONCAT1, 2)
        .Op(INST_DONE);
    ObjRef code(a.Finish(3));
    ASSERT_EQ(Execute(interp, code), JIX_OK);
    EXPECT_EQ(Result(), "preww");
    EXPECT_GT(iPtr->execEnvPtr->stackEnd, endBefore);
    EXPECT_EQ(StackTop(), -1);
}

/* ------------------------------------------------------------------------
 * Exception ranges.
 */

TEST_F(ExecuteTest, BreakOutsideAnyRangeReturnsBreak) {
    Assembler a(interp);
    // With no range around it, a break ends the run with its own code, and the push after it is
    // not reached.
    a.Op(INST_BREAK).Push("never").Op(INST_DONE);
    ObjRef code(a.Finish(1));
    EXPECT_EQ(Execute(interp, code), JIX_BREAK);
    Assembler b(interp);
    // The pushed "x" is still waiting when continue leaves, and has to be removed on the way out.
    b.Push("x").Op(INST_CONTINUE).Op(INST_DONE);
    ObjRef code2(b.Finish(1));
    EXPECT_EQ(Execute(interp, code2), JIX_CONTINUE);
    EXPECT_EQ(StackTop(), -1);
}

/* Answers 1 on its first call and 0 after that. */
int ToggleCmd(ClientData clientData, Jix_Interp *interp, int, Jix_Obj *const[]) {
    int *calls = static_cast<int *>(clientData);
    // The count is read before it is raised: the first call sees 0 and answers 1, later ones
    // answer 0. The test reads the same counter to learn how often the loop condition ran.
    Jix_SetObjResult(interp, Jix_NewIntObj((*calls)++ == 0 ? 1 : 0));
    return JIX_OK;
}

TEST_F(ExecuteTest, BreakAndContinueInALoopRange) {
    /*
     * A loop as the compiler shapes it, with a value held across it:
     *       push "first"
     *   L:  toggle; jumpFalse E
     *       (range) log w <raise>; pop
     *       jump L
     *   E:  push "done"; concat 2; done
     * The raise leaves "log" and "w" on the stack, which must go.
     */
    for (int raise : {int(INST_BREAK), int(INST_CONTINUE), -JIX_BREAK, -JIX_CONTINUE}) {
        log.calls.clear();
        int toggles = 0;
        // Registered again in each pass, because the counter it points to is a new local each
        // time.
        Jix_CreateObjCommand(interp, "toggle", ToggleCmd, &toggles, nullptr);
        Assembler a(interp);
        a.Push("first");
        int loopStart = a.Here();
        a.Push("toggle").Invoke(1);
        int exitJump = a.Here();
        a.Op1(INST_JUMP_FALSE1, 0);
        int range = a.Range(LOOP_EXCEPTION_RANGE, 1);
        int bodyStart = a.Here();
        a.Push("log").Push("w");
        // Positive values are opcodes that raise directly. Negative ones are completion codes with
        // the sign turned, returned by a command: -JIX_BREAK runs "code 3". Both ways must end in
        // the same place.
        if (raise > 0) {
            a.Op(raise);
        } else {
            a.Push("code").Push(std::to_string(-raise)).Invoke(2);
        }
        a.Invoke(2).Op(INST_POP);
        int bodyEnd = a.Here();
        // A backward jump has a negative distance. With a one-byte raise, loopStart is 2 and this
        // jump is at 16, so the operand is -14.
        a.Op1(INST_JUMP1, loopStart - a.Here());
        int exitTarget = a.Here();
        a.Push("done").Op1(INST_CONCAT1, 2).Op(INST_DONE);
        a.Patch(exitJump, exitTarget);
        ExceptionRange &r = a.RangeAt(range);
        r.codeOffset = bodyStart;
        // Covers the loop body without the jump back or the condition.
        r.numCodeBytes = bodyEnd - bodyStart;
        // Break goes on behind the loop, continue at the condition.
        r.breakOffset = exitTarget;
        r.continueOffset = loopStart;
        // The deepest point is the form with a command: "first", "log", "w", "code" and the number
        // make five.
        ObjRef code(a.Finish(5));
        ASSERT_EQ(Execute(interp, code), JIX_OK) << raise << Result();
        bool isBreak = raise == INST_BREAK || raise == -JIX_BREAK;
        // "first" was pushed before the loop and must still be there, while the words of the
        // unfinished call are gone. Had one stayed, the concat would have joined the wrong value.
        EXPECT_EQ(Result(), "firstdone");
        // After a break the condition is not run again. After a continue it runs a second time,
        // answers 0 and ends the loop.
        EXPECT_EQ(toggles, isBreak ? 1 : 2);
        EXPECT_TRUE(log.calls.empty());
        EXPECT_EQ(StackTop(), -1);
    }
}

TEST_F(ExecuteTest, ContinueWithoutTargetLeavesTheImage) {
    Assembler a(interp);
    int range = a.Range(LOOP_EXCEPTION_RANGE, 1);
    int bodyStart = a.Here();
    a.Op(INST_CONTINUE);
    int bodyEnd = a.Here();
    a.Push("x").Op(INST_DONE);
    ExceptionRange &r = a.RangeAt(range);
    r.codeOffset = bodyStart;
    r.numCodeBytes = bodyEnd - bodyStart;
    // Just the break target is set. The range encloses the continue but offers it no place to go,
    // so the code is returned to the caller.
    r.breakOffset = bodyEnd;
    ObjRef code(a.Finish(1));
    EXPECT_EQ(Execute(interp, code), JIX_CONTINUE);
}

/* catch ranges nested: an error unwinds to the inner one only. */
TEST_F(ExecuteTest, NestedCatchRanges) {
    const char source[] = "outer {inner {nosuch}}";
    Assembler a(interp, source);
    int outer = a.Range(CATCH_EXCEPTION_RANGE, 1);
    a.Op4(INST_BEGIN_CATCH4, outer);
    int outerStart = a.Here();
    // Pushed after the outer catch begins and before the inner one does, so unwinding to the inner
    // catch keeps it.
    a.Push("kept");
    int inner = a.Range(CATCH_EXCEPTION_RANGE, 2);
    a.Op4(INST_BEGIN_CATCH4, inner);
    int innerStart = a.Here();
    // "lost" lies above the depth noted by the inner catch and is dropped when the command fails.
    a.Push("lost").Push("nosuch").Invoke(1);
    // "nosuch" starts at byte 14 of the source and is 6 long. Its code begins after the two-byte
    // push of "lost" and takes four bytes, one push and one invoke.
    a.Command(14, 6, innerStart + 2, 4);
    int innerEnd = a.Here();
    // The path for success, not taken here: it drops the command's result and "lost" and leaves
    // "0" in their place.
    a.Op(INST_POP).Op(INST_POP).Push("0");
    int innerJump = a.Here();
    a.Op1(INST_JUMP1, 0);
    int innerCatch = a.Here();
    // Entered after the error with just "kept" on the stack. Code and message are joined to
    // "1invalid command name ...", leaving one value above "kept" just as the success path does.
    a.Op(INST_PUSH_RETURN_CODE).Op(INST_PUSH_RESULT).Op1(INST_CONCAT1, 2);
    int innerDone = a.Here();
    // Both paths meet here, close the inner catch and join their value to "kept".
    a.Op(INST_END_CATCH).Op1(INST_CONCAT1, 2);
    int outerEnd = a.Here();
    a.Op(INST_END_CATCH).Push("!").Op1(INST_CONCAT1, 2).Op(INST_DONE);
    int outerCatch = a.Here();
    // Would yield a bare "1"; the expected result with "kept" and "!" shows that the outer handler
    // was not used.
    a.Op(INST_PUSH_RETURN_CODE).Op(INST_END_CATCH).Op(INST_DONE);
    a.Patch(innerJump, innerDone);
    ExceptionRange &ro = a.RangeAt(outer);
    ro.codeOffset = outerStart;
    ro.numCodeBytes = outerEnd - outerStart;
    ro.catchOffset = outerCatch;
    ExceptionRange &ri = a.RangeAt(inner);
    ri.codeOffset = innerStart;
    ri.numCodeBytes = innerEnd - innerStart;
    ri.catchOffset = innerCatch;
    ObjRef code(a.Finish(4));
    ASSERT_EQ(Execute(interp, code), JIX_OK) << Result();
    EXPECT_EQ(Result(), "kept1invalid command name \"nosuch\"!");
    EXPECT_EQ(StackTop(), -1);
    EXPECT_NE(Var("errorInfo").find("\"nosuch\""), std::string::npos);
}

TEST_F(ExecuteTest, BreakInsideCatchIsCaught) {
    Assembler a(interp);
    int range = a.Range(CATCH_EXCEPTION_RANGE, 1);
    a.Op4(INST_BEGIN_CATCH4, range);
    int start = a.Here();
    // The break happens with "pending" on the stack. The catch drops that value and goes to its
    // target instead of leaving the image.
    a.Push("pending").Op(INST_BREAK);
    int end = a.Here();
    a.Op(INST_END_CATCH).Op(INST_DONE);
    int target = a.Here();
    // The return code is read before the catch is closed, and 3 is the code for break.
    a.Op(INST_PUSH_RETURN_CODE).Op(INST_END_CATCH).Op(INST_DONE);
    ExceptionRange &r = a.RangeAt(range);
    r.codeOffset = start;
    r.numCodeBytes = end - start;
    r.catchOffset = target;
    ObjRef code(a.Finish(1));
    ASSERT_EQ(Execute(interp, code), JIX_OK);
    EXPECT_EQ(Result(), "3");
}

TEST_F(ExecuteTest, ManyNestedCatchRangesGrowTheCatchStack) {
    Assembler a(interp);
    const int depth = 7;
    std::vector<int> ranges;
    for (int i = 0; i < depth; i++) {
        // Levels run from 1 to 7, one for each catch that is open around it.
        int r = a.Range(CATCH_EXCEPTION_RANGE, i + 1);
        ranges.push_back(r);
        a.Op4(INST_BEGIN_CATCH4, r);
        // Each range starts right behind its own begin instruction, so every later range lies
        // inside the earlier ones.
        a.RangeAt(r).codeOffset = a.Here();
    }
    a.Push("nosuch").Invoke(1);
    int end = a.Here();
    a.Op(INST_DONE);
    int target = a.Here();
    a.Op(INST_PUSH_RETURN_CODE);
    // The handler closes seven catches, one for each begin that was executed.
    for (int i = 0; i < depth; i++) {
        a.Op(INST_END_CATCH);
    }
    a.Op(INST_DONE);
    for (int r : ranges) {
        ExceptionRange &er = a.RangeAt(r);
        // The ranges differ in where they start but share their end, just before done.
        er.numCodeBytes = end - er.codeOffset;
        er.catchOffset = target;
    }
    ObjRef code(a.Finish(1));
    ASSERT_EQ(Execute(interp, code), JIX_OK);
    EXPECT_EQ(Result(), "1");
    EXPECT_EQ(StackTop(), -1);
}

/* ------------------------------------------------------------------------
 * Execution traces.
 */

TEST_F(ExecuteTest, TraceLevelsPrintInstructionsAndCommands) {
    /* The variable is linked in the first interpreter made after the
     * engine's state was (re)initialised. */
    JixFinalizeExecution();
    // A separate interpreter is needed, as the fixture's own was created before the state was
    // reset.
    Jix_Interp *traced = Jix_CreateInterp();
    Jix_CreateObjCommand(traced, "log", LogCmd, &log, nullptr);
    Assembler a(traced);
    a.Push("log").Invoke(1).Op(INST_DONE);
    ObjRef code(a.Finish(1));

    // A null return would mean that the variable refused the value.
    ASSERT_NE(Jix_SetVar(traced, "jix_traceExec", "2", JIX_GLOBAL_ONLY),
              nullptr);
    testing::internal::CaptureStdout();
    Execute(traced, code);
    std::string out2 = testing::internal::GetCapturedStdout();
    // The number in parentheses is the code offset: the invoke follows a two-byte push. At level 2
    // the two other instructions print nothing.
    EXPECT_EQ(out2, "0: (2) invoking log\n");

    Jix_SetVar(traced, "jix_traceExec", "3", JIX_GLOBAL_ONLY);
    testing::internal::CaptureStdout();
    Execute(traced, code);
    std::string out3 = testing::internal::GetCapturedStdout();
    // Tracing is switched off again before the interpreter goes, so later tests do not print.
    Jix_SetVar(traced, "jix_traceExec", "0", JIX_GLOBAL_ONLY);
    Jix_DeleteInterp(traced);
    int lines = 0;
    for (char ch : out3) {
        lines += ch == '\n';
    }
    EXPECT_EQ(lines, 4) << out3; /* three instructions and one invocation */
    EXPECT_NE(out3.find("(0) push1 0"), std::string::npos) << out3;
    EXPECT_NE(out3.find("(2) invokeStk1 1"), std::string::npos) << out3;
    EXPECT_NE(out3.find("(4) done"), std::string::npos) << out3;
}

/* ------------------------------------------------------------------------
 * Scripts: procedure locals, foreach, catch and loops as compiled.
 */

TEST_F(ExecuteTest, LocalsInProcedures) {
    EvalOk("proc p {} { set a 5; incr a; incr a -3; set b($a) x;"
           " append b(3) y; return [list $a $b(3)] }");
    // a goes 5, 6, 3, so b($a) and b(3) are the same element: "x" with "y" appended.
    EXPECT_EQ(EvalOk("p"), "3 xy");
    EXPECT_EQ(EvalError("proc q {} { set a; }; q"),
              "can't read \"a\": no such variable");
    EXPECT_EQ(EvalError("proc r {} { set a(1) 2; set a }; r"),
              "can't read \"a\": variable is array");
    EXPECT_EQ(EvalError("proc s {} { set a x; incr a }; s"),
              "expected integer but got \"x\"");
}

TEST_F(ExecuteTest, TracedLocalsGoThroughTheVariableLayer) {
    EvalOk("proc tr {args} { global seen; lappend seen [lindex $args 2] }");
    EvalOk("proc p {} { set x 1; trace variable x rw tr; set x 2;"
           " set y $x; incr x; return $y }");
    // The trace is set after the first store, which is therefore not seen. Then set x 2 writes, $x
    // reads, and incr reads and writes: w, r, r, w.
    EXPECT_EQ(EvalOk("set seen {}; p; set seen"), "w r r w");
}

TEST_F(ExecuteTest, ForeachOverListsOfDifferentLengths) {
    EvalOk("proc f {} { set r {}; foreach a {1 2 3} b {x} { lappend r $a $b };"
           " return $r }");
    // The longest list decides the number of rounds; the list that has run out supplies empty
    // values.
    EXPECT_EQ(EvalOk("f"), "1 x 2 {} 3 {}");
    EvalOk("proc g {} { set r {}; foreach {a b} {1 2 3} { lappend r $a:$b };"
           " return $r }");
    // Three elements taken two at a time need two rounds, and in the second b is empty.
    EXPECT_EQ(EvalOk("g"), "1:2 3:");
    EvalOk("proc h {} { foreach a {\"x} { } }");
    // The broken list is just a word while the procedure is compiled; the error comes when foreach
    // takes it apart at run time.
    EXPECT_EQ(EvalError("h"), "unmatched open quote in list");
}

TEST_F(ExecuteTest, LoopsBreakContinueAndCatch) {
    EXPECT_EQ(EvalOk("proc p {} { set r {}; for {set i 0} {$i < 6} {incr i} {"
                     " if {$i == 1} continue; if {$i == 4} break;"
                     " lappend r $i }; return $r }; p"),
              "0 2 3");
    EXPECT_EQ(EvalOk("proc p2 {} { set n 0; while 1 { incr n;"
                     " if {$n > 3} break }; return $n }; p2"),
              "4");
    EXPECT_EQ(EvalOk("proc c {} { list [catch {error boom} m] $m }; c"),
              "1 boom");
    EXPECT_EQ(EvalOk("proc c2 {} { catch {break} }; c2"), "3");
}

TEST_F(ExecuteTest, BreakFromInsideAWord) {
    /* Values of the unfinished command are dropped on the way out. */
    EXPECT_EQ(EvalOk("proc p {} { set r x; while 1 { log a [break] };"
                     " return $r }; p"),
              "x");
    // The continue comes while both the log command and the addition are half done. The loop still
    // reaches 3, so continue went back to the condition each time.
    EXPECT_EQ(EvalOk("proc q {} { set n 0; while {$n < 3} { incr n;"
                     " log [expr {1 + [continue]}] }; return $n }; q"),
              "3");
    // Neither loop ever got as far as calling log.
    EXPECT_TRUE(log.calls.empty());
    EXPECT_EQ(StackTop(), -1);
}

TEST_F(ExecuteTest, ProcedureBodyEvaluatedElsewhere) {
    EvalOk("proc p {} { set a 7; set b [expr {$a * 2}] }");
    EXPECT_EQ(EvalOk("p"), "14");
    /* The body value holds code for p's locals; run at global level and
     * in another procedure, it runs by variable names instead. */
    Proc *procPtr = JixFindProc(iPtr, "p");
    ASSERT_NE(procPtr, nullptr);
    // At global level the body creates a and b as global variables, which the check of b below
    // confirms.
    EXPECT_EQ(Jix_EvalObjEx(interp, procPtr->body, 0), JIX_OK) << Result();
    EXPECT_EQ(Result(), "14");
    EXPECT_EQ(Var("b"), "14");
    Jix_CreateObjCommand(
        interp, "runbody",
        [](ClientData clientData, Jix_Interp *interp, int,
           Jix_Obj *const[]) {
            return Jix_EvalObjEx(interp, static_cast<Proc *>(clientData)->body,
                                 0);
        },
        procPtr, nullptr);
    // q's own b starts as 1 and is replaced by 14, and a appears in q as 7. The body therefore
    // worked on the variables of the procedure that called it.
    EXPECT_EQ(EvalOk("proc q {} { set b 1; runbody; return $a$b }; q"), "714");
    // After running in other places, the body must still work with p's own locals.
    EXPECT_EQ(EvalOk("p"), "14");
}

TEST_F(ExecuteTest, ExpressionsThroughTheEngine) {
    EXPECT_EQ(EvalOk("expr {7 / -2}"), "-4");
    EXPECT_EQ(EvalOk("expr {\"abc\" < \"abd\"}"), "1");
    EXPECT_EQ(EvalOk("set x 0x10; expr {$x}"), "16");
    EXPECT_EQ(EvalOk("expr {1 ? \"a\" : \"b\"}"), "a");
    EXPECT_EQ(EvalError("expr {1 / 0}"), "divide by zero");
    EXPECT_EQ(Var("errorCode"), "ARITH DIVZERO {divide by zero}");
    // The expression is not braced, so its text is known only at run time and is compiled then.
    EXPECT_EQ(EvalOk("set e {3 * 4}; expr $e"), "12");
}

TEST_F(ExecuteTest, ResultsThatTheNextInstructionDrops) {
    /* A store whose trace unsets the variable yields a fresh empty value,
     * which a following pop must release. */
    EvalOk("proc untrace {n1 n2 op} { upvar 1 $n1 v; unset v }");
    EvalOk("proc p {} { trace variable x w untrace; set x 5;"
           " set r [catch {set x}]; trace variable x w untrace;"
           " set y [set x 6]; list $r [catch {set x} m] $y }");
    // The first 1 shows that x was gone after set x 5, and the second the same after set x 6. The
    // empty element is what that second store returned to set y.
    EXPECT_EQ(EvalOk("p"), "1 1 {}");
    /* && and || test the operand itself rather than a copy. */
    EXPECT_EQ(EvalOk("proc q {a b} { list [expr {$a && $b}] [expr {$a || $b}] }"
                     "; list [q 1 0] [q 2.5 0] [q yes no] [q 0 off]"),
              "{0 1} {0 1} {0 1} {0 0}");
    // The wording differs from the error of the INST_LOR instruction for the same operand, because
    // here the operand is tested as a boolean.
    EXPECT_EQ(EvalError("q maybe 1"), "expected boolean value but got \"maybe\"");
    EXPECT_EQ(StackTop(), -1);
}

TEST_F(ExecuteTest, ErrorInfoNamesTheFailingCommand) {
    EXPECT_EQ(EvalError("set a 1\nnosuch cmd\nset b 2"),
              "invalid command name \"nosuch\"");
    EXPECT_NE(Var("errorInfo").find("while executing\n\"nosuch cmd\""),
              std::string::npos)
        << Var("errorInfo");
    // Lines count from 1 and the failing command is on the second.
    EXPECT_EQ(interp->errorLine, 2);
}

TEST_F(ExecuteTest, ExpressionThatSubstitutesItselfFailsCleanly) {
    // Each evaluation substitutes the same text again and so never ends by itself; the nesting
    // limit stops it.
    std::string message = EvalError("set e {[expr $e]}; expr $e");
    EXPECT_NE(message.find("too many nested calls"), std::string::npos)
        << message;
    EXPECT_EQ(StackTop(), -1);
}

TEST_F(ExecuteTest, DeepRecursionFailsCleanly) {
    // There is no end condition, so the nesting limit has to stop the recursion.
    EvalOk("proc r {n} { r [expr {$n + 1}] }");
    std::string message = EvalError("r 0");
    EXPECT_NE(message.find("too many nested calls"), std::string::npos)
        << message;
    EXPECT_EQ(StackTop(), -1);
    // Each level left through the error must also have lowered the nesting count, or later scripts
    // would start with part of the limit used up.
    EXPECT_EQ(iPtr->numLevels, 0);
}

} // namespace
