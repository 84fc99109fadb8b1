/*
 * jixControlCmds.cpp --
 *
 *	The commands that decide what runs next: if, while, for, foreach,
 *	break, continue and catch, and incr. These are the invoked forms; the
 *	compiler turns the usual cases into inline code with the same
 *	behaviour, so these run for bodies reached through eval, the string
 *	interface, traces or words the compiler declines.
 *
 *	Loops share one rule for what a body's completion code means: break
 *	ends the loop normally, continue starts the next iteration, anything
 *	else but ok goes straight back to the caller. A loop that ends
 *	normally leaves an empty result.
 */

#include "interp/jixInterp.h"
#include "vars/jixVar.h"

#include <stdio.h>

namespace {

/* Adds an errorInfo line whose one %d is the interpreter's error line. */
void AddLineInfo(Jix_Interp *interp, const char *format) {
    char msg[64];
    snprintf(msg, sizeof(msg), format, interp->errorLine);
    Jix_AddObjErrorInfo(interp, msg, -1);
}

void SetMessage(Jix_Interp *interp, const char *a, const char *b = "",
                const char *c = "") {
    Jix_ResetResult(interp);
    Jix_AppendResult(interp, a, b, c, nullptr);
}

/* Whether the word is exactly this text (embedded NULs never match). */
inline bool IsWord(Jix_Obj *objPtr, const char *word) {
    int length;
    const char *bytes = Jix_GetStringFromObj(objPtr, &length);
    return (size_t)length == strlen(word) && memcmp(bytes, word, (size_t)length) == 0;
}

/* ------------------------------------------------------------------------
 * if
 */

/*
 * The whole command is checked before any body runs; once a condition is
 * true, later conditions are not evaluated.
 */
int IfCommand(Jix_Interp *interp, int objc, Jix_Obj *const objv[]) {
    Jix_Obj *chosen = nullptr;
    int i = 1;
    for (;;) {
        if (i >= objc) {
            SetMessage(interp, "wrong # args: no expression after \"",
                       Jix_GetString(objv[i - 1]), "\" argument");
            return JIX_ERROR;
        }
        int value = 0;
        if (chosen == nullptr) {
            int code = Jix_ExprBooleanObj(interp, objv[i], &value);
            if (code != JIX_OK) {
                return code;
            }
        }
        i++;
        if (i >= objc) {
            SetMessage(interp, "wrong # args: no script following \"",
                       Jix_GetString(objv[i - 1]), "\" argument");
            return JIX_ERROR;
        }
        if (IsWord(objv[i], "then")) {
            i++;
            if (i >= objc) {
                SetMessage(interp, "wrong # args: no script following \"",
                           "then", "\" argument");
                return JIX_ERROR;
            }
        }
        if (value && chosen == nullptr) {
            chosen = objv[i];
        }
        i++;
        if (i >= objc) {
            if (chosen != nullptr) {
                return Jix_EvalObjEx(interp, chosen, 0);
            }
            Jix_ResetResult(interp);
            return JIX_OK;
        }
        if (!IsWord(objv[i], "elseif")) {
            break;
        }
        i++;
    }
    if (IsWord(objv[i], "else")) {
        i++;
        if (i >= objc) {
            SetMessage(interp,
                       "wrong # args: no script following \"else\" argument");
            return JIX_ERROR;
        }
    }
    if (i < objc - 1) {
        SetMessage(interp, "wrong # args: extra words after \"else\" clause "
                           "in \"if\" command");
        return JIX_ERROR;
    }
    return Jix_EvalObjEx(interp, chosen != nullptr ? chosen : objv[i], 0);
}

/* ------------------------------------------------------------------------
 * foreach
 */

/* One varList/list pair, with its lists held while the loop runs. */
struct ForeachPair {
    Jix_Obj *varList;
    Jix_Obj *valueList;
    int numVars;
    int numValues;
};

constexpr int kStaticPairs = 4;

/*
 * The elements of a pair's list. Scripts (the body, variable traces) may
 * have turned it into another type since it was split; its text cannot
 * have changed, since it is held, so splitting it again must succeed.
 */
Jix_Obj **PairElements(ForeachPair *pairPtr, int pair, bool values) {
    int count;
    Jix_Obj **elements;
    Jix_Obj *listPtr = values ? pairPtr->valueList : pairPtr->varList;
    if (Jix_ListObjGetElements(nullptr, listPtr, &count, &elements) !=
        JIX_OK) {
        Jix_Panic(values ? "Jix_ForeachObjCmd: could not reconvert value "
                           "list %d to a list object\n"
                         : "Jix_ForeachObjCmd: could not reconvert variable "
                           "list %d to a list object\n",
                  pair);
    }
    return elements;
}

/* Splits every pair; returns the iteration count or -1 on error. */
int SplitPairs(Jix_Interp *interp, int numPairs, ForeachPair *pairs) {
    int maxIterations = 0;
    for (int k = 0; k < numPairs; k++) {
        ForeachPair *pairPtr = &pairs[k];
        Jix_Obj **elements;
        if (Jix_ListObjGetElements(interp, pairPtr->varList,
                                   &pairPtr->numVars, &elements) != JIX_OK) {
            return -1;
        }
        if (pairPtr->numVars < 1) {
            Jix_AppendResult(interp, "foreach varlist is empty", nullptr);
            return -1;
        }
        if (Jix_ListObjGetElements(interp, pairPtr->valueList,
                                   &pairPtr->numValues, &elements) != JIX_OK) {
            return -1;
        }
        int iterations = (pairPtr->numValues + pairPtr->numVars - 1) /
                         pairPtr->numVars;
        if (iterations > maxIterations) {
            maxIterations = iterations;
        }
    }
    return maxIterations;
}

/* Stores iteration `iter`'s values of every pair in its variables. */
int AssignLoopVariables(Jix_Interp *interp, int numPairs, ForeachPair *pairs,
                        int iter) {
    for (int k = 0; k < numPairs; k++) {
        ForeachPair *pairPtr = &pairs[k];
        for (int v = 0; v < pairPtr->numVars; v++) {
            /* A trace run by the previous store may have reshaped either. */
            Jix_Obj *nameObj = PairElements(pairPtr, k, false)[v];
            int valueIndex = iter * pairPtr->numVars + v;
            Jix_Obj *valuePtr = valueIndex < pairPtr->numValues
                                    ? PairElements(pairPtr, k, true)[valueIndex]
                                    : Jix_NewObj();
            Jix_IncrRefCount(valuePtr);
            Jix_IncrRefCount(nameObj);
            Jix_Obj *stored =
                Jix_ObjSetVar2(interp, nameObj, nullptr, valuePtr, 0);
            Jix_DecrRefCount(valuePtr);
            if (stored == nullptr) {
                SetMessage(interp, "couldn't set loop variable: \"",
                           Jix_GetString(nameObj), "\"");
                Jix_DecrRefCount(nameObj);
                return JIX_ERROR;
            }
            Jix_DecrRefCount(nameObj);
        }
    }
    return JIX_OK;
}

int RunForeach(Jix_Interp *interp, int numPairs, ForeachPair *pairs,
               Jix_Obj *bodyPtr) {
    int iterations = SplitPairs(interp, numPairs, pairs);
    if (iterations < 0) {
        return JIX_ERROR;
    }
    for (int iter = 0; iter < iterations; iter++) {
        if (AssignLoopVariables(interp, numPairs, pairs, iter) != JIX_OK) {
            return JIX_ERROR;
        }
        int code = Jix_EvalObjEx(interp, bodyPtr, 0);
        if (code == JIX_OK || code == JIX_CONTINUE) {
            continue;
        }
        if (code == JIX_BREAK) {
            break;
        }
        if (code == JIX_ERROR) {
            AddLineInfo(interp, "\n    (\"foreach\" body line %d)");
        }
        return code;
    }
    Jix_ResetResult(interp);
    return JIX_OK;
}

/* break and continue take no arguments and complete with their code. */
int LoopExit(Jix_Interp *interp, int objc, Jix_Obj *const objv[], int code) {
    if (objc != 1) {
        Jix_WrongNumArgs(interp, 1, objv, nullptr);
        return JIX_ERROR;
    }
    return code;
}

} // namespace

extern "C" {

int Jix_IfObjCmd(ClientData clientData, Jix_Interp *interp, int objc,
                 Jix_Obj *const objv[]) {
    return IfCommand(interp, objc, objv);
}

int Jix_WhileObjCmd(ClientData clientData, Jix_Interp *interp, int objc,
                    Jix_Obj *const objv[]) {
    if (objc != 3) {
        Jix_WrongNumArgs(interp, 1, objv, "test command");
        return JIX_ERROR;
    }
    for (;;) {
        int value;
        int code = Jix_ExprBooleanObj(interp, objv[1], &value);
        if (code != JIX_OK) {
            return code;
        }
        if (!value) {
            break;
        }
        code = Jix_EvalObjEx(interp, objv[2], 0);
        if (code == JIX_OK || code == JIX_CONTINUE) {
            continue;
        }
        if (code == JIX_BREAK) {
            break;
        }
        if (code == JIX_ERROR) {
            AddLineInfo(interp, "\n    (\"while\" body line %d)");
        }
        return code;
    }
    Jix_ResetResult(interp);
    return JIX_OK;
}

int Jix_ForObjCmd(ClientData clientData, Jix_Interp *interp, int objc,
                  Jix_Obj *const objv[]) {
    if (objc != 5) {
        Jix_WrongNumArgs(interp, 1, objv, "start test next command");
        return JIX_ERROR;
    }
    int code = Jix_EvalObjEx(interp, objv[1], 0);
    if (code != JIX_OK) {
        if (code == JIX_ERROR) {
            Jix_AddErrorInfo(interp, "\n    (\"for\" initial command)");
        }
        return code;
    }
    for (;;) {
        Jix_ResetResult(interp);
        int value;
        code = Jix_ExprBooleanObj(interp, objv[2], &value);
        if (code != JIX_OK) {
            return code;
        }
        if (!value) {
            break;
        }
        code = Jix_EvalObjEx(interp, objv[4], 0);
        if (code != JIX_OK && code != JIX_CONTINUE) {
            if (code == JIX_ERROR) {
                AddLineInfo(interp, "\n    (\"for\" body line %d)");
            }
            break;
        }
        code = Jix_EvalObjEx(interp, objv[3], 0);
        if (code == JIX_BREAK) {
            break;
        }
        if (code != JIX_OK) {
            if (code == JIX_ERROR) {
                Jix_AddErrorInfo(interp, "\n    (\"for\" loop-end command)");
            }
            return code;
        }
    }
    if (code == JIX_BREAK) {
        code = JIX_OK;
    }
    if (code == JIX_OK) {
        Jix_ResetResult(interp);
    }
    return code;
}

int Jix_ForeachObjCmd(ClientData clientData, Jix_Interp *interp, int objc,
                      Jix_Obj *const objv[]) {
    if (objc < 4 || (objc % 2) != 0) {
        Jix_WrongNumArgs(interp, 1, objv,
                         "varList list ?varList list ...? command");
        return JIX_ERROR;
    }
    int numPairs = (objc - 2) / 2;
    ForeachPair staticPairs[kStaticPairs];
    ForeachPair *pairs = staticPairs;
    if (numPairs > kStaticPairs) {
        pairs = reinterpret_cast<ForeachPair *>(
            Jix_Alloc((unsigned int)((size_t)numPairs * sizeof(ForeachPair))));
    }
    /* Held, so their text stays fixed whatever the body does. */
    for (int k = 0; k < numPairs; k++) {
        pairs[k].varList = objv[1 + 2 * k];
        pairs[k].valueList = objv[2 + 2 * k];
        Jix_IncrRefCount(pairs[k].varList);
        Jix_IncrRefCount(pairs[k].valueList);
    }
    Jix_Obj *bodyPtr = objv[objc - 1];
    Jix_IncrRefCount(bodyPtr);
    int code = RunForeach(interp, numPairs, pairs, bodyPtr);
    Jix_DecrRefCount(bodyPtr);
    for (int k = 0; k < numPairs; k++) {
        Jix_DecrRefCount(pairs[k].varList);
        Jix_DecrRefCount(pairs[k].valueList);
    }
    if (pairs != staticPairs) {
        Jix_Free(reinterpret_cast<char *>(pairs));
    }
    return code;
}

int Jix_BreakObjCmd(ClientData clientData, Jix_Interp *interp, int objc,
                    Jix_Obj *const objv[]) {
    return LoopExit(interp, objc, objv, JIX_BREAK);
}

int Jix_ContinueObjCmd(ClientData clientData, Jix_Interp *interp, int objc,
                       Jix_Obj *const objv[]) {
    return LoopExit(interp, objc, objv, JIX_CONTINUE);
}

int Jix_CatchObjCmd(ClientData clientData, Jix_Interp *interp, int objc,
                    Jix_Obj *const objv[]) {
    if (objc != 2 && objc != 3) {
        Jix_WrongNumArgs(interp, 1, objv, "command ?varName?");
        return JIX_ERROR;
    }
    int code = Jix_EvalObjEx(interp, objv[1], 0);
    if (objc == 3 && Jix_ObjSetVar2(interp, objv[2], nullptr,
                                    Jix_GetObjResult(interp), 0) == nullptr) {
        SetMessage(interp, "couldn't save command result in variable");
        return JIX_ERROR;
    }
    /* errorInfo stays as the command left it. */
    Jix_ResetResult(interp);
    Jix_SetIntObj(Jix_GetObjResult(interp), code);
    return JIX_OK;
}

int Jix_IncrObjCmd(ClientData clientData, Jix_Interp *interp, int objc,
                   Jix_Obj *const objv[]) {
    if (objc != 2 && objc != 3) {
        Jix_WrongNumArgs(interp, 1, objv, "varName ?increment?");
        return JIX_ERROR;
    }
    long incrAmount = 1;
    if (objc == 3 &&
        Jix_GetLongFromObj(interp, objv[2], &incrAmount) != JIX_OK) {
        Jix_AddErrorInfo(interp, "\n    (reading increment)");
        return JIX_ERROR;
    }
    Jix_Obj *newValuePtr =
        JixIncrVar2(interp, objv[1], nullptr, incrAmount, JIX_LEAVE_ERR_MSG);
    if (newValuePtr == nullptr) {
        return JIX_ERROR;
    }
    Jix_SetObjResult(interp, newValuePtr);
    return JIX_OK;
}

} // extern "C"
