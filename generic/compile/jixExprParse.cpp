/*
 * jixExprParse.cpp --
 *
 *	The expression parser: turns the text of an expression into a tree of
 *	tokens in a Jix_Parse record without evaluating anything. The
 *	expression compiler (jixCompExpr.cpp) walks that tree.
 *
 *	Shape of the tree: every subexpression is a JIX_TOKEN_SUB_EXPR token
 *	whose numComponents counts its whole subtree. An operator application
 *	or a function call follows it with a JIX_TOKEN_OPERATOR token (the
 *	operator's text or the function's name) and then one sub-expression
 *	per operand; a leaf follows it with the tokens of the operand (a text,
 *	a variable with its components, a command, or the pieces of a braced
 *	or quoted string under a word token when there are several).
 *	Parentheses leave no tokens of their own.
 *
 *	The parser descends recursively with one lexeme of look-ahead. Binary
 *	operators are parsed by precedence climbing; a run of operators at
 *	one level (a+b-c+...) is wrapped in a single move of the operand
 *	tokens, so that long chains cost linear time. Nesting (parentheses,
 *	unary operators, ?: and function arguments) is capped, and the native
 *	stack is checked as well, so hostile input fails with a message
 *	rather than exhausting the stack.
 *
 *	The text is never written to: every scan is bounded by the end of the
 *	expression, which may be a range inside a longer buffer.
 */

#include "interp/jixParse.h"
#include "platform/jixPlatform.h"
#include "values/jixList.h"
#include "values/jixValues.h"

#include <errno.h>
#include <math.h>
#include <stdlib.h>

namespace {

/* Deeper nesting of subexpressions than this is refused. */
constexpr int kMaxExprNesting = 1000;

constexpr const char kNestingMessage[] = "too many nested subexpressions";
constexpr const char kIntTooLarge[] = "integer value too large to represent";

/* The syntax error message quotes at most this many bytes of the text. */
constexpr int kSyntaxQuoteBytes = 60;

enum class Lex : unsigned char {
    Literal,
    FuncName,
    OpenBracket,
    OpenBrace,
    OpenParen,
    CloseParen,
    Dollar,
    Quote,
    Comma,
    End,
    Unknown,
    /* Binary operators (unary + and - use Plus and Minus). */
    Mult,
    Divide,
    Mod,
    Plus,
    Minus,
    LeftShift,
    RightShift,
    Less,
    Greater,
    Leq,
    Geq,
    Eq,
    Neq,
    BitAnd,
    BitXor,
    BitOr,
    And,
    Or,
    Question,
    Colon,
    /* Unary-only operators. */
    Not,
    BitNot,
};

/*
 * Binding strength of each binary operator, 0 for lexemes that are not
 * binary operators. All levels are left-associative.
 */
constexpr int Precedence(Lex lex) {
    switch (lex) {
    case Lex::Or: return 1;
    case Lex::And: return 2;
    case Lex::BitOr: return 3;
    case Lex::BitXor: return 4;
    case Lex::BitAnd: return 5;
    case Lex::Eq:
    case Lex::Neq: return 6;
    case Lex::Less:
    case Lex::Greater:
    case Lex::Leq:
    case Lex::Geq: return 7;
    case Lex::LeftShift:
    case Lex::RightShift: return 8;
    case Lex::Plus:
    case Lex::Minus: return 9;
    case Lex::Mult:
    case Lex::Divide:
    case Lex::Mod: return 10;
    default: return 0;
    }
}

constexpr int kLowestPrecedence = 1;

/* The C library's classification in the C locale, on one byte. */
constexpr bool IsSpace(unsigned char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}
constexpr bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
constexpr bool IsAlpha(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
constexpr unsigned char Lower(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? (unsigned char)(c + ('a' - 'A')) : c;
}

/* Value of c as a digit in bases up to 16; 16 for anything else. */
constexpr unsigned DigitValue(unsigned char c) {
    return IsDigit(c)                 ? c - '0'
           : (c >= 'a' && c <= 'f')   ? c - 'a' + 10u
           : (c >= 'A' && c <= 'F')   ? c - 'A' + 10u
                                      : 16u;
}

/*
 * One UTF-8 character at p, never reading at or past end. A byte that
 * does not start a complete sequence stands for itself.
 */
int DecodeChar(const char *p, const char *end, unsigned *chPtr) {
    auto b = [p](int i) { return (unsigned char)p[i]; };
    unsigned char c = b(0);
    if (c >= 0xC0 && c < 0xE0 && end - p >= 2 && (b(1) & 0xC0) == 0x80) {
        *chPtr = ((c & 0x1Fu) << 6) | (b(1) & 0x3Fu);
        return 2;
    }
    if (c >= 0xE0 && c < 0xF0 && end - p >= 3 && (b(1) & 0xC0) == 0x80 &&
        (b(2) & 0xC0) == 0x80) {
        *chPtr = ((c & 0x0Fu) << 12) | ((b(1) & 0x3Fu) << 6) | (b(2) & 0x3Fu);
        return 3;
    }
    *chPtr = c;
    return 1;
}

/* Function names: letters, digits and underscores, judged on the low byte. */
inline bool IsNameChar(unsigned ch) {
    unsigned char low = (unsigned char)(ch & 0xFF);
    return IsAlpha(low) || IsDigit(low) || low == '_';
}

/* ------------------------------------------------------------------------
 * Number lexemes.
 */

struct IntScan {
    const char *end; /* after the digits consumed */
    bool overflow;   /* the value needs more than 32 unsigned bits */
};

/*
 * An unsigned integer in base 0 as strtoul reads it ("0x" hexadecimal,
 * "0" octal, else decimal) at a digit, with the range of a 32-bit unsigned
 * long on every build.
 */
IntScan ScanInteger(const char *p, const char *end) {
    unsigned base = 10;
    if (*p == '0') {
        base = 8;
        if (end - p >= 3 && (p[1] == 'x' || p[1] == 'X') &&
            DigitValue((unsigned char)p[2]) < 16) {
            base = 16;
            p += 2;
        }
    }
    uint64_t value = 0;
    bool overflow = false;
    for (; p < end; p++) {
        unsigned d = DigitValue((unsigned char)*p);
        if (d >= base) {
            break;
        }
        if (!overflow) {
            value = value * base + d;
            overflow = value > 0xFFFFFFFFull;
        }
    }
    return {p, overflow};
}

/*
 * The extent of a real as strtod reads one in decimal (digits, a point,
 * digits, an exponent), or "nan" with an optional parenthesised tag. The
 * start itself when no real is there.
 */
const char *ScanReal(const char *p, const char *end) {
    const char *start = p;
    if (Lower((unsigned char)*p) == 'n') {
        if (end - p < 3 || Lower((unsigned char)p[1]) != 'a' ||
            Lower((unsigned char)p[2]) != 'n') {
            return start;
        }
        p += 3;
        if (p < end && *p == '(') {
            const char *q = p + 1;
            while (q < end && (IsAlpha((unsigned char)*q) ||
                               IsDigit((unsigned char)*q) || *q == '_')) {
                q++;
            }
            if (q < end && *q == ')') {
                p = q + 1;
            }
        }
        return p;
    }
    const char *digits = p;
    while (p < end && IsDigit((unsigned char)*p)) {
        p++;
    }
    bool sawDigit = p > digits;
    if (p < end && *p == '.') {
        const char *fraction = ++p;
        while (p < end && IsDigit((unsigned char)*p)) {
            p++;
        }
        sawDigit = sawDigit || p > fraction;
    }
    if (!sawDigit) {
        return start;
    }
    if (p < end && (*p == 'e' || *p == 'E')) {
        const char *q = p + 1;
        if (q < end && (*q == '+' || *q == '-')) {
            q++;
        }
        if (q < end && IsDigit((unsigned char)*q)) {
            while (q < end && IsDigit((unsigned char)*q)) {
                q++;
            }
            p = q;
        }
    }
    return p;
}

/*
 * Whether the real text [start, end) is out of the double range. Only a
 * range error whose result shows it (infinite, or zero) counts, as for
 * the conversion of values: a denormal result is a number.
 */
bool RealOutOfRange(const char *start, const char *end, double *valuePtr) {
    char local[64];
    size_t length = (size_t)(end - start);
    char *text = length < sizeof(local) ? local : Jix_Alloc((unsigned)length + 1);
    memcpy(text, start, length);
    text[length] = '\0';
    errno = 0;
    double value = strtod(text, nullptr);
    bool bad = errno == ERANGE && (value == 0.0 || isinf(value));
    if (text != local) {
        Jix_Free(text);
    }
    *valuePtr = value;
    return bad;
}

/* ------------------------------------------------------------------------
 * Parser state and tokens.
 */

struct ExprParser {
    Jix_Parse *parsePtr;
    Lex lexeme;
    const char *start;   /* of the current lexeme */
    int size;            /* of the current lexeme */
    const char *next;    /* just after the current lexeme */
    const char *prevEnd; /* where the previous lexeme ended */
    const char *originalExpr;
    const char *lastChar; /* the end of the expression */
    int depth;            /* current nesting of subexpressions */
};

int AddToken(Jix_Parse *parsePtr, int type, const char *start,
             ptrdiff_t size, int numComponents) {
    if (parsePtr->numTokens >= parsePtr->tokensAvailable) {
        JixExpandTokenArray(parsePtr);
    }
    int index = parsePtr->numTokens++;
    Jix_Token *tokenPtr = &parsePtr->tokenPtr[index];
    tokenPtr->type = type;
    tokenPtr->start = start;
    tokenPtr->size = (int)size;
    tokenPtr->numComponents = numComponents;
    return index;
}

/* Opens a gap of count tokens at index, moving the tokens after it up. */
void InsertTokens(Jix_Parse *parsePtr, int index, int count) {
    while (parsePtr->numTokens + count > parsePtr->tokensAvailable) {
        JixExpandTokenArray(parsePtr);
    }
    Jix_Token *at = &parsePtr->tokenPtr[index];
    memmove(at + count, at,
            (size_t)(parsePtr->numTokens - index) * sizeof(Jix_Token));
    parsePtr->numTokens += count;
}

void SetToken(Jix_Token *tokenPtr, int type, const char *start,
              ptrdiff_t size, int numComponents) {
    tokenPtr->type = type;
    tokenPtr->start = start;
    tokenPtr->size = (int)size;
    tokenPtr->numComponents = numComponents;
}

/*
 * Puts a sub-expression token and an operator token in front of the
 * tokens added since index: the sub-expression covers [start, end) and
 * everything after it.
 */
void WrapOperand(Jix_Parse *parsePtr, int index, const char *start,
                 const char *end, const char *opStart, int opSize) {
    InsertTokens(parsePtr, index, 2);
    Jix_Token *tokenPtr = &parsePtr->tokenPtr[index];
    SetToken(tokenPtr, JIX_TOKEN_SUB_EXPR, start, end - start,
             parsePtr->numTokens - index - 1);
    SetToken(tokenPtr + 1, JIX_TOKEN_OPERATOR, opStart, opSize, 0);
}

/* ------------------------------------------------------------------------
 * Errors. Each leaves errorType and term; the caller frees the tokens.
 */

[[nodiscard]] int SyntaxError(ExprParser *info) {
    Jix_Parse *parsePtr = info->parsePtr;
    if (parsePtr->interp != nullptr) {
        /* Quoted as "%.*s" would: at most 60 bytes, up to a NUL. */
        char quote[kSyntaxQuoteBytes + 1];
        int n = 0;
        const char *p = info->originalExpr;
        while (n < kSyntaxQuoteBytes && p + n < info->lastChar &&
               p[n] != '\0') {
            quote[n] = p[n];
            n++;
        }
        quote[n] = '\0';
        Jix_AppendResult(parsePtr->interp, "syntax error in expression \"",
                         quote, "\"", static_cast<char *>(nullptr));
    }
    parsePtr->errorType = JIX_PARSE_SYNTAX;
    parsePtr->term = info->start;
    return JIX_ERROR;
}

[[nodiscard]] int NestingError(ExprParser *info) {
    Jix_Parse *parsePtr = info->parsePtr;
    if (parsePtr->interp != nullptr) {
        Jix_SetResult(parsePtr->interp, const_cast<char *>(kNestingMessage),
                      JIX_STATIC);
    }
    parsePtr->errorType = JIX_PARSE_SYNTAX;
    parsePtr->term = info->start;
    return JIX_ERROR;
}

[[nodiscard]] int IntegerTooLarge(ExprParser *info, const char *start) {
    Jix_Interp *interp = info->parsePtr->interp;
    if (interp != nullptr) {
        Jix_ResetResult(interp);
        Jix_AppendResult(interp, kIntTooLarge, static_cast<char *>(nullptr));
        Jix_SetErrorCode(interp, "ARITH", "IOVERFLOW", kIntTooLarge,
                         static_cast<char *>(nullptr));
    }
    info->parsePtr->errorType = JIX_PARSE_BAD_NUMBER;
    info->parsePtr->term = start;
    return JIX_ERROR;
}

[[nodiscard]] int RealOutOfRangeError(ExprParser *info, const char *start,
                                      double value) {
    errno = ERANGE; /* the reporter reads the kind of error from errno */
    JixExprFloatError(info->parsePtr->interp, value);
    info->parsePtr->errorType = JIX_PARSE_BAD_NUMBER;
    info->parsePtr->term = start;
    return JIX_ERROR;
}

/* Counts one level of nesting for the lifetime of a parse function. */
class NestingGuard {
  public:
    explicit NestingGuard(ExprParser *info) : info_(info) { info_->depth++; }
    ~NestingGuard() { info_->depth--; }
    NestingGuard(const NestingGuard &) = delete;
    NestingGuard &operator=(const NestingGuard &) = delete;
    bool TooDeep() const {
        return info_->depth > kMaxExprNesting || !JixpCheckStackSpace();
    }

  private:
    ExprParser *info_;
};

/* ------------------------------------------------------------------------
 * The lexer.
 */

inline void SetLexeme(ExprParser *info, Lex lex, const char *start,
                      int size) {
    info->lexeme = lex;
    info->start = start;
    info->size = size;
    info->next = start + size;
}

/* Operators and punctuation: false when the byte at src is none. */
bool ScanOperator(ExprParser *info, const char *src) {
    const char *end = info->lastChar;
    const char second = src + 1 < end ? src[1] : '\0';
    Lex lex;
    int size = 1;
    auto pair = [&](char c, Lex two, Lex one) {
        if (second == c) {
            lex = two;
            size = 2;
        } else {
            lex = one;
        }
    };
    switch (*src) {
    case '!': pair('=', Lex::Neq, Lex::Not); break;
    case '"': lex = Lex::Quote; break;
    case '$': lex = Lex::Dollar; break;
    case '%': lex = Lex::Mod; break;
    case '&': pair('&', Lex::And, Lex::BitAnd); break;
    case '(': lex = Lex::OpenParen; break;
    case ')': lex = Lex::CloseParen; break;
    case '*': lex = Lex::Mult; break;
    case '+': lex = Lex::Plus; break;
    case ',': lex = Lex::Comma; break;
    case '-': lex = Lex::Minus; break;
    case '/': lex = Lex::Divide; break;
    case ':': lex = Lex::Colon; break;
    case '<':
        if (second == '<') {
            lex = Lex::LeftShift;
            size = 2;
        } else {
            pair('=', Lex::Leq, Lex::Less);
        }
        break;
    case '=': pair('=', Lex::Eq, Lex::Unknown); break;
    case '>':
        if (second == '>') {
            lex = Lex::RightShift;
            size = 2;
        } else {
            pair('=', Lex::Geq, Lex::Greater);
        }
        break;
    case '?': lex = Lex::Question; break;
    case '[': lex = Lex::OpenBracket; break;
    case '^': lex = Lex::BitXor; break;
    case '{': lex = Lex::OpenBrace; break;
    case '|': pair('|', Lex::Or, Lex::BitOr); break;
    case '~': lex = Lex::BitNot; break;
    default: return false;
    }
    SetLexeme(info, lex, src, size);
    return true;
}

/* A number at src, if there is one: 1 found, 0 not a number, or an error. */
int ScanNumber(ExprParser *info, const char *src, bool *foundPtr) {
    const char *end = info->lastChar;
    const unsigned char c = (unsigned char)*src;
    *foundPtr = false;
    if (IsDigit(c) && JixLooksLikeInt(src, (int)(end - src))) {
        IntScan scan = ScanInteger(src, end);
        if (scan.overflow) {
            return IntegerTooLarge(info, src);
        }
        SetLexeme(info, Lex::Literal, src, (int)(scan.end - src));
        *foundPtr = true;
        return JIX_OK;
    }
    if (IsDigit(c) || c == '.' || c == 'n' || c == 'N') {
        const char *stop = ScanReal(src, end);
        if (stop == src) {
            return JIX_OK;
        }
        double value;
        if (RealOutOfRange(src, stop, &value)) {
            return RealOutOfRangeError(info, src, value);
        }
        SetLexeme(info, Lex::Literal, src, (int)(stop - src));
        *foundPtr = true;
    }
    return JIX_OK;
}

[[nodiscard]] int GetLexeme(ExprParser *info) {
    Jix_Parse *parsePtr = info->parsePtr;
    const char *end = info->lastChar;
    const char *src = info->next;
    info->prevEnd = src;
    for (;;) {
        while (src < end && IsSpace((unsigned char)*src)) {
            src++;
        }
        if (src + 1 < end && src[0] == '\\' && src[1] == '\n') {
            src += 2;
            continue;
        }
        break;
    }
    parsePtr->term = src;
    if (src >= end) {
        SetLexeme(info, Lex::End, src, 0);
        return JIX_OK;
    }

    bool found;
    if (ScanNumber(info, src, &found) != JIX_OK) {
        return JIX_ERROR;
    }
    if (found) {
        parsePtr->term = info->next;
        return JIX_OK;
    }
    if (ScanOperator(info, src)) {
        return JIX_OK;
    }

    unsigned ch;
    int length = DecodeChar(src, end, &ch);
    if (!IsAlpha((unsigned char)(ch & 0xFF))) {
        SetLexeme(info, Lex::Unknown, src, 1);
        return JIX_OK;
    }
    const char *p = src + length;
    while (p < end) {
        length = DecodeChar(p, end, &ch);
        if (!IsNameChar(ch)) {
            break;
        }
        p += length;
    }
    SetLexeme(info, Lex::FuncName, src, (int)(p - src));
    parsePtr->term = p;
    return JIX_OK;
}

/* ------------------------------------------------------------------------
 * The grammar.
 */

int ParseCondExpr(ExprParser *info);
int ParseUnaryExpr(ExprParser *info);

/* One operator of a run at a binary level and the operand after it. */
struct ChainLink {
    const char *opStart;
    int opSize;
    int tokensEnd;       /* number of tokens once the operand is parsed */
    const char *srcEnd;  /* where the operand's text ends */
};

/* The links of one run: a few in place, more on the heap. */
class ChainLinks {
  public:
    ChainLinks() = default;
    ~ChainLinks() {
        if (links_ != local_) {
            Jix_Free(reinterpret_cast<char *>(links_));
        }
    }
    ChainLinks(const ChainLinks &) = delete;
    ChainLinks &operator=(const ChainLinks &) = delete;

    void Push(const ChainLink &link) {
        if (count_ == capacity_) {
            Grow();
        }
        links_[count_++] = link;
    }
    int Count() const { return count_; }
    const ChainLink &operator[](int i) const { return links_[i]; }

  private:
    void Grow() {
        int capacity = 2 * capacity_;
        auto bytes = (unsigned)((size_t)capacity * sizeof(ChainLink));
        ChainLink *links;
        if (links_ == local_) {
            links = reinterpret_cast<ChainLink *>(Jix_Alloc(bytes));
            memcpy(links, local_, sizeof(local_));
        } else {
            links = reinterpret_cast<ChainLink *>(
                Jix_Realloc(reinterpret_cast<char *>(links_), bytes));
        }
        links_ = links;
        capacity_ = capacity;
    }

    /* Small: one of these lives in every frame of the descent. */
    static constexpr int kLocal = 4;
    ChainLink local_[kLocal];
    ChainLink *links_ = local_;
    int count_ = 0;
    int capacity_ = kLocal;
};

/*
 * Wraps the run a op1 b op2 c ... (first operand's tokens from index
 * first) as ((a op1 b) op2 c) ...: one sub-expression and operator pair
 * per operator, the outermost first, all in front of the operands.
 */
void WrapChain(Jix_Parse *parsePtr, int first, const char *srcStart,
               int firstOperandEnd, const ChainLinks &links) {
    const int k = links.Count();
    InsertTokens(parsePtr, first, 2 * k);
    /* Shift the recorded token counts past the inserted pairs. */
    int components = firstOperandEnd - first - 1; /* of the first operand */
    int previousEnd = firstOperandEnd;
    for (int i = 0; i < k; i++) {
        const ChainLink &link = links[i];
        components += 2 + (link.tokensEnd - previousEnd);
        previousEnd = link.tokensEnd;
        Jix_Token *tokenPtr = &parsePtr->tokenPtr[first + 2 * (k - 1 - i)];
        SetToken(tokenPtr, JIX_TOKEN_SUB_EXPR, srcStart,
                 link.srcEnd - srcStart, components);
        SetToken(tokenPtr + 1, JIX_TOKEN_OPERATOR, link.opStart, link.opSize,
                 0);
    }
}

/* Binary operators binding at least as strongly as minPrecedence. */
int ParseBinaryExpr(ExprParser *info, int minPrecedence) {
    Jix_Parse *parsePtr = info->parsePtr;
    const int first = parsePtr->numTokens;
    const char *srcStart = info->start;
    if (ParseUnaryExpr(info) != JIX_OK) {
        return JIX_ERROR;
    }
    const int firstOperandEnd = parsePtr->numTokens;
    ChainLinks links;
    for (int precedence; (precedence = Precedence(info->lexeme)) >=
                         minPrecedence && precedence > 0;) {
        const char *opStart = info->start;
        int opSize = info->size;
        if (GetLexeme(info) != JIX_OK ||
            ParseBinaryExpr(info, precedence + 1) != JIX_OK) {
            return JIX_ERROR;
        }
        links.Push({opStart, opSize, parsePtr->numTokens, info->prevEnd});
    }
    if (links.Count() > 0) {
        WrapChain(parsePtr, first, srcStart, firstOperandEnd, links);
    }
    return JIX_OK;
}

int ParseCondExpr(ExprParser *info) {
    NestingGuard guard(info);
    if (guard.TooDeep()) {
        return NestingError(info);
    }
    Jix_Parse *parsePtr = info->parsePtr;
    const int first = parsePtr->numTokens;
    const char *srcStart = info->start;
    if (ParseBinaryExpr(info, kLowestPrecedence) != JIX_OK) {
        return JIX_ERROR;
    }
    if (info->lexeme != Lex::Question) {
        return JIX_OK;
    }
    InsertTokens(parsePtr, first, 2);
    SetToken(&parsePtr->tokenPtr[first], JIX_TOKEN_SUB_EXPR, srcStart, 0, 0);
    SetToken(&parsePtr->tokenPtr[first + 1], JIX_TOKEN_OPERATOR, info->start,
             1, 0);
    if (GetLexeme(info) != JIX_OK || ParseCondExpr(info) != JIX_OK) {
        return JIX_ERROR;
    }
    if (info->lexeme != Lex::Colon) {
        return SyntaxError(info);
    }
    if (GetLexeme(info) != JIX_OK || ParseCondExpr(info) != JIX_OK) {
        return JIX_ERROR;
    }
    Jix_Token *condPtr = &parsePtr->tokenPtr[first];
    condPtr->size = (int)(info->prevEnd - srcStart);
    condPtr->numComponents = parsePtr->numTokens - first - 1;
    return JIX_OK;
}

int ParsePrimaryExpr(ExprParser *info);

int ParseUnaryExpr(ExprParser *info) {
    Lex lex = info->lexeme;
    if (lex != Lex::Plus && lex != Lex::Minus && lex != Lex::BitNot &&
        lex != Lex::Not) {
        return ParsePrimaryExpr(info);
    }
    NestingGuard guard(info);
    if (guard.TooDeep()) {
        return NestingError(info);
    }
    Jix_Parse *parsePtr = info->parsePtr;
    const int first = parsePtr->numTokens;
    const char *opStart = info->start;
    if (GetLexeme(info) != JIX_OK || ParseUnaryExpr(info) != JIX_OK) {
        return JIX_ERROR;
    }
    WrapOperand(parsePtr, first, opStart, info->prevEnd, opStart, 1);
    return JIX_OK;
}

/* A function call: the name is the current lexeme. */
int ParseFunctionCall(ExprParser *info, int exprIndex) {
    Jix_Parse *parsePtr = info->parsePtr;
    AddToken(parsePtr, JIX_TOKEN_OPERATOR, info->start, info->size, 0);
    if (GetLexeme(info) != JIX_OK) {
        return JIX_ERROR;
    }
    if (info->lexeme != Lex::OpenParen) {
        return SyntaxError(info);
    }
    if (GetLexeme(info) != JIX_OK) {
        return JIX_ERROR;
    }
    while (info->lexeme != Lex::CloseParen) {
        if (ParseCondExpr(info) != JIX_OK) {
            return JIX_ERROR;
        }
        if (info->lexeme == Lex::Comma) {
            if (GetLexeme(info) != JIX_OK) {
                return JIX_ERROR;
            }
        } else if (info->lexeme != Lex::CloseParen) {
            return SyntaxError(info);
        }
    }
    Jix_Token *exprPtr = &parsePtr->tokenPtr[exprIndex];
    exprPtr->size = (int)(info->next - exprPtr->start);
    exprPtr->numComponents = parsePtr->numTokens - exprIndex - 1;
    return JIX_OK;
}

/* A command substitution: the current lexeme is the open bracket. */
int ParseCommandSubst(ExprParser *info, int exprIndex) {
    Jix_Parse *parsePtr = info->parsePtr;
    const char *end = info->lastChar;
    const char *open = info->start;
    const char *src = open + 1;
    for (;;) {
        Jix_Parse nested;
        if (Jix_ParseCommand(parsePtr->interp, src, (int)(end - src), 1,
                             &nested) != JIX_OK) {
            parsePtr->term = nested.term;
            parsePtr->errorType = nested.errorType;
            parsePtr->incomplete = nested.incomplete;
            return JIX_ERROR;
        }
        src = nested.commandStart + nested.commandSize;
        bool closed = nested.term < end && *nested.term == ']' &&
                      !nested.incomplete;
        Jix_FreeParse(&nested);
        if (closed) {
            break;
        }
        if (src >= end) {
            if (parsePtr->interp != nullptr) {
                Jix_SetResult(parsePtr->interp,
                              const_cast<char *>("missing close-bracket"),
                              JIX_STATIC);
            }
            parsePtr->term = open;
            parsePtr->errorType = JIX_PARSE_MISSING_BRACKET;
            parsePtr->incomplete = 1;
            return JIX_ERROR;
        }
    }
    AddToken(parsePtr, JIX_TOKEN_COMMAND, open, src - open, 0);
    Jix_Token *exprPtr = &parsePtr->tokenPtr[exprIndex];
    exprPtr->size = (int)(src - open);
    exprPtr->numComponents = 1;
    info->next = src;
    return JIX_OK;
}

/* A braced or quoted string: the current lexeme is its first byte. */
int ParseString(ExprParser *info, int exprIndex) {
    Jix_Parse *parsePtr = info->parsePtr;
    const char *open = info->start;
    const int numBytes = (int)(info->lastChar - open);
    const char *term;
    int code = info->lexeme == Lex::OpenBrace
                   ? Jix_ParseBraces(parsePtr->interp, open, numBytes,
                                     parsePtr, 1, &term)
                   : Jix_ParseQuotedString(parsePtr->interp, open, numBytes,
                                           parsePtr, 1, &term);
    if (code != JIX_OK) {
        return JIX_ERROR;
    }
    int pieces = parsePtr->numTokens - exprIndex - 1;
    if (pieces > 1) {
        InsertTokens(parsePtr, exprIndex + 1, 1);
        SetToken(&parsePtr->tokenPtr[exprIndex + 1], JIX_TOKEN_WORD, open,
                 term - open, pieces);
    }
    Jix_Token *exprPtr = &parsePtr->tokenPtr[exprIndex];
    exprPtr->size = (int)(term - open);
    exprPtr->numComponents = parsePtr->numTokens - exprIndex - 1;
    info->next = term;
    return JIX_OK;
}

/* A variable reference: the current lexeme is the dollar sign. */
int ParseVariable(ExprParser *info, int exprIndex) {
    Jix_Parse *parsePtr = info->parsePtr;
    const char *dollar = info->start;
    if (Jix_ParseVarName(parsePtr->interp, dollar,
                         (int)(info->lastChar - dollar), parsePtr,
                         1) != JIX_OK) {
        return JIX_ERROR;
    }
    Jix_Token *exprPtr = &parsePtr->tokenPtr[exprIndex];
    exprPtr->size = exprPtr[1].size;
    exprPtr->numComponents = parsePtr->numTokens - exprIndex - 1;
    info->next = dollar + exprPtr[1].size;
    return JIX_OK;
}

int ParsePrimaryExpr(ExprParser *info) {
    Jix_Parse *parsePtr = info->parsePtr;
    if (info->lexeme == Lex::OpenParen) {
        if (GetLexeme(info) != JIX_OK || ParseCondExpr(info) != JIX_OK) {
            return JIX_ERROR;
        }
        if (info->lexeme != Lex::CloseParen) {
            return SyntaxError(info);
        }
        return GetLexeme(info);
    }

    const int exprIndex =
        AddToken(parsePtr, JIX_TOKEN_SUB_EXPR, info->start, 0, 0);
    int code;
    switch (info->lexeme) {
    case Lex::Literal:
        AddToken(parsePtr, JIX_TOKEN_TEXT, info->start, info->size, 0);
        parsePtr->tokenPtr[exprIndex].size = info->size;
        parsePtr->tokenPtr[exprIndex].numComponents = 1;
        code = JIX_OK;
        break;
    case Lex::FuncName: code = ParseFunctionCall(info, exprIndex); break;
    case Lex::OpenBracket: code = ParseCommandSubst(info, exprIndex); break;
    case Lex::OpenBrace:
    case Lex::Quote: code = ParseString(info, exprIndex); break;
    case Lex::Dollar: code = ParseVariable(info, exprIndex); break;
    default: return SyntaxError(info);
    }
    if (code != JIX_OK || GetLexeme(info) != JIX_OK) {
        return JIX_ERROR;
    }
    parsePtr->term = info->next;
    return JIX_OK;
}

} // namespace

extern "C" {

int Jix_ParseExpr(Jix_Interp *interp, const char *string, int numBytes,
                  Jix_Parse *parsePtr) {
    if (numBytes < 0) {
        numBytes = string != nullptr ? (int)strlen(string) : 0;
    }
    parsePtr->commentStart = nullptr;
    parsePtr->commentSize = 0;
    parsePtr->commandStart = nullptr;
    parsePtr->commandSize = 0;
    parsePtr->numWords = 0;
    parsePtr->tokenPtr = parsePtr->staticTokens;
    parsePtr->numTokens = 0;
    parsePtr->tokensAvailable = NUM_STATIC_TOKENS;
    parsePtr->errorType = JIX_PARSE_SUCCESS;
    parsePtr->string = string;
    parsePtr->end = string + numBytes;
    parsePtr->interp = interp;
    parsePtr->term = string;
    parsePtr->incomplete = 0;

    ExprParser info;
    info.parsePtr = parsePtr;
    info.lexeme = Lex::Unknown;
    info.start = string;
    info.size = 0;
    info.next = string;
    info.prevEnd = string;
    info.originalExpr = string;
    info.lastChar = string + numBytes;
    info.depth = 0;

    int code = GetLexeme(&info);
    if (code == JIX_OK) {
        code = ParseCondExpr(&info);
    }
    if (code == JIX_OK && info.lexeme != Lex::End) {
        code = SyntaxError(&info);
    }
    if (code != JIX_OK) {
        Jix_FreeParse(parsePtr);
        return JIX_ERROR;
    }
    return JIX_OK;
}

} // extern "C"
