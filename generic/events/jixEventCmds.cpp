/*
 * jixEventCmds.cpp --
 *
 *	The script commands that drive the loop: `vwait`, which runs it until
 *	a global variable is written or unset, and `update`, which services
 *	everything that is ready (or only idle work) without blocking.
 */

#include "events/jixEventInt.h"

namespace {

constexpr int kVwaitTraceFlags =
    JIX_GLOBAL_ONLY | JIX_TRACE_WRITES | JIX_TRACE_UNSETS;

char *VwaitVarProc(ClientData clientData, Jix_Interp *, const char *,
                   const char *, int) {
    *static_cast<int *>(clientData) = 1;
    return nullptr;
}

constexpr const char *kUpdateOptions[] = {"idletasks", nullptr};

} // namespace

extern "C" {

int Jix_VwaitObjCmd(ClientData, Jix_Interp *interp, int objc,
                    Jix_Obj *const objv[]) {
    if (objc != 2) {
        Jix_WrongNumArgs(interp, 1, objv, "name");
        return JIX_ERROR;
    }
    const char *nameString = Jix_GetString(objv[1]);
    int done = 0;
    if (Jix_TraceVar(interp, nameString, kVwaitTraceFlags, VwaitVarProc,
                     &done) != JIX_OK) {
        return JIX_ERROR;
    }
    int foundEvent = 1;
    while (!done && foundEvent) {
        foundEvent = Jix_DoOneEvent(JIX_ALL_EVENTS);
    }
    Jix_UntraceVar(interp, nameString, kVwaitTraceFlags, VwaitVarProc, &done);
    Jix_ResetResult(interp);
    if (!foundEvent) {
        Jix_AppendResult(interp, "can't wait for variable \"", nameString,
                         "\":  would wait forever", nullptr);
        return JIX_ERROR;
    }
    return JIX_OK;
}

int Jix_UpdateObjCmd(ClientData, Jix_Interp *interp, int objc,
                     Jix_Obj *const objv[]) {
    int flags;
    if (objc == 1) {
        flags = JIX_ALL_EVENTS | JIX_DONT_WAIT;
    } else if (objc == 2) {
        int index;
        if (Jix_GetIndexFromObj(interp, objv[1], kUpdateOptions, "option", 0,
                                &index) != JIX_OK) {
            return JIX_ERROR;
        }
        flags = JIX_WINDOW_EVENTS | JIX_IDLE_EVENTS | JIX_DONT_WAIT;
    } else {
        Jix_WrongNumArgs(interp, 1, objv, "?idletasks?");
        return JIX_ERROR;
    }
    while (Jix_DoOneEvent(flags) != 0) {
        /* Each pass services one event; repeat until nothing is ready. */
    }
    Jix_ResetResult(interp);
    return JIX_OK;
}

} // extern "C"
