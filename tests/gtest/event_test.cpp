/*
 * event_test.cpp --
 *
 *	The event loop from C: queue positions and marks, servicing, the
 *	all-kinds rule, block times, the notifier hooks and the service
 *	mode, timers and idle callbacks, wake-ups from other threads, the
 *	channel timer for buffered input, and the fallback report of
 *	background errors. Waits are bounded; nothing asserts speed.
 */

#include "jixtest.h"

#include "events/jixEventInt.h"

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

/* An event that appends its tag to a log, or declines (returns 0). */
struct TagEvent {
    Jix_Event header;
    char tag;
    bool decline;
    std::string *log;
};

int TagEventProc(Jix_Event *evPtr, int) {
    TagEvent *ev = reinterpret_cast<TagEvent *>(evPtr);
    if (ev->decline) {
        return 0;
    }
    *ev->log += ev->tag;
    return 1;
}

TagEvent *NewTag(char tag, std::string *log, bool decline = false) {
    TagEvent *ev = reinterpret_cast<TagEvent *>(Jix_Alloc(sizeof(TagEvent)));
    ev->header.proc = TagEventProc;
    ev->tag = tag;
    ev->decline = decline;
    ev->log = log;
    return ev;
}

void Queue(char tag, std::string *log, int position) {
    Jix_QueueEvent(&NewTag(tag, log)->header, position);
}

void Drain() {
    while (Jix_ServiceEvent(JIX_ALL_EVENTS)) {
    }
}

int DeleteTagged(Jix_Event *evPtr, ClientData clientData) {
    return evPtr->proc == TagEventProc &&
           reinterpret_cast<TagEvent *>(evPtr)->tag == *static_cast<char *>(clientData);
}

class EventTest : public InterpTest {
  protected:
    void TearDown() override {
        Drain();
        InterpTest::TearDown();
    }
};

TEST_F(EventTest, QueuePositionsAndMarks) {
    std::string log;
    Queue('t', &log, JIX_QUEUE_TAIL);
    Queue('u', &log, JIX_QUEUE_TAIL);
    Queue('1', &log, JIX_QUEUE_MARK);
    Queue('2', &log, JIX_QUEUE_MARK);
    Queue('3', &log, JIX_QUEUE_MARK);
    Queue('h', &log, JIX_QUEUE_HEAD);
    TagEvent *bogus = NewTag('x', &log);
    Jix_QueueEvent(&bogus->header, 7); /* unknown position: not queued */
    Jix_Free(reinterpret_cast<char *>(bogus));
    Drain();
    EXPECT_EQ(log, "h123tu");

    /* Once the last marked event is gone, a new mark goes to the head. */
    log.clear();
    Queue('t', &log, JIX_QUEUE_TAIL);
    Queue('1', &log, JIX_QUEUE_MARK);
    ASSERT_EQ(Jix_ServiceEvent(0), 1);
    Queue('2', &log, JIX_QUEUE_MARK);
    Drain();
    EXPECT_EQ(log, "12t");
}

TEST_F(EventTest, DeclinedEventStaysInPlace) {
    std::string log;
    TagEvent *declined = NewTag('d', &log, true);
    Jix_QueueEvent(&declined->header, JIX_QUEUE_TAIL);
    Queue('a', &log, JIX_QUEUE_TAIL);
    EXPECT_EQ(Jix_ServiceEvent(0), 1); /* the one behind it runs */
    EXPECT_EQ(log, "a");
    EXPECT_EQ(Jix_ServiceEvent(0), 0);
    declined->decline = false;
    EXPECT_EQ(Jix_ServiceEvent(0), 1);
    EXPECT_EQ(log, "ad");
}

TEST_F(EventTest, DeleteEventsKeepsTailAndMarker) {
    std::string log;
    Queue('a', &log, JIX_QUEUE_TAIL);
    Queue('m', &log, JIX_QUEUE_MARK);
    Queue('z', &log, JIX_QUEUE_TAIL);
    char which = 'z';
    Jix_DeleteEvents(DeleteTagged, &which);
    which = 'm';
    Jix_DeleteEvents(DeleteTagged, &which);
    Queue('b', &log, JIX_QUEUE_TAIL);
    Queue('n', &log, JIX_QUEUE_MARK);
    Drain();
    EXPECT_EQ(log, "nab");
}

/* A handler that services recursively does not meet its own event. */
struct RecursiveEvent {
    Jix_Event header;
    std::string *log;
};

int RecursiveProc(Jix_Event *evPtr, int) {
    std::string *log = reinterpret_cast<RecursiveEvent *>(evPtr)->log;
    *log += 'r';
    while (Jix_ServiceEvent(0)) {
    }
    *log += 'R';
    return 1;
}

TEST_F(EventTest, RecursiveServiceSkipsRunningEvent) {
    std::string log;
    RecursiveEvent *ev =
        reinterpret_cast<RecursiveEvent *>(Jix_Alloc(sizeof(RecursiveEvent)));
    ev->header.proc = RecursiveProc;
    ev->log = &log;
    Jix_QueueEvent(&ev->header, JIX_QUEUE_TAIL);
    Queue('a', &log, JIX_QUEUE_TAIL);
    EXPECT_EQ(Jix_ServiceEvent(0), 1);
    EXPECT_EQ(log, "raR");
    EXPECT_EQ(Jix_ServiceEvent(0), 0);
}

void CountIdle(ClientData clientData) { ++*static_cast<int *>(clientData); }

TEST_F(EventTest, AllKindsRuleAndIdleOnly) {
    while (Jix_DoOneEvent(JIX_DONT_WAIT)) {
        /* whatever earlier tests left (window messages) goes first */
    }
    std::string log;
    Queue('a', &log, JIX_QUEUE_TAIL);
    EXPECT_EQ(Jix_DoOneEvent(JIX_DONT_WAIT), 1);
    EXPECT_EQ(log, "a");
    EXPECT_EQ(Jix_DoOneEvent(JIX_DONT_WAIT), 0);
    /* Idle only never blocks. */
    EXPECT_EQ(Jix_DoOneEvent(JIX_IDLE_EVENTS), 0);
    int count = 0;
    Jix_DoWhenIdle(CountIdle, &count);
    Jix_DoWhenIdle(CountIdle, &count);
    Jix_CancelIdleCall(CountIdle, &count);
    Jix_DoWhenIdle(CountIdle, &count);
    EXPECT_EQ(Jix_DoOneEvent(JIX_IDLE_EVENTS), 1);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(Jix_DoOneEvent(JIX_IDLE_EVENTS), 0);
}

/* Notifier hooks: a host's wait that records the block time it is given. */
struct HookState {
    bool called = false;
    bool limited = false;
    Jix_Time time = {-1, -1};
};
HookState hookState;

int RecordingWait(Jix_Time *timePtr) {
    hookState.called = true;
    hookState.limited = timePtr != nullptr;
    if (timePtr != nullptr) {
        hookState.time = *timePtr;
    }
    return -1; /* stop the loop */
}

void NoTimer(Jix_Time *) {}

Jix_Time sourceTimes[2];
void TwoTimesSetup(ClientData, int) {
    Jix_SetMaxBlockTime(&sourceTimes[0]);
    Jix_SetMaxBlockTime(&sourceTimes[1]);
}

class HookedTest : public EventTest {
  protected:
    void SetUp() override {
        EventTest::SetUp();
        hookState = HookState{};
        Jix_NotifierProcs procs = {NoTimer, RecordingWait};
        Jix_SetNotifier(&procs);
    }
    void TearDown() override {
        Jix_NotifierProcs procs = {Jix_SetTimer, Jix_WaitForEvent};
        Jix_SetNotifier(&procs);
        EventTest::TearDown();
    }
};

TEST_F(HookedTest, ShortestBlockTimeWins) {
    const Jix_Time cases[][2] = {{{5, 0}, {1, 0}}, {{1, 0}, {5, 0}}, {{1, 5}, {1, 4}}};
    for (const auto &c : cases) {
        sourceTimes[0] = c[0];
        sourceTimes[1] = c[1];
        Jix_CreateEventSource(TwoTimesSetup, nullptr, nullptr);
        hookState = HookState{};
        EXPECT_EQ(Jix_DoOneEvent(JIX_FILE_EVENTS), 0); /* the wait failed */
        Jix_DeleteEventSource(TwoTimesSetup, nullptr, nullptr);
        ASSERT_TRUE(hookState.limited);
        const Jix_Time &want = jixev::Earlier(c[0], c[1]) ? c[0] : c[1];
        EXPECT_EQ(hookState.time.sec, want.sec);
        EXPECT_EQ(hookState.time.usec, want.usec);
    }
}

TEST_F(HookedTest, NoSourceWaitsWithoutLimit) {
    EXPECT_EQ(Jix_DoOneEvent(JIX_FILE_EVENTS), 0);
    EXPECT_TRUE(hookState.called);
    EXPECT_FALSE(hookState.limited);
    hookState = HookState{};
    EXPECT_EQ(Jix_DoOneEvent(JIX_FILE_EVENTS | JIX_DONT_WAIT), 0);
    ASSERT_TRUE(hookState.limited);
    EXPECT_EQ(hookState.time.sec, 0);
    EXPECT_EQ(hookState.time.usec, 0);
}

TEST_F(HookedTest, VwaitReportsAFailedWait) {
    EXPECT_EQ(Jix_Eval(interp, "vwait never"), JIX_ERROR);
    EXPECT_EQ(Result(), "can't wait for variable \"never\":  would wait forever");
}

TEST_F(EventTest, ServiceModeAndServiceAll) {
    EXPECT_EQ(Jix_GetServiceMode(), JIX_SERVICE_NONE);
    std::string log;
    Queue('a', &log, JIX_QUEUE_TAIL);
    EXPECT_EQ(Jix_ServiceAll(), 0); /* mode none: nothing happens */
    EXPECT_EQ(log, "");
    EXPECT_EQ(Jix_SetServiceMode(JIX_SERVICE_ALL), JIX_SERVICE_NONE);
    int count = 0;
    Jix_DoWhenIdle(CountIdle, &count);
    Queue('b', &log, JIX_QUEUE_TAIL);
    EXPECT_EQ(Jix_ServiceAll(), 1);
    EXPECT_EQ(log, "ab");
    EXPECT_EQ(count, 1);
    EXPECT_EQ(Jix_GetServiceMode(), JIX_SERVICE_ALL);
    EXPECT_EQ(Jix_ServiceAll(), 0);
    EXPECT_EQ(Jix_SetServiceMode(JIX_SERVICE_NONE), JIX_SERVICE_ALL);
}

/* Timers: order, deletion, and handlers added by a running handler. */
struct TimerLog {
    std::string text;
    int follower = 0;
};

void LogA(ClientData c) { static_cast<TimerLog *>(c)->text += 'a'; }
void LogB(ClientData c) { static_cast<TimerLog *>(c)->text += 'b'; }
void LogFollower(ClientData c) { static_cast<TimerLog *>(c)->text += 'f'; }
void LogAndFollow(ClientData c) {
    TimerLog *log = static_cast<TimerLog *>(c);
    log->text += 's';
    log->follower = Jix_CreateTimerHandler(0, LogFollower, c);
}

void RunUntil(const std::string &want, const TimerLog &log) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (log.text != want && std::chrono::steady_clock::now() < deadline) {
        Jix_DoOneEvent(JIX_ALL_EVENTS);
    }
}

TEST_F(EventTest, TimersRunInOrderAndOnce) {
    TimerLog log;
    int b = Jix_CreateTimerHandler(10, LogB, &log);
    Jix_CreateTimerHandler(10, LogA, &log);
    Jix_CreateTimerHandler(10, LogB, &log);
    Jix_CreateTimerHandler(5, LogA, &log);
    Jix_DeleteTimerHandler(b);
    Jix_DeleteTimerHandler(b);      /* already gone: ignored */
    Jix_DeleteTimerHandler(987654); /* never issued: ignored */
    RunUntil("aab", log);
    EXPECT_EQ(log.text, "aab");
}

TEST_F(EventTest, TimerAddedByHandlerWaitsForNextEvent) {
    TimerLog log;
    Jix_CreateTimerHandler(0, LogAndFollow, &log);
    Jix_CreateTimerHandler(0, LogB, &log);
    RunUntil("sb", log);
    EXPECT_EQ(log.text, "sb"); /* the follower did not run in that event */
    RunUntil("sbf", log);
    EXPECT_EQ(log.text, "sbf");
}

/* Wake-ups from another thread: a source sees a flag the thread sets. */
std::atomic<int> threadFlag{0};

int FlagEventProc(Jix_Event *, int) { return 1; }

void FlagCheck(ClientData, int) {
    if (threadFlag.exchange(0) != 0) {
        Jix_Event *evPtr = reinterpret_cast<Jix_Event *>(Jix_Alloc(sizeof(Jix_Event)));
        evPtr->proc = FlagEventProc;
        Jix_QueueEvent(evPtr, JIX_QUEUE_TAIL);
    }
}

TEST_F(EventTest, ThreadAlertWakesABlockingPass) {
    Jix_ThreadId self = Jix_GetCurrentThread();
    Jix_CreateEventSource(nullptr, FlagCheck, nullptr);
    std::thread worker([self] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        threadFlag.store(1);
        Jix_ThreadAlert(self);
    });
    EXPECT_EQ(Jix_DoOneEvent(JIX_ALL_EVENTS), 1);
    worker.join();
    Jix_DeleteEventSource(nullptr, FlagCheck, nullptr);
    /* An unknown thread id is ignored. */
    Jix_ThreadAlert(reinterpret_cast<Jix_ThreadId>(static_cast<uintptr_t>(12345)));
}

int AsyncRan(ClientData clientData, Jix_Interp *, int code) {
    static_cast<std::atomic<int> *>(clientData)->store(1);
    return code;
}

TEST_F(EventTest, AsyncMarkFromAnotherThreadRunsTheHandler) {
    std::atomic<int> ran{0};
    Jix_AsyncHandler async = Jix_AsyncCreate(AsyncRan, &ran);
    std::thread worker([async] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        Jix_AsyncMark(async);
    });
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!ran.load() && std::chrono::steady_clock::now() < deadline) {
        Jix_DoOneEvent(JIX_ALL_EVENTS);
    }
    worker.join();
    EXPECT_EQ(ran.load(), 1);
    Jix_AsyncDelete(async);
}

/*
 * A driver that never reports readiness: a readable handler still fires
 * for input already in the channel's buffers, until it is consumed.
 */
struct SilentDriver {
    const char *data;
    int left;
};

int SilentInput(ClientData instanceData, char *buf, int toRead, int *errorCodePtr) {
    SilentDriver *d = static_cast<SilentDriver *>(instanceData);
    *errorCodePtr = 0;
    int n = toRead < d->left ? toRead : d->left;
    memcpy(buf, d->data, static_cast<size_t>(n));
    d->data += n;
    d->left -= n;
    return n;
}

int SilentClose(ClientData, Jix_Interp *) { return 0; }

Jix_ChannelType silentType = {"silent", nullptr, SilentClose, SilentInput,
                              nullptr,  nullptr, nullptr,     nullptr,
                              nullptr,  nullptr, nullptr};

TEST_F(EventTest, BufferedInputFiresTheChannelTimer) {
    static const char text[] = "one\ntwo\nthree\n";
    SilentDriver driver = {text, static_cast<int>(sizeof(text) - 1)};
    Jix_Channel chan = Jix_CreateChannel(&silentType, "silent0", &driver, JIX_READABLE);
    Jix_RegisterChannel(interp, chan);
    ASSERT_EQ(Jix_Eval(interp,
                       "set lines [list [gets silent0]]\n"
                       "fileevent silent0 readable {\n"
                       "  lappend lines [gets silent0]\n"
                       "  if {[llength $lines] == 3} {set done 1}\n"
                       "}\n"
                       "after 2000 {set done timeout}\n"
                       "vwait done\n"
                       "list $lines $done"),
              JIX_OK);
    EXPECT_EQ(Result(), "{one two three} 1");
    Jix_Eval(interp, "foreach id [after info] {after cancel $id}; close silent0");
}

/* Handlers that delete the next handler, or close the channel. */
struct HandlerCase {
    Jix_Channel chan;
    std::string log;
    bool closeIt;
};
HandlerCase *handlerCase;

void SecondHandler(ClientData, int) { handlerCase->log += '2'; }
void ThirdHandler(ClientData, int) { handlerCase->log += '3'; }
void FirstHandler(ClientData, int) {
    handlerCase->log += '1';
    if (handlerCase->closeIt) {
        Jix_Close(nullptr, handlerCase->chan);
    } else {
        Jix_DeleteChannelHandler(handlerCase->chan, SecondHandler, nullptr);
    }
}

TEST_F(EventTest, HandlersDeletedOrClosedDuringNotification) {
    for (bool closeIt : {false, true}) {
        SilentDriver driver = {"", 0};
        HandlerCase c = {Jix_CreateChannel(&silentType, "silent1", &driver, JIX_READABLE),
                         "", closeIt};
        handlerCase = &c;
        /* Newest first: 1, then 2, then 3. */
        Jix_CreateChannelHandler(c.chan, JIX_READABLE, ThirdHandler, nullptr);
        Jix_CreateChannelHandler(c.chan, JIX_READABLE, SecondHandler, nullptr);
        Jix_CreateChannelHandler(c.chan, JIX_READABLE, FirstHandler, nullptr);
        Jix_NotifyChannel(c.chan, JIX_READABLE);
        EXPECT_EQ(c.log, closeIt ? "1" : "13");
        if (!closeIt) {
            Jix_Close(nullptr, c.chan);
        }
    }
}

TEST_F(EventTest, FallbackReportWhenBgerrorIsMissingOrFails) {
    const struct {
        const char *setup;
        const char *want;
    } cases[] = {
        {"", "boom\n    while executing\n\"error boom\"\n    (\"after\" script)\n"},
        {"proc bgerror {m} {error worse}",
         "bgerror failed to handle background error.\n"
         "    Original error: boom\n"
         "    Error in bgerror: worse\n"},
    };
    Jix_Channel saved = Jix_GetStdChannel(JIX_STDERR);
    for (const auto &c : cases) {
        ASSERT_EQ(Jix_Eval(interp, c.setup), JIX_OK);
        Jix_Channel file = Jix_OpenFileChannel(interp, "event-stderr.tmp", "w+", 0644);
        ASSERT_NE(file, nullptr);
        Jix_SetChannelOption(nullptr, file, "-translation", "lf");
        Jix_SetStdChannel(file, JIX_STDERR);
        ASSERT_EQ(Jix_Eval(interp, "after 0 {error boom}; after 10 {set done 1}; vwait done"),
                  JIX_OK);
        Jix_SetStdChannel(saved, JIX_STDERR);
        Jix_Seek(file, 0, 0);
        Jix_DString ds;
        Jix_DStringInit(&ds);
        std::string got;
        while (Jix_Gets(file, &ds) >= 0) {
            got += std::string(Jix_DStringValue(&ds)) + "\n";
            Jix_DStringSetLength(&ds, 0);
        }
        Jix_DStringFree(&ds);
        Jix_Close(nullptr, file);
        EXPECT_EQ(got, c.want);
    }
}

TEST_F(EventTest, DeletingTheInterpreterFromItsOwnCallback) {
    Jix_Interp *other = Jix_CreateInterp();
    Jix_CreateObjCommand(
        other, "selfdestruct",
        [](ClientData, Jix_Interp *ip, int, Jix_Obj *const[]) {
            Jix_DeleteInterp(ip);
            return JIX_OK;
        },
        nullptr, nullptr);
    ASSERT_EQ(Jix_Eval(other, "after 0 {selfdestruct; error after-delete}; "
                              "after 0 {set x 1}; after 1000 {set y 1}; "
                              "after idle {set z 1}"),
              JIX_OK);
    /* Our own pending events are untouched by the other's deletion. */
    ASSERT_EQ(Jix_Eval(interp, "after 20 {set done 1}; vwait done"), JIX_OK);
    EXPECT_EQ(Var("done"), "1");
}

#ifdef _WIN32
TEST_F(EventTest, QuitMessageEndsVwaitAndStaysPosted) {
    PostQuitMessage(3);
    EXPECT_EQ(Jix_Eval(interp, "vwait never"), JIX_ERROR);
    EXPECT_EQ(Result(), "can't wait for variable \"never\":  would wait forever");
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(msg.wParam, 3u);
}

TEST_F(EventTest, ForeignMessageLoopServicesTimersThroughTheWindow) {
    Jix_SetServiceMode(JIX_SERVICE_ALL);
    ASSERT_NE(FindWindowA("JixNotifier", "JixNotifier"), nullptr);
    TimerLog log;
    Jix_CreateTimerHandler(10, LogA, &log);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    MSG msg;
    while (log.text.empty() && std::chrono::steady_clock::now() < deadline) {
        if (GetMessageA(&msg, nullptr, 0, 0) <= 0) {
            break;
        }
        DispatchMessageA(&msg);
    }
    EXPECT_EQ(log.text, "a");
    /* One more service with nothing left kills the window timer. */
    Jix_ServiceAll();
    Jix_SetServiceMode(JIX_SERVICE_NONE);
}
#else
/* A pipe: a partial line leaves the script quiet until more data comes. */
TEST_F(EventTest, PartialLineWaitsForMoreDataOnAPipe) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    Jix_Channel chan = Jix_MakeFileChannel(
        reinterpret_cast<ClientData>(static_cast<intptr_t>(fds[0])), JIX_READABLE);
    ASSERT_NE(chan, nullptr);
    Jix_RegisterChannel(interp, chan);
    Jix_SetVar(interp, "pipe", Jix_GetChannelName(chan), 0);
    ASSERT_EQ(write(fds[1], "par", 3), 3);
    ASSERT_EQ(Jix_Eval(interp,
                       "fconfigure $pipe -blocking 0\n"
                       "set calls 0; set got {}\n"
                       "fileevent $pipe readable {\n"
                       "  incr calls\n"
                       "  if {[gets $pipe line] >= 0} {set got $line; set done 1}\n"
                       "}\n"
                       "after 50 {set done quiet}\n"
                       "vwait done\n"
                       "list $calls $done"),
              JIX_OK);
    EXPECT_EQ(Result(), "1 quiet"); /* one call; the partial line waits */
    ASSERT_EQ(write(fds[1], "tial\n", 5), 5);
    ASSERT_EQ(Jix_Eval(interp, "vwait done; list $got $done"), JIX_OK);
    EXPECT_EQ(Result(), "partial 1");
    Jix_Eval(interp, "close $pipe");
    close(fds[1]);
}

TEST_F(EventTest, BackgroundCopyReportsWriteErrors) {
    if (access("/dev/full", W_OK) != 0) {
        GTEST_SKIP() << "no /dev/full";
    }
    ASSERT_EQ(Jix_Eval(interp,
                       "set in [open event-copy.tmp w+]\n"
                       "puts -nonewline $in [string repeat x 10000]; seek $in 0\n"
                       "set out [open /dev/full w]\n"
                       "fcopy $in $out -command {lappend result}\n"
                       "vwait result\n"
                       "close $in; catch {close $out}\n"
                       "set result"),
              JIX_OK);
    EXPECT_EQ(Result(), "0 {error writing \"" + Var("out") +
                            "\": no space left on device}");
}
#endif

} // namespace
