/*
 * jixWinInit.cpp --
 *
 *	The Windows share of process start-up: the module the core runs in,
 *	the platform id and interface set (the system interfaces table and
 *	the conversion of names to and from its form), the running program's
 *	path, the core library's own file and JIX_LIBRARY (from which
 *	jixInit.cpp builds the library path), the initial encodings, and the
 *	jix_platform variables (the same keys as on the POSIX build).
 */

#include "jixInt.h"
#include "jixWinInt.h"

#include <type_traits>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

HINSTANCE jixInstance;
int platformId = VER_PLATFORM_WIN32_NT;

/*
 * The calls of each interface set, by the character type of its names.
 * The table entries below are written once over these.
 */
template <typename Char> struct NameCalls;

template <> struct NameCalls<char> {
    using FindData = WIN32_FIND_DATAA;
    static FindData *Data(JixWinFindData *d) { return &d->a; }
    static const void *Found(const JixWinFindData *d) { return d->a.cFileName; }
    static HANDLE Create(const char *n, DWORD a, DWORD s, SECURITY_ATTRIBUTES *sa,
                         DWORD d, DWORD f, HANDLE t) {
        return CreateFileA(n, a, s, sa, d, f, t);
    }
    static DWORD Attributes(const char *n) { return GetFileAttributesA(n); }
    static HANDLE FindFirst(const char *n, FindData *d) {
        return FindFirstFileA(n, d);
    }
    static BOOL FindNext(HANDLE h, FindData *d) { return FindNextFileA(h, d); }
    static DWORD FullPath(const char *n, char *b) {
        return GetFullPathNameA(n, MAX_PATH, b, nullptr);
    }
    static BOOL Serial(const char *r, DWORD *s) {
        return GetVolumeInformationA(r, nullptr, 0, s, nullptr, nullptr,
                                     nullptr, 0);
    }
};

template <> struct NameCalls<WCHAR> {
    using FindData = WIN32_FIND_DATAW;
    static FindData *Data(JixWinFindData *d) { return &d->w; }
    static const void *Found(const JixWinFindData *d) { return d->w.cFileName; }
    static HANDLE Create(const WCHAR *n, DWORD a, DWORD s, SECURITY_ATTRIBUTES *sa,
                         DWORD d, DWORD f, HANDLE t) {
        return CreateFileW(n, a, s, sa, d, f, t);
    }
    static DWORD Attributes(const WCHAR *n) { return GetFileAttributesW(n); }
    static HANDLE FindFirst(const WCHAR *n, FindData *d) {
        return FindFirstFileW(n, d);
    }
    static BOOL FindNext(HANDLE h, FindData *d) { return FindNextFileW(h, d); }
    static DWORD FullPath(const WCHAR *n, WCHAR *b) {
        return GetFullPathNameW(n, MAX_PATH, b, nullptr);
    }
    static BOOL Serial(const WCHAR *r, DWORD *s) {
        return GetVolumeInformationW(r, nullptr, 0, s, nullptr, nullptr,
                                     nullptr, 0);
    }
};

template <typename Char> struct Procs {
    using Calls = NameCalls<Char>;
    static const Char *Name(const void *n) { return static_cast<const Char *>(n); }
    static HANDLE Create(const void *n, DWORD a, DWORD s, SECURITY_ATTRIBUTES *sa,
                         DWORD d, DWORD f, HANDLE t) {
        return Calls::Create(Name(n), a, s, sa, d, f, t);
    }
    static DWORD Attributes(const void *n) { return Calls::Attributes(Name(n)); }
    static HANDLE FindFirst(const void *n, JixWinFindData *d) {
        return Calls::FindFirst(Name(n), Calls::Data(d));
    }
    static BOOL FindNext(HANDLE h, JixWinFindData *d) {
        return Calls::FindNext(h, Calls::Data(d));
    }
    static DWORD FullPath(const void *n, void *b) {
        return Calls::FullPath(Name(n), static_cast<Char *>(b));
    }
    static BOOL Serial(const void *r, DWORD *s) {
        return Calls::Serial(Name(r), s);
    }
    static constexpr JixWinProcs kTable = {
        std::is_same_v<Char, WCHAR>, Create, Attributes, FindFirst, FindNext,
        Calls::Found, FullPath, Serial,
    };
};

/* Names in the form of the selected interfaces, through `convert`. */
template <typename Convert>
char *ConvertName(Convert convert, const char *string, int len,
                  Jix_DString *dsPtr) {
    Jix_Encoding encoding =
        jixWinProcs->useWide ? Jix_GetEncoding(nullptr, "unicode") : nullptr;
    char *result = convert(encoding, string, len, dsPtr);
    Jix_FreeEncoding(encoding);
    return result;
}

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

const JixWinProcs *jixWinProcs = &Procs<char>::kTable;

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

/*
 * The wide set names files in 16-bit units ("unicode"), the ANSI set in
 * the system encoding; each encoding is looked up as a name is converted,
 * so the selection holds nothing the encodings' finalisation must know of.
 */
void JixWinSetInterfaces(int wide) {
    jixWinProcs = wide ? &Procs<WCHAR>::kTable : &Procs<char>::kTable;
}

char *Jix_WinUtfToTChar(const char *string, int len, Jix_DString *dsPtr) {
    return ConvertName(Jix_UtfToExternalDString, string, len, dsPtr);
}

char *Jix_WinTCharToUtf(const char *string, int len, Jix_DString *dsPtr) {
    return ConvertName(Jix_ExternalToUtfDString, string, len, dsPtr);
}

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

} // extern "C"
