/*
 * parse_fuzz.cpp --
 *
 *	libFuzzer target for the script parser: splits the input into
 *	commands as evaluation does (at top level and as the inside of a
 *	bracketed substitution), with and without an interpreter, and checks
 *	what must hold of every parse: the command and comment ranges lie
 *	inside the text and move forward, the token array describes exactly
 *	numWords words whose components nest inside them, failures name a
 *	parse error and stop inside the text, and the text is never changed.
 *	The sub-parsers for a variable, a braced and a quoted word are run on
 *	the input when it starts with their character, the completeness test
 *	must agree with itself on strings and values, and the whole input is
 *	compiled to bytecode (never run: the fuzzer invokes no command).
 *
 *	Input: the script. See README.md for the build and run commands.
 */

#include "jixWhiteBox.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

constexpr size_t kMaxInput = 4096;

/*
 * The message of each parse error, by its number. A syntax error comes
 * only from the cap on the depth of nested substitutions and indices.
 */
constexpr const char *kMessages[] = {
    "",
    "extra characters after close-quote",
    "extra characters after close-brace",
    "missing close-brace",
    "missing close-bracket",
    "missing )",
    "missing \"",
    "missing close-brace for variable name",
    "too many nested substitutions",
};

void Check(bool ok, const char *what) {
    if (!ok) {
        fprintf(stderr, "parse_fuzz: %s\n", what);
        abort();
    }
}

bool Inside(const char *p, const char *start, const char *end) {
    return p >= start && p <= end;
}

/* A token's text lies inside [start, end]. */
void CheckRange(const Jix_Token *tokenPtr, const char *start,
                const char *end) {
    Check(tokenPtr->size >= 0, "negative token size");
    Check(Inside(tokenPtr->start, start, end) &&
              tokenPtr->start + tokenPtr->size <= end,
          "token outside its word");
}

/*
 * Checks the components of one word or variable token: `count` tokens
 * from `tokenPtr`, each inside [start, end]. Returns the token after.
 */
const Jix_Token *CheckComponents(const Jix_Token *tokenPtr, int count,
                                 const char *start, const char *end) {
    const Jix_Token *last = tokenPtr + count;
    while (tokenPtr < last) {
        CheckRange(tokenPtr, start, end);
        const char *text = tokenPtr->start;
        int size = tokenPtr->size;
        switch (tokenPtr->type) {
        case JIX_TOKEN_TEXT:
            Check(tokenPtr->numComponents == 0, "text token with parts");
            tokenPtr++;
            break;
        case JIX_TOKEN_BS:
            Check(tokenPtr->numComponents == 0 && size >= 1 && *text == '\\',
                  "bad backslash token");
            tokenPtr++;
            break;
        case JIX_TOKEN_COMMAND:
            Check(tokenPtr->numComponents == 0 && size >= 2 &&
                      text[0] == '[' && text[size - 1] == ']',
                  "bad command token");
            tokenPtr++;
            break;
        case JIX_TOKEN_VARIABLE: {
            int parts = tokenPtr->numComponents;
            Check(parts >= 1 && tokenPtr + 1 + parts <= last && *text == '$',
                  "bad variable token");
            Check(tokenPtr[1].type == JIX_TOKEN_TEXT,
                  "variable name is not text");
            tokenPtr = CheckComponents(tokenPtr + 1, parts, text, text + size);
            break;
        }
        default:
            Check(false, "unexpected token type in a word");
        }
    }
    Check(tokenPtr == last, "components overrun their word");
    return tokenPtr;
}

/* The words of a successful parse, checked against numWords. */
void CheckWords(const Jix_Parse &parse) {
    const char *start = parse.commandStart;
    const char *end = start + parse.commandSize;
    const Jix_Token *tokenPtr = parse.tokenPtr;
    const Jix_Token *last = tokenPtr + parse.numTokens;
    int words = 0;
    while (tokenPtr < last) {
        int parts = tokenPtr->numComponents;
        Check(tokenPtr->type == JIX_TOKEN_WORD ||
                  tokenPtr->type == JIX_TOKEN_SIMPLE_WORD,
              "a command token that is not a word");
        Check(parts >= 1 && tokenPtr + 1 + parts <= last, "bad word size");
        if (tokenPtr->type == JIX_TOKEN_SIMPLE_WORD) {
            Check(parts == 1 && tokenPtr[1].type == JIX_TOKEN_TEXT,
                  "simple word is not one text token");
        }
        CheckRange(tokenPtr, start, end);
        tokenPtr = CheckComponents(tokenPtr + 1, parts, tokenPtr->start,
                                   tokenPtr->start + tokenPtr->size);
        words++;
    }
    Check(words == parse.numWords, "numWords disagrees with the tokens");
}

/* Splits text[0, size) into commands; returns the last parse's code. */
int ParseAll(Jix_Interp *interp, char *text, int size, int nested,
             int *incompletePtr) {
    const char *end = text + size;
    const char *p = text;
    *incompletePtr = 0;
    for (;;) {
        Jix_Parse parse;
        int code = Jix_ParseCommand(interp, p, static_cast<int>(end - p),
                                    nested, &parse);
        *incompletePtr = parse.incomplete;
        Check(parse.incomplete == 0 || parse.incomplete == 1,
              "incomplete is not a flag");
        if (code != JIX_OK) {
            Check(code == JIX_ERROR, "bad completion code");
            Check(parse.errorType >= JIX_PARSE_QUOTE_EXTRA &&
                      parse.errorType <= JIX_PARSE_SYNTAX,
                  "failure without a parse error");
            Check(Inside(parse.term, p, end), "error outside the text");
            Check(parse.tokenPtr == parse.staticTokens,
                  "failed parse kept its tokens");
            Check(interp == nullptr ||
                      strcmp(Jix_GetStringResult(interp),
                             kMessages[parse.errorType]) == 0,
                  "the message does not match the error");
            return code;
        }
        Check(parse.errorType == JIX_PARSE_SUCCESS, "success with an error");
        Check(Inside(parse.commandStart, p, end) && parse.commandSize >= 0 &&
                  parse.commandStart + parse.commandSize <= end,
              "command outside the text");
        if (parse.commentStart != nullptr) {
            Check(Inside(parse.commentStart, p, parse.commandStart) &&
                      parse.commentStart + parse.commentSize <=
                          parse.commandStart,
                  "comment outside the text before the command");
        }
        CheckWords(parse);
        const char *next = parse.commandStart + parse.commandSize;
        bool closed = nested && parse.commandSize > 0 && next[-1] == ']' &&
                      parse.term == next - 1;
        Jix_FreeParse(&parse);
        if (next >= end || closed) {
            return code;
        }
        Check(next > p, "the parser made no progress");
        p = next;
    }
}

/* The sub-parser for the word the text starts with, if any. */
void ParseFirstWord(char *text, int size) {
    if (size == 0) {
        return;
    }
    Jix_Parse parse;
    const char *term = nullptr;
    int code;
    switch (text[0]) {
    case '$':
        code = Jix_ParseVarName(nullptr, text, size, &parse, 0);
        if (code == JIX_OK) {
            Check(parse.numTokens >= 1 &&
                      parse.numTokens == 1 + parse.tokenPtr[0].numComponents,
                  "variable tokens do not add up");
            CheckComponents(parse.tokenPtr, parse.numTokens, text, text + size);
        }
        break;
    case '{':
        code = Jix_ParseBraces(nullptr, text, size, &parse, 0, &term);
        if (code == JIX_OK) {
            Check(Inside(term, text + 2, text + size) && term[-1] == '}',
                  "braced word does not end after its brace");
            CheckComponents(parse.tokenPtr, parse.numTokens, text, term);
        }
        break;
    case '"':
        code = Jix_ParseQuotedString(nullptr, text, size, &parse, 0, &term);
        if (code == JIX_OK) {
            Check(Inside(term, text + 2, text + size) && term[-1] == '"',
                  "quoted word does not end after its quote");
            CheckComponents(parse.tokenPtr, parse.numTokens, text, term);
        }
        break;
    default:
        return;
    }
    if (code == JIX_OK) {
        Jix_FreeParse(&parse);
    }
}

/* The completeness test on a NUL-terminated string and on a value. */
void CheckComplete(const char *text) {
    int complete = Jix_CommandComplete(text);
    Check(complete == 0 || complete == 1, "completeness is not a flag");
    Jix_Obj *objPtr = Jix_NewStringObj(text, static_cast<int>(strlen(text)));
    Jix_IncrRefCount(objPtr);
    Check(JixObjCommandComplete(objPtr) == complete,
          "completeness differs between string and value");
    Jix_DecrRefCount(objPtr);
}

void Compile(Jix_Interp *interp, const char *text, int size) {
    Jix_Obj *objPtr = Jix_NewStringObj(text, size);
    Jix_IncrRefCount(objPtr);
    (void)JixSetByteCodeFromAny(interp, objPtr, nullptr, nullptr);
    Jix_DecrRefCount(objPtr);
    Jix_ResetResult(interp);
}

Jix_Interp *FuzzInterp() {
    static Jix_Interp *interp = Jix_CreateInterp();
    return interp;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > kMaxInput) {
        return 0;
    }
    /* The text, a byte the parser may borrow at its end, and a copy. */
    int length = static_cast<int>(size);
    char *text = static_cast<char *>(malloc(size + 1));
    memcpy(text, data, size);
    text[size] = 'x';
    Jix_Interp *interp = FuzzInterp();
    for (int nested = 0; nested <= 1; nested++) {
        int silent, reported;
        int code = ParseAll(nullptr, text, length, nested, &silent);
        Check(ParseAll(interp, text, length, nested, &reported) == code &&
                  silent == reported,
              "the interpreter changed the parse");
        Jix_ResetResult(interp);
    }
    ParseFirstWord(text, length);
    Check(memcmp(text, data, size) == 0 && text[size] == 'x',
          "the parser changed the text");
    text[size] = '\0';
    CheckComplete(text);
    Compile(interp, text, length);
    free(text);
    return 0;
}
