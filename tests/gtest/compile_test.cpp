/*
 * compile_test.cpp --
 *
 *	The bytecode image and the script compiler: the instruction table and
 *	printers, operand width choices, the command-location map and its
 *	byte encoding, forward-jump growth, exception ranges, aux data types,
 *	compiling scripts and procedure bodies (compared as disassembly), the
 *	compile-procedure contract, compile errors, and the "cmdName" cache.
 */

#include "jixtest.h"

#include <string>
#include <tuple>
#include <vector>

namespace {

// The type is looked up by its registered name, so tests can compare a value's `typePtr` with it
// by address.
Jix_ObjType *ByteCodeType() {
    return Jix_GetObjType("bytecode");
}

/* The disassembly of an image, one instruction per line. */
std::string Disassemble(ByteCode *codePtr) {
    // `JixPrintInstruction` prints one instruction to stdout and returns its size in bytes. That
    // size moves `pc`, so the loop can step through instructions of different widths without
    // consulting the table itself.
    testing::internal::CaptureStdout();
    const unsigned char *pc = codePtr->codeStart;
    const unsigned char *end = pc + codePtr->numCodeBytes;
    while (pc < end) {
        pc += JixPrintInstruction(codePtr, pc);
    }
    // Buffered text is pushed into the captured stream before it is read back.
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

/* Reads one command-map value as the engine and the loader do. */
int ReadMapValue(const unsigned char *&p) {
    // A value takes one signed byte, or the marker 0xFF followed by a four-byte integer. For
    // example, 0x81 reads as -127. Since 0xFF is also the signed byte -1, a value of -1 has to be
    // written in the wide form. `p` is a reference, so each call leaves the stream at its next
    // value.
    if (*p == 0xFF) {
        int v = JixGetInt4AtPtr(p + 1);
        p += 5;
        return v;
    }
    return (int)(signed char)*p++;
}

using CmdLoc = std::tuple<int, int, int, int>; /* code off, len, src off, len */

// The map is four parallel byte streams with one value per command. Offsets are stored as
// differences from the previous command and must be summed, while lengths are stored as they are.
// Code deltas 0, 7 and source deltas 0, 9 give commands at code 0 and 7, source 0 and 9. The four
// streams advance independently because their values may differ in width.
std::vector<CmdLoc> DecodeMap(ByteCode *codePtr) {
    std::vector<CmdLoc> locs;
    const unsigned char *cd = codePtr->codeDeltaStart;
    const unsigned char *cl = codePtr->codeLengthStart;
    const unsigned char *sd = codePtr->srcDeltaStart;
    const unsigned char *sl = codePtr->srcLengthStart;
    int codeOffset = 0, srcOffset = 0;
    for (int i = 0; i < codePtr->numCommands; i++) {
        codeOffset += ReadMapValue(cd);
        int codeLen = ReadMapValue(cl);
        srcOffset += ReadMapValue(sd);
        int srcLen = ReadMapValue(sl);
        locs.emplace_back(codeOffset, codeLen, srcOffset, srcLen);
    }
    return locs;
}

// Does nothing and succeeds; the tests need commands that exist, not commands that act.
int AcceptCmd(ClientData, Jix_Interp *, int, Jix_Obj *const[]) {
    return JIX_OK;
}

/* Compile procedures for the contract tests. */
int CompileAsInvoke(Jix_Interp *, Jix_Parse *, CompileEnv *) {
    // With this code the procedure declines, and the compiler emits an ordinary invocation of the
    // command.
    return JIX_COMPILE_AS_INVOKE;
}
int CompileInline(Jix_Interp *, Jix_Parse *, CompileEnv *envPtr) {
    // The words of the command are ignored on purpose: finding the literal "inline" in the
    // disassembly proves that this procedure produced the code. It also has to report its stack
    // need, which is one slot for one push.
    JixEmitPushLiteral("inline", 6, envPtr);
    envPtr->maxStackDepth = 1;
    return JIX_OK;
}
int CompileFails(Jix_Interp *interp, Jix_Parse *, CompileEnv *) {
    // The message is left in the interpreter, as the contract for `JIX_ERROR` requires. The tests
    // look for it both in the result and at the head of `errorInfo`.
    Jix_SetResult(interp, const_cast<char *>("cannot compile this"),
                  JIX_STATIC);
    return JIX_ERROR;
}

// Fixture for tests that inspect images. Compiled values are kept in `held` with one reference
// each, so a `ByteCode` pointer obtained from `Code` stays usable until the end of the test,
// unless the value is compiled again.
class CompileTest : public InterpTest {
  protected:
    // The public interpreter handle and the internal record are the same object; the cast gives
    // access to the epochs, flags and literal table.
    Interp *iPtr() const { return reinterpret_cast<Interp *>(interp); }

    /* Compiles text into a held value; the value is released at TearDown. */
    Jix_Obj *CompileText(const std::string &text, int expectCode = JIX_OK) {
        Jix_Obj *objPtr = Jix_NewStringObj(text.data(), (int)text.size());
        Jix_IncrRefCount(objPtr);
        // The value is held before compiling, so it is released at the end whether or not
        // compilation succeeds. Tests of compile errors rely on getting the value back too.
        held.push_back(objPtr);
        // An `EXPECT_` macro is needed here because `ASSERT_` macros can only be used in functions
        // returning void.
        EXPECT_EQ(expectCode,
                  JixSetByteCodeFromAny(interp, objPtr, nullptr, nullptr))
            << Result();
        return objPtr;
    }
    ByteCode *Code(Jix_Obj *objPtr) {
        EXPECT_EQ(ByteCodeType(), objPtr->typePtr);
        return JixByteCodeOf(objPtr);
    }
    std::string Dis(const std::string &text) {
        return Disassemble(Code(CompileText(text)));
    }
    Command *MakeCommand(const char *name, CompileProc *compileProc) {
        auto *cmdPtr = reinterpret_cast<Command *>(
            Jix_CreateObjCommand(interp, name, AcceptCmd, nullptr, nullptr));
        // The compile procedure is set directly in the command record after creation. A null
        // `compileProc` gives a command that is compiled as a plain invocation.
        cmdPtr->compileProc = compileProc;
        return cmdPtr;
    }
    void TearDown() override {
        // The images go before the base fixture is torn down, since they were compiled in its
        // interpreter.
        for (Jix_Obj *objPtr : held) {
            Jix_DecrRefCount(objPtr);
        }
        InterpTest::TearDown();
    }

    std::vector<Jix_Obj *> held;
};

/* A procedure record with named locals, freed with the test. */
class TestProc {
  public:
    explicit TestProc(std::initializer_list<const char *> names) {
        // A zeroed record is a procedure without locals. Each name is then looked up with the
        // create argument set to 1, which appends it, so slots follow the order of the list: {"a",
        // "b"} gives a slot 0 and b slot 1.
        memset(&proc, 0, sizeof(proc));
        for (const char *name : names) {
            JixFindCompiledLocal(name, (int)strlen(name), 1, VAR_SCALAR, &proc);
        }
    }
    ~TestProc() {
        CompiledLocal *localPtr = proc.firstLocal;
        while (localPtr != nullptr) {
            // `next` is read before the record holding it is freed.
            CompiledLocal *next = localPtr->next;
            ckfree(reinterpret_cast<char *>(localPtr));
            localPtr = next;
        }
    }
    // Copies are forbidden because two objects would free the same list of locals.
    TestProc(const TestProc &) = delete;
    TestProc &operator=(const TestProc &) = delete;
    Proc proc;
};

/* ------------------------------------------------------------------------
 * The instruction table and the printers.
 */

TEST(CompileInstructions, TableHasEveryOpcodeInOrder) {
    const InstructionDesc *table = JixGetInstructionTable();
    struct Row {
        int op;
        const char *name;
        int bytes;
        int numOperands;
        InstOperandType kind1, kind2;
    };
    const Row rows[] = {
        {0, "done", 1, 0, OPERAND_NONE, OPERAND_NONE},
        {2, "push4", 5, 1, OPERAND_UINT4, OPERAND_NONE},
        {29, "incrScalar1Imm", 3, 2, OPERAND_UINT1, OPERAND_INT1},
        {35, "jump4", 5, 1, OPERAND_INT4, OPERAND_NONE},
        {61, "not", 1, 0, OPERAND_NONE, OPERAND_NONE},
        {67, "foreach_start4", 5, 1, OPERAND_UINT4, OPERAND_NONE},
        {72, "pushReturnCode", 1, 0, OPERAND_NONE, OPERAND_NONE},
        {73, "returnStk", 1, 0, OPERAND_NONE, OPERAND_NONE},
    };
    for (const Row &row : rows) {
        const InstructionDesc &d = table[row.op];
        EXPECT_STREQ(row.name, d.name);
        EXPECT_EQ(row.bytes, d.numBytes) << row.name;
        EXPECT_EQ(row.numOperands, d.numOperands) << row.name;
        EXPECT_EQ(row.kind1, d.opTypes[0]) << row.name;
        EXPECT_EQ(row.kind2, d.opTypes[1]) << row.name;
    }
    int count = 0;
    while (table[count].name != nullptr) {
        count++;
    }
    EXPECT_EQ(74, count);
}

TEST(CompileInstructions, PrintSourceEscapes) {
    struct Case {
        const char *text;
        int maxChars;
        const char *expected;
    } cases[] = {
        {"a\tb\nc\vd\fe\rf\"g", 100, "\"a\\tb\\nc\\vd\\fe\\rf\\\"g\""},
        {"abcdef", 3, "\"abc\""},
        {"ab\0cd", 5, "\"ab\""},
        {nullptr, 10, "\"\""},
        {"back\\slash", 100, "\"back\\slash\""},
    };
    for (const Case &c : cases) {
        testing::internal::CaptureStdout();
        JixPrintSource(stdout, c.text, c.maxChars);
        fflush(stdout);
        EXPECT_EQ(c.expected, testing::internal::GetCapturedStdout());
    }
}

/* ------------------------------------------------------------------------
 * Compiling scripts.
 */

TEST_F(CompileTest, EmptyAndCommentOnlyScriptsPushEmpty) {
    // Each script contains no command, yet the image must still leave one value on the stack, so
    // it pushes an empty string.
    for (const char *script : {"", "# just a comment\n", " \n\t\n;"}) {
        ByteCode *codePtr = Code(CompileText(script));
        EXPECT_EQ("(0) push1 0  \t# \"\"\n(2) done \n", Disassemble(codePtr))
            << script;
        EXPECT_EQ(0, codePtr->numCommands);
        EXPECT_EQ(1, codePtr->maxStackDepth);
        EXPECT_EQ(nullptr, codePtr->exceptArrayPtr);
        EXPECT_EQ(nullptr, codePtr->auxDataArrayPtr);
        EXPECT_EQ(0, codePtr->numCmdLocBytes);
        // The code is 3 bytes long, so the offsets run from -1 to 3: one before the code, every
        // byte in it and one past its end. With no commands in the map, each lookup must give
        // null.
        for (int off = -1; off <= codePtr->numCodeBytes; off++) {
            int length = -5;
            EXPECT_EQ(nullptr, FindCommandSourceForPc(codePtr->codeStart + off,
                                                      codePtr, &length));
        }
    }
}

TEST_F(CompileTest, TwoCommandsPopBetweenAndMapCoversPop) {
    Jix_Obj *objPtr = CompileText("first a; second {b c}\n");
    ByteCode *codePtr = Code(objPtr);
    EXPECT_EQ("(0) push1 0  \t# \"first\"\n"
              "(2) push1 1  \t# \"a\"\n"
              "(4) invokeStk1 2 \n"
              "(6) pop \n"
              "(7) push1 2  \t# \"second\"\n"
              "(9) push1 3  \t# \"b c\"\n"
              "(11) invokeStk1 2 \n"
              "(13) done \n",
              Disassemble(codePtr));
    // The first command owns the `pop` that discards its result: 2 + 2 + 2 + 1 = 7 code bytes. The
    // second starts at code offset 7 and source offset 9, after "first a; ", and its 6 bytes leave
    // out the final `done`. Neither source length includes the separator.
    std::vector<CmdLoc> expected = {{0, 7, 0, 7}, {7, 6, 9, 12}};
    EXPECT_EQ(expected, DecodeMap(codePtr));
    EXPECT_EQ(2, codePtr->maxStackDepth);
    EXPECT_EQ(22, codePtr->numSrcBytes);
}

TEST_F(CompileTest, SubstitutionsAndNestedCommands) {
    ByteCode *codePtr = Code(CompileText("out x$v\\ty [inner $w(k)]"));
    EXPECT_EQ("(0) push1 0  \t# \"out\"\n"
              "(2) push1 1  \t# \"x\"\n"
              "(4) push1 2  \t# \"v\"\n"
              "(6) loadScalarStk \n"
              "(7) push1 3  \t# \"\\ty\"\n"
              "(9) concat1 3 \n"
              "(11) push1 4  \t# \"inner\"\n"
              "(13) push1 5  \t# \"w\"\n"
              "(15) push1 6  \t# \"k\"\n"
              "(17) loadArrayStk \n"
              "(18) invokeStk1 2 \n"
              "(20) invokeStk1 3 \n"
              "(22) done \n",
              Disassemble(codePtr));
    /* The nested command needs 3 slots above the 2 words below it. */
    EXPECT_EQ(5, codePtr->maxStackDepth);
    // The nested command starts at source offset 12, just after the bracket, and its code at 11
    // lies inside the 22 bytes of the outer one. Commands are numbered where they start, so the
    // outer one comes first.
    std::vector<CmdLoc> expected = {{0, 22, 0, 24}, {11, 9, 12, 11}};
    EXPECT_EQ(expected, DecodeMap(codePtr));

    /* A pc in the nested command resolves to it; the outer one around it. */
    int length = 0;
    // Offset 18 is inside both commands' code, and the lookup must choose the inner one. The inner
    // code ends at 11 + 9 = 20, so offset 20 belongs to the outer command alone.
    const char *src =
        FindCommandSourceForPc(codePtr->codeStart + 18, codePtr, &length);
    ASSERT_NE(nullptr, src);
    EXPECT_EQ("inner $w(k)", std::string(src, (size_t)length));
    src = FindCommandSourceForPc(codePtr->codeStart + 20, codePtr, &length);
    ASSERT_NE(nullptr, src);
    EXPECT_EQ("out x$v\\ty [inner $w(k)]", std::string(src, (size_t)length));
    // Offset 22 is the final `done`, which belongs to no command.
    EXPECT_EQ(nullptr,
              FindCommandSourceForPc(codePtr->codeStart + 22, codePtr, &length));
}

TEST_F(CompileTest, OperandWidthsFollowThe255Rule) {
    /* 300 distinct words: literals 0-299, 300 words in the command. */
    std::string script = "w0";
    // The words are all different, so each gets its own literal and word number i is literal i.
    // This puts the change from `push1` to `push4` exactly between w255 and w256.
    for (int i = 1; i < 300; i++) {
        script += " w" + std::to_string(i);
    }
    std::string dis = Dis(script);
    EXPECT_NE(std::string::npos, dis.find("push1 255  \t# \"w255\"\n"));
    EXPECT_NE(std::string::npos, dis.find("push4 256  \t# \"w256\"\n"));
    EXPECT_NE(std::string::npos, dis.find("invokeStk4 300 \n"));

    // The word count has the same limit as a literal index: 255 words still fit the one-byte
    // operand, and one more word makes 256 and needs `invokeStk4`.
    std::string words255 = "w0";
    for (int i = 1; i < 255; i++) {
        words255 += " w" + std::to_string(i);
    }
    EXPECT_NE(std::string::npos, Dis(words255).find("invokeStk1 255 \n"));
    EXPECT_NE(std::string::npos,
              Dis(words255 + " w255").find("invokeStk4 256 \n"));
}

TEST_F(CompileTest, LongWordsConcatenateIn255Chunks) {
    std::string word;
    for (int i = 0; i < 300; i++) {
        word += "$v";
    }
    // The first `concat1` turns 255 pieces into one value. That value and the 45 pieces left are
    // the 46 operands of the second, as 300 - 255 + 1 = 46.
    std::string dis = Dis("cmd " + word);
    size_t first = dis.find("concat1 255 \n");
    ASSERT_NE(std::string::npos, first);
    EXPECT_NE(std::string::npos, dis.find("concat1 46 \n", first));
    // The search restarts one character after the second `concat1`, so it cannot find that one
    // again; a third must not exist.
    EXPECT_EQ(std::string::npos, dis.find("concat1", dis.find("concat1 46")+1));
}

TEST_F(CompileTest, ProcedureLocalsBySlotQualifiedNamesByName) {
    TestProc tp({"a", "b"});
    JixFindCompiledLocal(nullptr, 0, 0, 0, &tp.proc); /* temporary #2 */
    // This field tells the compiler whose locals it may use. It is set only around the compilation
    // and cleared afterwards, so that nothing else is compiled against `tp`.
    iPtr()->compiledProcPtr = &tp.proc;
    // $a and $b(x) match slots 0 and 1 and load by slot. The name a::b is qualified, so it is
    // pushed and looked up at run time even though a local "a" exists. The name nolocal has no
    // slot and is also looked up by name.
    Jix_Obj *objPtr = CompileText("use $a $b(x) $a::b $nolocal");
    iPtr()->compiledProcPtr = nullptr;
    ByteCode *codePtr = Code(objPtr);
    EXPECT_EQ(&tp.proc, codePtr->procPtr);
    EXPECT_EQ("(0) push1 0  \t# \"use\"\n"
              "(2) loadScalar1 0\t# var \"a\"\n"
              "(4) push1 1  \t# \"x\"\n"
              "(6) loadArray1 1\t# var \"b\"\n"
              "(8) push1 2  \t# \"a::b\"\n"
              "(10) loadScalarStk \n"
              "(11) push1 3  \t# \"nolocal\"\n"
              "(13) loadScalarStk \n"
              "(14) invokeStk1 5 \n"
              "(16) done \n",
              Disassemble(codePtr));
    /* Lookup never creates locals. */
    EXPECT_EQ(3, tp.proc.numCompiledLocals);
}

TEST_F(CompileTest, FindCompiledLocal) {
    TestProc tp({"x", "longer"});
    // The third argument is 0 here, which means look only: an unknown name gives -1 and adds
    // nothing.
    EXPECT_EQ(0, JixFindCompiledLocal("x", 1, 0, 0, &tp.proc));
    EXPECT_EQ(1, JixFindCompiledLocal("longer", 6, 0, 0, &tp.proc));
    // The length is part of the comparison, so a prefix of an existing name is not a match.
    EXPECT_EQ(-1, JixFindCompiledLocal("long", 4, 0, 0, &tp.proc));
    EXPECT_EQ(-1, JixFindCompiledLocal("y", 1, 0, 0, &tp.proc));
    /* A null name always makes a fresh temporary, never found by name. */
    EXPECT_EQ(2, JixFindCompiledLocal(nullptr, 0, 0, 0, &tp.proc));
    EXPECT_EQ(3, JixFindCompiledLocal(nullptr, 0, 0, 0, &tp.proc));
    EXPECT_TRUE(tp.proc.lastLocal->flags & VAR_TEMPORARY);
    // With the create argument set, the first call appends "y" as slot 4 and the second finds it
    // again. Two named locals, two temporaries and "y" make the count of 5 checked below.
    EXPECT_EQ(4, JixFindCompiledLocal("y", 1, 1, VAR_SCALAR, &tp.proc));
    EXPECT_EQ(4, JixFindCompiledLocal("y", 1, 1, VAR_SCALAR, &tp.proc));
    EXPECT_EQ(5, tp.proc.numCompiledLocals);
    EXPECT_EQ(4, tp.proc.lastLocal->frameIndex);
    EXPECT_STREQ("y", tp.proc.lastLocal->name);
}

TEST_F(CompileTest, CompileProcedureContract) {
    MakeCommand("asinvoke", CompileAsInvoke);
    MakeCommand("inlined", CompileInline);
    MakeCommand("broken", CompileFails);
    EXPECT_EQ("(0) push1 0  \t# \"asinvoke\"\n"
              "(2) push1 1  \t# \"q\"\n"
              "(4) invokeStk1 2 \n"
              "(6) done \n",
              Dis("asinvoke q"));
    // The literal pushed by `CompileInline` replaces the whole command; the word q leaves no trace
    // in the code.
    EXPECT_EQ("(0) push1 0  \t# \"inline\"\n(2) done \n", Dis("inlined q"));

    CompileText("ok\nbroken word", JIX_ERROR);
    EXPECT_EQ("cannot compile this", Result());
    EXPECT_EQ(2, interp->errorLine);
    EXPECT_EQ("cannot compile this\n    while compiling\n\"broken word\"",
              Var("errorInfo"));

    /* While command traces exist nothing is compiled inline. */
    iPtr()->flags |= DONT_COMPILE_CMDS_INLINE;
    EXPECT_EQ("(0) push1 0  \t# \"inlined\"\n"
              "(2) push1 1  \t# \"q\"\n"
              "(4) invokeStk1 2 \n"
              "(6) done \n",
              Dis("inlined q"));
    // The flag is cleared again, so that it does not outlast the case that needs it.
    iPtr()->flags &= ~DONT_COMPILE_CMDS_INLINE;
}

TEST_F(CompileTest, CommandNameLiteralsCarryTheCommand) {
    Command *cmdPtr = MakeCommand("known", nullptr);
    ByteCode *codePtr = Code(CompileText("known; unknownCmd"));
    Jix_Obj *nameObj = codePtr->objArrayPtr[0];
    // The literal for the command word is given the command-name type during compilation, when the
    // command is already known. Later lookups can start from that cached command.
    EXPECT_EQ(&jixCmdNameType, nameObj->typePtr);
    EXPECT_EQ(reinterpret_cast<Jix_Command>(cmdPtr),
              Jix_GetCommandFromObj(interp, nameObj));
    // A name without a command does not stop the compilation; its literal stays a plain string.
    EXPECT_EQ(nullptr, codePtr->objArrayPtr[1]->typePtr);
}

TEST_F(CompileTest, SyntaxErrorsReportLineAndCommand) {
    /* The command is shown up to where the parser gave up. */
    CompileText("a\nb\nc x {y\n", JIX_ERROR);
    EXPECT_EQ("missing close-brace", Result());
    EXPECT_EQ(3, interp->errorLine);
    EXPECT_EQ("missing close-brace\n    while compiling\n\"c x\"",
              Var("errorInfo"));

    // The command is longer than the report may quote. Only its first 150 characters appear, here
    // "cmd " and 146 of the x's, followed by three dots.
    std::string longCmd = "cmd " + std::string(200, 'x') + " {";
    CompileText(longCmd, JIX_ERROR);
    EXPECT_EQ("missing close-brace\n    while compiling\n\"" +
                  longCmd.substr(0, 150) + "...\"",
              Var("errorInfo"));
}

TEST_F(CompileTest, ArrayIndexErrorsNameTheArray) {
    MakeCommand("broken", CompileFails);
    CompileText("cmd $arr([broken x])", JIX_ERROR);
    // The context lines are added as the error travels outwards: first the nested command, then
    // the array whose index was being compiled, then the command containing it.
    EXPECT_EQ("cannot compile this\n    while compiling\n\"broken x\"\n"
              "    (parsing index for array \"arr\")\n"
              "    while compiling\n\"cmd $arr([broken x])\"",
              Var("errorInfo"));
}

TEST_F(CompileTest, FailedCompilationReleasesItsLiterals) {
    // Literals are entered in a table shared by the whole interpreter. The "fresh" words would
    // each add an entry, so an unchanged count shows that the failed compilation gave back what it
    // had taken.
    int before = iPtr()->literalTable.numEntries;
    Jix_Obj *objPtr = CompileText("fresh1 fresh2; fresh3 {", JIX_ERROR);
    EXPECT_EQ(nullptr, objPtr->typePtr);
    EXPECT_EQ(before, iPtr()->literalTable.numEntries);
}

TEST_F(CompileTest, DuplicateOfCompiledValueIsPlainString) {
    Jix_Obj *objPtr = CompileText("cmd a");
    Jix_Obj *dupPtr = Jix_DuplicateObj(objPtr);
    // Duplicating copies the text but not the image, so the copy has no type until something
    // converts it.
    EXPECT_EQ(nullptr, dupPtr->typePtr);
    EXPECT_EQ("cmd a", Str(dupPtr));
    Jix_DecrRefCount(dupPtr);
    /* Conversion by type name compiles too. */
    Jix_Obj *strPtr = Jix_NewStringObj("cmd b", -1);
    Jix_IncrRefCount(strPtr);
    EXPECT_EQ(JIX_OK, Jix_ConvertToType(interp, strPtr, ByteCodeType()));
    EXPECT_EQ(ByteCodeType(), strPtr->typePtr);
    Jix_DecrRefCount(strPtr);
}

TEST_F(CompileTest, ImageRecordsCompileContext) {
    ByteCode *codePtr = Code(CompileText("cmd"));
    // The image refers to its interpreter through a handle. Together with the epoch and namespace
    // checked below, this is the context that later decides whether an image can be reused.
    EXPECT_EQ(iPtr(), JixHandleGet(codePtr->interpHandle));
    EXPECT_EQ(iPtr()->compileEpoch, codePtr->compileEpoch);
    EXPECT_EQ(iPtr()->globalNs, codePtr->nsPtr);
    EXPECT_EQ(1, codePtr->refCount);
    EXPECT_EQ(0u, codePtr->flags);
    /* The block is laid out in order with 8-byte padding. */
    auto *base = reinterpret_cast<unsigned char *>(codePtr);
    EXPECT_EQ(0u, (size_t)(codePtr->codeStart - base) % 8);
    // The code is push, invoke and done, 2 + 2 + 1 = 5 bytes, padded to 8. The literal array
    // follows with one 8-byte pointer, then the command map, where the single code delta takes one
    // byte. A change in the layout of the block shows up here.
    EXPECT_EQ(codePtr->codeStart + 8,
              reinterpret_cast<unsigned char *>(codePtr->objArrayPtr));
    EXPECT_EQ(reinterpret_cast<unsigned char *>(codePtr->objArrayPtr) + 8,
              codePtr->codeDeltaStart);
    EXPECT_EQ(codePtr->codeDeltaStart + 1, codePtr->codeLengthStart);
}

TEST_F(CompileTest, BracketTerminatedCompileStopsAtClose) {
    Jix_Obj *objPtr = Jix_NewStringObj("inner a] tail", -1);
    Jix_IncrRefCount(objPtr);
    // The flag makes an unnested close bracket end the script, as when the text is the inside of a
    // command substitution.
    iPtr()->evalFlags |= JIX_BRACKET_TERM;
    ASSERT_EQ(JIX_OK, JixSetByteCodeFromAny(interp, objPtr, nullptr, nullptr));
    iPtr()->evalFlags = 0;
    // The bracket is at offset 7, and `termOffset` reports it so that a caller can continue from
    // there. The source recorded in the image is also 7 bytes, leaving out the bracket and
    // everything after it.
    EXPECT_EQ(7, iPtr()->termOffset);
    ByteCode *codePtr = JixByteCodeOf(objPtr);
    EXPECT_EQ(7, codePtr->numSrcBytes);
    std::vector<CmdLoc> expected = {{0, 6, 0, 7}};
    EXPECT_EQ(expected, DecodeMap(codePtr));
    Jix_DecrRefCount(objPtr);
}

// Stores the size of the code at the moment the hook runs. The test can then tell that the hook
// comes after the final `done` was emitted.
int CountingHook(Jix_Interp *, CompileEnv *envPtr, ClientData clientData) {
    *static_cast<int *>(clientData) = JixCurrCodeOffset(envPtr);
    return JIX_OK;
}
int FailingHook(Jix_Interp *interp, CompileEnv *, ClientData) {
    Jix_SetResult(interp, const_cast<char *>("hook says no"), JIX_STATIC);
    return JIX_ERROR;
}

TEST_F(CompileTest, HookSeesFinishedCodeAndCanFail) {
    Jix_Obj *objPtr = Jix_NewStringObj("cmd x", -1);
    Jix_IncrRefCount(objPtr);
    int codeBytes = 0;
    EXPECT_EQ(JIX_OK,
              JixSetByteCodeFromAny(interp, objPtr, CountingHook, &codeBytes));
    EXPECT_EQ(7, codeBytes); /* push, push, invoke, done */
    Jix_Obj *other = Jix_NewStringObj("cmd y", -1);
    Jix_IncrRefCount(other);
    // Counted after the first compilation, so the literal "cmd" is already in the table. A hook
    // that fails must undo the rest just as a syntax error does: the value stays untyped and the
    // count returns to this number.
    int before = iPtr()->literalTable.numEntries;
    EXPECT_EQ(JIX_ERROR,
              JixSetByteCodeFromAny(interp, other, FailingHook, nullptr));
    EXPECT_EQ(nullptr, other->typePtr);
    EXPECT_EQ(before, iPtr()->literalTable.numEntries);
    Jix_DecrRefCount(other);
    Jix_DecrRefCount(objPtr);
}

TEST_F(CompileTest, ProcBodiesCompileWithLocalsAndReportErrors) {
    TestProc tp({"n"});
    Jix_Obj *body = Jix_NewStringObj("say $n", -1);
    Jix_IncrRefCount(body);
    Namespace *nsPtr = iPtr()->globalNs;
    ASSERT_EQ(JIX_OK, JixProcCompileProc(interp, &tp.proc, body, nsPtr,
                                         "body of proc", "p"));
    ByteCode *codePtr = JixByteCodeOf(body);
    EXPECT_EQ(&tp.proc, codePtr->procPtr);
    EXPECT_NE(std::string::npos,
              Disassemble(codePtr).find("loadScalar1 0\t# var \"n\""));
    // Compiling a body sets up the procedure and a call frame for a while. Both must be back to
    // null afterwards, or later scripts would be compiled against the wrong locals.
    EXPECT_EQ(nullptr, iPtr()->compiledProcPtr);
    EXPECT_EQ(nullptr, iPtr()->varFramePtr);

    /* A valid image is kept; a new compile epoch recompiles. */
    ASSERT_EQ(JIX_OK, JixProcCompileProc(interp, &tp.proc, body, nsPtr,
                                         "body of proc", "p"));
    // The same address means that the image was kept, since nothing in its context had changed.
    EXPECT_EQ(codePtr, JixByteCodeOf(body));
    iPtr()->compileEpoch++;
    ASSERT_EQ(JIX_OK, JixProcCompileProc(interp, &tp.proc, body, nsPtr,
                                         "body of proc", "p"));
    // Here the epoch is compared and not the address, because a new image may be placed where the
    // old one was.
    EXPECT_EQ(iPtr()->compileEpoch, JixByteCodeOf(body)->compileEpoch);
    Jix_DecrRefCount(body);

    Jix_Obj *bad = Jix_NewStringObj("ok\nbad x {", -1);
    Jix_IncrRefCount(bad);
    // Sixty characters exceed what the message shows of a procedure name: the first 50 are kept,
    // followed by three dots. The line number is that of the failing command inside the body.
    std::string name(60, 'n');
    ASSERT_EQ(JIX_ERROR, JixProcCompileProc(interp, &tp.proc, bad, nsPtr,
                                            "body of proc", name.c_str()));
    EXPECT_EQ("missing close-brace\n    while compiling\n\"bad x\"\n"
              "    (compiling body of proc \"" +
                  name.substr(0, 50) + "...\", line 2)",
              Var("errorInfo"));
    Jix_DecrRefCount(bad);
}

TEST_F(CompileTest, CompileTraceLinesGoToStdout) {
    CompileText("warm");  /* links jix_traceCompile */
    ASSERT_EQ(JIX_OK, Jix_EvalEx(interp, "set jix_traceCompile 1", -1, 0));
    testing::internal::CaptureStdout();
    CompileText("first \"a\tb\"\nsecond");
    // The output is collected before tracing is switched off, so the command that switches it off
    // cannot add a line of its own.
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(JIX_OK, Jix_EvalEx(interp, "set jix_traceCompile 0", -1, 0));
    EXPECT_EQ("  Compiling: \"first \\\"a\\tb\\\"\"\n"
              "  Compiling: \"second\"\n",
              out);
}

/* ------------------------------------------------------------------------
 * The compile environment: jumps, ranges, the command map.
 */

class CompileEnvTest : public CompileTest {
  protected:
    void SetUp() override {
        CompileTest::SetUp();
        // The environment is built over `source`, but most tests enter code and offsets by hand,
        // so the offsets need not match that text.
        JixInitCompileEnv(interp, &env, source, (int)strlen(source));
    }
    void TearDown() override {
        // The environment is freed before the base teardown, while the interpreter it was set up
        // with is still there.
        JixFreeCompileEnv(&env);
        CompileTest::TearDown();
    }
    // `INST_POP` is one byte long, so n of them move the code offset by exactly n. The code is
    // filler to be measured and is not run.
    void EmitPops(int n) {
        for (int i = 0; i < n; i++) {
            JixEmitInst(INST_POP, &env);
        }
    }
    /* Ends the code and builds the image into a value held by the test. */
    ByteCode *BuildImage() {
        // The image gets its own copy of the code and map, and `env` stays readable afterwards.
        // `CommandMapEncoding` depends on this when it compares the decoded map with
        // `env.cmdMapPtr`.
        JixEmitInst(INST_DONE, &env);
        Jix_Obj *objPtr = Jix_NewStringObj(source, -1);
        Jix_IncrRefCount(objPtr);
        held.push_back(objPtr);
        JixInitByteCodeObj(objPtr, &env);
        return JixByteCodeOf(objPtr);
    }
    /* Numbers and records command #n at the current code offset. */
    int StartCommand(int srcOffset) {
        // The count goes up before the start data is entered, because `EnterCmdStartData` accepts
        // only indexes below `numCommands`.
        int index = env.numCommands++;
        EnterCmdStartData(&env, index, srcOffset, JixCurrCodeOffset(&env));
        return index;
    }

    const char *source = "some source text";
    CompileEnv env;
};

TEST_F(CompileEnvTest, ForwardJumpAtThresholdStaysShort) {
    JumpFixup fixup;
    JixEmitForwardJump(&env, JIX_FALSE_JUMP, &fixup);
    EXPECT_EQ(0, fixup.codeOffset);
    // The short jump takes 2 bytes, so 125 more put the target at offset 127. That is exactly the
    // threshold, and also the largest distance a signed byte can hold, so the jump must not grow.
    EmitPops(125);
    EXPECT_EQ(0, JixFixupForwardJump(&env, &fixup, 127, 127));
    EXPECT_EQ(INST_JUMP_FALSE1, env.codeStart[0]);
    EXPECT_EQ(127, JixGetInt1AtPtr(env.codeStart + 1));
    EXPECT_EQ(127, JixCurrCodeOffset(&env));
}

TEST_F(CompileEnvTest, ForwardJumpBeyondThresholdGrows) {
    int before = StartCommand(0);
    JixEmitInst(INST_DUP, &env);
    EnterCmdExtentData(&env, before, 1, 1);
    int outerRange = JixCreateExceptRange(LOOP_EXCEPTION_RANGE, &env);
    // This range begins before the jump, so the growth must leave its start where it is.
    env.exceptArrayPtr[outerRange].codeOffset = 0;
    JumpFixup fixup;
    JixEmitForwardJump(&env, JIX_TRUE_JUMP, &fixup);
    // The fixup records the jump's position and how many commands and ranges existed when it was
    // emitted. Those counts are the first indexes that must move if the jump grows; entry 0 of
    // each table comes before it.
    EXPECT_EQ(1, fixup.codeOffset);
    EXPECT_EQ(1, fixup.cmdIndex);
    EXPECT_EQ(1, fixup.exceptIndex);
    int after = StartCommand(5);
    int loop = JixCreateExceptRange(LOOP_EXCEPTION_RANGE, &env);
    int loopNoContinue = JixCreateExceptRange(LOOP_EXCEPTION_RANGE, &env);
    int catchRange = JixCreateExceptRange(CATCH_EXCEPTION_RANGE, &env);
    // Every new range gets all three offsets, although a loop uses only break and continue and a
    // catch range uses only catch. The checks at the end show which of them are moved.
    for (int r : {loop, loopNoContinue, catchRange}) {
        env.exceptArrayPtr[r].codeOffset = 3;
        env.exceptArrayPtr[r].breakOffset = 10;
        env.exceptArrayPtr[r].catchOffset = 20;
    }
    // Only `loop` gets a continue target; in `loopNoContinue` the field keeps the value -1,
    // meaning none.
    env.exceptArrayPtr[loop].continueOffset = 7;
    /* Fill the built-in 250 bytes exactly: growing needs a new array. */
    JixEmitInst(INST_LNOT, &env);
    // `INST_DUP` takes 1 byte, the jump 2, `INST_LNOT` 1 and the pops 246, together 250.
    EmitPops(246);
    ASSERT_EQ(env.codeEnd, env.codeNext);
    EnterCmdExtentData(&env, after, 3, 247);
    // The distance counts from the jump instruction itself: 250 - 1 = 249. That is above 127, so
    // the jump changes from 2 bytes to 5 and everything after it moves by 3.
    int jumpDist = JixCurrCodeOffset(&env) - fixup.codeOffset;
    EXPECT_EQ(1, JixFixupForwardJump(&env, &fixup, jumpDist, 127));
    EXPECT_EQ(INST_DUP, env.codeStart[0]);
    EXPECT_EQ(INST_JUMP_TRUE4, env.codeStart[1]);
    // The stored distance includes the growth: 249 + 3 = 252, and 1 + 252 = 253 is the new end of
    // the code.
    EXPECT_EQ(jumpDist + 3, JixGetInt4AtPtr(env.codeStart + 2));
    EXPECT_EQ(INST_LNOT, env.codeStart[6]);
    EXPECT_EQ(INST_POP, env.codeStart[7]);
    EXPECT_EQ(INST_POP, env.codeStart[252]);
    EXPECT_EQ(253, JixCurrCodeOffset(&env));

    EXPECT_EQ(0, env.cmdMapPtr[before].codeOffset);
    EXPECT_EQ(6, env.cmdMapPtr[after].codeOffset);
    EXPECT_EQ(0, env.exceptArrayPtr[outerRange].codeOffset);
    EXPECT_EQ(6, env.exceptArrayPtr[loop].codeOffset);
    EXPECT_EQ(13, env.exceptArrayPtr[loop].breakOffset);
    EXPECT_EQ(10, env.exceptArrayPtr[loop].continueOffset);
    // A loop range has its break and continue targets moved, 10 to 13 and 7 to 10, but its unused
    // catch offset stays 20. The catch range below is the reverse: catch moves from 20 to 23 and
    // break stays 10.
    EXPECT_EQ(20, env.exceptArrayPtr[loop].catchOffset);
    // The value -1 means no continue target and must survive the shift; adding 3 would turn it
    // into a valid-looking offset of 2.
    EXPECT_EQ(-1, env.exceptArrayPtr[loopNoContinue].continueOffset);
    EXPECT_EQ(13, env.exceptArrayPtr[loopNoContinue].breakOffset);
    EXPECT_EQ(23, env.exceptArrayPtr[catchRange].catchOffset);
    EXPECT_EQ(10, env.exceptArrayPtr[catchRange].breakOffset);
}

TEST_F(CompileEnvTest, JumpFixupArrayGrows) {
    JumpFixupArray fixups;
    JixInitJumpFixupArray(&fixups);
    EXPECT_EQ(9, fixups.end);
    for (int i = 0; i < 40; i++) {
        // The array must be expanded before an entry is written once `next` reaches `end`. Reading
        // all 40 entries back afterwards shows that expanding keeps those already stored.
        if (fixups.next == fixups.end) {
            JixExpandJumpFixupArray(&fixups);
        }
        fixups.fixup[fixups.next++].codeOffset = i;
    }
    EXPECT_TRUE(fixups.mallocedArray);
    for (int i = 0; i < 40; i++) {
        EXPECT_EQ(i, fixups.fixup[i].codeOffset);
    }
    JixFreeJumpFixupArray(&fixups);
}

TEST_F(CompileEnvTest, CommandMapEncoding) {
    struct Case {
        int srcDelta;
        int codeDelta;
        int srcDeltaBytes;
        int codeDeltaBytes;
    } cases[] = {
        {-127, 127, 1, 1}, {-128, 128, 5, 5}, {128, 0, 5, 1},
        {127, 1, 1, 1},    {-1, 2, 5, 1},     {0, 0, 1, 1},
    };
    /* Command 0 at offsets 200/300; each case is one more command. */
    JixEmitInst(INST_POP, &env);
    int codeOffset = 0;
    int srcOffset = 200;
    int first = StartCommand(srcOffset);
    EnterCmdExtentData(&env, first, 127, 128);
    // Each delta is applied to the running offsets. The source offsets go 200, 73, -55, 73, 200,
    // 199, 199; the map stores plain numbers, so a negative one is acceptable here. The code
    // offsets go 1, 128, 256, 256, 257, 259, 259, which also shows that two commands may start at
    // the same place.
    for (const Case &c : cases) {
        EmitPops(c.codeDelta);
        codeOffset += c.codeDelta;
        srcOffset += c.srcDelta;
        int index = StartCommand(srcOffset);
        EnterCmdExtentData(&env, index, 0, 0);
    }
    EmitPops(1);
    ByteCode *codePtr = BuildImage();

    // One byte holds -127 to 127, except that -1 needs five because its byte is the wide marker.
    // The first source delta, 200, is therefore wide, and the first code delta, 1, is narrow. With
    // the cases added, the source deltas take 23 bytes and the code deltas 11.
    int expectedSrcBytes = 5; /* 200 */
    int expectedCodeBytes = 1;
    for (const Case &c : cases) {
        expectedSrcBytes += c.srcDeltaBytes;
        expectedCodeBytes += c.codeDeltaBytes;
    }
    // The streams lie one after the other in the image, so the distance between two neighbouring
    // starts is the size of the earlier stream.
    EXPECT_EQ(expectedCodeBytes,
              (int)(codePtr->codeLengthStart - codePtr->codeDeltaStart));
    EXPECT_EQ(expectedSrcBytes,
              (int)(codePtr->srcLengthStart - codePtr->srcDeltaStart));
    /* Code lengths: 128 is wide, the zeros are not; source lengths 1 byte. */
    EXPECT_EQ(5 + (int)(sizeof(cases) / sizeof(cases[0])),
              (int)(codePtr->srcDeltaStart - codePtr->codeLengthStart));
    EXPECT_EQ(0xFF, codePtr->srcDeltaStart[0]);
    EXPECT_EQ(200, JixGetInt4AtPtr(codePtr->srcDeltaStart + 1));
    EXPECT_EQ(0x81, codePtr->srcDeltaStart[5]); /* -127 in one byte */

    std::vector<CmdLoc> decoded = DecodeMap(codePtr);
    ASSERT_EQ(env.numCommands, (int)decoded.size());
    for (int i = 0; i < env.numCommands; i++) {
        const CommandLocation &loc = env.cmdMapPtr[i];
        EXPECT_EQ(CmdLoc(loc.codeOffset, loc.numCodeBytes, loc.srcOffset,
                         loc.numSrcBytes),
                  decoded[i])
            << i;
    }
    // The last stream has no end pointer, so its size is worked out: source lengths of 127 and 0
    // take one byte for each of the 7 commands. The whole map is 11 + 11 + 23 + 7 = 52 bytes.
    EXPECT_EQ(codePtr->numCmdLocBytes,
              (int)(codePtr->srcLengthStart - codePtr->codeDeltaStart) +
                  env.numCommands);
}

TEST_F(CompileEnvTest, CommandMapGrowsPastBuiltInStorage) {
    for (int i = 0; i < 100; i++) {
        int index = StartCommand(i);
        JixEmitInst(INST_POP, &env);
        EnterCmdExtentData(&env, index, 1, 1);
    }
    // One hundred commands no longer fit in the storage inside the environment, so the map must
    // have moved to allocated memory. The last entry is checked to see that writing after the move
    // works.
    EXPECT_TRUE(env.mallocedCmdMap);
    EXPECT_EQ(160, env.cmdMapEnd);
    EXPECT_EQ(99, env.cmdMapPtr[99].codeOffset);
}

TEST_F(CompileEnvTest, CommandMapPanics) {
    // The recorder takes the place of the usual panic handling, so the calls return here and the
    // message can be compared.
    PanicRecorder panics;
    // No command has been numbered yet, so even index 0 is out of range.
    EnterCmdStartData(&env, 0, 0, 0);
    EXPECT_EQ("EnterCmdStartData: bad command index 0\n", panics.last());
    EnterCmdExtentData(&env, -1, 0, 0);
    EXPECT_EQ("EnterCmdExtentData: bad command index -1\n", panics.last());
    EmitPops(2);
    StartCommand(0);
    // Raising the count by hand makes index 1 valid, so the call passes the index check and
    // reaches the order check. Command 0 is then moved to code offset 5, and starting command 1 at
    // offset 1 breaks the rule that code offsets must not decrease.
    env.numCommands++;
    env.cmdMapPtr[0].codeOffset = 5;
    EnterCmdStartData(&env, 1, 0, 1);
    EXPECT_EQ("EnterCmdStartData: cmd map not sorted by code offset",
              panics.last());
}

TEST_F(CompileEnvTest, EnclosingRangesInnermostFirst) {
    // A new range takes its nesting level from the current `exceptDepth`, so the depth is set by
    // hand before each one is created.
    env.exceptDepth = 1;
    int outer = JixCreateExceptRange(LOOP_EXCEPTION_RANGE, &env);
    env.exceptDepth = 2;
    int inner = JixCreateExceptRange(CATCH_EXCEPTION_RANGE, &env);
    env.exceptDepth = 1;
    int later = JixCreateExceptRange(CATCH_EXCEPTION_RANGE, &env);
    env.maxExceptDepth = 2;
    EXPECT_EQ(1, env.exceptArrayPtr[outer].nestingLevel);
    EXPECT_EQ(2, env.exceptArrayPtr[inner].nestingLevel);
    EXPECT_EQ(-1, env.exceptArrayPtr[inner].catchOffset);
    // The ranges cover offsets 0 to 9, 2 to 4 and 10 to 11; the end, start plus length, is not
    // part of a range.
    env.exceptArrayPtr[outer].codeOffset = 0;
    env.exceptArrayPtr[outer].numCodeBytes = 10;
    env.exceptArrayPtr[inner].codeOffset = 2;
    env.exceptArrayPtr[inner].numCodeBytes = 3;
    env.exceptArrayPtr[later].codeOffset = 10;
    env.exceptArrayPtr[later].numCodeBytes = 2;
    EmitPops(14);
    ByteCode *codePtr = BuildImage();
    ASSERT_NE(nullptr, codePtr->exceptArrayPtr);
    EXPECT_EQ(3, codePtr->numExceptRanges);
    ExceptionRange *ranges = codePtr->exceptArrayPtr;
    const unsigned char *code = codePtr->codeStart;
    struct Case {
        int pc;
        int catchOnly;
        ExceptionRange *expected;
    } cases[] = {
        {0, 0, &ranges[outer]}, {2, 0, &ranges[inner]},
        {4, 0, &ranges[inner]}, {5, 0, &ranges[outer]},
        {0, 1, nullptr},        {3, 1, &ranges[inner]},
        {10, 0, &ranges[later]}, {12, 0, nullptr},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.expected, FindEnclosingRange(code + c.pc, c.catchOnly,
                                                 codePtr))
            << c.pc << " " << c.catchOnly;
    }
}

/* ------------------------------------------------------------------------
 * Aux data.
 */

int auxFreed = 0;
void CountFree(ClientData) {
    auxFreed++;
}

TEST_F(CompileEnvTest, AuxDataItemsAreFreedWithTheImage) {
    static AuxDataType countingType = {"CountingAux", nullptr, CountFree};
    for (int i = 0; i < 7; i++) {
        // Each new item gets the next index, which is how an instruction refers to it.
        EXPECT_EQ(i, JixCreateAuxData(nullptr, &countingType, &env));
    }
    JixEmitInst(INST_DONE, &env);
    Jix_Obj *objPtr = Jix_NewStringObj("", 0);
    Jix_IncrRefCount(objPtr);
    JixInitByteCodeObj(objPtr, &env);
    EXPECT_EQ(7, JixByteCodeOf(objPtr)->numAuxDataItems);
    // The counter is reset just before the value is released, so it counts only what freeing the
    // image does: one call for each of the 7 items.
    auxFreed = 0;
    Jix_DecrRefCount(objPtr);
    EXPECT_EQ(7, auxFreed);
}

TEST(CompileAuxData, RegistryAndForeachInfo) {
    AuxDataType *foreachType = JixGetAuxDataType("ForeachInfo");
    ASSERT_NE(nullptr, foreachType);
    EXPECT_STREQ("ForeachInfo", foreachType->name);
    EXPECT_EQ(nullptr, JixGetAuxDataType("NoSuchAuxType"));

    static AuxDataType replacement = {"ForeachInfo", nullptr, nullptr};
    // Registering a type under a name already in use replaces the earlier one.
    JixRegisterAuxDataType(&replacement);
    EXPECT_EQ(&replacement, JixGetAuxDataType("ForeachInfo"));
    // The registry is not tied to an interpreter, so the real type must be put back or the rest of
    // the test program would find the replacement.
    JixRegisterAuxDataType(foreachType);
    EXPECT_EQ(foreachType, JixGetAuxDataType("ForeachInfo"));

    /* A loop over two lists: {a b} and {c}. */
    auto *info = reinterpret_cast<ForeachInfo *>(ckalloc(JixForeachInfoSize(2)));
    info->numLists = 2;
    info->firstValueTemp = 5;
    info->loopCtTemp = 7;
    // The second list has a single variable; -1 only fills the row and is not copied, because n is
    // 1 there.
    int vars[2][2] = {{0, 1}, {2, -1}};
    for (int i = 0; i < 2; i++) {
        int n = i == 0 ? 2 : 1;
        info->varLists[i] = reinterpret_cast<ForeachVarGroup *>(
            ckalloc(JixForeachVarGroupSize(n)));
        info->varLists[i]->numVars = n;
        for (int j = 0; j < n; j++) {
            info->varLists[i]->varIndexes[j] = vars[i][j];
        }
    }
    auto *dup = static_cast<ForeachInfo *>(foreachType->dupProc(info));
    // The original is freed before the copy is examined. A copy that still shared its variable
    // lists would then be reading freed memory.
    foreachType->freeProc(info);
    EXPECT_EQ(2, dup->numLists);
    EXPECT_EQ(5, dup->firstValueTemp);
    EXPECT_EQ(7, dup->loopCtTemp);
    EXPECT_EQ(2, dup->varLists[0]->numVars);
    EXPECT_EQ(1, dup->varLists[0]->varIndexes[1]);
    EXPECT_EQ(2, dup->varLists[1]->varIndexes[0]);
    foreachType->freeProc(dup);
}

/* ------------------------------------------------------------------------
 * The command-name cache.
 */

TEST_F(CompileTest, CommandNameCacheFollowsChanges) {
    Command *first = MakeCommand("cached", nullptr);
    ObjRef name(Jix_NewStringObj("cached", -1));
    EXPECT_EQ(reinterpret_cast<Jix_Command>(first),
              Jix_GetCommandFromObj(interp, name));
    EXPECT_EQ(&jixCmdNameType, name->typePtr);
    /* A duplicate shares the cache. */
    Jix_Obj *dup = Jix_DuplicateObj(name);
    EXPECT_EQ(reinterpret_cast<Jix_Command>(first),
              Jix_GetCommandFromObj(interp, dup));
    Jix_DecrRefCount(dup);

    ASSERT_EQ(0, Jix_DeleteCommand(interp, "cached"));
    // The value still carries a cached command, but the lookup must notice that the command has
    // been deleted.
    EXPECT_EQ(nullptr, Jix_GetCommandFromObj(interp, name));
    Command *second = MakeCommand("cached", nullptr);
    // The same value must now find the new command with the same name, without being created
    // again.
    EXPECT_EQ(reinterpret_cast<Jix_Command>(second),
              Jix_GetCommandFromObj(interp, name));

    /* Resolution is relative to the current namespace. */
    ASSERT_EQ(JIX_OK,
              Jix_EvalEx(interp,
                         "namespace eval ns { proc cached {} {} }", -1, 0));
    Namespace *ns = Jix_FindNamespace(interp, "::ns", nullptr, 0);
    ASSERT_NE(nullptr, ns);
    CallFrame frame;
    ASSERT_EQ(JIX_OK, Jix_PushCallFrame(interp, &frame, ns, 0));
    Jix_Command inNs = Jix_GetCommandFromObj(interp, name);
    // The frame is popped before the checks, so the last lookup runs in the global namespace
    // again. The name ::ns::cached just resolved through this value must not be returned there.
    Jix_PopCallFrame(interp);
    EXPECT_NE(nullptr, inNs);
    EXPECT_NE(reinterpret_cast<Jix_Command>(second), inNs);
    EXPECT_EQ(reinterpret_cast<Jix_Command>(second),
              Jix_GetCommandFromObj(interp, name));
}

} // namespace

namespace {

/* Compiles the words after the first of a command as expression words. */
class ExprWordsTest : public CompileTest {
  protected:
    ByteCode *CompileWords(const char *command) {
        Jix_Parse parse;
        EXPECT_EQ(JIX_OK, Jix_ParseCommand(interp, command, -1, 0, &parse));
        CompileEnv env;
        JixInitCompileEnv(interp, &env, command, (int)strlen(command));
        // A word's token is followed by its components, so this skips the whole first word, the
        // command name, and points at the token of the second word.
        Jix_Token *words = parse.tokenPtr + parse.tokenPtr->numComponents + 1;
        EXPECT_EQ(JIX_OK, JixCompileExprWords(interp, words,
                                              parse.numWords - 1, &env));
        // The depth is copied out for the test because `env` is gone when the function returns.
        depth = env.maxStackDepth;
        JixEmitInst(INST_DONE, &env);
        Jix_FreeParse(&parse);
        Jix_Obj *objPtr = Jix_NewStringObj(command, -1);
        Jix_IncrRefCount(objPtr);
        held.push_back(objPtr);
        JixInitByteCodeObj(objPtr, &env);
        // The table of literals local to this compilation starts with buckets inside `env`. Once
        // it has grown they are allocated separately, and they are released here before the
        // environment is.
        if (env.localLitTable.buckets != env.localLitTable.staticBuckets) {
            ckfree(reinterpret_cast<char *>(env.localLitTable.buckets));
        }
        JixFreeCompileEnv(&env);
        return JixByteCodeOf(objPtr);
    }
    int depth = 0;
};

TEST_F(ExprWordsTest, InlineCodeWithRunTimeFallback) {
    ByteCode *codePtr = CompileWords("expr $a + $b");
    EXPECT_EQ("(0) beginCatch4 0 \n"
              "(5) push1 0  \t# \"a\"\n"
              "(7) loadScalarStk \n"
              "(8) push1 1  \t# \"b\"\n"
              "(10) loadScalarStk \n"
              "(11) add \n"
              "(12) endCatch \n"
              "(13) jump1 18  \t# pc 31\n"
              "(15) endCatch \n"
              "(16) push1 0  \t# \"a\"\n"
              "(18) loadScalarStk \n"
              "(19) push1 2  \t# \" \"\n"
              "(21) push1 3  \t# \"+\"\n"
              "(23) push1 2  \t# \" \"\n"
              "(25) push1 1  \t# \"b\"\n"
              "(27) loadScalarStk \n"
              "(28) concat1 5 \n"
              "(30) exprStk \n"
              "(31) done \n",
              Disassemble(codePtr));
    // The inline part needs 2 slots, for the two operands. The fallback needs 5, since it pushes
    // both values, the operator and the two spaces before joining them, and the larger need
    // counts.
    EXPECT_EQ(5, depth);
    ASSERT_EQ(1, codePtr->numExceptRanges);
    const ExceptionRange &r = codePtr->exceptArrayPtr[0];
    EXPECT_EQ(CATCH_EXCEPTION_RANGE, r.type);
    EXPECT_EQ(1, r.nestingLevel);
    // The protected part is offsets 5 to 11, the loads and the `add`. If one of them fails,
    // control goes to offset 15, which ends the catch and evaluates the joined text instead. On
    // success the jump at 13 skips that: 13 + 18 = 31.
    EXPECT_EQ(5, r.codeOffset);
    EXPECT_EQ(7, r.numCodeBytes);
    EXPECT_EQ(15, r.catchOffset);
    EXPECT_EQ(1, codePtr->maxExceptDepth);
}

TEST_F(ExprWordsTest, ComparisonsAndCommandsUseOnlyTheRunTimePath) {
    // None of these gets an inline part, so there is no catch range. Each is joined from five
    // pieces, the two operands, the operator and the two spaces, and evaluated as text.
    for (const char *command : {"expr $a == $b", "expr {$a} + [x]",
                                "expr $a + \\x41"}) {
        ByteCode *codePtr = CompileWords(command);
        EXPECT_EQ(0, codePtr->numExceptRanges) << command;
        std::string dis = Disassemble(codePtr);
        EXPECT_EQ(std::string::npos, dis.find("beginCatch4")) << dis;
        EXPECT_NE(std::string::npos, dis.find("concat1 5 \n")) << dis;
        EXPECT_NE(std::string::npos, dis.find("exprStk \n")) << dis;
    }
}

TEST_F(ExprWordsTest, LongRunTimePathGrowsTheSkipJump) {
    std::string command = "expr $a";
    // The 31 operands, 30 operators and 60 spaces make 121 pieces in the fallback. With loads of 3
    // bytes and pushes of 2, it takes 277 bytes, which is too far for the one-byte jump that skips
    // it.
    for (int i = 0; i < 30; i++) {
        command += " + $a";
    }
    ByteCode *codePtr = CompileWords(command.c_str());
    ASSERT_EQ(1, codePtr->numExceptRanges);
    const ExceptionRange &r = codePtr->exceptArrayPtr[0];
    const unsigned char *code = codePtr->codeStart;
    int jumpPc = r.codeOffset + r.numCodeBytes + 1; /* after endCatch */
    ASSERT_EQ(INST_JUMP4, code[jumpPc]);
    // The longer jump pushes the fallback back by 3 bytes, and the catch target must have moved
    // with it to remain on `endCatch`.
    EXPECT_EQ(jumpPc + 5, r.catchOffset);
    EXPECT_EQ(INST_END_CATCH, code[r.catchOffset]);
    // The operand is relative to the jump instruction, so the target is the jump's own offset plus
    // the distance. It must be the instruction right after `exprStk`.
    int target = jumpPc + JixGetInt4AtPtr(code + jumpPc + 1);
    EXPECT_EQ(INST_DONE, code[target]);
    EXPECT_EQ(INST_EXPR_STK, code[target - 1]);
}

} // namespace

namespace {

/* ------------------------------------------------------------------------
 * Compiled evaluation: Jix_EvalObjEx and procedure bodies end to end.
 */

class CompileEvalTest : public CompileTest {
  protected:
    /* Evaluates a held value; returns the code. */
    int EvalValue(Jix_Obj *objPtr) { return Jix_EvalObjEx(interp, objPtr, 0); }
    // Like `CompileText`, but the value is left as plain text, so that the evaluation under test
    // is what compiles it.
    Jix_Obj *Held(const char *text) {
        Jix_Obj *objPtr = Jix_NewStringObj(text, -1);
        Jix_IncrRefCount(objPtr);
        held.push_back(objPtr);
        return objPtr;
    }
};

// Has an empty body because the mere existence of a trace is what changes the compilation.
void TraceNothing(ClientData, Jix_Interp *, int, const char *, Jix_CmdProc *,
                  ClientData, int, const char *[]) {}

TEST_F(CompileEvalTest, ImagesAreReusedUntilTheContextChanges) {
    Jix_Obj *script = Held("set v [expr {$v + 1}]");
    ASSERT_EQ(JIX_OK, Jix_EvalEx(interp, "set v 0", -1, 0));
    ASSERT_EQ(JIX_OK, EvalValue(script));
    ByteCode *first = Code(script);
    ASSERT_EQ(JIX_OK, EvalValue(script));
    // The second run used the same image, and v is 2 because the code itself still ran each time.
    EXPECT_EQ(first, JixByteCodeOf(script));
    EXPECT_EQ("2", Var("v"));

    iPtr()->compileEpoch++;
    ASSERT_EQ(JIX_OK, EvalValue(script));
    EXPECT_EQ(iPtr()->compileEpoch, JixByteCodeOf(script)->compileEpoch);

    /* In another namespace the image is compiled anew for it. */
    ASSERT_EQ(JIX_OK, Jix_EvalEx(interp, "namespace eval other {}", -1, 0));
    Namespace *ns = Jix_FindNamespace(interp, "::other", nullptr, 0);
    CallFrame frame;
    ASSERT_EQ(JIX_OK, Jix_PushCallFrame(interp, &frame, ns, 0));
    ASSERT_EQ(JIX_OK, EvalValue(script));
    EXPECT_EQ(ns, JixByteCodeOf(script)->nsPtr);
    Jix_PopCallFrame(interp);
}

TEST_F(CompileEvalTest, EmptyScriptsRunNothing) {
    // A leftover result shows whether evaluating a script without commands still clears it.
    Jix_SetResult(interp, const_cast<char *>("stale"), JIX_STATIC);
    Jix_Obj *script = Held("# nothing\n");
    ASSERT_EQ(JIX_OK, EvalValue(script));
    EXPECT_EQ("", Result());
}

TEST_F(CompileEvalTest, CompileErrorsAreNotLoggedAsExecution) {
    Jix_Obj *script = Held("set a 1\nset b {");
    ASSERT_EQ(JIX_ERROR, EvalValue(script));
    EXPECT_EQ("missing close-brace", Result());
    EXPECT_EQ("missing close-brace\n    while compiling\n\"set b\"",
              Var("errorInfo"));
    EXPECT_EQ(nullptr, script->typePtr);
    EXPECT_EQ("<unset>", Var("a"));
}

TEST_F(CompileEvalTest, ExpressionWordsFallBackToRunTimeSubstitution) {
    ASSERT_EQ(JIX_OK,
              Jix_EvalObjEx(interp, Held("set a 1; set b 2; expr $a + $b"), 0));
    EXPECT_EQ("3", Result());
    // Here b holds the text "[set c 5]", which cannot be added as a number. The fallback joins the
    // words into "1 + [set c 5]" and evaluates that, so the command runs, c becomes 5 and the sum
    // is 6.
    ASSERT_EQ(JIX_OK, Jix_EvalObjEx(
                          interp, Held("set b {[set c 5]}; expr $a + $b"), 0));
    EXPECT_EQ("6", Result());
    EXPECT_EQ("5", Var("c"));
}

TEST_F(CompileEvalTest, ProcedureBodiesUseCompiledLocals) {
    ASSERT_EQ(JIX_OK, EvalValue(Held("proc p {a {b 2}} {set s [expr {$a + $b}]"
                                     "; return $s}; p 3")));
    EXPECT_EQ("5", Result());
    Proc *procPtr = JixFindProc(iPtr(), "p");
    ASSERT_NE(nullptr, procPtr);
    ASSERT_EQ(ByteCodeType(), procPtr->body->typePtr);
    EXPECT_EQ(procPtr, JixByteCodeOf(procPtr->body)->procPtr);
    // The parameters take the first slots in the order in which they are declared.
    EXPECT_EQ(0, JixFindCompiledLocal("a", 1, 0, 0, procPtr));
    EXPECT_EQ(1, JixFindCompiledLocal("b", 1, 0, 0, procPtr));
    std::string dis = Disassemble(JixByteCodeOf(procPtr->body));
    EXPECT_NE(std::string::npos, dis.find("\t# var \"a\"")) << dis;
    EXPECT_NE(std::string::npos, dis.find("\t# var \"b\"")) << dis;

    /* Run elsewhere, the body is compiled for where it runs. */
    ASSERT_EQ(JIX_OK, Jix_EvalEx(interp, "set a 10; set b 20", -1, 0));
    // Outside a call there are no slots to load from, so the body is compiled to use the global a
    // and b: 10 + 20 = 30. The next call of p must then get code that uses its own locals again.
    ASSERT_EQ(JIX_OK, Jix_EvalObjEx(interp, procPtr->body, 0));
    EXPECT_EQ("30", Result());
    ASSERT_EQ(JIX_OK, EvalValue(Held("p 4 4")));
    EXPECT_EQ("8", Result());
}

TEST_F(CompileEvalTest, ProcedureBodyCompileErrors) {
    Jix_Obj *args = Held("");
    Jix_Obj *body = Held("set ok 1\nset bad x {");
    // The words are passed as ready values, so the unbalanced brace in the body is not seen by the
    // parser when the procedure is defined. Defining it succeeds, and the error appears at the
    // first call.
    Jix_Obj *words[] = {Held("proc"), Held("broken"), args, body};
    ASSERT_EQ(JIX_OK, Jix_EvalObjv(interp, 4, words, 0));
    ASSERT_EQ(JIX_ERROR, Jix_EvalEx(interp, "broken", -1, 0));
    EXPECT_EQ("missing close-brace", Result());
    // Only the beginning of `errorInfo` is compared, since lines about the call itself may follow.
    EXPECT_EQ(0u, Var("errorInfo").find(
                     "missing close-brace\n    while compiling\n"
                     "\"set bad x\"\n"
                     "    (compiling body of proc \"broken\", line 2)"))
        << Var("errorInfo");
}

TEST_F(CompileEvalTest, PrecompiledBodiesStayInTheirInterpreter) {
    Jix_Interp *other = Jix_CreateInterp();
    TestProc tp({});
    Jix_Obj *body = Held("say hello");
    ASSERT_EQ(JIX_OK, JixSetByteCodeFromAny(other, body, nullptr, nullptr));
    // The flag is set by hand to stand for an image that was loaded without usable source. Such an
    // image cannot be compiled again, so it is refused in a different interpreter.
    JixByteCodeOf(body)->flags |= JIX_BYTECODE_PRECOMPILED;
    EXPECT_EQ(JIX_ERROR, JixProcCompileProc(interp, &tp.proc, body,
                                            iPtr()->globalNs, "body of proc",
                                            "pre"));
    EXPECT_EQ("a precompiled script jumped interps", Result());
    /* In its own interpreter only the epoch is refreshed. */
    Interp *otherPtr = reinterpret_cast<Interp *>(other);
    otherPtr->compileEpoch++;
    ByteCode *codePtr = JixByteCodeOf(body);
    EXPECT_EQ(JIX_OK, JixProcCompileProc(other, &tp.proc, body,
                                         otherPtr->globalNs, "body of proc",
                                         "pre"));
    // The stale epoch would make an ordinary image compile again. Here the same image must remain
    // and simply take over the new epoch.
    EXPECT_EQ(codePtr, JixByteCodeOf(body));
    EXPECT_EQ(otherPtr->compileEpoch, codePtr->compileEpoch);
    // The value in `held` outlives this interpreter and is released only at teardown, so freeing
    // an image has to work after its interpreter is gone.
    Jix_DeleteInterp(other);
}

TEST_F(CompileEvalTest, CommandTracesDisableInlineCompilation) {
    // Without a trace, `set` is compiled inline and no invocation appears. With one, all three
    // words are pushed and the command is invoked, which gives the trace a call to observe.
    EXPECT_EQ(std::string::npos, Dis("set x 1").find("invokeStk"));
    Jix_Trace trace = Jix_CreateTrace(interp, 1, TraceNothing, nullptr);
    EXPECT_NE(std::string::npos, Dis("set x 1").find("invokeStk1 3 \n"));
    Jix_DeleteTrace(interp, trace);
}

} // namespace
