/*
 * newer.c --
 *
 *	An extension built for a later core: its initialisation requires the
 *	package "Jix" at exactly version 9.0, which this core does not have,
 *	so `load` fails with the package system's message and the extension
 *	registers nothing. It has no safe initialisation procedure.
 */

#define USE_JIX_STUBS
#include "jixDecls.h"

#if defined(_WIN32)
#define NEWER_EXPORT __declspec(dllexport)
#else
#define NEWER_EXPORT __attribute__((visibility("default")))
#endif

NEWER_EXPORT int Newer_Init(Jix_Interp *interp) {
    if (Jix_InitStubTables(interp, "9.0", 1) == NULL) {
        return JIX_ERROR;
    }
    /* Not reached with this core. */
    Jix_SetVar(interp, "newer_loaded", "1", JIX_GLOBAL_ONLY);
    return Jix_PkgProvide(interp, "Newer", "9.0");
}
