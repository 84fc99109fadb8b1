/*
 * jixCompile.cpp --
 *
 *	Script compilation: turning scripts held in values into bytecode
 *	images that the execution engine runs. JixCompileScript walks the
 *	commands the parser returns; a command whose name resolves to a
 *	command with a compile procedure is compiled inline by it, every other
 *	command becomes code that pushes its words and invokes it. Procedure
 *	bodies are compiled with the procedure's compiled locals in view, so
 *	that variable references become slot accesses. This file also owns the
 *	compile trace level and the compiler's release at finalisation.
 */

#include "jixInt.h"
#include "compile/jixCompile.h"
#include "interp/jixInterp.h"
#include "values/jixValues.h"
#include "vars/jixNamespace.h"
#include "vars/jixProc.h"
#include "vars/jixVar.h"

#include <stdio.h>

namespace {

/*
 * Trace level, linked to jix_traceCompile in the first compiling interp;
 * once that interpreter is gone the next one to compile links it again.
 */
int traceCompile = 0;
// A preserved reference to the linking interpreter's handle, taken in EnsureTraceLinked and given
// back there or in JixFinalizeCompilation. Null means that no link is recorded.
Jix_Handle traceLinkHandle = nullptr;

constexpr int kMaxCompileExcerpt = 150;
constexpr int kMaxTraceChars = 55;
constexpr int kMaxProcNameChars = 50;
constexpr int kMaxArrayNameChars = 100;
constexpr int kMaxConcatItems = 255;

inline int Max(int a, int b) {
    return a > b ? a : b;
}

/* Joins the top n values, at most 255 at a time. */
void EmitConcat(int numItems, CompileEnv *envPtr) {
    // Each round turns 255 values into one, so the count falls by 254, not 255. For 600 values:
    // join 255, leaving 346; join 255, leaving 92; then the last instruction joins those 92.
    while (numItems > kMaxConcatItems) {
        JixEmitInst1(INST_CONCAT1, kMaxConcatItems, envPtr);
        numItems -= kMaxConcatItems - 1;
    }
    // A single value is already the result, and for zero nothing is emitted; JixCompileTokens then
    // pushes an empty string itself.
    if (numItems > 1) {
        JixEmitInst1(INST_CONCAT1, numItems, envPtr);
    }
}

/*
 * The length of a parsed command without its terminator: the byte after
 * it (";", newline, or the close bracket of a nested script) is not shown.
 */
int CommandLengthWithoutTerminator(const Jix_Parse &parse, const char *script,
                                   int numBytes, bool nested) {
    int length = parse.commandSize;
    // The length test keeps an empty command from reading the byte before its start.
    char last = length > 0 ? parse.commandStart[length - 1] : '\0';
    // A command that stops short of the script's end was ended by a terminator that its size
    // includes. In "a b\nc" the first command has size 4 and yields 3, while "c" reaches the end
    // and stays 1. A size of 0 before the end yields -1, which LogCompileError takes as an open
    // length.
    if (parse.commandStart + length != script + numBytes || last == '\n' ||
        (nested && last == ']')) {
        length--;
    }
    return length;
}

void LogCompileError(Jix_Interp *interp, const char *script,
                     const char *scriptEnd, const char *command,
                     int length) {
    Interp *iPtr = AsInterp(interp);
    if (iPtr->flags & ERR_ALREADY_LOGGED) {
        return;
    }
    int newlines = 0;
    for (const char *p = script; p < command; p++) {
        newlines += *p == '\n';
    }
    iPtr->errorLine = newlines + 1;
    if (length < 0) {
        /* Up to the NUL, but never beyond the script compiled. */
        const char *nul = static_cast<const char *>(
            memchr(command, '\0', (size_t)(scriptEnd - command)));
        length = (int)((nul ? nul : scriptEnd) - command);
    }
    const char *ellipsis = "";
    if (length > kMaxCompileExcerpt) {
        length = kMaxCompileExcerpt;
        ellipsis = "...";
    }
    char buffer[kMaxCompileExcerpt + 64];
    snprintf(buffer, sizeof(buffer), "\n    while compiling\n\"%.*s%s\"",
             length, command, ellipsis);
    Jix_AddObjErrorInfo(interp, buffer, -1);
}

bool NameHasNamespaceSeparator(const char *name, int length) {
    // Stopping one byte early keeps name[i + 1] inside the name, which need not be NUL-terminated.
    // A single ":" does not count, and names shorter than two bytes give false.
    for (int i = 0; i + 1 < length; i++) {
        if (name[i] == ':' && name[i + 1] == ':') {
            return true;
        }
    }
    return false;
}

/* Literal text of a word being gathered by JixCompileTokens. */
struct TextBuffer {
    Jix_DString ds;
    TextBuffer() { Jix_DStringInit(&ds); }
    // Frees the text on every way out of JixCompileTokens, including its early returns when a
    // nested script or variable fails.
    ~TextBuffer() { Jix_DStringFree(&ds); }
    TextBuffer(const TextBuffer &) = delete;
    TextBuffer &operator=(const TextBuffer &) = delete;

    /* Pushes the gathered text, if any, and empties the buffer. */
    void Flush(CompileEnv *envPtr, int &numPushed, int &maxDepth) {
        int length = Jix_DStringLength(&ds);
        // Pushing nothing for empty text keeps numPushed equal to the number of values really on
        // the stack, which EmitConcat relies on.
        if (length == 0) {
            return;
        }
        JixEmitPushLiteral(Jix_DStringValue(&ds), length, envPtr);
        numPushed++;
        maxDepth = Max(maxDepth, numPushed);
        Jix_DStringSetLength(&ds, 0);
    }
};

/* The loads of one kind of variable: by name on the stack, or by slot. */
struct LoadOps {
    unsigned char byName;
    unsigned char bySlot1;
    unsigned char bySlot4;
};
constexpr LoadOps kScalarLoad = {INST_LOAD_SCALAR_STK, INST_LOAD_SCALAR1,
                                 INST_LOAD_SCALAR4};
constexpr LoadOps kArrayLoad = {INST_LOAD_ARRAY_STK, INST_LOAD_ARRAY1,
                                INST_LOAD_ARRAY4};

// A negative index means that the variable has no slot. Its name must then already be on the
// stack, below the element index if there is one, as CompileVariableRef arranges.
void EmitLoad(const LoadOps &ops, int localIndex, CompileEnv *envPtr) {
    if (localIndex < 0) {
        JixEmitInst(ops.byName, envPtr);
    } else {
        JixEmitInstUInt(ops.bySlot1, ops.bySlot4, localIndex, envPtr);
    }
}

/*
 * Compiles a variable reference (token and its components) into a load.
 * On return *depthPtr holds the stack the load needs.
 */
int CompileVariableRef(Jix_Interp *interp, Jix_Token *varTokenPtr,
                       CompileEnv *envPtr, int *depthPtr) {
    // The first component is the variable's name; any further components make up the element
    // index.
    const char *name = varTokenPtr[1].start;
    int nameBytes = varTokenPtr[1].size;
    Proc *procPtr = envPtr->procPtr;
    int localIndex = -1;
    // Slots exist only while a procedure body is compiled, and a qualified name refers to a
    // namespace variable, so it has to be loaded by name even if a local looks similar.
    if (procPtr != nullptr && !NameHasNamespaceSeparator(name, nameBytes)) {
        // With create at 0 the search adds no local, so a name not yet known to the procedure is
        // loaded by name.
        localIndex = JixFindCompiledLocal(name, nameBytes, 0, 0, procPtr);
    }
    int depth = 0;
    if (localIndex < 0) {
        JixEmitPushLiteral(name, nameBytes, envPtr);
        depth = 1;
    }
    bool isElement = varTokenPtr->numComponents > 1;
    if (isElement) {
        // The index is compiled like a word of its own and leaves one value above the name. For
        // $a(x$i) outside a procedure, the index needs 2 (the text "x", then the name i), and the
        // name "a" below it makes 3; with a slot for "a" the need is one less.
        int code = JixCompileTokens(interp, varTokenPtr + 2,
                                    varTokenPtr->numComponents - 1, envPtr);
        if (code != JIX_OK) {
            char buffer[kMaxArrayNameChars + 64];
            snprintf(buffer, sizeof(buffer),
                     "\n    (parsing index for array \"%.*s\")",
                     nameBytes > kMaxArrayNameChars ? kMaxArrayNameChars
                                                    : nameBytes,
                     name);
            Jix_AddObjErrorInfo(interp, buffer, -1);
            return code;
        }
        depth += envPtr->maxStackDepth;
    }
    // A slot load of a scalar pushes nothing beforehand, but its value still takes a stack place,
    // hence the minimum of 1 reported below.
    EmitLoad(isElement ? kArrayLoad : kScalarLoad, localIndex, envPtr);
    *depthPtr = Max(depth, 1);
    return JIX_OK;
}

/* Whether any component of the words is a backslash or a command. */
bool WordsHaveBackslashOrCommand(Jix_Token *wordPtr, int numWords) {
    for (int i = 0; i < numWords; i++) {
        // Components are stored flat behind their word, those of nested tokens included, so this
        // also finds a command inside an array index.
        for (int j = 1; j <= wordPtr->numComponents; j++) {
            int type = wordPtr[j].type;
            if (type == JIX_TOKEN_BS || type == JIX_TOKEN_COMMAND) {
                return true;
            }
        }
        wordPtr += wordPtr->numComponents + 1;
    }
    return false;
}

/* The words' source texts joined by single spaces. */
void JoinExprWords(Jix_Token *wordPtr, int numWords, Jix_DString *dsPtr) {
    for (int i = 0; i < numWords; i++) {
        if (i > 0) {
            Jix_DStringAppend(dsPtr, " ", 1);
        }
        Jix_Token *partPtr = wordPtr + 1;
        Jix_Token *endPtr = partPtr + wordPtr->numComponents;
        // The text of a variable token spans its whole reference, index included. Its components
        // are therefore skipped, or the index would be appended twice. Other token types panic, so
        // callers must first rule them out with WordsHaveBackslashOrCommand.
        while (partPtr < endPtr) {
            if (partPtr->type != JIX_TOKEN_TEXT &&
                partPtr->type != JIX_TOKEN_VARIABLE) {
                Jix_Panic("unexpected token type in JixCompileExprWords");
            }
            Jix_DStringAppend(dsPtr, partPtr->start, partPtr->size);
            partPtr += partPtr->type == JIX_TOKEN_VARIABLE
                           ? partPtr->numComponents + 1
                           : 1;
        }
        wordPtr += wordPtr->numComponents + 1;
    }
}

/*
 * Compiles one command of a script: inline through its compile procedure
 * when it has one, else pushes of its words and an invocation.
 */
int CompileCommandWords(Jix_Interp *interp, Jix_Parse *parsePtr,
                        CompileEnv *envPtr, int *maxDepthPtr) {
    Interp *iPtr = AsInterp(interp);
    int maxDepth = *maxDepthPtr;
    Jix_Token *tokenPtr = parsePtr->tokenPtr;
    for (int wordIdx = 0; wordIdx < parsePtr->numWords; wordIdx++) {
        if (tokenPtr->type == JIX_TOKEN_SIMPLE_WORD) {
            Jix_Token *textPtr = tokenPtr + 1;
            if (wordIdx == 0) {
                Jix_DString name;
                Jix_DStringInit(&name);
                Jix_DStringAppend(&name, textPtr->start, textPtr->size);
                Proc *procPtr = envPtr->procPtr;
                Namespace *cxtNsPtr =
                    procPtr != nullptr && procPtr->cmd != nullptr
                        ? procPtr->cmd->nsPtr
                        : nullptr;
                Command *cmdPtr = reinterpret_cast<Command *>(Jix_FindCommand(
                    interp, Jix_DStringValue(&name), cxtNsPtr, 0));
                Jix_DStringFree(&name);
                if (cmdPtr != nullptr && cmdPtr->compileProc != nullptr &&
                    !(iPtr->flags & DONT_COMPILE_CMDS_INLINE)) {
                    int code = cmdPtr->compileProc(interp, parsePtr, envPtr);
                    if (code == JIX_OK) {
                        *maxDepthPtr = Max(maxDepth, envPtr->maxStackDepth);
                        return JIX_OK;
                    }
                    if (code != JIX_COMPILE_AS_INVOKE) {
                        *maxDepthPtr = maxDepth;
                        return code;
                    }
                }
                int objIndex = JixRegisterLiteral(
                    envPtr, const_cast<char *>(textPtr->start), textPtr->size,
                    0);
                JixEmitPush(objIndex, envPtr);
                if (cmdPtr != nullptr) {
                    JixSetCmdNameObj(interp,
                                     envPtr->literalArrayPtr[objIndex].objPtr,
                                     cmdPtr);
                }
                maxDepth = Max(maxDepth, 1);
            } else {
                JixEmitPushLiteral(textPtr->start, textPtr->size, envPtr);
                maxDepth = Max(maxDepth, wordIdx + 1);
            }
        } else {
            int code = JixCompileTokens(interp, tokenPtr + 1,
                                        tokenPtr->numComponents, envPtr);
            if (code != JIX_OK) {
                *maxDepthPtr = maxDepth;
                return code;
            }
            maxDepth = Max(maxDepth, wordIdx + envPtr->maxStackDepth);
        }
        tokenPtr += tokenPtr->numComponents + 1;
    }
    JixEmitInstUInt(INST_INVOKE_STK1, INST_INVOKE_STK4, parsePtr->numWords,
                    envPtr);
    *maxDepthPtr = maxDepth;
    return JIX_OK;
}

void EnsureTraceLinked(Jix_Interp *interp) {
    if (traceLinkHandle != nullptr) {
        if (JixHandleGet(traceLinkHandle) != nullptr) {
            return;
        }
        JixHandleRelease(traceLinkHandle);
        traceLinkHandle = nullptr;
    }
    if (Jix_LinkVar(interp, "jix_traceCompile",
                    reinterpret_cast<char *>(&traceCompile),
                    JIX_LINK_INT) != JIX_OK) {
        Jix_Panic("SetByteCodeFromAny: unable to create link for "
                  "jix_traceCompile variable");
    }
    traceLinkHandle =
        JixHandlePreserve(AsInterp(interp)->handle);
}

/* Drops what a failed compilation registered. */
void ReleaseCompileEnvData(Jix_Interp *interp, CompileEnv *envPtr) {
    // Meant for a compilation that made no image: JixSetByteCodeFromAny calls it only after a
    // failure, before JixFreeCompileEnv disposes of the arrays read here.
    for (int i = 0; i < envPtr->literalArrayNext; i++) {
        JixReleaseLiteral(interp, envPtr->literalArrayPtr[i].objPtr);
    }
    for (int i = 0; i < envPtr->auxDataArrayNext; i++) {
        AuxData *auxPtr = &envPtr->auxDataArrayPtr[i];
        if (auxPtr->type != nullptr && auxPtr->type->freeProc != nullptr) {
            auxPtr->type->freeProc(auxPtr->clientData);
        }
    }
}

} // namespace

extern "C" {

int JixCompileTraceLevel(void) {
    return traceCompile;
}

int JixSetByteCodeFromAny(Jix_Interp *interp, Jix_Obj *objPtr,
                          JixCompileHookProc *hookProc,
                          ClientData clientData) {
    Interp *iPtr = AsInterp(interp);
    EnsureTraceLinked(interp);
    int nested = (iPtr->evalFlags & JIX_BRACKET_TERM) != 0;
    int length;
    const char *string = Jix_GetStringFromObj(objPtr, &length);

    CompileEnv compEnv;
    JixInitCompileEnv(interp, &compEnv, string, length);
    int result = JixCompileScript(interp, string, length, nested, &compEnv);
    if (result == JIX_OK) {
        compEnv.numSrcBytes = iPtr->termOffset;
        JixEmitInst(INST_DONE, &compEnv);
        if (hookProc != nullptr) {
            result = hookProc(interp, &compEnv, clientData);
        }
        if (result == JIX_OK) {
            JixInitByteCodeObj(objPtr, &compEnv);
        }
    }
    if (result != JIX_OK) {
        ReleaseCompileEnvData(interp, &compEnv);
    }
    if (compEnv.localLitTable.buckets != compEnv.localLitTable.staticBuckets) {
        Jix_Free(reinterpret_cast<char *>(compEnv.localLitTable.buckets));
    }
    JixFreeCompileEnv(&compEnv);
    return result;
}

int JixCompileScript(Jix_Interp *interp, const char *script, int numBytes,
                     int nested, CompileEnv *envPtr) {
    Interp *iPtr = AsInterp(interp);
    if (numBytes < 0) {
        numBytes = (int)strlen(script);
    }
    Jix_ResetResult(interp);
    const int entryCodeOffset = JixCurrCodeOffset(envPtr);
    const char *scriptEnd = script + numBytes;
    int maxDepth = 0;
    bool isFirstCmd = true;
    int lastTopLevelCmdIndex = -1;
    const char *p = script;
    int bytesLeft = numBytes;
    Jix_Parse parse;

    while (bytesLeft > 0) {
        /* A failing command is logged and compilation stops at its start. */
        auto fail = [&](int code) {
            LogCompileError(interp, script, scriptEnd, parse.commandStart,
                            CommandLengthWithoutTerminator(parse, script,
                                                           numBytes,
                                                           nested != 0));
            Jix_FreeParse(&parse);
            iPtr->termOffset = (int)(parse.commandStart - script);
            envPtr->maxStackDepth = maxDepth;
            return code;
        };
        if (Jix_ParseCommand(interp, p, bytesLeft, nested, &parse) !=
            JIX_OK) {
            return fail(JIX_ERROR);
        }
        if (parse.numWords > 0) {
            if (!isFirstCmd) {
                JixDropEmptyResult(envPtr);
                JixEmitInst(INST_POP, envPtr);
                if (!nested) {
                    CommandLocation *locPtr =
                        &envPtr->cmdMapPtr[lastTopLevelCmdIndex];
                    locPtr->numCodeBytes =
                        JixCurrCodeOffset(envPtr) - locPtr->codeOffset;
                }
            }
            int commandLength = CommandLengthWithoutTerminator(
                parse, script, numBytes, nested != 0);
            if (traceCompile >= 1 && !nested && envPtr->procPtr == nullptr) {
                fputs("  Compiling: ", stdout);
                JixPrintSource(stdout, parse.commandStart,
                               commandLength < kMaxTraceChars ? commandLength
                                                              : kMaxTraceChars);
                putchar('\n');
            }
            int cmdIndex = envPtr->numCommands++;
            if (!nested) {
                lastTopLevelCmdIndex = cmdIndex;
            }
            int startCodeOffset = JixCurrCodeOffset(envPtr);
            EnterCmdStartData(envPtr, cmdIndex,
                              (int)(parse.commandStart - envPtr->source),
                              startCodeOffset);
            int code = CompileCommandWords(interp, &parse, envPtr, &maxDepth);
            if (code != JIX_OK) {
                return fail(code);
            }
            EnterCmdExtentData(envPtr, cmdIndex, commandLength,
                               JixCurrCodeOffset(envPtr) - startCodeOffset);
            isFirstCmd = false;
        }
        const char *next = parse.commandStart + parse.commandSize;
        bytesLeft -= (int)(next - p);
        p = next;
        Jix_FreeParse(&parse);
        if (nested && p > script && p[-1] == ']') {
            break;
        }
    }

    if (JixCurrCodeOffset(envPtr) == entryCodeOffset) {
        JixEmitPushLiteral("", 0, envPtr);
        maxDepth = 1;
    }
    if (nested && p > script && p[-1] == ']') {
        iPtr->termOffset = (int)(p - 1 - script);
    } else {
        iPtr->termOffset = (int)(p - script);
    }
    envPtr->maxStackDepth = maxDepth;
    return JIX_OK;
}

int JixCompileTokens(Jix_Interp *interp, Jix_Token *tokenPtr, int count,
                     CompileEnv *envPtr) {
    // Text and backslash tokens gather here, so a run of them such as a\tb becomes a single
    // literal instead of several pushes and a join.
    TextBuffer text;
    const int entryCodeOffset = JixCurrCodeOffset(envPtr);
    int numPushed = 0;
    int maxDepth = 0;
    int code = JIX_OK;

    for (; count > 0; count--, tokenPtr++) {
        switch (tokenPtr->type) {
        case JIX_TOKEN_TEXT:
            Jix_DStringAppend(&text.ds, tokenPtr->start, tokenPtr->size);
            break;
        case JIX_TOKEN_BS: {
            char buffer[JIX_UTF_MAX + 5];
            int length = JixUtfBackslashN(tokenPtr->start, tokenPtr->size,
                                          nullptr, buffer);
            Jix_DStringAppend(&text.ds, buffer, length);
            break;
        }
        case JIX_TOKEN_COMMAND:
            // Pending text must go on the stack before the command's value, or the join would put
            // the parts in the wrong order.
            text.Flush(envPtr, numPushed, maxDepth);
            // Strips the brackets: "[b c]" has size 5, and the 3 bytes after the "[" are compiled.
            code = JixCompileScript(interp, tokenPtr->start + 1,
                                    tokenPtr->size - 2, /*nested*/ 1, envPtr);
            if (code != JIX_OK) {
                envPtr->maxStackDepth = maxDepth;
                return code;
            }
            // maxStackDepth holds the need of the script just compiled, alone, so the values
            // already pushed are added. It must be read before the next compile call overwrites
            // it. In x[c d], "x" is 1, the script needs 2, and the result is 3.
            maxDepth = Max(maxDepth, numPushed + envPtr->maxStackDepth);
            numPushed++;
            break;
        case JIX_TOKEN_VARIABLE: {
            text.Flush(envPtr, numPushed, maxDepth);
            int depth;
            code = CompileVariableRef(interp, tokenPtr, envPtr, &depth);
            if (code != JIX_OK) {
                envPtr->maxStackDepth = maxDepth;
                return code;
            }
            maxDepth = Max(maxDepth, numPushed + depth);
            numPushed++;
            // CompileVariableRef has already dealt with the components. Skipping them keeps the
            // index from being compiled again as text; the loop's own step passes the variable
            // token.
            count -= tokenPtr->numComponents;
            tokenPtr += tokenPtr->numComponents;
            break;
        }
        default:
            Jix_Panic("Unexpected token type in JixCompileTokens");
        }
    }
    text.Flush(envPtr, numPushed, maxDepth);
    EmitConcat(numPushed, envPtr);

    if (JixCurrCodeOffset(envPtr) == entryCodeOffset) {
        JixEmitPushLiteral("", 0, envPtr);
        maxDepth = 1;
    }
    envPtr->maxStackDepth = maxDepth;
    return JIX_OK;
}

int JixCompileCmdWord(Jix_Interp *interp, Jix_Token *tokenPtr, int count,
                      CompileEnv *envPtr) {
    // One plain text token means that the script is known now and can be compiled in place.
    // Anything else has its value built at run time and then evaluated, which leaves one value on
    // the stack either way.
    if (count == 1 && tokenPtr->type == JIX_TOKEN_TEXT) {
        return JixCompileScript(interp, tokenPtr->start, tokenPtr->size,
                                /*nested*/ 0, envPtr);
    }
    int code = JixCompileTokens(interp, tokenPtr, count, envPtr);
    if (code == JIX_OK) {
        JixEmitInst(INST_EVAL_STK, envPtr);
    }
    return code;
}

int JixCompileExprWords(Jix_Interp *interp, Jix_Token *tokenPtr,
                        int numWords, CompileEnv *envPtr) {
    // A single literal word needs no substitution before it is an expression, so it is compiled
    // directly, and the two flags in envPtr are left as JixCompileExpr set them.
    if (numWords == 1 && tokenPtr->type == JIX_TOKEN_SIMPLE_WORD) {
        return JixCompileExpr(interp, tokenPtr[1].start, tokenPtr[1].size,
                              envPtr);
    }
    // JixCompileExpr overwrites both flags for the inline attempt; they are put back at the end so
    // that the caller's values survive.
    const int savedJustVarRef = envPtr->exprIsJustVarRef;
    const int savedIsComparison = envPtr->exprIsComparison;

    /* Inline code that falls back to the run-time path on any error. */
    bool inlined = !WordsHaveBackslashOrCommand(tokenPtr, numWords);
    int inlineDepth = 0;
    int range = -1;
    JumpFixup jumpFixup;
    if (inlined) {
        const int startCodeOffset = JixCurrCodeOffset(envPtr);
        const int startRangeNext = envPtr->exceptArrayNext;
        // Opens one more catch level around the inline code. It is closed in the rollback, or
        // after the jump is fixed up if the inline code is kept.
        envPtr->exceptDepth++;
        envPtr->maxExceptDepth =
            Max(envPtr->maxExceptDepth, envPtr->exceptDepth);
        range = JixCreateExceptRange(CATCH_EXCEPTION_RANGE, envPtr);
        JixEmitInst4(INST_BEGIN_CATCH4, range, envPtr);

        Jix_DString exprText;
        Jix_DStringInit(&exprText);
        JoinExprWords(tokenPtr, numWords, &exprText);
        // The range covers the expression's code alone, so an error in it leads to the handler,
        // while errors in the run-time path are reported as usual.
        envPtr->exceptArrayPtr[range].codeOffset = JixCurrCodeOffset(envPtr);
        int code = JixCompileExpr(interp, Jix_DStringValue(&exprText),
                                  Jix_DStringLength(&exprText), envPtr);
        Jix_DStringFree(&exprText);
        envPtr->exceptArrayPtr[range].numCodeBytes =
            JixCurrCodeOffset(envPtr) -
            envPtr->exceptArrayPtr[range].codeOffset;
        // A lone variable or a comparison may give an answer without raising an error even where
        // substituting first would give another. With a holding "1+2", the words $a must be
        // evaluated as 1+2, so such code is thrown away and only the run-time path remains.
        if (code != JIX_OK || envPtr->exprIsJustVarRef ||
            envPtr->exprIsComparison) {
            // Takes back the emitted code and the exception ranges. Literals registered meanwhile
            // stay in envPtr and are released with the rest.
            envPtr->codeNext = envPtr->codeStart + startCodeOffset;
            envPtr->exceptArrayNext = startRangeNext;
            envPtr->exceptDepth--;
            inlined = false;
            if (code != JIX_OK) {
                /* The run-time path reports errors, if any, on its own. */
                Jix_ResetResult(interp);
            }
        } else {
            inlineDepth = envPtr->maxStackDepth;
            // Success ends the catch and jumps over everything below. An error arrives at the
            // second INST_END_CATCH, which ends the catch too and falls through into the run-time
            // path.
            JixEmitInst(INST_END_CATCH, envPtr);
            JixEmitForwardJump(envPtr, JIX_UNCONDITIONAL_JUMP, &jumpFixup);
            envPtr->exceptArrayPtr[range].catchOffset =
                JixCurrCodeOffset(envPtr);
            JixEmitInst(INST_END_CATCH, envPtr);
        }
    }

    /* The run-time path: substitute the words, join them, evaluate. */
    int code = JIX_OK;
    int maxDepth = 0;
    Jix_Token *wordPtr = tokenPtr;
    for (int i = 0; i < numWords; i++) {
        code = JixCompileTokens(interp, wordPtr + 1, wordPtr->numComponents,
                                envPtr);
        if (code != JIX_OK) {
            break;
        }
        // Below word i lie i earlier words and i separators. For $a $b $c the last word starts
        // above 4 values, and the join then takes 2 * 3 - 1 = 5.
        maxDepth = Max(maxDepth, 2 * i + envPtr->maxStackDepth);
        if (i < numWords - 1) {
            JixEmitPushLiteral(" ", 1, envPtr);
            maxDepth = Max(maxDepth, 2 * i + 2);
        }
        wordPtr += wordPtr->numComponents + 1;
    }
    if (code == JIX_OK) {
        EmitConcat(2 * numWords - 1, envPtr);
        JixEmitInst(INST_EXPR_STK, envPtr);
    }

    if (inlined) {
        int jumpDist = JixCurrCodeOffset(envPtr) - jumpFixup.codeOffset;
        // A jump over more than 127 bytes needs the longer form, which moves the code behind it by
        // 3 bytes. The handler lies behind the jump, so an offset of 40 must become 43.
        if (JixFixupForwardJump(envPtr, &jumpFixup, jumpDist, 127)) {
            envPtr->exceptArrayPtr[range].catchOffset += 3;
        }
        envPtr->exceptDepth--;
    }
    envPtr->exprIsJustVarRef = savedJustVarRef;
    envPtr->exprIsComparison = savedIsComparison;
    // Only one path's values are on the stack at a time, since the run-time path starts after the
    // catch has ended, so the larger need suffices.
    envPtr->maxStackDepth = Max(inlineDepth, maxDepth);
    return code;
}

int JixFindCompiledLocal(const char *name, int nameBytes, int create,
                         int flags, Proc *procPtr) {
    if (name != nullptr) {
        int i = 0;
        for (CompiledLocal *localPtr = procPtr->firstLocal;
             localPtr != nullptr; localPtr = localPtr->next, i++) {
            if ((localPtr->flags & VAR_TEMPORARY) ||
                localPtr->nameLength != nameBytes) {
                continue;
            }
            if (nameBytes == 0 ||
                (localPtr->name[0] == name[0] &&
                 memcmp(localPtr->name, name, (size_t)nameBytes) == 0)) {
                return i;
            }
        }
        if (!create) {
            return -1;
        }
    } else {
        nameBytes = 0;
    }

    auto *localPtr = reinterpret_cast<CompiledLocal *>(
        Jix_Alloc(JixCompiledLocalSize(nameBytes)));
    localPtr->next = nullptr;
    localPtr->nameLength = nameBytes;
    localPtr->frameIndex = procPtr->numCompiledLocals;
    localPtr->flags = flags | (name == nullptr ? VAR_TEMPORARY : 0);
    localPtr->defValue = nullptr;
    localPtr->resolveInfo = nullptr;
    if (nameBytes > 0) {
        memcpy(localPtr->name, name, (size_t)nameBytes);
    }
    localPtr->name[nameBytes] = '\0';
    if (procPtr->firstLocal == nullptr) {
        procPtr->firstLocal = localPtr;
    } else {
        procPtr->lastLocal->next = localPtr;
    }
    procPtr->lastLocal = localPtr;
    procPtr->numCompiledLocals++;
    return localPtr->frameIndex;
}

int JixProcCompileProc(Jix_Interp *interp, Proc *procPtr, Jix_Obj *bodyPtr,
                       Namespace *nsPtr, const char *description,
                       const char *procName) {
    Interp *iPtr = AsInterp(interp);
    if (bodyPtr->typePtr == &jixByteCodeType) {
        ByteCode *codePtr = JixByteCodeOf(bodyPtr);
        bool sameInterp = JixHandleGet(codePtr->interpHandle) == iPtr;
        bool precompiled = (codePtr->flags & JIX_BYTECODE_PRECOMPILED) != 0;
        if (!sameInterp || codePtr->compileEpoch != iPtr->compileEpoch ||
            codePtr->nsPtr != nsPtr ||
            (!precompiled && (codePtr->procPtr != procPtr ||
                              (codePtr->flags & JIX_BYTECODE_EXPRESSION)))) {
            if (precompiled) {
                if (!sameInterp) {
                    Jix_AppendResult(interp,
                                     "a precompiled script jumped interps",
                                     static_cast<char *>(nullptr));
                    return JIX_ERROR;
                }
                codePtr->compileEpoch = iPtr->compileEpoch;
                codePtr->nsPtr = nsPtr;
            } else {
                bodyPtr->typePtr->freeIntRepProc(bodyPtr);
                bodyPtr->typePtr = nullptr;
            }
        }
    }

    if (bodyPtr->typePtr != &jixByteCodeType) {
        int nameLength = (int)strlen(procName);
        const char *ellipsis = "";
        if (nameLength > kMaxProcNameChars) {
            nameLength = kMaxProcNameChars;
            ellipsis = "...";
        }
        if (traceCompile >= 1) {
            printf("Compiling %s \"%.*s%s\"\n", description, nameLength,
                   procName, ellipsis);
        }
        Proc *savedProcPtr = iPtr->compiledProcPtr;
        iPtr->compiledProcPtr = procPtr;
        CallFrame frame;
        int result = Jix_PushCallFrame(interp, &frame, nsPtr, 0);
        if (result == JIX_OK) {
            result = jixByteCodeType.setFromAnyProc(interp, bodyPtr);
            Jix_PopCallFrame(interp);
        }
        iPtr->compiledProcPtr = savedProcPtr;
        if (result == JIX_ERROR) {
            char buffer[kMaxProcNameChars + 200];
            snprintf(buffer, sizeof(buffer),
                     "\n    (compiling %.100s \"%.*s%s\", line %d)",
                     description, nameLength, procName, ellipsis,
                     iPtr->errorLine);
            Jix_AddObjErrorInfo(interp, buffer, -1);
        }
        return result;
    }

    ByteCode *codePtr = JixByteCodeOf(bodyPtr);
    if (codePtr->nsEpoch != nsPtr->resolverEpoch) {
        /* Only the resolver caches of the locals are stale. */
        for (CompiledLocal *localPtr = procPtr->firstLocal;
             localPtr != nullptr; localPtr = localPtr->next) {
            localPtr->flags &= ~VAR_RESOLVED;
            Jix_ResolvedVarInfo *infoPtr = localPtr->resolveInfo;
            if (infoPtr != nullptr) {
                if (infoPtr->deleteProc != nullptr) {
                    infoPtr->deleteProc(infoPtr);
                } else {
                    Jix_Free(reinterpret_cast<char *>(infoPtr));
                }
                localPtr->resolveInfo = nullptr;
            }
        }
        /* Cleared once per resolver change, not on every call. */
        codePtr->nsEpoch = nsPtr->resolverEpoch;
    }
    return JIX_OK;
}

// Gives back the handle reference and resets the level, so that a later start begins without
// tracing. The variable link itself is not removed here.
void JixFinalizeCompilation(void) {
    /* A later process-wide start links the trace variable anew. */
    if (traceLinkHandle != nullptr) {
        JixHandleRelease(traceLinkHandle);
        traceLinkHandle = nullptr;
    }
    traceCompile = 0;
}

/*
 * The empty result an if without else pushed as the last instruction, about
 * to be popped: the push becomes a jump over the pop. The paths that reach
 * the pop directly (the clauses' ends) still pop their results; the one
 * through the push now does neither.
 */
void JixDropEmptyResult(CompileEnv *envPtr) {
    int offset = envPtr->lastEmptyPushOffset;
    envPtr->lastEmptyPushOffset = -1;
    if (offset < 0 || offset != JixCurrCodeOffset(envPtr) - 2 ||
        envPtr->codeStart[offset] != INST_PUSH1) {
        return;
    }
    envPtr->codeStart[offset] = INST_JUMP1;
    envPtr->codeStart[offset + 1] = 3; /* past the pop */
}

} // extern "C"
