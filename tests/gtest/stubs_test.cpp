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

#include <stdio.h>

#include <string>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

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

TEST_F(StubsTest, EverySlotHoldsTheFunctionItNames) {
    const JixStubs *tablePtr = PublishedTable(interp);
    struct Table {
        const char *name;
        const void *record;
        const JixTestSlot *slots;
        size_t count;
    } tables[] = {
        {"JixStubs", tablePtr, kJixStubsFunctions,
         sizeof(kJixStubsFunctions) / sizeof(JixTestSlot)},
        {"JixPlatStubs", tablePtr->hooks->jixPlatStubs, kJixPlatStubsFunctions,
         sizeof(kJixPlatStubsFunctions) / sizeof(JixTestSlot)},
        {"JixIntStubs", tablePtr->hooks->jixIntStubs, kJixIntStubsFunctions,
         sizeof(kJixIntStubsFunctions) / sizeof(JixTestSlot)},
        {"JixIntPlatStubs", tablePtr->hooks->jixIntPlatStubs,
         kJixIntPlatStubsFunctions,
         sizeof(kJixIntPlatStubsFunctions) / sizeof(JixTestSlot)},
    };
    for (const Table &t : tables) {
        for (size_t i = 0; i < t.count; i++) {
            EXPECT_EQ(RawSlot(t.record, i), t.slots[i].function)
                << t.name << " slot " << i << " ("
                << (t.slots[i].name ? t.slots[i].name : "reserved") << ")";
        }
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

/* ------------------------------------------------------------------------
 * The functions behind the slots filled last: thread support without
 * threads, the date parser, port texts, the channel test commands and
 * the Windows helpers.
 */

TEST_F(StubsTest, ThreadDataIsOneZeroedBlockPerKey) {
    static Jix_ThreadDataKey first, second;
    const JixStubs *tablePtr = PublishedTable(interp);
    unsigned char *a =
        static_cast<unsigned char *>(tablePtr->jix_GetThreadData(&first, 64));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(first, a);
    for (int i = 0; i < 64; i++) {
        ASSERT_EQ(a[i], 0) << "byte " << i;
    }
    memset(a, 0xAB, 64);
    /* The same block again, whatever size is asked for later. */
    EXPECT_EQ(Jix_GetThreadData(&first, 64), a);
    EXPECT_EQ(Jix_GetThreadData(&first, 8), a);
    EXPECT_EQ(a[63], 0xAB);
    void *b = Jix_GetThreadData(&second, 16);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(b, static_cast<void *>(a));
    EXPECT_EQ(static_cast<unsigned char *>(b)[15], 0);
    EXPECT_EQ(Jix_GetThreadData(nullptr, 16), nullptr);
}

TEST_F(StubsTest, MutexAndConditionCallsAreHarmless) {
    Jix_Mutex mutex = nullptr;
    Jix_Condition cond = nullptr;
    Jix_Time zero = {0, 0};
    Jix_MutexLock(&mutex);
    Jix_MutexLock(&mutex); /* nobody else holds it, not even we */
    Jix_ConditionNotify(&cond);
    Jix_ConditionWait(&cond, &mutex, &zero);
    Jix_ConditionWait(&cond, &mutex, nullptr); /* no one could wake it */
    Jix_MutexUnlock(&mutex);
    Jix_MutexUnlock(&mutex);
    EXPECT_EQ(mutex, nullptr);
    EXPECT_EQ(cond, nullptr);
    Jix_Mutex *allocMutex = Jix_GetAllocMutex();
    ASSERT_NE(allocMutex, nullptr);
    EXPECT_EQ(Jix_GetAllocMutex(), allocMutex);
    Jix_MutexLock(allocMutex);
    char *block = Jix_Alloc(10);
    Jix_Free(block);
    Jix_MutexUnlock(allocMutex);
}

Jix_ThreadDataKey finalKey;

void NoteExit(ClientData clientData) {
    fprintf(stderr, "%s", static_cast<const char *>(clientData));
    fflush(stderr);
}

void ThreadDataAcrossFinalize() {
#if defined(__SANITIZE_ADDRESS__)
    /* A core started again keeps some caches of the first start. */
    __lsan_disable();
#endif
    Jix_DeleteInterp(Jix_CreateInterp());
    memset(Jix_GetThreadData(&finalKey, 32), 0x5A, 32);
    Jix_Finalize();
    fprintf(stderr, "%s;", finalKey == nullptr ? "reset" : "kept");
    Jix_DeleteInterp(Jix_CreateInterp());
    const unsigned char *again =
        static_cast<const unsigned char *>(Jix_GetThreadData(&finalKey, 32));
    fprintf(stderr, "%s;", again[0] == 0 && again[31] == 0 ? "zero" : "old");
    fflush(stderr);
    Jix_Exit(6);
}

void ExitTheThread() {
    Jix_DeleteInterp(Jix_CreateInterp());
    Jix_CreateThreadExitHandler(NoteExit, const_cast<char *>("thread;"));
    Jix_CreateExitHandler(NoteExit, const_cast<char *>("process;"));
    Jix_ExitThread(3);
}

TEST(StubsDeathTest, ThreadDataGoesAtFinalizeAndComesBackZeroed) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ThreadDataAcrossFinalize(), ::testing::ExitedWithCode(6),
                "^reset;zero;$");
}

TEST(StubsDeathTest, EndingTheOneThreadEndsTheProcessAfterTheTearDown) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ExitTheThread(), ::testing::ExitedWithCode(3),
                "^process;thread;$");
}

TEST_F(StubsTest, TheDateParserReadsWhatClockScanReads) {
    struct Case {
        const char *text;
        long long base;
        int useGMT;
        const char *formatted; /* clock format -gmt 1, or null */
    } cases[] = {
        {"Feb 3, 2001 04:05:06", 0, 1, "2001-02-03 04:05:06"},
        {"2001-02-03", 0, 1, "2001-02-03 00:00:00"},
        {"now", 1000, 1, "1970-01-01 00:16:40"},
        {"1 day ago", 86400 * 3, 1, "1970-01-03 00:00:00"},
        {"12/25/1999 10:00", 0, 0, nullptr},
        {"next monday", 1000000000, 0, nullptr},
    };
    const JixIntStubs *intPtr = PublishedTable(interp)->hooks->jixIntStubs;
    for (const Case &c : cases) {
        long long time = -1;
        ASSERT_EQ(intPtr->jixGetDate(c.text, c.base, c.useGMT, &time), JIX_OK)
            << c.text;
        std::string script = "clock scan {" + std::string(c.text) +
                             "} -base " + std::to_string(c.base) + " -gmt " +
                             std::to_string(c.useGMT);
        ASSERT_EQ(Jix_Eval(interp, script.c_str()), JIX_OK) << Result();
        EXPECT_EQ(Result(), std::to_string(time)) << c.text;
        if (c.formatted != nullptr) {
            script = "clock format " + std::to_string(time) +
                     " -format {%Y-%m-%d %H:%M:%S} -gmt 1";
            ASSERT_EQ(Jix_Eval(interp, script.c_str()), JIX_OK) << Result();
            EXPECT_EQ(Result(), c.formatted) << c.text;
        }
    }
    long long untouched = 42;
    for (const char *bad : {"not a date", "25:00", "13/45/2001"}) {
        EXPECT_EQ(JixGetDate(bad, 0, 1, &untouched), JIX_ERROR) << bad;
    }
}

TEST_F(StubsTest, PortTextsThroughTheInternalTable) {
    const JixIntStubs *intPtr = PublishedTable(interp)->hooks->jixIntStubs;
    int port = -1;
    EXPECT_EQ(intPtr->jixSockGetPort(interp, "8080", "tcp", &port), JIX_OK);
    EXPECT_EQ(port, 8080);
    struct Case {
        const char *text;
        const char *message;
    } errors[] = {
        {"70000", "couldn't open socket: port number too high"},
        {"no-such-service-here", "expected integer but got \"no-such-service-here\""},
    };
    for (const Case &c : errors) {
        Jix_ResetResult(interp);
        EXPECT_EQ(intPtr->jixSockGetPort(interp, c.text, "tcp", &port), JIX_ERROR);
        EXPECT_EQ(Result(), c.message);
    }
}

TEST_F(StubsTest, TheChannelTestCommandsAreOnlyWhereAHarnessPutsThem) {
    EXPECT_EQ(Jix_Eval(interp, "info commands testchannel*"), JIX_OK);
    EXPECT_EQ(Result(), "");
    const JixIntStubs *intPtr = PublishedTable(interp)->hooks->jixIntStubs;
    Jix_CreateObjCommand(interp, "testchannel", intPtr->jixTestChannelCmd,
                         nullptr, nullptr);
    Jix_CreateObjCommand(interp, "testchannelevent",
                         intPtr->jixTestChannelEventCmd, nullptr, nullptr);
    struct Case {
        const char *script;
        const char *result;
    } cases[] = {
        {"testchannel mode stdout", "write"},
        {"testchannel mode stdin", "read"},
        {"testchannelevent stdout add writable {set x 1}; "
         "list [testchannel interest stdout] [testchannelevent stdout list]",
         "writable {{writable {set x 1}}}"},
        {"testchannelevent stdout delete 0; testchannel handlers stdout", "0"},
        /* Left behind on purpose: the interpreter's deletion takes it. */
        {"testchannelevent stdout add none {set y 1}; testchannel handlers stdout",
         "1"},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(Jix_Eval(interp, c.script), JIX_OK) << c.script << ": " << Result();
        EXPECT_EQ(Result(), c.result) << c.script;
    }
}

#ifdef _WIN32
/* WinSock's SOL_SOCKET and SO_KEEPALIVE (its header is not ours to mix
 * with the test framework's). */
constexpr int kSolSocket = 0xFFFF;
constexpr int kSoKeepAlive = 0x0008;

TEST_F(StubsTest, WindowsNameAndPlatformHelpers) {
    char path[] = "C:\\Program Files\\jix\\lib";
    EXPECT_EQ(JixWinNoBackslash(path), path);
    EXPECT_STREQ(path, "C:/Program Files/jix/lib");
    EXPECT_EQ(JixWinGetPlatform(), JIX_PLATFORM_WINDOWS);
}

TEST_F(StubsTest, WindowsSocketCallsGoThroughTheLoadedLibrary) {
    ASSERT_EQ(JixpHasSockets(interp), JIX_OK) << Result();
    EXPECT_EQ(JixWinNToHS(0x5000), 80);
    EXPECT_EQ(JixWinGetServByName("no-such-service-here", "tcp"), nullptr);
    int value = 0, length = sizeof(value);
    EXPECT_EQ(JixWinGetSockOpt(~uintptr_t{0}, kSolSocket, kSoKeepAlive,
                               reinterpret_cast<char *>(&value), &length),
              -1);

    Jix_Channel server =
        Jix_OpenTcpServer(interp, 0, "127.0.0.1", nullptr, nullptr);
    ASSERT_NE(server, nullptr) << Result();
    ClientData handle = nullptr;
    ASSERT_EQ(Jix_GetChannelHandle(server, JIX_READABLE, &handle), JIX_OK);
    uintptr_t sock = reinterpret_cast<uintptr_t>(handle);
    int on = 1;
    EXPECT_EQ(JixWinSetSockOpt(sock, kSolSocket, kSoKeepAlive,
                               reinterpret_cast<const char *>(&on), sizeof(on)),
              0);
    value = 0;
    length = sizeof(value);
    EXPECT_EQ(JixWinGetSockOpt(sock, kSolSocket, kSoKeepAlive,
                               reinterpret_cast<char *>(&value), &length),
              0);
    EXPECT_NE(value, 0);
    EXPECT_EQ(Jix_Close(nullptr, server), JIX_OK);
}

TEST_F(StubsTest, WindowsSynchronousSpawnWaitsAndListsTheChild) {
    std::string child = ProgramDirectory() + "/jixchild.exe";
    for (char &c : child) {
        if (c == '/') {
            c = '\\';
        }
    }
    std::string line = "\"" + child + "\" exit 3";
    Jix_Pid pid = nullptr;
    ASSERT_EQ(JixWinSynchSpawn(line.c_str(), &pid), 1);
    ASSERT_NE(pid, nullptr);
    EXPECT_NE(JixpGetPid(pid), static_cast<unsigned long>(-1));
    int status = -1;
    EXPECT_EQ(Jix_WaitPid(pid, &status, 0), pid);
    EXPECT_EQ(status, 3 << 8);

    EXPECT_EQ(JixWinSynchSpawn("\"C:\\no\\such\\program.exe\"", &pid), 0);
    EXPECT_NE(Jix_GetErrno(), 0);
}
#endif

} // namespace
