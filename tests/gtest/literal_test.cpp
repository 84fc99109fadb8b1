/*
 * literal_test.cpp --
 *
 *	The literal tables: sharing within and across compilations, integer
 *	recognition, table and array growth, hiding, releasing, and the
 *	self-referential compiled literal.
 */

#include "jixtest.h"

#include <string>
#include <vector>

namespace {

// Exercises the literal tables through one compile environment that is set up afresh for each
// test. Registering text puts a value in the environment's literal array and, through a table
// shared by the whole interpreter, lets other compilations reuse it. Tests therefore check both
// sides: array indexes for sharing within a compilation, object identity and reference counts for
// sharing across them. DropEnv undoes the registrations, and baseEntries lets a test prove that
// nothing was left behind in the shared table.
class LiteralTest : public InterpTest {
  protected:
    void SetUp() override {
        InterpTest::SetUp();
        iPtr = reinterpret_cast<Interp *>(interp);
        JixInitCompileEnv(interp, &env, "", 0);
        // Taken after the environment is initialised, so later checks count only the entries a
        // test adds, not those the interpreter already holds.
        baseEntries = iPtr->literalTable.numEntries;
    }
    void TearDown() override {
        DropEnv(&env);
        InterpTest::TearDown();
    }
    /* Releases a compilation's literals the way a failed compile does. */
    void DropEnv(CompileEnv *envPtr) {
        // Each array slot holds one reference, and this gives it back. Slots with values unknown
        // to the global table, such as hidden or private ones, take the same path and just lose
        // that reference.
        for (int i = 0; i < envPtr->literalArrayNext; i++) {
            JixReleaseLiteral(interp, envPtr->literalArrayPtr[i].objPtr);
        }
        envPtr->literalArrayNext = 0;
        LiteralTable *local = &envPtr->localLitTable;
        // A small table lives in buckets inside the environment itself; only a rebuilt one is on
        // the heap and may be passed to ckfree.
        if (local->buckets != local->staticBuckets) {
            ckfree(reinterpret_cast<char *>(local->buckets));
            local->buckets = local->staticBuckets;
        }
        JixFreeCompileEnv(envPtr);
        // Leaves the environment empty but usable, so a test may drop it early and TearDown can
        // still drop it again.
        JixInitCompileEnv(interp, envPtr, "", 0);
    }
    int Register(const std::string &text, CompileEnv *envPtr = nullptr) {
        // The last argument 0 means the text stays the caller's; 1 hands a ckalloc'ed buffer to
        // the table.
        return JixRegisterLiteral(envPtr ? envPtr : &env,
                                  const_cast<char *>(text.data()),
                                  (int)text.size(), 0);
    }
    Jix_Obj *Lit(int index, CompileEnv *envPtr = nullptr) {
        return (envPtr ? envPtr : &env)->literalArrayPtr[index].objPtr;
    }

    Interp *iPtr = nullptr;
    CompileEnv env;
    int baseEntries = 0;
};

TEST_F(LiteralTest, SameTextSharesWithinAndAcrossCompilations) {
    int a = Register("alpha");
    int b = Register("beta");
    EXPECT_EQ(a, Register("alpha"));
    EXPECT_NE(a, b);
    EXPECT_EQ(2, env.literalArrayNext);

    CompileEnv other;
    JixInitCompileEnv(interp, &other, "", 0);
    int c = Register("alpha", &other);
    EXPECT_EQ(Lit(a), Lit(c, &other));
    LiteralEntry *entryPtr = JixLookupLiteralEntry(interp, Lit(a));
    ASSERT_NE(nullptr, entryPtr);
    // The global entry counts one use per compilation, not per Register call: "alpha" was
    // registered twice in env and once in other, which gives 2.
    EXPECT_EQ(2, entryPtr->refCount);
    EXPECT_EQ(3, Lit(a)->refCount); /* global + two local uses */
    // In the local array refCount is not a count; it stays -1 even for a shared value.
    EXPECT_EQ(-1, env.literalArrayPtr[a].refCount);
    DropEnv(&other);
    JixFreeCompileEnv(&other);
    // entryPtr is still valid here because env's own use keeps the global entry alive.
    EXPECT_EQ(1, entryPtr->refCount);
    EXPECT_EQ(baseEntries + 2, iPtr->literalTable.numEntries);
}

TEST_F(LiteralTest, EmptyTextAndNegativeLengths) {
    int e = Register("");
    EXPECT_EQ(0, Lit(e)->length);
    // A negative length means the text runs to its NUL, and a null pointer with -1 counts as the
    // empty text, so both find the literal registered above.
    EXPECT_EQ(e, JixRegisterLiteral(&env, nullptr, -1, 0));
    EXPECT_EQ(Register("nul-terminated"),
              JixRegisterLiteral(&env, const_cast<char *>("nul-terminated"),
                                 -1, 0));
    /* A heap string handed over is owned (and freed) by the table. */
    char *heap = ckalloc(6);
    memcpy(heap, "owned", 6);
    int h = JixRegisterLiteral(&env, heap, 5, 1);
    EXPECT_EQ("owned", Str(Lit(h)));
    char *again = ckalloc(6);
    memcpy(again, "owned", 6);
    // The text is already registered, so the old index comes back; the buffer is handed over all
    // the same and the test must not free it.
    EXPECT_EQ(h, JixRegisterLiteral(&env, again, 5, 1));
}

TEST_F(LiteralTest, CanonicalIntegersBecomeIntValues) {
    // Text becomes an int only if printing the number would give the same text back, which rules
    // out "012", "+3" and "-0", and only within 32 bits: 2147483647 passes, 2147483648 does not.
    struct Case {
        const char *text;
        bool isInt;
    } cases[] = {
        {"12", true},          {"-7", true},         {"0", true},
        {"2147483647", true},  {"-2147483648", true}, {"012", false},
        {"+3", false},         {"0x10", false},      {"1e3", false},
        {"5 ", false},         {" 5", false},        {"-0", false},
        {"2147483648", false}, {"99999999999", false}, {"abc", false},
    };
    for (const Case &c : cases) {
        Jix_Obj *objPtr = Lit(Register(c.text));
        EXPECT_EQ(c.isInt ? Jix_GetObjType("int") : nullptr, objPtr->typePtr) << c.text;
        EXPECT_EQ(c.text, Str(objPtr));
        if (c.isInt) {
            EXPECT_EQ(atol(c.text), objPtr->internalRep.longValue);
        }
    }
}

TEST_F(LiteralTest, LocalTableRebuildsAtTwelveEntries) {
    for (int i = 0; i < 11; i++) {
        Register("local" + std::to_string(i));
    }
    // The limit is three entries per bucket: 4 buckets take 11 entries, and the twelfth triggers a
    // rebuild to 4 * 4 = 16 buckets, with the next one due at 3 * 16 = 48.
    EXPECT_EQ(4, env.localLitTable.numBuckets);
    Register("local11");
    EXPECT_EQ(16, env.localLitTable.numBuckets);
    EXPECT_EQ(15, env.localLitTable.mask);
    EXPECT_EQ(48, env.localLitTable.rebuildSize);
    for (int i = 0; i < 12; i++) {
        EXPECT_EQ(i, Register("local" + std::to_string(i)));
    }
}

TEST_F(LiteralTest, GlobalTableGrowsAndStillFinds) {
    std::vector<Jix_Obj *> values;
    for (int i = 0; i < 100; i++) {
        values.push_back(Lit(Register("global" + std::to_string(i))));
    }
    // A lower bound, since entries the interpreter already had also count towards growth.
    EXPECT_GE(iPtr->literalTable.numBuckets, 64);
    EXPECT_EQ(iPtr->literalTable.rebuildSize, 3 * iPtr->literalTable.numBuckets);
    EXPECT_EQ(iPtr->literalTable.mask, iPtr->literalTable.numBuckets - 1);
    for (Jix_Obj *objPtr : values) {
        EXPECT_NE(nullptr, JixLookupLiteralEntry(interp, objPtr));
    }
}

TEST_F(LiteralTest, LiteralArrayMovesToHeapAt61) {
    for (int i = 0; i < 60; i++) {
        Register("item" + std::to_string(i));
    }
    EXPECT_FALSE(env.mallocedLiteralArray);
    Register("item60");
    // The first 60 literals fit in the environment; the 61st moves the array to the heap at double
    // the size, 120. Indexes must survive the move, as the loop below checks.
    EXPECT_TRUE(env.mallocedLiteralArray);
    EXPECT_EQ(120, env.literalArrayEnd);
    for (int i = 0; i <= 60; i++) {
        EXPECT_EQ(i, Register("item" + std::to_string(i)));
    }
    EXPECT_EQ(61, env.literalArrayNext);
}

TEST_F(LiteralTest, AddLiteralObjDoesNotShare) {
    Jix_Obj *objPtr = Jix_NewStringObj("private", -1);
    LiteralEntry *entryPtr = nullptr;
    int index = JixAddLiteralObj(&env, objPtr, &entryPtr);
    EXPECT_EQ(&env.literalArrayPtr[index], entryPtr);
    // The array slot holds the only reference: the value was entered in no table, so registering
    // the same text later gets a new index.
    EXPECT_EQ(1, objPtr->refCount);
    EXPECT_EQ(-1, entryPtr->refCount);
    EXPECT_EQ(nullptr, JixLookupLiteralEntry(interp, objPtr));
    EXPECT_NE(index, Register("private"));
}

TEST_F(LiteralTest, HiddenLiteralIsNotFoundAgain) {
    int index = Register("hide me");
    Jix_Obj *shared = Lit(index);
    // Keeps the shared value alive once hiding has dropped the array's and the table's references,
    // so that it can still be examined.
    Jix_IncrRefCount(shared);
    JixHideLiteral(interp, &env, index);
    Jix_Obj *hidden = Lit(index);
    EXPECT_NE(shared, hidden);
    EXPECT_EQ("hide me", Str(hidden));
    EXPECT_EQ(nullptr, JixLookupLiteralEntry(interp, hidden));
    /* The shared value lost its last local use and left the table. */
    EXPECT_EQ(nullptr, JixLookupLiteralEntry(interp, shared));
    EXPECT_EQ(1, shared->refCount);
    Jix_DecrRefCount(shared);
    int again = Register("hide me");
    EXPECT_NE(index, again);
    EXPECT_NE(hidden, Lit(again));
}

TEST_F(LiteralTest, ReleasingUnknownValueOnlyDropsOneReference) {
    Jix_Obj *objPtr = Jix_NewStringObj("not a literal", -1);
    Jix_IncrRefCount(objPtr);
    // Two references, so that one remains after the release and the value can still be read.
    Jix_IncrRefCount(objPtr);
    int entries = iPtr->literalTable.numEntries;
    JixReleaseLiteral(interp, objPtr);
    EXPECT_EQ(1, objPtr->refCount);
    EXPECT_EQ(entries, iPtr->literalTable.numEntries);
    Jix_DecrRefCount(objPtr);
}

TEST_F(LiteralTest, LastReleaseRemovesTheEntry) {
    int index = Register("short lived");
    Jix_Obj *objPtr = Lit(index);
    Jix_IncrRefCount(objPtr);
    // One reference each from the global table, the array slot and this test; dropping the
    // environment removes the first two.
    EXPECT_EQ(3, objPtr->refCount);
    DropEnv(&env);
    EXPECT_EQ(nullptr, JixLookupLiteralEntry(interp, objPtr));
    EXPECT_EQ(1, objPtr->refCount);
    EXPECT_EQ(baseEntries, iPtr->literalTable.numEntries);
    Jix_DecrRefCount(objPtr);
}

/*
 * A literal compiled as a script whose only literal is its own text: the
 * compiled form refers to the value itself. Releasing the last other use
 * must free it rather than leave a cycle (the leak checker would see it).
 */
TEST_F(LiteralTest, SelfReferentialCompiledLiteralIsFreed) {
    Jix_Obj *script = Jix_NewStringObj("outer word", -1);
    Jix_IncrRefCount(script);
    ASSERT_EQ(JIX_OK, JixSetByteCodeFromAny(interp, script, nullptr, nullptr));
    Jix_Obj *word = JixByteCodeOf(script)->objArrayPtr[1];
    ASSERT_EQ("word", Str(word));
    // The only literal of this script is the text "word", which resolves to this very value, so
    // its compiled form now refers back to it. The entry's count of 2 below is the outer script's
    // use plus this one.
    ASSERT_EQ(JIX_OK, JixSetByteCodeFromAny(interp, word, nullptr, nullptr));
    ByteCode *wordCode = JixByteCodeOf(word);
    ASSERT_EQ(1, wordCode->numLitObjects);
    ASSERT_EQ(word, wordCode->objArrayPtr[0]);
    EXPECT_EQ(2, JixLookupLiteralEntry(interp, word)->refCount);

    /* Held elsewhere too: the value survives, its stale image does not run. */
    Jix_IncrRefCount(word);
    int epoch = wordCode->compileEpoch;
    // Freeing the outer script leaves the self-reference as the last use. The entry is then
    // removed, slot 0 is cleared to break the cycle, and the epoch changes to mark the image as
    // stale.
    Jix_DecrRefCount(script);
    EXPECT_EQ(nullptr, JixLookupLiteralEntry(interp, word));
    EXPECT_EQ(nullptr, wordCode->objArrayPtr[0]);
    EXPECT_NE(epoch, wordCode->compileEpoch);
    EXPECT_EQ(1, word->refCount);
    Jix_DecrRefCount(word);
    EXPECT_EQ(baseEntries, iPtr->literalTable.numEntries);
}

TEST_F(LiteralTest, SelfReferentialCycleAloneIsFreed) {
    Jix_Obj *script = Jix_NewStringObj("outer loner", -1);
    Jix_IncrRefCount(script);
    ASSERT_EQ(JIX_OK, JixSetByteCodeFromAny(interp, script, nullptr, nullptr));
    Jix_Obj *word = JixByteCodeOf(script)->objArrayPtr[1];
    ASSERT_EQ(JIX_OK, JixSetByteCodeFromAny(interp, word, nullptr, nullptr));
    Jix_DecrRefCount(script);
    // No reference to word is held here, so it must not be touched after the release; the entry
    // count is what can still be checked.
    EXPECT_EQ(baseEntries, iPtr->literalTable.numEntries);
}

TEST(LiteralTable, DeletingTableReleasesSharedEntries) {
    // Uses its own interpreter rather than the fixture's, because it has to be deleted while
    // compiled values still exist.
    Jix_Interp *interp = Jix_CreateInterp();
    Jix_Obj *kept = Jix_NewStringObj("kept a", -1);
    Jix_IncrRefCount(kept);
    ASSERT_EQ(JIX_OK, JixSetByteCodeFromAny(interp, kept, nullptr, nullptr));
    Jix_Obj *other = Jix_NewStringObj("kept b", -1);
    Jix_IncrRefCount(other);
    ASSERT_EQ(JIX_OK, JixSetByteCodeFromAny(interp, other, nullptr, nullptr));
    /* The images outlive the interpreter; the table goes with it. */
    Jix_DeleteInterp(interp);
    // The compiled form reaches its interpreter through a handle, which yields null once that is
    // deleted; the two releases below therefore run without a literal table.
    EXPECT_EQ(nullptr, JixHandleGet(JixByteCodeOf(kept)->interpHandle));
    Jix_DecrRefCount(kept);
    Jix_DecrRefCount(other);
}

} // namespace
