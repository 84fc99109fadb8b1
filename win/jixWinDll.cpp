/*
 * jixWinDll.cpp --
 *
 *	The core library's entry point: attaching records the module the
 *	core runs in; detaching it (FreeLibrary) tears the core down.
 */

#include "jixWinInt.h"

#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD reason,
                               LPVOID reserved) {
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        if (JixWinGetJixInstance() != nullptr) {
            return FALSE;
        }
        JixWinInit(hInstance);
        return TRUE;
    case DLL_PROCESS_DETACH:
        /*
         * At process end (reserved is set) other threads and modules may
         * already be gone: only an unload by FreeLibrary finalises.
         */
        if (reserved == nullptr && hInstance == JixWinGetJixInstance()) {
            Jix_Finalize();
        }
        return TRUE;
    default:
        return TRUE;
    }
}
