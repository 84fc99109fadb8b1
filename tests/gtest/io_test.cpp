/*
 * io_test.cpp --
 *
 *	Tests of channels: the POSIX error vocabulary, the generic layer over
 *	a scripted in-memory driver (translation, end-of-file character,
 *	encodings, buffering, blocking, options, registration, close
 *	callbacks, stacking, standard channels), and the file driver and
 *	channel commands on real files in a fresh temporary directory.
 */

#include "jixtest.h"

#include <ctype.h>
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#ifdef _WIN32
#include <direct.h>
#include <windows.h>
#include <winioctl.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

/* What differs between the builds by nature. */
#ifdef _WIN32
#define JIX_TEST_PLATFORM_EOL "crlf"
// The line end that puts writes on a channel whose output translation was left at the platform
// default. Tests that set no -translation append this when they compare driver or file bytes.
#define JIX_TEST_PLATFORM_NL "\r\n"
#define JIX_TEST_EOF_CHAR "\x1a"
#else
#define JIX_TEST_PLATFORM_EOL "lf"
#define JIX_TEST_PLATFORM_NL "\n"
// The default input end-of-file character, written as a list element the way fconfigure prints it.
// An empty element prints as {}, so the default pair on a read-write file reads back as "{} {}".
#define JIX_TEST_EOF_CHAR "{}"
#endif

namespace {

/* ------------------------------------------------------------------------
 * A scripted driver: input comes in the given pieces (a piece marked
 * `eagain` says "nothing now"), then end of file; every output call is
 * recorded.
 */

struct Piece {
    // The bytes that one driver read can deliver. What a call does not take stays here for the
    // next call.
    std::string data;
    bool eagain = false;
};

// The state behind one memory channel, passed to the driver procedures as their ClientData. The
// test owns it, so it must outlive the channel: MemClose still uses it for logging and does not
// free it.
struct MemDriver {
    std::deque<Piece> input;
    std::vector<std::string> writes;
    // Counts down in MemOutput. With 1, the next output call fails with JIX_EAGAIN and the one
    // after it succeeds.
    int writeEagain = 0; /* output calls that say EAGAIN first */
    int blockMode = JIX_MODE_BLOCKING;
    // Moves in MemSeek but not in MemInput or MemOutput, so a test that needs a realistic position
    // after a read has to set it by hand, as TellCountsBufferedData does.
    int seekPos = 0;
    std::vector<std::string> *log = nullptr;
    std::string name = "mem";
    // When set, output goes upper-cased to this channel instead of being recorded in writes. It
    // can be filled in only after Jix_StackChannel has created the lower layer.
    Jix_Channel below = nullptr; /* for a stacked layer */
    bool upcase = false;
};

int MemBlockMode(ClientData cd, int mode) {
    static_cast<MemDriver *>(cd)->blockMode = mode;
    return 0;
}

int MemClose(ClientData cd, Jix_Interp *) {
    MemDriver *d = static_cast<MemDriver *>(cd);
    if (d->log != nullptr) {
        d->log->push_back("close " + d->name);
    }
    return 0;
}

// Serves at most one piece per call, so the piece boundaries a test chooses are the read
// boundaries the generic layer sees. Asked for 10 bytes with a 12-byte piece in front, it returns
// 10 and leaves 2 for the next call. Zero means end of file and -1 with JIX_EAGAIN means nothing
// for now.
int MemInput(ClientData cd, char *buf, int toRead, int *errorCodePtr) {
    MemDriver *d = static_cast<MemDriver *>(cd);
    // An empty queue is end of file, not "would block". A test that wants the channel to block
    // must queue an eagain piece after its data.
    if (d->input.empty()) {
        return 0;
    }
    Piece &p = d->input.front();
    if (p.eagain) {
        d->input.pop_front();
        *errorCodePtr = JIX_EAGAIN;
        return -1;
    }
    int n = std::min<int>(toRead, static_cast<int>(p.data.size()));
    memcpy(buf, p.data.data(), static_cast<size_t>(n));
    p.data.erase(0, static_cast<size_t>(n));
    if (p.data.empty()) {
        d->input.pop_front();
    }
    return n;
}

// One recorded entry stands for one output call, which lets tests see where the generic layer cut
// its buffers. The EAGAIN branch comes first and takes nothing, so the caller must offer the same
// bytes again.
int MemOutput(ClientData cd, const char *buf, int toWrite, int *errorCodePtr) {
    MemDriver *d = static_cast<MemDriver *>(cd);
    if (d->writeEagain > 0) {
        d->writeEagain--;
        *errorCodePtr = JIX_EAGAIN;
        return -1;
    }
    // The explicit length keeps NUL bytes, which two-byte encodings produce for plain letters.
    std::string data(buf, static_cast<size_t>(toWrite));
    if (d->below != nullptr) {
        for (char &c : data) {
            c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
        }
        // The lower channel buffers in its own right, so these bytes reach the bottom driver when
        // that channel flushes or closes, not necessarily now.
        return Jix_Write(d->below, data.data(), toWrite);
    }
    d->writes.push_back(data);
    return toWrite;
}

// Mode 0 is absolute and every other mode counts from seekPos, so seeking from the end is not
// modelled. The input queue is left alone: a seek does not bring back bytes already read, and
// tests feed new pieces around it.
int MemSeek(ClientData cd, long offset, int mode, int *) {
    MemDriver *d = static_cast<MemDriver *>(cd);
    d->seekPos = (mode == 0) ? static_cast<int>(offset)
                             : d->seekPos + static_cast<int>(offset);
    return d->seekPos;
}

// No events are ever delivered for a memory channel. A test that needs a background flush has to
// call JixFlushChannel itself.
void MemWatch(ClientData, int) {}

// There is no operating system handle behind a memory channel, so the request is refused and the
// output pointer cleared.
int MemGetHandle(ClientData, int, ClientData *handlePtr) {
    *handlePtr = nullptr;
    return JIX_ERROR;
}

// The slots are positional and must stay in the order Jix_ChannelType declares them. The table
// holds no state of its own, so all memory channels, stacked layers included, can share it.
Jix_ChannelType memType = {
    "mem",     MemBlockMode, MemClose,   MemInput, MemOutput, MemSeek,
    nullptr,   nullptr,      MemWatch,   MemGetHandle, nullptr,
};

// Joins the output calls and thereby hides where one ended and the next began. Tests that care
// about the boundaries look at writes directly.
std::string AllWrites(const MemDriver &d) {
    std::string s;
    for (const std::string &w : d.writes) {
        s += w;
    }
    return s;
}

/* An interpreter with a read-write memory channel "mem0" registered. */
class IoMemTest : public InterpTest {
  protected:
    void SetUp() override {
        InterpTest::SetUp();
        chan = Jix_CreateChannel(&memType, "mem0", &driver,
                                 JIX_READABLE | JIX_WRITABLE);
        // Registration has to come before Set, because fconfigure finds the channel by its name in
        // the interpreter.
        Jix_RegisterChannel(interp, chan);
        // Fixes translation and encoding so that expected bytes are the same on each platform.
        // Tests that want something else override it.
        Set("-translation lf -encoding identity");
    }
    void TearDown() override {
        if (chan != nullptr) {
            // Drops the interpreter's reference before the base class teardown and while driver, a
            // member of this fixture, still exists, since closing calls back into it.
            Jix_UnregisterChannel(interp, chan);
        }
        InterpTest::TearDown();
    }

    // Takes C strings, so a piece ends at its first NUL. Tests with NUL bytes in the data push a
    // std::string with an explicit length instead.
    void Feed(std::initializer_list<const char *> pieces) {
        for (const char *p : pieces) {
            driver.input.push_back({p, false});
        }
    }
    void FeedEagain() { driver.input.push_back({"", true}); }
    void Set(const std::string &options) {
        // A failed ASSERT leaves just this helper; the calling test runs on with the failure
        // recorded.
        ASSERT_EQ(JIX_OK, Eval("fconfigure mem0 " + options)) << Result();
    }
    int Eval(const std::string &script) {
        return Jix_Eval(interp, script.c_str());
    }
    std::string EvalOk(const std::string &script) {
        // The script runs in a statement of its own so that Result() in the failure message is
        // read after it. On failure the error text is returned, and the caller's comparison then
        // usually fails as well.
        int code = Eval(script);
        EXPECT_EQ(JIX_OK, code) << script << ": " << Result();
        return Result();
    }
    std::string EvalError(const std::string &script) {
        EXPECT_EQ(JIX_ERROR, Eval(script)) << script;
        return Result();
    }

    MemDriver driver;
    Jix_Channel chan = nullptr;
};

/* ------------------------------------------------------------------------
 * The POSIX vocabulary.
 */

struct ErrnoCase {
    // The library's own error number, which need not equal the host's errno value for the same
    // name.
    int value;
    const char *id;
    const char *message;
};

// The last three rows use numbers that have no table entry; for them the id and the message are
// both "unknown error". The large and the negative number check that lookup does not depend on a
// small dense range.
constexpr ErrnoCase kErrnoCases[] = {
    {1, "EPERM", "not owner"},
    {2, "ENOENT", "no such file or directory"},
    {11, "EAGAIN", "resource temporarily unavailable"},
    {14, "EFAULT", "bad address in system call argument"},
    {36, "EDEADLK", "resource deadlock avoided"},
    {38, "ENAMETOOLONG", "file name too long"},
    {41, "ENOTEMPTY", "directory not empty"},
    {99, "ENOPROTOOPT", "bad proocol option"},
    {120, "EPROTONOSUPPORT", "protocol not suppored"},
    {143, "ESHUTDOWN", "can't send afer socket shutdown"},
    {151, "ESTALE", "stale remote file handle"},
    {10036, "EINPROGRESS", "operation now in progress"},
    {-1030507, "ENOTSUP", "operation not supported"},
    {15, "unknown error", "unknown error"},
    {26, "unknown error", "unknown error"},
    {100000, "unknown error", "unknown error"},
};

TEST(IoPosix, NamesAndMessagesRoundTrip) {
    for (const ErrnoCase &c : kErrnoCases) {
        // Jix_ErrnoId takes no argument and reports on the current error, so the number must be
        // set first. Jix_ErrnoMsg is handed the number directly.
        Jix_SetErrno(c.value);
        EXPECT_EQ(c.value, Jix_GetErrno()) << c.value;
        EXPECT_STREQ(c.id, Jix_ErrnoId()) << c.value;
        EXPECT_STREQ(c.message, Jix_ErrnoMsg(c.value)) << c.value;
    }
}

TEST(IoPosix, EveryTableEntryNamesItself) {
#define CHECK_ENTRY(value, name, message)                                      \
    Jix_SetErrno(value);                                                       \
    EXPECT_STREQ(#name, Jix_ErrnoId());                                        \
    EXPECT_STREQ(message, Jix_ErrnoMsg(value));
    // The table macro expands its argument once per entry, so an entry added to the table is
    // checked here without touching this test. The # operator turns the entry's name into the
    // string it is expected to report.
    JIX_POSIX_ERROR_TABLE(CHECK_ENTRY)
#undef CHECK_ENTRY
}

#ifndef _WIN32
TEST(IoPosix, NativeErrnoReadsInTableNumbers) {
    struct Native {
        int native;
        int posix;
    };
    const Native cases[] = {{ENAMETOOLONG, 38}, {ENOTEMPTY, 41},
                            {ECONNREFUSED, 146}, {EINPROGRESS, 10036},
                            {EACCES, 13}};
    for (const Native &c : cases) {
        // Writes the host's errno directly, going round Jix_SetErrno, to show that Jix_GetErrno
        // maps native numbers. On Linux ENAMETOOLONG is 36, which must read as 38 here, since 36
        // in this table is EDEADLK; EACCES is 13 on both sides.
        errno = c.native;
        EXPECT_EQ(c.posix, Jix_GetErrno()) << c.native;
    }
}
#endif

TEST_F(InterpTest, IoPosixErrorSetsErrorCode) {
    Jix_SetErrno(JIX_EACCES);
    EXPECT_STREQ("permission denied", Jix_PosixError(interp));
    // errorCode is a three-element list. The message contains a space and is therefore braced.
    EXPECT_EQ("POSIX EACCES {permission denied}", Var("errorCode"));
}

TEST(IoPosix, Signals) {
    EXPECT_STREQ("SIGINT", Jix_SignalId(SIGINT));
    EXPECT_STREQ("interrupt", Jix_SignalMsg(SIGINT));
    EXPECT_STREQ("SIGSEGV", Jix_SignalId(SIGSEGV));
    EXPECT_STREQ("software termination signal", Jix_SignalMsg(SIGTERM));
    EXPECT_STREQ("SIGABRT", Jix_SignalMsg(SIGABRT));
    EXPECT_STREQ("unknown signal", Jix_SignalId(12345));
    EXPECT_STREQ("unknown signal", Jix_SignalMsg(12345));
}

/* ------------------------------------------------------------------------
 * Input translation and the end-of-file character.
 */

struct LineCase {
    const char *translation;
    // Each element becomes one driver read, so a line end can be cut in two between elements.
    std::vector<const char *> pieces;
    std::vector<std::string> lines;
};

TEST_F(IoMemTest, LinesByTranslation) {
    // In {"x\r", "\r\n"} under auto, the first CR ends "x"; the next read starts with CR, not LF,
    // so it is a new line end that swallows its own LF and gives an empty line. In {"a\r",
    // "\nb\r"} under crlf, the CR closing the first read cannot be judged until the LF arrives,
    // while the CR at end of file has no partner and stays in the line as "b\r".
    const LineCase cases[] = {
        {"auto", {"a\r\nb\rc\n"}, {"a", "b", "c"}},
        /* A CR ending one read and an LF starting the next: one line end. */
        {"auto", {"a\r", "\nb\n"}, {"a", "b"}},
        {"auto", {"x\r", "\r\n"}, {"x", ""}},
        {"crlf", {"a\rb\r\n"}, {"a\rb"}},
        {"crlf", {"a\r", "\nb\r"}, {"a", "b\r"}},
        {"cr", {"a\rb\nc\r"}, {"a", "b\nc"}},
        {"lf", {"a\r\nb"}, {"a\r", "b"}},
    };
    for (const LineCase &c : cases) {
        driver.input.clear();
        for (const char *p : c.pieces) {
            driver.input.push_back({p, false});
        }
        Jix_Seek(chan, 0, 0); /* forget end of file and state */
        Set(std::string("-translation ") + c.translation);
        std::vector<std::string> got;
        for (;;) {
            Jix_Obj *line = Jix_NewObj();
            Jix_IncrRefCount(line);
            // The count is in characters without the line end, so an empty line gives 0 and is
            // still a line. A negative count ends the loop.
            int n = Jix_GetsObj(chan, line);
            if (n >= 0) {
                got.push_back(Str(line));
                EXPECT_EQ(n, Jix_GetCharLength(line));
            }
            Jix_DecrRefCount(line);
            if (n < 0) {
                break;
            }
        }
        EXPECT_EQ(c.lines, got) << c.translation << " " << c.pieces[0];
        // Confirms that the loop ended at end of file and not because of an error or a blocked
        // read.
        EXPECT_TRUE(Jix_Eof(chan));
    }
}

// The input "a\r\nb\rc\n\r" under auto has four line ends: CR LF, a lone CR, a lone LF and a CR at
// end of file with nothing after it. Under crlf the lone CRs are data, so the last byte read is
// still "\r".
TEST_F(IoMemTest, ReadTranslatesLikeGets) {
    struct ReadCase {
        const char *translation;
        const char *input;
        const char *text;
    } cases[] = {
        {"auto", "a\r\nb\rc\n\r", "a\nb\nc\n\n"},
        {"crlf", "a\r\nb\rc\r", "a\nb\rc\r"},
        {"cr", "a\rb\n", "a\nb\n"},
        {"lf", "a\r\n", "a\r\n"},
    };
    for (const ReadCase &c : cases) {
        driver.input.clear();
        driver.input.push_back({c.input, false});
        Jix_Seek(chan, 0, 0);
        Set(std::string("-translation ") + c.translation);
        EXPECT_EQ(c.text, EvalOk("read mem0")) << c.translation;
        /* The raw byte path agrees. */
        driver.input.push_back({c.input, false});
        // The seek clears the end of file left by the previous read; without it the newly queued
        // input would not be reached. The translation set above stays in force.
        Jix_Seek(chan, 0, 0);
        char buf[64];
        int n = Jix_Read(chan, buf, sizeof(buf));
        // Jix_Read fills a plain byte buffer and its count gives the length, so the string is
        // built from n and not from a terminator.
        EXPECT_EQ(c.text, std::string(buf, static_cast<size_t>(n)));
    }
}

// The end-of-file character sits at the end of the first piece, so "def\n" must stay hidden
// however often the channel is read. The state is sticky: a second read gives an empty string and
// gets answers -1 without going further.
TEST_F(IoMemTest, EofCharStopsInput) {
    Feed({"abc\x1a", "def\n"});
    Set("-eofchar \x1a");
    EXPECT_EQ("abc", EvalOk("read mem0"));
    EXPECT_EQ("1", EvalOk("eof mem0"));
    EXPECT_EQ("", EvalOk("read mem0"));
    EXPECT_EQ("-1", EvalOk("gets mem0 line"));
    /* A seek forgets it; so does another end-of-file character. */
    Jix_Seek(chan, 0, 0);
    EXPECT_EQ("0", EvalOk("eof mem0"));
    driver.input.clear();
    Feed({"x\x1ay"});
    EXPECT_EQ("x", EvalOk("gets mem0"));
    Set("-eofchar {}");
    // The character was left in the input and not consumed when it stopped gets. Once it is no
    // longer special, it comes back as ordinary data in front of "y".
    EXPECT_EQ("\x1ay", EvalOk("read mem0"));
}

TEST_F(IoMemTest, ReadCountsAndNonewline) {
    Feed({"abcdef\n\n"});
    // A count of zero returns an empty string and takes nothing, as the "ab" of the next read
    // shows.
    EXPECT_EQ("", EvalOk("read mem0 0"));
    EXPECT_EQ("ab", EvalOk("read mem0 2"));
    // One newline is dropped, not all of them: "cdef\n\n" becomes "cdef\n".
    EXPECT_EQ("cdef\n", EvalOk("read -nonewline mem0"));
    Feed({"xy\n"});
    Jix_Seek(chan, 0, 0);
    EXPECT_EQ("xy", EvalOk("read mem0 nonewline"));
    /* A huge count reads what there is. */
    Feed({"tail"});
    Jix_Seek(chan, 0, 0);
    EXPECT_EQ("tail", EvalOk("read mem0 2147483647"));
}

TEST_F(IoMemTest, GetsIntoVariable) {
    Feed({"one\n"});
    EXPECT_EQ("3", EvalOk("gets mem0 v"));
    EXPECT_EQ("one", Var("v"));
    EXPECT_EQ("-1", EvalOk("gets mem0 v"));
    // At end of file the variable is set to the empty string instead of keeping "one". Without a
    // variable, end of file and an empty line look the same, and a script needs eof to tell them
    // apart.
    EXPECT_EQ("", Var("v"));
    EXPECT_EQ("", EvalOk("gets mem0"));
}

TEST_F(IoMemTest, UngetsPushesBack) {
    Feed({"world\n"});
    // Pushed-back bytes are read before the driver's, so they join with its first piece into a
    // single line. The return value is the number of bytes pushed.
    EXPECT_EQ(6, Jix_Ungets(chan, "hello ", 6, 0));
    EXPECT_EQ("hello world", EvalOk("gets mem0"));
    EXPECT_EQ(1, Jix_Ungets(chan, "!", 1, 1));
    EXPECT_EQ("!", EvalOk("read mem0"));
}

/* ------------------------------------------------------------------------
 * Blocking.
 */

TEST_F(IoMemTest, NonBlockingGetsWaitsForWholeLine) {
    Set("-blocking 0");
    EXPECT_EQ(JIX_MODE_NONBLOCKING, driver.blockMode);
    Feed({"par"});
    FeedEagain();
    Feed({"tial\n"});
    // There is one EAGAIN piece but two gets calls answer -1. The short read of "par" already ends
    // the first call, and the EAGAIN ends the second; the third gets "tial\n" and returns 7, the
    // length of "partial". The three bytes must stay buffered in between, since a partial line is
    // not handed out.
    EXPECT_EQ("-1", EvalOk("gets mem0 line"));
    EXPECT_EQ("1", EvalOk("fblocked mem0"));
    EXPECT_EQ(3, Jix_InputBuffered(chan));
    EXPECT_EQ("-1", EvalOk("gets mem0 line"));
    EXPECT_EQ("7", EvalOk("gets mem0 line"));
    EXPECT_EQ("partial", Var("line"));
    EXPECT_EQ("0", EvalOk("fblocked mem0"));
}

TEST_F(IoMemTest, NonBlockingReadReturnsWhatThereIs) {
    Set("-blocking 0");
    Feed({"abc"});
    // Separates the data from the empty queue, which MemInput would report as end of file; the eof
    // check below expects 0.
    FeedEagain();
    EXPECT_EQ("abc", EvalOk("read mem0"));
    EXPECT_EQ("1", EvalOk("fblocked mem0"));
    EXPECT_EQ("0", EvalOk("eof mem0"));
    EXPECT_EQ("0", EvalOk("fconfigure mem0 -blocking"));
}

/* ------------------------------------------------------------------------
 * Encodings.
 */

TEST_F(IoMemTest, Utf8CharacterSplitAcrossReads) {
    Set("-encoding utf-8");
    // The two bytes of one character arrive in different reads. The literal is written in two
    // parts because "b" is a hex digit and would otherwise be taken into the \xA9 escape.
    Feed({"a\xC3", "\xA9" "b"});
    Jix_Obj *objPtr = Jix_NewObj();
    Jix_IncrRefCount(objPtr);
    // A count of -1 reads to end of file. The result is in characters: 3, although 4 bytes came
    // in.
    EXPECT_EQ(3, Jix_ReadChars(chan, objPtr, -1, 0));
    EXPECT_EQ("a\xC3\xA9" "b", Str(objPtr));
    Jix_DecrRefCount(objPtr);

    /* Across two buffers: the character's start moves into the next one. */
    Jix_Seek(chan, 0, 0);
    Set("-buffersize 10");
    // Nine digits and \xE2 are exactly 10 bytes, so the first byte of a three-byte character is
    // the last one that fits in the buffer.
    Feed({"123456789\xE2", "\x82\xAC\n"});
    EXPECT_EQ("123456789\xE2\x82\xAC", EvalOk("gets mem0"));
    Jix_Seek(chan, 0, 0);
    // Now two of the character's three bytes end the 10-byte buffer. Reading 9 characters takes
    // eight digits and the completed character, and "z" must remain for the next read.
    Feed({"12345678\xE2\x82", "\xACz"});
    EXPECT_EQ("12345678\xE2\x82\xAC", EvalOk("read mem0 9"));
    EXPECT_EQ("z", EvalOk("read mem0"));
}

// Counts are in characters after translation. The first two characters are 3 bytes; the next two,
// "\nb", are also 3 bytes because CR LF counts as one character.
TEST_F(IoMemTest, Utf8CountedRead) {
    Set("-encoding utf-8 -translation crlf");
    Feed({"\xC3\xA9" "a\r\nb\xE2\x82\xAC"});
    EXPECT_EQ("\xC3\xA9" "a", EvalOk("read mem0 2"));
    EXPECT_EQ("\nb", EvalOk("read mem0 2"));
    EXPECT_EQ("\xE2\x82\xAC", EvalOk("read mem0"));
}

// Reading one character at a time puts a call boundary inside each line end. Under auto, the CR
// after "b" is returned as "\n" at once, and the channel must remember to drop the LF that opens
// the next piece. Under crlf, the CR after "b" can be returned only after the next byte turns out
// to be "c".
TEST_F(IoMemTest, CountedReadsAcrossLineEnds) {
    struct Case {
        const char *translation;
        const char *encoding;
        std::vector<const char *> pieces;
        std::vector<std::string> chars;
    } cases[] = {
        {"auto", "identity", {"a\r\nb\r", "\nc"}, {"a", "\n", "b", "\n", "c"}},
        {"crlf", "identity", {"a\r", "\nb\r", "c"}, {"a", "\n", "b", "\r", "c"}},
        {"auto", "utf-8", {"\xC3\xA9\r", "\n\xE2\x82\xAC"},
         {"\xC3\xA9", "\n", "\xE2\x82\xAC"}},
    };
    for (const Case &c : cases) {
        driver.input.clear();
        for (const char *p : c.pieces) {
            driver.input.push_back({p, false});
        }
        Jix_Seek(chan, 0, 0);
        Set(std::string("-translation ") + c.translation + " -encoding " +
            c.encoding);
        std::vector<std::string> got;
        // One read more than there are characters, to check that nothing but an empty string
        // follows the last one.
        for (size_t k = 0; k < c.chars.size() + 1; k++) {
            got.push_back(EvalOk("read mem0 1"));
        }
        std::vector<std::string> want = c.chars;
        want.push_back("");
        EXPECT_EQ(want, got) << c.translation << " " << c.encoding;
    }
    /* A line read after a counted read that ended in CR drops the LF. */
    driver.input.clear();
    driver.input.push_back({"x\r\ny\n", false});
    Jix_Seek(chan, 0, 0);
    Set("-translation auto -encoding identity");
    EXPECT_EQ("x\n", EvalOk("read mem0 2"));
    EXPECT_EQ("y", EvalOk("gets mem0"));
}

/* The translation of a whole text, the slow and obvious way. */
std::string ReferenceTranslation(const std::string &in, const char *mode) {
    std::string out;
    for (size_t i = 0; i < in.size(); i++) {
        char c = in[i];
        // True only when an LF really follows. A CR at the very end of the text is therefore a
        // line end under auto and cr, and plain data under crlf.
        bool crlf = (c == '\r' && i + 1 < in.size() && in[i + 1] == '\n');
        if (strcmp(mode, "auto") == 0 && c == '\r') {
            out += '\n';
            // Adds 1 when an LF follows, which skips it. "\r\r\n" thus becomes "\n\n" under auto,
            // while under crlf the first CR is kept and the result is "\r\n".
            i += crlf;
        } else if (strcmp(mode, "crlf") == 0 && crlf) {
            out += '\n';
            i++;
        } else if (strcmp(mode, "cr") == 0 && c == '\r') {
            out += '\n';
        } else {
            out += c;
        }
    }
    return out;
}

/*
 * Random texts in random pieces through small buffers: reading all at
 * once, in random counts and (for lf and auto) by lines must agree with
 * the reference and with each other, whatever the splits.
 */
TEST_F(IoMemTest, RandomSplitsAgree) {
    static const char *const atoms[] = {"a", "b", "\r", "\n", "\r\n",
                                        "\xC3\xA9", "\xE2\x82\xAC"};
    static const char *const modes[] = {"auto", "lf", "cr", "crlf"};
    static const char *const encodings[] = {"utf-8", "identity"};
    uint32_t seed = 2024;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    for (int round = 0; round < 300; round++) {
        std::string text;
        int atomsInText = 1 + static_cast<int>(next(60));
        for (int k = 0; k < atomsInText; k++) {
            text += atoms[next(7)];
        }
        const char *mode = modes[next(4)];
        const char *encoding = encodings[next(2)];
        std::string expected = ReferenceTranslation(text, mode);
        auto feed = [&]() {
            driver.input.clear();
            for (size_t pos = 0; pos < text.size();) {
                size_t n = 1 + next(9);
                driver.input.push_back({text.substr(pos, n), false});
                pos += n;
            }
            Jix_Seek(chan, 0, 0);
            char options[128];
            snprintf(options, sizeof(options),
                     "-translation %s -encoding %s -buffersize %u", mode,
                     encoding, 10 + next(8));
            Set(options);
        };
        std::string context = std::string(mode) + " " + encoding + " round " +
                              std::to_string(round);

        feed();
        EXPECT_EQ(expected, EvalOk("read mem0")) << context;

        feed();
        std::string pieces;
        for (int guard = 0; guard < 1000; guard++) {
            std::string script = "read mem0 ";
            script += std::to_string(1 + next(5));
            std::string part = EvalOk(script);
            if (part.empty()) {
                break;
            }
            pieces += part;
        }
        EXPECT_EQ(expected, pieces) << context;

        if (strcmp(mode, "lf") == 0 || strcmp(mode, "auto") == 0) {
            feed();
            std::string joined;
            while (EvalOk("gets mem0 line") != "-1") {
                joined += Var("line") + "\n";
            }
            std::string want = expected;
            if (!want.empty() && want.back() != '\n') {
                want += '\n';
            }
            EXPECT_EQ(want, joined) << context;
        }
    }
}

/*
 * Lines and whole reads agree whatever the bytes: gets must use up
 * exactly the raw bytes of each line, so that the lines it gives, each
 * followed by a line end, are the text read gives for the same input (up
 * to a line end after the last line).
 */
class IoAgreeTest : public IoMemTest {
  protected:
    void Load(const std::string &bytes, size_t pieceSize,
              const std::string &options) {
        driver.input.clear();
        for (size_t pos = 0; pos < bytes.size(); pos += pieceSize) {
            driver.input.push_back({bytes.substr(pos, pieceSize), false});
        }
        Jix_Seek(chan, 0, 0);
        Set(options); /* also starts the encoding afresh */
    }
    std::string ReadAll() {
        ObjRef objPtr(Jix_NewObj());
        EXPECT_LE(0, Jix_ReadChars(chan, objPtr, -1, 0));
        return Str(objPtr) + (Jix_Eof(chan) ? "" : "<not at end>");
    }
    /*
     * Every line, each with "\n" after it; a count that is not the line's
     * or a last line not at the end of the data shows as "<...>".
     */
    std::string GetsAll() {
        std::string joined;
        for (int guard = 0; guard < 10000; guard++) {
            ObjRef line(Jix_NewObj());
            int n = Jix_GetsObj(chan, line);
            if (n < 0) {
                if (!Jix_Eof(chan)) {
                    joined += "<not at end>";
                }
                break;
            }
            if (n != Jix_GetCharLength(line)) {
                joined += "<count " + std::to_string(n) + ">";
            }
            joined += Str(line) + "\n";
        }
        return joined;
    }
    /*
     * Compares the two readings of the bytes under the options. Where LF
     * is always a line end (lf, auto), the text must end in one exactly
     * when the lines do; elsewhere a line may itself end in LF.
     */
    void Agree(const std::string &bytes, size_t pieceSize,
               const std::string &options, bool lfEndsLines) {
        Load(bytes, pieceSize, options);
        std::string want = ReadAll();
        Load(bytes, pieceSize, options);
        std::string got = GetsAll();
        bool lastLineEnded = want.empty() || want.back() == '\n';
        if (got != want + (lastLineEnded ? "" : "\n") &&
            (lfEndsLines || got != want + "\n")) {
            failures++;
            ADD_FAILURE() << options << " pieces of " << pieceSize
                          << "\n  bytes: " << Hex(bytes)
                          << "\n  read:  " << Hex(want)
                          << "\n  gets:  " << Hex(got) << " " << got;
        }
    }
    static std::string Hex(const std::string &s) {
        std::string out;
        char buf[4];
        for (unsigned char c : s) {
            snprintf(buf, sizeof(buf), "%02x", c);
            out += buf;
        }
        return out;
    }
    void AgreeEverywhere(const std::string &bytes) {
        static const char *const encodings[] = {
            "binary",    "identity", "utf-8",  "unicode",    "iso8859-1",
            "cp1252",    "shiftjis", "euc-jp", "iso2022-jp", "big5"};
        static const char *const translations[] = {"lf", "auto", "crlf", "cr"};
        for (const char *encoding : encodings) {
            for (const char *translation : translations) {
                for (const char *eofChar : {"{}", "\x1a"}) {
                    std::string options = std::string("-encoding ") + encoding +
                                          " -translation " + translation +
                                          " -eofchar " + eofChar;
                    bool lfEndsLines = strcmp(translation, "lf") == 0 ||
                                       strcmp(translation, "auto") == 0;
                    Agree(bytes, bytes.size() + 1,
                          options + " -buffersize 4096", lfEndsLines);
                    Agree(bytes, 1, options + " -buffersize 10", lfEndsLines);
                    Agree(bytes, 7, options + " -buffersize 12", lfEndsLines);
                    if (failures > 20) {
                        return;
                    }
                }
            }
        }
    }
    int failures = 0;
};

TEST_F(IoAgreeTest, GetsUsesExactlyTheBytesOfTheLine) {
    const std::string cases[] = {
        "caf\xE9\nnext line\n",
        std::string("\n\xE2\na\x82\x1A"),
        "\xE2\x82\n\xAC\n",
        "\xC3\n\xA9\n",
        "\xF0\x9F\x98\x80\nx\n",
        std::string("\xC0\x80\n\0\n", 5),
        "\xED\xA0\x80\n\xE0\x80\x80\n",
        "a\r\n\xE9\r\n\xE9\rb\r",
        "\xE9\xE9\xE9\n\xE9",
        "\x82\n\x82\r\n\x81\x40\n",
        "\x8E\n\x8F\xA1\n\xA1\n",
        "\x1B$B\x30\x21\n\x1B(Bx\n\x1B$",
        "\x1B\n\x1B(\n",
        /* Invalid bytes on both sides of the 30-byte pieces of a line. */
        std::string(28, 'x') + "\xE2\x82\n" + std::string(29, 'y') + "\xE9\n" +
            std::string(30, 'z') + "\xC3\n",
        std::string(29, 'x') + "\r\n" + std::string(27, 'y') + "\xE2\x82\xAC\r",
    };
    for (const std::string &bytes : cases) {
        AgreeEverywhere(bytes);
    }
}

TEST_F(IoAgreeTest, RandomBytes) {
    static const char tricky[] = "\n\r\x1A\x1B$(B\x80\x82\x8E\xA1\xC3\xE2\xE9\xED\xF0\xFF\x00";
    uint32_t seed = 14;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    for (int round = 0; round < 60 && failures <= 20; round++) {
        std::string bytes;
        for (uint32_t k = 0, n = next(70); k < n; k++) {
            bytes += next(3) == 0 ? static_cast<char>('a' + next(26))
                                  : tricky[next(sizeof(tricky) - 1)];
        }
        AgreeEverywhere(bytes);
    }
}

/*
 * After a change of encoding in the middle of the data the rest of the
 * text up to the end-of-file character is the next line, and then the
 * channel is at its end; the start of a character just before that
 * character can never be completed and goes. An error number left over
 * from elsewhere is never reported as the reason for anything.
 */
TEST_F(IoMemTest, EncodingSwitchBeforeEofChar) {
    struct Case {
        std::string bytes;
        std::vector<std::string> utf8Lines; /* read before the switch */
        const char *rest;                   /* the line after it */
    } cases[] = {
        {"\n\xE2\na\x82\x1A", {"", "\xC3\xA2"}, "\xE8\x89\xA1"},
        {"x\nab\x82\x1Azz", {"x"}, "\xE6\x89\xA1"},
        {"x\n\x82\x1A", {"x"}, nullptr},
    };
    for (const Case &c : cases) {
        driver.input.clear();
        driver.input.push_back({c.bytes, false});
        Jix_Seek(chan, 0, 0);
        Set("-eofchar \x1a -translation lf -encoding utf-8");
        for (const std::string &line : c.utf8Lines) {
            Jix_SetErrno(JIX_ENOTTY);
            EXPECT_EQ(line, EvalOk("gets mem0"));
        }
        Set("-encoding unicode");
        Jix_SetErrno(JIX_ENOTTY);
        if (c.rest != nullptr) {
            EXPECT_EQ(c.rest, EvalOk("gets mem0"));
        }
        Jix_SetErrno(JIX_ENOTTY);
        EXPECT_EQ("-1 {} 1", EvalOk("list [gets mem0 line] $line [eof mem0]"));
    }
}

/*
 * The limit of a value: a read whose text or bytes would be longer fails
 * with the limit's message and never wraps a count or writes past its
 * room. The limit is lowered here so that little data reaches it.
 */
class IoLimitTest : public IoMemTest {
  protected:
    static constexpr int kLimit = 100000;
    void SetUp() override {
        IoMemTest::SetUp();
        JixSetChannelValueLimit(kLimit);
    }
    void TearDown() override {
        JixSetChannelValueLimit(0);
        IoMemTest::TearDown();
    }
    void Load(const std::string &bytes, const std::string &options) {
        driver.input.clear();
        for (size_t pos = 0; pos < bytes.size(); pos += 7000) {
            driver.input.push_back({bytes.substr(pos, 7000), false});
        }
        Jix_Seek(chan, 0, 0);
        Set("-translation lf -encoding identity " + options);
    }
};

constexpr char kTooLarge[] =
    "error reading \"mem0\": max size for a Jix value (100000 bytes) exceeded";

TEST_F(IoLimitTest, ReadsUpToTheLimit) {
    const std::string full(kLimit, 'a');
    struct Case {
        std::string bytes;
        const char *options;
        const char *script;
        const char *result; /* NULL: the limit's error */
    } cases[] = {
        {full, "-translation binary", "string length [read mem0]", "100000"},
        {full + "b", "-translation binary", "read mem0", nullptr},
        {full + "b", "-translation binary", "read mem0 2147483647", nullptr},
        {full + "b", "-translation binary", "string length [read mem0 100000]",
         "100000"},
        {full + full, "-translation binary", "read mem0 2500000000", nullptr},
        {std::string(kLimit - 8, 'a'), "-encoding identity",
         "string length [read mem0]", "99992"},
        {full + "b", "-encoding identity", "read mem0", nullptr},
        {full + "\r\n", "-encoding identity -translation crlf", "read mem0",
         nullptr},
        /* Every byte becomes two in UTF-8. */
        {std::string(kLimit / 2 + 1, '\xE9'), "-encoding iso8859-1", "read mem0",
         nullptr},
        {std::string(kLimit / 2 - 8, '\xE9'), "-encoding iso8859-1",
         "string length [read mem0]", "49992"},
        {std::string(kLimit - 8, 'a') + "\n", "-encoding utf-8",
         "string length [gets mem0]", "99992"},
        {full + "\n", "-encoding utf-8", "gets mem0", nullptr},
        {full + "\n", "-translation binary", "gets mem0", nullptr},
        {std::string(kLimit / 2 + 1, '\xE9') + "\n", "-translation binary",
         "gets mem0", nullptr},
        {std::string(kLimit / 2 + 1, '\xE9') + "\n", "-encoding cp1252",
         "gets mem0 line", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.options) + ": " + c.script);
        Load(c.bytes, c.options);
        int code = Eval(c.script);
        if (c.result != nullptr) {
            EXPECT_EQ(JIX_OK, code);
            EXPECT_EQ(c.result, Result());
        } else {
            EXPECT_EQ(JIX_ERROR, code);
            EXPECT_EQ(kTooLarge, Result());
        }
    }
}

/* A line too long for a value leaves the input where it was. */
TEST_F(IoLimitTest, LongLineStaysBuffered) {
    Load(std::string(kLimit - 10, 'x') + "abcdefghij\nnext\n", "-encoding utf-8");
    EXPECT_EQ(kTooLarge, EvalError("gets mem0"));
    EXPECT_EQ("xxxxxxxxxxxxxxxxxxxx", EvalOk("read mem0 20"));
    EXPECT_EQ(kLimit - 20, static_cast<int>(EvalOk("gets mem0").size()));
    EXPECT_EQ("next", EvalOk("gets mem0"));

    /* A line appended to a value's text counts what is there. */
    Load("0123456789\n", "-encoding utf-8");
    ObjRef objPtr(Jix_NewStringObj(std::string(kLimit - 5, 'v').c_str(), -1));
    EXPECT_EQ(-1, Jix_GetsObj(chan, objPtr));
    EXPECT_EQ(JIX_EFBIG, Jix_GetErrno());
    EXPECT_EQ(kLimit - 5, Jix_GetCharLength(objPtr));
    EXPECT_EQ("0123456789", EvalOk("gets mem0"));
}

TEST_F(IoMemTest, UnicodeEncodingOutput) {
    Set("-encoding unicode");
    EvalOk("puts -nonewline mem0 A\\u00e9; flush mem0");
    EXPECT_EQ(std::string("A\0\xE9\0", 4), AllWrites(driver));
}

TEST_F(IoMemTest, BinaryChannelsMoveBytes) {
    // One option sets three things: the encoding becomes binary and both directions translate as
    // lf, as the two queries below show.
    Set("-translation binary");
    EXPECT_EQ("binary", EvalOk("fconfigure mem0 -encoding"));
    EXPECT_EQ("lf lf", EvalOk("fconfigure mem0 -translation"));
    driver.input.push_back({std::string("\0\xFF\r\n", 4), false});
    Jix_Obj *objPtr = Jix_NewObj();
    Jix_IncrRefCount(objPtr);
    EXPECT_EQ(4, Jix_ReadChars(chan, objPtr, -1, 0));
    int length;
    unsigned char *bytes = Jix_GetByteArrayFromObj(objPtr, &length);
    EXPECT_EQ(std::string("\0\xFF\r\n", 4),
              std::string(reinterpret_cast<char *>(bytes), 4));
    Jix_DecrRefCount(objPtr);
    /* Characters go out as their low byte. */
    EXPECT_EQ(2, Jix_WriteChars(chan, "\xC3\xA9", 2));
    Jix_Flush(chan);
    EXPECT_EQ("\xE9", AllWrites(driver));
    /* Lines of a binary channel hold one character per byte. */
    driver.input.push_back({"\xE9x\n", false});
    Jix_Seek(chan, 0, 0);
    // The input byte E9 becomes the character U+00E9, whose string form is the two bytes C3 A9.
    EXPECT_EQ("\xC3\xA9x", EvalOk("gets mem0"));
}

/* ------------------------------------------------------------------------
 * Output.
 */

TEST_F(IoMemTest, CrlfPairSplitAcrossBuffers) {
    // The ten characters become 11 bytes, one more than the buffer holds. Nine digits and the CR
    // fill it and are written at once; the LF goes to the next buffer and waits for the flush.
    // Jix_Write still reports 10, the caller's bytes and not the translated ones.
    Set("-translation crlf -buffersize 10 -buffering full");
    EXPECT_EQ(10, Jix_Write(chan, "123456789\n", 10));
    ASSERT_EQ(1u, driver.writes.size());
    EXPECT_EQ("123456789\r", driver.writes[0]);
    EXPECT_EQ(JIX_OK, Jix_Flush(chan));
    ASSERT_EQ(2u, driver.writes.size());
    EXPECT_EQ("\n", driver.writes[1]);
}

// Under line buffering "ab" is held until a newline arrives and is then written together with
// "c\n". With none, output leaves at once, and with full it waits for the explicit flush. That
// last part also shows the newline going out as CR.
TEST_F(IoMemTest, BufferingModes) {
    Set("-buffering line");
    EvalOk("puts -nonewline mem0 ab");
    EXPECT_TRUE(driver.writes.empty());
    EvalOk("puts mem0 c");
    EXPECT_EQ("abc\n", AllWrites(driver));
    Set("-buffering none");
    EvalOk("puts -nonewline mem0 x");
    EXPECT_EQ("abc\nx", AllWrites(driver));
    Set("-buffering full -translation cr");
    EvalOk("puts mem0 y");
    EXPECT_EQ("abc\nx", AllWrites(driver));
    EvalOk("flush mem0");
    EXPECT_EQ("abc\nxy\r", AllWrites(driver));
}

TEST_F(IoMemTest, PutsNonewlineForms) {
    // The three ways to leave out the newline, in one line of output: a trailing nonewline word,
    // an empty trailing argument and the -nonewline option. Just the final puts adds one, hence
    // "abcd\n".
    EvalOk("puts mem0 a nonewline; puts mem0 b {}; puts -nonewline mem0 c");
    EvalOk("puts mem0 d; flush mem0");
    EXPECT_EQ("abcd\n", AllWrites(driver));
    EXPECT_EQ("bad argument \"bogus\": should be \"nonewline\"",
              EvalError("puts mem0 a bogus"));
    EXPECT_EQ("wrong # args: should be \"puts ?-nonewline? ?channelId? string\"",
              EvalError("puts -nonewline"));
}

TEST_F(IoMemTest, BackgroundFlushAfterWouldBlock) {
    Set("-blocking 0 -buffering full");
    // The first flush meets EAGAIN, keeps "data" queued and sets CHANNEL_BG_FLUSH. From then on
    // the driver would accept output, yet the second flush must not call it, or "more" could
    // interfere with the flush already scheduled.
    driver.writeEagain = 1;
    EvalOk("puts -nonewline mem0 data; flush mem0");
    EXPECT_TRUE(driver.writes.empty());
    EXPECT_TRUE(JixChannelPtr(chan)->flags & CHANNEL_BG_FLUSH);
    /* More output waits behind the scheduled flush. */
    EvalOk("puts -nonewline mem0 more; flush mem0");
    EXPECT_TRUE(driver.writes.empty());
    /* Writable events run the background flush until nothing is left. */
    EXPECT_EQ(0, JixFlushChannel(nullptr, JixChannelPtr(chan), 1));
    EXPECT_EQ("datamore", AllWrites(driver));
    EXPECT_TRUE(JixChannelPtr(chan)->flags & CHANNEL_BG_FLUSH);
    EXPECT_EQ(0, JixFlushChannel(nullptr, JixChannelPtr(chan), 1));
    EXPECT_FALSE(JixChannelPtr(chan)->flags & CHANNEL_BG_FLUSH);
}

TEST_F(IoMemTest, BlockingDriverThatWouldBlockPanics) {
    PanicRecorder panics;
    // The channel is in blocking mode, where a driver must not answer EAGAIN. The generic layer
    // treats that as a panic, which the recorder catches so that its message can be compared.
    driver.writeEagain = 1;
    EvalOk("puts -nonewline mem0 x");
    Jix_Flush(chan);
    EXPECT_EQ("Blocking channel driver did not block on output",
              PanicRecorder::last());
    // While this flag is set, output waits for a background flush that nothing here will run. It
    // is cleared so that TearDown can close the channel normally.
    JixChannelPtr(chan)->flags &= ~CHANNEL_BG_FLUSH;
}

/* ------------------------------------------------------------------------
 * Seeking and telling with buffered data.
 */

TEST_F(IoMemTest, SeekWithBothDirectionsBufferedFails) {
    Feed({"abc"});
    // Leaves "bc" unread in the input buffer. Together with the unwritten "z" below, the channel
    // has no single position from which to seek or tell, so both must fail with EFAULT.
    EXPECT_EQ("a", EvalOk("read mem0 1"));
    EvalOk("puts -nonewline mem0 z");
    EXPECT_EQ(-1, Jix_Seek(chan, 0, 1));
    EXPECT_EQ(JIX_EFAULT, Jix_GetErrno());
    EXPECT_EQ(-1, Jix_Tell(chan));
    EXPECT_EQ("error during seek on \"mem0\": bad address in system call "
              "argument",
              EvalError("seek mem0 0 current"));
    EXPECT_EQ("POSIX EFAULT {bad address in system call argument}",
              Var("errorCode"));
}

TEST_F(IoMemTest, TellCountsBufferedData) {
    driver.seekPos = 100;
    Feed({"abcdef"});
    EXPECT_EQ("ab", EvalOk("read mem0 2"));
    // Four of the six bytes are still buffered, so the reader stands at 106 - 4 = 102.
    driver.seekPos = 106; /* the driver read all six */
    EXPECT_EQ("102", EvalOk("tell mem0"));
    /* A relative seek counts from where the reader is. */
    EvalOk("seek mem0 -2 cur");
    // The reader was at 102 and the driver at 106, so moving the reader back 2 means moving the
    // driver back 6.
    EXPECT_EQ(100, driver.seekPos);
    EvalOk("puts -nonewline mem0 0123456789");
    // Ten unwritten bytes count forward from 100. The seek must have dropped the buffered input,
    // or tell would fail as it does with both directions buffered.
    EXPECT_EQ("110", EvalOk("tell mem0"));
}

TEST_F(IoMemTest, SeekErrors) {
    EXPECT_EQ("bad origin \"sideways\": must be start, current, or end",
              EvalError("seek mem0 0 sideways"));
    EXPECT_EQ("expected integer but got \"x\"", EvalError("seek mem0 x"));
    EXPECT_EQ("wrong # args: should be \"seek channelId offset ?origin?\"",
              EvalError("seek mem0"));
    /* An offset that leaves the 32-bit range once buffered input counts. */
    Feed({"abc"});
    EXPECT_EQ("a", EvalOk("read mem0 1"));
    // Two bytes, "bc", are still unread, so the driver's offset would be INT_MIN - 2. The seek
    // must fail with EINVAL instead of wrapping to a large positive number.
    EXPECT_EQ(-1, Jix_Seek(chan, INT_MIN, 1));
    EXPECT_EQ(JIX_EINVAL, Jix_GetErrno());
}

/* ------------------------------------------------------------------------
 * Options.
 */

struct OptionCase {
    const char *set;
    const char *get;
    // What the query must return. An empty string means that the query itself must fail.
    const char *value;
};

TEST_F(IoMemTest, OptionsReadBack) {
    // The rows share one channel, so their order matters: {{} lf} leaves the input side as it was,
    // and it reads back as cr because the row before set it. Sizes out of range fall back to 4096,
    // while 10 and 1048576 are accepted. Names may be shortened while they stay unique: -buffers
    // and -bufferi work, but -buff fits both -buffering and -buffersize and fails.
    const OptionCase cases[] = {
        {"-buffersize 5", "-buffersize", "4096"},
        {"-buffersize 2000000", "-buffersize", "4096"},
        {"-buffersize 99999999999999999999", "-buffersize", "4096"},
        {"-buffersize 10", "-buffersize", "10"},
        {"-buffers 1048576", "-buffersize", "1048576"},
        {"-buffering l", "-buffering", "line"},
        {"-bufferi n", "-buffering", "none"},
        {"-buffering full", "-buff", ""},
        {"-bl false", "-blocking", "0"},
        {"-blocking yes", "-bl", "1"},
        {"-translation {cr crlf}", "-translation", "cr crlf"},
        {"-translation {{} lf}", "-t", "cr lf"},
        {"-translation auto", "-translation", "auto " JIX_TEST_PLATFORM_EOL},
        {"-translation platform", "-translation",
         JIX_TEST_PLATFORM_EOL " " JIX_TEST_PLATFORM_EOL},
        {"-eofchar {a b}", "-eofchar", "a b"},
        {"-eofchar x", "-eofchar", "x x"},
        {"-eofchar {}", "-eofchar", "{} {}"},
        {"-encoding utf-8", "-encoding", "utf-8"},
        {"-encoding binary", "-encoding", "binary"},
        {"-encoding {}", "-en", "binary"},
    };
    for (const OptionCase &c : cases) {
        Set(c.set);
        if (c.value[0] != '\0') {
            EXPECT_EQ(c.value, EvalOk(std::string("fconfigure mem0 ") + c.get))
                << c.set;
        } else {
            EXPECT_EQ(JIX_ERROR,
                      Eval(std::string("fconfigure mem0 ") + c.get))
                << c.set;
        }
    }
}

// Options that differ by direction come back as one two-element list, input first. A list
// containing an empty element, such as {a {}}, keeps that element as {}, so the result can be
// passed back as a value.
TEST_F(IoMemTest, AllOptionsGroupBothDirections) {
    Set("-eofchar {a {}} -translation {crlf cr} -buffersize 64");
    EXPECT_EQ("-blocking 1 -buffering full -buffersize 64 -encoding identity "
              "-eofchar {a {}} -translation {crlf cr}",
              EvalOk("fconfigure mem0"));
}

struct OptionError {
    const char *script;
    const char *message;
};

TEST_F(IoMemTest, OptionErrors) {
    // -buffer is rejected because it is a prefix of both -buffering and -buffersize. The row
    // ending in -buffering has an option without a value, which gives the usage message instead of
    // a query.
    const OptionError cases[] = {
        {"fconfigure mem0 -foo",
         "bad option \"-foo\": should be one of -blocking, -buffering, "
         "-buffersize, -encoding, -eofchar, or -translation"},
        {"fconfigure mem0 -foo 1",
         "bad option \"-foo\": should be one of -blocking, -buffering, "
         "-buffersize, -encoding, -eofchar, or -translation"},
        {"fconfigure mem0 -buffer 1",
         "bad option \"-buffer\": should be one of -blocking, -buffering, "
         "-buffersize, -encoding, -eofchar, or -translation"},
        {"fconfigure mem0 -buffering fast",
         "bad value for -buffering: must be one of full, line, or none"},
        {"fconfigure mem0 -buffering {}",
         "bad value for -buffering: must be one of full, line, or none"},
        {"fconfigure mem0 -translation {a b c}",
         "bad value for -translation: must be a one or two element list"},
        {"fconfigure mem0 -translation {}",
         "bad value for -translation: must be a one or two element list"},
        {"fconfigure mem0 -translation dos",
         "bad value for -translation: must be one of auto, binary, cr, lf, "
         "crlf, or platform"},
        {"fconfigure mem0 -eofchar {a b c}",
         "bad value for -eofchar: should be a list of one or two elements"},
        {"fconfigure mem0 -encoding no-such-encoding",
         "unknown encoding \"no-such-encoding\""},
        {"fconfigure mem0 -blocking 0 -buffering",
         "wrong # args: should be \"fconfigure channelId ?optionName? "
         "?value? ?optionName value?...\""},
        {"fconfigure nosuch", "can not find channel named \"nosuch\""},
    };
    for (const OptionError &c : cases) {
        EXPECT_EQ(c.message, EvalError(c.script)) << c.script;
    }
    /* A failed -translation leaves both directions as they were. */
    EXPECT_EQ("lf lf", EvalOk("fconfigure mem0 -translation"));
}

TEST_F(IoMemTest, BadOptionListsDriverOptions) {
    // The driver's option names are given without dashes, separated by a space. They are listed
    // after the generic ones with dashes added, and "or" moves in front of the last name.
    EXPECT_EQ(JIX_ERROR, Jix_BadChannelOption(interp, "-x", "mode poll"));
    EXPECT_EQ("bad option \"-x\": should be one of -blocking, -buffering, "
              "-buffersize, -encoding, -eofchar, -translation, -mode, or -poll",
              Result());
    EXPECT_EQ(JIX_EINVAL, Jix_GetErrno());
}

TEST_F(InterpTest, IoOneElementTranslationOnReadOnlyChannel) {
    MemDriver d;
    Jix_Channel c = Jix_CreateChannel(&memType, "ro0", &d, JIX_READABLE);
    Jix_RegisterChannel(interp, c);
    ASSERT_EQ(JIX_OK, Jix_Eval(interp, "fconfigure ro0 -translation cr"));
    // A single element applies to the directions the channel has. Here that is input alone, so the
    // output side keeps the platform default, and the query answers with one element instead of a
    // pair.
    EXPECT_EQ(JIX_TRANSLATE_CR, JixChannelPtr(c)->inputTranslation);
    EXPECT_EQ(JIX_PLATFORM_TRANSLATION, JixChannelPtr(c)->outputTranslation);
    ASSERT_EQ(JIX_OK, Jix_Eval(interp, "fconfigure ro0 -translation"));
    EXPECT_EQ("cr", Result());
    ASSERT_EQ(JIX_OK, Jix_Eval(interp, "fconfigure ro0 -eofchar x; "
                                       "fconfigure ro0 -eofchar"));
    EXPECT_EQ("x", Result());
    EXPECT_EQ(0, JixChannelPtr(c)->outEofChar);
    /* Wrong directions. */
    EXPECT_EQ(JIX_ERROR, Jix_Eval(interp, "puts ro0 x"));
    EXPECT_EQ("channel \"ro0\" wasn't opened for writing", Result());
    EXPECT_EQ(JIX_ERROR, Jix_Eval(interp, "flush ro0"));
    EXPECT_EQ("channel \"ro0\" wasn't opened for writing", Result());
    EXPECT_EQ(-1, Jix_Write(c, "x", 1));
    EXPECT_EQ(JIX_EACCES, Jix_GetErrno());
    // The driver state is a local variable, so the channel has to be closed before the test
    // returns.
    Jix_UnregisterChannel(interp, c);
}

/* ------------------------------------------------------------------------
 * Registration, closing, stacking, standard channels.
 */

void LogClose(ClientData cd) {
    // The ClientData must point to exactly this pair type, since the cast cannot check it. The
    // pair names the log to append to and the label to add.
    auto *p = static_cast<std::pair<std::vector<std::string> *, const char *> *>(cd);
    p->first->push_back(p->second);
}

TEST_F(InterpTest, IoRegisteringTwiceAddsOneReference) {
    MemDriver d;
    std::vector<std::string> log;
    d.log = &log;
    Jix_Channel c = Jix_CreateChannel(&memType, "twice", &d, JIX_WRITABLE);
    Jix_RegisterChannel(interp, c);
    Jix_RegisterChannel(interp, c);
    // The second registration under the same interpreter adds no reference, so one close is enough
    // to bring the count to zero and close the channel.
    EXPECT_EQ(1, JixChannelPtr(c)->refCount);
    std::pair<std::vector<std::string> *, const char *> first{&log, "first"},
        second{&log, "second"}, gone{&log, "gone"};
    Jix_CreateCloseHandler(c, LogClose, &first);
    Jix_CreateCloseHandler(c, LogClose, &gone);
    Jix_CreateCloseHandler(c, LogClose, &second);
    // All three handlers share one procedure, so the entry to delete must be found by procedure
    // and data together; "first" and "second" have to survive.
    Jix_DeleteCloseHandler(c, LogClose, &gone);
    ASSERT_EQ(JIX_OK, Jix_Eval(interp, "puts -nonewline twice bye; close twice"));
    // Handlers run last created first, and the driver is closed after them. The output "bye" was
    // still buffered when close was called and must reach the driver as well.
    EXPECT_EQ((std::vector<std::string>{"second", "first", "close mem"}), log);
    EXPECT_EQ("bye", AllWrites(d));
    EXPECT_EQ(JIX_ERROR, Jix_Eval(interp, "close twice"));
    EXPECT_EQ("can not find channel named \"twice\"", Result());
}

TEST_F(InterpTest, IoChannelsSharedBetweenInterpreters) {
    MemDriver d;
    std::vector<std::string> log;
    d.log = &log;
    Jix_Interp *other = Jix_CreateInterp();
    Jix_Channel c = Jix_CreateChannel(&memType, "shared", &d, JIX_READABLE);
    Jix_RegisterChannel(interp, c);
    Jix_RegisterChannel(other, c);
    EXPECT_EQ(2, JixChannelPtr(c)->refCount);
    ASSERT_EQ(JIX_OK, Jix_Eval(interp, "close shared"));
    // Closing in one interpreter removes the name there and drops one of two references. The
    // driver stays open for the other interpreter.
    EXPECT_TRUE(log.empty());
    Jix_DeleteInterp(other); /* its table lets go of the last reference */
    EXPECT_EQ((std::vector<std::string>{"close mem"}), log);
}

TEST_F(InterpTest, IoClosingStackedChannelClosesBothLayers) {
    MemDriver bottom, top;
    std::vector<std::string> log;
    bottom.log = top.log = &log;
    bottom.name = "bottom";
    top.name = "top";
    Jix_Channel c = Jix_CreateChannel(&memType, "stack0", &bottom,
                                      JIX_READABLE | JIX_WRITABLE);
    Jix_RegisterChannel(interp, c);
    ASSERT_EQ(JIX_OK, Jix_Eval(interp, "fconfigure stack0 -encoding utf-8"));
    // Stacking returns the same channel handle. The new driver takes its place and the old one
    // moves to a lower channel, so names and pointers held elsewhere stay valid and now reach the
    // top layer.
    EXPECT_EQ(c, Jix_StackChannel(interp, &memType, &top, JIX_WRITABLE, c));
    // Must be set before output reaches the top layer; until then MemOutput would record into
    // top.writes and pass nothing down.
    top.below = Jix_GetStackedChannel(c);
    EXPECT_EQ(&top, Jix_GetChannelInstanceData(c));
    EXPECT_EQ(JIX_WRITABLE, Jix_GetChannelMode(c));
    ASSERT_EQ(JIX_OK, Jix_Eval(interp, "puts -nonewline stack0 abc"));
    ASSERT_EQ(JIX_OK, Jix_Eval(interp, "fconfigure stack0 -encoding"));
    EXPECT_EQ("utf-8", Result());
    ASSERT_EQ(JIX_OK, Jix_Eval(interp, "close stack0"));
    // "abc" was still buffered when close was called. Its arrival in upper case shows that the top
    // layer was flushed through the bottom one before the bottom one closed.
    EXPECT_EQ("ABC", AllWrites(bottom));
    EXPECT_EQ((std::vector<std::string>{"close top", "close bottom"}), log);
}

TEST_F(InterpTest, IoUnstackRestoresTheDriverBeneath) {
    MemDriver bottom, top;
    std::vector<std::string> log;
    bottom.log = top.log = &log;
    bottom.name = "bottom";
    top.name = "top";
    Jix_Channel c = Jix_CreateChannel(&memType, "stack1", &bottom,
                                      JIX_READABLE | JIX_WRITABLE);
    Jix_RegisterChannel(interp, c);
    // A mask without any direction is refused. The top driver is not closed by the attempt: the
    // log below holds a single "close top", from the unstacking.
    EXPECT_EQ(nullptr, Jix_StackChannel(interp, &memType, &top, 0, c));
    ASSERT_EQ(c, Jix_StackChannel(interp, &memType, &top,
                                  JIX_READABLE | JIX_WRITABLE, c));
    top.below = Jix_GetStackedChannel(c);
    // Set while two layers are stacked, to check below that the buffering mode belongs to the
    // channel and survives the removal of the top driver.
    ASSERT_EQ(JIX_OK, Jix_Eval(interp, "fconfigure stack1 -buffering line"));
    EXPECT_EQ(JIX_OK, Jix_UnstackChannel(interp, c));
    EXPECT_EQ((std::vector<std::string>{"close top"}), log);
    EXPECT_EQ(&bottom, Jix_GetChannelInstanceData(c));
    EXPECT_EQ(nullptr, Jix_GetStackedChannel(c));
    ASSERT_EQ(JIX_OK, Jix_Eval(interp, "fconfigure stack1 -buffering"));
    EXPECT_EQ("line", Result());
    ASSERT_EQ(JIX_OK, Jix_Eval(interp, "puts stack1 low"));
    // Lower case shows that the output no longer passes through the top driver. Line buffering
    // sends it out without a flush, and the platform's line end appears because this test sets no
    // translation.
    EXPECT_EQ("low" JIX_TEST_PLATFORM_NL, AllWrites(bottom));
    ASSERT_EQ(JIX_OK, Jix_Eval(interp, "close stack1"));
    EXPECT_EQ((std::vector<std::string>{"close top", "close bottom"}), log);
}

TEST_F(InterpTest, IoClosedStandardOutputIsRefilled) {
    if (Jix_GetStdChannel(JIX_STDIN) == nullptr) {
        GTEST_SKIP() << "no standard input: a new channel would fill it first";
    }
    Jix_Channel saved = Jix_GetStdChannel(JIX_STDOUT);
    Jix_SetStdChannel(nullptr, JIX_STDOUT);
    MemDriver d;
    Jix_Channel c = Jix_CreateChannel(&memType, "newout", &d, JIX_WRITABLE);
    // A new channel takes an empty standard slot. The slot holds a reference of its own, so the
    // count is 1 before the channel is registered anywhere.
    EXPECT_EQ(c, Jix_GetStdChannel(JIX_STDOUT));
    EXPECT_EQ(1, JixChannelPtr(c)->refCount);
    Jix_RegisterChannel(interp, c);
    ASSERT_EQ(JIX_OK, Jix_Eval(interp, "puts -nonewline stdout via; "
                                       "flush stdout"));
    EXPECT_EQ("via", AllWrites(d));
    Jix_GetChannelNames(interp);
    // The channel was created as "newout" but is listed under its standard name, the same name
    // that puts accepts above.
    EXPECT_NE(std::string::npos, Result().find("stdout"));
    EXPECT_EQ(JIX_OK, Jix_UnregisterChannel(interp, c));
    // Unregistering once also gives up the slot's reference and empties the slot, so nothing keeps
    // pointing at the local driver state after the test. The saved channel is then put back for
    // the tests that follow.
    EXPECT_EQ(nullptr, Jix_GetStdChannel(JIX_STDOUT));
    Jix_SetStdChannel(saved, JIX_STDOUT);
}

TEST_F(InterpTest, IoUnknownChannels) {
    const OptionError cases[] = {
        {"close nosuch", "can not find channel named \"nosuch\""},
        {"gets nosuch", "can not find channel named \"nosuch\""},
        {"puts nosuch x", "can not find channel named \"nosuch\""},
        {"read nosuch", "can not find channel named \"nosuch\""},
        {"eof nosuch", "can not find channel named \"nosuch\""},
        {"tell nosuch", "can not find channel named \"nosuch\""},
        {"close", "wrong # args: should be \"close channelId\""},
        {"read", "wrong # args: should be \"read channelId ?numChars?\" or "
                 "\"read ?-nonewline? channelId\""},
        {"read -nonewline", "wrong # args: should be \"read channelId "
                            "?numChars?\" or \"read ?-nonewline? channelId\""},
        {"gets", "wrong # args: should be \"gets channelId ?varName?\""},
    };
    for (const OptionError &c : cases) {
        EXPECT_EQ(JIX_ERROR, Jix_Eval(interp, c.script)) << c.script;
        EXPECT_EQ(c.message, Result()) << c.script;
    }
}

/* ------------------------------------------------------------------------
 * Files, through the commands. Each test gets a fresh directory under the
 * build's temporary directory, removed afterwards.
 */

std::string BuildTempRoot() {
    char path[4096];
#ifdef _WIN32
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof(path));
    std::string exe(path, n);
    for (char &ch : exe) {
        if (ch == '\\') {
            ch = '/';
        }
    }
#else
    ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    std::string exe(path, n > 0 ? static_cast<size_t>(n) : 0);
#endif
    std::string dir = exe.substr(0, exe.rfind('/'));  /* .../bin */
    dir = dir.substr(0, dir.rfind('/'));              /* the build */
    return dir + "/Testing";
}

/*
 * The file system asked directly, with names in UTF-8: on Windows through
 * the wide-character calls, so that a name outside the code page is seen
 * as it is on disk.
 */
#ifdef _WIN32
std::wstring Wide(const std::string &utf8) {
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    std::wstring wide(n > 0 ? static_cast<size_t>(n - 1) : 0, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, wide.data(), n);
    return wide;
}
#endif

void MakeDir(const std::string &path) {
#ifdef _WIN32
    CreateDirectoryW(Wide(path).c_str(), nullptr);
#else
    mkdir(path.c_str(), 0777);
#endif
}

void RemoveDir(const std::string &path) {
#ifdef _WIN32
    RemoveDirectoryW(Wide(path).c_str());
#else
    rmdir(path.c_str());
#endif
}

void RemoveFile(const std::string &path) {
#ifdef _WIN32
    SetFileAttributesW(Wide(path).c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(Wide(path).c_str());
#else
    remove(path.c_str());
#endif
}

bool ExistsOnDisk(const std::string &path) {
#ifdef _WIN32
    return GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
#else
    struct stat st;
    return stat(path.c_str(), &st) == 0;
#endif
}

class IoFileTest : public InterpTest {
  protected:
    void SetUp() override {
        InterpTest::SetUp();
        std::string root = BuildTempRoot();
        MakeDir(root);
        root += "/Temporary";
        MakeDir(root);
        static int counter = 0;
        char name[64];
#ifdef _WIN32
        snprintf(name, sizeof(name), "/io-%lu-%d",
                 static_cast<unsigned long>(GetCurrentProcessId()), ++counter);
#else
        snprintf(name, sizeof(name), "/io-%ld-%d", static_cast<long>(getpid()),
                 ++counter);
#endif
        dir = root + name;
        MakeDir(dir);
        Jix_SetVar(interp, "tmp", dir.c_str(), JIX_GLOBAL_ONLY);
    }
    void TearDown() override {
        InterpTest::TearDown();
        for (const std::string &f : files) {
            RemoveFile(dir + "/" + f);
        }
        for (auto d = subdirs.rbegin(); d != subdirs.rend(); ++d) {
            RemoveDir(dir + "/" + *d);
        }
        RemoveDir(dir);
    }
    /* A directory in the directory, removed at the end. */
    std::string SubDir(const char *name) {
        subdirs.push_back(name);
        MakeDir(dir + "/" + name);
        return dir + "/" + name;
    }
    /* A file name in the directory, removed at the end. */
    std::string File(const char *name) {
        files.push_back(name);
        return dir + "/" + name;
    }
    std::string EvalOk(const std::string &script) {
        int code = Jix_Eval(interp, script.c_str());
        EXPECT_EQ(JIX_OK, code) << script << ": " << Result();
        return Result();
    }
    std::string EvalError(const std::string &script) {
        EXPECT_EQ(JIX_ERROR, Jix_Eval(interp, script.c_str())) << script;
        return Result();
    }
    std::string Contents(const std::string &path) {
        std::string text;
        FILE *f = fopen(path.c_str(), "rb");
        if (f != nullptr) {
            char buf[512];
            size_t n;
            while ((n = fread(buf, 1, sizeof(buf), f)) > 0) {
                text.append(buf, n);
            }
            fclose(f);
        }
        return text;
    }
    void Write(const std::string &path, const std::string &text) {
        FILE *f = fopen(path.c_str(), "wb");
        ASSERT_NE(nullptr, f);
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
    }

    std::string dir;
    std::vector<std::string> files;
    std::vector<std::string> subdirs;
};

TEST_F(IoFileTest, WriteThenReadBack) {
    std::string path = File("a.txt");
    Jix_SetVar(interp, "p", path.c_str(), JIX_GLOBAL_ONLY);
    EvalOk("set f [open $p w]; fconfigure $f -translation lf; "
           "puts $f {hello world}; puts -nonewline $f line2; close $f");
    EXPECT_EQ("hello world\nline2", Contents(path));
    // "line2" has no newline and still counts as a full line. The third gets finds nothing,
    // returns an empty string, and eof then reports 1.
    EXPECT_EQ("{hello world} line2 {} 1",
              EvalOk("set f [open $p]; set a [gets $f]; set b [gets $f]; "
                     "set c [gets $f]; set e [eof $f]; close $f; "
                     "list $a $b $c $e"));
    /* The platform's line end by default. */
    EvalOk("set f [open $p w]; puts $f x; close $f");
    EXPECT_EQ("x" JIX_TEST_PLATFORM_NL, Contents(path));
}

TEST_F(IoFileTest, OpenAccessModes) {
    std::string path = File("m.txt");
    Jix_SetVar(interp, "p", path.c_str(), JIX_GLOBAL_ONLY);
    Write(path, "0123456789");
    // Each row starts from the file the row before it left, so the order is fixed: "0123456789"
    // becomes "01ab456789" after r+ writes at 2, and append then reports position 10 and adds "z".
    // With {WRONLY APPEND} the "Y" lands at the end despite the seek to 0, and {RDWR} without
    // TRUNC overwrites just the first byte.
    struct ModeCase {
        const char *script;
        const char *result;
        const char *after;
    } cases[] = {
        {"set f [open $p r]; set r [read $f 3]; close $f; set r", "012",
         "0123456789"},
        {"set f [open $p r+]; seek $f 2; puts -nonewline $f ab; close $f", "",
         "01ab456789"},
        {"set f [open $p a]; set r [tell $f]; puts -nonewline $f z; close $f; "
         "set r",
         "10", "01ab456789z"},
        {"set f [open $p a+]; set r [tell $f]; seek $f 0; set r [list $r "
         "[read $f 2]]; close $f; set r",
         "11 01", "01ab456789z"},
        {"set f [open $p {WRONLY APPEND}]; seek $f 0; puts -nonewline $f Y; "
         "close $f",
         "", "01ab456789zY"},
        {"set f [open $p {RDWR}]; puts -nonewline $f Q; close $f", "",
         "Q1ab456789zY"},
        {"set f [open $p w+]; puts -nonewline $f new; seek $f 0; set r "
         "[read $f]; close $f; set r",
         "new", "new"},
        {"set f [open $p {WRONLY TRUNC}]; close $f", "", ""},
    };
    for (const ModeCase &c : cases) {
        EXPECT_EQ(c.result, EvalOk(c.script)) << c.script;
        EXPECT_EQ(c.after, Contents(path)) << c.script;
    }
}

TEST_F(IoFileTest, OpenErrors) {
    std::string path = File("e.txt");
    std::string missing = dir + "/nosuch.txt";
    Jix_SetVar(interp, "p", path.c_str(), JIX_GLOBAL_ONLY);
    Jix_SetVar(interp, "missing", missing.c_str(), JIX_GLOBAL_ONLY);
    Write(path, "x");
    EXPECT_EQ("couldn't open \"" + missing + "\": no such file or directory",
              EvalError("open $missing"));
    EXPECT_EQ("POSIX ENOENT {no such file or directory}", Var("errorCode"));
    EXPECT_EQ("couldn't open \"" + path + "\": file already exists",
              EvalError("open $p {WRONLY CREAT EXCL}"));
    // Without CREAT, opening for writing does not create the file, not even with TRUNC.
    EXPECT_EQ("couldn't open \"" + missing + "\": no such file or directory",
              EvalError("open $missing {WRONLY TRUNC}"));
    const OptionError cases[] = {
        {"open $p rw", "illegal access mode \"rw\""},
        {"open $p r+x", "illegal access mode \"r+x\""},
        {"open $p {WRONLY CREAT NONBLOCK}",
         "access mode \"NONBLOCK\" not supported by this system"},
        {"open $p {RDONLY NOCTTY}",
         "access mode \"NOCTTY\" not supported by this system"},
        {"open $p {CREAT TRUNC}",
         "access mode must include either RDONLY, WRONLY, or RDWR"},
        {"open $p {RDONLY BOGUS}",
         "invalid access mode \"BOGUS\": must be RDONLY, WRONLY, RDWR, "
         "APPEND, CREAT EXCL, NOCTTY, NONBLOCK, or TRUNC"},
        {"open $p r 0x",
         "expected integer but got \"0x\""},
        {"open", "wrong # args: should be \"open fileName ?access? "
                 "?permissions?\""},
    };
    for (const OptionError &c : cases) {
        EXPECT_EQ(c.message, EvalError(c.script)) << c.script;
    }
    // The access argument is a malformed list with an unmatched quote. The list parser's error
    // comes through, and a line naming the argument is added to errorInfo.
    EXPECT_EQ(JIX_ERROR, Jix_Eval(interp, "open $p {RDONLY \"}"));
    EXPECT_NE(std::string::npos,
              Var("errorInfo").find("\n    while processing open access "
                                    "modes \"RDONLY \"\""));
}

TEST_F(IoFileTest, CreatedReadOnlyFile) {
    std::string path = File("ro.txt");
    Jix_SetVar(interp, "p", path.c_str(), JIX_GLOBAL_ONLY);
    // The permissions apply to the new file and not to the channel that creates it, so puts still
    // works on this one.
    EvalOk("set f [open $p {WRONLY CREAT} 0444]; puts $f x; close $f");
#ifdef _WIN32
    DWORD attributes = GetFileAttributesA(path.c_str());
    EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES &&
                (attributes & FILE_ATTRIBUTE_READONLY));
#else
    struct stat st;
    ASSERT_EQ(0, stat(path.c_str(), &st));
    // Only the write bits are checked, because the process's umask may have cleared some of the
    // read bits.
    EXPECT_EQ(0u, static_cast<unsigned>(st.st_mode & 0222));
    if (geteuid() == 0) {
        GTEST_SKIP() << "root may write to read-only files";
    }
    EXPECT_EQ("couldn't open \"" + path + "\": permission denied",
              EvalError("open $p w"));
#endif
}

TEST_F(IoFileTest, ReadingAndSeeking) {
    std::string path = File("r.txt");
    Jix_SetVar(interp, "p", path.c_str(), JIX_GLOBAL_ONLY);
    // The file is 6 + 7 + 1 = 14 bytes long, which is the position tell reports at the end.
    Write(path, "first\nsecond\n\n");
    EXPECT_EQ("first\nsecond\n", EvalOk("set f [open $p]; read -nonewline $f"));
    // List arguments are evaluated from left to right, so gets has already set v when $v is read.
    EXPECT_EQ("-1 {}", EvalOk("list [gets $f v] $v"));
    EXPECT_EQ("1", EvalOk("eof $f"));
    EXPECT_EQ("14 1", EvalOk("list [tell $f] [eof $f]"));
    EvalOk("seek $f 6");
    EXPECT_EQ("0", EvalOk("eof $f"));
    // Offset 6 is the start of "second". Three characters lead to 9, two back lead to 7, and the
    // rest of that line is "econd".
    EXPECT_EQ("sec", EvalOk("read $f 3"));
    EXPECT_EQ("9", EvalOk("tell $f"));
    EvalOk("seek $f -2 cur");
    EXPECT_EQ("7", EvalOk("tell $f"));
    EXPECT_EQ("econd", EvalOk("gets $f"));
    EvalOk("seek $f -1 end");
    EXPECT_EQ("\n", EvalOk("read $f"));
    EXPECT_EQ("bad argument \"x\": should be \"nonewline\"",
              EvalError("read $f x"));
    EXPECT_EQ("wrong # args: should be \"read channelId ?numChars?\" or "
              "\"read ?-nonewline? channelId\"",
              EvalError("read -nonewline $f 3"));
    // The channel's name is made up by open, so the test asks for it before building the expected
    // messages.
    std::string name = EvalOk("set f");
    EXPECT_EQ("error during seek on \"" + name + "\": invalid argument",
              EvalError("seek $f -10"));
    EXPECT_EQ("channel \"" + name + "\" wasn't opened for writing",
              EvalError("puts $f x"));
    EXPECT_EQ("0", EvalOk("fblocked $f"));
    EvalOk("close $f");
    EXPECT_EQ("can not find channel named \"" + name + "\"",
              EvalError("gets $f"));
}

TEST_F(IoFileTest, TellCountsUnwrittenOutput) {
    std::string path = File("t.txt");
    Jix_SetVar(interp, "p", path.c_str(), JIX_GLOBAL_ONLY);
    EXPECT_EQ("10", EvalOk("set f [open $p w]; puts -nonewline $f 0123456789; "
                           "tell $f"));
    // The position counts 10 bytes that are still in the buffer while the file on disk is empty;
    // they arrive with the flush.
    EXPECT_EQ("", Contents(path));
    EvalOk("flush $f");
    EXPECT_EQ("0123456789", Contents(path));
    EvalOk("close $f");
}

/*
 * An empty file whose unwritten bytes take no disk space, or false where
 * the file system cannot make one (the test then skips rather than write
 * gigabytes).
 */
bool MakeSparseFile(const std::string &path) {
#ifdef _WIN32
    HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD bytes;
    BOOL sparse = DeviceIoControl(handle, FSCTL_SET_SPARSE, nullptr, 0, nullptr,
                                  0, &bytes, nullptr);
    CloseHandle(handle);
    return sparse != 0;
#else
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0666);
    if (fd < 0) {
        return false;
    }
    struct stat st;
    bool sparse = pwrite(fd, "x", 1, 1 << 24) == 1 && fstat(fd, &st) == 0 &&
                  st.st_blocks * 512 < (1 << 20);
    bool emptied = ftruncate(fd, 0) == 0;
    close(fd);
    return sparse && emptied;
#endif
}

/*
 * Positions are 32-bit integers: tell of a position beyond 2 GB fails
 * instead of giving a wrapped or made-up number, and a seek that would go
 * there fails and leaves the position where it was. Only the last bytes
 * of the file are written.
 */
TEST_F(IoFileTest, PositionsBeyondTwoGigabytes) {
    std::string path = File("big.bin");
    if (!MakeSparseFile(path)) {
        GTEST_SKIP() << "the file system here has no sparse files";
    }
    Jix_SetVar(interp, "p", path.c_str(), JIX_GLOBAL_ONLY);
    std::string f =
        EvalOk("set f [open $p r+]; fconfigure $f -translation binary; set f");
    const std::string tellError = "error during tell on \"" + f + "\": file too large";
    const std::string seekError = "error during seek on \"" + f + "\": file too large";
    struct Step {
        const char *script;
        int code;
        std::string result;
    } steps[] = {
        {"seek $f 2147483637; tell $f", JIX_OK, "2147483637"},
        /* Unwritten output counts, then the file's own position. */
        {"puts -nonewline $f [string repeat x 20]; tell $f", JIX_ERROR, tellError},
        {"set errorCode", JIX_OK, "POSIX EFBIG {file too large}"},
        {"flush $f; tell $f", JIX_ERROR, tellError},
        {"seek $f -20 current; tell $f", JIX_OK, "2147483637"},
        {"seek $f 0 end", JIX_ERROR, seekError},
        {"tell $f", JIX_OK, "2147483637"},
        {"seek $f 10 current; tell $f", JIX_OK, "2147483647"},
        {"seek $f 1 current", JIX_ERROR, seekError},
        {"seek $f -10 end; tell $f", JIX_OK, "2147483647"},
        {"read $f 3", JIX_OK, "xxx"},
        {"tell $f", JIX_ERROR, tellError},
        {"seek $f 5; tell $f", JIX_OK, "5"},
        {"close $f", JIX_OK, ""},
    };
    for (const Step &step : steps) {
        EXPECT_EQ(step.code, Jix_Eval(interp, step.script)) << step.script;
        EXPECT_EQ(step.result, Result()) << step.script;
    }
}

/* A script too long for a value is refused with the value's limit. */
TEST_F(IoFileTest, SourceBeyondTheValueLimit) {
    std::string path = File("long.jix");
    Write(path, "set x " + std::string(2000, 'x') + "\n");
    Jix_SetVar(interp, "p", path.c_str(), JIX_GLOBAL_ONLY);
    JixSetChannelValueLimit(1000);
    int code = Jix_Eval(interp, "source $p");
    JixSetChannelValueLimit(0);
    EXPECT_EQ(JIX_ERROR, code);
    EXPECT_EQ("couldn't read file \"" + path +
                  "\": max size for a Jix value (1000 bytes) exceeded",
              Result());
    EXPECT_EQ(2000u, EvalOk("source $p; set x").size());
}

TEST_F(IoFileTest, EndOfFileCharacter) {
    std::string path = File("z.txt");
    Jix_SetVar(interp, "p", path.c_str(), JIX_GLOBAL_ONLY);
    // Split into two literals because d, e and f are hex digits and would be taken into the \x1a
    // escape.
    Write(path, "abc\x1a" "def");
#ifdef _WIN32
    /* Files stop at Control-Z unless told otherwise. */
    EXPECT_EQ("abc 1", EvalOk("set f [open $p]; list [read $f] [eof $f]"));
    EXPECT_EQ("\x1a", EvalOk("fconfigure $f -eofchar"));
#else
    EXPECT_EQ("abc\x1a" "def 1", EvalOk("set f [open $p]; list [read $f] "
                                        "[eof $f]"));
    EXPECT_EQ("{}", EvalOk("fconfigure $f -eofchar"));
#endif
    // The doubled backslash passes the escape on to the script, which turns it into the character.
    // The seek is needed to leave the end-of-file state of the earlier read.
    EvalOk("fconfigure $f -eofchar \\x1a; seek $f 0");
    EXPECT_EQ("abc 1", EvalOk("list [read $f] [eof $f]"));
    EXPECT_EQ("", EvalOk("read $f"));
    // A seek clears the sticky end of file, and the character then stops the next read again,
    // after "bc".
    EvalOk("seek $f 1");
    EXPECT_EQ("0", EvalOk("eof $f"));
    EXPECT_EQ("bc", EvalOk("read $f"));
    EvalOk("close $f");
}

TEST_F(IoFileTest, DefaultOptions) {
    std::string path = File("o.txt");
    Jix_SetVar(interp, "p", path.c_str(), JIX_GLOBAL_ONLY);
    Write(path, "");
    /* Files start in the system encoding, which the locale chooses. */
    EXPECT_EQ(std::string("-blocking 1 -buffering full -buffersize 4096 "
                          "-encoding ") +
                  Jix_GetEncodingName(nullptr) +
                  " -eofchar {" JIX_TEST_EOF_CHAR " {}} -translation {auto "
                  JIX_TEST_PLATFORM_EOL "}",
              EvalOk("set f [open $p r+]; fconfigure $f"));
    EvalOk("close $f");
    EXPECT_EQ("line", EvalOk("fconfigure stdout -buffering"));
    EXPECT_EQ("none", EvalOk("fconfigure stderr -buffering"));
    EXPECT_EQ(JIX_TEST_PLATFORM_EOL, EvalOk("fconfigure stdout -translation"));
}

TEST_F(IoFileTest, SourceFiles) {
    std::string path = File("s.jix");
    Jix_SetVar(interp, "p", path.c_str(), JIX_GLOBAL_ONLY);
    // The line ends are mixed, CR LF and then LF, and source must accept both. The return gives 5
    // + 2 = 7 and ends the file there, so x stays 5 and the third line is not run.
    Write(path, "set x 5\r\nreturn [expr {$x + 2}]\nset x 9\n");
    EXPECT_EQ("7", EvalOk("source $p"));
    EXPECT_EQ("5", Var("x"));
    Write(path, "set y 1\nerror oops\n");
    EXPECT_EQ("oops", EvalError("source $p"));
    // The line number counts within the sourced file: the error comes from its second line.
    EXPECT_NE(std::string::npos,
              Var("errorInfo").find("\n    (file \"" + path + "\" line 2)"))
        << Var("errorInfo");
    std::string missing = dir + "/x.jix";
    Jix_SetVar(interp, "missing", missing.c_str(), JIX_GLOBAL_ONLY);
    EXPECT_EQ("couldn't read file \"" + missing +
                  "\": no such file or directory",
              EvalError("source $missing"));
    EXPECT_EQ("wrong # args: should be \"source fileName\"",
              EvalError("source"));
}

TEST_F(IoFileTest, EvalFileKeepsScriptFile) {
    std::string path = File("f.jix");
    Write(path, "set z 3\n");
    EXPECT_EQ(JIX_OK, Jix_EvalFile(interp, path.c_str()));
    EXPECT_EQ("3", Var("z"));
    // The current script name is set only during the evaluation and must be back to null
    // afterwards, which takes a look into the interpreter's internal structure.
    EXPECT_EQ(nullptr, reinterpret_cast<Interp *>(interp)->scriptFile);
}

/* Names outside ASCII (one outside every single-byte code page) reach the
 * same file through every call that hands a name to the system. */
TEST_F(IoFileTest, NonAsciiNames) {
    /* As a host does first: on Windows NT this selects the wide calls. */
    Jix_FindExecutable(nullptr);
    for (const char *name : {"caf\xc3\xa9.jix", "\xe6\x97\xa5\xe6\x9c\xac.jix"}) {
        std::string path = File(name);
        Jix_SetVar(interp, "p", path.c_str(), JIX_GLOBAL_ONLY);
        EvalOk("set f [open $p w]; puts -nonewline $f {return sourced}; "
               "close $f");
        EXPECT_TRUE(ExistsOnDisk(path)) << name;
        Jix_StatBuf buf;
        EXPECT_EQ(0, JixStat(path.c_str(), &buf)) << name;
        EXPECT_EQ(14u, buf.size) << name;
        EXPECT_EQ(0, JixAccess(path.c_str(), 2)) << name;
        EXPECT_EQ("sourced", EvalOk("source $p"));
        EXPECT_EQ("return sourced",
                  EvalOk("set f [open $p]; set t [read $f]; close $f; set t"));
    }
}

/* The encoding files of a library directory whose name is not ASCII. */
TEST_F(IoFileTest, EncodingDirectoryWithNonAsciiName) {
    Jix_FindExecutable(nullptr);
    std::string lib = SubDir("lib\xc3\xa9");
    SubDir("lib\xc3\xa9/encoding");
    std::string table = "# Encoding file: test, single-byte\nS\n003F 0 1\n00\n";
    char hex[8];
    for (int i = 0; i < 256; i++) {
        snprintf(hex, sizeof(hex), "%04X", i);
        table += hex;
        table += (i % 16 == 15) ? "\n" : "";
    }
    Jix_SetVar(interp, "p",
               File("lib\xc3\xa9/encoding/jixtestnames.enc").c_str(),
               JIX_GLOBAL_ONLY);
    Jix_SetVar(interp, "table", table.c_str(), JIX_GLOBAL_ONLY);
    EvalOk("set f [open $p w]; puts -nonewline $f $table; close $f");

    Jix_Obj *saved = JixGetLibraryPath();
    if (saved != nullptr) {
        Jix_IncrRefCount(saved);
    }
    Jix_Obj *libObj = Jix_NewStringObj(lib.c_str(), -1);
    JixSetLibraryPath(Jix_NewListObj(1, &libObj));
    EXPECT_EQ("1", EvalOk("expr {[lsearch -exact [encoding names] "
                          "jixtestnames] >= 0}"));
    EXPECT_EQ("A", EvalOk("encoding convertfrom jixtestnames A"));
    JixSetLibraryPath(saved);
    if (saved != nullptr) {
        Jix_DecrRefCount(saved);
    }
}

int rejectAll = 0;
// Declines by returning null, which passes the request on to the next procedure in the list. The
// counter shows that it was asked.
Jix_Channel RefusingOpen(Jix_Interp *, const char *, const char *, int) {
    rejectAll++;
    return nullptr;
}
int StatNothing(const char *, Jix_StatBuf *) { return -1; }

TEST_F(IoFileTest, HookListsFallBackToThePlatform) {
    std::string path = File("h.txt");
    Write(path, "hook");
    Jix_SetVar(interp, "p", path.c_str(), JIX_GLOBAL_ONLY);
    EXPECT_EQ(JIX_ERROR, JixOpenFileChannelInsertProc(nullptr));
    ASSERT_EQ(JIX_OK, JixOpenFileChannelInsertProc(RefusingOpen));
    ASSERT_EQ(JIX_OK, JixStatInsertProc(StatNothing));
    EXPECT_EQ("hook", EvalOk("set f [open $p]; set r [read $f]; close $f; "
                             "set r"));
    // The hook was asked once and the open still worked, so the refusal led on to the platform's
    // own procedure.
    EXPECT_EQ(1, rejectAll);
    Jix_StatBuf buf;
    EXPECT_EQ(0, JixStat(path.c_str(), &buf));
    EXPECT_EQ(4u, buf.size);
    // The hook is taken out again so that later opens do not go through it. A second removal fails
    // because it is no longer in the list, and the built-in platform procedure cannot be removed
    // either.
    EXPECT_EQ(JIX_OK, JixOpenFileChannelDeleteProc(RefusingOpen));
    EXPECT_EQ(JIX_ERROR, JixOpenFileChannelDeleteProc(RefusingOpen));
    EXPECT_EQ(JIX_ERROR, JixOpenFileChannelDeleteProc(JixpOpenFileChannel));
    EXPECT_EQ(JIX_OK, JixStatDeleteProc(StatNothing));
    // Mode 0 asks whether the file exists, not whether it can be read or written.
    EXPECT_EQ(0, JixAccess(path.c_str(), 0));
}

} // namespace
