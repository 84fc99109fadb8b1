/*
 * jixPrecTrace.cpp --
 *
 *	The trace on the global jix_precision. The precision of reals as text
 *	is process wide (the number-text layer keeps it); each interpreter's
 *	variable is only a window on it: reads show the current setting,
 *	writes check and install a new one, and unset cannot remove it.
 */

#include "jixInt.h"
#include "values/jixValues.h"
#include "vars/jixVar.h"

namespace {

constexpr int kPrecTraceKinds =
    JIX_TRACE_READS | JIX_TRACE_WRITES | JIX_TRACE_UNSETS;

/*
 * Sets the variable back to the current precision text. The trace runs
 * in the context of the access, so name1/name2 with the access's scope
 * flags name the traced variable; its own traces do not fire again.
 */
void ShowPrecision(Jix_Interp *interp, const char *name1, const char *name2,
                   int scopeFlags) {
    Jix_SetVar2(interp, name1, name2, JixGetPrecisionString(), scopeFlags);
}

} // namespace

extern "C" char *JixPrecTraceProc(ClientData clientData, Jix_Interp *interp,
                                  const char *name1, const char *name2,
                                  int flags) {
    const int scopeFlags = flags & (JIX_GLOBAL_ONLY | JIX_NAMESPACE_ONLY);
    if (flags & JIX_TRACE_UNSETS) {
        if ((flags & JIX_TRACE_DESTROYED) && !(flags & JIX_INTERP_DESTROYED) &&
            !Jix_InterpDeleted(interp)) {
            Jix_TraceVar2(interp, name1, name2, scopeFlags | kPrecTraceKinds,
                          JixPrecTraceProc, clientData);
        }
        return nullptr;
    }
    if (flags & JIX_TRACE_READS) {
        ShowPrecision(interp, name1, name2, scopeFlags);
        return nullptr;
    }
    if (AsInterp(interp)->flags & SAFE_INTERP) {
        ShowPrecision(interp, name1, name2, scopeFlags);
        return const_cast<char *>(
            "can't modify precision from a safe interpreter");
    }
    const char *value = Jix_GetVar2(interp, name1, name2, scopeFlags);
    const char *reason = JixSetPrecision(value != nullptr ? value : "");
    if (reason != nullptr) {
        ShowPrecision(interp, name1, name2, scopeFlags);
        return const_cast<char *>(reason);
    }
    return nullptr;
}
