/*
 * jixUnixLoad.cpp --
 *
 *	The POSIX share of `load`: shared libraries through dlopen. Each
 *	library is opened with its own symbols kept local, since extensions
 *	reach the core only through the stub tables, never by symbol name.
 */

#include "jixUnixInt.h"
#include "jixInt.h"
#include "interp/jixChild.h"
#include "io/jixIO.h"
#include "values/jixValues.h"
#include "values/jixList.h"
#include "values/jixValueSize.h"
#include "interp/jixInterp.h"
#include "interp/jixParse.h"
#include "events/jixEvent.h"
#include "files/jixFile.h"
#include "startup/jixStartup.h"
#include "platform/jixPlatform.h"

#include <dlfcn.h>

namespace {

Jix_PackageInitProc *FindProc(void *handle, const char *name) {
    void *sym = dlsym(handle, name);
    if (sym == nullptr) {
        Jix_DString decorated;
        Jix_DStringInit(&decorated);
        Jix_DStringAppend(&decorated, "_", 1);
        Jix_DStringAppend(&decorated, name, -1);
        sym = dlsym(handle, Jix_DStringValue(&decorated));
        Jix_DStringFree(&decorated);
    }
    return reinterpret_cast<Jix_PackageInitProc *>(sym);
}

} // namespace

extern "C" {

int JixpLoadFile(Jix_Interp *interp, const char *fileName,
                 const char *initName, const char *safeInitName,
                 Jix_PackageInitProc **initProcPtr,
                 Jix_PackageInitProc **safeInitProcPtr,
                 ClientData *handlePtr) {
    Jix_DString native;
    const char *nativeName = JixUnixNativeName(fileName, &native);
    void *handle =
        nativeName ? dlopen(nativeName, RTLD_NOW | RTLD_LOCAL) : nullptr;
    Jix_DStringFree(&native);
    if (handle == nullptr) {
        const char *reason =
            nativeName ? dlerror() : Jix_ErrnoMsg(Jix_GetErrno());
        Jix_AppendResult(interp, "couldn't load file \"", fileName, "\": ",
                         reason != nullptr ? reason : "unknown error",
                         static_cast<char *>(nullptr));
        return JIX_ERROR;
    }
    *initProcPtr = FindProc(handle, initName);
    *safeInitProcPtr = FindProc(handle, safeInitName);
    *handlePtr = handle;
    return JIX_OK;
}

void JixpUnloadFile(ClientData handle) {
    dlclose(handle);
}

int JixGuessPackageName(const char *fileName, Jix_DString *bufPtr) {
    (void)fileName;
    (void)bufPtr;
    return 0;
}

} // extern "C"
