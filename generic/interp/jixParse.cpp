/*
 * jixParse.cpp --
 *
 *	The script parser. It turns script text into the flat token array of
 *	one command at a time (Jix_ParseCommand, with sub-parsers for braced
 *	and quoted words and variable references that the expression parser
 *	reuses) and answers whether a script is complete (for the interactive
 *	shell). Backslash sequences are decoded by values/jixBackslash.cpp.
 *	Tokens point into the caller's text; nothing is copied or evaluated.
 *
 *	Bounds: every scan tests its position against an explicit end pointer.
 *	The parser never reads at or past `end` and never writes into the
 *	caller's text, so a range of a longer buffer, a read-only buffer and a
 *	buffer that stops exactly at `end` all parse alike. A NUL byte inside
 *	the range is one byte of ordinary text.
 *
 *	Nesting: command substitutions and array indices are parsed by
 *	recursion. A nested command appends its tokens to the outer record and
 *	is truncated away once its extent is known, so one level costs a few
 *	small frames and no token array of its own; the depth is capped at
 *	kMaxNesting so that hostile input fails with a message instead of
 *	exhausting the C stack. Braces nest without recursion.
 */

#include "interp/jixParse.h"
#include "values/jixValues.h"

#include <array>

namespace {

/* ------------------------------------------------------------------------
 * Character tables.
 */

constexpr unsigned char ClassOf(int c) {
    switch (c) {
    case ' ': case '\t': case '\v': case '\f': case '\r':
        return JIX_TYPE_SPACE;
    case '\n': case ';':
        return JIX_TYPE_COMMAND_END;
    case '\0': case '$': case '[': case '\\':
        return JIX_TYPE_SUBS;
    case '"':
        return JIX_TYPE_QUOTE;
    case ')':
        return JIX_TYPE_CLOSE_PAREN;
    case ']':
        return JIX_TYPE_CLOSE_BRACK;
    case '{': case '}':
        return JIX_TYPE_BRACE;
    default:
        return JIX_TYPE_NORMAL;
    }
}

constexpr bool IsAsciiAlnum(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           (c >= '0' && c <= '9');
}

/* Bytes a variable name may contain (applied to a code point's low 8 bits). */
constexpr auto kNameChar =
    JixByteTable([](int c) -> unsigned char { return IsAsciiAlnum(c) || c == '_'; });

/* The bytes a braced word must look at; everything else is its text. */
constexpr auto kBraceStop = JixByteTable(
    [](int c) -> unsigned char { return c == '{' || c == '}' || c == '\\'; });

} // namespace

/* Defined from ClassOf so that the table and the classes cannot diverge. */
#define JIX_CLASS4(b) ClassOf(b), ClassOf((b) + 1), ClassOf((b) + 2), ClassOf((b) + 3)
#define JIX_CLASS16(b)                                                         \
    JIX_CLASS4(b), JIX_CLASS4((b) + 4), JIX_CLASS4((b) + 8), JIX_CLASS4((b) + 12)
#define JIX_CLASS64(b)                                                         \
    JIX_CLASS16(b), JIX_CLASS16((b) + 16), JIX_CLASS16((b) + 32),              \
        JIX_CLASS16((b) + 48)

extern "C" const unsigned char jixTypeTable[256] = {
    JIX_CLASS64(0), JIX_CLASS64(64), JIX_CLASS64(128), JIX_CLASS64(192)};

#undef JIX_CLASS64
#undef JIX_CLASS16
#undef JIX_CLASS4

namespace {

/* ------------------------------------------------------------------------
 * Backslash sequences (decoded in values/jixBackslash.cpp) and characters,
 * bounded by `end`.
 */

/* Length in bytes of the sequence at src. */
inline int BackslashLength(const char *src, const char *end) {
    int length;
    JixUtfBackslashN(src, (int)(end - src), &length, nullptr);
    return length;
}

inline bool IsBackslashNewline(const char *p, const char *end) {
    return p[0] == '\\' && p + 1 < end && p[1] == '\n';
}

/* ------------------------------------------------------------------------
 * Token array and errors.
 */

constexpr int kMaxNesting = 1000;

constexpr const char *kParseMessages[] = {
    "",
    "extra characters after close-quote",
    "extra characters after close-brace",
    "missing close-brace",
    "missing close-bracket",
    "missing )",
    "missing \"",
    "missing close-brace for variable name",
};
constexpr const char kNestingMessage[] = "too many nested substitutions";

inline int AddToken(Jix_Parse *parsePtr, int type, const char *start,
                    ptrdiff_t size) {
    if (parsePtr->numTokens >= parsePtr->tokensAvailable) {
        JixExpandTokenArray(parsePtr);
    }
    int index = parsePtr->numTokens++;
    Jix_Token *tokenPtr = &parsePtr->tokenPtr[index];
    tokenPtr->type = type;
    tokenPtr->start = start;
    tokenPtr->size = (int)size;
    tokenPtr->numComponents = 0;
    return index;
}

/* Sets the components of the token at index to everything added after it. */
inline void CloseToken(Jix_Parse *parsePtr, int index, const char *end) {
    Jix_Token *tokenPtr = &parsePtr->tokenPtr[index];
    tokenPtr->size = (int)(end - tokenPtr->start);
    tokenPtr->numComponents = parsePtr->numTokens - index - 1;
}

[[nodiscard]] int FailWith(Jix_Parse *parsePtr, int errorType,
                           const char *term, int incomplete,
                           const char *message) {
    parsePtr->errorType = errorType;
    parsePtr->term = term;
    parsePtr->incomplete = incomplete;
    if (parsePtr->interp != nullptr) {
        Jix_SetResult(parsePtr->interp, const_cast<char *>(message),
                      JIX_STATIC);
    }
    Jix_FreeParse(parsePtr);
    return JIX_ERROR;
}

[[nodiscard]] int Fail(Jix_Parse *parsePtr, int errorType, const char *term,
                       int incomplete) {
    return FailWith(parsePtr, errorType, term, incomplete,
                    kParseMessages[errorType]);
}

/*
 * Nesting beyond the cap is not something more input could repair, so the
 * record is marked complete and evaluation reports the message.
 */
[[nodiscard]] int FailNesting(Jix_Parse *parsePtr, const char *term) {
    return FailWith(parsePtr, JIX_PARSE_SYNTAX, term, 0, kNestingMessage);
}

/* ------------------------------------------------------------------------
 * The recursive parsers. Each takes the end of the text explicitly (the
 * record's `end` belongs to whoever initialised it) and the current depth of
 * command substitutions and array indices.
 */

/* The extent of one command, as Jix_ParseCommand reports it. */
struct CommandExtent {
    const char *commentStart = nullptr;
    int commentSize = 0;
    const char *commandStart = nullptr;
    int commandSize = 0;
    int numWords = 0;
    const char *term = nullptr;
};

int ParseTokens(Jix_Parse *parsePtr, const char *src, const char *end,
                int mask, int depth, const char **stopPtr);
int ParseCommandAt(Jix_Parse *parsePtr, const char *src, const char *end,
                   bool nested, int depth, CommandExtent *cmdPtr);

/* Past the longest run of name characters and `::` separators at src. */
const char *ScanVarName(const char *src, const char *end) {
    while (src < end) {
        if (*src == ':') {
            const char *colons = src;
            while (colons < end && *colons == ':') {
                colons++;
            }
            if (colons - src < 2) {
                break;
            }
            src = colons;
            continue;
        }
        Jix_UniChar ch;
        int length = JixUtfDecodeBounded(src, end, &ch);
        if (!kNameChar[ch & 0xFF]) {
            break;
        }
        src += length;
    }
    return src;
}

int ParseVarNameAt(Jix_Parse *parsePtr, const char *src, const char *end,
                   int depth, const char **nextPtr) {
    if (parsePtr->numTokens + 2 > parsePtr->tokensAvailable) {
        JixExpandTokenArray(parsePtr);
    }
    int varIndex = AddToken(parsePtr, JIX_TOKEN_VARIABLE, src, 0);
    const char *p = src + 1;

    if (p < end && *p == '{') {
        const char *name = p + 1;
        auto close = (const char *)memchr(name, '}', (size_t)(end - name));
        if (close == nullptr) {
            return Fail(parsePtr, JIX_PARSE_MISSING_VAR_BRACE, p, 1);
        }
        AddToken(parsePtr, JIX_TOKEN_TEXT, name, close - name);
        p = close + 1;
    } else {
        const char *name = p;
        p = ScanVarName(p, end);
        bool index = p < end && *p == '(';
        if (p == name && !index) {
            /* No name: the dollar sign is literal text. */
            Jix_Token *tokenPtr = &parsePtr->tokenPtr[varIndex];
            tokenPtr->type = JIX_TOKEN_TEXT;
            tokenPtr->size = 1;
            *nextPtr = src + 1;
            return JIX_OK;
        }
        AddToken(parsePtr, JIX_TOKEN_TEXT, name, p - name);
        if (index) {
            if (depth >= kMaxNesting) {
                return FailNesting(parsePtr, p);
            }
            const char *stop;
            if (ParseTokens(parsePtr, p + 1, end, JIX_TYPE_CLOSE_PAREN,
                            depth + 1, &stop) != JIX_OK) {
                return JIX_ERROR;
            }
            if (stop >= end) {
                return Fail(parsePtr, JIX_PARSE_MISSING_PAREN, p, 1);
            }
            p = stop + 1;
        }
    }
    CloseToken(parsePtr, varIndex, p);
    *nextPtr = p;
    return JIX_OK;
}

/*
 * A command substitution at src (the open bracket): the commands inside are
 * parsed only to find the close bracket and to report their errors; their
 * tokens are dropped.
 */
int ParseCommandSubst(Jix_Parse *parsePtr, const char *src, const char *end,
                      int depth, const char **nextPtr) {
    if (depth >= kMaxNesting) {
        return FailNesting(parsePtr, src);
    }
    const int mark = parsePtr->numTokens;
    const char *p = src + 1;
    for (;;) {
        CommandExtent cmd;
        if (ParseCommandAt(parsePtr, p, end, true, depth + 1, &cmd) != JIX_OK) {
            return JIX_ERROR;
        }
        parsePtr->numTokens = mark;
        p = cmd.commandStart + cmd.commandSize;
        /* A command that stops at a bracket cannot be incomplete: that
         * only happens at the end of the text. */
        if (cmd.term < end && *cmd.term == ']') {
            break;
        }
        if (p >= end) {
            return Fail(parsePtr, JIX_PARSE_MISSING_BRACKET, src, 1);
        }
    }
    AddToken(parsePtr, JIX_TOKEN_COMMAND, src, p - src);
    *nextPtr = p;
    return JIX_OK;
}

/*
 * Appends the tokens of a bare word, quoted body or array index, stopping
 * at a byte whose class is in mask or at end.
 */
int ParseTokens(Jix_Parse *parsePtr, const char *src, const char *end,
                int mask, int depth, const char **stopPtr) {
    const int textStop = mask | JIX_TYPE_SUBS;
    const int first = parsePtr->numTokens;
    while (src < end) {
        const char c = *src;
        const int type = CHAR_TYPE(c);
        if (type & mask) {
            break;
        }
        if (!(type & JIX_TYPE_SUBS) || c == '\0') {
            /* Text; a NUL inside the range is text like any other byte. */
            const char *start = src++;
            while (src < end && !((CHAR_TYPE(*src) & textStop) && *src != '\0')) {
                src++;
            }
            AddToken(parsePtr, JIX_TOKEN_TEXT, start, src - start);
            continue;
        }
        int code = JIX_OK;
        if (c == '$') {
            code = ParseVarNameAt(parsePtr, src, end, depth, &src);
        } else if (c == '[') {
            code = ParseCommandSubst(parsePtr, src, end, depth, &src);
        } else if (c == '\\') {
            if (IsBackslashNewline(src, end)) {
                if (src + 2 == end) {
                    parsePtr->incomplete = 1;
                }
                if (mask & JIX_TYPE_SPACE) {
                    break; /* separates words */
                }
            }
            int length = BackslashLength(src, end);
            AddToken(parsePtr, JIX_TOKEN_BS, src, length);
            src += length;
        } else {
            Jix_Panic("ParseTokens encountered unknown character");
            AddToken(parsePtr, JIX_TOKEN_TEXT, src, 1);
            src++;
        }
        if (code != JIX_OK) {
            return code;
        }
    }
    if (parsePtr->numTokens == first) {
        AddToken(parsePtr, JIX_TOKEN_TEXT, src, 0);
    }
    parsePtr->term = src;
    *stopPtr = src;
    return JIX_OK;
}

int ParseBracesAt(Jix_Parse *parsePtr, const char *src, const char *end,
                  const char **termPtr) {
    const int first = parsePtr->numTokens;
    const char *text = src + 1;
    const char *p = text;
    int level = 1;
    for (;;) {
        while (p < end && !kBraceStop[(unsigned char)*p]) {
            p++;
        }
        if (p >= end) {
            return Fail(parsePtr, JIX_PARSE_MISSING_BRACE, src, 1);
        }
        if (*p == '{') {
            level++;
            p++;
        } else if (*p == '}') {
            if (--level == 0) {
                break;
            }
            p++;
        } else {
            int length = BackslashLength(p, end);
            if (IsBackslashNewline(p, end)) {
                if (p > text) {
                    AddToken(parsePtr, JIX_TOKEN_TEXT, text, p - text);
                }
                AddToken(parsePtr, JIX_TOKEN_BS, p, length);
                if (p + 2 == end) {
                    parsePtr->incomplete = 1;
                }
                text = p + length;
            }
            p += length;
        }
    }
    if (p > text || parsePtr->numTokens == first) {
        AddToken(parsePtr, JIX_TOKEN_TEXT, text, p - text);
    }
    *termPtr = p + 1;
    return JIX_OK;
}

int ParseQuotedAt(Jix_Parse *parsePtr, const char *src, const char *end,
                  int depth, const char **termPtr) {
    const char *stop;
    if (ParseTokens(parsePtr, src + 1, end, JIX_TYPE_QUOTE, depth, &stop) !=
        JIX_OK) {
        return JIX_ERROR;
    }
    if (stop >= end) {
        return Fail(parsePtr, JIX_PARSE_MISSING_QUOTE, src, 1);
    }
    *termPtr = stop + 1;
    return JIX_OK;
}

/* Skips a comment starting at src (a '#'), including its newline. */
const char *SkipComment(Jix_Parse *parsePtr, const char *src, const char *end,
                        bool nested) {
    while (src < end) {
        if (*src == '\n') {
            return src + 1;
        }
        if (*src == '\\') {
            bool newline = IsBackslashNewline(src, end);
            src += BackslashLength(src, end);
            if (newline && src == end) {
                parsePtr->incomplete = 1;
            }
        } else {
            src++;
        }
    }
    if (nested) {
        parsePtr->incomplete = 1;
    }
    return src;
}

/* Skips the white space and comments in front of a command. */
const char *SkipLeading(Jix_Parse *parsePtr, const char *src, const char *end,
                        bool nested, CommandExtent *cmdPtr) {
    for (;;) {
        while (src < end) {
            if ((CHAR_TYPE(*src) & JIX_TYPE_SPACE) || *src == '\n') {
                src++;
            } else if (IsBackslashNewline(src, end)) {
                if (src + 2 == end) {
                    parsePtr->incomplete = 1;
                }
                src += 2;
            } else {
                break;
            }
        }
        if (src >= end || *src != '#') {
            return src;
        }
        if (cmdPtr->commentStart == nullptr) {
            cmdPtr->commentStart = src;
        }
        src = SkipComment(parsePtr, src, end, nested);
        cmdPtr->commentSize = (int)(src - cmdPtr->commentStart);
    }
}

/* Skips the spaces and backslash-newlines between words. */
const char *SkipSeparators(Jix_Parse *parsePtr, const char *src,
                           const char *end) {
    while (src < end) {
        if (CHAR_TYPE(*src) & JIX_TYPE_SPACE) {
            src++;
        } else if (IsBackslashNewline(src, end)) {
            src += BackslashLength(src, end);
            if (src == end) {
                parsePtr->incomplete = 1;
            }
        } else {
            break;
        }
    }
    return src;
}

int ParseWord(Jix_Parse *parsePtr, const char *src, const char *end,
              int termMask, int depth, const char **nextPtr) {
    int wordIndex = AddToken(parsePtr, JIX_TOKEN_WORD, src, 0);
    int code;
    if (*src == '"') {
        code = ParseQuotedAt(parsePtr, src, end, depth, nextPtr);
    } else if (*src == '{') {
        code = ParseBracesAt(parsePtr, src, end, nextPtr);
    } else {
        code = ParseTokens(parsePtr, src, end, termMask | JIX_TYPE_SPACE, depth,
                           nextPtr);
    }
    if (code != JIX_OK) {
        return code;
    }
    CloseToken(parsePtr, wordIndex, *nextPtr);
    Jix_Token *wordPtr = &parsePtr->tokenPtr[wordIndex];
    if (wordPtr->numComponents == 1 && wordPtr[1].type == JIX_TOKEN_TEXT) {
        wordPtr->type = JIX_TOKEN_SIMPLE_WORD;
    }
    return JIX_OK;
}

/*
 * Parses one command at src, appending its word tokens to the record. The
 * comment and command fields go to *cmdPtr; the record's `term` is set.
 */
int ParseCommandAt(Jix_Parse *parsePtr, const char *src, const char *end,
                   bool nested, int depth, CommandExtent *cmdPtr) {
    const int termMask =
        JIX_TYPE_COMMAND_END | (nested ? JIX_TYPE_CLOSE_BRACK : 0);
    src = SkipLeading(parsePtr, src, end, nested, cmdPtr);
    cmdPtr->commandStart = src;
    const char *term = end;
    const char *commandEnd = end;
    for (;;) {
        src = SkipSeparators(parsePtr, src, end);
        if (src >= end) {
            break;
        }
        if (CHAR_TYPE(*src) & termMask) {
            term = src;
            commandEnd = src + 1;
            break;
        }
        if (ParseWord(parsePtr, src, end, termMask, depth, &src) != JIX_OK) {
            return JIX_ERROR;
        }
        cmdPtr->numWords++;
        if (src >= end) {
            break;
        }
        const int type = CHAR_TYPE(*src);
        if (type & JIX_TYPE_SPACE) {
            src++;
        } else if (IsBackslashNewline(src, end)) {
            /* stepped over at the top of the loop */
        } else if (type & termMask) {
            term = src;
            commandEnd = src + 1;
            break;
        } else {
            return Fail(parsePtr,
                        src[-1] == '"' ? JIX_PARSE_QUOTE_EXTRA
                                       : JIX_PARSE_BRACE_EXTRA,
                        src, 0);
        }
    }
    cmdPtr->term = term;
    cmdPtr->commandSize = (int)(commandEnd - cmdPtr->commandStart);
    parsePtr->term = term;
    return JIX_OK;
}

/* ------------------------------------------------------------------------
 * Helpers of the public entry points.
 */

const char *RangeEnd(const char *string, int numBytes) {
    if (string == nullptr) {
        return nullptr;
    }
    return string + (numBytes < 0 ? (int)strlen(string) : numBytes);
}

/* What every entry point sets up when it does not append to a record. */
void InitRecord(Jix_Parse *parsePtr, Jix_Interp *interp, const char *string,
                const char *end) {
    parsePtr->numWords = 0;
    parsePtr->tokenPtr = parsePtr->staticTokens;
    parsePtr->numTokens = 0;
    parsePtr->tokensAvailable = NUM_STATIC_TOKENS;
    parsePtr->string = string;
    parsePtr->end = end;
    parsePtr->interp = interp;
    parsePtr->errorType = JIX_PARSE_SUCCESS;
    parsePtr->incomplete = 0;
}

int ScriptComplete(const char *script, const char *end) {
    Jix_Parse parse;
    const char *p = script;
    do {
        if (Jix_ParseCommand(nullptr, p, (int)(end - p), 0, &parse) !=
            JIX_OK) {
            break;
        }
        p = parse.commandStart + parse.commandSize;
        Jix_FreeParse(&parse);
    } while (p < end);
    return !parse.incomplete;
}

/* ------------------------------------------------------------------------
 * Incremental completeness. The scanner follows the recursive parsers above
 * step for step, keeping on an explicit stack what their call stack holds,
 * so that it can stop at the end of one line and go on with the next. Only
 * the decisions that matter for completeness are kept: which constructs are
 * open, the level of a braced word, where a script stands in its command.
 * Stopping right after a newline is safe because no decision the parser
 * takes before a newline looks past it, with one exception that changes
 * nothing here: a backslash-newline also swallows the blanks that start the
 * next line, which every construct would pass over as blanks anyway.
 */

enum ScanKind : unsigned char {
    kScanScript,       /* the commands of the text itself */
    kScanNestedScript, /* the commands of a [ ] substitution */
    kScanBraces,
    kScanQuoted,
    kScanBareWord,
    kScanVarBraces,    /* ${...} */
    kScanIndex,        /* $name(...) */
};

/* Where a script frame stands: the steps of ParseCommandAt. */
enum ScanPhase : unsigned char {
    kBeforeCommand, /* SkipLeading */
    kInComment,     /* SkipComment */
    kBeforeWord,    /* SkipSeparators at the top of the word loop */
    kAfterWord,     /* the test of the byte after a word */
};

class CommandScanner {
  public:
    CommandScanner(JixCommandScan *scanPtr, const char *base, const char *end)
        : scan_(*scanPtr), base_(base), end_(end) {}

    /* Takes the bytes from the saved position to the end into the state. */
    void Run() {
        const char *p = base_ + scan_.scanned;
        while (p < end_ && !scan_.failed) {
            switch (Top().kind) {
            case kScanScript:
            case kScanNestedScript:
                p = Script(p);
                break;
            case kScanBraces:
                p = Braces(p);
                break;
            case kScanVarBraces:
                p = VarBraces(p);
                break;
            default:
                p = Tokens(p);
                break;
            }
        }
        scan_.scanned = (int)(end_ - base_);
    }

    /* What ScriptComplete says when the text stops here. */
    int Complete() const {
        if (scan_.failed) {
            return 1;
        }
        if (scan_.lineJoinEnd == (int)(end_ - base_)) {
            return 0;
        }
        /* Only a bare word of the text's own commands may be left open. */
        return scan_.numFrames == 1 ||
               (scan_.numFrames == 2 && scan_.frames[1].kind == kScanBareWord);
    }

  private:
    JixScanFrame &Top() { return scan_.frames[scan_.numFrames - 1]; }

    void Push(ScanKind kind, ScanPhase phase, int value) {
        if (scan_.numFrames == scan_.framesAvailable) {
            Grow();
        }
        scan_.frames[scan_.numFrames++] = {kind, phase, value};
        if (kind == kScanNestedScript || kind == kScanIndex) {
            scan_.depth++;
        }
    }

    void Pop() {
        ScanKind kind = (ScanKind)Top().kind;
        scan_.numFrames--;
        if (kind == kScanNestedScript || kind == kScanIndex) {
            scan_.depth--;
        }
    }

    void Grow() {
        size_t count = 2 * (size_t)scan_.framesAvailable;
        size_t bytes = count * sizeof(JixScanFrame);
        JixScanFrame *newPtr;
        if (scan_.frames == scan_.staticFrames) {
            newPtr = (JixScanFrame *)Jix_Alloc((unsigned int)bytes);
            memcpy(newPtr, scan_.staticFrames,
                   (size_t)scan_.numFrames * sizeof(JixScanFrame));
        } else {
            newPtr = (JixScanFrame *)Jix_Realloc((char *)scan_.frames,
                                               (unsigned int)bytes);
        }
        scan_.frames = newPtr;
        scan_.framesAvailable = (int)count;
    }

    /* Steps over the sequence at p, noting where a backslash-newline ends. */
    const char *PassBackslash(const char *p) {
        bool joinsLines = IsBackslashNewline(p, end_);
        p += BackslashLength(p, end_);
        if (joinsLines) {
            scan_.lineJoinEnd = (int)(p - base_);
        }
        return p;
    }

    const char *Fail() {
        scan_.failed = 1;
        return end_;
    }

    /* The nesting cap of ParseCommandSubst and ParseVarNameAt. */
    bool TooDeep() const { return scan_.depth >= kMaxNesting; }

    /* A command ends at p; a bracket also ends the substitution. */
    const char *EndCommand(JixScanFrame &frame, const char *p) {
        if (*p == ']') {
            Pop();
        } else {
            frame.phase = kBeforeCommand;
        }
        return p + 1;
    }

    const char *Script(const char *p) {
        JixScanFrame &frame = Top();
        const int termMask =
            JIX_TYPE_COMMAND_END |
            (frame.kind == kScanNestedScript ? JIX_TYPE_CLOSE_BRACK : 0);
        while (p < end_) {
            const int type = CHAR_TYPE(*p);
            switch (frame.phase) {
            case kBeforeCommand:
                if ((type & JIX_TYPE_SPACE) || *p == '\n') {
                    p++;
                } else if (IsBackslashNewline(p, end_)) {
                    p += 2;
                    scan_.lineJoinEnd = (int)(p - base_);
                } else if (*p == '#') {
                    frame.phase = kInComment;
                    p++;
                } else {
                    frame.phase = kBeforeWord;
                }
                break;
            case kInComment:
                if (*p == '\n') {
                    frame.phase = kBeforeCommand;
                    p++;
                } else if (*p == '\\') {
                    p = PassBackslash(p);
                } else {
                    p++;
                }
                break;
            case kBeforeWord:
                if (type & JIX_TYPE_SPACE) {
                    p++;
                } else if (IsBackslashNewline(p, end_)) {
                    p = PassBackslash(p);
                } else if (type & termMask) {
                    return EndCommand(frame, p);
                } else {
                    frame.phase = kAfterWord;
                    if (*p == '"') {
                        Push(kScanQuoted, kBeforeCommand, JIX_TYPE_QUOTE);
                        return p + 1;
                    }
                    if (*p == '{') {
                        Push(kScanBraces, kBeforeCommand, 1);
                        return p + 1;
                    }
                    Push(kScanBareWord, kBeforeCommand,
                         termMask | JIX_TYPE_SPACE);
                    return p;
                }
                break;
            case kAfterWord:
                if (type & JIX_TYPE_SPACE) {
                    frame.phase = kBeforeWord;
                    p++;
                } else if (IsBackslashNewline(p, end_)) {
                    frame.phase = kBeforeWord;
                } else if (type & termMask) {
                    return EndCommand(frame, p);
                } else {
                    return Fail(); /* extra characters after a close */
                }
                break;
            }
        }
        return p;
    }

    const char *Braces(const char *p) {
        JixScanFrame &frame = Top();
        while (p < end_) {
            if (!kBraceStop[(unsigned char)*p]) {
                p++;
            } else if (*p == '{') {
                frame.value++;
                p++;
            } else if (*p == '}') {
                p++;
                if (--frame.value == 0) {
                    Pop();
                    return p;
                }
            } else {
                p = PassBackslash(p);
            }
        }
        return p;
    }

    const char *VarBraces(const char *p) {
        auto close = (const char *)memchr(p, '}', (size_t)(end_ - p));
        if (close == nullptr) {
            return end_;
        }
        Pop();
        return close + 1;
    }

    /* ParseTokens for a bare word, a quoted body or an array index. */
    const char *Tokens(const char *p) {
        const ScanKind kind = (ScanKind)Top().kind;
        const int mask = Top().value;
        while (p < end_) {
            const char c = *p;
            const int type = CHAR_TYPE(c);
            if (type & mask) {
                Pop();
                /* A bare word leaves its stop byte to the command. */
                return kind == kScanBareWord ? p : p + 1;
            }
            if (!(type & JIX_TYPE_SUBS) || c == '\0') {
                p++;
            } else if (c == '$') {
                if (p + 1 < end_ && p[1] == '{') {
                    Push(kScanVarBraces, kBeforeCommand, 0);
                    return p + 2;
                }
                /* Without a name the dollar sign is text: q is p + 1. */
                const char *q = ScanVarName(p + 1, end_);
                if (q < end_ && *q == '(') {
                    if (TooDeep()) {
                        return Fail();
                    }
                    Push(kScanIndex, kBeforeCommand, JIX_TYPE_CLOSE_PAREN);
                    return q + 1;
                }
                p = q;
            } else if (c == '[') {
                if (TooDeep()) {
                    return Fail();
                }
                Push(kScanNestedScript, kBeforeCommand, 0);
                return p + 1;
            } else if ((mask & JIX_TYPE_SPACE) && IsBackslashNewline(p, end_)) {
                Pop(); /* separates words */
                return p;
            } else {
                p = PassBackslash(p);
            }
        }
        return p;
    }

    JixCommandScan &scan_;
    const char *base_;
    const char *end_;
};

} // namespace

/* ------------------------------------------------------------------------
 * The interface.
 */

extern "C" {

int Jix_ParseCommand(Jix_Interp *interp, const char *string, int numBytes,
                     int nested, Jix_Parse *parsePtr) {
    const char *end = RangeEnd(string, numBytes);
    parsePtr->commentStart = nullptr;
    parsePtr->commentSize = 0;
    parsePtr->commandStart = nullptr;
    parsePtr->commandSize = 0;
    InitRecord(parsePtr, interp, string, end);
    parsePtr->term = end;

    CommandExtent cmd;
    int code = string == nullptr
                   ? JIX_OK
                   : ParseCommandAt(parsePtr, string, end, nested != 0, 0, &cmd);
    parsePtr->commentStart = cmd.commentStart;
    parsePtr->commentSize = cmd.commentSize;
    parsePtr->commandStart = cmd.commandStart;
    parsePtr->numWords = cmd.numWords;
    if (code == JIX_OK) {
        parsePtr->commandSize = cmd.commandSize;
        return JIX_OK;
    }
    if (parsePtr->commandStart == nullptr) {
        parsePtr->commandStart = string;
    }
    parsePtr->commandSize = (int)(parsePtr->term - parsePtr->commandStart);
    return JIX_ERROR;
}

/*
 * Besides releasing a heap array this empties the record, so that a record
 * reused after a failure cannot index past its built-in tokens.
 */
void Jix_FreeParse(Jix_Parse *parsePtr) {
    if (parsePtr->tokenPtr != parsePtr->staticTokens) {
        Jix_Free((char *)parsePtr->tokenPtr);
        parsePtr->tokenPtr = parsePtr->staticTokens;
    }
    parsePtr->numTokens = 0;
    parsePtr->tokensAvailable = NUM_STATIC_TOKENS;
}

void JixExpandTokenArray(Jix_Parse *parsePtr) {
    size_t newCount = 2 * (size_t)parsePtr->tokensAvailable;
    size_t bytes = newCount * sizeof(Jix_Token);
    if (newCount > INT_MAX || bytes > UINT_MAX) {
        Jix_Panic("JixExpandTokenArray: too many tokens (%d)",
                  parsePtr->tokensAvailable);
        return;
    }
    Jix_Token *newPtr;
    if (parsePtr->tokenPtr == parsePtr->staticTokens) {
        newPtr = (Jix_Token *)Jix_Alloc((unsigned int)bytes);
        memcpy(newPtr, parsePtr->staticTokens,
               (size_t)parsePtr->numTokens * sizeof(Jix_Token));
    } else {
        newPtr = (Jix_Token *)Jix_Realloc((char *)parsePtr->tokenPtr,
                                        (unsigned int)bytes);
    }
    parsePtr->tokenPtr = newPtr;
    parsePtr->tokensAvailable = (int)newCount;
}

int Jix_ParseVarName(Jix_Interp *interp, const char *string, int numBytes,
                     Jix_Parse *parsePtr, int append) {
    const char *end = RangeEnd(string, numBytes);
    if (!append) {
        InitRecord(parsePtr, interp, string, end);
    }
    if (string == end) {
        /* Not even the dollar sign is in range: an empty literal. */
        AddToken(parsePtr, JIX_TOKEN_TEXT, string, 0);
        return JIX_OK;
    }
    const char *next;
    return ParseVarNameAt(parsePtr, string, end, 0, &next);
}

int Jix_ParseBraces(Jix_Interp *interp, const char *string, int numBytes,
                    Jix_Parse *parsePtr, int append, const char **termPtr) {
    const char *end = RangeEnd(string, numBytes);
    if (!append) {
        InitRecord(parsePtr, interp, string, end);
    }
    if (string == end) {
        return Fail(parsePtr, JIX_PARSE_MISSING_BRACE, string, 1);
    }
    const char *next;
    if (ParseBracesAt(parsePtr, string, end, &next) != JIX_OK) {
        return JIX_ERROR;
    }
    if (termPtr != nullptr) {
        *termPtr = next;
    }
    return JIX_OK;
}

int Jix_ParseQuotedString(Jix_Interp *interp, const char *string,
                          int numBytes, Jix_Parse *parsePtr, int append,
                          const char **termPtr) {
    const char *end = RangeEnd(string, numBytes);
    if (!append) {
        InitRecord(parsePtr, interp, string, end);
    }
    if (string == end) {
        return Fail(parsePtr, JIX_PARSE_MISSING_QUOTE, string, 1);
    }
    const char *next;
    if (ParseQuotedAt(parsePtr, string, end, 0, &next) != JIX_OK) {
        return JIX_ERROR;
    }
    if (termPtr != nullptr) {
        *termPtr = next;
    }
    return JIX_OK;
}

int Jix_CommandComplete(const char *cmd) {
    if (cmd == nullptr) {
        return 1;
    }
    return ScriptComplete(cmd, cmd + strlen(cmd));
}

int JixObjCommandComplete(Jix_Obj *objPtr) {
    int length;
    const char *script = Jix_GetStringFromObj(objPtr, &length);
    return ScriptComplete(script, script + length);
}

void JixInitCommandScan(JixCommandScan *scanPtr) {
    scanPtr->frames = scanPtr->staticFrames;
    scanPtr->framesAvailable = JIX_NUM_STATIC_SCAN_FRAMES;
    JixResetCommandScan(scanPtr);
}

void JixResetCommandScan(JixCommandScan *scanPtr) {
    scanPtr->scanned = 0;
    scanPtr->lineJoinEnd = -1;
    scanPtr->depth = 0;
    scanPtr->failed = 0;
    scanPtr->frames[0] = {kScanScript, kBeforeCommand, 0};
    scanPtr->numFrames = 1;
}

void JixFreeCommandScan(JixCommandScan *scanPtr) {
    if (scanPtr->frames != scanPtr->staticFrames) {
        Jix_Free((char *)scanPtr->frames);
    }
    JixInitCommandScan(scanPtr);
}

int JixCommandScanComplete(JixCommandScan *scanPtr, const char *script,
                           int numBytes) {
    if (numBytes < scanPtr->scanned) {
        JixResetCommandScan(scanPtr); /* not the text seen before */
    }
    if (numBytes == 0 || script[numBytes - 1] != '\n') {
        return ScriptComplete(script, script + numBytes);
    }
    CommandScanner scanner(scanPtr, script, script + numBytes);
    scanner.Run();
    return scanner.Complete();
}

int JixIsLocalScalar(const char *src, int len) {
    if (len < 0) {
        len = (int)strlen(src);
    }
    bool paren = false;
    for (int i = 0; i < len; i++) {
        const int type = CHAR_TYPE(src[i]);
        if (type != JIX_TYPE_NORMAL && type != JIX_TYPE_COMMAND_END) {
            return 0;
        }
        if (src[i] == '(') {
            paren = true;
        } else if (src[i] == ':' && i + 1 < len && src[i + 1] == ':') {
            return 0;
        }
    }
    return (paren && src[len - 1] == ')') ? 0 : 1;
}

} // extern "C"
