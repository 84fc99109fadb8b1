/*
 * chantest.cpp --
 *
 *	The test extension of the channel layer, package "Chantest" 1.0: it
 *	registers the channel test commands `testchannel` and
 *	`testchannelevent`, which normal interpreters never have, taking them
 *	from the internal stub table. Like every extension it reaches the core
 *	only through the tables (it links jixstub, never jixcore). Without
 *	USE_JIX_STUBS the table records are plain types here, and every call
 *	names its slot.
 */

#include "jixIntDecls.h"

#if defined(_WIN32)
#define CHANTEST_EXPORT __declspec(dllexport)
#else
#define CHANTEST_EXPORT __attribute__((visibility("default")))
#endif

extern "C" CHANTEST_EXPORT int Chantest_Init(Jix_Interp *interp) {
    if (Jix_InitStubTables(interp, "8.2", 0) == nullptr) {
        return JIX_ERROR;
    }
    if (jixIntStubsPtr == nullptr) {
        static char message[] = "the core has no internal stub table";
        jixStubsPtr->jix_SetResult(interp, message, JIX_STATIC);
        return JIX_ERROR;
    }
    jixStubsPtr->jix_CreateObjCommand(interp, "testchannel",
                                      jixIntStubsPtr->jixTestChannelCmd,
                                      nullptr, nullptr);
    jixStubsPtr->jix_CreateObjCommand(interp, "testchannelevent",
                                      jixIntStubsPtr->jixTestChannelEventCmd,
                                      nullptr, nullptr);
    return jixStubsPtr->jix_PkgProvide(interp, "Chantest", "1.0");
}
