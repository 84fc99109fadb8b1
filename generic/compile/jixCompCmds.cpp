/*
 * jixCompCmds.cpp --
 *
 *	Inline compilers of the commands that carry one: break, continue,
 *	catch, expr, for, foreach, if, incr, return, set and while. Each is
 *	called by the script compiler with the parsed command and either emits
 *	code that leaves the command's result on the operand stack (JIX_OK),
 *	declines having emitted nothing (JIX_COMPILE_AS_INVOKE, so the command
 *	is invoked like any other), or fails the whole compilation. The code
 *	of return ends in returnStk, which never falls through; the stack
 *	accounting (and the engine's depth search) count it as leaving the
 *	result like the others.
 *
 *	Loops become jumps inside loop exception ranges, so break and continue
 *	inside their bodies turn into jumps; catch becomes a catch range. A
 *	loop's forward jumpFalse is emitted in its 2-byte form and may grow to
 *	5 bytes once the body's size is known: the fixup moves the code after
 *	it, but the ranges and the backward jump made before the jump are the
 *	loop compiler's own to adjust. Range records are always reached by
 *	index, since compiling a body may move the range array.
 */

#include "jixInt.h"
#include "compile/jixCompile.h"
#include "interp/jixParse.h"
#include "values/jixValues.h"
#include "vars/jixProc.h"
#include "vars/jixVar.h"

#include <stdio.h>

#include <string_view>

namespace {

inline int Max(int a, int b) {
    return a > b ? a : b;
}

/* ------------------------------------------------------------------------
 * Words of a parsed command.
 */

/* The word tokens of a command, by index. */
class WordList {
  public:
    explicit WordList(Jix_Parse *parsePtr) : count_(parsePtr->numWords) {
        words_ = staticWords_;
        if (count_ > kStatic) {
            words_ = reinterpret_cast<Jix_Token **>(
                Jix_Alloc((unsigned int)((size_t)count_ * sizeof(Jix_Token *))));
        }
        Jix_Token *tokenPtr = parsePtr->tokenPtr;
        for (int i = 0; i < count_; i++) {
            words_[i] = tokenPtr;
            tokenPtr += tokenPtr->numComponents + 1;
        }
    }
    ~WordList() {
        if (words_ != staticWords_) {
            Jix_Free(reinterpret_cast<char *>(words_));
        }
    }
    WordList(const WordList &) = delete;
    WordList &operator=(const WordList &) = delete;

    int size() const { return count_; }
    Jix_Token *operator[](int i) const { return words_[i]; }

  private:
    static constexpr int kStatic = 16;
    int count_;
    Jix_Token **words_;
    Jix_Token *staticWords_[kStatic];
};

inline bool IsSimple(const Jix_Token *wordPtr) {
    return wordPtr->type == JIX_TOKEN_SIMPLE_WORD;
}

/* The text of a simple word (its one text component). */
inline std::string_view SimpleText(const Jix_Token *wordPtr) {
    return std::string_view(wordPtr[1].start, (size_t)wordPtr[1].size);
}

inline bool IsSimpleText(const Jix_Token *wordPtr, std::string_view text) {
    return IsSimple(wordPtr) && SimpleText(wordPtr) == text;
}

/* A word as written: the text of a simple word, else its source. */
inline std::string_view WordText(const Jix_Token *wordPtr) {
    return IsSimple(wordPtr)
               ? SimpleText(wordPtr)
               : std::string_view(wordPtr->start, (size_t)wordPtr->size);
}

/* ------------------------------------------------------------------------
 * Messages and context lines.
 */

void SetMessage(Jix_Interp *interp, const char *message) {
    Jix_ResetResult(interp);
    Jix_AppendResult(interp, message, nullptr);
}

/* "<prefix><at most maxBytes of text><suffix>" as the result. */
void SetMessageNaming(Jix_Interp *interp, const char *prefix,
                      std::string_view text, int maxBytes,
                      const char *suffix) {
    char buffer[128];
    int length = (int)text.size() < maxBytes ? (int)text.size() : maxBytes;
    snprintf(buffer, sizeof(buffer), "%s%.*s%s", prefix, length, text.data(),
             suffix);
    SetMessage(interp, buffer);
}

/*
 * Adds a context line for a failed body or test; a %d in it is the error
 * line the failing command was logged with.
 */
void AddContext(Jix_Interp *interp, int code, const char *format) {
    if (code != JIX_ERROR) {
        return;
    }
    char buffer[96];
    snprintf(buffer, sizeof(buffer), format, interp->errorLine);
    Jix_AddObjErrorInfo(interp, buffer, -1);
}

/* ------------------------------------------------------------------------
 * Compiling parts of a command.
 */

/* A body word: inline script when literal, else evaluated at run time. */
int CompileBody(Jix_Interp *interp, Jix_Token *wordPtr, CompileEnv *envPtr,
                const char *context) {
    int code = JixCompileCmdWord(interp, wordPtr + 1, wordPtr->numComponents,
                                 envPtr);
    AddContext(interp, code, context);
    return code;
}

int CompileTest(Jix_Interp *interp, Jix_Token *wordPtr, CompileEnv *envPtr,
                const char *context) {
    int code = JixCompileExprWords(interp, wordPtr, 1, envPtr);
    AddContext(interp, code, context);
    return code;
}

inline void EmitPushEmpty(CompileEnv *envPtr) {
    JixEmitPushLiteral("", 0, envPtr);
}

inline ExceptionRange &Range(CompileEnv *envPtr, int index) {
    return envPtr->exceptArrayPtr[index];
}

/* Raises the exception depth for a loop or catch while it is compiled. */
class ExceptDepthHold {
  public:
    explicit ExceptDepthHold(CompileEnv *envPtr) : envPtr_(envPtr) {
        envPtr_->exceptDepth++;
        envPtr_->maxExceptDepth =
            Max(envPtr_->maxExceptDepth, envPtr_->exceptDepth);
    }
    ~ExceptDepthHold() { envPtr_->exceptDepth--; }
    ExceptDepthHold(const ExceptDepthHold &) = delete;
    ExceptDepthHold &operator=(const ExceptDepthHold &) = delete;

  private:
    CompileEnv *envPtr_;
};

class FixupArrayHold {
  public:
    FixupArrayHold() { JixInitJumpFixupArray(&array); }
    ~FixupArrayHold() { JixFreeJumpFixupArray(&array); }
    FixupArrayHold(const FixupArrayHold &) = delete;
    FixupArrayHold &operator=(const FixupArrayHold &) = delete;

    /* A new slot at the end (the array may move). */
    int Add() {
        if (array.next >= array.end) {
            JixExpandJumpFixupArray(&array);
        }
        return array.next++;
    }
    JumpFixup &operator[](int i) { return array.fixup[i]; }

    JumpFixupArray array;
};

/*
 * Loops jump back directly: 1 byte of offset while the distance is at
 * most 120, so that it can still take 3 more bytes. Returns the jump's
 * offset.
 */
int EmitBackwardJump(CompileEnv *envPtr, int targetOffset) {
    int jumpOffset = JixCurrCodeOffset(envPtr);
    int dist = jumpOffset - targetOffset;
    if (dist <= 120) {
        JixEmitInst1(INST_JUMP1, -dist, envPtr);
    } else {
        JixEmitInst4(INST_JUMP4, -dist, envPtr);
    }
    return jumpOffset;
}

/* A jump at jumpOffset (2 or 5 bytes) gets `delta` added to its distance. */
void AdjustJumpDistance(CompileEnv *envPtr, int jumpOffset, int delta) {
    unsigned char *pc = envPtr->codeStart + jumpOffset;
    switch (*pc) {
    case INST_JUMP1:
    case INST_JUMP_TRUE1:
    case INST_JUMP_FALSE1:
        JixStoreInt1AtPtr(JixGetInt1AtPtr(pc + 1) + delta, pc + 1);
        break;
    default:
        JixStoreInt4AtPtr(JixGetInt4AtPtr(pc + 1) + delta, pc + 1);
        break;
    }
}

/*
 * Fixes a loop's jumpFalse to land here. When it grows, the code after it
 * moved by 3 bytes: so did the backward jump, whose distance grows by 3.
 * Returns whether it grew.
 */
bool FixLoopExit(CompileEnv *envPtr, JumpFixup *jumpFalsePtr,
                 int backJumpOffset) {
    int dist = JixCurrCodeOffset(envPtr) - jumpFalsePtr->codeOffset;
    if (!JixFixupForwardJump(envPtr, jumpFalsePtr, dist, 127)) {
        return false;
    }
    AdjustJumpDistance(envPtr, backJumpOffset + 3, -3);
    return true;
}

/*
 * The part of a loop after its test (or step) left a truth value: the
 * jumpFalse out of the loop, then the body inside `range`, its value
 * dropped.
 */
int CompileLoopBody(Jix_Interp *interp, Jix_Token *bodyPtr, int range,
                    const char *context, CompileEnv *envPtr,
                    JumpFixup *jumpFalsePtr, int *maxDepthPtr) {
    JixEmitForwardJump(envPtr, JIX_FALSE_JUMP, jumpFalsePtr);
    Range(envPtr, range).codeOffset = JixCurrCodeOffset(envPtr);
    int code = CompileBody(interp, bodyPtr, envPtr, context);
    if (code != JIX_OK) {
        return code;
    }
    *maxDepthPtr = Max(*maxDepthPtr, envPtr->maxStackDepth);
    Range(envPtr, range).numCodeBytes =
        JixCurrCodeOffset(envPtr) - Range(envPtr, range).codeOffset;
    JixDropEmptyResult(envPtr);
    JixEmitInst(INST_POP, envPtr);
    return JIX_OK;
}

/*
 * The jump back to loopTop and the loop's exit. Returns whether the
 * jumpFalse grew, moving everything after it (the caller's ranges made
 * before it included) by 3 bytes.
 */
bool CloseLoop(CompileEnv *envPtr, int loopTop, JumpFixup *jumpFalsePtr) {
    int backJump = EmitBackwardJump(envPtr, loopTop);
    return FixLoopExit(envPtr, jumpFalsePtr, backJump);
}

/* A finished loop's result is the empty string. */
int FinishLoop(CompileEnv *envPtr, int maxDepth) {
    EmitPushEmpty(envPtr);
    envPtr->maxStackDepth = Max(maxDepth, 1);
    return JIX_OK;
}

/* break and continue: one instruction; the engine finds the range. */
int CompileLoopExit(Jix_Interp *interp, Jix_Parse *parsePtr,
                    CompileEnv *envPtr, unsigned char op, const char *usage) {
    if (parsePtr->numWords != 1) {
        SetMessage(interp, usage);
        return JIX_ERROR;
    }
    JixEmitInst(op, envPtr);
    envPtr->maxStackDepth = 0;
    return JIX_OK;
}

/* Whether a word's source text contains "::". */
bool HasNamespaceSeparator(std::string_view name) {
    return name.find("::") != std::string_view::npos;
}

/* ------------------------------------------------------------------------
 * Variable names of set and incr.
 */

/* A variable name as far as the compiler understands it. */
struct VarName {
    bool simple = false;        /* name known at compile time */
    std::string_view name;      /* scalar or array name */
    bool isElement = false;
    std::string_view element;   /* element text, between the parentheses */
    const char *parenPtr = nullptr; /* the "(" in the source */
    /* For a name "a(" substitutions ")": the word's parts, compiled with
     * the "a(" and ")" cut off as the element (see ComputedElementName). */
    const Jix_Token *parts = nullptr;
    int numParts = 0;
};

/* A simple word "a" or "a(b)" (split at the first "("). */
VarName SplitSimpleName(const Jix_Token *wordPtr) {
    VarName v;
    v.simple = true;
    std::string_view text = SimpleText(wordPtr);
    v.name = text;
    if (!text.empty() && text.back() == ')') {
        size_t open = text.find('(');
        if (open != std::string_view::npos) {
            v.isElement = true;
            v.name = text.substr(0, open);
            v.element = text.substr(open + 1, text.size() - open - 2);
            v.parenPtr = text.data() + open;
        }
    }
    return v;
}

/*
 * A word whose text starts with literal text "a(" and ends with the
 * literal text ")" with substitutions between: the array name is known at
 * compile time and only the element is computed, so the name need not be
 * joined at run time only to be split again. The split is the one a lookup
 * of the whole text makes (at its first "("), and the access stays one by
 * name (array name and element apart), so every message, trace and link
 * is the same as for the joined name.
 */
VarName ComputedElementName(const Jix_Token *wordPtr) {
    const Jix_Token *parts = wordPtr + 1;
    int numParts = wordPtr->numComponents;
    if (wordPtr->type != JIX_TOKEN_WORD || numParts < 2 ||
        parts[0].type != JIX_TOKEN_TEXT) {
        return VarName();
    }
    int last = 0; /* the last part of the word itself, not of a variable */
    for (int i = 0; i < numParts; i += 1 + parts[i].numComponents) {
        last = i;
    }
    const Jix_Token &tail = parts[last];
    if (last != numParts - 1 || last == 0 || tail.type != JIX_TOKEN_TEXT ||
        tail.size < 1 || tail.start[tail.size - 1] != ')') {
        return VarName();
    }
    std::string_view head(parts[0].start, (size_t)parts[0].size);
    size_t open = head.find('(');
    if (open == std::string_view::npos || open == 0) {
        return VarName();
    }
    VarName v;
    v.simple = true;
    v.name = head.substr(0, open);
    v.isElement = true;
    v.parenPtr = head.data() + open;
    v.parts = parts;
    v.numParts = numParts;
    return v;
}

/*
 * The element of a ComputedElementName: the word's parts with the name and
 * "(" cut from the first and the ")" from the last, compiled as one word.
 */
int CompileComputedElement(Jix_Interp *interp, const VarName &v,
                           CompileEnv *envPtr) {
    size_t bytes = (size_t)v.numParts * sizeof(Jix_Token);
    Jix_Token *copy = reinterpret_cast<Jix_Token *>(Jix_Alloc((unsigned)bytes));
    memcpy(copy, v.parts, bytes);
    Jix_Token *first = copy;
    Jix_Token *last = copy + v.numParts - 1;
    int cut = (int)(v.parenPtr + 1 - first->start);
    first->start += cut;
    first->size -= cut;
    last->size -= 1;
    /* Text left empty by the cuts is dropped rather than pushed. */
    Jix_Token *begin = first->size == 0 ? first + 1 : first;
    int count = (int)(last - begin) + (last->size == 0 ? 0 : 1);
    int code = JixCompileTokens(interp, begin, count, envPtr);
    Jix_Free(reinterpret_cast<char *>(copy));
    return code;
}

/*
 * Compiles an element text as if it were enclosed in double quotes: it
 * is parsed from a quoted copy, and the tokens are pointed back into the
 * source (the texts are the same) so that command locations stay true.
 */
int CompileElement(Jix_Interp *interp, const VarName &v, CompileEnv *envPtr) {
    int length = (int)v.element.size();
    char *copy = Jix_Alloc((unsigned int)length + 3);
    copy[0] = '"';
    memcpy(copy + 1, v.element.data(), (size_t)length);
    copy[length + 1] = '"';
    copy[length + 2] = '\0';
    Jix_Parse *parsePtr =
        reinterpret_cast<Jix_Parse *>(Jix_Alloc(sizeof(Jix_Parse)));
    int code = Jix_ParseCommand(interp, copy, length + 2, 0, parsePtr);
    if (code == JIX_OK) {
        if (parsePtr->numWords > 1) {
            code = JIX_ERROR;
        } else if (parsePtr->numWords == 0) {
            EmitPushEmpty(envPtr);
            envPtr->maxStackDepth = 1;
        } else {
            const char *source = v.parenPtr; /* where the quote stood */
            for (int i = 0; i < parsePtr->numTokens; i++) {
                Jix_Token *tokenPtr = &parsePtr->tokenPtr[i];
                tokenPtr->start = source + (tokenPtr->start - copy);
            }
            code = JixCompileTokens(interp, parsePtr->tokenPtr + 1,
                                    parsePtr->tokenPtr->numComponents, envPtr);
        }
        Jix_FreeParse(parsePtr);
    }
    Jix_Free(reinterpret_cast<char *>(parsePtr));
    Jix_Free(copy);
    if (code != JIX_OK) {
        char buffer[160];
        int nameLength = (int)v.name.size() > 100 ? 100 : (int)v.name.size();
        snprintf(buffer, sizeof(buffer),
                 "\n    (parsing index for array \"%.*s\")", nameLength,
                 v.name.data());
        Jix_AddObjErrorInfo(interp, buffer, -1);
    }
    return code;
}

/*
 * Pushes what a variable access needs before its value or increment: for
 * a name known at compile time, the name when it is not the local at
 * localIndex, then the element; otherwise the whole name as computed at
 * run time. *depthPtr receives the values pushed at most.
 */
int CompileVarPrefix(Jix_Interp *interp, Jix_Token *varPtr, const VarName &v,
                     int localIndex, CompileEnv *envPtr, int *depthPtr) {
    if (!v.simple) {
        int code = JixCompileTokens(interp, varPtr + 1, varPtr->numComponents,
                                    envPtr);
        *depthPtr = envPtr->maxStackDepth;
        return code;
    }
    int depth = 0;
    if (localIndex < 0) {
        JixEmitPushLiteral(v.name.data(), (int)v.name.size(), envPtr);
        depth = 1;
    }
    if (v.isElement) {
        int code = v.parts != nullptr ? CompileComputedElement(interp, v, envPtr)
                                      : CompileElement(interp, v, envPtr);
        if (code != JIX_OK) {
            return code;
        }
        depth += envPtr->maxStackDepth;
    }
    *depthPtr = depth;
    return JIX_OK;
}

/* ------------------------------------------------------------------------
 * foreach
 */

/* The variable lists of a foreach, split; freed with the holder. */
class VarLists {
  public:
    explicit VarLists(int numLists) : numLists_(numLists) {
        size_t bytes = (size_t)numLists * sizeof(Names);
        splits_ = reinterpret_cast<Names *>(Jix_Alloc((unsigned int)bytes));
        memset(splits_, 0, bytes);
    }
    ~VarLists() {
        for (int i = 0; i < numLists_; i++) {
            Jix_Free(reinterpret_cast<char *>(splits_[i].argv));
        }
        Jix_Free(reinterpret_cast<char *>(splits_));
    }
    VarLists(const VarLists &) = delete;
    VarLists &operator=(const VarLists &) = delete;

    /*
     * Splits list i; JIX_COMPILE_AS_INVOKE when a name is not a plain
     * local scalar or the list is empty.
     */
    int Split(Jix_Interp *interp, int i, std::string_view text) {
        Jix_DString ds;
        Jix_DStringInit(&ds);
        Jix_DStringAppend(&ds, text.data(), (int)text.size());
        int code = Jix_SplitList(interp, Jix_DStringValue(&ds),
                                 &splits_[i].argc, &splits_[i].argv);
        Jix_DStringFree(&ds);
        if (code != JIX_OK) {
            return code;
        }
        if (splits_[i].argc == 0) {
            return JIX_COMPILE_AS_INVOKE;
        }
        for (int j = 0; j < splits_[i].argc; j++) {
            if (!JixIsLocalScalar(splits_[i].argv[j], -1)) {
                return JIX_COMPILE_AS_INVOKE;
            }
        }
        return JIX_OK;
    }
    int Count(int i) const { return splits_[i].argc; }
    const char *Name(int i, int j) const { return splits_[i].argv[j]; }

  private:
    struct Names {
        int argc;
        char **argv;
    };
    int numLists_;
    Names *splits_;
};

/* Builds the ForeachInfo; the loop variables are found or created. */
ForeachInfo *MakeForeachInfo(const VarLists &lists, int numLists,
                             Proc *procPtr) {
    ForeachInfo *infoPtr =
        reinterpret_cast<ForeachInfo *>(Jix_Alloc(JixForeachInfoSize(numLists)));
    infoPtr->numLists = numLists;
    infoPtr->firstValueTemp = -1;
    for (int i = 0; i < numLists; i++) {
        int temp = JixFindCompiledLocal(nullptr, 0, 1, VAR_SCALAR, procPtr);
        if (i == 0) {
            infoPtr->firstValueTemp = temp;
        }
    }
    infoPtr->loopCtTemp = JixFindCompiledLocal(nullptr, 0, 1, VAR_SCALAR,
                                               procPtr);
    for (int i = 0; i < numLists; i++) {
        int numVars = lists.Count(i);
        ForeachVarGroup *groupPtr = reinterpret_cast<ForeachVarGroup *>(
            Jix_Alloc(JixForeachVarGroupSize(numVars)));
        groupPtr->numVars = numVars;
        for (int j = 0; j < numVars; j++) {
            const char *name = lists.Name(i, j);
            groupPtr->varIndexes[j] = JixFindCompiledLocal(
                name, (int)strlen(name), 1, VAR_SCALAR, procPtr);
        }
        infoPtr->varLists[i] = groupPtr;
    }
    return infoPtr;
}

/* ------------------------------------------------------------------------
 * if
 */

/*
 * The clause structure decides which words are tests (the word after the
 * command name and after each "elseif"); every other word must be simple
 * for the command to be compiled.
 */
bool OnlyTestsHaveSubstitutions(const WordList &words) {
    int n = words.size();
    int i = 0;
    while (i < n && (i == 0 || IsSimpleText(words[i], "elseif"))) {
        i += 2; /* keyword and test */
        if (i < n && IsSimpleText(words[i], "then")) {
            i++;
        }
        if (i < n && !IsSimple(words[i])) {
            return false;
        }
        i++;
    }
    for (; i < n; i++) {
        if (!IsSimple(words[i])) {
            return false;
        }
    }
    return true;
}

/* The end jump of clause j grew: its clause's jumpFalse lands 3 later. */
void MoveIfFalseTarget(CompileEnv *envPtr, int jumpFalseOffset) {
    unsigned char op = envPtr->codeStart[jumpFalseOffset];
    if (op != INST_JUMP_FALSE1 && op != INST_JUMP_FALSE4) {
        Jix_Panic("JixCompileIfCmd: unexpected opcode updating ifFalse jump");
    }
    AdjustJumpDistance(envPtr, jumpFalseOffset, 3);
}

int CompileIfClauses(Jix_Interp *interp, const WordList &words,
                     CompileEnv *envPtr, FixupArrayHold &jumpFalses,
                     FixupArrayHold &jumpEnds, int *maxDepthPtr) {
    int n = words.size();
    int i = 0;
    while (i < n && (i == 0 || IsSimpleText(words[i], "elseif"))) {
        std::string_view keyword = WordText(words[i]);
        if (++i >= n) {
            SetMessageNaming(interp, "wrong # args: no expression after \"",
                             keyword, 30, "\" argument");
            return JIX_ERROR;
        }
        Jix_Token *testPtr = words[i];
        int code = CompileTest(interp, testPtr, envPtr,
                               "\n    (\"if\" test expression)");
        if (code != JIX_OK) {
            return code;
        }
        *maxDepthPtr = Max(*maxDepthPtr, envPtr->maxStackDepth);
        int clause = jumpFalses.Add();
        JixEmitForwardJump(envPtr, JIX_FALSE_JUMP, &jumpFalses[clause]);

        if (++i >= n) {
            SetMessageNaming(interp, "wrong # args: no script following \"",
                             WordText(testPtr), 20, "\" argument");
            return JIX_ERROR;
        }
        if (IsSimpleText(words[i], "then") && ++i >= n) {
            SetMessage(interp,
                       "wrong # args: no script following \"then\" argument");
            return JIX_ERROR;
        }
        code = CompileBody(interp, words[i], envPtr,
                           "\n    (\"if\" then script line %d)");
        if (code != JIX_OK) {
            return code;
        }
        *maxDepthPtr = Max(*maxDepthPtr, envPtr->maxStackDepth);
        int endJump = jumpEnds.Add();
        JixEmitForwardJump(envPtr, JIX_UNCONDITIONAL_JUMP, &jumpEnds[endJump]);

        /* 120: the end jump in between may still grow by 3. */
        JumpFixup &jumpFalse = jumpFalses[clause];
        int dist = JixCurrCodeOffset(envPtr) - jumpFalse.codeOffset;
        if (JixFixupForwardJump(envPtr, &jumpFalse, dist, 120)) {
            jumpEnds[endJump].codeOffset += 3;
        }
        i++;
    }

    if (i >= n) {
        int pushOffset = JixCurrCodeOffset(envPtr);
        EmitPushEmpty(envPtr);
        envPtr->lastEmptyPushOffset = pushOffset;
        *maxDepthPtr = Max(*maxDepthPtr, 1);
        return JIX_OK;
    }
    if (IsSimpleText(words[i], "else") && ++i >= n) {
        SetMessage(interp,
                   "wrong # args: no script following \"else\" argument");
        return JIX_ERROR;
    }
    int code = CompileBody(interp, words[i], envPtr,
                           "\n    (\"if\" else script line %d)");
    if (code != JIX_OK) {
        return code;
    }
    *maxDepthPtr = Max(*maxDepthPtr, envPtr->maxStackDepth);
    if (i + 1 < n) {
        SetMessage(interp, "wrong # args: extra words after \"else\" clause "
                           "in \"if\" command");
        return JIX_ERROR;
    }
    return JIX_OK;
}

/* ------------------------------------------------------------------------
 * Instruction choice for set and incr.
 */

enum class VarKind { LocalScalar, NamedScalar, LocalElement, NamedElement,
                     Computed };

VarKind KindOf(const VarName &v, int localIndex) {
    if (!v.simple) {
        return VarKind::Computed;
    }
    if (v.isElement) {
        return localIndex >= 0 ? VarKind::LocalElement : VarKind::NamedElement;
    }
    return localIndex >= 0 ? VarKind::LocalScalar : VarKind::NamedScalar;
}

struct VarOps {
    unsigned char op1;  /* slot ≤ 255, or the only form */
    unsigned char op4;  /* slot above 255 */
};

/* Indexed by VarKind. */
constexpr VarOps kLoadOps[] = {
    {INST_LOAD_SCALAR1, INST_LOAD_SCALAR4},
    {INST_LOAD_SCALAR_STK, INST_LOAD_SCALAR_STK},
    {INST_LOAD_ARRAY1, INST_LOAD_ARRAY4},
    {INST_LOAD_ARRAY_STK, INST_LOAD_ARRAY_STK},
    {INST_LOAD_STK, INST_LOAD_STK},
};
constexpr VarOps kStoreOps[] = {
    {INST_STORE_SCALAR1, INST_STORE_SCALAR4},
    {INST_STORE_SCALAR_STK, INST_STORE_SCALAR_STK},
    {INST_STORE_ARRAY1, INST_STORE_ARRAY4},
    {INST_STORE_ARRAY_STK, INST_STORE_ARRAY_STK},
    {INST_STORE_STK, INST_STORE_STK},
};
/* incr: by an amount on the stack, and by an immediate. */
constexpr VarOps kIncrOps[] = {
    {INST_INCR_SCALAR1, INST_INCR_SCALAR1_IMM},
    {INST_INCR_SCALAR_STK, INST_INCR_SCALAR_STK_IMM},
    {INST_INCR_ARRAY1, INST_INCR_ARRAY1_IMM},
    {INST_INCR_ARRAY_STK, INST_INCR_ARRAY_STK_IMM},
    {INST_INCR_STK, INST_INCR_STK_IMM},
};

void EmitVarOp(const VarOps *table, VarKind kind, int localIndex,
               CompileEnv *envPtr) {
    const VarOps &ops = table[static_cast<int>(kind)];
    if (kind == VarKind::LocalScalar || kind == VarKind::LocalElement) {
        JixEmitInstUInt(ops.op1, ops.op4, localIndex, envPtr);
    } else {
        JixEmitInst(ops.op1, envPtr);
    }
}

void EmitIncr(VarKind kind, int localIndex, bool immediate, int amount,
              CompileEnv *envPtr) {
    const VarOps &ops = kIncrOps[static_cast<int>(kind)];
    bool local = kind == VarKind::LocalScalar || kind == VarKind::LocalElement;
    if (!immediate) {
        if (local) {
            JixEmitInst1(ops.op1, localIndex, envPtr);
        } else {
            JixEmitInst(ops.op1, envPtr);
        }
        return;
    }
    if (local) {
        if (envPtr->codeNext + 3 > envPtr->codeEnd) {
            JixExpandCodeArray(envPtr);
        }
        envPtr->codeNext[0] = ops.op4;
        envPtr->codeNext[1] = (unsigned char)localIndex;
        JixStoreInt1AtPtr(amount, envPtr->codeNext + 2);
        envPtr->codeNext += 3;
    } else {
        JixEmitInst1(ops.op4, amount, envPtr);
    }
}

/*
 * The increment word of incr: an immediate for a small integer literal, a
 * pushed literal for other text, compiled substitutions otherwise.
 */
int CompileIncrement(Jix_Interp *interp, Jix_Token *wordPtr,
                     CompileEnv *envPtr, bool *immediatePtr, int *amountPtr,
                     int *depthPtr) {
    *immediatePtr = false;
    *depthPtr = 1;
    if (!IsSimple(wordPtr)) {
        int code = JixCompileTokens(interp, wordPtr + 1,
                                    wordPtr->numComponents, envPtr);
        AddContext(interp, code, "\n    (increment expression)");
        *depthPtr = envPtr->maxStackDepth;
        return code;
    }
    std::string_view text = SimpleText(wordPtr);
    if (JixLooksLikeInt(text.data(), (int)text.size())) {
        Jix_DString ds;
        Jix_DStringInit(&ds);
        Jix_DStringAppend(&ds, text.data(), (int)text.size());
        long amount;
        int code = JixGetLong(nullptr, Jix_DStringValue(&ds), &amount);
        Jix_DStringFree(&ds);
        if (code == JIX_OK && amount >= -127 && amount <= 127) {
            *immediatePtr = true;
            *amountPtr = (int)amount;
            *depthPtr = 0;
            return JIX_OK;
        }
    }
    JixEmitPushLiteral(text.data(), (int)text.size(), envPtr);
    return JIX_OK;
}

/* The name of set's first word; see VarName. */
VarName SetVarName(const Jix_Token *wordPtr) {
    if (IsSimple(wordPtr)) {
        VarName v = SplitSimpleName(wordPtr);
        if (v.isElement &&
            v.element.find('"') != std::string_view::npos) {
            return VarName();
        }
        return v;
    }
    /* a($i): text ending in "(", a variable with its name, then ")". */
    const Jix_Token *parts = wordPtr + 1;
    if (wordPtr->numComponents == 4 && parts[0].type == JIX_TOKEN_TEXT &&
        parts[0].size > 0 && parts[0].start[parts[0].size - 1] == '(' &&
        parts[1].type == JIX_TOKEN_VARIABLE && parts[1].numComponents == 1 &&
        parts[3].type == JIX_TOKEN_TEXT && parts[3].size == 1 &&
        parts[3].start[0] == ')') {
        VarName v;
        v.simple = true;
        v.name = std::string_view(parts[0].start, (size_t)parts[0].size - 1);
        v.isElement = true;
        v.element = std::string_view(parts[1].start, (size_t)parts[1].size);
        v.parenPtr = parts[0].start + parts[0].size - 1;
        return v;
    }
    return ComputedElementName(wordPtr);
}

} // namespace

extern "C" {

int JixCompileBreakCmd(Jix_Interp *interp, Jix_Parse *parsePtr,
                       CompileEnv *envPtr) {
    return CompileLoopExit(interp, parsePtr, envPtr, INST_BREAK,
                           "wrong # args: should be \"break\"");
}

int JixCompileContinueCmd(Jix_Interp *interp, Jix_Parse *parsePtr,
                          CompileEnv *envPtr) {
    return CompileLoopExit(interp, parsePtr, envPtr, INST_CONTINUE,
                           "wrong # args: should be \"continue\"");
}

/*
 * `return ?value?` in a procedure body: the value (empty without one) and
 * returnStk, which does what the command does with those words (the
 * result, the forgotten -errorinfo and -errorcode, the code JIX_RETURN
 * for the enclosing catch or the procedure to take) without a call.
 * Options go to the command, and so does a return outside procedures,
 * where the gain is not worth a second path at top level.
 */
int JixCompileReturnCmd(Jix_Interp *interp, Jix_Parse *parsePtr,
                        CompileEnv *envPtr) {
    if (envPtr->procPtr == nullptr || parsePtr->numWords > 2) {
        return JIX_COMPILE_AS_INVOKE;
    }
    int depth = 1;
    if (parsePtr->numWords == 1) {
        JixEmitPushLiteral("", 0, envPtr);
    } else {
        WordList words(parsePtr);
        Jix_Token *valuePtr = words[1];
        if (IsSimple(valuePtr)) {
            std::string_view text = SimpleText(valuePtr);
            JixEmitPushLiteral(text.data(), (int)text.size(), envPtr);
        } else {
            int code = JixCompileTokens(interp, valuePtr + 1,
                                        valuePtr->numComponents, envPtr);
            if (code != JIX_OK) {
                return code;
            }
            depth = Max(envPtr->maxStackDepth, 1);
        }
    }
    JixEmitInst(INST_RETURN_STK, envPtr);
    envPtr->maxStackDepth = depth;
    return JIX_OK;
}

int JixCompileExprCmd(Jix_Interp *interp, Jix_Parse *parsePtr,
                      CompileEnv *envPtr) {
    if (parsePtr->numWords == 1) {
        SetMessage(interp, "wrong # args: should be \"expr arg ?arg ...?\"");
        return JIX_ERROR;
    }
    Jix_Token *firstArg =
        parsePtr->tokenPtr + parsePtr->tokenPtr->numComponents + 1;
    return JixCompileExprWords(interp, firstArg, parsePtr->numWords - 1,
                               envPtr);
}

int JixCompileCatchCmd(Jix_Interp *interp, Jix_Parse *parsePtr,
                       CompileEnv *envPtr) {
    if (parsePtr->numWords != 2 && parsePtr->numWords != 3) {
        SetMessage(interp,
                   "wrong # args: should be \"catch command ?varName?\"");
        return JIX_ERROR;
    }
    WordList words(parsePtr);
    int localIndex = -1;
    if (words.size() == 3) {
        Jix_Token *varPtr = words[2];
        if (envPtr->procPtr == nullptr || !IsSimple(varPtr)) {
            return JIX_COMPILE_AS_INVOKE;
        }
        std::string_view name = SimpleText(varPtr);
        if (!JixIsLocalScalar(name.data(), (int)name.size())) {
            return JIX_COMPILE_AS_INVOKE;
        }
        localIndex = JixFindCompiledLocal(name.data(), (int)name.size(), 1,
                                          VAR_SCALAR, envPtr->procPtr);
    }

    ExceptDepthHold depth(envPtr);
    int range = JixCreateExceptRange(CATCH_EXCEPTION_RANGE, envPtr);
    JixEmitInst4(INST_BEGIN_CATCH4, range, envPtr);
    Range(envPtr, range).codeOffset = JixCurrCodeOffset(envPtr);
    int code = CompileBody(interp, words[1], envPtr,
                           "\n    (\"catch\" body line %d)");
    if (code != JIX_OK) {
        return code;
    }
    int bodyDepth = envPtr->maxStackDepth;
    Range(envPtr, range).numCodeBytes =
        JixCurrCodeOffset(envPtr) - Range(envPtr, range).codeOffset;

    /* Normal completion: the result is 0. */
    if (localIndex >= 0) {
        JixEmitInstUInt(INST_STORE_SCALAR1, INST_STORE_SCALAR4, localIndex,
                        envPtr);
    }
    JixEmitInst(INST_POP, envPtr);
    JixEmitPushLiteral("0", 1, envPtr);
    JumpFixup jumpFixup;
    JixEmitForwardJump(envPtr, JIX_UNCONDITIONAL_JUMP, &jumpFixup);

    /* The catch target: the result is the caught completion code. */
    Range(envPtr, range).catchOffset = JixCurrCodeOffset(envPtr);
    if (localIndex >= 0) {
        JixEmitInst(INST_PUSH_RESULT, envPtr);
        JixEmitInstUInt(INST_STORE_SCALAR1, INST_STORE_SCALAR4, localIndex,
                        envPtr);
        JixEmitInst(INST_POP, envPtr);
    }
    JixEmitInst(INST_PUSH_RETURN_CODE, envPtr);
    int dist = JixCurrCodeOffset(envPtr) - jumpFixup.codeOffset;
    if (JixFixupForwardJump(envPtr, &jumpFixup, dist, 127)) {
        Jix_Panic("JixCompileCatchCmd: bad jump distance %d\n", dist);
    }
    JixEmitInst(INST_END_CATCH, envPtr);
    envPtr->maxStackDepth = Max(bodyDepth, 1);
    return JIX_OK;
}

int JixCompileForCmd(Jix_Interp *interp, Jix_Parse *parsePtr,
                     CompileEnv *envPtr) {
    if (parsePtr->numWords != 5) {
        SetMessage(interp, "wrong # args: should be \"for start test next "
                           "command\"");
        return JIX_ERROR;
    }
    WordList words(parsePtr);
    if (!IsSimple(words[2])) {
        return JIX_COMPILE_AS_INVOKE;
    }
    ExceptDepthHold depth(envPtr);
    int bodyRange = JixCreateExceptRange(LOOP_EXCEPTION_RANGE, envPtr);
    int nextRange = JixCreateExceptRange(LOOP_EXCEPTION_RANGE, envPtr);

    int code = CompileBody(interp, words[1], envPtr,
                           "\n    (\"for\" initial command)");
    if (code != JIX_OK) {
        return code;
    }
    int maxDepth = envPtr->maxStackDepth;
    JixEmitInst(INST_POP, envPtr);

    int testOffset = JixCurrCodeOffset(envPtr);
    code = CompileTest(interp, words[2], envPtr,
                       "\n    (\"for\" test expression)");
    if (code != JIX_OK) {
        return code;
    }
    maxDepth = Max(maxDepth, envPtr->maxStackDepth);
    JumpFixup jumpFalse;
    code = CompileLoopBody(interp, words[4], bodyRange,
                           "\n    (\"for\" body line %d)", envPtr, &jumpFalse,
                           &maxDepth);
    if (code != JIX_OK) {
        return code;
    }

    int nextOffset = JixCurrCodeOffset(envPtr);
    Range(envPtr, bodyRange).continueOffset = nextOffset;
    Range(envPtr, nextRange).codeOffset = nextOffset;
    code = CompileBody(interp, words[3], envPtr,
                       "\n    (\"for\" loop-end command)");
    if (code != JIX_OK) {
        return code;
    }
    maxDepth = Max(maxDepth, envPtr->maxStackDepth);
    Range(envPtr, nextRange).numCodeBytes =
        JixCurrCodeOffset(envPtr) - Range(envPtr, nextRange).codeOffset;
    JixEmitInst(INST_POP, envPtr);

    if (CloseLoop(envPtr, testOffset, &jumpFalse)) {
        Range(envPtr, bodyRange).codeOffset += 3;
        Range(envPtr, bodyRange).continueOffset += 3;
        Range(envPtr, nextRange).codeOffset += 3;
    }
    int breakOffset = JixCurrCodeOffset(envPtr);
    Range(envPtr, bodyRange).breakOffset = breakOffset;
    Range(envPtr, nextRange).breakOffset = breakOffset;
    return FinishLoop(envPtr, maxDepth);
}

int JixCompileForeachCmd(Jix_Interp *interp, Jix_Parse *parsePtr,
                         CompileEnv *envPtr) {
    Proc *procPtr = envPtr->procPtr;
    if (procPtr == nullptr) {
        return JIX_COMPILE_AS_INVOKE;
    }
    int numWords = parsePtr->numWords;
    if (numWords < 4 || (numWords % 2) != 0) {
        SetMessage(interp, "wrong # args: should be \"foreach varList list "
                           "?varList list ...? command\"");
        return JIX_ERROR;
    }
    WordList words(parsePtr);
    int numLists = (numWords - 2) / 2;
    VarLists lists(numLists);
    for (int i = 0; i < numLists; i++) {
        Jix_Token *varListPtr = words[1 + 2 * i];
        if (!IsSimple(varListPtr)) {
            return JIX_COMPILE_AS_INVOKE;
        }
        int code = lists.Split(interp, i, SimpleText(varListPtr));
        if (code != JIX_OK) {
            return code;
        }
    }

    ForeachInfo *infoPtr = MakeForeachInfo(lists, numLists, procPtr);
    int firstTemp = infoPtr->firstValueTemp;
    int auxIndex = JixCreateAuxData(infoPtr, &jixForeachInfoType, envPtr);

    ExceptDepthHold depth(envPtr);
    int range = JixCreateExceptRange(LOOP_EXCEPTION_RANGE, envPtr);
    int maxDepth = 0;
    for (int i = 0; i < numLists; i++) {
        Jix_Token *valueListPtr = words[2 + 2 * i];
        int code = JixCompileTokens(interp, valueListPtr + 1,
                                    valueListPtr->numComponents, envPtr);
        if (code != JIX_OK) {
            return code;
        }
        maxDepth = Max(maxDepth, envPtr->maxStackDepth);
        JixEmitInstUInt(INST_STORE_SCALAR1, INST_STORE_SCALAR4, firstTemp + i,
                        envPtr);
        JixEmitInst(INST_POP, envPtr);
    }
    JixEmitInst4(INST_FOREACH_START4, auxIndex, envPtr);

    int stepOffset = JixCurrCodeOffset(envPtr);
    Range(envPtr, range).continueOffset = stepOffset;
    JixEmitInst4(INST_FOREACH_STEP4, auxIndex, envPtr);
    JumpFixup jumpFalse;
    int code = CompileLoopBody(interp, words[numWords - 1], range,
                               "\n    (\"foreach\" body line %d)", envPtr,
                               &jumpFalse, &maxDepth);
    if (code != JIX_OK) {
        return code;
    }
    if (CloseLoop(envPtr, stepOffset, &jumpFalse)) {
        Range(envPtr, range).codeOffset += 3;
    }
    Range(envPtr, range).breakOffset = JixCurrCodeOffset(envPtr);
    return FinishLoop(envPtr, maxDepth);
}

int JixCompileIfCmd(Jix_Interp *interp, Jix_Parse *parsePtr,
                    CompileEnv *envPtr) {
    WordList words(parsePtr);
    if (!OnlyTestsHaveSubstitutions(words)) {
        return JIX_COMPILE_AS_INVOKE;
    }
    FixupArrayHold jumpFalses;
    FixupArrayHold jumpEnds;
    int maxDepth = 0;
    int code = CompileIfClauses(interp, words, envPtr, jumpFalses, jumpEnds,
                                &maxDepth);
    if (code != JIX_OK) {
        return code;
    }
    /* Last to first: growing one moves only the code after it. */
    for (int j = jumpEnds.array.next - 1; j >= 0; j--) {
        JumpFixup &endJump = jumpEnds[j];
        int dist = JixCurrCodeOffset(envPtr) - endJump.codeOffset;
        if (JixFixupForwardJump(envPtr, &endJump, dist, 127)) {
            MoveIfFalseTarget(envPtr, jumpFalses[j].codeOffset);
        }
    }
    envPtr->maxStackDepth = maxDepth;
    return JIX_OK;
}

int JixCompileIncrCmd(Jix_Interp *interp, Jix_Parse *parsePtr,
                      CompileEnv *envPtr) {
    if (parsePtr->numWords != 2 && parsePtr->numWords != 3) {
        SetMessage(interp,
                   "wrong # args: should be \"incr varName ?increment?\"");
        return JIX_ERROR;
    }
    WordList words(parsePtr);
    Jix_Token *varPtr = words[1];
    VarName v = IsSimple(varPtr) ? SplitSimpleName(varPtr)
                                 : ComputedElementName(varPtr);
    int localIndex = -1;
    if (v.simple && v.parts == nullptr && envPtr->procPtr != nullptr) {
        localIndex = JixFindCompiledLocal(v.name.data(), (int)v.name.size(), 0,
                                          0, envPtr->procPtr);
        if (localIndex > 255) {
            localIndex = -1;
        }
    }
    int depth;
    int code = CompileVarPrefix(interp, varPtr, v, localIndex, envPtr, &depth);
    if (code != JIX_OK) {
        return code;
    }

    bool immediate = true;
    int amount = 1;
    if (words.size() == 3) {
        int incrDepth;
        code = CompileIncrement(interp, words[2], envPtr, &immediate, &amount,
                                &incrDepth);
        if (code != JIX_OK) {
            return code;
        }
        depth += incrDepth;
    }
    EmitIncr(KindOf(v, localIndex), localIndex, immediate, amount, envPtr);
    envPtr->maxStackDepth = Max(depth, 1);
    return JIX_OK;
}

int JixCompileSetCmd(Jix_Interp *interp, Jix_Parse *parsePtr,
                     CompileEnv *envPtr) {
    if (parsePtr->numWords != 2 && parsePtr->numWords != 3) {
        SetMessage(interp,
                   "wrong # args: should be \"set varName ?newValue?\"");
        return JIX_ERROR;
    }
    WordList words(parsePtr);
    bool isAssignment = words.size() == 3;
    Jix_Token *varPtr = words[1];
    VarName v = SetVarName(varPtr);
    int localIndex = -1;
    if (v.simple && v.parts == nullptr && envPtr->procPtr != nullptr &&
        !HasNamespaceSeparator(v.name)) {
        localIndex = JixFindCompiledLocal(v.name.data(), (int)v.name.size(),
                                          isAssignment,
                                          v.isElement ? VAR_ARRAY : VAR_SCALAR,
                                          envPtr->procPtr);
    }
    int depth;
    int code = CompileVarPrefix(interp, varPtr, v, localIndex, envPtr, &depth);
    if (code != JIX_OK) {
        return code;
    }

    if (isAssignment) {
        Jix_Token *valuePtr = words[2];
        if (IsSimple(valuePtr)) {
            std::string_view text = SimpleText(valuePtr);
            JixEmitPushLiteral(text.data(), (int)text.size(), envPtr);
            depth += 1;
        } else {
            code = JixCompileTokens(interp, valuePtr + 1,
                                    valuePtr->numComponents, envPtr);
            if (code != JIX_OK) {
                return code;
            }
            depth += envPtr->maxStackDepth;
        }
    }
    EmitVarOp(isAssignment ? kStoreOps : kLoadOps, KindOf(v, localIndex),
              localIndex, envPtr);
    envPtr->maxStackDepth = Max(depth, 1);
    return JIX_OK;
}

int JixCompileWhileCmd(Jix_Interp *interp, Jix_Parse *parsePtr,
                       CompileEnv *envPtr) {
    if (parsePtr->numWords != 3) {
        SetMessage(interp, "wrong # args: should be \"while test command\"");
        return JIX_ERROR;
    }
    WordList words(parsePtr);
    if (!IsSimple(words[1])) {
        return JIX_COMPILE_AS_INVOKE;
    }
    ExceptDepthHold depth(envPtr);
    int range = JixCreateExceptRange(LOOP_EXCEPTION_RANGE, envPtr);
    int testOffset = JixCurrCodeOffset(envPtr);
    Range(envPtr, range).continueOffset = testOffset;
    int code = CompileTest(interp, words[1], envPtr,
                           "\n    (\"while\" test expression)");
    if (code != JIX_OK) {
        return code;
    }
    int maxDepth = envPtr->maxStackDepth;
    JumpFixup jumpFalse;
    code = CompileLoopBody(interp, words[2], range,
                           "\n    (\"while\" body line %d)", envPtr, &jumpFalse,
                           &maxDepth);
    if (code != JIX_OK) {
        return code;
    }
    if (CloseLoop(envPtr, testOffset, &jumpFalse)) {
        Range(envPtr, range).codeOffset += 3;
    }
    Range(envPtr, range).breakOffset = JixCurrCodeOffset(envPtr);
    return FinishLoop(envPtr, maxDepth);
}

} // extern "C"
