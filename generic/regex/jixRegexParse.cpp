/*
 * jixRegexParse.cpp --
 *
 *	Reading a pattern: the directives and embedded options at its start,
 *	the lexers of the advanced, extended and basic syntaxes and of literal
 *	mode, escapes, bracket expressions and bounds, and the recursive
 *	descent parser that turns the tokens into the syntax tree. Every
 *	status of a malformed pattern is found here; the first one found is
 *	the one reported. Info bits are noted as the features are met.
 */

#include "regex/jixRegex.h"
#include "regex/jixRegexInt.h"
#include "regex/jixRegexp.h"

#include <algorithm>

namespace jixre {
namespace {

/* Deeper nesting than this is refused rather than risking the stack. */
constexpr int kMaxDepth = 256;

// What the lexers hand to the parser. All syntaxes share these kinds, so the parsing methods need
// not ask which one is in force. TK_ALT, TK_RPAREN and TK_EOS are the kinds that end a branch.
enum TokKind : uint8_t {
    TK_EOS,
    TK_ALT,
    TK_QUANT,
    TK_LPAREN,
    TK_RPAREN,
    TK_SET,
    TK_CARET,
    TK_DOLLAR,
    TK_CONSTRAINT,
    TK_BACKREF,
    TK_LOOKAHEAD,
};

// The single token of lookahead. Only the fields named for its kind mean anything; SetToken zeroes
// the rest.
struct Token {
    TokKind kind;
    int value;     /* set, constraint kind or group number */
    int min, max;  /* quantifier */
    uint8_t pref;  /* quantifier preference */
    bool flag;     /* LPAREN: capturing; LOOKAHEAD: negative */
};

/* Where the basic-syntax lexer stands, for "*" and "^". */
enum BasicCtx : uint8_t { BC_START, BC_LPAREN, BC_CARET, BC_OTHER };

/* The result of an escape. */
struct Escape {
    enum Kind : uint8_t { CHAR, CLASS, CONSTRAINT, BACKREF } kind;
    int value;      /* character, constraint kind, group; class letter */
    bool negated;   /* CLASS: "\D", "\S", "\W" */
};

inline bool IsDigit(int c) { return c >= '0' && c <= '9'; }
inline bool IsOctal(int c) { return c >= '0' && c <= '7'; }
inline int HexValue(int c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}
inline bool IsAlnum(int c) { return Jix_UniCharIsAlnum(c) != 0; }

// A capturing group is G_OPEN from its parenthesis to the matching one, then G_COMPLETE; a zero
// quantifier turns it into G_REMOVED. ParseAtom accepts a back reference to a G_COMPLETE group and
// no other, so "(a\1)" and "(a){0}\1" both give REG_ESUBREG.
enum GroupState : uint8_t { G_OPEN, G_COMPLETE, G_REMOVED };

// Lexer and parser work over one shared position and one current token. The methods from
// ParseRegex to ParseLookahead start with their first token already in tok and leave there the
// first token they did not use. A failure is recorded in err and travels up as false or a null
// node, after which the object must not be used again. Nodes live in the arena and refer to sets
// by number, so the arena and the table must outlive the tree.
class Parser {
  public:
    Parser(const Jix_UniChar *pattern, int length, int cflags, Arena &arena,
           SetTable &sets, ParseResult &result)
        : pat(pattern), len(length), flags(cflags), arena(arena), sets(sets),
          result(result) {}

    int Run();

  private:
    const Jix_UniChar *pat;
    int len;
    int pos = 0;
    // Changed by the directives and options before the first token is read, and fixed from then
    // on.
    int flags;
    int info = 0;
    int err = 0;
    Arena &arena;
    SetTable &sets;
    ParseResult &result;
    // Overwritten by Next, so a method that still needs a field after advancing must copy it
    // first, as ParseQuantified and ParseLookahead do.
    Token tok = {};
    BasicCtx basicCtx = BC_START;
    // Open groups and lookaheads together. It limits the recursion and also tells the lexer
    // whether a ")" of plain extended syntax has a partner.
    int depth = 0;
    // Above zero inside a lookahead, where parentheses do not capture and back references are
    // refused.
    int lookDepth = 0;
    // Raised at the opening parenthesis, so groups are numbered by where they start: in "((a)b)"
    // the outer one is 1. The final value becomes nsub.
    int groupsOpened = 0;
    Vec<uint8_t> groups; /* GroupState by number; [0] unused */

    // The first status wins. Returning false lets a caller fail and leave in one statement.
    bool Fail(int code) {
        if (err == 0) {
            err = code;
        }
        return false;
    }
    bool Literal() const { return (flags & REG_LITERAL) != 0; }
    bool Advanced() const {
        return !Literal() && (flags & REG_ARE) == REG_ARE;
    }
    bool PlainExtended() const {
        return !Literal() && (flags & REG_ARE) == REG_EXTENDED;
    }
    bool Basic() const { return !Literal() && !(flags & REG_EXTENDED); }
    bool At(int p, int c) const { return p < len && pat[p] == c; }

    /* directives and options */
    bool ReadDirectives();
    bool ApplyOption(int letter);

    /* lexing */
    bool Next();
    int SkipIgnored(int p, bool inBound);
    bool LexExtended();
    bool LexBrace();
    bool LexParen();
    bool LexBackslash();
    bool LexOpenBracket();
    bool LexBasic();
    bool LexBound(bool basic);
    bool LexEscape(bool inBracket, Escape &e);
    bool ReadOctal(int &value);
    bool LexBracket();
    bool ReadBracketMember(CharSet &set, bool first, bool rangeEnd,
                           int &single);
    bool ReadBracketed(int kind, CharSet &set, int &single);
    void SetToken(TokKind kind, int value = 0) {
        // Clears min, max, pref and flag of the token before, so a caller that needs one of them
        // must set it after this call.
        tok = Token();
        tok.kind = kind;
        tok.value = value;
    }
    void CharToken(int c);
    void QuantToken(int min, int max, uint8_t pref) {
        SetToken(TK_QUANT);
        tok.min = min;
        tok.max = max;
        tok.pref = pref;
    }
    int ClassSet(int letter, bool negated);

    /* parsing */
    Ast *ParseRegex();
    Ast *ParseBranch();
    Ast *ParseQuantified();
    Ast *ParseAtom(bool &quantifiable);
    Ast *ParseGroup();
    Ast *ParseLookahead();
    Ast *ApplyQuantifier(Ast *atom, const Token &q, int groupsBefore);
    Ast *NewNode(AstKind kind, int num = 0);
    Ast *NewList(AstKind kind, Vec<Ast *> &items);
    Ast *Constraint(int kind);
};

/* ------------------------------------------------------------------------
 * Directives ("***:", "***=") and embedded options ("(?i)").
 */

bool Parser::ReadDirectives() {
    // The directive is handled before the options because it changes what Advanced() answers
    // below: after "***:" a group such as "(?i)" is read as options, after "***=" it is ordinary
    // text.
    if (!Literal() && len >= 4 && pat[0] == '*' && pat[1] == '*' &&
        pat[2] == '*') {
        switch (pat[3]) {
        case ':':
            flags |= REG_ARE;
            break;
        case '=':
            flags |= REG_LITERAL;
            flags &= ~(REG_ARE | REG_COMMENTS | REG_NEWLINE);
            break;
        case '?':
            return Fail(REG_BADPAT);
        default:
            return Fail(REG_BADRPT);
        }
        pos = 4;
        info |= REG_UNONPOSIX;
    }
    // Options are recognised at this place alone; "(?i)" further on reaches LexParen and gives
    // REG_BADRPT. A letter must follow the "?", so "(?:" and "(?=" are left to the lexer.
    if (Advanced() && len - pos >= 3 && pat[pos] == '(' &&
        pat[pos + 1] == '?' && Jix_UniCharIsAlpha(pat[pos + 2])) {
        pos += 2;
        // Letters apply from left to right and a later one can undo an earlier one: "(?ic)" ends
        // with REG_ICASE off.
        while (pos < len && Jix_UniCharIsAlpha(pat[pos])) {
            if (!ApplyOption(pat[pos])) {
                return false;
            }
            pos++;
        }
        if (!At(pos, ')')) {
            return Fail(REG_BADOPT);
        }
        pos++;
        // Done after the whole list because a letter behind "q" can set these bits again, as in
        // "(?qx)".
        if (Literal()) {
            flags &= ~(REG_COMMENTS | REG_NEWLINE);
        }
        info |= REG_UNONPOSIX;
    }
    return true;
}

// Each letter edits flags in place. "b", "e" and "q" switch the syntax, so each also clears the
// bits that would select another one. "p" and "w" turn on one half of the newline handling and
// turn off the other: "p" keeps "." and negated sets from matching a newline, "w" lets "^" and "$"
// match at line breaks.
bool Parser::ApplyOption(int letter) {
    switch (letter) {
    case 'b': flags &= ~(REG_ARE | REG_LITERAL); break;
    case 'c': flags &= ~REG_ICASE; break;
    case 'e': flags = (flags | REG_EXTENDED) & ~(REG_ARE_FEATURES | REG_LITERAL); break;
    case 'i': flags |= REG_ICASE; break;
    case 'm':
    case 'n': flags |= REG_NEWLINE; break;
    case 'p': flags = (flags | REG_NEWLINE_STOP) & ~REG_NEWLINE_ANCHOR; break;
    case 'q': flags = (flags | REG_LITERAL) & ~REG_ARE; break;
    case 's': flags &= ~REG_NEWLINE; break;
    case 't': flags &= ~REG_COMMENTS; break;
    case 'w': flags = (flags | REG_NEWLINE_ANCHOR) & ~REG_NEWLINE_STOP; break;
    case 'x': flags |= REG_COMMENTS; break;
    default: return Fail(REG_BADOPT);
    }
    return true;
}

/* ------------------------------------------------------------------------
 * Lexing.
 */

/* Skips what the pattern says to ignore before a token: white space and
 * "#" comments in expanded syntax, "(?#...)" comments in advanced syntax
 * (not inside bounds). Returns the new position. */
int Parser::SkipIgnored(int p, bool inBound) {
    // White space may be followed by a comment and that by more white space, so the passes repeat
    // until one leaves p where it was. The info bit is set only when something was skipped.
    for (;;) {
        int start = p;
        if (flags & REG_COMMENTS) {
            while (p < len && (Jix_UniCharIsSpace(pat[p]) || pat[p] == '#')) {
                if (pat[p] == '#') {
                    while (p < len && pat[p] != '\n') {
                        p++;
                    }
                }
                if (p < len) {
                    p++;
                }
            }
        }
        if (!inBound && Advanced() && len - p >= 3 && pat[p] == '(' &&
            pat[p + 1] == '?' && pat[p + 2] == '#') {
            p += 3;
            // Neither nesting nor escapes count here: the first ")" ends the comment, and without
            // one it runs to the end of the pattern.
            while (p < len && pat[p] != ')') {
                p++;
            }
            if (p < len) {
                p++;
            }
        }
        if (p == start) {
            return p;
        }
        info |= REG_UNONPOSIX;
    }
}

// A character becomes a set like any other, so the parser needs no separate token for it. With
// REG_ICASE the other case forms join the set; equal sets get the same number, so "a" and "A" then
// share one.
void Parser::CharToken(int c) {
    CharSet set;
    set.AddChar(c);
    if (flags & REG_ICASE) {
        set.AddCaseForms();
    }
    SetToken(TK_SET, sets.Intern(set));
}

int Parser::ClassSet(int letter, bool negated) {
    CharSet set;
    switch (letter) {
    case 'd': AddClass(set, CL_DIGIT, false); break;
    case 's': AddClass(set, CL_SPACE, false); break;
    default: AddWordChars(set); break;
    }
    if (negated) {
        // The newline goes in before the complement so that it is missing from the result: with
        // REG_NEWLINE_STOP, "\D" does not match a newline.
        if (flags & REG_NEWLINE_STOP) {
            set.AddChar('\n');
        }
        set.Negate();
    }
    return sets.Intern(set);
}

bool Parser::Next() {
    if (err) {
        return false;
    }
    // Tested before SkipIgnored, as blanks, "#" and "(?#" are plain characters in a literal.
    if (Literal()) {
        if (pos >= len) {
            SetToken(TK_EOS);
        } else {
            CharToken(pat[pos++]);
        }
        return true;
    }
    pos = SkipIgnored(pos, false);
    if (pos >= len) {
        SetToken(TK_EOS);
        return true;
    }
    bool ok = Basic() ? LexBasic() : LexExtended();
    return ok && err == 0;
}

/* "{" just read: a bound when a digit follows, else the character. */
bool Parser::LexBrace() {
    // Peeks with a copy of pos, so the blanks are consumed only when a digit follows. In "a{ x"
    // under expanded syntax the brace is a character and the blank is left for the next token.
    int p = pos;
    if (flags & REG_COMMENTS) {
        while (p < len && Jix_UniCharIsSpace(pat[p])) {
            p++;
        }
    }
    if (p < len && IsDigit(pat[p])) {
        pos = p;
        return LexBound(false);
    }
    info |= REG_UBRACES;
    CharToken('{');
    return true;
}

/* "(" just read: a group, or in advanced syntax "(?:", "(?=", "(?!". */
bool Parser::LexParen() {
    // Outside advanced syntax there are no "(?" forms: the group is opened, and the "?" is then
    // read as a quantifier with nothing before it, which ParseAtom refuses.
    if (!Advanced() || !At(pos, '?')) {
        SetToken(TK_LPAREN);
        tok.flag = true;
        return true;
    }
    info |= REG_UNONPOSIX;
    pos++;
    int d = pos < len ? pat[pos++] : -1;
    switch (d) {
    case ':':
        SetToken(TK_LPAREN);
        tok.flag = false;
        return true;
    case '=':
    case '!':
        info |= REG_ULOOKAHEAD;
        SetToken(TK_LOOKAHEAD);
        tok.flag = d == '!';
        return true;
    default:
        return Fail(REG_BADRPT);
    }
}

/* A backslash just read, outside brackets, in extended or advanced
 * syntax. */
bool Parser::LexBackslash() {
    if (pos >= len) {
        return Fail(REG_EESCAPE);
    }
    // Plain extended syntax gives no escape a meaning of its own: the next character stands for
    // itself, so "\d" matches a "d". The info bits record that a letter or digit was escaped.
    if (!Advanced()) {
        int d = pat[pos++];
        if (IsAlnum(d)) {
            info |= REG_UBSALNUM | REG_UUNSPEC;
        }
        CharToken(d);
        return true;
    }
    Escape e;
    if (!LexEscape(false, e)) {
        return false;
    }
    switch (e.kind) {
    case Escape::CHAR: CharToken(e.value); break;
    case Escape::CLASS: SetToken(TK_SET, ClassSet(e.value, e.negated)); break;
    case Escape::CONSTRAINT: SetToken(TK_CONSTRAINT, e.value); break;
    case Escape::BACKREF: SetToken(TK_BACKREF, e.value); break;
    }
    return true;
}

/* "[" just read: the word-boundary brackets, or a bracket expression. */
bool Parser::LexOpenBracket() {
    // The whole "[[:<:]]" must stand alone, which takes six characters after the first "[".
    // Anything else, even "[[:<:]a]", is read as an ordinary bracket expression.
    if (len - pos >= 6 && pat[pos] == '[' && pat[pos + 1] == ':' &&
        (pat[pos + 2] == '<' || pat[pos + 2] == '>') && pat[pos + 3] == ':' &&
        pat[pos + 4] == ']' && pat[pos + 5] == ']') {
        int kind = pat[pos + 2] == '<' ? C_WORD_START : C_WORD_END;
        pos += 6;
        info |= REG_UNONPOSIX;
        SetToken(TK_CONSTRAINT, kind);
        return true;
    }
    return LexBracket();
}

bool Parser::LexExtended() {
    int c = pat[pos++];
    switch (c) {
    case '|':
        SetToken(TK_ALT);
        return true;
    case '*':
    case '+':
    case '?': {
        uint8_t pref = PREF_LONG;
        // The "?" must touch the quantifier: in expanded syntax "a* ?" yields two quantifiers,
        // which ParseQuantified refuses.
        if (Advanced() && At(pos, '?')) {
            pos++;
            pref = PREF_SHORT;
            info |= REG_UNONPOSIX;
        }
        QuantToken(c == '+' ? 1 : 0, c == '?' ? 1 : INF, pref);
        return true;
    }
    case '{':
        return LexBrace();
    case '(':
        return LexParen();
    case ')':
        // With no group open, a ")" in plain extended syntax is a character. This relies on
        // ParseGroup having updated depth before it fetches the next token.
        if (PlainExtended() && depth == 0) {
            info |= REG_UPBOTCH;
            CharToken(')');
            return true;
        }
        SetToken(TK_RPAREN);
        return true;
    case '[':
        return LexOpenBracket();
    case '.': {
        CharSet set;
        if (flags & REG_NEWLINE_STOP) {
            set.AddChar('\n');
        }
        // The complement of the empty set is every character, or every one but the newline under
        // REG_NEWLINE_STOP.
        set.Negate();
        SetToken(TK_SET, sets.Intern(set));
        return true;
    }
    case '^':
        SetToken(TK_CARET);
        return true;
    case '$':
        SetToken(TK_DOLLAR);
        return true;
    case '\\':
        return LexBackslash();
    default:
        CharToken(c);
        return true;
    }
}

bool Parser::LexBasic() {
    // The context describes the token just before. It is taken and reset first, and the cases that
    // open a group or anchor set it again. This is why "*" is a character at the start, after "\("
    // and after an anchoring "^", and a quantifier elsewhere.
    BasicCtx ctx = basicCtx;
    basicCtx = BC_OTHER;
    int c = pat[pos++];
    switch (c) {
    case '*':
        if (ctx != BC_OTHER) {
            CharToken('*');
        } else {
            QuantToken(0, INF, PREF_LONG);
        }
        return true;
    case '^':
        if (ctx == BC_START || ctx == BC_LPAREN) {
            if (ctx == BC_LPAREN) {
                info |= REG_UUNSPEC;
            }
            basicCtx = BC_CARET;
            SetToken(TK_CARET);
        } else {
            CharToken('^');
        }
        return true;
    case '$': {
        // "$" anchors only at the end of the pattern or before "\)". Ignored text is stepped over
        // in a copy, while pos stays just behind the "$".
        int p = SkipIgnored(pos, false);
        if (p >= len) {
            SetToken(TK_DOLLAR);
        } else if (pat[p] == '\\' && At(p + 1, ')')) {
            info |= REG_UUNSPEC;
            SetToken(TK_DOLLAR);
        } else {
            CharToken('$');
        }
        return true;
    }
    case '[':
    case '.':
        // LexExtended reads its character itself, so the step already made is undone.
        pos--;
        return LexExtended();
    case '\\': {
        if (pos >= len) {
            return Fail(REG_EESCAPE);
        }
        int d = pat[pos++];
        switch (d) {
        case '(':
            basicCtx = BC_LPAREN;
            SetToken(TK_LPAREN);
            tok.flag = true;
            return true;
        case ')':
            SetToken(TK_RPAREN);
            return true;
        case '{':
            return LexBound(true);
        case '<':
        case '>':
            info |= REG_UNONPOSIX;
            SetToken(TK_CONSTRAINT, d == '<' ? C_WORD_START : C_WORD_END);
            return true;
        default:
            // One digit only: "\12" is group 1 followed by the character "2".
            if (d >= '1' && d <= '9') {
                info |= REG_UBACKREF;
                SetToken(TK_BACKREF, d - '0');
                return true;
            }
            if (IsAlnum(d)) {
                info |= REG_UBSALNUM | REG_UUNSPEC;
            }
            CharToken(d);
            return true;
        }
    }
    default:
        CharToken(c);
        return true;
    }
}

/* A bound, from just after its "{" (or "\{"): first the extent, where the
 * pattern's end gives REG_EBRACE and any foreign character REG_BADBR, then
 * the counts. */
bool Parser::LexBound(bool basic) {
    info |= REG_UBOUNDS;
    int p = pos;
    int close;
    for (;;) {
        p = SkipIgnored(p, true);
        if (p >= len) {
            return Fail(REG_EBRACE);
        }
        int c = pat[p];
        if (IsDigit(c) || c == ',') {
            p++;
            continue;
        }
        if (basic) {
            if (c == '\\' && p + 1 >= len) {
                return Fail(REG_EBRACE);
            }
            if (c == '\\' && pat[p + 1] == '}') {
                close = p;
                break;
            }
        } else if (c == '}') {
            close = p;
            break;
        }
        return Fail(REG_BADBR);
    }

    /* A count saturates just above the largest one allowed, so that a
     * written 256 (or more) can never pass for the unbounded INF. */
    constexpr int kMaxCount = 255;
    auto readCount = [&](int &q, int &value) {
        q = SkipIgnored(q, true);
        if (q >= close || !IsDigit(pat[q])) {
            return false;
        }
        value = 0;
        while (q < close && IsDigit(pat[q])) {
            value = std::min(value * 10 + (pat[q] - '0'), kMaxCount + 1);
            q++;
        }
        return true;
    };
    int q = pos, min = 0, max = 0;
    if (!readCount(q, min)) {
        return Fail(REG_BADBR);
    }
    bool single = true;
    bool unbounded = false;
    q = SkipIgnored(q, true);
    if (q < close && pat[q] == ',') {
        single = false;
        q++;
        unbounded = !readCount(q, max);
        q = SkipIgnored(q, true);
    } else {
        max = min;
    }
    if (q != close || min > kMaxCount || (!unbounded && max > kMaxCount) ||
        (!unbounded && min > max)) {
        return Fail(REG_BADBR);
    }
    if (unbounded) {
        max = INF;
    }
    pos = close + (basic ? 2 : 1);
    uint8_t pref = single ? PREF_NONE : PREF_LONG;
    if (!basic && Advanced() && At(pos, '?')) {
        pos++;
        pref = PREF_SHORT;
        info |= REG_UNONPOSIX;
    }
    QuantToken(min, max, pref);
    return true;
}

/* Up to three octal digits from pos (the escape's digits); at least one. */
bool Parser::ReadOctal(int &value) {
    value = 0;
    int n = 0;
    // With three digits at most the value cannot exceed octal 777, or 511. "\0123" is character 10
    // followed by "3".
    while (n < 3 && pos < len && IsOctal(pat[pos])) {
        value = value * 8 + (pat[pos] - '0');
        pos++;
        n++;
    }
    if (n == 0) {
        return Fail(REG_EESCAPE);
    }
    info |= REG_UUNPORT;
    return true;
}

/* An advanced-syntax escape; pos is just after the backslash. */
bool Parser::LexEscape(bool inBracket, Escape &e) {
    if (pos >= len) {
        return Fail(REG_EESCAPE);
    }
    int c = pat[pos++];
    e.kind = Escape::CHAR;
    e.negated = false;
    e.value = c;
    if (!IsAlnum(c)) {
        return true;
    }
    info |= REG_UNONPOSIX;

    /* Exactly `count` hexadecimal digits, or (count < 0) one to 255 of
     * them; the character is the value's low 16 bits. */
    auto hex = [&](int count) {
        int want = count < 0 ? 255 : count;
        int value = 0, n = 0;
        while (n < want && pos < len && HexValue(pat[pos]) >= 0) {
            // Masking at each step keeps the low 16 bits, so a long row of digits cannot overflow:
            // "\x1F600" gives 0xF600.
            value = ((value << 4) | HexValue(pat[pos])) & 0xFFFF;
            pos++;
            n++;
        }
        if (n == 0 || (count > 0 && n < count)) {
            return Fail(REG_EESCAPE);
        }
        e.value = value;
        return true;
    };

    switch (c) {
    case 'a': e.value = 7; return true;
    case 'b': e.value = 8; return true;
    case 'B': e.value = '\\'; return true;
    case 'c':
        if (pos >= len) {
            return Fail(REG_EESCAPE);
        }
        info |= REG_UUNPORT;
        // Only the low five bits count, so "\cA" (0x41) and "\ca" (0x61) both give 1.
        e.value = pat[pos++] & 0x1F;
        return true;
    case 'e': info |= REG_UUNPORT; e.value = 27; return true;
    case 'f': e.value = 12; return true;
    case 'n': e.value = 10; return true;
    case 'r': e.value = 13; return true;
    case 't': e.value = 9; return true;
    case 'v': e.value = 11; return true;
    case 'u': return hex(4);
    case 'U': return hex(8);
    case 'x':
        info |= REG_UUNPORT;
        return hex(-1);
    case '0':
        // The zero is itself the first octal digit, so ReadOctal must see it; that makes "\0"
        // alone valid.
        pos--;
        return ReadOctal(e.value);
    case 'd': case 's': case 'w':
    case 'D': case 'S': case 'W':
        // Because these are refused here, ReadBracketMember can ignore e.negated.
        if (inBracket && (c == 'D' || c == 'S' || c == 'W')) {
            return Fail(REG_EESCAPE);
        }
        info |= REG_ULOCALE;
        e.kind = Escape::CLASS;
        // Bit 0x20 separates upper from lower case in ASCII: "D" (0x44) becomes "d" (0x64) and,
        // lacking the bit, is marked negated.
        e.value = c | 0x20;
        e.negated = (c & 0x20) == 0;
        return true;
    case 'A': case 'Z': case 'm': case 'M': case 'y': case 'Y':
        if (inBracket) {
            return Fail(REG_EESCAPE);
        }
        if (c == 'y' || c == 'Y') {
            info |= REG_ULOCALE;
        }
        e.kind = Escape::CONSTRAINT;
        e.value = c == 'A'   ? C_TEXT_BEGIN
                  : c == 'Z' ? C_TEXT_END
                  : c == 'm' ? C_WORD_START
                  : c == 'M' ? C_WORD_END
                  : c == 'y' ? C_WORD_BOUND
                             : C_NOT_WORD_BOUND;
        return true;
    default:
        break;
    }
    if (c >= '1' && c <= '9') {
        // Backs up to the first digit, since the digits may be read twice: as a decimal group
        // number and then as octal.
        int start = pos - 1;
        int value = 0, n = 0;
        pos = start;
        while (n < 255 && pos < len && IsDigit(pat[pos])) {
            if (value <= 100000) {
                value = value * 10 + (pat[pos] - '0');
            }
            pos++;
            n++;
        }
        // A single digit is always a group number; a longer one only when that many groups have
        // been opened. With 3 groups "\12" is octal for character 10, with 12 groups it is group
        // 12. Whether the group is complete is checked later, in ParseAtom.
        if (n == 1 || value <= groupsOpened) {
            if (inBracket) {
                return Fail(REG_EESCAPE);
            }
            info |= REG_UBACKREF;
            e.kind = Escape::BACKREF;
            e.value = value;
            return true;
        }
        // In "\89" with fewer than 89 groups there is no octal digit to read, so the result is
        // REG_EESCAPE.
        pos = start;
        return ReadOctal(e.value);
    }
    return Fail(REG_EESCAPE);
}

/* A bracket expression, from just after its "[". */
bool Parser::LexBracket() {
    CharSet set;
    bool negated = false;
    if (At(pos, '^')) {
        negated = true;
        pos++;
    }
    // Holds until one member has been read, a leading "^" not counting, so the first "]" in "[]a]"
    // and in "[^]a]" is a member and does not close.
    bool first = true;
    for (;;) {
        if (pos >= len) {
            return Fail(REG_EBRACK);
        }
        if (pat[pos] == ']' && !first) {
            pos++;
            break;
        }
        int start;
        if (!ReadBracketMember(set, first, false, start)) {
            return false;
        }
        first = false;
        // A "-" makes a range unless "]" follows: in "[a-]" both characters are members. After a
        // class start is -1, so a class cannot begin a range.
        if (start >= 0 && At(pos, '-') && pos + 1 < len && pat[pos + 1] != ']') {
            pos++;
            int last;
            if (!ReadBracketMember(set, false, true, last)) {
                return false;
            }
            if (last < 0 || start > last) {
                return Fail(REG_ERANGE);
            }
            if (last > start) {
                info |= REG_UUNPORT;
            }
            // Built apart from set so that case forms are added for these characters only, not for
            // the classes already in it.
            CharSet range;
            range.AddRange(start, last);
            if (flags & REG_ICASE) {
                range.AddCaseForms();
            }
            set.AddSet(range);
        } else if (start >= 0) {
            CharSet one;
            one.AddChar(start);
            if (flags & REG_ICASE) {
                one.AddCaseForms();
            }
            set.AddSet(one);
        }
    }
    // Complementing comes last, when all members and case forms are in: with REG_ICASE "[^a]"
    // leaves out "A" too. The newline is added before it so as to be left out as well.
    if (negated) {
        if (flags & REG_NEWLINE_STOP) {
            set.AddChar('\n');
        }
        set.Negate();
    }
    SetToken(TK_SET, sets.Intern(set));
    return true;
}

/*
 * One member of a bracket expression. A member that can be an end of a
 * range (a character or a collating element) is returned in `single` and
 * not yet added; classes and equivalence classes are added to `set` and
 * give -1. With `rangeEnd`, only a range end is acceptable.
 */
bool Parser::ReadBracketMember(CharSet &set, bool first, bool rangeEnd,
                               int &single) {
    if (pos >= len) {
        return Fail(REG_EBRACK);
    }
    single = -1;
    int c = pat[pos];
    if (c == '[' && pos + 1 < len &&
        (pat[pos + 1] == '.' || pat[pos + 1] == '=' || pat[pos + 1] == ':')) {
        int kind = pat[pos + 1];
        // Only a collating element can end a range, so "[a-[:digit:]]" gives REG_ERANGE.
        if (rangeEnd && kind != '.') {
            return Fail(REG_ERANGE);
        }
        pos += 2;
        return ReadBracketed(kind, set, single);
    }
    if (c == '\\') {
        info |= REG_UBBS;
        // In the other syntaxes a backslash in brackets is an ordinary character and falls through
        // to the end of the method.
        if (Advanced()) {
            pos++;
            Escape e;
            if (!LexEscape(true, e)) {
                return false;
            }
            if (e.kind == Escape::CLASS) {
                if (rangeEnd) {
                    return Fail(REG_ERANGE);
                }
                CharSet cls;
                switch (e.value) {
                case 'd': AddClass(cls, CL_DIGIT, false); break;
                case 's': AddClass(cls, CL_SPACE, false); break;
                default: AddWordChars(cls); break;
                }
                // These members are complete, so single stays -1 and LexBracket adds nothing more.
                set.AddSet(cls);
                return true;
            }
            if (e.kind != Escape::CHAR) {
                return Fail(REG_EESCAPE);
            }
            single = e.value;
            return true;
        }
    }
    // A bare "-" is a member when it is first, last or the end of a range, so "[+--]" runs from
    // "+" to "-". Elsewhere, like the second one in "[a-c-e]", it is an error, whose status
    // depends on whether the pattern stops right there.
    if (c == '-' && !first && !rangeEnd && !At(pos + 1, ']')) {
        return Fail(pos + 1 >= len ? REG_EBRACK : REG_ERANGE);
    }
    pos++;
    single = c;
    return true;
}

/* "[.name.]", "[=name=]" or "[:name:]", from just after the "[." etc. */
bool Parser::ReadBracketed(int kind, CharSet &set, int &single) {
    int start = pos;
    // Both closing characters must match in a row, so "]" can itself be the name, as in "[.].]".
    while (pos + 1 < len && !(pat[pos] == kind && pat[pos + 1] == ']')) {
        pos++;
    }
    if (pos + 1 >= len) {
        return Fail(REG_EBRACK);
    }
    const Jix_UniChar *name = pat + start;
    int nameLen = pos - start;
    pos += 2;
    if (kind == ':') {
        info |= REG_ULOCALE;
        if (nameLen == 0) {
            return Fail(REG_ECTYPE);
        }
        int cls = LookupClass(name, nameLen);
        if (cls < 0) {
            return Fail(REG_ECTYPE);
        }
        // The case flag is passed on because LexBracket adds case forms only to single characters
        // and ranges.
        AddClass(set, cls, (flags & REG_ICASE) != 0);
        return true;
    }
    if (kind == '=') {
        info |= REG_ULOCALE;
    }
    if (nameLen == 0) {
        return Fail(REG_ECOLLATE);
    }
    int code;
    if (nameLen == 1) {
        code = name[0];
    } else {
        info |= REG_ULOCALE;
        code = LookupCollatingName(name, nameLen);
        if (code < 0) {
            return Fail(REG_ECOLLATE);
        }
    }
    if (kind == '.') {
        // Neither added nor given case forms yet, since it may turn out to be one end of a range;
        // LexBracket finishes it.
        single = code;
        return true;
    }
    CharSet one;
    one.AddChar(code);
    if (flags & REG_ICASE) {
        one.AddCaseForms();
    }
    set.AddSet(one);
    return true;
}

/* ------------------------------------------------------------------------
 * Parsing.
 */

Ast *Parser::NewNode(AstKind kind, int num) {
    Ast *a = arena.New<Ast>();
    a->kind = kind;
    a->num = num;
    a->min = a->max = 1;
    return a;
}

// Copies the pointers to the arena, as the caller's Vec frees its buffer on return. An alternation
// prefers the longest; a concatenation takes the preference of its first item that has one, so
// "a+?b*" prefers the shortest.
Ast *Parser::NewList(AstKind kind, Vec<Ast *> &items) {
    Ast *a = NewNode(kind);
    a->numKids = items.size();
    a->kids = arena.Array<Ast *>(items.size());
    for (int i = 0; i < items.size(); i++) {
        a->kids[i] = items[i];
    }
    if (kind == AstKind::ALT) {
        a->pref = PREF_LONG;
    } else {
        for (int i = 0; i < items.size() && a->pref == PREF_NONE; i++) {
            a->pref = items[i]->pref;
        }
    }
    return a;
}

Ast *Parser::Constraint(int kind) {
    result.usedConstraints |= 1 << kind;
    // Relies on the word tests being the last kinds in ConstraintKind.
    if (kind >= C_WORD_START) {
        result.usesWord = true;
    }
    return NewNode(AstKind::CONSTRAINT, kind);
}

// Stops at TK_RPAREN or TK_EOS and leaves the caller to decide whether that token fits. A single
// branch is returned as it is, without an ALT node.
Ast *Parser::ParseRegex() {
    Vec<Ast *> alternatives;
    for (;;) {
        Ast *branch = ParseBranch();
        if (branch == nullptr) {
            return nullptr;
        }
        alternatives.push(branch);
        if (tok.kind != TK_ALT) {
            break;
        }
        if (!Next()) {
            return nullptr;
        }
    }
    return alternatives.size() == 1 ? alternatives[0]
                                    : NewList(AstKind::ALT, alternatives);
}

Ast *Parser::ParseBranch() {
    Vec<Ast *> atoms;
    int parsed = 0;
    while (tok.kind != TK_ALT && tok.kind != TK_RPAREN &&
           tok.kind != TK_EOS) {
        Ast *atom = ParseQuantified();
        if (atom == nullptr) {
            return nullptr;
        }
        parsed++;
        // Atoms removed by a zero count are dropped, but parsed still counts them, so "a{0}" is
        // not flagged as an empty branch while the right side of "a|" is.
        if (atom->kind != AstKind::EMPTY) {
            atoms.push(atom);
        }
    }
    if (atoms.empty()) {
        if (parsed == 0) {
            info |= REG_UUNSPEC;
        }
        return NewNode(AstKind::EMPTY);
    }
    return atoms.size() == 1 ? atoms[0] : NewList(AstKind::CAT, atoms);
}

Ast *Parser::ParseQuantified() {
    // Taken before the atom is parsed, so that ApplyQuantifier can tell which groups were opened
    // inside it.
    int groupsBefore = groupsOpened;
    bool quantifiable = true;
    Ast *atom = ParseAtom(quantifiable);
    if (atom == nullptr) {
        return nullptr;
    }
    if (tok.kind != TK_QUANT) {
        return atom;
    }
    if (!quantifiable) {
        Fail(REG_BADRPT);
        return nullptr;
    }
    Token q = tok;
    if (!Next()) {
        return nullptr;
    }
    // Quantifiers do not stack: "a**" is refused, while "(a*)*" is accepted because the group
    // makes a new atom.
    if (tok.kind == TK_QUANT) {
        Fail(REG_BADRPT);
        return nullptr;
    }
    return ApplyQuantifier(atom, q, groupsBefore);
}

Ast *Parser::ApplyQuantifier(Ast *atom, const Token &q, int groupsBefore) {
    if (q.max == 0) {
        /* The atom is removed; its groups keep their numbers but can no
         * longer be referred to. */
        for (int i = groupsBefore + 1; i <= groupsOpened; i++) {
            groups[i] = G_REMOVED;
        }
        return NewNode(AstKind::EMPTY);
    }
    // A back reference carries its own counts and needs no REPEAT node. It has not been quantified
    // before, since one in parentheses arrives here as a GROUP.
    if (atom->kind == AstKind::BACKREF) {
        atom->min = q.min;
        atom->max = q.max;
        atom->pref = q.pref;
        return atom;
    }
    Ast *r = NewNode(AstKind::REPEAT);
    r->min = q.min;
    r->max = q.max;
    r->numKids = 1;
    r->kids = arena.Array<Ast *>(1);
    r->kids[0] = atom;
    // With an exact count the atom decides: "(a+?){2}" prefers the shortest.
    r->pref = q.pref != PREF_NONE ? q.pref : atom->pref;
    return r;
}

Ast *Parser::ParseAtom(bool &quantifiable) {
    Ast *atom = nullptr;
    switch (tok.kind) {
    case TK_QUANT:
        Fail(REG_BADRPT);
        return nullptr;
    case TK_SET:
        atom = NewNode(AstKind::SET, tok.value);
        break;
    case TK_CARET:
    case TK_DOLLAR: {
        bool anchorNl = (flags & REG_NEWLINE_ANCHOR) != 0;
        int kind = tok.kind == TK_CARET ? (anchorNl ? C_CARET_NL : C_CARET)
                                        : (anchorNl ? C_DOLLAR_NL : C_DOLLAR);
        atom = Constraint(kind);
        // A zero-width test takes no quantifier: "^*" gives REG_BADRPT, except in basic syntax,
        // whose lexer turns that star into a character.
        quantifiable = false;
        break;
    }
    case TK_CONSTRAINT:
        atom = Constraint(tok.value);
        quantifiable = false;
        break;
    case TK_BACKREF: {
        int n = tok.value;
        // The range tests must stay ahead of the lookup, as they guard the index into groups.
        if (lookDepth > 0 || n < 1 || n > groupsOpened ||
            groups[n] != G_COMPLETE) {
            Fail(REG_ESUBREG);
            return nullptr;
        }
        atom = NewNode(AstKind::BACKREF, n);
        break;
    }
    case TK_LPAREN:
        return ParseGroup();
    case TK_LOOKAHEAD:
        quantifiable = false;
        return ParseLookahead();
    default:
        Fail(REG_ASSERT);
        return nullptr;
    }
    if (!Next()) {
        return nullptr;
    }
    return atom;
}

Ast *Parser::ParseGroup() {
    int num = 0;
    if (tok.flag && lookDepth == 0) {
        num = ++groupsOpened;
        groups.resize(num + 1, G_OPEN);
        groups[num] = G_OPEN;
    }
    // Raised before Next because the lexer consults it: otherwise the ")" of "()" would be read as
    // a character in plain extended syntax.
    if (++depth > kMaxDepth) {
        Fail(REG_ESPACE);
        return nullptr;
    }
    if (!Next()) {
        return nullptr;
    }
    if (tok.kind == TK_RPAREN) {
        info |= REG_UUNSPEC;
    }
    Ast *inner = ParseRegex();
    if (inner == nullptr) {
        return nullptr;
    }
    if (tok.kind != TK_RPAREN) {
        Fail(REG_EPAREN);
        return nullptr;
    }
    // Lowered before Next for the same reason: in the plain extended pattern "(a))" the second ")"
    // must find depth 0 to be a character.
    depth--;
    if (num > 0) {
        groups[num] = G_COMPLETE;
    }
    if (!Next()) {
        return nullptr;
    }
    Ast *g = NewNode(AstKind::GROUP, num);
    g->numKids = 1;
    g->kids = arena.Array<Ast *>(1);
    g->kids[0] = inner;
    g->pref = inner->pref;
    return g;
}

Ast *Parser::ParseLookahead() {
    bool negative = tok.flag;
    lookDepth++;
    if (++depth > kMaxDepth) {
        Fail(REG_ESPACE);
        return nullptr;
    }
    if (!Next()) {
        return nullptr;
    }
    Ast *inner = ParseRegex();
    if (inner == nullptr) {
        return nullptr;
    }
    if (tok.kind != TK_RPAREN) {
        Fail(REG_EPAREN);
        return nullptr;
    }
    depth--;
    lookDepth--;
    if (!Next()) {
        return nullptr;
    }
    // Numbered after the inside has been parsed, so nested ones come first: in "(?=a(?=b))" the
    // inner is 0 and the outer 1. The push below has to come before another lookahead is numbered.
    Ast *a = NewNode(AstKind::LOOKAHEAD, result.lookaheads.size());
    a->neg = negative;
    result.lookaheads.push({inner});
    return a;
}

int Parser::Run() {
    // Slot 0 is a filler that lets groups be indexed by group number.
    groups.push(G_COMPLETE);
    if (!ReadDirectives() || !Next()) {
        return err;
    }
    Ast *root = ParseRegex();
    if (root == nullptr) {
        return err ? err : REG_ASSERT;
    }
    // The token left over is then a ")" without a partner, as in the advanced pattern "a)".
    if (tok.kind != TK_EOS) {
        return REG_EPAREN;
    }
    // The added test has no preference, so the new concatenation keeps the one of root.
    if (flags & REG_START_ONLY) {
        Vec<Ast *> both;
        both.push(Constraint(C_TEXT_BEGIN));
        both.push(root);
        root = NewList(AstKind::CAT, both);
    }
    // Reached only on success; after a failure root, flags, info and nsub keep the defaults set by
    // ParsePattern.
    result.root = root;
    result.flags = flags;
    result.info = info;
    result.nsub = groupsOpened;
    if (flags & REG_NEWLINE) {
        result.usesNewline = true;
    }
    return REG_OKAY;
}

} // namespace

// Sets defaults for every field but lookaheads, whose size supplies the number of the next one, so
// that list must be empty on entry. On failure root stays null and the status is returned.
int ParsePattern(const Jix_UniChar *pattern, int length, int flags,
                 Arena &arena, SetTable &sets, ParseResult &result) {
    result.root = nullptr;
    result.flags = flags;
    result.info = 0;
    result.nsub = 0;
    result.usesWord = false;
    result.usesNewline = false;
    result.usedConstraints = 0;
    Parser parser(pattern, length, flags, arena, sets, result);
    int status = parser.Run();
    return status;
}

} // namespace jixre
