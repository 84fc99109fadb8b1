/*
 * stubs_test.cpp --
 *
 *	Tests of the stub tables: their layout and slot contents as every
 *	interpreter publishes them, and Jix_InitStubTables. This program links
 *	jixstub, so it has a copy of the extension-side routine and pointers of
 *	its own, as an extension would; the tests reset those pointers at will.
 *	The last tests load the sample extension built for a later core into
 *	interpreters whose stub table is missing or damaged.
 */

#include "jixtest.h"

#include "jixIntDecls.h"
#include "stubslots.h"

#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <limits.h>
#include <unistd.h>
#endif

namespace {

const JixStubs *PublishedTable(Jix_Interp *interp) {
    return static_cast<const JixStubs *>(
        reinterpret_cast<Interp *>(interp)->stubTable);
}

/* Slot i of any table, read as the raw pointer it holds. */
const void *RawSlot(const void *tablePtr, size_t i) {
    const void *const *slots = reinterpret_cast<const void *const *>(
        static_cast<const char *>(tablePtr) + 2 * sizeof(void *));
    return slots[i];
}

/* The hooks pointer that follows the magic word. */
const void *HooksOf(const void *tablePtr) {
    return *reinterpret_cast<const void *const *>(
        static_cast<const char *>(tablePtr) + sizeof(void *));
}

template <typename F> const void *Address(F *function) {
    return reinterpret_cast<const void *>(function);
}

int MagicOf(const void *tablePtr) {
    int magic;
    memcpy(&magic, tablePtr, sizeof(magic));
    return magic;
}

void ResetExtensionPointers() {
    jixStubsPtr = nullptr;
    jixPlatStubsPtr = nullptr;
    jixIntStubsPtr = nullptr;
    jixIntPlatStubsPtr = nullptr;
}

class StubsTest : public InterpTest {
  protected:
    void SetUp() override {
        InterpTest::SetUp();
        ResetExtensionPointers();
    }
    void TearDown() override {
        ResetExtensionPointers();
        InterpTest::TearDown();
    }
};

TEST_F(StubsTest, EveryInterpreterPublishesTheTableAsRecordFieldAndPackageData) {
    const JixStubs *tablePtr = PublishedTable(interp);
    ASSERT_NE(tablePtr, nullptr);
    EXPECT_EQ(tablePtr->magic, JIX_STUB_MAGIC);
    EXPECT_EQ(MagicOf(tablePtr), static_cast<int>(0xFCA3BACFu));

    ClientData pkgData = nullptr;
    const char *version =
        Jix_PkgRequireEx(interp, "Jix", "8.2", 1, &pkgData);
    ASSERT_NE(version, nullptr);
    EXPECT_STREQ(version, "8.2");
    EXPECT_EQ(pkgData, tablePtr);

    Jix_Interp *child = Jix_CreateSlave(interp, "c", 1);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(PublishedTable(child), tablePtr);
}

TEST_F(StubsTest, HooksLeadToTheOtherThreeTables) {
    const JixStubs *tablePtr = PublishedTable(interp);
    ASSERT_NE(tablePtr->hooks, nullptr);
    EXPECT_EQ(HooksOf(tablePtr), tablePtr->hooks);
    const void *hooked[] = {tablePtr->hooks->jixPlatStubs,
                            tablePtr->hooks->jixIntStubs,
                            tablePtr->hooks->jixIntPlatStubs};
    for (const void *hookedPtr : hooked) {
        ASSERT_NE(hookedPtr, nullptr);
        EXPECT_EQ(MagicOf(hookedPtr), JIX_STUB_MAGIC);
        /* Their own hooks pointer is null. */
        EXPECT_EQ(HooksOf(hookedPtr), nullptr);
    }
}

TEST_F(StubsTest, SlotsHoldFunctionsOrNullAsTheSlotListSays) {
    const JixStubs *tablePtr = PublishedTable(interp);
    struct Table {
        const char *name;
        const void *record;
        const char *kinds;
        size_t count;
    } tables[] = {
        {"JixStubs", tablePtr, kJixStubsSlots, 389},
        {"JixPlatStubs", tablePtr->hooks->jixPlatStubs, kJixPlatStubsSlots, 2},
        {"JixIntStubs", tablePtr->hooks->jixIntStubs, kJixIntStubsSlots, 158},
        {"JixIntPlatStubs", tablePtr->hooks->jixIntPlatStubs,
         kJixIntPlatStubsSlots, 28},
    };
#ifdef _WIN32
    const bool windows = true;
#else
    const bool windows = false;
#endif
    for (const Table &t : tables) {
        ASSERT_EQ(strlen(t.kinds), t.count) << t.name;
        for (size_t i = 0; i < t.count; i++) {
            bool filled = t.kinds[i] == 'F' || (t.kinds[i] == 'W' && windows);
            EXPECT_EQ(RawSlot(t.record, i) != nullptr, filled)
                << t.name << " slot " << i << " (" << t.kinds[i] << ")";
        }
    }
}

TEST_F(StubsTest, NamedSlotsHoldTheirFunctions) {
    const JixStubs *tablePtr = PublishedTable(interp);
    const JixIntStubs *intPtr = tablePtr->hooks->jixIntStubs;
    struct Case {
        const void *record;
        size_t slot;
        const void *function;
    } cases[] = {
        {tablePtr, 0, Address(&Jix_PkgProvideEx)},
        {tablePtr, 1, Address(&Jix_PkgRequireEx)},
        {tablePtr, 2, Address(&Jix_Panic)},
        {tablePtr, 30, Address(&JixFreeObj)},
        {tablePtr, 56, Address(&Jix_NewStringObj)},
        {tablePtr, 96, Address(&Jix_CreateObjCommand)},
        {tablePtr, 235, Address(&Jix_SetObjResult)},
        {tablePtr, 317, Address(&Jix_SetVar2Ex)},
        {tablePtr, 388, Address(&Jix_GetChannelNames)},
        {intPtr, 0, Address(&JixAccess)},
        {intPtr, 157, Address(&JixVarTraceExists)},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(RawSlot(c.record, c.slot), c.function) << "slot " << c.slot;
    }
    /* The named fields are the same slots. */
    EXPECT_EQ(Address(tablePtr->jix_PkgProvideEx), RawSlot(tablePtr, 0));
    EXPECT_EQ(Address(tablePtr->jix_GetChannelNames), RawSlot(tablePtr, 388));
    EXPECT_EQ(Address(intPtr->jixVarTraceExists), RawSlot(intPtr, 157));
    for (size_t reserved : {9, 10, 167, 188, 284, 285}) {
        EXPECT_EQ(RawSlot(tablePtr, reserved), nullptr) << "slot " << reserved;
    }
}

TEST_F(StubsTest, InitFindsTheTablesAndAcceptsAnOlderVersion) {
    const JixStubs *tablePtr = PublishedTable(interp);
    const char *version = Jix_InitStubTables(interp, "8.1", 0);
    ASSERT_NE(version, nullptr) << Result();
    EXPECT_STREQ(version, "8.2");
    EXPECT_EQ(jixStubsPtr, tablePtr);
    EXPECT_EQ(jixPlatStubsPtr, tablePtr->hooks->jixPlatStubs);
    EXPECT_EQ(jixIntStubsPtr, tablePtr->hooks->jixIntStubs);
    EXPECT_EQ(jixIntPlatStubsPtr, tablePtr->hooks->jixIntPlatStubs);

    /* Calls through the slots reach the core. */
    Jix_Obj *objPtr = jixStubsPtr->jix_NewStringObj("through the table", -1);
    jixStubsPtr->jix_SetObjResult(interp, objPtr);
    EXPECT_EQ(Result(), "through the table");
}

TEST_F(StubsTest, AVersionTheCoreLacksFailsAndLeavesThePointersNull) {
    struct Case {
        const char *version;
        int exact;
        const char *message;
    } cases[] = {
        {"9.0", 1, "version conflict for package \"Jix\": have 8.2, need 9.0"},
        {"8.3", 0, "version conflict for package \"Jix\": have 8.2, need 8.3"},
        {"8.1", 1, "version conflict for package \"Jix\": have 8.2, need 8.1"},
    };
    for (const Case &c : cases) {
        Jix_ResetResult(interp);
        EXPECT_EQ(Jix_InitStubTables(interp, c.version, c.exact), nullptr);
        EXPECT_EQ(Result(), c.message);
        EXPECT_EQ(jixStubsPtr, nullptr);
        EXPECT_EQ(jixPlatStubsPtr, nullptr);
        EXPECT_EQ(jixIntStubsPtr, nullptr);
    }
    /* The next call starts again from the interpreter. */
    EXPECT_STREQ(Jix_InitStubTables(interp, "8.2", 1), "8.2");
    EXPECT_EQ(jixStubsPtr, PublishedTable(interp));
}

TEST_F(StubsTest, AMissingOrForeignTableGivesTheStaticMessage) {
    Interp *iPtr = reinterpret_cast<Interp *>(interp);
    void *saved = iPtr->stubTable;
    JixStubs foreign = *PublishedTable(interp);
    foreign.magic = 0x12345678;
    for (void *table : {static_cast<void *>(nullptr),
                        static_cast<void *>(&foreign)}) {
        Jix_ResetResult(interp);
        iPtr->stubTable = table;
        EXPECT_EQ(Jix_InitStubTables(interp, "8.2", 0), nullptr);
        EXPECT_EQ(interp->freeProc, JIX_STATIC);
        EXPECT_EQ(Result(),
                  "This interpreter does not support stubs-enabled extensions.");
        EXPECT_EQ(jixStubsPtr, nullptr);
    }
    iPtr->stubTable = saved;
}

TEST_F(StubsTest, OnceFoundThePublicTableIsNotLookedUpAgain) {
    ASSERT_NE(Jix_InitStubTables(interp, "8.2", 1), nullptr);
    Interp *iPtr = reinterpret_cast<Interp *>(interp);
    void *saved = iPtr->stubTable;
    iPtr->stubTable = nullptr;
    EXPECT_STREQ(Jix_InitStubTables(interp, "8.2", 1), "8.2");
    iPtr->stubTable = saved;
}

/* The directory of this program, where the sample extensions are built. */
std::string ProgramDirectory() {
    char buffer[4096];
#ifdef _WIN32
    DWORD length = GetModuleFileNameA(nullptr, buffer, sizeof(buffer));
    std::string path(buffer, length);
    for (char &c : path) {
        if (c == '\\') {
            c = '/';
        }
    }
#else
    ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer));
    std::string path(buffer, length > 0 ? static_cast<size_t>(length) : 0);
#endif
    return path.substr(0, path.rfind('/'));
}

TEST_F(StubsTest, LoadingIntoAnInterpreterWithoutStubsFails) {
    /*
     * The extension built for a later core never keeps a table pointer,
     * so each of its initialisations starts from the interpreter's record.
     */
#ifdef _WIN32
    std::string ext = ProgramDirectory() + "/newer.dll";
#else
    std::string ext = ProgramDirectory() + "/newer.so";
#endif
    Jix_SetVar(interp, "ext", ext.c_str(), JIX_GLOBAL_ONLY);

    EXPECT_EQ(Jix_Eval(interp, "load $ext"), JIX_ERROR);
    EXPECT_EQ(Result(), "version conflict for package \"Jix\": have 8.2, need 9.0");

    Interp *iPtr = reinterpret_cast<Interp *>(interp);
    void *saved = iPtr->stubTable;
    JixStubs foreign = *PublishedTable(interp);
    foreign.magic = ~JIX_STUB_MAGIC;
    for (void *table : {static_cast<void *>(nullptr),
                        static_cast<void *>(&foreign)}) {
        iPtr->stubTable = table;
        EXPECT_EQ(Jix_Eval(interp, "load $ext"), JIX_ERROR);
        EXPECT_EQ(Result(),
                  "This interpreter does not support stubs-enabled extensions.");
    }
    iPtr->stubTable = saved;
    EXPECT_EQ(Jix_Eval(interp, "info exists newer_loaded"), JIX_OK);
    EXPECT_EQ(Result(), "0");
}

} // namespace
