/*
 * expr_fuzz.cpp --
 *
 *	libFuzzer target for expressions: parses the input as an expression
 *	(with and without an interpreter), checks the shape of the token tree
 *	(every subtree inside the array, every token inside the text), then
 *	compiles and evaluates it in an interpreter holding a few variables.
 *	Inputs with a command substitution are parsed and compiled but not
 *	run, so the fuzzer never invokes commands.
 *
 *	See README.md for the build and run commands.
 */

#include "compile/jixCompile.h"

#include <stdlib.h>
#include <string.h>

namespace {

/* Checks one subtree; returns the token after it, or NULL when broken. */
const Jix_Token *CheckSubExpr(const Jix_Token *tokenPtr,
                              const Jix_Token *limit, const char *text,
                              const char *textEnd) {
    if (tokenPtr >= limit || tokenPtr->type != JIX_TOKEN_SUB_EXPR ||
        tokenPtr->numComponents < 1) {
        return nullptr;
    }
    const Jix_Token *end = tokenPtr + 1 + tokenPtr->numComponents;
    if (end > limit) {
        return nullptr;
    }
    for (const Jix_Token *t = tokenPtr; t < end; t++) {
        if (t->size < 0 || t->start < text || t->start + t->size > textEnd) {
            return nullptr;
        }
    }
    const Jix_Token *childPtr = tokenPtr + 1;
    if (childPtr->type != JIX_TOKEN_OPERATOR) {
        return end;
    }
    for (childPtr++; childPtr < end;) {
        childPtr = CheckSubExpr(childPtr, end, text, textEnd);
        if (childPtr == nullptr) {
            return nullptr;
        }
    }
    return childPtr == end ? end : nullptr;
}

void CheckTree(const char *text, int length, Jix_Interp *interp) {
    Jix_Parse parse;
    if (Jix_ParseExpr(interp, text, length, &parse) != JIX_OK) {
        if (parse.tokenPtr != parse.staticTokens ||
            parse.errorType == JIX_PARSE_SUCCESS) {
            abort();
        }
        return;
    }
    const Jix_Token *limit = parse.tokenPtr + parse.numTokens;
    if (CheckSubExpr(parse.tokenPtr, limit, text, text + length) != limit) {
        abort();
    }
    Jix_FreeParse(&parse);
}

Jix_Interp *FuzzInterp() {
    static Jix_Interp *interp = nullptr;
    if (interp == nullptr) {
        interp = Jix_CreateInterp();
        Jix_SetVar2Ex(interp, "i", nullptr, Jix_NewIntObj(7), 0);
        Jix_SetVar2Ex(interp, "d", nullptr, Jix_NewDoubleObj(-2.5), 0);
        Jix_SetVar2Ex(interp, "s", nullptr, Jix_NewStringObj("abc", -1), 0);
        Jix_SetVar2Ex(interp, "a", "k", Jix_NewStringObj("0x10", -1), 0);
    }
    return interp;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 4096) {
        return 0;
    }
    /* A copy of exactly the input: reading past it is an error. */
    char *text = static_cast<char *>(malloc(size > 0 ? size : 1));
    memcpy(text, data, size);
    Jix_Interp *interp = FuzzInterp();
    CheckTree(text, (int)size, nullptr);
    CheckTree(text, (int)size, interp);

    if (memchr(text, '[', size) == nullptr) {
        Jix_Obj *exprPtr = Jix_NewStringObj(text, (int)size);
        Jix_IncrRefCount(exprPtr);
        Jix_Obj *resultPtr;
        if (Jix_ExprObj(interp, exprPtr, &resultPtr) == JIX_OK) {
            (void)Jix_GetString(resultPtr);
            Jix_DecrRefCount(resultPtr);
        }
        Jix_DecrRefCount(exprPtr);
    } else {
        CompileEnv env;
        JixInitCompileEnv(interp, &env, text, (int)size);
        (void)JixCompileExpr(interp, text, (int)size, &env);
        for (int i = 0; i < env.literalArrayNext; i++) {
            JixReleaseLiteral(interp, env.literalArrayPtr[i].objPtr);
        }
        for (int i = 0; i < env.auxDataArrayNext; i++) {
            AuxData *auxPtr = &env.auxDataArrayPtr[i];
            if (auxPtr->type->freeProc != nullptr) {
                auxPtr->type->freeProc(auxPtr->clientData);
            }
        }
        if (env.localLitTable.buckets != env.localLitTable.staticBuckets) {
            Jix_Free(reinterpret_cast<char *>(env.localLitTable.buckets));
        }
        JixFreeCompileEnv(&env);
    }
    Jix_ResetResult(interp);
    free(text);
    return 0;
}
