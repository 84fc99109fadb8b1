/*
 * parse_test.cpp --
 *
 *	Tests of the script parser: token structure of words, errors with
 *	their messages, `term` and `incomplete`, comments, command
 *	substitution, completeness, bounded parsing of ranges (never looking
 *	past the end, never writing), deep nesting, embedded NULs, backslash
 *	substitution and the local-scalar test.
 *
 *	Parses are rendered as compact strings: one entry per token, a type
 *	letter (W word, S simple word, T text, B backslash, C command,
 *	V variable), the component count for words and variables, then the
 *	token's text in quotes.
 */

#include "jixtest.h"

#include "interp/jixParse.h"

#include <memory>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

// Makes bytes readable in expected strings and failure messages, using the size so that a NUL does
// not end the text. Backslashes are copied unchanged, so a backslash followed by a newline comes
// out as two backslashes and an n.
std::string Escape(const char *bytes, int size) {
    std::string out;
    for (int i = 0; i < size; i++) {
        // Where char is signed, 0xC3 would be negative and be printed as FFFFFFC3 instead of C3.
        unsigned char c = (unsigned char)bytes[i];
        if (c == 0) {
            out += "\\0";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c < 0x20 || c >= 0x7F) {
            char hex[8];
            snprintf(hex, sizeof(hex), "\\x%02X", c);
            out += hex;
        } else {
            out += (char)c;
        }
    }
    return out;
}

// Tokens are written in array order, where a word or variable is followed by its parts. Its count
// includes nested parts: $a(x) gives W3, V2, T, T, since the variable has a name and an index, and
// the word holds the variable plus those two.
std::string RenderTokens(const Jix_Token *tokens, int numTokens) {
    std::string out;
    for (int i = 0; i < numTokens; i++) {
        const Jix_Token &t = tokens[i];
        if (!out.empty()) out += ' ';
        switch (t.type) {
        case JIX_TOKEN_WORD: out += 'W'; break;
        case JIX_TOKEN_SIMPLE_WORD: out += 'S'; break;
        case JIX_TOKEN_TEXT: out += 'T'; break;
        case JIX_TOKEN_BS: out += 'B'; break;
        case JIX_TOKEN_COMMAND: out += 'C'; break;
        case JIX_TOKEN_VARIABLE: out += 'V'; break;
        default: out += '?'; break;
        }
        // Token types are separate bits, so one mask tests for the three kinds that have
        // components.
        if (t.type & (JIX_TOKEN_WORD | JIX_TOKEN_SIMPLE_WORD | JIX_TOKEN_VARIABLE)) {
            out += std::to_string(t.numComponents);
        } else if (t.numComponents != 0) {
            // The other kinds should have no components. A nonzero count is printed after '!',
            // which makes the comparison with the expected string fail visibly.
            out += '!';
            out += std::to_string(t.numComponents);
        }
        out += '\'';
        out += Escape(t.start, t.size);
        out += '\'';
    }
    return out;
}

std::string Render(const Jix_Parse &parse) {
    return RenderTokens(parse.tokenPtr, parse.numTokens);
}

/* Everything a parse reports, with positions as offsets into the text. */
struct Outcome {
    int code = 0;
    std::string tokens;
    int numWords = 0;
    // The offsets start at -1, the value Offset gives for a null pointer, so "no comment" differs
    // from a comment at position 0.
    long commentStart = -1;
    int commentSize = 0;
    long commandStart = -1;
    int commandSize = 0;
    int errorType = 0;
    long term = -1;
    int incomplete = 0;

    // Compares every member, so a field added here is at once part of the silent-parse and prefix
    // comparisons. The output operator below has to be extended by hand.
    bool operator==(const Outcome &) const = default;
};

// GoogleTest uses this to show both sides of a failed comparison. It finds the operator through
// the type's namespace, so the two must stay together.
std::ostream &operator<<(std::ostream &os, const Outcome &o) {
    return os << "{code " << o.code << ", [" << o.tokens << "], words "
              << o.numWords << ", comment " << o.commentStart << "+"
              << o.commentSize << ", command " << o.commandStart << "+"
              << o.commandSize << ", error " << o.errorType << ", term "
              << o.term << ", incomplete " << o.incomplete << "}";
}

// Offsets rather than pointers allow results from copies at different addresses to be compared.
long Offset(const char *p, const char *base) { return p ? (long)(p - base) : -1; }

// Runs one parse and copies what it reports out of the record, which does not outlive the call.
// The base differs from the script when the parse begins in the middle of a text, so that offsets
// still count from the start of the whole text.
Outcome ParseOne(Jix_Interp *interp, const char *script, int length,
                 int nested = 0, const char *base = nullptr) {
    if (base == nullptr) base = script;
    Jix_Parse parse;
    Outcome o;
    o.code = Jix_ParseCommand(interp, script, length, nested, &parse);
    if (o.code == JIX_OK) {
        // The tokens are rendered before the record is freed, because Jix_FreeParse may release
        // the array that holds them.
        o.tokens = Render(parse);
        Jix_FreeParse(&parse);
    } else {
        // After an error there is nothing to free: the parser must already have put the record
        // back on its built-in array. The tokens member stays empty in that case.
        EXPECT_EQ(parse.tokenPtr, parse.staticTokens);
    }
    // These fields are read after Jix_FreeParse on the success path, so they rely on it leaving
    // everything but the token array alone.
    o.numWords = parse.numWords;
    o.commentStart = Offset(parse.commentStart, base);
    o.commentSize = parse.commentSize;
    o.commandStart = Offset(parse.commandStart, base);
    o.commandSize = parse.commandSize;
    o.errorType = parse.errorType;
    o.term = Offset(parse.term, base);
    o.incomplete = parse.incomplete;
    return o;
}

// Passes the size explicitly, so NUL bytes inside the script are parsed as text, and no
// interpreter, so errors are silent.
Outcome ParseOne(const std::string &script, int nested = 0) {
    return ParseOne(nullptr, script.data(), (int)script.size(), nested);
}

/* Every command of the text, in order, up to the end or the first error. */
std::vector<Outcome> ParseAll(const char *script, int length, int nested) {
    std::vector<Outcome> all;
    const char *p = script, *end = script + length;
    // The body runs at least once, so an empty text still gives one outcome, a command without
    // words.
    do {
        all.push_back(ParseOne(nullptr, p, (int)(end - p), nested, script));
        const Outcome &o = all.back();
        // After an error the command's size only reaches the place of the error, not the start of
        // a next command.
        if (o.code != JIX_OK) break;
        // The size includes the terminator, so this lands on the next command: in "a;b" the first
        // one starts at 0 with size 2, and the next parse begins at 'b'.
        p = script + o.commandStart + o.commandSize;
    } while (p < end);
    return all;
}

// Keeps NUL bytes that the plain constructor would stop at. The length has to match the literal:
// "set a\0b c" is 9 bytes.
std::string S(const char *bytes, size_t n) { return std::string(bytes, n); }

/* ------------------------------------------------------------------------
 * Token structure.
 */

struct TokenCase {
    std::string script;
    const char *tokens;
    // Counts words, not tokens: "set a {b c}" has six tokens but three words.
    int numWords;
};

// GoogleTest calls this to describe a case, so a failure names its script with control bytes made
// visible.
void PrintTo(const TokenCase &c, std::ostream *os) {
    *os << Escape(c.script.data(), (int)c.script.size());
}

class ParseTokenTest : public ::testing::TestWithParam<TokenCase> {};

// The code is checked first and ends the test on failure, since no tokens are rendered after an
// error.
TEST_P(ParseTokenTest, Structure) {
    const TokenCase &c = GetParam();
    Outcome o = ParseOne(c.script);
    ASSERT_EQ(o.code, JIX_OK) << Escape(c.script.data(), (int)c.script.size());
    EXPECT_EQ(o.tokens, c.tokens);
    EXPECT_EQ(o.numWords, c.numWords);
    EXPECT_EQ(o.errorType, JIX_PARSE_SUCCESS);
}

// A word made of a single literal piece is simple, quoted or not; substitutions and split text
// make it a general word. A dollar sign that starts no name is literal. A name in braces ends at
// the first close-brace, with no nesting or escapes. A single colon ends a bare name, while two or
// more belong to it, so $a:b is variable a followed by the text ":b". A bracketed command is one
// token, and braces or quotes within it can hide a close-bracket.
INSTANTIATE_TEST_SUITE_P(
    Words, ParseTokenTest,
    ::testing::Values(
        TokenCase{"set a {b c}", "S1'set' T'set' S1'a' T'a' S1'{b c}' T'b c'", 3},
        TokenCase{"puts \"a;b\"", "S1'puts' T'puts' S1'\"a;b\"' T'a;b'", 2},
        TokenCase{"a\tb\rc\v\fd", "S1'a' T'a' S1'b' T'b' S1'c' T'c' S1'd' T'd'", 4},
        TokenCase{"{}", "S1'{}' T''", 1},
        TokenCase{"\"\"", "S1'\"\"' T''", 1},
        TokenCase{"{a{b}c}", "S1'{a{b}c}' T'a{b}c'", 1},
        TokenCase{"{a\\}b}", "S1'{a\\}b}' T'a\\}b'", 1},
        TokenCase{"{$a [b] \"c\" ;\n}", "S1'{$a [b] \"c\" ;\\n}' T'$a [b] \"c\" ;\\n'", 1},
        TokenCase{"x\"y\" a{b} a]b", "S1'x\"y\"' T'x\"y\"' S1'a{b}' T'a{b}' S1'a]b' T'a]b'", 3},
        TokenCase{"a\\x41g", "W3'a\\x41g' T'a' B'\\x41' T'g'", 1},
        TokenCase{"\\{", "W1'\\{' B'\\{'", 1},
        TokenCase{"a[b]c", "W3'a[b]c' T'a' C'[b]' T'c'", 1},
        TokenCase{"set x [foo]", "S1'set' T'set' S1'x' T'x' W1'[foo]' C'[foo]'", 3},
        TokenCase{"[a [b] {]} \"]\"; c\nd]", "W1'[a [b] {]} \"]\"; c\\nd]' C'[a [b] {]} \"]\"; c\\nd]'", 1},
        TokenCase{"[]", "W1'[]' C'[]'", 1},
        TokenCase{"\"a [b \"c]\"] d\"", "W3'\"a [b \"c]\"] d\"' T'a ' C'[b \"c]\"]' T' d'", 1},
        TokenCase{"\"a$b[c]\\t\"", "W5'\"a$b[c]\\t\"' T'a' V1'$b' T'b' C'[c]' B'\\t'", 1},
        /* Variables and literal dollar signs. */
        TokenCase{"$", "S1'$' T'$'", 1},
        TokenCase{"$ x", "S1'$' T'$' S1'x' T'x'", 2},
        TokenCase{"$-", "W2'$-' T'$' T'-'", 1},
        TokenCase{"a$", "W2'a$' T'a' T'$'", 1},
        TokenCase{"$:", "W2'$:' T'$' T':'", 1},
        TokenCase{"$a", "W2'$a' V1'$a' T'a'", 1},
        TokenCase{"${a b}", "W2'${a b}' V1'${a b}' T'a b'", 1},
        TokenCase{"${}", "W2'${}' V1'${}' T''", 1},
        TokenCase{"${a{b\\}", "W2'${a{b\\}' V1'${a{b\\}' T'a{b\\'", 1},
        TokenCase{"$a::b", "W2'$a::b' V1'$a::b' T'a::b'", 1},
        TokenCase{"$a:::b", "W2'$a:::b' V1'$a:::b' T'a:::b'", 1},
        TokenCase{"$::a", "W2'$::a' V1'$::a' T'::a'", 1},
        TokenCase{"$a:b", "W3'$a:b' V1'$a' T'a' T':b'", 1},
        TokenCase{"$a_1.b", "W3'$a_1.b' V1'$a_1' T'a_1' T'.b'", 1},
        TokenCase{"$a(x)", "W3'$a(x)' V2'$a(x)' T'a' T'x'", 1},
        TokenCase{"$a(b c)", "W3'$a(b c)' V2'$a(b c)' T'a' T'b c'", 1},
        TokenCase{"$a($b)", "W4'$a($b)' V3'$a($b)' T'a' V1'$b' T'b'", 1},
        TokenCase{"$a([b]\\t)", "W4'$a([b]\\t)' V3'$a([b]\\t)' T'a' C'[b]' B'\\t'", 1},
        TokenCase{"$(x)", "W3'$(x)' V2'$(x)' T'' T'x'", 1},
        TokenCase{"$a()", "W3'$a()' V2'$a()' T'a' T''", 1},
        TokenCase{"$a$b", "W4'$a$b' V1'$a' T'a' V1'$b' T'b'", 1},
        /* Names are read as characters; their code point's low 8 bits
         * decide (U+00E9 is not a name character, U+0141 is, as 'A'). */
        TokenCase{"$\xC3\xA9", "W2'$\\xC3\\xA9' T'$' T'\\xC3\\xA9'", 1},
        TokenCase{"$\xC5\x81x", "W2'$\\xC5\\x81x' V1'$\\xC5\\x81x' T'\\xC5\\x81x'", 1},
        /* Backslash-newline: separates bare words, a token in braces, one
         * sequence inside quotes. */
        TokenCase{"a\\\n  b", "S1'a' T'a' S1'b' T'b'", 2},
        TokenCase{"{a\\\n  b}", "W3'{a\\\\n  b}' T'a' B'\\\\n  ' T'b'", 1},
        TokenCase{"{\\\n}", "W1'{\\\\n}' B'\\\\n'", 1},
        TokenCase{"\"a\\\n  b\"", "W3'\"a\\\\n  b\"' T'a' B'\\\\n  ' T'b'", 1},
        TokenCase{"{a}\\\n\"b\"", "S1'{a}' T'a' S1'\"b\"' T'b'", 2},
        /* Empty and blank scripts. */
        TokenCase{"", "", 0},
        TokenCase{"  \t ", "", 0},
        TokenCase{"\n\n  # only a comment\n", "", 0},
        /* NUL bytes inside the range are text. */
        TokenCase{S("set a\0b c", 9), "S1'set' T'set' S1'a\\0b' T'a\\0b' S1'c' T'c'", 3},
        TokenCase{S("\0", 1), "S1'\\0' T'\\0'", 1},
        TokenCase{S("{a\0}", 4), "S1'{a\\0}' T'a\\0'", 1},
        TokenCase{S("\"a\0\"", 4), "S1'\"a\\0\"' T'a\\0'", 1},
        TokenCase{S("a\\\0b", 4), "W3'a\\\\0b' T'a' B'\\' T'\\0b'", 1},
        TokenCase{S("$a\0", 3), "W3'$a\\0' V1'$a' T'a' T'\\0'", 1},
        TokenCase{S("${a\0}", 5), "W2'${a\\0}' V1'${a\\0}' T'a\\0'", 1}));

TEST(ParseCommand, TermAndSizeOfOneCommand) {
    struct Case {
        const char *script;
        // When nonzero, the text is parsed as the inside of a bracketed command, where a
        // close-bracket ends the command.
        int nested;
        long term;
        int commandSize;
        int numWords;
    };
    // The term is the offset of the terminator, and the size counts from the first word through
    // that terminator. In "puts a;b" the term is 6 and the size 7; without a terminator both are
    // 6. Leading blanks are left out of the size: "  ; x" starts at 2 and has size 1.
    const Case cases[] = {
        {"puts a;b", 0, 6, 7, 2},   /* two commands: the first is "puts a;" */
        {"puts a\nb", 0, 6, 7, 2},
        {"puts a", 0, 6, 6, 2},     /* no terminator: term at the end */
        {"a]b", 0, 3, 3, 1},        /* a bracket ends nothing at top level */
        {"a]b", 1, 1, 2, 1},        /* but does in a nested command */
        {"a b ] c", 1, 4, 5, 2},
        {"]", 1, 0, 1, 0},
        {";", 0, 0, 1, 0},
        {"  ; x", 0, 2, 1, 0},
        {"{a} ;", 0, 4, 5, 1},
    };
    for (const Case &c : cases) {
        Outcome o = ParseOne(c.script, c.nested);
        SCOPED_TRACE(c.script);
        ASSERT_EQ(o.code, JIX_OK);
        EXPECT_EQ(o.term, c.term);
        EXPECT_EQ(o.commandSize, c.commandSize);
        EXPECT_EQ(o.numWords, c.numWords);
    }
}

TEST(ParseCommand, NullOrEmptyScript) {
    Jix_Parse parse;
    // A null script with length -1 must count as empty; looking for its end would mean reading
    // through the null pointer.
    ASSERT_EQ(Jix_ParseCommand(nullptr, nullptr, -1, 0, &parse), JIX_OK);
    EXPECT_EQ(parse.numWords, 0);
    EXPECT_EQ(parse.commandSize, 0);
    Jix_FreeParse(&parse);

    // Kept in a variable so that the positions in the record can be compared with the address that
    // was passed in.
    const char *empty = "";
    ASSERT_EQ(Jix_ParseCommand(nullptr, empty, -1, 0, &parse), JIX_OK);
    EXPECT_EQ(parse.commandStart, empty);
    EXPECT_EQ(parse.end, empty);
    EXPECT_EQ(parse.commentStart, nullptr);
    Jix_FreeParse(&parse);
}

TEST(ParseCommand, IncompleteAfterTrailingBackslashNewline) {
    struct Case {
        const char *script;
        int numWords;
    };
    // Each script ends in a backslash-newline, possibly with blanks after it, so the next line
    // would continue the command. The parse still succeeds; only the incomplete flag tells the
    // caller that more text may belong to it.
    const Case cases[] = {{"a b\\\n", 2}, {"a b \\\n \t", 2}, {"\\\n", 0},
                          {"  \\\n", 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(Escape(c.script, (int)strlen(c.script)));
        Outcome o = ParseOne(c.script);
        ASSERT_EQ(o.code, JIX_OK);
        EXPECT_EQ(o.numWords, c.numWords);
        EXPECT_EQ(o.incomplete, 1);
    }
    // Once something follows the continuation, the command is complete. A final backslash without
    // a newline is ordinary text and asks for nothing more.
    EXPECT_EQ(ParseOne("a b\\\nc").incomplete, 0);
    EXPECT_EQ(ParseOne("a b\\").incomplete, 0);
}

TEST(ParseCommand, CommandsOneAfterAnother) {
    const std::string script = "a b;c\n  # one\n  # two\nd \"e\" {f}\n\n";
    std::vector<Outcome> all = ParseAll(script.data(), (int)script.size(), 0);
    // Checked before the entries are indexed. The four are "a b;", "c", the commented "d" command,
    // and one without words for the blank rest.
    ASSERT_EQ(all.size(), 4u);
    auto text = [&](long start, int size) { return script.substr(start, size); };
    EXPECT_EQ(text(all[0].commandStart, all[0].commandSize), "a b;");
    EXPECT_EQ(all[0].numWords, 2);
    EXPECT_EQ(text(all[1].commandStart, all[1].commandSize), "c\n");
    // A comment belongs to the command after it, so the two comment lines are reported with "d"
    // and not with "c".
    EXPECT_EQ(all[1].commentStart, -1);
    // The range starts at the first '#', leaving out the blanks before it, and runs through the
    // newline of the last comment, including the blanks between the two lines.
    EXPECT_EQ(text(all[2].commentStart, all[2].commentSize), "# one\n  # two\n");
    EXPECT_EQ(text(all[2].commandStart, all[2].commandSize), "d \"e\" {f}\n");
    EXPECT_EQ(all[2].numWords, 3);
    /* Only white space remains: a command without words at the end. */
    EXPECT_EQ(all[3].numWords, 0);
    EXPECT_EQ(all[3].commandStart, (long)script.size());
    EXPECT_EQ(all[3].commandSize, 0);
}

/* ------------------------------------------------------------------------
 * Comments.
 */

TEST(ParseComment, Ranges) {
    struct Case {
        std::string script;
        int nested;
        std::string comment; /* empty: no comment */
        const char *command;
        int incomplete;
    };
    // A backslash-newline carries a comment on to the next line, but two backslashes are an
    // escaped backslash, so that newline ends it. Semicolons and brackets in a comment have no
    // meaning, even in a nested command: in "# a ]" the bracket is skipped and the one on the next
    // line ends the command. A comment that reaches the end of the text leaves a nested command
    // unfinished, but not a top-level one.
    const Case cases[] = {
        {"# a\nb", 0, "# a\n", "b", 0},
        {"  # a\n\t# b\n  c d", 0, "# a\n\t# b\n", "c d", 0},
        {"# a \\\n b\nc", 0, "# a \\\n b\n", "c", 0},   /* continued */
        {"# a \\\\\nb", 0, "# a \\\\\n", "b", 0},     /* escaped backslash */
        {"# a ; b\nc", 0, "# a ; b\n", "c", 0},
        {"# a", 0, "# a", "", 0},
        {"# a", 1, "# a", "", 1},                           /* nested: unfinished */
        {"# a ]\n]", 1, "# a ]\n", "]", 0},
        {"# a\\\n", 0, "# a\\\n", "", 1},
        {"# a\\\n  ", 0, "# a\\\n  ", "", 1},
        {"# a\\", 0, "# a\\", "", 0},
        {S("#\0\nx", 4), 0, S("#\0\n", 3), "x", 0},
        {"a # b", 0, "", "a # b", 0},                       /* not at command start */
        {"\\\n# a\nb", 0, "# a\n", "b", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(Escape(c.script.data(), (int)c.script.size()));
        Outcome o = ParseOne(c.script, c.nested);
        ASSERT_EQ(o.code, JIX_OK);
        // The comment is looked for as a null start with size 0. Otherwise the offset is checked
        // before substr, which needs a position inside the script.
        if (c.comment.empty()) {
            EXPECT_EQ(o.commentStart, -1);
            EXPECT_EQ(o.commentSize, 0);
        } else {
            ASSERT_GE(o.commentStart, 0);
            EXPECT_EQ(c.script.substr(o.commentStart, o.commentSize), c.comment);
        }
        EXPECT_EQ(c.script.substr(o.commandStart, o.commandSize), c.command);
        EXPECT_EQ(o.incomplete, c.incomplete);
    }
}

/* ------------------------------------------------------------------------
 * Errors.
 */

struct ErrorCase {
    std::string script;
    int errorType;
    const char *message;
    // Offset of the opening character for something left unclosed, or of the first surplus
    // character after a close-brace or close-quote. In "set x {a" it is 6, the brace; in "set x
    // {a}b" it is 9, the 'b'.
    long term;
    // 1 where more text could complete the script, as with an open brace; 0 where nothing added at
    // the end can mend it.
    int incomplete;
};

void PrintTo(const ErrorCase &c, std::ostream *os) {
    *os << Escape(c.script.data(), (int)c.script.size());
}

// The interpreter fixture is already a test class, so the parameter comes from the plain
// interface. Deriving from TestWithParam too would bring in the test base class twice.
class ParseErrorTest : public InterpTest,
                       public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(ParseErrorTest, KindMessageTermAndIncomplete) {
    const ErrorCase &c = GetParam();
    Outcome o = ParseOne(interp, c.script.data(), (int)c.script.size());
    ASSERT_EQ(o.code, JIX_ERROR);
    EXPECT_EQ(o.errorType, c.errorType);
    EXPECT_EQ(o.term, c.term);
    EXPECT_EQ(o.incomplete, c.incomplete);
    EXPECT_EQ(Result(), c.message);
    /* The command runs from its start to the place of the error. */
    EXPECT_EQ(o.commandStart + o.commandSize, o.term);

    /* Silent parsing reports the same, without touching any result. */
    Jix_SetResult(interp, const_cast<char *>("untouched"), JIX_STATIC);
    // Messages need an interpreter, but the error type, the positions and the flag must not depend
    // on one. Comparing the whole outcome covers them together.
    Outcome silent = ParseOne(nullptr, c.script.data(), (int)c.script.size());
    EXPECT_EQ(silent, o);
    EXPECT_EQ(Result(), "untouched");
}

// A backslash before a close-brace or a quote keeps it from closing, so "{a\}" is still open. In a
// bracketed command a comment swallows the close-bracket, and an open brace hides it. For an error
// inside a substitution the inner opener is reported, not the outer one: in "x [set y {a]" the
// place is 9, the brace, and not 2, the bracket.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ParseErrorTest,
    ::testing::Values(
        ErrorCase{"set x {a}b", JIX_PARSE_BRACE_EXTRA, "extra characters after close-brace", 9, 0},
        ErrorCase{"{a}{b}", JIX_PARSE_BRACE_EXTRA, "extra characters after close-brace", 3, 0},
        ErrorCase{"set x \"a\"b", JIX_PARSE_QUOTE_EXTRA, "extra characters after close-quote", 9, 0},
        ErrorCase{"\"a\"\\x", JIX_PARSE_QUOTE_EXTRA, "extra characters after close-quote", 3, 0},
        ErrorCase{"set x {a", JIX_PARSE_MISSING_BRACE, "missing close-brace", 6, 1},
        ErrorCase{"{a\\}", JIX_PARSE_MISSING_BRACE, "missing close-brace", 0, 1},
        ErrorCase{"{a\\\n", JIX_PARSE_MISSING_BRACE, "missing close-brace", 0, 1},
        ErrorCase{"set x [foo", JIX_PARSE_MISSING_BRACKET, "missing close-bracket", 6, 1},
        ErrorCase{"x [a;b\n", JIX_PARSE_MISSING_BRACKET, "missing close-bracket", 2, 1},
        ErrorCase{"x \"a [b\"", JIX_PARSE_MISSING_BRACKET, "missing close-bracket", 5, 1},
        ErrorCase{"x [# c]", JIX_PARSE_MISSING_BRACKET, "missing close-bracket", 2, 1},
        ErrorCase{"puts $a(", JIX_PARSE_MISSING_PAREN, "missing )", 7, 1},
        ErrorCase{"$a(b", JIX_PARSE_MISSING_PAREN, "missing )", 2, 1},
        ErrorCase{"set x \"abc", JIX_PARSE_MISSING_QUOTE, "missing \"", 6, 1},
        ErrorCase{"\"a\\\"", JIX_PARSE_MISSING_QUOTE, "missing \"", 0, 1},
        ErrorCase{"puts ${a", JIX_PARSE_MISSING_VAR_BRACE, "missing close-brace for variable name", 6, 1},
        /* Errors inside substitutions report their own kind and place. */
        ErrorCase{"x [set y {a]", JIX_PARSE_MISSING_BRACE, "missing close-brace", 9, 1},
        ErrorCase{"x [a {b}c]", JIX_PARSE_BRACE_EXTRA, "extra characters after close-brace", 8, 0},
        ErrorCase{"puts $a([x)", JIX_PARSE_MISSING_BRACKET, "missing close-bracket", 8, 1},
        ErrorCase{"x \"$a(\"", JIX_PARSE_MISSING_PAREN, "missing )", 5, 1}));

/* ------------------------------------------------------------------------
 * Completeness.
 */

TEST(ParseComplete, CommandComplete) {
    struct Case {
        const char *script;
        int complete;
    };
    // The question is whether more text could finish the script, not whether it is valid. A
    // surplus character after a close-brace therefore counts as complete, so a caller reading line
    // by line stops and gets the error. Later commands are checked as well: "a" on one line
    // followed by an open "b {" is incomplete.
    const Case cases[] = {
        {"", 1},
        {"set a b", 1},
        {"set a {b", 0},
        {"set a {b}", 1},
        {"set a \"b", 0},
        {"set a [b", 0},
        {"set a [b]", 1},
        {"set a [list {]", 0},
        {"set a {b}c", 1},      /* an error more text cannot repair */
        {"set a \"b\"c", 1},
        {"set a b\\\n", 0},
        {"set a b\\", 1},
        {"puts $a(", 0},
        {"puts ${a", 0},
        {"a\nb {\n", 0},
        {"a\nb {\n}\n", 1},
        {"# c\\\n", 0},
        {"# c\n", 1},
        {"{a\\\n", 0},
        {"x [# c]", 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Jix_CommandComplete(c.script), c.complete)
            << Escape(c.script, (int)strlen(c.script));
    }
    EXPECT_EQ(Jix_CommandComplete(nullptr), 1);
}

TEST(ParseComplete, ValueUsesItsWholeLength) {
    // Five bytes: 'a', blank, open brace, NUL, close-brace. The value's length lets the parser
    // reach the close-brace, while the C string ends at the NUL and leaves the brace open.
    const std::string text("a {\0}", 5);
    ObjRef value(Jix_NewStringObj(text.data(), (int)text.size()));
    EXPECT_EQ(JixObjCommandComplete(value), 1);
    EXPECT_EQ(Jix_CommandComplete(text.c_str()), 0); /* stops at the NUL */
    ObjRef open(Jix_NewStringObj("proc p {} {\n  puts x\n", -1));
    EXPECT_EQ(JixObjCommandComplete(open), 0);
}

/*
 * The shell's incremental check must agree with the whole-text one at every
 * line of a growing command: fed the prefixes of a script that end at each
 * newline (and finally the whole script), one scan answers as
 * JixObjCommandComplete answers for each prefix on its own.
 */
void ExpectScanAgrees(JixCommandScan *scanPtr, const std::string &script) {
    JixResetCommandScan(scanPtr);
    for (size_t end = 0; end < script.size(); end++) {
        if (script[end] != '\n' && end + 1 != script.size()) {
            continue;
        }
        std::string prefix = script.substr(0, end + 1);
        ObjRef value(Jix_NewStringObj(prefix.data(), (int)prefix.size()));
        ASSERT_EQ(JixCommandScanComplete(scanPtr, prefix.data(),
                                         (int)prefix.size()),
                  JixObjCommandComplete(value))
            << Escape(prefix.data(), (int)prefix.size());
    }
}

TEST(ParseComplete, IncrementalAgreesLineByLine) {
    const char *const scripts[] = {
        "proc p {} {\n  if {$x} {\n    puts \"}\"\n  }\n}\nputs done\n",
        "set a \"x\ny $b(\nc) [d\ne]\n\"\n",
        "set a [list a \\\n  b \\\n  c]\n",
        "puts a \\\n\nputs b\n",
        "x [# comment ]\n]\n",
        "# a \\\n still comment {\nputs x\n",
        "set x ${a\nb} y\n",
        "set x {a}b\nmore {\n",
        "set x \"a\"b\n",
        "a [b {\n}] \"[c\n]\" $d([e\n])\n",
        "x {\\\n}\n{\\}\n}\n",
        "puts [\n\n]\n",
        "x \\\\\ny\n",
        "x \\\n",
        "x y\\\n  z\n",
        "x \"\\\n\"\n",
        "x $a(b\\)\n)\n",
    };
    JixCommandScan scan;
    JixInitCommandScan(&scan);
    for (const char *script : scripts) {
        ExpectScanAgrees(&scan, script);
    }
    ExpectScanAgrees(&scan, std::string("x {\0\n}\n", 7));

    /* Scripts drawn from the bytes and pieces the parser treats apart. */
    static const char *const pieces[] = {
        "{", "}", "[", "]", "\"", "$", "$a", "${a", "}", "$a(", "(", ")",
        "\\", "\\\n", "\n", "\n", "\n", ";", "#", " ", "\t", "x", "::",
        "\\{", "\\}", "\\\"", "\\x4", "\\u00e9", "\xc3\xa9", "\\\\",
    };
    const int numPieces = (int)(sizeof(pieces) / sizeof(pieces[0]));
    unsigned int seed = 12345;
    auto next = [&seed](int n) {
        seed = seed * 1103515245u + 12345u;
        return (int)((seed >> 16) % (unsigned int)n);
    };
    for (int i = 0; i < 20000; i++) {
        std::string script;
        int length = 1 + next(40);
        for (int j = 0; j < length; j++) {
            script += pieces[next(numPieces)];
        }
        ExpectScanAgrees(&scan, script);
        if (HasFatalFailure()) {
            break;
        }
    }
    JixFreeCommandScan(&scan);
}

TEST(ParseComplete, IncrementalNestingCap) {
    JixCommandScan scan;
    JixInitCommandScan(&scan);
    for (int depth : {999, 1000, 1001}) {
        ExpectScanAgrees(&scan, "x " + std::string(depth, '[') + "\n");
        std::string index = "x ";
        for (int i = 0; i < depth; i++) index += "$a(";
        ExpectScanAgrees(&scan, index + "\n");
        ExpectScanAgrees(&scan, "x " + std::string(depth, '{') + "\n" +
                                    std::string(depth, '}') + "\n");
    }
    JixFreeCommandScan(&scan);
}

/* The scan goes on from where the last line left it: a command of many
 * lines is taken in once, whatever its length. */
TEST(ParseComplete, IncrementalLongCommand) {
    JixCommandScan scan;
    JixInitCommandScan(&scan);
    std::string text = "set x {\n";
    for (int i = 0; i < 200000; i++) {
        ASSERT_EQ(JixCommandScanComplete(&scan, text.data(), (int)text.size()), 0);
        text += "line {nested} \"q\" [b] $v\n";
    }
    text += "}\n";
    EXPECT_EQ(JixCommandScanComplete(&scan, text.data(), (int)text.size()), 1);
    JixFreeCommandScan(&scan);
}

/* ------------------------------------------------------------------------
 * Bounded parsing.
 */

TEST(ParseRange, StopsAtCount) {
    const char *script = "set a b;c";
    // Seven bytes end right before the semicolon. Both size and term must be 7; a parser that
    // looked at the semicolon would count it and give size 8.
    Outcome o = ParseOne(nullptr, script, 7);
    ASSERT_EQ(o.code, JIX_OK);
    EXPECT_EQ(o.tokens, "S1'set' T'set' S1'a' T'a' S1'b' T'b'");
    EXPECT_EQ(o.commandSize, 7);
    EXPECT_EQ(o.term, 7);
}

TEST(ParseRange, BytesAfterTheEndDoNotMatter) {
    struct Case {
        const char *text;   /* the range followed by hostile bytes */
        int count;
        const char *tokens; /* nullptr: an error of the given kind */
        int errorType;
    };
    // In each case the next byte would change the outcome if it were read. Four bytes of "a\x41"
    // leave only one hex digit, three bytes of "$a::b" show a single colon that cannot belong to
    // the name, and two bytes of "{a}" leave the brace open. The last two rows are the reverse:
    // the surplus 'b' lies outside the range, so there is no error.
    const Case cases[] = {
        {"a\\x41", 4, "W2'a\\x4' T'a' B'\\x4'", 0},
        {"\\u00e9", 4, "W1'\\u00' B'\\u00'", 0},
        {"\\101", 3, "W1'\\10' B'\\10'", 0},
        {"\\\n  x", 3, "", 0},
        {"a\\\xC3\xA9", 3, "W2'a\\\\xC3' T'a' B'\\\\xC3'", 0},
        {"$abc", 2, "W2'$a' V1'$a' T'a'", 0},
        {"$a::b", 3, "W3'$a:' V1'$a' T'a' T':'", 0},
        {"$a", 1, "S1'$' T'$'", 0},
        {"a\\\nb", 2, "W2'a\\' T'a' B'\\'", 0},
        {"{a}", 2, nullptr, JIX_PARSE_MISSING_BRACE},
        {"\"a\"", 2, nullptr, JIX_PARSE_MISSING_QUOTE},
        {"[a]", 2, nullptr, JIX_PARSE_MISSING_BRACKET},
        {"$a(b)", 4, nullptr, JIX_PARSE_MISSING_PAREN},
        {"${a}", 3, nullptr, JIX_PARSE_MISSING_VAR_BRACE},
        {"{a}b", 3, "S1'{a}' T'a'", 0},
        {"\"a\"b", 3, "S1'\"a\"' T'a'", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        Outcome o = ParseOne(nullptr, c.text, c.count);
        if (c.tokens != nullptr) {
            ASSERT_EQ(o.code, JIX_OK);
            EXPECT_EQ(o.tokens, c.tokens);
        } else {
            ASSERT_EQ(o.code, JIX_ERROR);
            EXPECT_EQ(o.errorType, c.errorType);
            // The errors in this table are all missing closers, which more text could supply.
            EXPECT_EQ(o.incomplete, 1);
        }
    }
}

/*
 * Every prefix of a few scripts parses the same from a heap block that ends
 * exactly at the prefix (the sanitizer build catches any read past it) and
 * from buffers where hostile bytes follow it.
 */
TEST(ParseRange, EveryPrefixIsIndependentOfWhatFollows) {
    // The scripts mix continuations, multibyte characters, short escapes, nested substitutions and
    // errors, so cutting them at each length stops the parser in the middle of many constructs.
    // One literal is split so that the 'b' after an escape is not taken as a hex digit, and the s
    // suffix keeps the NUL bytes.
    const std::string scripts[] = {
        "set a {b c} [d $e(f)]; g \"h $i\" \\x41\\u00e9 ${j k}\n"
        "# c \\\n d\nk $l::m(n) {o\\\np} \\\n q",
        "a\\\n b \"c\\\n d\" {e\n f} [g\n h] $x($y([z]))] ;",
        "\\x0x41 \\u12 \\101 \\\xC3\xA9 \xE4\xB8\xAD$\xC3\xA9" "b $a:b",
        "{a}b \"c\"d $( [ \" { \\",
        "a\0b {\0} \"\0\" $\0 \\\0"s,
    };
    // Each suffix would extend or close something if it were read: closers, digits for escapes,
    // command ends, UTF-8 continuation bytes, a backslash-newline, the rest of a name with an
    // index, and a NUL.
    const std::string suffixes[] = {"}])\"", "0123456789abcdefABCDEF",
                                    "\n;", "\xA9\xB8\xAD\x80", "\\\n",
                                    ":::b(c)", "\0"s};
    for (const std::string &script : scripts) {
        // Includes both the empty prefix and the whole script.
        for (size_t n = 0; n <= script.size(); n++) {
            std::unique_ptr<char[]> exact(new char[n]);
            memcpy(exact.get(), script.data(), n);
            // Both modes are tried, because a close-bracket ends a command in one and is plain
            // text in the other.
            for (int nested = 0; nested <= 1; nested++) {
                std::vector<Outcome> want = ParseAll(exact.get(), (int)n, nested);
                for (const std::string &suffix : suffixes) {
                    std::string padded = script.substr(0, n) + suffix;
                    // The same length is passed for the longer buffer, so the suffix lies outside
                    // the range. The outcomes hold offsets and copied text, which makes them
                    // comparable although the buffers differ.
                    std::vector<Outcome> got = ParseAll(padded.data(), (int)n, nested);
                    ASSERT_EQ(got, want) << "prefix " << n << " of "
                                         << Escape(script.data(), (int)script.size());
                }
            }
        }
    }
}

/* Text in read-only memory parses: the parser never writes into it. */
TEST(ParseRange, ReadOnlyText) {
    static const char kScript[] = "set a {b c} [d $e(f)]; g";
    // The array size includes the closing NUL, hence the minus one; the last round covers the full
    // script.
    for (int n = 0; n <= (int)sizeof(kScript) - 1; n++) {
        (void)ParseAll(kScript, n, 0);
    }
    // 21 bytes stop just before the semicolon. The bracketed command is rendered as one token,
    // with its inner words and variable left out.
    Outcome o = ParseOne(nullptr, kScript, 21);
    EXPECT_EQ(o.tokens, "S1'set' T'set' S1'a' T'a' S1'{b c}' T'b c' W1'[d $e(f)]' C'[d $e(f)]'");
    EXPECT_EQ(Jix_CommandComplete(kScript), 1);
}

/* ------------------------------------------------------------------------
 * Deep nesting: bounded recursion for substitutions, none for braces.
 */

TEST(ParseNesting, ModerateDepthParses) {
    // Well below the limit that the next test runs into, so ordinary generated scripts still have
    // room.
    const int depth = 500;
    std::string script = "x " + std::string(depth, '[') + "a" + std::string(depth, ']');
    Outcome o = ParseOne(script);
    ASSERT_EQ(o.code, JIX_OK);
    EXPECT_EQ(o.numWords, 2);

    std::string index = "x ";
    // Builds an index within an index, 500 levels deep, with the innermost index empty; the line
    // below closes them all.
    for (int i = 0; i < depth; i++) index += "$a(";
    index += std::string(depth, ')');
    EXPECT_EQ(ParseOne(index).code, JIX_OK);
}

class ParseNestingInterpTest : public InterpTest {};

TEST_F(ParseNestingInterpTest, TooDeepFailsCleanly) {
    // Far beyond the nesting limit. Parsing this by unbounded recursion could exhaust the stack,
    // so the parser has to give up with an ordinary error.
    const int depth = 100000;
    // The second script is balanced, so only its depth can be at fault. The others go through
    // array indexes, quotes around brackets, and brackets alternating with indexes, so the limit
    // must hold for mixed nesting too.
    const std::string scripts[] = {
        std::string(depth, '['),
        std::string(depth, '[') + std::string(depth, ']'),
        [&] { std::string s; for (int i = 0; i < depth; i++) s += "$a("; return s; }(),
        [&] { std::string s; for (int i = 0; i < depth; i++) s += "\"["; return s; }(),
        [&] { std::string s; for (int i = 0; i < depth; i++) s += "[$a("; return s; }(),
    };
    for (const std::string &script : scripts) {
        Outcome o = ParseOne(interp, script.data(), (int)script.size());
        ASSERT_EQ(o.code, JIX_ERROR);
        EXPECT_EQ(o.errorType, JIX_PARSE_SYNTAX);
        // More text cannot reduce the depth, so the script is not incomplete. That is also why the
        // completeness check below answers 1 and a caller does not wait for further input.
        EXPECT_EQ(o.incomplete, 0);
        EXPECT_EQ(Result(), "too many nested substitutions");
        EXPECT_EQ(Jix_CommandComplete(script.c_str()), 1);
    }
}

TEST(ParseNesting, DeepBracesNeedNoRecursion) {
    const int depth = 100000;
    // At the same depth that is refused for substitutions, open braces give the usual
    // missing-brace error.
    std::string open(depth, '{');
    Outcome o = ParseOne(open);
    EXPECT_EQ(o.code, JIX_ERROR);
    EXPECT_EQ(o.errorType, JIX_PARSE_MISSING_BRACE);
    EXPECT_EQ(o.incomplete, 1);

    std::string balanced = open + std::string(depth, '}');
    Jix_Parse parse;
    ASSERT_EQ(Jix_ParseCommand(nullptr, balanced.data(), (int)balanced.size(), 0, &parse), JIX_OK);
    EXPECT_EQ(parse.numWords, 1);
    EXPECT_EQ(parse.tokenPtr[0].type, JIX_TOKEN_SIMPLE_WORD);
    // The first token is the word with its outer braces, the second the text between them: 200000
    // bytes less the outer pair, so 199998. The inner braces are plain text.
    EXPECT_EQ(parse.tokenPtr[1].size, 2 * depth - 2);
    Jix_FreeParse(&parse);
}

/* ------------------------------------------------------------------------
 * The token array.
 */

TEST(ParseTokens, ArrayGrowsAndIsFreed) {
    std::string script;
    // Makes "w0 w1 ... w99 ", a hundred words.
    for (int i = 0; i < 100; i++) {
        script += 'w';
        script += std::to_string(i);
        script += ' ';
    }
    Jix_Parse parse;
    ASSERT_EQ(Jix_ParseCommand(nullptr, script.data(), (int)script.size(), 0, &parse), JIX_OK);
    EXPECT_EQ(parse.numWords, 100);
    // A simple word takes two tokens, the word and its text, so 100 words give 200. That is more
    // than the record's built-in array holds, so the tokens must have moved to an allocated one.
    EXPECT_EQ(parse.numTokens, 200);
    EXPECT_NE(parse.tokenPtr, parse.staticTokens);
    EXPECT_EQ(parse.tokensAvailable, 320);
    // The last token is the text of the last word. Reading it after the array has grown shows that
    // the tokens stored so far were carried along.
    EXPECT_EQ(std::string(parse.tokenPtr[199].start, 3), "w99");
    Jix_FreeParse(&parse);
    // Freeing puts the record back on its built-in array with the original capacity, so the same
    // record can be used for the next parse.
    EXPECT_EQ(parse.tokenPtr, parse.staticTokens);
    EXPECT_EQ(parse.tokensAvailable, NUM_STATIC_TOKENS);

    /* A failure after growth releases the array itself. */
    std::string failing = script + "{";
    ASSERT_EQ(Jix_ParseCommand(nullptr, failing.data(), (int)failing.size(), 0, &parse), JIX_ERROR);
    EXPECT_EQ(parse.tokenPtr, parse.staticTokens);
}

TEST(ParseTokens, NestedCommandTokensAreDropped) {
    std::string inner;
    // The inner words need far more tokens than the built-in array holds, so the array has to grow
    // while the bracketed command is checked.
    for (int i = 0; i < 100; i++) inner += "w ";
    std::string script = "a [" + inner + "] g";
    Jix_Parse parse;
    ASSERT_EQ(Jix_ParseCommand(nullptr, script.data(), (int)script.size(), 0, &parse), JIX_OK);
    // Only one command token remains for the whole bracket, and the word after it follows
    // directly. Leftover inner tokens would shift "g" and spoil the component count of the word.
    EXPECT_EQ(Render(parse), "S1'a' T'a' W1'[" + inner + "]' C'[" + inner + "]' S1'g' T'g'");
    Jix_FreeParse(&parse);
}

/* ------------------------------------------------------------------------
 * The sub-parsers on their own and appending to a record.
 */

TEST(ParseSubParsers, OnTheirOwnAndAppending) {
    Jix_Parse parse;
    const char *braces = "{a b}c";
    const char *term = nullptr;
    // The 0 after the record starts a new one, while a 1 in the later calls keeps the tokens
    // already there. The term is set to the character after the closer, here the 'c' at offset 5.
    ASSERT_EQ(Jix_ParseBraces(nullptr, braces, -1, &parse, 0, &term), JIX_OK);
    EXPECT_EQ(term, braces + 5);
    EXPECT_EQ(Render(parse), "T'a b'");

    const char *quoted = "\"a $b\" x";
    ASSERT_EQ(Jix_ParseQuotedString(nullptr, quoted, -1, &parse, 1, &term), JIX_OK);
    EXPECT_EQ(term, quoted + 6);
    // The brace text from the first call is still in front, followed by the pieces of the quoted
    // string. No word tokens appear, because the sub-parsers only produce the parts of a word.
    EXPECT_EQ(Render(parse), "T'a b' T'a ' V1'$b' T'b'");

    const char *var = "$a(1)x";
    // This call has no term argument; the end of the variable follows from the size of its token,
    // which covers "$a(1)" and leaves out the 'x'.
    ASSERT_EQ(Jix_ParseVarName(nullptr, var, -1, &parse, 1), JIX_OK);
    EXPECT_EQ(Render(parse), "T'a b' T'a ' V1'$b' T'b' V2'$a(1)' T'a' T'1'");
    // Has to come before the next call, which starts the record afresh and would lose track of an
    // allocated array.
    Jix_FreeParse(&parse);

    // Only "$a" lies in the range, so the name ends there. Reaching the end in a bare name is not
    // an incomplete parse, unlike the open brace in the next call.
    ASSERT_EQ(Jix_ParseVarName(nullptr, "$abc", 2, &parse, 0), JIX_OK);
    EXPECT_EQ(Render(parse), "V1'$a' T'a'");
    EXPECT_EQ(parse.incomplete, 0);
    Jix_FreeParse(&parse);

    ASSERT_EQ(Jix_ParseVarName(nullptr, "${a", -1, &parse, 0), JIX_ERROR);
    EXPECT_EQ(parse.errorType, JIX_PARSE_MISSING_VAR_BRACE);
    EXPECT_EQ(parse.incomplete, 1);
    ASSERT_EQ(Jix_ParseBraces(nullptr, "{", -1, &parse, 0, &term), JIX_ERROR);
    EXPECT_EQ(parse.errorType, JIX_PARSE_MISSING_BRACE);
    // The length of 3 cuts off the closing quote, so the string counts as open although the quote
    // is there in memory. The failing calls are not followed by Jix_FreeParse, as the parser
    // cleans up the record itself on an error.
    ASSERT_EQ(Jix_ParseQuotedString(nullptr, "\"ab\"", 3, &parse, 0, &term), JIX_ERROR);
    EXPECT_EQ(parse.errorType, JIX_PARSE_MISSING_QUOTE);
}

/* ------------------------------------------------------------------------
 * Backslash substitution.
 */

struct BackslashCase {
    std::string src;
    std::string value;
    // Source bytes used, counting the backslash itself; the value may be shorter or longer than
    // that.
    int read;
};

void PrintTo(const BackslashCase &c, std::ostream *os) {
    *os << Escape(c.src.data(), (int)c.src.size());
}

class ParseBackslashTest : public ::testing::TestWithParam<BackslashCase> {};

TEST_P(ParseBackslashTest, Table) {
    const BackslashCase &c = GetParam();
    // One byte more than the longest character, cleared at the start. The result is taken by its
    // returned length, so it need not end in a NUL.
    char dst[JIX_UTF_MAX + 1] = {};
    int read = -1;
    int count = Jix_UtfBackslash(c.src.c_str(), &read, dst);
    EXPECT_EQ(S(dst, count), c.value) << Escape(c.src.data(), (int)c.src.size());
    EXPECT_EQ(read, c.read);
    /* Without destination or count the length is still reported. */
    EXPECT_EQ(Jix_UtfBackslash(c.src.c_str(), nullptr, nullptr), count);
    /* Bounded by the whole text, the result is the same. */
    EXPECT_EQ(JixUtfBackslashN(c.src.c_str(), (int)c.src.size(), &read, dst), count);
    EXPECT_EQ(read, c.read);
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, ParseBackslashTest,
    ::testing::Values(
        BackslashCase{"\\a", "\x07", 2}, BackslashCase{"\\b", "\x08", 2},
        BackslashCase{"\\f", "\x0C", 2}, BackslashCase{"\\n", "\x0A", 2},
        BackslashCase{"\\r", "\x0D", 2}, BackslashCase{"\\t", "\x09", 2},
        BackslashCase{"\\v", "\x0B", 2},
        BackslashCase{"\\x41", "A", 4}, BackslashCase{"\\x", "x", 2},
        BackslashCase{"\\xg", "x", 2}, BackslashCase{"\\x4142", "B", 6},
        BackslashCase{"\\x00", "\xC0\x80", 4}, BackslashCase{"\\xFf", "\xC3\xBF", 4},
        BackslashCase{"\\x123456789abcdef0123z", "#", 21},  /* low 8 bits */
        BackslashCase{"\\x0x41", "A", 6},                   /* strtoul's prefix */
        BackslashCase{"\\x0xg", "\xC0\x80", 3},
        BackslashCase{"\\u00e9", "\xC3\xA9", 6}, BackslashCase{"\\u00E9", "\xC3\xA9", 6},
        BackslashCase{"\\u4e2d", "\xE4\xB8\xAD", 6},
        BackslashCase{"\\u12345", "\xE1\x88\xB4", 6},       /* at most 4 digits */
        BackslashCase{"\\u41", "A", 4}, BackslashCase{"\\u0", "\xC0\x80", 3},
        BackslashCase{"\\u", "u", 2}, BackslashCase{"\\uz", "u", 2},
        BackslashCase{"\\101", "A", 4}, BackslashCase{"\\77", "?", 3},
        BackslashCase{"\\1234", "S", 4}, BackslashCase{"\\400", "\xC0\x80", 4},
        BackslashCase{"\\777", "\xC3\xBF", 4}, BackslashCase{"\\0", "\xC0\x80", 2},
        BackslashCase{"\\8", "8", 2}, BackslashCase{"\\9", "9", 2},
        BackslashCase{"\\\n", " ", 2}, BackslashCase{"\\\n \t x", " ", 5},
        BackslashCase{"\\", "\\", 1}, BackslashCase{"\\\\", "\\", 2},
        BackslashCase{"\\}", "}", 2}, BackslashCase{"\\ ", " ", 2},
        BackslashCase{"\\\xC3\xA9", "\xC3\xA9", 3},
        BackslashCase{"\\\xE4\xB8\xADx", "\xE4\xB8\xAD", 4},
        BackslashCase{"\\\xE9x", "\xC3\xA9", 2}));  /* invalid UTF-8 reads as Latin-1 */

TEST(ParseBackslash, BoundedVariantStopsAtCount) {
    struct Case {
        const char *src;
        int numBytes;
        std::string value;
        int read;
    };
    // Digits beyond the count do not contribute: three bytes of \x41 give 4, and three of \101
    // give octal 10, which is 8. In "\x0x" the second x has no digit after it in the range, so it
    // is not a prefix; the value is 0 and 3 bytes are used. Half of a two-byte character is read
    // as the single character U+00C3, written C3 83. A lone backslash stands for itself.
    const Case cases[] = {
        {"\\x41", 3, "\x04", 3},
        {"\\x0x41", 4, "\xC0\x80", 3},
        {"\\u00e9", 4, "\xC0\x80", 4},
        {"\\101", 3, "\x08", 3},
        {"\\\xC3\xA9", 2, "\xC3\x83", 2},
        {"\\\n  x", 3, " ", 3},
        {"\\n", 1, "\\", 1},
    };
    for (const Case &c : cases) {
        char dst[JIX_UTF_MAX + 1] = {};
        int read = -1;
        int count = JixUtfBackslashN(c.src, c.numBytes, &read, dst);
        EXPECT_EQ(S(dst, count), c.value) << c.src;
        EXPECT_EQ(read, c.read) << c.src;
    }
}

/* ------------------------------------------------------------------------
 * Character classes and local scalars.
 */

TEST(ParseClasses, TypeTable) {
    struct Case {
        int c;
        int type;
    };
    const Case cases[] = {
        {' ', JIX_TYPE_SPACE}, {'\t', JIX_TYPE_SPACE}, {'\v', JIX_TYPE_SPACE},
        {'\f', JIX_TYPE_SPACE}, {'\r', JIX_TYPE_SPACE},
        {'\n', JIX_TYPE_COMMAND_END}, {';', JIX_TYPE_COMMAND_END},
        {0, JIX_TYPE_SUBS}, {'$', JIX_TYPE_SUBS}, {'[', JIX_TYPE_SUBS}, {'\\', JIX_TYPE_SUBS},
        {'"', JIX_TYPE_QUOTE}, {')', JIX_TYPE_CLOSE_PAREN}, {']', JIX_TYPE_CLOSE_BRACK},
        {'{', JIX_TYPE_BRACE}, {'}', JIX_TYPE_BRACE},
        {'a', JIX_TYPE_NORMAL}, {'(', JIX_TYPE_NORMAL}, {'#', JIX_TYPE_NORMAL},
        {0x80, JIX_TYPE_NORMAL}, {0xFF, JIX_TYPE_NORMAL},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(CHAR_TYPE(c.c), c.type) << c.c;
    }
    int special = 0;
    // The table above names 16 special characters. Counting over all 256 byte values shows that no
    // others have a special class.
    for (int c = 0; c < 256; c++) special += CHAR_TYPE(c) != JIX_TYPE_NORMAL;
    EXPECT_EQ(special, 16);
}

TEST(ParseClasses, IsLocalScalar) {
    struct Case {
        std::string name;
        int local;
    };
    // A single colon, an unmatched open parenthesis, a semicolon and a newline are all accepted.
    // The test refuses a double colon, which marks a qualified name, a close-parenthesis, which
    // may end an array element, and blanks, quotes, braces and substitution characters. NUL
    // belongs to the substitution class, so "a\0b" is refused too.
    const Case cases[] = {
        {"a", 1}, {"", 1}, {"a_b1", 1}, {"a:b", 1}, {"a(b", 1}, {"a;b", 1},
        {"a\nb", 1}, {"\xC3\xA9", 1},
        {"a b", 0}, {"a::b", 0}, {"::a", 0}, {"a(b)", 0}, {"a$", 0},
        {"a[b", 0}, {"a\"b", 0}, {"a{b", 0}, {"a)", 0}, {S("a\0b", 3), 0},
    };
    for (const Case &c : cases) {
        // The length is passed along, so the byte after an embedded NUL is part of the name.
        EXPECT_EQ(JixIsLocalScalar(c.name.data(), (int)c.name.size()), c.local)
            << Escape(c.name.data(), (int)c.name.size());
    }
}

} // namespace
