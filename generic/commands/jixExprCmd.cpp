/*
 * jixExprCmd.cpp --
 *
 *	The expr command when it is invoked rather than compiled inline: its
 *	arguments, joined with single spaces when there are several, are
 *	evaluated as one expression with Jix_ExprObj, which caches the
 *	compiled expression in the value.
 */

#include "interp/jixInterp.h"

extern "C" {

int Jix_ExprObjCmd(ClientData clientData, Jix_Interp *interp, int objc,
                   Jix_Obj *const objv[]) {
    if (objc < 2) {
        Jix_WrongNumArgs(interp, 1, objv, "arg ?arg ...?");
        return JIX_ERROR;
    }
    Jix_Obj *exprPtr = objv[1];
    if (objc > 2) {
        int length;
        const char *bytes = Jix_GetStringFromObj(objv[1], &length);
        exprPtr = Jix_NewStringObj(bytes, length);
        for (int i = 2; i < objc; i++) {
            bytes = Jix_GetStringFromObj(objv[i], &length);
            Jix_AppendToObj(exprPtr, " ", 1);
            Jix_AppendToObj(exprPtr, bytes, length);
        }
    }
    Jix_IncrRefCount(exprPtr);
    Jix_Obj *resultPtr;
    int code = Jix_ExprObj(interp, exprPtr, &resultPtr);
    Jix_DecrRefCount(exprPtr);
    if (code == JIX_OK) {
        Jix_SetObjResult(interp, resultPtr);
        Jix_DecrRefCount(resultPtr);
    }
    return code;
}

} // extern "C"
