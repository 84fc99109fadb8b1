/*
 * jixCompLink.cpp --
 *
 *	Compile procedures of global, variable and upvar. They emit nothing
 *	of their own (the command is still invoked, with its traces and
 *	messages): inside a procedure body they give each local name written
 *	literally a compiled-local slot. At run time the command then links
 *	that slot, once per frame, and every later $name, $name(key), set or
 *	incr in the body reaches it by index, links being followed by the fast
 *	paths of compiled code, instead of by a search by name on every use.
 *	A slot made for a name that is never linked stays undefined, which is
 *	exactly how a missing run-time local behaves.
 */

#include "jixInt.h"
#include "compile/jixCompile.h"
#include "interp/jixInterp.h"
#include "interp/jixParse.h"
#include "vars/jixNamespace.h"
#include "vars/jixProc.h"
#include "vars/jixVar.h"

#include <string_view>

namespace {

/* The text of word i when it is a literal, else an empty view. */
std::string_view LiteralWord(Jix_Parse *parsePtr, int index) {
    Jix_Token *tokenPtr = parsePtr->tokenPtr;
    for (int i = 0; i < index; i++) {
        tokenPtr += tokenPtr->numComponents + 1;
    }
    if (tokenPtr->type != JIX_TOKEN_SIMPLE_WORD) {
        return {};
    }
    return std::string_view(tokenPtr[1].start, (size_t)tokenPtr[1].size);
}

/* Gives a literal plain local name its slot (names with "::" or in element
 * form keep to the run-time table, as do computed ones). */
void DeclareLocal(Jix_Parse *parsePtr, int index, CompileEnv *envPtr) {
    std::string_view name = LiteralWord(parsePtr, index);
    if (name.empty() || !JixIsLocalScalar(name.data(), (int)name.size())) {
        return;
    }
    JixFindCompiledLocal(name.data(), (int)name.size(), 1,
                         VAR_SCALAR | VAR_DECLARED, envPtr->procPtr);
}

/*
 * Whether resolvers may have a say in the procedure's names: then its
 * names stay as they are, since a slot would be offered to them and a
 * name looked up at run time asks them first.
 */
bool MayResolve(CompileEnv *envPtr) {
    Interp *iPtr = envPtr->iPtr;
    Proc *procPtr = envPtr->procPtr;
    Namespace *nsPtr = procPtr->cmd != nullptr ? procPtr->cmd->nsPtr
                       : iPtr->varFramePtr != nullptr ? iPtr->varFramePtr->ns
                                                      : iPtr->globalNs;
    return iPtr->resolverPtr != nullptr ||
           (nsPtr != nullptr && (nsPtr->varResolver != nullptr ||
                                 nsPtr->compiledVarResolver != nullptr));
}

/* The words from `first` on, every `step`th, are local names. */
int DeclareLocals(Jix_Parse *parsePtr, int first, int step,
                  CompileEnv *envPtr) {
    if (envPtr->procPtr != nullptr && !MayResolve(envPtr)) {
        for (int i = first; i < parsePtr->numWords; i += step) {
            DeclareLocal(parsePtr, i, envPtr);
        }
    }
    return JIX_COMPILE_AS_INVOKE;
}

} // namespace

extern "C" {

int JixCompileGlobalCmd(Jix_Interp *, Jix_Parse *parsePtr,
                        CompileEnv *envPtr) {
    return DeclareLocals(parsePtr, 1, 1, envPtr);
}

/* variable name ?value name value ...?: the names are the odd words. */
int JixCompileVariableCmd(Jix_Interp *, Jix_Parse *parsePtr,
                          CompileEnv *envPtr) {
    return DeclareLocals(parsePtr, 1, 2, envPtr);
}

/*
 * upvar ?level? other local ...: a literal first word is a level when it
 * starts as one does ('#' or a digit); for a computed first word both
 * readings are covered (a slot too many costs nothing).
 */
int JixCompileUpvarCmd(Jix_Interp *, Jix_Parse *parsePtr,
                       CompileEnv *envPtr) {
    if (envPtr->procPtr == nullptr || parsePtr->numWords < 3) {
        return JIX_COMPILE_AS_INVOKE;
    }
    Jix_Token *firstPtr = parsePtr->tokenPtr + parsePtr->tokenPtr->numComponents + 1;
    if (firstPtr->type != JIX_TOKEN_SIMPLE_WORD) {
        DeclareLocals(parsePtr, 2, 2, envPtr);
        return DeclareLocals(parsePtr, 3, 2, envPtr);
    }
    char c = firstPtr[1].size > 0 ? firstPtr[1].start[0] : '\0';
    bool level = c == '#' || (c >= '0' && c <= '9');
    return DeclareLocals(parsePtr, level ? 3 : 2, 2, envPtr);
}

} // extern "C"
