/*
 * jixWinFileName.cpp --
 *
 *	The Windows side of file names: the system interfaces table (each
 *	entry an ANSI or a wide thunk, so callers never name either form), the
 *	conversion of names between UTF-8 and the interface form, the name
 *	rules of this build, home directories of named users, directory
 *	listing for glob (case-insensitive) and for the channel layer's
 *	JixpListDirectory, and the process environment
 *	(names match without regard to case; the C runtime's _putenv copies
 *	its argument).
 */

#include "jixWinInt.h"
#include "values/jixValues.h"
#include "values/jixList.h"
#include "values/jixValueSize.h"
#include "interp/jixInterp.h"
#include "interp/jixParse.h"
#include "interp/jixChild.h"
#include "io/jixIO.h"
#include "events/jixEvent.h"
#include "files/jixFile.h"
#include "startup/jixStartup.h"
#include "platform/jixPlatform.h"

#include <lm.h>
#include <stdlib.h>
#include <string.h>

namespace {

/* Interface-form text appended to utf in UTF-8. */
void AppendTCharAsUtf(const char *string, int len, Jix_DString *utf);

/* The ANSI and wide entry points, one template instance each. */
template <bool Wide> struct Api;

template <> struct Api<false> {
    typedef const char *Name;
    static Name N(const void *p) { return static_cast<Name>(p); }
    static HANDLE CreateFile_(const void *n, DWORD a, DWORD s, DWORD d, DWORD f) {
        return CreateFileA(N(n), a, s, nullptr, d, f, nullptr);
    }
    static DWORD GetAttrs(const void *n) { return GetFileAttributesA(N(n)); }
    static BOOL SetAttrs(const void *n, DWORD a) { return SetFileAttributesA(N(n), a); }
    static HANDLE FindFirst(const void *n, JixWinFindData *d) {
        return FindFirstFileA(N(n), &d->a);
    }
    static BOOL FindNext(HANDLE h, JixWinFindData *d) { return FindNextFileA(h, &d->a); }
    static BOOL Move(const void *s, const void *d) { return MoveFileA(N(s), N(d)); }
    static BOOL Copy(const void *s, const void *d) { return CopyFileA(N(s), N(d), FALSE); }
    static BOOL Delete(const void *n) { return DeleteFileA(N(n)); }
    static BOOL MakeDir(const void *n) { return CreateDirectoryA(N(n), nullptr); }
    static BOOL RemoveDir(const void *n) { return RemoveDirectoryA(N(n)); }
    static BOOL SetCwd(const void *n) { return SetCurrentDirectoryA(N(n)); }
    static HMODULE Load(const void *n) { return LoadLibraryA(N(n)); }
    static DWORD GetCwd(Jix_DString *utf) {
        char buf[MAX_PATH];
        DWORD n = GetCurrentDirectoryA(MAX_PATH, buf);
        return Out(buf, n, MAX_PATH, utf);
    }
    static DWORD FullPath(const void *name, Jix_DString *utf) {
        char buf[MAX_PATH];
        char *filePart;
        DWORD n = GetFullPathNameA(N(name), MAX_PATH, buf, &filePart);
        return Out(buf, n, MAX_PATH, utf);
    }
    static BOOL Serial(const void *root, DWORD *serial) {
        return GetVolumeInformationA(N(root), nullptr, 0, serial, nullptr,
                                     nullptr, nullptr, 0);
    }
    static UINT TempName(const void *dir, Jix_DString *utf) {
        char buf[MAX_PATH];
        UINT n = GetTempFileNameA(N(dir), "jixr", 0, buf);
        if (n != 0) {
            Out(buf, static_cast<DWORD>(strlen(buf)), MAX_PATH, utf);
        }
        return n;
    }
    static DWORD Out(const char *buf, DWORD n, DWORD limit, Jix_DString *utf) {
        if (n == 0 || n >= limit) {
            return n == 0 ? 0 : (SetLastError(ERROR_FILENAME_EXCED_RANGE), 0);
        }
        AppendTCharAsUtf(buf, static_cast<int>(n), utf);
        return n;
    }
};

template <> struct Api<true> {
    typedef const WCHAR *Name;
    static Name N(const void *p) { return static_cast<Name>(p); }
    static HANDLE CreateFile_(const void *n, DWORD a, DWORD s, DWORD d, DWORD f) {
        return CreateFileW(N(n), a, s, nullptr, d, f, nullptr);
    }
    static DWORD GetAttrs(const void *n) { return GetFileAttributesW(N(n)); }
    static BOOL SetAttrs(const void *n, DWORD a) { return SetFileAttributesW(N(n), a); }
    static HANDLE FindFirst(const void *n, JixWinFindData *d) {
        return FindFirstFileW(N(n), &d->w);
    }
    static BOOL FindNext(HANDLE h, JixWinFindData *d) { return FindNextFileW(h, &d->w); }
    static BOOL Move(const void *s, const void *d) { return MoveFileW(N(s), N(d)); }
    static BOOL Copy(const void *s, const void *d) { return CopyFileW(N(s), N(d), FALSE); }
    static BOOL Delete(const void *n) { return DeleteFileW(N(n)); }
    static BOOL MakeDir(const void *n) { return CreateDirectoryW(N(n), nullptr); }
    static BOOL RemoveDir(const void *n) { return RemoveDirectoryW(N(n)); }
    static BOOL SetCwd(const void *n) { return SetCurrentDirectoryW(N(n)); }
    static HMODULE Load(const void *n) { return LoadLibraryW(N(n)); }
    static DWORD GetCwd(Jix_DString *utf) {
        WCHAR buf[MAX_PATH];
        DWORD n = GetCurrentDirectoryW(MAX_PATH, buf);
        return Out(buf, n, MAX_PATH, utf);
    }
    static DWORD FullPath(const void *name, Jix_DString *utf) {
        WCHAR buf[MAX_PATH];
        WCHAR *filePart;
        DWORD n = GetFullPathNameW(N(name), MAX_PATH, buf, &filePart);
        return Out(buf, n, MAX_PATH, utf);
    }
    static BOOL Serial(const void *root, DWORD *serial) {
        return GetVolumeInformationW(N(root), nullptr, 0, serial, nullptr,
                                     nullptr, nullptr, 0);
    }
    static UINT TempName(const void *dir, Jix_DString *utf) {
        WCHAR buf[MAX_PATH];
        UINT n = GetTempFileNameW(N(dir), L"jixr", 0, buf);
        if (n != 0) {
            Out(buf, static_cast<DWORD>(wcslen(buf)), MAX_PATH, utf);
        }
        return n;
    }
    static DWORD Out(const WCHAR *buf, DWORD n, DWORD limit, Jix_DString *utf) {
        if (n == 0 || n >= limit) {
            return n == 0 ? 0 : (SetLastError(ERROR_FILENAME_EXCED_RANGE), 0);
        }
        AppendTCharAsUtf(reinterpret_cast<const char *>(buf),
                          static_cast<int>(n * sizeof(WCHAR)), utf);
        return n;
    }
};

template <bool Wide> constexpr JixWinProcs MakeProcs() {
    using A = Api<Wide>;
    return JixWinProcs{Wide,         A::CreateFile_, A::GetAttrs,  A::SetAttrs,
                       A::FindFirst, A::FindNext,    A::Move,      A::Copy,
                       A::Delete,    A::MakeDir,     A::RemoveDir, A::SetCwd,
                       A::GetCwd,    A::FullPath,    A::Serial,    A::TempName,
                       A::Load};
}

constexpr JixWinProcs kAnsiProcs = MakeProcs<false>();
constexpr JixWinProcs kWideProcs = MakeProcs<true>();

bool DotAllowed(const char *entry, const char *pattern) {
    return entry[0] != '.' || pattern[0] == '.' ||
           (pattern[0] == '\\' && pattern[1] == '.');
}

void ToBackslashes(Jix_DString *dsPtr) {
    for (char *p = Jix_DStringValue(dsPtr); *p != '\0'; p++) {
        if (*p == '/') {
            *p = '\\';
        }
    }
}

/* The root whose volume glob must be able to read, in native form. */
void VolumeRoot(const char *dir, Jix_DString *rootPtr) {
    int type = Jix_GetPathType(dir);
    if (type == JIX_PATH_ABSOLUTE && (dir[0] == '\\' || dir[0] == '/')) {
        /* "\\server\share\" */
        int slashes = 0;
        const char *p = dir;
        for (; *p != '\0' && slashes < 4; p++) {
            slashes += (*p == '\\' || *p == '/');
        }
        Jix_DStringAppend(rootPtr, dir, static_cast<int>(p - dir));
        if (slashes < 4) {
            Jix_DStringAppend(rootPtr, "\\", 1);
        }
    } else if (type != JIX_PATH_RELATIVE && dir[1] == ':') {
        Jix_DStringAppend(rootPtr, dir, 2);
        Jix_DStringAppend(rootPtr, "\\", 1);
    }
    ToBackslashes(rootPtr);
}

/* netapi32.dll is loaded the first time a named user is looked up. */
struct NetApi {
    typedef NET_API_STATUS(WINAPI *UserGetInfo)(LPCWSTR, LPCWSTR, DWORD, LPBYTE *);
    typedef NET_API_STATUS(WINAPI *GetDCName)(LPCWSTR, LPCWSTR, LPBYTE *);
    typedef NET_API_STATUS(WINAPI *BufferFree)(LPVOID);
    UserGetInfo userGetInfo = nullptr;
    GetDCName getDCName = nullptr;
    BufferFree bufferFree = nullptr;
};

template <typename Fn> Fn Entry(HMODULE module, const char *name) {
    /* Through a generic function pointer: the types are the DLL's. */
    return reinterpret_cast<Fn>(
        reinterpret_cast<void (*)(void)>(GetProcAddress(module, name)));
}

const NetApi *LoadNetApi() {
    static NetApi api;
    static bool tried = false;
    if (!tried) {
        tried = true;
        HMODULE module = LoadLibraryA("netapi32.dll");
        if (module != nullptr) {
            api.userGetInfo = Entry<NetApi::UserGetInfo>(module, "NetUserGetInfo");
            api.getDCName = Entry<NetApi::GetDCName>(module, "NetGetDCName");
            api.bufferFree = Entry<NetApi::BufferFree>(module, "NetApiBufferFree");
        }
    }
    bool complete = api.userGetInfo && api.getDCName && api.bufferFree;
    return complete ? &api : nullptr;
}

void AppendTCharAsUtf(const char *string, int len, Jix_DString *utf) {
    if (!jixWinProcs->useWide) {
        JixDString converted;
        Jix_ExternalToUtfDString(nullptr, string, len, converted.get());
        Jix_DStringAppend(utf, converted.value(), converted.length());
        return;
    }
    const Jix_UniChar *wide = reinterpret_cast<const Jix_UniChar *>(string);
    int chars = len >= 0 ? len / 2 : Jix_UniCharLen(wide);
    Jix_UniCharToUtfDString(wide, chars, utf);
}

} // namespace

extern "C" {

const JixWinProcs *jixWinProcs = &kAnsiProcs;

void JixWinSelectProcs(int wide) { jixWinProcs = wide ? &kWideProcs : &kAnsiProcs; }

char *Jix_WinUtfToTChar(const char *string, int len, Jix_DString *dsPtr) {
    if (!jixWinProcs->useWide) {
        return Jix_UtfToExternalDString(nullptr, string, len, dsPtr);
    }
    Jix_DStringInit(dsPtr);
    return reinterpret_cast<char *>(Jix_UtfToUniCharDString(string, len, dsPtr));
}

char *Jix_WinTCharToUtf(const char *string, int len, Jix_DString *dsPtr) {
    Jix_DStringInit(dsPtr);
    AppendTCharAsUtf(string, len, dsPtr);
    return Jix_DStringValue(dsPtr);
}

const void *JixWinNativeName(const char *name, Jix_DString *dsPtr) {
    Jix_DStringInit(dsPtr);
    if (strstr(name, "\xC0\x80") != nullptr) {
        Jix_SetErrno(JIX_EINVAL);
        return nullptr;
    }
    if (Jix_NumUtfChars(name, -1) >= MAX_PATH) {
        Jix_SetErrno(JIX_ENAMETOOLONG);
        return nullptr;
    }
    return Jix_WinUtfToTChar(name, -1, dsPtr);
}

void JixWinFindName(const JixWinFindData *dataPtr, int alternate,
                    Jix_DString *utfPtr) {
    if (jixWinProcs->useWide) {
        const WCHAR *name = alternate ? dataPtr->w.cAlternateFileName
                                      : dataPtr->w.cFileName;
        AppendTCharAsUtf(reinterpret_cast<const char *>(name), -1, utfPtr);
    } else {
        const char *name = alternate ? dataPtr->a.cAlternateFileName
                                     : dataPtr->a.cFileName;
        AppendTCharAsUtf(name, -1, utfPtr);
    }
}

int JixpPathRules(void) { return JIX_PATH_RULES_WINDOWS; }

/*
 * A user's home directory from the network user database: user@domain
 * asks the domain's controller. An empty home directory answers the
 * default user directory on the Windows drive.
 */
const char *JixpGetUserHome(const char *name, Jix_DString *dsPtr) {
    const NetApi *net = LoadNetApi();
    if (net == nullptr) {
        return nullptr;
    }
    JixDString wideName, domain;
    const char *at = strchr(name, '@');
    Jix_UtfToUniCharDString(name, at ? static_cast<int>(at - name) : -1,
                            wideName.get());
    LPBYTE controller = nullptr;
    if (at != nullptr) {
        Jix_UtfToUniCharDString(at + 1, -1, domain.get());
        if (net->getDCName(nullptr, reinterpret_cast<LPCWSTR>(domain.value()),
                         &controller) != NERR_Success) {
            controller = nullptr;
        }
    }
    LPBYTE info = nullptr;
    const char *result = nullptr;
    if (net->userGetInfo(reinterpret_cast<LPCWSTR>(controller),
                       reinterpret_cast<LPCWSTR>(wideName.value()), 1,
                       &info) == NERR_Success) {
        const WCHAR *home = reinterpret_cast<USER_INFO_1 *>(info)->usri1_home_dir;
        if (home != nullptr && home[0] != 0) {
            Jix_UniCharToUtfDString(reinterpret_cast<const Jix_UniChar *>(home),
                                    static_cast<int>(wcslen(home)), dsPtr);
        } else {
            char windir[MAX_PATH];
            UINT n = GetWindowsDirectoryA(windir, MAX_PATH);
            Jix_DStringAppend(dsPtr, windir, n >= 2 ? 2 : 0);
            Jix_DStringAppend(dsPtr, "/users/default", -1);
        }
        result = Jix_DStringValue(dsPtr);
    }
    if (info != nullptr) {
        net->bufferFree(info);
    }
    if (controller != nullptr) {
        net->bufferFree(controller);
    }
    return result;
}

int JixpMatchFiles(Jix_Interp *interp, const char *separators,
                   Jix_DString *dirPtr, const char *pattern, const char *tail) {
    int headLength = Jix_DStringLength(dirPtr);
    JixDString dir;
    if (headLength == 0) {
        dir.append(".\\");
    } else {
        dir.append(Jix_DStringValue(dirPtr), headLength);
        ToBackslashes(dir.get());
        char last = dir.value()[dir.length() - 1];
        if (last != '\\' && last != ':') {
            dir.append("\\");
        }
    }
    JixDString native;
    const void *nativeDir = JixWinNativeName(dir.value(), native.get());
    DWORD attrs = nativeDir ? jixWinProcs->getFileAttributes(nativeDir)
                            : INVALID_FILE_ATTRIBUTES;
    if (attrs == INVALID_FILE_ATTRIBUTES || !(attrs & FILE_ATTRIBUTE_DIRECTORY)) {
        return JIX_OK;
    }
    JixDString root, nativeRoot;
    VolumeRoot(dir.value(), root.get());
    if (root.length() > 0) {
        DWORD serial;
        const void *r = JixWinNativeName(root.value(), nativeRoot.get());
        if (r == nullptr || !jixWinProcs->getVolumeSerial(r, &serial)) {
            JixWinConvertError(GetLastError());
            Jix_ResetResult(interp);
            Jix_AppendResult(interp, "couldn't read volume information for \"",
                             Jix_DStringValue(dirPtr), "\": ",
                             Jix_PosixError(interp), nullptr);
            return JIX_ERROR;
        }
    }
    dir.append("*.*");
    JixDString nativeAll;
    JixWinFindData data;
    const void *all = JixWinNativeName(dir.value(), nativeAll.get());
    HANDLE handle = all ? jixWinProcs->findFirstFile(all, &data) : INVALID_HANDLE_VALUE;
    if (handle == INVALID_HANDLE_VALUE) {
        JixWinConvertError(GetLastError());
        Jix_ResetResult(interp);
        Jix_AppendResult(interp, "couldn't read directory \"",
                         Jix_DStringValue(dirPtr), "\": ",
                         Jix_PosixError(interp), nullptr);
        return JIX_ERROR;
    }
    JixDString lowPattern;
    lowPattern.append(pattern);
    Jix_UtfToLower(lowPattern.value());
    bool more = *tail != '\0';
    int code = JIX_OK;
    JixDString name, lowName;
    do {
        name.setLength(0);
        JixWinFindName(&data, 0, name.get());
        if (!DotAllowed(name.value(), pattern)) {
            continue;
        }
        lowName.setLength(0);
        lowName.append(name.value(), name.length());
        Jix_UtfToLower(lowName.value());
        if (!Jix_StringMatch(lowName.value(), lowPattern.value())) {
            continue;
        }
        Jix_DStringSetLength(dirPtr, headLength);
        Jix_DStringAppend(dirPtr, name.value(), name.length());
        if (!more) {
            JixGlobAppendMatch(interp, Jix_DStringValue(dirPtr),
                               Jix_DStringLength(dirPtr));
            continue;
        }
        DWORD entryAttrs = jixWinProcs->useWide ? data.w.dwFileAttributes
                                                : data.a.dwFileAttributes;
        if (!(entryAttrs & FILE_ATTRIBUTE_DIRECTORY)) {
            continue;
        }
        Jix_DStringAppend(dirPtr, "/", 1);
        code = JixDoGlob(interp, separators, dirPtr, tail);
    } while (code == JIX_OK && jixWinProcs->findNextFile(handle, &data));
    FindClose(handle);
    Jix_DStringSetLength(dirPtr, headLength);
    return code;
}

void JixpListDirectory(const char *dir, JixpDirEntryProc *proc,
                       ClientData clientData) {
    JixDString pattern, native;
    pattern.append(dir);
    pattern.append("\\*");
    const void *all = JixWinNativeName(pattern.value(), native.get());
    JixWinFindData data;
    HANDLE handle = all ? jixWinProcs->findFirstFile(all, &data) : INVALID_HANDLE_VALUE;
    if (handle == INVALID_HANDLE_VALUE) {
        return;
    }
    JixDString name;
    do {
        name.setLength(0);
        JixWinFindName(&data, 0, name.get());
        proc(clientData, name.value());
    } while (jixWinProcs->findNextFile(handle, &data));
    FindClose(handle);
}

char **JixpGetEnviron(void) { return _environ; }

/* The C runtime copies the string. */
void JixpPutEnv(char *entry) { _putenv(entry); }

/* An empty value removes the variable. */
void JixpUnsetEnv(const char *nativeName) {
    JixDString entry;
    entry.append(nativeName);
    entry.append("=");
    _putenv(entry.value());
}

int JixpFindVariable(const char *name, int *lengthPtr) {
    JixDString upper;
    upper.append(name);
    Jix_UtfToUpper(upper.value());
    size_t length = strlen(upper.value());
    char **entries = _environ;
    int i = 0;
    for (; entries != nullptr && entries[i] != nullptr; i++) {
        JixDString entry;
        Jix_ExternalToUtfDString(nullptr, entries[i], -1, entry.get());
        char *equals = strchr(entry.value(), '=');
        if (equals == nullptr || equals == entry.value()) {
            continue;
        }
        int nameLength = static_cast<int>(equals - entry.value());
        equals[1] = '\0';
        Jix_UtfToUpper(entry.value());
        if (strncmp(entry.value(), upper.value(), length) == 0 &&
            entry.value()[length] == '=') {
            *lengthPtr = nameLength;
            return i;
        }
    }
    *lengthPtr = i;
    return -1;
}

char *JixWinNoBackslash(char *path) {
    for (char *p = path; *p != '\0'; p++) {
        if (*p == '\\') {
            *p = '/';
        }
    }
    return path;
}

} // extern "C"
