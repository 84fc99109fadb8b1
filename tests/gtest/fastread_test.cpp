/*
 * fastread_test.cpp --
 *
 *	Tests of the quick paths of text input and the string command: lines
 *	taken straight from the input buffer (and every case that must fall
 *	back to the general line reader), large binary reads that bypass the
 *	buffers, channel names remembered in values, character counting, the
 *	ASCII case tables and the scan of "string map".
 */

#include "jixtest.h"
#include "io/jixIOInt.h"

#include <string.h>

#include <deque>
#include <string>
#include <vector>

namespace {

/* A read-only driver that hands out its pieces in order, then end of file. */
struct PieceDriver {
    // Text still to be delivered. PieceInput erases from the front, so a partly read piece keeps
    // its tail here for the next call.
    std::deque<std::string> pieces;
    std::vector<int> reads; /* the size of every request */
};

// Copies at most toRead bytes from the front piece and never joins two pieces in one call, so each
// boundary in the table is also the end of a driver read. With pieces "ab\r" and "\ncd\n" and a
// request for 3 bytes, the first call returns "ab\r" and the LF comes with the second.
int PieceInput(ClientData cd, char *buf, int toRead, int *) {
    auto *d = static_cast<PieceDriver *>(cd);
    d->reads.push_back(toRead);
    // Returning 0 is how a driver reports end of file. An empty string queued as a piece would
    // return 0 as well and end the input early.
    if (d->pieces.empty()) {
        return 0;
    }
    std::string &p = d->pieces.front();
    int n = std::min<int>(toRead, static_cast<int>(p.size()));
    memcpy(buf, p.data(), static_cast<size_t>(n));
    p.erase(0, static_cast<size_t>(n));
    if (p.empty()) {
        d->pieces.pop_front();
    }
    return n;
}

// Leaves its instance data alone, because the PieceDriver or Sink belongs to the test. A channel
// can therefore be closed after that object has gone out of scope.
int PieceClose(ClientData, Jix_Interp *) { return 0; }
int PieceBlockMode(ClientData, int) { return 0; }
void PieceWatch(ClientData, int) {}
int PieceGetHandle(ClientData, int, ClientData *handlePtr) {
    *handlePtr = nullptr;
    return JIX_ERROR;
}

// The slot after PieceInput is the output procedure. It is null here, which fits the JIX_READABLE
// mode the channels are created with.
Jix_ChannelType pieceType = {
    "piece", PieceBlockMode, PieceClose, PieceInput, nullptr, nullptr,
    nullptr, nullptr,        PieceWatch, PieceGetHandle, nullptr,
};

class PieceTest : public ScriptTest {
  protected:
    // Queues the pieces before the channel exists, then registers it so that scripts can reach it
    // as piece0. The options are pasted into a script and evaluated there, so an option such as
    // [list \r] is substituted before fconfigure sees it.
    void Open(std::initializer_list<std::string> pieces, const char *options) {
        for (const std::string &p : pieces) {
            driver.pieces.push_back(p);
        }
        chan = Jix_CreateChannel(&pieceType, "piece0", &driver, JIX_READABLE);
        Jix_RegisterChannel(interp, chan);
        Ok((std::string("fconfigure piece0 ") + options).c_str());
    }

    /* Every line with its character count as gets reports it and as
     * "string length" sees it, then the final -1. */
    std::string AllLines() {
        // For the input "ab\n\n" the result is "ab 2 2 {} 0 0 -1 1". An empty line returns 0 and
        // keeps the loop going; the closing 1 shows that the -1 came from end of file and not from
        // a line that was merely incomplete.
        return Ok("set out {}\n"
                  "while {[set n [gets piece0 line]] >= 0} {\n"
                  "    lappend out $line $n [string length $line]\n"
                  "}\n"
                  "lappend out $n [eof piece0]");
    }

    // The channel holds a pointer to this object as its instance data, so tests can queue more
    // pieces after Open and inspect the recorded request sizes.
    PieceDriver driver;
    Jix_Channel chan = nullptr;
};

/* ------------------------------------------------------------------------
 * Lines: the quick path and each reason to leave it.
 */

struct LineCase {
    const char *what;
    // Pieces containing NUL bytes need the std::string constructor with an explicit length, since
    // a plain literal would stop at the first NUL.
    std::vector<std::string> pieces;
    const char *options;
    const char *expected;
};

// Bytes that form no accepted sequence become one character each. The four bytes F0 9F 98 80 count
// as 4, and E2 82 cut off by a newline counts as 2, giving 3 with the "a" before it. The overlong
// C1 81 decodes to (1 << 6) + 1 = 65 and is stored as the single byte "A". Where an end-of-file
// character is set, text before it is still returned as a last line, and everything after it is
// dropped.
const LineCase kLineCases[] = {
    {"plain ascii, lf", {"ab\ncd\n\nlast"}, "-translation lf -encoding utf-8",
     "ab 2 2 cd 2 2 {} 0 0 last 4 4 -1 1"},
    {"auto: CR LF, lone CR, LF", {"ab\r\ncd\rx\ny\n"},
     "-translation auto -encoding utf-8", "ab 2 2 cd 2 2 x 1 1 y 1 1 -1 1"},
    {"auto: CR at a piece end, its LF in the next", {"ab\r", "\ncd\n"},
     "-translation auto -encoding utf-8 -buffersize 3", "ab 2 2 cd 2 2 -1 1"},
    {"lf keeps a CR inside the line", {"a\rb\n"}, "-translation lf -encoding utf-8",
     "{a\rb} 3 3 -1 1"},
    {"crlf: a lone LF is text", {"a\nb\r\nc\r\n"},
     "-translation crlf -encoding utf-8", "{a\nb} 3 3 c 1 1 -1 1"},
    {"NUL byte", {std::string("a\0b\n", 4)}, "-translation lf -encoding utf-8",
     "a\xc0\x80" "b 3 3 -1 1"},
    {"utf-8 two and three bytes", {"\xc3\xa9t\xe2\x82\xac\n"},
     "-translation lf -encoding utf-8", "\xc3\xa9t\xe2\x82\xac 3 3 -1 1"},
    {"utf-8 overlong form is not kept", {"\xc1\x81\n"},
     "-translation lf -encoding utf-8", "A 1 1 -1 1"},
    {"utf-8 four bytes", {"\xf0\x9f\x98\x80\n"},
     "-translation lf -encoding utf-8", "\xc3\xb0\xc2\x9f\xc2\x98\xc2\x80 4 4 -1 1"},
    {"utf-8 cut at the line end", {"a\xe2\x82\nb\n"},
     "-translation lf -encoding utf-8", "a\xc3\xa2\xc2\x82 3 3 b 1 1 -1 1"},
    {"iso8859-1 high byte", {"\xe9x\n"}, "-translation lf -encoding iso8859-1",
     "\xc3\xa9x 2 2 -1 1"},
    {"binary", {std::string("\xff\0z\n", 4)}, "-translation binary",
     "\xc3\xbf\xc0\x80z 3 3 -1 1"},
    {"unicode", {std::string("a\0\n\0b\0\n\0", 8)},
     "-translation lf -encoding unicode", "a 1 1 b 1 1 -1 1"},
    {"end-of-file character inside a line", {"abxcd\nef\n"},
     "-translation lf -encoding utf-8 -eofchar x", "ab 2 2 -1 1"},
    {"end-of-file character after a line end in the same piece",
     {"ab\r\n\r\ncdxz\r\n"}, "-translation crlf -encoding utf-8 -eofchar x",
     "ab 2 2 {} 0 0 cd 2 2 -1 1"},
    {"end-of-file character after lines of the general reader",
     {"a\rb\ncdxzz\n"}, "-translation auto -encoding utf-8 -eofchar x",
     "a 1 1 b 1 1 cd 2 2 -1 1"},
    {"end-of-file byte above 0x7F inside a sequence",
     {"first\nab\xc2\xa9" "cd\nsecond\n"},
     "-translation lf -encoding utf-8 -eofchar \\u00a9", "first 5 5 ab 2 2 -1 1"},
    {"auto: CR LF lines after the first", {"first\nab\r\ncd\r\n\r\nx\n"},
     "-translation auto -encoding utf-8", "first 5 5 ab 2 2 cd 2 2 {} 0 0 x 1 1 -1 1"},
    {"crlf: CRs and LFs inside lines", {"first\r\na\rb\r\nc\nd\r\n\r\n"},
     "-translation crlf -encoding utf-8",
     "first 5 5 {a\rb} 3 3 {c\nd} 3 3 {} 0 0 -1 1"},
    {"lf: a CR before the LF is text", {"first\nab\r\n"},
     "-translation lf -encoding utf-8", "first 5 5 {ab\r} 3 3 -1 1"},
    {"end-of-file character is CR", {"first\nab\r\ncd\n"},
     "-translation auto -encoding utf-8 -eofchar [list \\r]", "first 5 5 ab 2 2 -1 1"},
    {"end-of-file character is LF", {"ab\ncd\n"},
     "-translation lf -encoding utf-8 -eofchar [list \\n]", "ab 2 2 -1 1"},
    {"line across pieces", {"abc", "def\ngh", "i\n"},
     "-translation lf -encoding utf-8 -buffersize 4", "abcdef 6 6 ghi 3 3 -1 1"},
    {"long line across buffers", {std::string(50, 'q') + "\nz\n"},
     "-translation lf -encoding utf-8 -buffersize 16",
     "qqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqq 50 50 z 1 1 -1 1"},
};

class FastGets : public PieceTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(FastGets, LinesAndCounts) {
    const LineCase &c = GetParam();
    // Open takes an initializer list, which cannot be made from the vector in the table, so the
    // channel starts with no pieces and they are queued before the first gets.
    Open({}, c.options);
    for (const std::string &p : c.pieces) {
        driver.pieces.push_back(p);
    }
    // Prints the description of the row on failure, because the generated test name carries just
    // an index.
    EXPECT_EQ(c.expected, AllLines()) << c.what;
}

// Each row becomes a test with its own fixture, so no buffered input or end-of-file state passes
// from one case to the next.
INSTANTIATE_TEST_SUITE_P(Cases, FastGets, ::testing::ValuesIn(kLineCases));

class FastGetsObj : public PieceTest {};

/* A line appended to text already in the value counts only itself. */
TEST_F(FastGetsObj, AppendsToExistingText) {
    Open({"ab\ncd\n"}, "-translation lf -encoding utf-8");
    // Three bytes but two characters. After "ab" is appended the count must be 4, where a byte
    // count would give 5.
    Jix_Obj *objPtr = Jix_NewStringObj("\xc3\xa9x", -1);
    Jix_IncrRefCount(objPtr);
    // The return value covers the new line alone, while Jix_GetCharLength covers the whole value.
    // The second call again returns 2 and the total goes from 4 to 6, so a count left by the first
    // line must not survive the append.
    EXPECT_EQ(2, Jix_GetsObj(chan, objPtr));
    EXPECT_STREQ("\xc3\xa9xab", Jix_GetString(objPtr));
    EXPECT_EQ(4, Jix_GetCharLength(objPtr));
    EXPECT_EQ(2, Jix_GetsObj(chan, objPtr));
    EXPECT_EQ(6, Jix_GetCharLength(objPtr));
    Jix_DecrRefCount(objPtr);
}

/* The count a quick line leaves in its value serves the index commands. */
TEST_F(FastGetsObj, IndexingAfterQuickLine) {
    // The second line starts with a two-byte character, so "jab" is at character 1 but at byte 2.
    // An index command that took the value for single-byte text would answer 2.
    Open({"xxjabyy\n\xc3\xa9jab\n"}, "-translation lf -encoding utf-8");
    EXPECT_EQ("2 jab y 1 jab", Ok("gets piece0 a; gets piece0 b\n"
                                 "list [string first jab $a] [string range $a 2 4] "
                                 "[string index $a end] [string first jab $b] "
                                 "[string range $b 1 end]"));
}

/* ------------------------------------------------------------------------
 * Binary reads of a buffer or more go to the driver directly.
 */

class FastRead : public PieceTest {};

TEST_F(FastRead, LargeBlocksInFewDriverCalls) {
    std::string data;
    for (int i = 0; i < 20000; i++) {
        data += static_cast<char>('a' + i % 26);
    }
    Open({data}, "-translation binary -buffersize 1024");
    // The second read gets what is left, 20000 - 16384 = 3616 bytes. Its first byte is at offset
    // 16384, and 16384 % 26 = 4, hence "efg".
    EXPECT_EQ("16384 3616 efg", Ok("set a [read piece0 16384]\n"
                                   "set b [read piece0 16384]\n"
                                   "list [string length $a] [string length $b] "
                                   "[string range $b 0 2]"));
    // Filling 1024-byte buffers would take about 20 driver calls for the same data, so this bound
    // fails if the large reads go through them.
    EXPECT_LE(driver.reads.size(), 6u);
}

TEST_F(FastRead, SameBytesAsBufferedReads) {
    std::string data;
    for (int i = 0; i < 5000; i++) {
        // The pattern repeats every 251 bytes, which is no multiple of the 64-byte buffer, so
        // losing or repeating one buffer shifts the data and the comparison notices. It also
        // contains NUL, CR and LF bytes, which binary mode must pass unchanged.
        data += static_cast<char>(i % 251);
    }
    Open({data.substr(0, 100), data.substr(100)},
         "-translation binary -buffersize 64");
    Jix_Obj *all = Jix_NewObj();
    Jix_IncrRefCount(all);
    /* Small, then large, then reading to the end. */
    EXPECT_EQ(10, Jix_ReadChars(chan, all, 10, 0));
    // The small read before this one can leave bytes in the channel buffer. They must be delivered
    // ahead of anything taken directly from the driver, or the data would be out of order. The
    // last argument is now 1, which appends to the value; the first read passed 0.
    EXPECT_EQ(2000, Jix_ReadChars(chan, all, 2000, 1));
    // A count of -1 reads to the end: 5000 - 10 - 2000 = 2990.
    EXPECT_EQ(2990, Jix_ReadChars(chan, all, -1, 1));
    int length;
    unsigned char *bytes = Jix_GetByteArrayFromObj(all, &length);
    // Must stop the test on a mismatch, since the memcmp below reads 5000 bytes from the array.
    ASSERT_EQ(5000, length);
    EXPECT_EQ(0, memcmp(bytes, data.data(), 5000));
    EXPECT_EQ(1, Jix_Eof(chan));
    Jix_DecrRefCount(all);
}

/* Translation still applies to a long read in text mode. */
TEST_F(FastRead, TranslatedLongRead) {
    Open({std::string(300, 'a') + "\r\n" + std::string(300, 'b')},
         "-translation crlf -encoding utf-8 -buffersize 64");
    // 300 + 1 + 300 = 601, because CR LF becomes one newline. The request for 1000 characters is
    // larger than the data and ends at end of file.
    EXPECT_EQ("601 a b", Ok("set x [read piece0 1000]\n"
                            "list [string length $x] [string index $x 0] "
                            "[string index $x end]"));
}

/* ------------------------------------------------------------------------
 * Plain text written straight into the output buffer.
 */

struct Sink {
    // One entry for each driver call, so a test can check where the output was split as well as
    // what it contained.
    std::vector<std::string> writes;
};

// Accepts the whole request each time, so the channel has no partial write to retry and the
// entries show its own buffer boundaries.
int SinkOutput(ClientData cd, const char *buf, int toWrite, int *) {
    static_cast<Sink *>(cd)->writes.emplace_back(buf, static_cast<size_t>(toWrite));
    return toWrite;
}

Jix_ChannelType sinkType = {
    "sink",  PieceBlockMode, PieceClose, nullptr,   SinkOutput, nullptr,
    nullptr, nullptr,        PieceWatch, PieceGetHandle, nullptr,
};

class FastWrite : public ScriptTest {
  protected:
    void Open(const char *options) {
        chan = Jix_CreateChannel(&sinkType, "sink0", &sink, JIX_WRITABLE);
        Jix_RegisterChannel(interp, chan);
        Ok((std::string("fconfigure sink0 ") + options).c_str());
    }
    // The expected return value counts the UTF-8 bytes passed in, not the bytes that reach the
    // driver. For "ab\xc3\xa9" "cd" it is 6, although iso8859-1 output has 5 bytes. A failed
    // ASSERT leaves just this helper, and the calling test goes on.
    void Write(const std::string &text) {
        ASSERT_EQ(static_cast<int>(text.size()),
                  Jix_WriteChars(chan, text.data(), static_cast<int>(text.size())));
    }
    // Joins the writes for tests in which the split between driver calls does not matter.
    std::string All() const {
        std::string all;
        for (const std::string &w : sink.writes) {
            all += w;
        }
        return all;
    }
    Sink sink;
    Jix_Channel chan = nullptr;
};

TEST_F(FastWrite, LineBufferingFlushesAtNewlines) {
    Open("-translation lf -encoding utf-8 -buffering line -buffersize 10");
    Write("abcdefghijkl\nxy");
    // The 15 bytes fill one 10-byte buffer, which goes out first. The other 5 contain a newline,
    // so line buffering flushes them at the end of the call, including the "xy" after the newline.
    EXPECT_EQ((std::vector<std::string>{"abcdefghij", "kl\nxy"}), sink.writes);
    Write("zz");
    // "zz" has no newline and does not fill the buffer, so it waits for the explicit flush.
    EXPECT_EQ(2u, sink.writes.size());
    ASSERT_EQ(JIX_OK, Jix_Flush(chan));
    EXPECT_EQ("zz", sink.writes.back());
}

TEST_F(FastWrite, FullBufferingWritesWholeBuffers) {
    Open("-translation lf -encoding utf-8 -buffering full -buffersize 10");
    Write("abcdefghijkl\nxy");
    // Same text as in the line-buffered test, but here the newline triggers nothing and "kl\nxy"
    // stays buffered until the flush.
    EXPECT_EQ((std::vector<std::string>{"abcdefghij"}), sink.writes);
    ASSERT_EQ(JIX_OK, Jix_Flush(chan));
    EXPECT_EQ("kl\nxy", sink.writes.back());
}

/* Text that is not plain ASCII, or not kept as it is, takes the general path. */
TEST_F(FastWrite, MixedTextAndOtherSettings) {
    struct Case {
        const char *options;
        std::string text;
        std::string bytes;
    } cases[] = {
        {"-translation lf -encoding utf-8", "abcdefgh\xc3\xa9" "cd\xc0\x80z",
         "abcdefgh\xc3\xa9" "cd\xc0\x80z"},
        {"-translation lf -encoding iso8859-1", "ab\xc3\xa9" "cd", "ab\xe9" "cd"},
        {"-translation crlf -encoding utf-8", "a\nb\n", "a\r\nb\r\n"},
        {"-translation cr -encoding utf-8", "a\nb", "a\rb"},
        {"-translation lf -encoding unicode", "ab", std::string("a\0b\0", 4)},
    };
    for (const Case &c : cases) {
        sink.writes.clear();
        // The buffer is smaller than the 15 bytes of the first case, so switching between plain
        // and other characters is also tested across a buffer change.
        Open((std::string(c.options) + " -buffersize 10").c_str());
        Write(c.text);
        ASSERT_EQ(JIX_OK, Jix_Flush(chan));
        EXPECT_EQ(c.bytes, All()) << c.options;
        // Drops the channel's registration so that the next round can create a new channel under
        // the same name, sink0.
        Jix_UnregisterChannel(interp, chan);
    }
    chan = nullptr;
}

/* ------------------------------------------------------------------------
 * Channel names remembered in values.
 */

/*
 * Data that ends inside a character (an odd byte after 16-bit units):
 * the byte can never become a character, so reading ends there instead
 * of waiting for the rest forever, whether it arrives with the last
 * piece, on its own, or after a character split across pieces.
 */
class StrandedEnd : public PieceTest {};

TEST_F(StrandedEnd, ReadReachesTheEnd) {
    // Two complete 16-bit units, low byte first, then the stray "c". The pieces below deliver it
    // as 5 bytes, as 4 + 1, and as 3 + 2, where the last split cuts through the unit for "b".
    const std::string odd("a\0b\0c", 5);
    for (const auto &pieces : std::vector<std::vector<std::string>>{
             {odd}, {odd.substr(0, 4), odd.substr(4)},
             {odd.substr(0, 3), odd.substr(3)}}) {
        SCOPED_TRACE(pieces.size());
        driver.pieces.assign(pieces.begin(), pieces.end());
        Jix_Channel c = Jix_CreateChannel(&pieceType, "piece1", &driver,
                                          JIX_READABLE);
        Jix_RegisterChannel(interp, c);
        // The second read must return an empty string at once. If the stray byte still counted as
        // pending input, eof would not be 1 after the first read.
        EXPECT_EQ("ab 1 {}", Ok("fconfigure piece1 -encoding unicode "
                               "-translation lf -buffersize 64\n"
                               "set r [read piece1]\n"
                               "list $r [eof piece1] [read piece1]"));
        Ok("close piece1");
    }
}

TEST_F(StrandedEnd, GetsEndsWithTheLastLine) {
    Open({std::string("a\0\n\0b\0c", 7)},
         "-encoding unicode -translation lf");
    // "b" has no newline after it but is still returned as a line, and the stray byte adds nothing
    // to its count.
    EXPECT_EQ("a 1 1 b 1 1 -1 1", AllLines());
}

class ChannelNameCache : public PieceTest {};

TEST_F(ChannelNameCache, ClosedChannelIsNotFound) {
    Open({"a\nb\n"}, "-translation lf");
    // The gets call uses the value held by the variable, so that same value, with whatever it
    // remembers, is looked up again after the channel is closed.
    Ok("set name piece0; gets $name");
    ASSERT_EQ(JIX_OK, Jix_UnregisterChannel(interp, chan));
    chan = nullptr;
    EXPECT_EQ("can not find channel named \"piece0\"", Err("gets $name"));
}

TEST_F(ChannelNameCache, SameNameNewChannel) {
    Open({"first\n"}, "-translation lf");
    Ok("set name piece0; gets $name");
    ASSERT_EQ(JIX_OK, Jix_UnregisterChannel(interp, chan));
    // Has its own data, so the line that is read shows which of the two channels the name led to.
    // It must be declared before the channel that points to it.
    PieceDriver other;
    other.pieces.push_back("second\n");
    chan = Jix_CreateChannel(&pieceType, "piece0", &other, JIX_READABLE);
    Jix_RegisterChannel(interp, chan);
    // The value was last used with the first piece0. The name alone cannot tell the two channels
    // apart, so the lookup has to notice that the remembered one is gone.
    EXPECT_EQ("second", Ok("gets $name"));
}

TEST_F(ChannelNameCache, OtherInterpreterLooksItUp) {
    Open({"a\n"}, "-translation lf");
    Jix_Obj *name = Jix_NewStringObj("piece0", -1);
    Jix_IncrRefCount(name);
    int mode;
    EXPECT_EQ(chan, JixGetChannelFromObj(interp, name, &mode));
    EXPECT_EQ(JIX_READABLE, mode);
    Jix_Interp *other = Jix_CreateInterp();
    // The value already remembers the channel from the first interpreter, but this one has not
    // registered it. The lookup must fail here and leave its message in the result of this
    // interpreter.
    EXPECT_EQ(nullptr, JixGetChannelFromObj(other, name, &mode));
    EXPECT_STREQ("can not find channel named \"piece0\"",
                 Jix_GetStringResult(other));
    Jix_RegisterChannel(other, chan);
    EXPECT_EQ(chan, JixGetChannelFromObj(other, name, &mode));
    // Removes the second registration alone. The first interpreter still holds the channel, so it
    // stays open for the last lookup.
    Jix_UnregisterChannel(other, chan);
    Jix_DeleteInterp(other);
    EXPECT_EQ(chan, JixGetChannelFromObj(interp, name, &mode));
    Jix_DecrRefCount(name);
}

/* A standard name follows the standard slot. */
TEST_F(ChannelNameCache, StandardNameFollowsSlot) {
    Open({"in\n"}, "-translation lf");
    // Jix_SetStdChannel takes no interpreter, so the slot outlives this fixture. The old channel
    // is put back at the end to keep later tests from finding piece0 as stdin.
    Jix_Channel saved = Jix_GetStdChannel(JIX_STDIN);
    // Uses the name once while the slot holds the old channel, so the gets below would read from
    // the wrong one if the remembered channel were kept.
    Ok("set name stdin; eof $name");
    Jix_SetStdChannel(chan, JIX_STDIN);
    EXPECT_EQ("in", Ok("gets $name"));
    Jix_SetStdChannel(saved, JIX_STDIN);
}

/* A value of another type is looked up, and keeps its type. */
TEST_F(ChannelNameCache, TypedValueKeepsItsType) {
    Open({"a\n"}, "-translation lf");
    Jix_Obj *list = Jix_NewStringObj("piece0", -1);
    Jix_IncrRefCount(list);
    int count;
    // Gives the value a list representation, with the single element piece0, before it is used as
    // a channel name.
    ASSERT_EQ(JIX_OK, Jix_ListObjLength(interp, list, &count));
    const Jix_ObjType *typePtr = list->typePtr;
    EXPECT_EQ(chan, JixGetChannelFromObj(interp, list, nullptr));
    // Replacing the representation would throw away the parsed list, and a value used in turn as
    // list and channel name would be converted again and again.
    EXPECT_EQ(typePtr, list->typePtr);
    Jix_DecrRefCount(list);
}

/* ------------------------------------------------------------------------
 * Characters of UTF-8 text, counted eight ASCII bytes at a time.
 */

struct Atom {
    const char *bytes;
    // Characters expected when no continuation byte follows the atom. An incomplete sequence
    // counts one for each byte, so E2 82 is 2, while C0 80, the two-byte form of NUL, is 1.
    int chars;
};

/* Sequences of every shape, each placed at every offset around a word. */
TEST(UtfCount, AtomsAtEveryOffset) {
    const Atom atoms[] = {
        {"\xc3\xa9", 1}, {"\xe2\x82\xac", 1}, {"\x80", 1},    {"\xc3", 1},
        {"\xe2\x82", 2}, {"\xf0\x9f", 2},     {"\xc0\x80", 1}, {"\xff", 1},
    };
    for (const Atom &atom : atoms) {
        // Up to 17 leading letters move the atom through two full eight-byte words and into a
        // third. With 7 of them a two-byte atom has its first byte in one word and its second in
        // the next.
        for (int before = 0; before < 18; before++) {
            for (int after = 0; after < 10; after++) {
                std::string s = std::string(before, 'a') + atom.bytes +
                                std::string(after, 'b');
                EXPECT_EQ(before + atom.chars + after,
                          Jix_NumUtfChars(s.data(), static_cast<int>(s.size())))
                    << before << " " << after << " " << atom.bytes;
            }
        }
    }
}

/* The count stops at the length given, even inside a sequence. */
TEST(UtfCount, StopsAtLength) {
    const char *s = "abcdefgh\xe2\x82\xacxyz";
    // The string has 8 letters, a three-byte character and 3 more letters. Cutting inside the
    // sequence counts its bytes singly, so lengths 9 and 10 give 9 and 10, but length 11 completes
    // the character and the count falls back to 9. A length of -1 counts up to the terminating
    // NUL.
    EXPECT_EQ(8, Jix_NumUtfChars(s, 8));
    EXPECT_EQ(9, Jix_NumUtfChars(s, 9));
    EXPECT_EQ(10, Jix_NumUtfChars(s, 10));
    EXPECT_EQ(9, Jix_NumUtfChars(s, 11));
    EXPECT_EQ(12, Jix_NumUtfChars(s, -1));
    EXPECT_EQ(0, Jix_NumUtfChars(s, 0));
}

/* ------------------------------------------------------------------------
 * The string command's ASCII paths agree with the character tables.
 */

class StringFast : public ScriptTest {};

TEST_F(StringFast, AsciiCaseMatchesTables) {
    // Characters 1 to 127 take one byte each, which is what lets the checks below find the second
    // letter at offset 1.
    for (int c = 1; c < 128; c++) {
        char text[3] = {static_cast<char>(c), 'A', 0};
        Jix_Obj *objPtr = Jix_NewStringObj(text, 2);
        // Setting the variable from C avoids quoting characters such as brackets, dollar signs and
        // quotes in the script.
        Jix_SetVar2Ex(interp, "s", nullptr, objPtr, 0);
        ASSERT_EQ(JIX_OK, Jix_Eval(interp, "list [string toupper $s] "
                                           "[string tolower $s] [string totitle $s]"));
        // The elements fetched below are owned by this list, which the interpreter result keeps
        // alive. No script may be evaluated before the last of them has been used.
        Jix_Obj *listPtr = Jix_GetObjResult(interp);
        Jix_Obj *upper, *lower, *title;
        Jix_ListObjIndex(interp, listPtr, 0, &upper);
        Jix_ListObjIndex(interp, listPtr, 1, &lower);
        Jix_ListObjIndex(interp, listPtr, 2, &title);
        Jix_UniChar ch;
        Jix_UtfToUniChar(Jix_GetString(upper), &ch);
        EXPECT_EQ(Jix_UniCharToUpper(c), ch) << c;
        Jix_UtfToUniChar(Jix_GetString(lower), &ch);
        EXPECT_EQ(Jix_UniCharToLower(c), ch) << c;
        Jix_UtfToUniChar(Jix_GetString(title), &ch);
        EXPECT_EQ(Jix_UniCharToTitle(c), ch) << c;
        EXPECT_STREQ("A", Jix_GetString(upper) + 1);
        EXPECT_STREQ("a", Jix_GetString(lower) + 1);
        // Title case changes just the first character to its title form and lowers the rest, so
        // the "A" in second place becomes "a".
        EXPECT_STREQ("a", Jix_GetString(title) + 1);
    }
}

// The two-byte characters sit among ASCII letters, so one call has to convert both kinds. In the
// last case the range 2 to 3 is inclusive and counts from zero, which changes "cd" alone.
TEST_F(StringFast, CaseMixedText) {
    RunCases({
        {"string toupper \"ab\xc3\xa9z\"", JIX_OK, "AB\xc3\x89Z"},
        {"string tolower \"AB\xc3\x89Z\"", JIX_OK, "ab\xc3\xa9z"},
        {"string totitle \"\xc3\xa9tÉ\"", JIX_OK, "\xc3\x89t\xc3\xa9"},
        {"string totitle \"hELLO wORLD\"", JIX_OK, "Hello world"},
        {"string toupper abcdef 2 3", JIX_OK, "abCDef"},
    });
}

// Pairs are tried in list order at each position, and scanning resumes after the matched text. For
// "aababcx", position 0 matches just "a" (3), position 1 matches "ab" (2), position 3 matches
// "abc" (1), and "x" is copied, giving "321x". An empty key matches nothing.
TEST_F(StringFast, MapScan) {
    RunCases({
        {"string map {Foo Bar ; |} {a;Foo;b}", JIX_OK, "a|Bar|b"},
        {"string map {x y} abc", JIX_OK, "abc"},
        {"string map {{} x a b} aa", JIX_OK, "bb"},
        {"string map -nocase {ab X} {AB aB xab}", JIX_OK, "X X xX"},
        {"string map -nocase {AB X} {ab Ab}", JIX_OK, "X X"},
        {"string map -nocase {a 1 b 2} {ABba}", JIX_OK, "1221"},
        {"string map \"\xc3\xa9 e\" caf\xc3\xa9", JIX_OK, "cafe"},
        {"string map \"\xc5\xa1 s\" a\xc5\xa1" "a", JIX_OK, "asa"},
        {"string map -nocase \"\xc3\x89 e\" caf\xc3\x89\xc3\xa9", JIX_OK, "cafee"},
        {"string map {abc 1 ab 2 a 3} aababcx", JIX_OK, "321x"},
        {"string map {a {}} aaa", JIX_OK, ""},
    });
}

/* No match gives the value itself back. */
TEST_F(StringFast, MapWithoutMatchReturnsValue) {
    Jix_Obj *objv[] = {Jix_NewStringObj("string", -1), Jix_NewStringObj("map", -1),
                       Jix_NewStringObj("x y", -1), Jix_NewStringObj("hello", -1)};
    for (Jix_Obj *o : objv) {
        // New values start without a reference, so the test takes one on each to keep them valid
        // through the call and the pointer comparison after it.
        Jix_IncrRefCount(o);
    }
    EXPECT_EQ(JIX_OK, Jix_EvalObjv(interp, 4, objv, 0));
    // Compares addresses, not text: neither "x" nor "y" occurs in "hello", and an equal copy would
    // fail.
    EXPECT_EQ(objv[3], Jix_GetObjResult(interp));
    for (Jix_Obj *o : objv) {
        Jix_DecrRefCount(o);
    }
}

} // namespace
