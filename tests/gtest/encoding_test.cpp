/*
 * encoding_test.cpp --
 *
 *	The C interface of the encodings: the registry, incremental
 *	conversion with the START/END/STOPONERROR flags, results for full
 *	destinations, table and escape encodings from the library's files,
 *	and the loader's answers to malformed files.
 */

#include "jixtest.h"

#include "startup/jixStartupInt.h"

#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#ifdef _WIN32
#include <direct.h>
#include <process.h>
#else
#include <unistd.h>
#endif

#include <string>
#include <vector>

namespace {

/* One conversion's counts and result. */
struct Converted {
    int result;
    int srcRead, dstWrote, dstChars;
    // Holds exactly dstWrote bytes, NUL bytes included, so results of the two-byte encodings
    // compare correctly.
    std::string out;
};

// Converts UTF-8 to the encoding in one call and returns all that the call reports. The converter
// is told dstLen although the buffer is one byte longer, so a small dstLen makes the destination
// fill up on purpose. A null statePtr does for a conversion that needs no second call.
Converted ToExternal(Jix_Encoding encoding, const std::string &src, int flags,
                     Jix_EncodingState *statePtr, int dstLen = 64) {
    std::vector<char> dst(static_cast<size_t>(dstLen) + 1);
    // Zeroed first, so the counts are defined, and the copy below is empty, even if a failing call
    // sets none of them.
    Converted c{};
    c.result = Jix_UtfToExternal(nullptr, encoding, src.data(),
                                 static_cast<int>(src.size()), flags, statePtr,
                                 dst.data(), dstLen, &c.srcRead, &c.dstWrote,
                                 &c.dstChars);
    c.out.assign(dst.data(), static_cast<size_t>(c.dstWrote));
    return c;
}

// The mirror of ToExternal: bytes in the encoding come in, UTF-8 comes out, with the same buffer
// rule and the same counts.
Converted ToUtf(Jix_Encoding encoding, const std::string &src, int flags,
                Jix_EncodingState *statePtr, int dstLen = 64) {
    std::vector<char> dst(static_cast<size_t>(dstLen) + 1);
    Converted c{};
    c.result = Jix_ExternalToUtf(nullptr, encoding, src.data(),
                                 static_cast<int>(src.size()), flags, statePtr,
                                 dst.data(), dstLen, &c.srcRead, &c.dstWrote,
                                 &c.dstChars);
    c.out.assign(dst.data(), static_cast<size_t>(c.dstWrote));
    return c;
}

// Converts a whole string with no destination limit, which gives the tests a reference to compare
// piecewise results with. A null encoding stands for the current system encoding.
std::string ExternalString(Jix_Encoding encoding, const std::string &utf) {
    Jix_DString ds;
    Jix_UtfToExternalDString(encoding, utf.data(), static_cast<int>(utf.size()),
                             &ds);
    // The length comes from the dynamic string and not from strlen: "A" in the unicode encoding
    // already has a NUL as its second byte. The copy must be made before the dynamic string is
    // freed.
    std::string out(Jix_DStringValue(&ds),
                    static_cast<size_t>(Jix_DStringLength(&ds)));
    Jix_DStringFree(&ds);
    return out;
}

std::string UtfString(Jix_Encoding encoding, const std::string &external) {
    Jix_DString ds;
    Jix_ExternalToUtfDString(encoding, external.data(),
                             static_cast<int>(external.size()), &ds);
    std::string out(Jix_DStringValue(&ds),
                    static_cast<size_t>(Jix_DStringLength(&ds)));
    Jix_DStringFree(&ds);
    return out;
}

/* Holds one reference to a named encoding. */
class EncodingRef {
  public:
    // The lookup may fail and leave a null encoding. Tests that depend on a library file assert
    // that it is not null before they convert.
    explicit EncodingRef(const char *name, Jix_Interp *interp = nullptr)
        : encoding_(Jix_GetEncoding(interp, name)) {}
    ~EncodingRef() { Jix_FreeEncoding(encoding_); }
    // A copy would release the same single reference a second time in its destructor.
    EncodingRef(const EncodingRef &) = delete;
    EncodingRef &operator=(const EncodingRef &) = delete;
    // Lends the handle without giving up the reference, so it must not be used after this object
    // is gone.
    operator Jix_Encoding() const { return encoding_; }

  private:
    Jix_Encoding encoding_;
};

// Marks the source as complete in itself: the conversion both begins and ends with this call.
constexpr int kStartEnd = JIX_ENCODING_START | JIX_ENCODING_END;

class EncodingTest : public InterpTest {};

TEST_F(EncodingTest, BuiltinsAreAlwaysKnown) {
    Jix_GetEncodingNames(interp);
    std::string names = Result();
    for (const char *name : {"identity", "utf-8", "unicode"}) {
        // Blanks around both the list and the name make this a whole-word search that also works
        // for the first and last names. Without them "unicode" would be found inside a longer
        // name.
        EXPECT_NE(std::string::npos, (" " + names + " ").find(
                                         std::string(" ") + name + " "))
            << name;
    }
    EncodingRef unicode("unicode");
    Jix_DString ds;
    Jix_UtfToExternalDString(unicode, "A", -1, &ds);
    ASSERT_EQ(2, Jix_DStringLength(&ds));
    // Four bytes are compared though the length is 2: the character with its low byte first, then
    // a terminator of two zero bytes that the length leaves out.
    EXPECT_EQ(0, memcmp(Jix_DStringValue(&ds), "A\0\0\0", 4));
    Jix_DStringFree(&ds);
}

TEST_F(EncodingTest, UtfSourceEndingInsideACharacter) {
    EncodingRef utf8("utf-8");
    const std::string zhong = "\xE4\xB8\xAD";
    Jix_EncodingState state = 0;
    /* Without END the incomplete tail waits for more. */
    Converted c = ToExternal(utf8, "a" + zhong.substr(0, 2),
                             JIX_ENCODING_START, &state);
    // The two bytes of the unfinished character are not counted as read. The caller has to offer
    // them again, which is why the next call passes all three bytes of the character and not just
    // the missing one.
    EXPECT_EQ(JIX_CONVERT_MULTIBYTE, c.result);
    EXPECT_EQ(1, c.srcRead);
    EXPECT_EQ("a", c.out);
    // START is left out because this call continues the conversion kept in state.
    c = ToExternal(utf8, zhong + "b", JIX_ENCODING_END, &state);
    EXPECT_EQ(JIX_OK, c.result);
    EXPECT_EQ(zhong + "b", c.out);
    EXPECT_EQ(2, c.dstChars);
    /* With END the last bytes are taken as they are. */
    c = ToExternal(utf8, "a\xE4", kStartEnd, &state);
    EXPECT_EQ(JIX_OK, c.result);
    EXPECT_EQ(2, c.srcRead);
    EXPECT_EQ(2, c.dstChars);
}

TEST_F(EncodingTest, TableFallbackAndStopOnError) {
    EncodingRef latin1("iso8859-1");
    ASSERT_NE(nullptr, static_cast<Jix_Encoding>(latin1));
    // The literal is split before "c" because a hex escape takes as many hex digits as follow, and
    // c is one. The text is four characters: a, b, U+4E00, which Latin-1 lacks, and c.
    const std::string text = "ab\xE4\xB8\x80" "c";
    Converted c = ToExternal(latin1, text, kStartEnd, nullptr);
    EXPECT_EQ(JIX_OK, c.result);
    EXPECT_EQ("ab?c", c.out);
    c = ToExternal(latin1, text, kStartEnd | JIX_ENCODING_STOPONERROR, nullptr);
    EXPECT_EQ(JIX_CONVERT_UNKNOWN, c.result);
    // The call stops in front of the character it can't map, so the counts cover just "ab" and the
    // caller can tell where the trouble begins.
    EXPECT_EQ(2, c.srcRead);
    EXPECT_EQ(2, c.dstWrote);
    EXPECT_EQ(2, c.dstChars);
}

TEST_F(EncodingTest, TableInvalidSourceBytes) {
    EncodingRef cp1252("cp1252");
    EncodingRef sjis("shiftjis");
    /* 0x81 has no character in cp1252: it stands for itself. */
    Converted c = ToUtf(cp1252, "x\x81y", kStartEnd, nullptr);
    EXPECT_EQ(JIX_OK, c.result);
    // Byte 0x81 becomes U+0081, which takes the two bytes C2 81 in UTF-8.
    EXPECT_EQ("x\xC2\x81y", c.out);
    c = ToUtf(cp1252, "x\x81y", kStartEnd | JIX_ENCODING_STOPONERROR, nullptr);
    EXPECT_EQ(JIX_CONVERT_SYNTAX, c.result);
    EXPECT_EQ(1, c.srcRead);
    /* A lead byte at the very end waits for its second byte. */
    c = ToUtf(sjis, "a\x93", JIX_ENCODING_START, nullptr);
    EXPECT_EQ(JIX_CONVERT_MULTIBYTE, c.result);
    // The same input again, now with a state. The lead byte 0x93 stays unread, so the closing call
    // starts with it and gets the full pair 93 FA.
    Jix_EncodingState state = 0;
    c = ToUtf(sjis, "a\x93", JIX_ENCODING_START, &state);
    EXPECT_EQ(JIX_CONVERT_MULTIBYTE, c.result);
    EXPECT_EQ(1, c.srcRead);
    c = ToUtf(sjis, "\x93\xFA", JIX_ENCODING_END, &state);
    EXPECT_EQ("\xE6\x97\xA5", c.out); /* U+65E5 */
}

TEST_F(EncodingTest, FullDestinationResumes) {
    // The iso2022-jp text goes from ASCII to kanji, back to ASCII, to the half-width U+FF71 and to
    // ASCII again, so its tables change several times in the middle of the text and the state has
    // to carry the current one from piece to piece.
    struct Case {
        const char *encoding;
        std::string utf;
    } cases[] = {
        {"shiftjis", "a\xE6\x97\xA5\xE6\x9C\xAC" "b"},
        {"euc-jp", "\xE6\x97\xA5\xE6\x9C\xAC" "xyz"},
        {"iso2022-jp", "a\xE6\x97\xA5\xE6\x9C\xAC" "b\xEF\xBD\xB1z"},
        {"unicode", "a\xE6\x97\xA5" "b"},
        {"utf-8", "a\xE6\x97\xA5" "b"},
    };
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.encoding);
        EncodingRef encoding(tc.encoding);
        ASSERT_NE(nullptr, static_cast<Jix_Encoding>(encoding));
        std::string whole = ExternalString(encoding, tc.utf);
        /* Convert in small destination pieces and compare. */
        std::string pieces, rest = tc.utf;
        Jix_EncodingState state = 0;
        int flags = kStartEnd;
        // The guard bounds the loop if a call makes no progress. The pieces then fall short of the
        // whole, and the comparison after the loop reports it.
        for (int guard = 0; guard < 100; guard++) {
            // The costliest step in these texts is an iso2022-jp table change of three bytes
            // followed by a two-byte character. That is 5 bytes, so 6 still lets each call
            // advance.
            Converted c = ToExternal(encoding, rest, flags, &state, 6);
            pieces += c.out;
            // Only what was read is dropped. The rest is offered again, so a character that did
            // not fit is converted by the next call.
            rest.erase(0, static_cast<size_t>(c.srcRead));
            if (c.result != JIX_CONVERT_NOSPACE) {
                EXPECT_EQ(JIX_OK, c.result);
                break;
            }
            // A second START would begin the conversion anew and lose the table reached so far.
            // END stays set, because rest always reaches to the end of the source.
            flags &= ~JIX_ENCODING_START;
        }
        EXPECT_EQ(whole, pieces);
        EXPECT_EQ(tc.utf, UtfString(encoding, whole));
        /* The same in the other direction. */
        std::string back;
        rest = whole;
        // START is set again for the new direction, so what the first loop left in state doesn't
        // matter.
        flags = kStartEnd;
        for (int guard = 0; guard < 100; guard++) {
            // Five bytes leave room for the longest character in these texts, which is three bytes
            // of UTF-8, but not for two of them.
            Converted c = ToUtf(encoding, rest, flags, &state, 5);
            back += c.out;
            rest.erase(0, static_cast<size_t>(c.srcRead));
            if (c.result != JIX_CONVERT_NOSPACE) {
                EXPECT_EQ(JIX_OK, c.result);
                break;
            }
            flags &= ~JIX_ENCODING_START;
        }
        EXPECT_EQ(tc.utf, back);
    }
}

TEST_F(EncodingTest, IdentityKeepsTwoBytesInReserve) {
    EncodingRef identity("identity");
    // Three bytes of the stated size stay unused: a size of 3 takes nothing, and a size of 6 takes
    // "abc". Both calls report that space ran out instead of writing closer to the end.
    Converted c = ToExternal(identity, "abcdef", kStartEnd, nullptr, 3);
    EXPECT_EQ(JIX_CONVERT_NOSPACE, c.result);
    EXPECT_EQ("", c.out);
    c = ToExternal(identity, "abcdef", kStartEnd, nullptr, 6);
    EXPECT_EQ(JIX_CONVERT_NOSPACE, c.result);
    EXPECT_EQ("abc", c.out);
    // The explicit length 4 is needed on both sides, since the text has a NUL in the middle that
    // would end a plain C string. Bytes that are not valid UTF-8 pass through unchanged.
    EXPECT_EQ(std::string("\x80\xFF\x00z", 4),
              UtfString(identity, std::string("\x80\xFF\x00z", 4)));
}

TEST_F(EncodingTest, DynamicStringsGrow) {
    EncodingRef eucjp("euc-jp");
    std::string text;
    // Each round adds four bytes of UTF-8, which become three in EUC-JP: two for the kanji and one
    // for the x. So 2000 bytes turn into 1500, and the result has to grow on the way.
    for (int i = 0; i < 500; i++) {
        text += "\xE6\x97\xA5x";
    }
    std::string external = ExternalString(eucjp, text);
    EXPECT_EQ(1500u, external.size());
    EXPECT_EQ("\xC6\xFCx", external.substr(0, 3));
    EXPECT_EQ(text, UtfString(eucjp, external));
}

TEST_F(EncodingTest, EscapeSequencesSwitchTables) {
    EncodingRef jp("iso2022-jp");
    ASSERT_NE(nullptr, static_cast<Jix_Encoding>(jp));
    EXPECT_EQ("\x1B(Ba\x1B$BF|K\\\x1B(Bb",
              ExternalString(jp, "a\xE6\x97\xA5\xE6\x9C\xAC" "b"));
    /* The older JIS sequence and the Roman set are read as well. */
    EXPECT_EQ("\xE6\x97\xA5" "\xC2\xA5",
              UtfString(jp, "\x1B$@F|\x1B(J\\"));
    /* A sequence split between pieces waits for the rest. */
    Jix_EncodingState state = 0;
    Converted c = ToUtf(jp, "a\x1B$", JIX_ENCODING_START, &state);
    EXPECT_EQ(JIX_CONVERT_MULTIBYTE, c.result);
    EXPECT_EQ(1, c.srcRead);
    // The start of the sequence was left unread, so it is passed again in full.
    c = ToUtf(jp, "\x1B$BF|", JIX_ENCODING_END, &state);
    EXPECT_EQ(JIX_OK, c.result);
    EXPECT_EQ("\xE6\x97\xA5", c.out);
    /* Unknown sequences: skipped as long as the longest, or an error. */
    EXPECT_EQ("ac", UtfString(jp, "a\x1B(Zbc"));
    c = ToUtf(jp, "a\x1B(Zb", kStartEnd | JIX_ENCODING_STOPONERROR, nullptr);
    EXPECT_EQ(JIX_CONVERT_SYNTAX, c.result);
    EXPECT_EQ(1, c.srcRead);
    /* The opening sequence must fit before anything is consumed. */
    c = ToExternal(jp, "a", kStartEnd, nullptr, 3);
    EXPECT_EQ(JIX_CONVERT_NOSPACE, c.result);
    EXPECT_EQ(0, c.srcRead);
    EXPECT_EQ(0, c.dstWrote);
    /* No table maps the Thai U+0E01. */
    c = ToExternal(jp, "\xE0\xB8\x81", kStartEnd | JIX_ENCODING_STOPONERROR,
                   nullptr);
    EXPECT_EQ(JIX_CONVERT_UNKNOWN, c.result);
}

// A converter that adds the int at clientData to each byte, which lets a test see which of two
// encodings did the work. It converts as many bytes as fit and counts each as one character, which
// holds for the ASCII text it is given.
int Identity2(ClientData clientData, const char *src, int srcLen, int,
              Jix_EncodingState *, char *dst, int dstLen, int *srcReadPtr,
              int *dstWrotePtr, int *dstCharsPtr) {
    int n = srcLen < dstLen ? srcLen : dstLen;
    for (int i = 0; i < n; i++) {
        dst[i] = static_cast<char>(src[i] + *static_cast<int *>(clientData));
    }
    *srcReadPtr = *dstWrotePtr = *dstCharsPtr = n;
    return n < srcLen ? JIX_CONVERT_NOSPACE : JIX_OK;
}

// The shift is the first int of the pair and the number of frees the second, so one clientData
// serves both callbacks.
void CountFree(ClientData clientData) { static_cast<int *>(clientData)[1]++; }

TEST_F(EncodingTest, NewerEncodingTakesTheName) {
    // One row for each encoding: the shift, then the count of frees.
    int data[2][2] = {{0, 0}, {1, 0}};
    Jix_EncodingType type = {"jix-test-shift", Identity2, Identity2,
                             CountFree, data[0], 1};
    Jix_Encoding older = Jix_CreateEncoding(&type);
    // The type structure is used again for the second encoding. The older one must keep its shift
    // of 0, which the conversion of "abc" to "abc" below confirms.
    type.clientData = data[1];
    Jix_Encoding newer = Jix_CreateEncoding(&type);
    // The lookup adds a reference, so the newer encoding now has two, and both are released below
    // before its free count is checked.
    Jix_Encoding looked = Jix_GetEncoding(nullptr, "jix-test-shift");
    EXPECT_EQ(newer, looked);
    EXPECT_EQ("abc", UtfString(older, "abc"));
    EXPECT_EQ("bcd", UtfString(looked, "abc"));
    Jix_FreeEncoding(older);
    // Creation gave the older encoding its single reference, so one release frees it, although the
    // name had passed to the newer one.
    EXPECT_EQ(1, data[0][1]);
    Jix_FreeEncoding(looked);
    Jix_FreeEncoding(newer);
    EXPECT_EQ(1, data[1][1]);
    EXPECT_EQ(nullptr, Jix_GetEncoding(nullptr, "jix-test-shift"));
}

TEST_F(EncodingTest, SystemEncodingAndUnknownNames) {
    // Copied into a string, because the name has to outlast the system encoding it belongs to.
    std::string saved = Jix_GetEncodingName(nullptr);
    EXPECT_EQ(JIX_OK, Jix_SetSystemEncoding(interp, "iso8859-1"));
    EXPECT_STREQ("iso8859-1", Jix_GetEncodingName(nullptr));
    EXPECT_EQ("caf\xE9", ExternalString(nullptr, "caf\xC3\xA9"));
    EXPECT_EQ(JIX_OK, Jix_SetSystemEncoding(interp, nullptr));
    EXPECT_STREQ("identity", Jix_GetEncodingName(nullptr));
    EXPECT_EQ(JIX_ERROR, Jix_SetSystemEncoding(interp, "no-such-enc"));
    EXPECT_EQ("unknown encoding \"no-such-enc\"", Result());
    // The system encoding is shared by the whole process, so later tests would otherwise run with
    // the one set here.
    EXPECT_EQ(JIX_OK, Jix_SetSystemEncoding(interp, saved.c_str()));
    EXPECT_EQ(nullptr, Jix_GetEncoding(nullptr, "no-such-enc"));
    /* Names that would leave the encoding directory name no file. */
    EXPECT_EQ(nullptr, Jix_GetEncoding(nullptr, "../encoding/ascii"));
    EXPECT_EQ(nullptr, Jix_GetEncoding(nullptr, ""));
}

/* A library directory of its own with hand-written encoding files. */
class EncodingFileTest : public EncodingTest {
  protected:
    void SetUp() override {
        EncodingTest::SetUp();
#ifdef _WIN32
        int pid = _getpid();
#else
        int pid = static_cast<int>(getpid());
#endif
        // A relative name, so the directory is made in the current one. The process id keeps test
        // programs that run at the same time apart.
        dir_ = "jixenc-test-" + std::to_string(pid);
        MakeDir(dir_);
        MakeDir(dir_ + "/encoding");
        savedPath_ = JixGetLibraryPath();
        if (savedPath_ != nullptr) {
            // Our own reference keeps the old path alive while another one is installed.
            Jix_IncrRefCount(savedPath_);
        }
        Jix_Obj *listPtr = Jix_NewObj();
        Jix_ListObjAppendElement(nullptr, listPtr,
                                 Jix_NewStringObj(dir_.c_str(), -1));
        JixSetLibraryPath(listPtr);
    }
    void TearDown() override {
        // The old path goes back in before our reference to it is dropped.
        JixSetLibraryPath(savedPath_);
        if (savedPath_ != nullptr) {
            Jix_DecrRefCount(savedPath_);
        }
        for (const std::string &file : files_) {
            remove(file.c_str());
        }
        // rmdir removes empty directories only, so the order is files, inner directory, outer
        // directory.
        rmdir((dir_ + "/encoding").c_str());
        rmdir(dir_.c_str());
        EncodingTest::TearDown();
    }
    // The result is not looked at. If the directory is not there, the fopen in Write fails and its
    // assertion reports it.
    static void MakeDir(const std::string &path) {
#ifdef _WIN32
        _mkdir(path.c_str());
#else
        mkdir(path.c_str(), 0777);
#endif
    }
    void Write(const char *name, const std::string &text) {
        std::string path = dir_ + "/encoding/" + name + ".enc";
        // Binary mode keeps the line ends exactly as given on each platform, which the test with
        // Windows line ends relies on.
        FILE *f = fopen(path.c_str(), "wb");
        ASSERT_NE(nullptr, f);
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
        // Noted for TearDown, which could not remove the directory with the file still in it.
        files_.push_back(path);
    }

    std::string dir_;
    std::vector<std::string> files_;
    Jix_Obj *savedPath_ = nullptr;
};

/* A page line: 16 entries, the given one at `at`, the rest 0000. */
std::string PageLines(int at, const char *value) {
    std::string text;
    for (int i = 0; i < 256; i++) {
        // This makes 16 lines of 16 entries, a full page of 256. Index 0x41 is 65, so its value is
        // the second entry of the fifth line. The value must have four digits like the others.
        text += i == at ? value : "0000";
        if (i % 16 == 15) {
            text += "\n";
        }
    }
    return text;
}

TEST_F(EncodingFileTest, MalformedFilesAreRejected) {
    // The page number in hex comes first, then its entries.
    std::string page = "00\n" + PageLines(0x41, "0042");
    // The cases break one rule each: an unknown type letter, no type at all, an empty header,
    // lower-case hex digits, a page number that isn't hex. The escape files name a table that
    // doesn't exist, the file itself, an encoding that is no table, or no table whatever.
    struct Case {
        const char *name;
        std::string text;
    } cases[] = {
        {"t-badtype", "# comment\nX\n003F 0 1\n" + page},
        {"t-empty", ""},
        {"t-comments", "# only\n# comments\n"},
        {"t-noheader", "S\n\n" + page},
        {"t-lowerhex", "S\n003F 0 1\n00\n" + PageLines(0x41, "00e9")},
        {"t-badpage", "S\n003F 0 1\nG0\n" + PageLines(0x41, "0042")},
        {"t-esc-missing", "E\nno-such-table {\x1b(B}\n"},
        {"t-esc-self", "E\nt-esc-self {\x1b(B}\n"},
        {"t-esc-notable", "E\nutf-8 {\x1b(B}\n"},
        {"t-esc-none", "E\nname t-esc-none\ninit {}\n"},
    };
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.name);
        Write(tc.name, tc.text);
        // Each case must produce its own message, so the one from the case before is cleared.
        Jix_ResetResult(interp);
        EXPECT_EQ(nullptr, Jix_GetEncoding(interp, tc.name));
        EXPECT_EQ(std::string("invalid encoding file \"") + tc.name + "\"",
                  Result());
    }
}

TEST_F(EncodingFileTest, TablesFromHandWrittenFiles) {
    /* Fewer pages than announced: the missing ones stay undefined. */
    Write("t-short", "# x\nS\n0021 0 5\n00\n" + PageLines(0x41, "0042"));
    EncodingRef shortTable("t-short");
    ASSERT_NE(nullptr, static_cast<Jix_Encoding>(shortTable));
    // A maps to B, while z has no entry and stands for itself. The other way z can't be mapped, so
    // it becomes the fallback 0021 from the header, an exclamation mark.
    EXPECT_EQ("Bz", UtfString(shortTable, "Az"));
    EXPECT_EQ("A!", ExternalString(shortTable, "Bz"));
    /* A double-byte table: every byte leads, terminators are 2 bytes. */
    Write("t-double", "D\n2121 0 1\n30\n" + PageLines(0x21, "3042"));
    EncodingRef doubleTable("t-double");
    ASSERT_NE(nullptr, static_cast<Jix_Encoding>(doubleTable));
    // The bytes "0!" are 30 21, that is page 30 and entry 21, where U+3042 was placed. The
    // fallback 2121 is two bytes as well, so the x below comes out as "!!".
    EXPECT_EQ("\xE3\x81\x82", UtfString(doubleTable, "0!"));
    EXPECT_EQ("0!!!", ExternalString(doubleTable, "\xE3\x81\x82x"));
    /* Windows line ends are read like plain ones. */
    std::string crlf = "M\r\n003F 0 1\r\n00\r\n";
    std::string lines = PageLines(0x5C, "00A5");
    for (char ch : lines) {
        crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    }
    Write("t-crlf", crlf);
    EncodingRef crlfTable("t-crlf");
    ASSERT_NE(nullptr, static_cast<Jix_Encoding>(crlfTable));
    EXPECT_EQ("\xC2\xA5", UtfString(crlfTable, "\\"));
    Jix_GetEncodingNames(interp);
    EXPECT_NE(std::string::npos, Result().find("t-crlf"));
}

} // namespace
