/*
 * jixWinLoad.cpp --
 *
 *	The Windows share of `load`: DLLs through LoadLibrary. A failure is
 *	reported with the POSIX error text of the Windows error, as the
 *	channel code reports its failures.
 */

#include "jixInt.h"
#include "interp/jixChild.h"
#include "jixWinInt.h"
#include "values/jixValues.h"
#include "values/jixList.h"
#include "values/jixValueSize.h"
#include "interp/jixInterp.h"
#include "interp/jixParse.h"
#include "io/jixIO.h"
#include "events/jixEvent.h"
#include "files/jixFile.h"
#include "startup/jixStartup.h"
#include "platform/jixPlatform.h"

#include <windows.h>

namespace {

Jix_PackageInitProc *FindProc(HMODULE handle, const char *name) {
    FARPROC proc = GetProcAddress(handle, name);
    if (proc == nullptr) {
        Jix_DString decorated;
        Jix_DStringInit(&decorated);
        Jix_DStringAppend(&decorated, "_", 1);
        Jix_DStringAppend(&decorated, name, -1);
        proc = GetProcAddress(handle, Jix_DStringValue(&decorated));
        Jix_DStringFree(&decorated);
    }
    return reinterpret_cast<Jix_PackageInitProc *>(
        reinterpret_cast<void (*)(void)>(proc));
}

} // namespace

extern "C" {

int JixpLoadFile(Jix_Interp *interp, const char *fileName,
                 const char *initName, const char *safeInitName,
                 Jix_PackageInitProc **initProcPtr,
                 Jix_PackageInitProc **safeInitProcPtr,
                 ClientData *handlePtr) {
    Jix_DString native;
    const void *nativeName = JixWinNativeName(fileName, &native);
    HMODULE handle = nullptr;
    DWORD error = ERROR_SUCCESS;
    if (nativeName != nullptr) {
        /* No message boxes for a file that is not a DLL. */
        UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
        handle = jixWinProcs->loadLibrary(nativeName);
        error = GetLastError();
        SetErrorMode(oldMode);
    }
    Jix_DStringFree(&native);
    if (handle == nullptr) {
        if (nativeName != nullptr) {
            JixWinConvertError(error);
        }
        Jix_AppendResult(interp, "couldn't load file \"", fileName, "\": ",
                         Jix_PosixError(interp), static_cast<char *>(nullptr));
        return JIX_ERROR;
    }
    *initProcPtr = FindProc(handle, initName);
    *safeInitProcPtr = FindProc(handle, safeInitName);
    *handlePtr = handle;
    return JIX_OK;
}

void JixpUnloadFile(ClientData handle) {
    FreeLibrary(static_cast<HMODULE>(handle));
}

int JixGuessPackageName(const char *fileName, Jix_DString *bufPtr) {
    (void)fileName;
    (void)bufPtr;
    return 0;
}

} // extern "C"
