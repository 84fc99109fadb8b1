/*
 * jixWinInit.cpp --
 *
 *	The Windows share of process start-up: the module the core runs in,
 *	the platform id and the choice of interface set (the table and the
 *	conversion of names live in jixWinFileName.cpp), the running program's
 *	path, the core library's own file and JIX_LIBRARY (from which
 *	jixInit.cpp builds the library path), the initial encodings, and the
 *	jix_platform variables (the same keys as on the POSIX build).
 */

#include "jixInt.h"
#include "jixWinInt.h"


#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

HINSTANCE jixInstance;
int platformId = VER_PLATFORM_WIN32_NT;

constexpr int kMaxPathChars = MAX_PATH;

/* Wide text to UTF-8, appended to dsPtr, in slash form if asked. */
void AppendWideAsUtf(const WCHAR *text, int length, Jix_DString *dsPtr,
                     bool slashes) {
    int bytes = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0,
                                    nullptr, nullptr);
    if (bytes <= 0) {
        return;
    }
    int start = Jix_DStringLength(dsPtr);
    Jix_DStringSetLength(dsPtr, start + bytes);
    char *out = Jix_DStringValue(dsPtr) + start;
    WideCharToMultiByte(CP_UTF8, 0, text, length, out, bytes, nullptr,
                        nullptr);
    for (int i = 0; slashes && i < bytes; i++) {
        if (out[i] == '\\') {
            out[i] = '/';
        }
    }
}

/* A module's file name in UTF-8 with forward slashes; 0 on failure. */
int ModuleFileName(HMODULE module, Jix_DString *dsPtr) {
    WCHAR buffer[kMaxPathChars + 1];
    DWORD length = GetModuleFileNameW(module, buffer, kMaxPathChars);
    if (length == 0 || length >= static_cast<DWORD>(kMaxPathChars)) {
        return 0;
    }
    AppendWideAsUtf(buffer, static_cast<int>(length), dsPtr, true);
    return Jix_DStringLength(dsPtr) > 0;
}

void SetPlatformElement(Jix_Interp *interp, const char *key,
                        const char *value) {
    Jix_SetVar2(interp, "jix_platform", key, value, JIX_GLOBAL_ONLY);
}

constexpr const char *kOsNames[] = {"Win32s", "Windows 95", "Windows NT"};
constexpr const char *kMachineNames[] = {"intel", "mips", "alpha", "ppc"};

void SetHomeIfMissing(Jix_Interp *interp) {
    if (Jix_GetVar2(interp, "env", "HOME", JIX_GLOBAL_ONLY) != nullptr) {
        return;
    }
    const char *drive = Jix_GetVar2(interp, "env", "HOMEDRIVE", JIX_GLOBAL_ONLY);
    const char *path = Jix_GetVar2(interp, "env", "HOMEPATH", JIX_GLOBAL_ONLY);
    Jix_DString home;
    Jix_DStringInit(&home);
    if (drive == nullptr && path == nullptr) {
        Jix_DStringAppend(&home, "c:\\", -1);
    } else {
        Jix_DStringAppend(&home, drive != nullptr ? drive : "", -1);
        Jix_DStringAppend(&home, path != nullptr ? path : "", -1);
    }
    Jix_SetVar2(interp, "env", "HOME", Jix_DStringValue(&home),
                JIX_GLOBAL_ONLY);
    Jix_DStringFree(&home);
}

void SetUser(Jix_Interp *interp) {
    const char *user = getenv("USERNAME");
    char buffer[101];
    if (user == nullptr) {
        DWORD size = sizeof(buffer);
        user = GetUserNameA(buffer, &size) ? buffer : "";
    }
    SetPlatformElement(interp, "user", user);
}

} // namespace

extern "C" {

void JixWinInit(void *hInstance) {
    jixInstance = static_cast<HINSTANCE>(hInstance);
    OSVERSIONINFOA info;
    info.dwOSVersionInfoSize = sizeof(info);
    if (GetVersionExA(&info)) {
        platformId = static_cast<int>(info.dwPlatformId);
    }
    if (platformId == VER_PLATFORM_WIN32s) {
        SetErrorMode(SetErrorMode(0) | SEM_FAILCRITICALERRORS);
    }
    JixWinSetInterfaces(0);
}

void *JixWinGetJixInstance(void) { return jixInstance; }

int JixWinGetPlatformId(void) { return platformId; }

/* The files layer keeps the table of ANSI or wide entry points. */
void JixWinSetInterfaces(int wide) { JixWinSelectProcs(wide); }

void JixpInitPlatform(void) {
    /* Missing media must not bring up a system dialog box. */
    SetErrorMode(SetErrorMode(0) | SEM_FAILCRITICALERRORS);
}

int JixpGetExecutablePath(const char *, Jix_DString *dsPtr) {
    return ModuleFileName(nullptr, dsPtr);
}

int JixpGetCoreLibraryFile(Jix_DString *dsPtr) {
    return ModuleFileName(jixInstance, dsPtr);
}

/* At most MAX_PATH characters, read as wide text. */
int JixpGetLibraryVariable(Jix_DString *dsPtr) {
    WCHAR buffer[kMaxPathChars + 1];
    DWORD length = GetEnvironmentVariableW(L"JIX_LIBRARY", buffer,
                                           kMaxPathChars + 1);
    if (length == 0 || length > static_cast<DWORD>(kMaxPathChars)) {
        return 0;
    }
    AppendWideAsUtf(buffer, static_cast<int>(length), dsPtr, false);
    return 1;
}

/*
 * Windows NT gets the wide-character interfaces. The "cp%d" system
 * encoding is selected when that table is available; otherwise text
 * stays as it is, as on the POSIX build.
 */
void JixpSetInitialEncodings(void) {
    JixWinSetInterfaces(platformId == VER_PLATFORM_WIN32_NT);
    char name[24];
    snprintf(name, sizeof(name), "cp%u", GetACP());
    Jix_Encoding encoding = Jix_GetEncoding(nullptr, name);
    if (encoding != nullptr) {
        Jix_FreeEncoding(encoding);
        Jix_SetSystemEncoding(nullptr, name);
    }
    /* The reference is dropped when the encodings are finalised. */
    (void)Jix_GetEncoding(nullptr, "iso8859-1");
}

void JixpSetVariables(Jix_Interp *interp) {
    Jix_SetVar(interp, "jixDefaultLibrary", "", JIX_GLOBAL_ONLY);
    SetPlatformElement(interp, "platform", "windows");
    if (platformId >= 0 && platformId <= 2) {
        SetPlatformElement(interp, "os", kOsNames[platformId]);
    }
    OSVERSIONINFOA info;
    info.dwOSVersionInfoSize = sizeof(info);
    if (GetVersionExA(&info)) {
        char version[32];
        snprintf(version, sizeof(version), "%d.%d",
                 static_cast<int>(info.dwMajorVersion),
                 static_cast<int>(info.dwMinorVersion));
        SetPlatformElement(interp, "osVersion", version);
    }
    SYSTEM_INFO sysInfo;
    GetSystemInfo(&sysInfo);
    unsigned arch = (platformId == VER_PLATFORM_WIN32s)
                        ? 0u
                        : static_cast<unsigned>(sysInfo.wProcessorArchitecture);
    if (arch < 4) {
        SetPlatformElement(interp, "machine", kMachineNames[arch]);
    }
    SetPlatformElement(interp, "debug", "1");
    SetHomeIfMissing(interp);
    SetUser(interp);
}

/* What kind of platform this is, for code that asks at run time. */
int JixWinGetPlatform(void) { return JIX_PLATFORM_WINDOWS; }

} // extern "C"
