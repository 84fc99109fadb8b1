/*
 * regex_test.cpp --
 *
 *	The regular-expression engine through its C interface (compile,
 *	execute, free, messages), with tables of patterns, subjects and the
 *	positions they must report; then the compiled-expression layer (the
 *	pattern cache, the "regexp" type, the public matching functions and
 *	error reports) and the regexp and regsub commands.
 */

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "jixtest.h"
#include "regex/jixRegex.h"

namespace {

// Decodes UTF-8 into one array element per character, so the positions in the tables below count
// characters, not bytes: in "12ab\xC3\xA93" the letters "ab\xC3\xA9" are reported as 2,5 although
// they take four bytes. No terminator is added; callers that need one append it themselves.
std::vector<Jix_UniChar> Uni(const std::string &utf8) {
    std::vector<Jix_UniChar> out;
    const char *p = utf8.c_str();
    const char *end = p + utf8.size();
    while (p < end) {
        Jix_UniChar c;
        // The decoder's result is the number of bytes it used, which moves the loop to the next
        // character. The two bytes C0 80 decode to a zero character, and that is how a row can put
        // one inside a subject written as a C string.
        p += Jix_UtfToUniChar(p, &c);
        out.push_back(c);
    }
    return out;
}

/* A compiled pattern, freed at the end of the scope. */
struct Compiled {
    // Compiles at once and keeps the status, so that a caller can test refused patterns as well as
    // good ones. The zero appended to the array is left out of the length passed on, since it is
    // not part of the pattern.
    Compiled(const std::string &pattern, int flags) {
        std::vector<Jix_UniChar> p = Uni(pattern);
        p.push_back(0); /* never a null pointer, also for "" */
        status = JixRegComp(&re, p.data(), (int)p.size() - 1, flags);
    }
    ~Compiled() {
        // The free function is reached through the record's own table, so it is called just for a
        // record that a successful compilation has filled in.
        if (status == REG_OKAY) {
            re.functions->free(&re);
        }
    }
    // Zeroed up front so that its fields have defined values even when compilation stops before
    // writing to the record; RegexError reads magic after a failure.
    JixRegex re = {};
    int status;
};

/* "nomatch", or the pairs as "start,end" ("-" for -1, -1). */
std::string MatchText(const std::string &pattern, int cflags,
                const std::string &subject, int eflags = 0) {
    // Compile and execution failures come back as text with the status number, so a row that
    // breaks shows its cause in the comparison instead of ending the test early.
    Compiled c(pattern, cflags);
    if (c.status != REG_OKAY) {
        return "error " + std::to_string(c.status);
    }
    std::vector<Jix_UniChar> s = Uni(subject);
    s.push_back(0);
    // Pair 0 is the whole match and the others follow the group numbers, hence nsub + 1. The fill
    // value -9 differs from the engine's own -1 for a group that took no part, so a pair left
    // unwritten shows up as "-9,-9".
    std::vector<Jix_RegExpIndices> m(c.re.nsub + 1, {-9, -9});
    int status = JixRegExec(&c.re, s.data(), (int)s.size() - 1, nullptr,
                            (int)m.size(), m.data(), eflags);
    if (status == REG_NOMATCH) {
        return "nomatch";
    }
    if (status != REG_OKAY) {
        return "exec error " + std::to_string(status);
    }
    std::string out;
    for (const Jix_RegExpIndices &p : m) {
        if (!out.empty()) {
            out += ' ';
        }
        // Both halves must be -1 to print "-"; a half-set pair prints its numbers and fails the
        // comparison. For example, a(b)?c on "ac" gives "0,2 -".
        out += p.start == -1 && p.end == -1
                   ? "-"
                   : std::to_string(p.start) + "," + std::to_string(p.end);
    }
    return out;
}

constexpr int ARE = REG_ARE;
constexpr int ERE = REG_EXTENDED;
constexpr int BRE = REG_BASIC;
// The two halves of newline handling are tested apart. With NLSTOP, ".", "[^x]" and "\D" refuse a
// newline; with NLANCH, "^" and "$" also match next to one inside the subject.
constexpr int NLSTOP = REG_NEWLINE_STOP;
constexpr int NLANCH = REG_NEWLINE_ANCHOR;

// One row for MatchText: cflags go to the compiler, eflags to the matcher, and expect is the exact
// text MatchText must return, with end positions one past the last character.
struct MatchCase {
    const char *pattern;
    int cflags;
    const char *subject;
    int eflags;
    const char *expect;
};

const MatchCase kMatchCases[] = {
    /* plain characters, any character, alternation */
    {"abc", ARE, "xxabcx", 0, "2,5"},
    {"a.c", ARE, "abc", 0, "0,3"},
    {"a|b|c", ARE, "xxc", 0, "2,3"},
    {"", ARE, "abc", 0, "0,0"},
    {"\\.\\*", ARE, "a.*", 0, "1,3"},
    /* bracket expressions */
    {"[abc]+", ARE, "xcbad", 0, "1,4"},
    {"[^abc]+", ARE, "abxyc", 0, "2,4"},
    {"[a-c]+", ARE, "dcabe", 0, "1,4"},
    {"[]a]+", ARE, "x]a]", 0, "1,4"},
    {"[^]a]", ARE, "]ab", 0, "2,3"},
    {"[--/]+", ARE, "a-./b", 0, "1,4"},
    {"[a-]+", ARE, "b-a", 0, "1,3"},
    {"[[.space.]]", ARE, "a b", 0, "1,2"},
    {"[[.hyphen.]a]+", ARE, "x-a", 0, "1,3"},
    {"[[.a.]-c]+", ARE, "xbc", 0, "1,3"},
    {"[[=a=]]", ARE | REG_ICASE, "xA", 0, "1,2"},
    {"[[:digit:]]+", ARE, "ab12c", 0, "2,4"},
    {"[[:alpha:]]+", ARE, "12ab\xC3\xA9" "3", 0, "2,5"},
    {"[[:upper:]]+", ARE, "abCDe", 0, "2,4"},
    {"[[:lower:]]+", ARE, "ABcdE", 0, "2,4"},
    {"[[:lower:]]+", ARE | REG_ICASE, "12AbC3", 0, "2,5"},
    {"[[:space:]]+", ARE, "a \t\nb", 0, "1,4"},
    {"[[:blank:]]+", ARE, "a \t\nb", 0, "1,3"},
    {"[[:punct:]]+", ARE, "ab!?,c", 0, "2,5"},
    {"[[:xdigit:]]+", ARE, "xyzBEEFg", 0, "3,7"},
    {"[[:alnum:]]+", ARE, "--a1--", 0, "2,4"},
    {"[[:cntrl:]]", ARE, "a\x01", 0, "1,2"},
    {"[[:graph:]]+", ARE, " ab! ", 0, "1,4"},
    {"[[:print:]]+", ARE, "!ab1 ", 0, "1,4"},
    {"[[:ascii:]]+", ARE, "\xC3\xA9" "ab", 0, "1,3"},
    {"[\\d]+", ARE, "ab12", 0, "2,4"},
    {"[a\\]]+", ARE, "x]a", 0, "1,3"},
    {"[a\\]+", ERE, "x\\a", 0, "1,3"},
    {"[^x]", ARE, "\n", 0, "0,1"},
    /* quantifiers and their preferences */
    {"a*", ARE, "aaab", 0, "0,3"},
    {"a+", ARE, "baaa", 0, "1,4"},
    {"ba?", ARE, "bab", 0, "0,2"},
    {"a{2}", ARE, "aaaa", 0, "0,2"},
    {"a{2,}", ARE, "aaaa", 0, "0,4"},
    {"a{1,3}", ARE, "aaaa", 0, "0,3"},
    {"a{0,255}b", ARE, "aab", 0, "0,3"},
    {"a{255,}", ARE, "a", 0, "nomatch"},
    {"x{0}", ARE, "x", 0, "0,0"},
    {"a+?", ARE, "aaa", 0, "0,1"},
    {"a{2,3}?", ARE, "aaaa", 0, "0,2"},
    {"a*?b", ARE, "aab", 0, "0,3"},
    {"a*?", ARE, "aaa", 0, "0,0"},
    {"x*y*?", ARE, "xxyy", 0, "0,4"},
    {"(a+?)(a*)", ARE, "aaa", 0, "0,1 0,1 1,1"},
    {"(a*)(a+?)", ARE, "aaa", 0, "0,3 0,2 2,3"},
    {"(a*?)b", ARE, "aab", 0, "0,3 0,2"},
    /* subexpressions */
    {"(a|ab)(c|bcd)(d*)", ARE, "abcd", 0, "0,4 0,2 2,3 3,4"},
    {"(a)*", ARE, "aaa", 0, "0,3 2,3"},
    {"(a)*", ARE, "b", 0, "0,0 -"},
    {"(a*)*", ARE, "aa", 0, "0,2 2,2"},
    {"(a){2}", ARE, "aaa", 0, "0,2 1,2"},
    {"a(b)?c", ARE, "ac", 0, "0,2 -"},
    {"(a)|(b)", ARE, "b", 0, "0,1 - 0,1"},
    {"((a)|b)+", ARE, "ab", 0, "0,2 1,2 -"},
    {"(a+|b+)*", ARE, "aabb", 0, "0,4 3,4"},
    {"(a|b)*?c", ARE, "abc", 0, "0,3 1,2"},
    {"(?:(a)|b)c", ARE, "bc", 0, "0,2 -"},
    {"(a)(?:b)(c)", ARE, "abc", 0, "0,3 0,1 2,3"},
    {"x(a)?(b)?y", ARE, "xby", 0, "0,3 - 1,2"},
    {"((a)(b))", ARE, "ab", 0, "0,2 0,2 0,1 1,2"},
    /* anchors and newlines */
    {"^a", ARE, "ba", 0, "nomatch"},
    {"a$", ARE, "ab", 0, "nomatch"},
    {"^b", ARE | NLANCH, "a\nb", 0, "2,3"},
    {"^b", ARE, "a\nb", 0, "nomatch"},
    {"a$", ARE | NLANCH, "a\nb", 0, "0,1"},
    {"^a", ARE, "a", REG_NOTBOL, "nomatch"},
    {"\\Aa", ARE, "a", REG_NOTBOL, "0,1"},
    {"a$", ARE, "a", REG_NOTEOL, "nomatch"},
    {"a\\Z", ARE, "a", REG_NOTEOL, "0,1"},
    {"^b", ARE | NLANCH, "b", REG_NOTBOL, "nomatch"},
    {"^b", ARE | NLANCH, "\nb", REG_NOTBOL, "1,2"},
    {"\\Ab", ARE | NLANCH, "a\nb", 0, "nomatch"},
    {"a.b", ARE | NLSTOP, "a\nb", 0, "nomatch"},
    {"a[^x]b", ARE | NLSTOP, "a\nb", 0, "nomatch"},
    {"a[^x]b", ARE, "a\nb", 0, "0,3"},
    {"a\\Db", ARE | NLSTOP, "a\nb", 0, "nomatch"},
    /* word constraints */
    {"\\y", ARE, "word", 0, "0,0"},
    {"\\y", ARE, " word", 0, "1,1"},
    {"d\\y", ARE, "word", 0, "3,4"},
    {"\\Y", ARE, "word", 0, "1,1"},
    {"\\mb", ARE, "ab b", 0, "3,4"},
    {"a\\M", ARE, "ab a", 0, "3,4"},
    {"[[:<:]]b", ARE, "ab b", 0, "3,4"},
    {"a[[:>:]]", ARE, "ab a", 0, "3,4"},
    {"\\<b", BRE, "ab b", 0, "3,4"},
    {"a\\>", BRE, "ab a", 0, "3,4"},
    /* lookahead constraints */
    {"foo(?=bar)", ARE, "foobaz foobar", 0, "7,10"},
    {"foo(?!bar)", ARE, "foobar foobaz", 0, "7,10"},
    {"a(?!.)", ARE, "aba", 0, "2,3"},
    {"(?=[^ ]*c)a+", ARE, "aab aac", 0, "4,6"},
    {"(a(?=b))b", ARE, "ab", 0, "0,2 0,1"},
    {"(?=(a))a", ARE, "a", 0, "0,1"},
    /* escapes */
    {"\\a\\b\\B\\e\\f\\n\\r\\t\\v", ARE, "\a\b\\\x1b\f\n\r\t\v", 0, "0,9"},
    {"\\cA\\cz", ARE, "\x01\x1a", 0, "0,2"},
    {"\\u00e9", ARE, "\xC3\xA9", 0, "0,1"},
    {"\\U00010041", ARE, "A", 0, "0,1"},
    {"a\\x41", ARE, "aA", 0, "0,2"},
    {"a\\x41b", ARE, "a\xD0\x9B", 0, "0,2"},
    {"\\101", ARE, "A", 0, "0,1"},
    {"\\0101", ARE, "\b1", 0, "0,2"},
    {"a\\0", ARE, "a\xC0\x80", 0, "0,2"},
    {"\\d+\\s\\w+", ARE, "x 12 ab_c", 0, "2,9"},
    {"\\D\\S\\W", ARE, "a1 b", 0, "0,3"},
    {"\\%", ARE, "%", 0, "0,1"},
    /* back references */
    {"(a)\\1", ARE, "aa", 0, "0,2 0,1"},
    {"(a*)b\\1", ARE, "aabaa", 0, "0,5 0,2"},
    {"(a*)b\\1", ARE, "aaba", 0, "1,4 1,2"},
    {"(a)\\1{2}", ARE, "aaaa", 0, "0,3 0,1"},
    {"(a)\\1*", ARE, "aaaa", 0, "0,4 0,1"},
    {"(A)\\1", ARE | REG_ICASE, "Aa", 0, "0,2 0,1"},
    {"(a|b)\\1", ARE, "abcbb", 0, "3,5 3,4"},
    {"\\(a\\)\\1", BRE, "aa", 0, "0,2 0,1"},
    {"(a)|\\1b", ARE, "b", 0, "nomatch"},
    {"(a*)\\1", ARE, "b", 0, "0,0 0,0"},
    {"(.+)\\1", ARE, "xabcabc", 0, "1,7 1,4"},
    {"(a)(b)?\\2", ARE, "a", 0, "nomatch"},
    {"(a+)(b+)?\\2", ARE, "aab", 0, "nomatch"},
    {"(a|b)*\\1", ARE, "abb", 0, "0,3 1,2"},
    {"(\\w)\\w*\\1", ARE, "xabcay", 0, "1,5 1,2"},
    /* directives and embedded options */
    {"***=a*", ARE, "xa*", 0, "1,3"},
    {"***:a+", BRE, "baa", 0, "1,3"},
    {"***:(?i)A", BRE, "a", 0, "0,1"},
    {"(?i)ABC", ARE, "xabc", 0, "1,4"},
    {"(?c)abc", ARE | REG_ICASE, "ABC", 0, "nomatch"},
    {"(?b)\\(a\\)+", ARE, "a+", 0, "0,2 0,1"},
    {"(?e)a\\d", ARE, "ad", 0, "0,2"},
    {"(?q)a.b", ARE, "axb a.b", 0, "4,7"},
    {"(?m)^b", ARE, "a\nb", 0, "2,3"},
    {"(?n)a.b", ARE, "a\nb", 0, "nomatch"},
    {"(?p)^b", ARE, "a\nb", 0, "nomatch"},
    {"(?p)a.b", ARE, "a\nb", 0, "nomatch"},
    {"(?w)^b", ARE, "a\nb", 0, "2,3"},
    {"(?w)a.b", ARE, "a\nb", 0, "0,3"},
    {"(?s)^b", ARE | REG_NEWLINE, "a\nb", 0, "nomatch"},
    {"(?x) a b # c", ARE, "ab", 0, "0,2"},
    {"(?xt)a b", ARE, "a b", 0, "0,3"},
    /* expanded syntax */
    {"a b\n# comment\nc", ARE | REG_COMMENTS, "abc", 0, "0,3"},
    {"a[ ]b", ARE | REG_COMMENTS, "a b", 0, "0,3"},
    {"a{ 2 }", ARE | REG_COMMENTS, "aa", 0, "0,2"},
    {"a\\ b", ARE | REG_COMMENTS, "a b", 0, "0,3"},
    {"a(?#note)*", ARE, "aaa", 0, "0,3"},
    /* ignoring case */
    {"ABC", ARE | REG_ICASE, "xaBc", 0, "1,4"},
    {"[a-c]+", ARE | REG_ICASE, "xBCa", 0, "1,4"},
    {"\xC3\xA9", ARE | REG_ICASE, "\xC3\x89", 0, "0,1"},
    /* basic syntax */
    {"a*", BRE, "aa", 0, "0,2"},
    {"*a", BRE, "*a", 0, "0,2"},
    {"\\(*a\\)", BRE, "*a", 0, "0,2 0,2"},
    {"^*a", BRE, "*a", 0, "0,2"},
    {"a^b", BRE, "a^b", 0, "0,3"},
    {"a$b", BRE, "a$b", 0, "0,3"},
    {"a+?|(){", BRE, "a+?|(){", 0, "0,7"},
    {"a\\{2\\}", BRE, "aaa", 0, "0,2"},
    {"\\(^a$\\)", BRE, "a", 0, "0,1 0,1"},
    {"a\\.b", BRE, "a.b", 0, "0,3"},
    /* extended syntax */
    {"a\\d", ERE, "ad", 0, "0,2"},
    {"a)", ERE, "a)", 0, "0,2"},
    {"a{,2}", ERE, "a{,2}", 0, "0,5"},
    {"(a)\\1", ERE, "a1", 0, "0,2 0,1"},
    /* literal mode and a start-anchored pattern */
    {"a.*", REG_LITERAL, "xa.*", 0, "1,4"},
    {"A", REG_LITERAL | REG_ICASE, "a", 0, "0,1"},
    {"b", ARE | REG_START_ONLY, "ab", 0, "nomatch"},
    {"a", ARE | REG_START_ONLY, "ab", 0, "0,1"},
    /* never matching */
    {"a^b", ARE, "a^b", 0, "nomatch"},
    {"[^\\u0000-\\uffff]", ARE, "abc", 0, "nomatch"},
};

// Has no state of its own; it ties the table's row type to the test, so that each row runs and is
// reported as a separate test.
class RegexMatch : public ::testing::TestWithParam<MatchCase> {};

TEST_P(RegexMatch, Positions) {
    const MatchCase &c = GetParam();
    // MatchText returns a std::string, so the comparison is by content and not by pointer. The
    // message repeats the row's inputs because the generated test names carry just an index.
    EXPECT_EQ(MatchText(c.pattern, c.cflags, c.subject, c.eflags), c.expect)
        << "pattern /" << c.pattern << "/ flags " << c.cflags << " on \""
        << c.subject << "\"";
}

INSTANTIATE_TEST_SUITE_P(Table, RegexMatch, ::testing::ValuesIn(kMatchCases));

// The status is the exact code expected from the compiler, so a pattern refused for a different
// reason fails the row too.
struct ErrorCase {
    const char *pattern;
    int cflags;
    int status;
};

/* Three hundred nested groups. */
const char *const kDeepNesting = [] {
    // The string is static because the table keeps just the pointer from c_str(); a plain local
    // would be gone when the lambda returns. The pattern is 601 characters long. This initializer
    // must stay above kErrorCases, which copies the pointer while it is itself being initialized.
    static std::string s = std::string(300, '(') + "a" + std::string(300, ')');
    return s.c_str();
}();

const ErrorCase kErrorCases[] = {
    {"***?", ARE, REG_BADPAT},
    {"[[.nonsuch.]]", ARE, REG_ECOLLATE},
    {"[[..]]", ARE, REG_ECOLLATE},
    {"[[==]]", ARE, REG_ECOLLATE},
    {"[[=ab=]]", ARE, REG_ECOLLATE},
    {"[[:foo:]]", ARE, REG_ECTYPE},
    {"[[::]]", ARE, REG_ECTYPE},
    {"a\\", ARE, REG_EESCAPE},
    {"a\\", ERE, REG_EESCAPE},
    {"a\\", BRE, REG_EESCAPE},
    {"\\q", ARE, REG_EESCAPE},
    {"\\u12", ARE, REG_EESCAPE},
    {"\\U1234567", ARE, REG_EESCAPE},
    {"\\x", ARE, REG_EESCAPE},
    {"\\c", ARE, REG_EESCAPE},
    {"\\89", ARE, REG_EESCAPE},
    {"[\\A]", ARE, REG_EESCAPE},
    {"[\\D]", ARE, REG_EESCAPE},
    {"(a)[\\1]", ARE, REG_EESCAPE},
    {"\\1(a)", ARE, REG_ESUBREG},
    {"(a\\1)", ARE, REG_ESUBREG},
    {"\\2(a)", ARE, REG_ESUBREG},
    {"(a)(?=\\1)", ARE, REG_ESUBREG},
    {"(a){0}\\1", ARE, REG_ESUBREG},
    {"\\(a\\)\\2", BRE, REG_ESUBREG},
    {"[a", ARE, REG_EBRACK},
    {"[[:alpha:]", ARE, REG_EBRACK},
    {"[a-", ARE, REG_EBRACK},
    {"[[.a", ARE, REG_EBRACK},
    {"(a", ARE, REG_EPAREN},
    {"a)", ARE, REG_EPAREN},
    {"(?:a", ARE, REG_EPAREN},
    {"(?=a", ARE, REG_EPAREN},
    {"\\(a", BRE, REG_EPAREN},
    {"a\\)", BRE, REG_EPAREN},
    {"x{2", ARE, REG_EBRACE},
    {"x{2,", ARE, REG_EBRACE},
    {"x{256", ARE, REG_EBRACE},
    {"a\\{1", BRE, REG_EBRACE},
    {"x{256}", ARE, REG_BADBR},
    /* 256 is the engine's own word for "unbounded": never a count */
    {"x{1,256}", ARE, REG_BADBR},
    {"x{0,2560}", ARE, REG_BADBR},
    {"x{256,}", ARE, REG_BADBR},
    {"x{256,256}", ARE, REG_BADBR},
    {"x{1,99999999999}", ARE, REG_BADBR},
    {"x\\{1,256\\}", BRE, REG_BADBR},
    {"x{3,2}", ARE, REG_BADBR},
    {"x{1a}", ARE, REG_BADBR},
    {"x{1,2,3}", ARE, REG_BADBR},
    {"a\\{a\\}", BRE, REG_BADBR},
    {"[a-c-e]", ARE, REG_ERANGE},
    {"[c-a]", ARE, REG_ERANGE},
    {"[a-[:alpha:]]", ARE, REG_ERANGE},
    {"[[:alpha:]-z]", ARE, REG_ERANGE},
    {"[a-\\d]", ARE, REG_ERANGE},
    {"*a", ARE, REG_BADRPT},
    {"a**", ARE, REG_BADRPT},
    {"a*?", ERE, REG_BADRPT},
    {"^*", ARE, REG_BADRPT},
    {"(?=a)*", ARE, REG_BADRPT},
    {"\\y+", ARE, REG_BADRPT},
    {"***a", ARE, REG_BADRPT},
    {"(?<a)", ARE, REG_BADRPT},
    {"a(?i)b", ARE, REG_BADRPT},
    {"|*", ARE, REG_BADRPT},
    {"x{2}{3}", ARE, REG_BADRPT},
    {"(?z)a", ARE, REG_BADOPT},
    {"(?i", ARE, REG_BADOPT},
    {"(?ix", ARE, REG_BADOPT},
    {"((((x{255}){255}){255}))", ARE, REG_ESPACE},
    {kDeepNesting, ARE, REG_ESPACE},
    {"a", REG_LITERAL | REG_EXTENDED, REG_INVARG},
    {"a", REG_LITERAL | REG_NEWLINE_STOP, REG_INVARG},
    {"a", REG_ARE_FEATURES, REG_INVARG},
};

class RegexError : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(RegexError, Status) {
    const ErrorCase &c = GetParam();
    Compiled compiled(c.pattern, c.cflags);
    EXPECT_EQ(compiled.status, c.status) << "pattern /" << c.pattern << "/";
    // Checked after a refusal so that a record that did not compile does not carry the mark of a
    // usable one. A row that compiles unexpectedly has already failed on its status, and its magic
    // would be valid, so a second failure would add nothing.
    if (compiled.status != REG_OKAY) {
        EXPECT_NE(compiled.re.magic, JIX_REGEX_MAGIC);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, RegexError, ::testing::ValuesIn(kErrorCases));

// Both nsub and info are compared for equality, so a missing bit and an extra bit are equally a
// failure.
struct InfoCase {
    const char *pattern;
    int cflags;
    int nsub;
    int info;
};

// The rows separate neighbouring causes. In "a{" the brace has no count after it and is an
// ordinary character, noted as REG_UBRACES; in "a{2}{" the first brace is a bound and the second
// is not, so both bits appear. REG_NOSUB brings nsub down to 0 for (a)(b), but (a)\1 still reports
// 1, because the back reference needs its group. A collating element given by name sets
// REG_ULOCALE, while the single character in [[.-.]] sets nothing.
const InfoCase kInfoCases[] = {
    {"(a)(b)", ARE, 2, 0},
    {"(a)\\1", ARE, 1, REG_UBACKREF | REG_UNONPOSIX},
    {"a(?=b)", ARE, 0, REG_ULOOKAHEAD | REG_UNONPOSIX},
    {"a{2}", ARE, 0, REG_UBOUNDS},
    {"a{", ARE, 0, REG_UBRACES},
    {"a{2}{", ARE, 0, REG_UBOUNDS | REG_UBRACES},
    {"\\d", ERE, 0, REG_UBSALNUM | REG_UUNSPEC},
    {"a)", ERE, 0, REG_UPBOTCH},
    {"[\\d]", ARE, 0, REG_UBBS | REG_UNONPOSIX | REG_ULOCALE},
    {"[\\]", ERE, 0, REG_UBBS},
    {"a+?", ARE, 0, REG_UNONPOSIX},
    {"a||b", ARE, 0, REG_UUNSPEC | REG_UEMPTYMATCH},
    {"()", ARE, 1, REG_UUNSPEC | REG_UEMPTYMATCH},
    {"[a-c]", ARE, 0, REG_UUNPORT},
    {"\\x41\\cA\\e\\017", ARE, 0, REG_UUNPORT | REG_UNONPOSIX},
    {"[[:alpha:]]", ARE, 0, REG_ULOCALE},
    {"[[.hyphen.]]", ARE, 0, REG_ULOCALE},
    {"[[.-.]]", ARE, 0, 0},
    {"a*", ARE, 0, REG_UEMPTYMATCH},
    {"a^b", ARE, 0, REG_UIMPOSSIBLE},
    {"", ARE, 0, REG_UUNSPEC | REG_UEMPTYMATCH},
    {"x{0}", ARE, 0, REG_UBOUNDS | REG_UEMPTYMATCH},
    {"(?i)a", ARE, 0, REG_UNONPOSIX},
    {"***:a", BRE, 0, REG_UNONPOSIX},
    {"\\y", ARE, 0, REG_UNONPOSIX | REG_ULOCALE | REG_UEMPTYMATCH},
    {"a b", ARE | REG_COMMENTS, 0, REG_UNONPOSIX},
    {"\\(^a$\\)", BRE, 1, REG_UUNSPEC},
    {"(a)(b)", ARE | REG_NOSUB, 0, 0},
    {"(a)\\1", ARE | REG_NOSUB, 1, REG_UBACKREF | REG_UNONPOSIX},
};

class RegexInfo : public ::testing::TestWithParam<InfoCase> {};

TEST_P(RegexInfo, Bits) {
    const InfoCase &c = GetParam();
    Compiled compiled(c.pattern, c.cflags);
    // Stops here on failure, since nsub and info describe a pattern that compiled.
    ASSERT_EQ(compiled.status, REG_OKAY) << c.pattern;
    EXPECT_EQ(compiled.re.nsub, c.nsub) << c.pattern;
    EXPECT_EQ(compiled.re.info, c.info) << c.pattern;
}

INSTANTIATE_TEST_SUITE_P(Table, RegexInfo, ::testing::ValuesIn(kInfoCases));

// Joins the text written and the length returned, so one comparison checks both. The length counts
// the terminator: "no errors detected" has 18 characters and gives 19.
std::string Message(int code, int size = 200) {
    std::vector<char> buf(size > 0 ? size : 1, 'x');
    int length = JixRegMessage(code, nullptr, size > 0 ? buf.data() : nullptr, size);
    return std::string(buf.data()) + "|" + std::to_string(length);
}

TEST(RegexEngine, Messages) {
    EXPECT_EQ(Message(REG_OKAY), "no errors detected|19");
    EXPECT_EQ(Message(REG_BADPAT), "invalid regexp (reg version 0.4)|33");
    EXPECT_EQ(Message(REG_EESCAPE), "invalid escape \\ sequence|26");
    EXPECT_EQ(Message(REG_ASSERT), "\"can't happen\" -- you found a bug|34");
    // Code 14 has no message of its own, so the text falls back to the number in hexadecimal.
    EXPECT_EQ(Message(14), "*** unknown regex error code 0xe ***|37");
    // A buffer of 6 holds five characters and the terminator. The returned length is still that of
    // the whole message, 27 characters plus one, which lets a caller see that the text was cut.
    EXPECT_EQ(Message(REG_EPAREN, 6), "paren|28");
    // With REG_ITOA added to a code, the result is the symbolic name in place of the message; a
    // code without a name becomes "REG_" and its decimal number.
    EXPECT_EQ(Message(REG_ITOA | REG_EPAREN), "REG_EPAREN|11");
    EXPECT_EQ(Message(REG_ITOA | 14), "REG_14|7");
    // For REG_ATOI the buffer works both ways: it holds the symbolic name on entry and the code as
    // decimal text on return.
    char buf[50] = "REG_BADOPT";
    JixRegMessage(REG_ATOI, nullptr, buf, sizeof(buf));
    EXPECT_STREQ(buf, "18");
    // A null buffer of size 0 just measures: "out of memory" is 13 characters, and the terminator
    // makes 14.
    EXPECT_EQ(JixRegMessage(REG_ESPACE, nullptr, nullptr, 0), 14);
}

TEST(RegexEngine, RecordLifetime) {
    std::vector<Jix_UniChar> p = Uni("a(b)");
    JixRegex re;
    // The length is p.size() without the usual minus one, because Uni adds no terminator. The
    // record is not initialized here, so the checks that follow see what compilation itself wrote.
    ASSERT_EQ(JixRegComp(&re, p.data(), (int)p.size(), ARE), REG_OKAY);
    EXPECT_EQ(re.magic, JIX_REGEX_MAGIC);
    EXPECT_EQ(re.charSize, 2);
    EXPECT_NE(re.guts, nullptr);
    std::vector<Jix_UniChar> s = Uni("ab");
    Jix_RegExpIndices m[2];
    EXPECT_EQ(JixRegExec(&re, nullptr, 2, nullptr, 2, m, 0), REG_INVARG);
    // Changing the recorded character size stands in for a record compiled for another width,
    // which execution must refuse with REG_MIXED. The true size is put back before the record is
    // freed and tried again, so that the later refusal is due to the freed state.
    re.charSize = 4;
    EXPECT_EQ(JixRegExec(&re, s.data(), 2, nullptr, 2, m, 0), REG_MIXED);
    re.charSize = 2;
    re.functions->free(&re);
    EXPECT_EQ(re.magic, 0);
    EXPECT_EQ(re.guts, nullptr);
    // Freeing clears both magic and guts, so using the record afterwards is reported as REG_INVARG
    // and does not reach released memory.
    EXPECT_EQ(JixRegExec(&re, s.data(), 2, nullptr, 2, m, 0), REG_INVARG);
    JixRegFree(&re); /* a freed record is left alone */
    JixRegFree(nullptr);
    // A null record and a null pattern are each refused with a status, even though the other
    // arguments are usable.
    EXPECT_EQ(JixRegComp(nullptr, p.data(), 1, ARE), REG_INVARG);
    EXPECT_EQ(JixRegComp(&re, nullptr, 1, ARE), REG_INVARG);
}

TEST(RegexEngine, PartialPair) {
    Compiled c("abc", ARE | REG_PARTIAL);
    ASSERT_EQ(c.status, REG_OKAY);
    Jix_RegExpIndices d = {-1, -1}, m[1];
    // The extra pair tells where a match could still begin if more text followed. In "xxab" the
    // final "ab" may grow into "abc", so it is 2,4. In "abx" nothing can be continued, and the
    // pair is empty at the end, 3,3. After a full match it is also empty at the end, even for
    // "zabcab", whose last two characters could start another match.
    struct {
        const char *subject;
        int status, start, end;
    } cases[] = {
        {"xxab", REG_NOMATCH, 2, 4},
        {"abx", REG_NOMATCH, 3, 3},
        {"zabcab", REG_OKAY, 6, 6},
        {"abcd", REG_OKAY, 4, 4},
    };
    for (const auto &k : cases) {
        std::vector<Jix_UniChar> s = Uni(k.subject);
        EXPECT_EQ(JixRegExec(&c.re, s.data(), (int)s.size(), &d, 1, m, 0), k.status)
            << k.subject;
        EXPECT_EQ(d.start, k.start) << k.subject;
        EXPECT_EQ(d.end, k.end) << k.subject;
    }
    std::vector<Jix_UniChar> s = Uni("ab");
    // A pattern compiled with REG_PARTIAL must be given somewhere to put that pair; a null pointer
    // is refused before any result is reported, although the same subject would otherwise be
    // acceptable.
    EXPECT_EQ(JixRegExec(&c.re, s.data(), 2, nullptr, 1, m, 0), REG_INVARG);
}

TEST(RegexEngine, NoSubexpressionReports) {
    Compiled c("(a)(b)", ARE | REG_NOSUB);
    ASSERT_EQ(c.status, REG_OKAY);
    std::vector<Jix_UniChar> s = Uni("xab");
    // Filled with -9 to show that REG_NOSUB leaves the caller's array alone: the match succeeds,
    // yet even pair 0, the whole match, is not written.
    Jix_RegExpIndices m[3] = {{-9, -9}, {-9, -9}, {-9, -9}};
    EXPECT_EQ(JixRegExec(&c.re, s.data(), 3, nullptr, 3, m, 0), REG_OKAY);
    EXPECT_EQ(m[0].start, -9);
    // The group must still be followed internally for \1 to be compared, although nothing is
    // reported. Zero pairs with a null array is a valid request: "ab" fails because no "a" is
    // repeated, and "baa" matches.
    Compiled b("(a)\\1", ARE | REG_NOSUB);
    ASSERT_EQ(b.status, REG_OKAY);
    std::vector<Jix_UniChar> t = Uni("ab"), u = Uni("baa");
    EXPECT_EQ(JixRegExec(&b.re, t.data(), 2, nullptr, 0, nullptr, 0), REG_NOMATCH);
    EXPECT_EQ(JixRegExec(&b.re, u.data(), 3, nullptr, 0, nullptr, 0), REG_OKAY);
}

/* Fewer pairs than subexpressions, more pairs than there are, and the
 * small run-time cache give the same answers. */
TEST(RegexEngine, PairsWantedAndCacheSize) {
    // To find where the last a(a|b){6} begins, the automaton has to keep track of which recent
    // characters were "a", which gives many distinct states and so puts pressure on the small
    // cache. Groups are numbered by opening parenthesis: 1 and 2 in the front, 3 in the counted
    // part, 4 for the final \w.
    const char *pattern = "((a|b)*)a(a|b){6}(\\w)";
    std::string subject;
    for (int i = 0; i < 300; i++) {
        // The index runs through 0, 2, 4, 1, 3, so the subject is "abbba" sixty times. With the
        // eight characters added below it is 308 long.
        subject += "abbab"[i * 7 % 5];
    }
    subject += "aababbbz";
    Compiled c(pattern, ARE);
    ASSERT_EQ(c.status, REG_OKAY);
    std::vector<Jix_UniChar> s = Uni(subject);
    Jix_RegExpIndices full[8], part[2], smallCache[8];
    ASSERT_EQ(JixRegExec(&c.re, s.data(), (int)s.size(), nullptr, 8, full, 0), REG_OKAY);
    ASSERT_EQ(JixRegExec(&c.re, s.data(), (int)s.size(), nullptr, 2, part, 0), REG_OKAY);
    ASSERT_EQ(JixRegExec(&c.re, s.data(), (int)s.size(), nullptr, 8, smallCache,
                         REG_SMALL_CACHE),
              REG_OKAY);
    EXPECT_EQ(full[5].start, -1); /* beyond nsub */
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(part[i].start, full[i].start);
        EXPECT_EQ(part[i].end, full[i].end);
    }
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(smallCache[i].start, full[i].start) << i;
        EXPECT_EQ(smallCache[i].end, full[i].end) << i;
    }
    // The tail "aababbbz" is one "a", six letters from the counted group and "z", so the longest
    // match covers the whole subject and group 4 is the last character, 307,308. This anchors the
    // comparisons above to a known answer.
    EXPECT_EQ(full[0].end, (int)s.size());
    EXPECT_EQ(full[4].start, (int)s.size() - 1);
}

/* Back references rebuild their group's pattern in the automaton; a long
 * chain of them is refused rather than grown without bound. */
TEST(RegexEngine, BackReferenceChains) {
    // Group i + 1 consists of a reference to group i, so each link depends on the one before it.
    std::string chain = "(a)";
    for (int i = 1; i < 3000; i++) {
        chain += "(\\" + std::to_string(i) + ")";
    }
    EXPECT_EQ(Compiled(chain, ARE).status, REG_ESPACE);
    std::string shorter = "(a)";
    for (int i = 1; i < 40; i++) {
        shorter += "(\\" + std::to_string(i) + ")";
    }
    // Forty groups each match one "a", so the match is 0,40 out of 45 characters. The first 12
    // characters of the text are enough to show the whole match and the first two groups.
    EXPECT_EQ(MatchText(shorter, ARE, std::string(45, 'a')).substr(0, 12),
              "0,40 0,1 1,2");
}

/* Without back references there is no backtracking: nested repetitions
 * over a long subject finish at once. */
TEST(RegexEngine, NoExponentialBlowUp) {
    std::string as(200000, 'a');
    auto start = std::chrono::steady_clock::now();
    // The subject has no "b", so the answer is known only after ruling out every way of dividing
    // 200000 characters between the two stars; trying them one by one would not end in any useful
    // time.
    EXPECT_EQ(MatchText("(a*)*b", ARE, as), "nomatch");
    EXPECT_EQ(MatchText("((a+)+|(aa)+)+c", ARE, as), "nomatch");
    // The last round of the outer star is the empty one just before the "b", hence 200000,200000,
    // the same rule as for (a*)* in the table.
    EXPECT_EQ(MatchText("(a*)*b", ARE, as + "b"), "0,200001 200000,200000");
    EXPECT_EQ(MatchText("(x+x+)+y", ARE, std::string(5000, 'x')), "nomatch");
    double seconds = std::chrono::duration<double>(
                         std::chrono::steady_clock::now() - start)
                         .count();
    // One limit for all four matches together. It is wide, to allow for slow machines, because the
    // aim is to catch growth out of proportion and not to measure speed. The steady clock is
    // unaffected by changes to the system time.
    EXPECT_LT(seconds, 20.0);
}

/* ------------------------------------------------------------------------
 * The compiled-expression layer.
 */

class RegexpLayer : public InterpTest {
  protected:
    // The script variable errorCode holds a list made for programs: the word REGEXP, the symbolic
    // code, and the message.
    std::string ErrorCode() { return Var("errorCode"); }
};

TEST_F(RegexpLayer, MatchAndCompileErrors) {
    // The result has three values: 1 for a match, 0 for none and -1 for a pattern that does not
    // compile, so callers must not treat it as a plain truth value.
    EXPECT_EQ(Jix_RegExpMatch(interp, "abc", "b"), 1);
    EXPECT_EQ(Jix_RegExpMatch(interp, "abc", "x"), 0);
    EXPECT_EQ(Jix_RegExpMatch(interp, "abc", "("), -1);
    EXPECT_EQ(Result(), "couldn't compile regular expression pattern: "
                        "parentheses () not balanced");
    EXPECT_EQ(ErrorCode(), "REGEXP REG_EPAREN {parentheses () not balanced}");
    // Without an interpreter there is nowhere to leave a message, so the failure shows in the
    // return value alone: -1 here, a null handle below.
    EXPECT_EQ(Jix_RegExpMatch(nullptr, "abc", "[a"), -1);
    EXPECT_EQ(Jix_RegExpCompile(nullptr, "a{1"), nullptr);
}

TEST_F(RegexpLayer, ExecAndRange) {
    Jix_RegExp re = Jix_RegExpCompile(interp, "b(c)(x)?");
    ASSERT_NE(re, nullptr);
    // The second character takes two bytes, which sets the two kinds of range apart: "bc" starts
    // at byte 3 but at character 2. JixRegExpRangeUniChar and the info record count characters, so
    // group 1 starts at 3.
    const char *text = "a\xC3\xA9" "bcd";
    ASSERT_EQ(Jix_RegExpExec(interp, re, text, text), 1);
    const char *s, *e;
    Jix_RegExpRange(re, 0, &s, &e);
    EXPECT_EQ(std::string(s, e - s), "bc");
    Jix_RegExpRange(re, 1, &s, &e);
    EXPECT_EQ(std::string(s, e - s), "c");
    // Group 2 is optional and took no part, and group 5 does not exist; both give null pointers,
    // so callers test for null before using the range. The character version reports -1 for an
    // index out of range.
    Jix_RegExpRange(re, 2, &s, &e);
    EXPECT_EQ(s, nullptr);
    Jix_RegExpRange(re, 5, &s, &e);
    EXPECT_EQ(e, nullptr);
    int start, end;
    JixRegExpRangeUniChar(re, 0, &start, &end);
    EXPECT_EQ(start, 2);
    EXPECT_EQ(end, 4);
    JixRegExpRangeUniChar(re, 9, &start, &end);
    EXPECT_EQ(start, -1);
    Jix_RegExpInfo info;
    Jix_RegExpGetInfo(re, &info);
    EXPECT_EQ(info.nsubs, 2);
    EXPECT_EQ(info.matches[1].start, 3);

    /* A text that starts after the start of the larger text is not at the
     * beginning of a line. */
    Jix_RegExp anchored = Jix_RegExpCompile(interp, "^b");
    const char *larger = "ab";
    EXPECT_EQ(Jix_RegExpExec(interp, anchored, larger + 1, larger), 0);
    EXPECT_EQ(Jix_RegExpExec(interp, anchored, larger + 1, larger + 1), 1);
}

TEST_F(RegexpLayer, ExecObjOffsetsAndPartial) {
    ObjRef text(Jix_NewStringObj("abab", -1));
    ObjRef pattern(Jix_NewStringObj("b", -1));
    Jix_RegExp re = Jix_GetRegExpFromObj(interp, pattern.get(), REG_ARE);
    ASSERT_NE(re, nullptr);
    // Matching starts at character 2 of "abab", so the "b" at position 3 is reported as 1. A
    // caller that wants positions in the whole text adds the offset back.
    EXPECT_EQ(Jix_RegExpExecObj(interp, re, text.get(), 2, 1, REG_NOTBOL), 1);
    Jix_RegExpInfo info;
    Jix_RegExpGetInfo(re, &info);
    EXPECT_EQ(info.matches[0].start, 1); /* counted from the offset */
    // An offset far beyond the four characters is not an error; it simply finds nothing.
    EXPECT_EQ(Jix_RegExpExecObj(interp, re, text.get(), 99, 1, 0), 0);

    ObjRef partialPattern(Jix_NewStringObj("abc", -1));
    Jix_RegExp partial =
        Jix_GetRegExpFromObj(interp, partialPattern.get(), REG_ARE | REG_PARTIAL);
    ASSERT_NE(partial, nullptr);
    ObjRef tail(Jix_NewStringObj("xxab", -1));
    EXPECT_EQ(Jix_RegExpExecObj(interp, partial, tail.get(), 0, 1, 0), 0);
    int start, end;
    // Index -1 asks for the partial pair, which is available even though the execution above
    // reported no match. It is the same 2,4 that the engine gives for this subject, and
    // extendStart in the info record repeats its start.
    JixRegExpRangeUniChar(partial, -1, &start, &end);
    EXPECT_EQ(start, 2);
    EXPECT_EQ(end, 4);
    Jix_RegExpGetInfo(partial, &info);
    EXPECT_EQ(info.extendStart, 2);
}

TEST_F(RegexpLayer, ValueType) {
    ObjRef pattern(Jix_NewStringObj("a+", -1));
    ObjRef text(Jix_NewStringObj("baa", -1));
    // The first match compiles the pattern and stores the result in the value itself, which
    // changes its type to "regexp".
    EXPECT_EQ(Jix_RegExpMatchObj(interp, text.get(), pattern.get()), 1);
    ASSERT_NE(pattern.get()->typePtr, nullptr);
    EXPECT_STREQ(pattern.get()->typePtr->name, "regexp");
    Jix_RegExp first = Jix_GetRegExpFromObj(interp, pattern.get(), REG_ARE);
    // The same flags give back the same handle without compiling again. Different flags need a
    // different automaton, so the stored one cannot serve and another handle is returned.
    EXPECT_EQ(Jix_GetRegExpFromObj(interp, pattern.get(), REG_ARE), first);
    EXPECT_NE(Jix_GetRegExpFromObj(interp, pattern.get(), REG_ARE | REG_ICASE),
              first);
    Jix_Obj *copy = Jix_DuplicateObj(pattern.get());
    Jix_IncrRefCount(copy);
    // The copy shares the compiled expression, as the equal pointers show. The copy is given a
    // reference of its own first, so that the release below balances and frees it.
    EXPECT_EQ(copy->internalRep.otherValuePtr, pattern.get()->internalRep.otherValuePtr);
    Jix_DecrRefCount(copy);
    // The type is not registered by name, which is why the conversion at the end of this test
    // takes the type pointer from a value that already has it.
    EXPECT_EQ(Jix_GetObjType("regexp"), nullptr);

    ObjRef bad(Jix_NewStringObj("a{", -1));
    ObjRef worse(Jix_NewStringObj("*", -1));
    EXPECT_EQ(Jix_RegExpMatchObj(interp, text.get(), worse.get()), -1);
    // The failed compilation must not leave the value marked as a regexp. The type pointer may be
    // null here, so it is tested before its name is read.
    EXPECT_NE(worse.get()->typePtr != nullptr ? worse.get()->typePtr->name
                                              : std::string("none"),
              "regexp");
    // "a{" is a valid pattern whose brace stands for itself, as in the table of information bits,
    // so this conversion succeeds.
    EXPECT_EQ(Jix_ConvertToType(interp, bad.get(), pattern.get()->typePtr), JIX_OK);
}

/* Thirty patterns fit in the cache; the thirty-first evicts the oldest. A
 * value holding the oldest keeps its record alive, so a recompilation is
 * seen as a new handle. */
TEST_F(RegexpLayer, CacheEviction) {
    ObjRef held(Jix_NewStringObj("held-0", -1));
    Jix_RegExp first = Jix_GetRegExpFromObj(interp, held.get(), REG_ARE);
    ASSERT_NE(first, nullptr);
    // Together with held-0 above, these 29 patterns bring the cache to exactly 30 entries with
    // nothing evicted yet.
    for (int i = 1; i < 30; i++) {
        ASSERT_NE(Jix_RegExpCompile(interp, ("held-" + std::to_string(i)).c_str()),
                  nullptr);
    }
    EXPECT_EQ(Jix_RegExpCompile(interp, "held-1"), Jix_RegExpCompile(interp, "held-1"));
    /* held-0 is now the oldest; one more pattern pushes it out. */
    ASSERT_NE(Jix_RegExpCompile(interp, "held-30"), nullptr);
    Jix_RegExp again = Jix_RegExpCompile(interp, "held-0");
    ASSERT_NE(again, nullptr);
    // Comparing addresses means something here just because held still owns the first record; had
    // it been released, the new one could have been placed at the same address.
    EXPECT_NE(again, first);
    // The value answers from the expression stored in it, so its handle outlives the cache entry.
    EXPECT_EQ(Jix_GetRegExpFromObj(interp, held.get(), REG_ARE), first);
}

TEST_F(RegexpLayer, About) {
    // The report is a list of the group count and the names of the information bits. A single name
    // such as REG_UEMPTYMATCH needs no braces in list form, while none or several do.
    struct {
        const char *pattern;
        const char *about;
    } cases[] = {
        {"(a)(b)", "2 {}"},
        {"a{2}{", "0 {REG_UBOUNDS REG_UBRACES}"},
        {"a*", "0 REG_UEMPTYMATCH"},
        {"(a)\\1", "1 {REG_UBACKREF REG_UNONPOSIX}"},
    };
    for (const auto &c : cases) {
        Jix_RegExp re = Jix_RegExpCompile(interp, c.pattern);
        ASSERT_NE(re, nullptr) << c.pattern;
        EXPECT_EQ(JixRegAbout(interp, re), JIX_OK);
        EXPECT_EQ(Result(), c.about) << c.pattern;
    }
}

TEST_F(RegexpLayer, ErrorReports) {
    // The prefix goes into the result for people to read, while errorCode keeps the bare message,
    // so scripts can compare it whatever the caller put in front.
    JixRegError(interp, "prefix: ", REG_ESPACE);
    EXPECT_EQ(Result(), "prefix: out of memory");
    EXPECT_EQ(ErrorCode(), "REGEXP REG_ESPACE {out of memory}");
    // An unknown code still produces a complete report: 99 is 0x63 in the message and REG_99 as
    // the symbolic name.
    JixRegError(interp, "", 99);
    EXPECT_EQ(Result(), "*** unknown regex error code 0x63 ***");
    EXPECT_EQ(ErrorCode(), "REGEXP REG_99 {*** unknown regex error code 0x63 ***}");
}

/* ------------------------------------------------------------------------
 * The commands, through evaluation (the script-level suite has the rest).
 */

TEST_F(RegexpLayer, Commands) {
    // The -indices option gives the last character inclusively, so "ac" is {0 1} where the engine
    // says 0,2. In the substitution of "an" in "banana", \2\1 gives "na", & the matched "an" and
    // \& a plain "&", which makes "b", "naan&", "ana". For x* on "abc" the empty match is replaced
    // before each letter but not at the end.
    struct {
        const char *script;
        int code;
        const char *result;
    } cases[] = {
        {"regexp {a(b)?c} ac x y; list $x $y", JIX_OK, "ac {}"},
        {"regexp -indices {a(b)?c} ac x y; list $x $y", JIX_OK, "{0 1} {-1 -1}"},
        {"regsub -all {x*} abc - v; set v", JIX_OK, "-a-b-c"},
        {"regsub {(a)(n)} banana {\\2\\1&\\&} v; set v", JIX_OK, "bnaan&ana"},
        {"regexp {(} x", JIX_ERROR,
         "couldn't compile regular expression pattern: parentheses () not "
         "balanced"},
        {"regexp -nocas a A", JIX_ERROR,
         "bad switch \"-nocas\": must be -indices, -nocase, -about, "
         "-expanded, -line, -linestop, -lineanchor, or --"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Jix_Eval(interp, c.script), c.code) << c.script;
        EXPECT_EQ(Result(), c.result) << c.script;
    }
}

/* A substitution over a long subject runs every attempt on the subject's
 * characters from an offset. */
TEST_F(RegexpLayer, LongSubstitution) {
    // The subject is 300000 characters with 50000 matches, and regsub returns the number of
    // replacements. Handling the whole remaining text again for each match would touch about 7.5
    // billion characters, which is the kind of cost the time limit is there to reveal.
    std::string script = "set s [string repeat {ab cd } 50000]; "
                         "regsub -all {c(d)} $s {<\\1>} t";
    auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(Jix_Eval(interp, script.c_str()), JIX_OK) << Result();
    EXPECT_EQ(Result(), "50000");
    // Twelve characters cover one full replacement and the start of the second, which shows that
    // the text between matches is copied over unchanged.
    ASSERT_EQ(Jix_Eval(interp, "string range $t 0 11"), JIX_OK);
    EXPECT_EQ(Result(), "ab <d> ab <d");
    double seconds = std::chrono::duration<double>(
                         std::chrono::steady_clock::now() - start)
                         .count();
    EXPECT_LT(seconds, 20.0);
}

} // namespace
