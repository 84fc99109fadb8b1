/*
 * jixWinFCmd.cpp --
 *
 *	The Windows file-system operations beneath the file, cd and pwd
 *	commands: stat and access from file attributes, rename with the
 *	retries Windows needs (over an existing file through a temporary
 *	name, over an empty directory by removing it first), copy and delete
 *	that clear a read-only bit and retry, directory trees walked with
 *	FindFirstFile, the working directory, the volumes, and the attributes
 *	-archive, -hidden, -longname, -readonly, -shortname and -system.
 *
 *	Every name passes JixWinNativeName; failures are converted Win32
 *	errors. Reserved device names (CON, NUL, COM1, ...) are character
 *	devices here: they can be examined but never renamed, copied onto,
 *	deleted or made into directories (EINVAL), so no operation can
 *	silently send a file's data to a device. A directory is never copied
 *	into itself, and tree walks do not descend through reparse points.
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

#include <string.h>

namespace {

constexpr DWORD kBadAttributes = INVALID_FILE_ATTRIBUTES;
constexpr int kModeDirectory = 0x4000;
constexpr int kModeFile = 0x8000;
constexpr int kModeDevice = 0x2000;

/* A name converted for the interfaces, held for the life of the scope. */
class Native {
  public:
    explicit Native(const char *name) : name_(JixWinNativeName(name, &ds_)) {}
    ~Native() { Jix_DStringFree(&ds_); }
    Native(const Native &) = delete;
    Native &operator=(const Native &) = delete;
    const void *get() const { return name_; }
    explicit operator bool() const { return name_ != nullptr; }

  private:
    Jix_DString ds_;
    const void *name_;
};

void ConvertLastError() { JixWinConvertError(GetLastError()); }

DWORD Attributes(const char *path) {
    Native native(path);
    return native ? jixWinProcs->getFileAttributes(native.get()) : kBadAttributes;
}

bool IsDir(DWORD attrs) {
    return attrs != kBadAttributes && (attrs & FILE_ATTRIBUTE_DIRECTORY);
}

/* The last element of a name up to its first dot, against the device names. */
bool IsDeviceName(const char *path) {
    const char *base = path;
    for (const char *p = path; *p != '\0'; p++) {
        if (*p == '\\' || *p == '/' || *p == ':') {
            base = p + 1;
        }
    }
    size_t length = strcspn(base, ".");
    static constexpr const char *kDevices[] = {"CON", "PRN", "AUX", "NUL"};
    for (const char *device : kDevices) {
        if (length == 3 && _strnicmp(base, device, 3) == 0) {
            return true;
        }
    }
    return length == 4 &&
           (_strnicmp(base, "COM", 3) == 0 || _strnicmp(base, "LPT", 3) == 0) &&
           base[3] >= '1' && base[3] <= '9';
}

bool RefuseDevice(const char *path) {
    if (IsDeviceName(path)) {
        Jix_SetErrno(JIX_EINVAL);
        return true;
    }
    return false;
}

int Fail() {
    ConvertLastError();
    return JIX_ERROR;
}

/* Seconds since 1970 from a file time (100 ns units since 1601). */
int UnixTime(const FILETIME &ft) {
    ULARGE_INTEGER t;
    t.LowPart = ft.dwLowDateTime;
    t.HighPart = ft.dwHighDateTime;
    if (t.QuadPart == 0) {
        return 0;
    }
    return static_cast<int>((static_cast<long long>(t.QuadPart) -
                             116444736000000000LL) / 10000000LL);
}

/* The full path in UTF-8 (backslashes); false when it cannot be had. */
bool FullPath(const char *path, Jix_DString *dsPtr) {
    Native native(path);
    return native && jixWinProcs->getFullPathName(native.get(), dsPtr) != 0;
}

int Device(const char *path) {
    JixDString full;
    if (!FullPath(path, full.get())) {
        return -1;
    }
    const char *text = full.value();
    if (text[0] == '\\' && text[1] == '\\') {
        JixDString root;
        int slashes = 0;
        const char *p = text;
        for (; *p != '\0' && slashes < 4; p++) {
            slashes += (*p == '\\');
        }
        root.append(text, static_cast<int>(p - text));
        if (slashes < 4) {
            root.append("\\");
        }
        Native nativeRoot(root.value());
        DWORD serial;
        return nativeRoot && jixWinProcs->getVolumeSerial(nativeRoot.get(), &serial)
                   ? static_cast<int>(serial)
                   : -1;
    }
    if (text[0] != '\0' && text[1] == ':') {
        char letter = text[0];
        return (letter >= 'A' && letter <= 'Z' ? letter + 32 : letter) - 'a';
    }
    return -1;
}

bool ExtensionIn(const char *path, const char *const *extensions, bool withDot) {
    const char *dot = strrchr(path, '.');
    if (dot == nullptr) {
        return false;
    }
    for (const char *const *e = extensions; *e != nullptr; e++) {
        if (_stricmp(withDot ? dot : dot + 1, *e) == 0) {
            return true;
        }
    }
    return false;
}

/* Full paths of both, lower-cased, for the rename and copy decoding. */
bool LowerFullPaths(const char *src, const char *dst, Jix_DString *s, Jix_DString *d) {
    if (!FullPath(src, s) || !FullPath(dst, d)) {
        return false;
    }
    Jix_UtfToLower(Jix_DStringValue(s));
    Jix_UtfToLower(Jix_DStringValue(d));
    return true;
}

/* Whether dst is src or lies inside it (whole elements compared). */
bool Inside(const char *src, const char *dst) {
    size_t n = strlen(src);
    return strncmp(dst, src, n) == 0 &&
           (dst[n] == '\0' || dst[n] == '\\' || (n > 0 && src[n - 1] == '\\'));
}

/* Why Windows refused a move with "access denied", when src is a directory. */
void DecodeAccessError(const char *src, const char *dst, DWORD srcAttrs) {
    Jix_SetErrno(JIX_EACCES);
    if (!IsDir(srcAttrs)) {
        return;
    }
    JixDString s, d;
    if (!LowerFullPaths(src, dst, s.get(), d.get())) {
        return;
    }
    if (Inside(s.value(), d.value())) {
        Jix_SetErrno(JIX_EINVAL);
        return;
    }
    int sc, dc;
    const char **sv, **dv;
    Jix_SplitPath(s.value(), &sc, &sv);
    Jix_SplitPath(d.value(), &dc, &dv);
    if (sc == 1) {
        Jix_SetErrno(JIX_EINVAL);
    } else if (dc == 0 || strcmp(sv[0], dv[0]) != 0) {
        Jix_SetErrno(JIX_EXDEV);
    }
    Jix_Free(reinterpret_cast<char *>(sv));
    Jix_Free(reinterpret_cast<char *>(dv));
}

bool Move(const char *src, const char *dst) {
    Native s(src), d(dst);
    return s && d && jixWinProcs->moveFile(s.get(), d.get());
}

bool SetAttrs(const char *path, DWORD attrs) {
    Native native(path);
    return native && jixWinProcs->setFileAttributes(native.get(), attrs);
}

/* File over file: the target goes to a temporary name until the move is done. */
int RenameOverFile(const char *src, const char *dst, DWORD srcAttrs) {
    JixDString full, temp;
    if (!FullPath(dst, full.get())) {
        return Fail();
    }
    char *slash = strrchr(full.value(), '\\');
    if (slash == nullptr) {
        Jix_SetErrno(JIX_EACCES);
        return JIX_ERROR;
    }
    slash[1] = '\0';
    Native dir(full.value());
    if (!dir || jixWinProcs->getTempFileName(dir.get(), temp.get()) == 0) {
        return Fail();
    }
    {
        Native t(temp.value());
        if (t) {
            jixWinProcs->deleteFile(t.get());
        }
    }
    if (!Move(dst, temp.value())) {
        ConvertLastError();
        if (Jix_GetErrno() == JIX_EACCES) {
            DecodeAccessError(src, dst, srcAttrs);
        }
        return JIX_ERROR;
    }
    if (!Move(src, dst)) {
        ConvertLastError();
        int err = Jix_GetErrno();
        Native d(dst);
        if (d) {
            jixWinProcs->deleteFile(d.get());
        }
        Move(temp.value(), dst);
        Jix_SetErrno(err);
        if (err == JIX_EACCES) {
            DecodeAccessError(src, dst, srcAttrs);
        }
        return JIX_ERROR;
    }
    SetAttrs(temp.value(), FILE_ATTRIBUTE_NORMAL);
    Native t(temp.value());
    if (t) {
        jixWinProcs->deleteFile(t.get());
    }
    return JIX_OK;
}

int RemoveOnce(const char *path);

/* Directory over directory: an empty target is removed and put back on failure. */
int RenameOverDirectory(const char *src, const char *dst, DWORD srcAttrs,
                        DWORD dstAttrs) {
    if (RemoveOnce(dst) != JIX_OK) {
        return JIX_ERROR;
    }
    if (Move(src, dst)) {
        return JIX_OK;
    }
    ConvertLastError();
    int err = Jix_GetErrno();
    Native d(dst);
    if (d) {
        jixWinProcs->createDirectory(d.get());
        jixWinProcs->setFileAttributes(d.get(), dstAttrs);
    }
    Jix_SetErrno(err);
    if (err == JIX_EACCES) {
        DecodeAccessError(src, dst, srcAttrs);
    }
    return JIX_ERROR;
}

/* Directory removal without the tree walk. */
int RemoveOnce(const char *path) {
    if (RefuseDevice(path)) {
        return JIX_ERROR;
    }
    Native native(path);
    if (!native) {
        return JIX_ERROR;
    }
    if (jixWinProcs->removeDirectory(native.get())) {
        return JIX_OK;
    }
    ConvertLastError();
    if (path[0] == '\0') {
        Jix_SetErrno(JIX_ENOENT);
        return JIX_ERROR;
    }
    DWORD attrs = jixWinProcs->getFileAttributes(native.get());
    if (Jix_GetErrno() == JIX_EACCES && attrs != kBadAttributes) {
        if (!(attrs & FILE_ATTRIBUTE_DIRECTORY)) {
            Jix_SetErrno(JIX_ENOTDIR);
            return JIX_ERROR;
        }
        if (attrs & FILE_ATTRIBUTE_READONLY) {
            if (!jixWinProcs->setFileAttributes(native.get(),
                                                attrs & ~FILE_ATTRIBUTE_READONLY)) {
                return Fail();
            }
            if (jixWinProcs->removeDirectory(native.get())) {
                return JIX_OK;
            }
            ConvertLastError();
            int err = Jix_GetErrno();
            jixWinProcs->setFileAttributes(native.get(), attrs);
            Jix_SetErrno(err);
        }
    }
    if (Jix_GetErrno() == JIX_ENOTEMPTY) {
        Jix_SetErrno(JIX_EEXIST);
    }
    return JIX_ERROR;
}

/* Retries an operation refused on a read-only file once with the bit clear. */
template <typename Op> bool RetryReadOnly(const char *path, DWORD attrs, Op op) {
    if (attrs == kBadAttributes || !(attrs & FILE_ATTRIBUTE_READONLY) ||
        !SetAttrs(path, attrs & ~FILE_ATTRIBUTE_READONLY)) {
        return false;
    }
    if (op()) {
        return true;
    }
    ConvertLastError();
    int err = Jix_GetErrno();
    SetAttrs(path, attrs);
    Jix_SetErrno(err);
    return false;
}

int CopyOne(const char *src, const char *dst) {
    if (RefuseDevice(src) || RefuseDevice(dst)) {
        return JIX_ERROR;
    }
    JixDString s, d;
    if (LowerFullPaths(src, dst, s.get(), d.get()) && strcmp(s.value(), d.value()) == 0) {
        Jix_SetErrno(JIX_EINVAL);
        return JIX_ERROR;
    }
    Native ns(src), nd(dst);
    if (!ns || !nd) {
        return JIX_ERROR;
    }
    auto copy = [&] { return jixWinProcs->copyFile(ns.get(), nd.get()) != 0; };
    if (copy()) {
        return JIX_OK;
    }
    ConvertLastError();
    if (Jix_GetErrno() == JIX_EBADF) {
        Jix_SetErrno(JIX_EACCES);
    }
    if (Jix_GetErrno() == JIX_EACCES) {
        DWORD srcAttrs = jixWinProcs->getFileAttributes(ns.get());
        DWORD dstAttrs = jixWinProcs->getFileAttributes(nd.get());
        if (srcAttrs != kBadAttributes) {
            if (IsDir(srcAttrs) || IsDir(dstAttrs)) {
                Jix_SetErrno(JIX_EISDIR);
            } else if (RetryReadOnly(dst, dstAttrs, copy)) {
                return JIX_OK;
            }
        }
    }
    return JIX_ERROR;
}

int DeleteOne(const char *path) {
    if (RefuseDevice(path)) {
        return JIX_ERROR;
    }
    Native native(path);
    if (!native) {
        return JIX_ERROR;
    }
    auto remove = [&] { return jixWinProcs->deleteFile(native.get()) != 0; };
    if (remove()) {
        return JIX_OK;
    }
    ConvertLastError();
    if (path[0] == '\0') {
        Jix_SetErrno(JIX_ENOENT);
        return JIX_ERROR;
    }
    DWORD attrs = jixWinProcs->getFileAttributes(native.get());
    int err = Jix_GetErrno();
    if (err == JIX_EACCES && attrs != kBadAttributes) {
        if (attrs & FILE_ATTRIBUTE_DIRECTORY) {
            Jix_SetErrno(JIX_EISDIR);
        } else if (RetryReadOnly(path, attrs, remove)) {
            return JIX_OK;
        }
    } else if (err == JIX_ENOENT && IsDir(attrs)) {
        Jix_SetErrno(JIX_EISDIR);
    } else if (err == JIX_EINVAL) {
        Jix_SetErrno(JIX_EACCES);
    }
    return JIX_ERROR;
}

/* The tree walk of copy and removal, on paths it extends and restores. */
struct Walk {
    bool copy;
    Jix_DString *errorPtr;

    int Fail(Jix_DString *pathPtr) {
        if (errorPtr != nullptr) {
            Jix_DStringSetLength(errorPtr, 0);
            Jix_DStringAppend(errorPtr, Jix_DStringValue(pathPtr), -1);
        }
        return JIX_ERROR;
    }

    int Visit(Jix_DString *srcPtr, Jix_DString *dstPtr) {
        const char *src = Jix_DStringValue(srcPtr);
        DWORD attrs = Attributes(src);
        if (attrs == kBadAttributes) {
            ConvertLastError();
            return Fail(srcPtr);
        }
        if (!(attrs & FILE_ATTRIBUTE_DIRECTORY)) {
            return copy ? (CopyOne(src, Jix_DStringValue(dstPtr)) == JIX_OK
                               ? JIX_OK
                               : Fail(dstPtr))
                        : (DeleteOne(src) == JIX_OK ? JIX_OK : Fail(srcPtr));
        }
        if (attrs & FILE_ATTRIBUTE_REPARSE_POINT) {
            /* A link to a directory: removed itself, never entered. */
            if (copy) {
                Jix_SetErrno(JIX_EINVAL);
                return Fail(srcPtr);
            }
            return RemoveOnce(src) == JIX_OK ? JIX_OK : Fail(srcPtr);
        }
        if (copy) {
            Native d(Jix_DStringValue(dstPtr));
            if (!d || !jixWinProcs->createDirectory(d.get())) {
                if (d) {
                    ConvertLastError();
                }
                return Fail(dstPtr);
            }
            jixWinProcs->setFileAttributes(d.get(), attrs);
        }
        int code = Entries(srcPtr, dstPtr);
        if (code != JIX_OK || copy) {
            return code;
        }
        return RemoveOnce(Jix_DStringValue(srcPtr)) == JIX_OK ? JIX_OK : Fail(srcPtr);
    }

    int Entries(Jix_DString *srcPtr, Jix_DString *dstPtr) {
        int srcLength = Jix_DStringLength(srcPtr);
        int dstLength = Jix_DStringLength(dstPtr);
        Jix_DStringAppend(srcPtr, "\\*.*", -1);
        JixWinFindData data;
        HANDLE handle = INVALID_HANDLE_VALUE;
        {
            Native pattern(Jix_DStringValue(srcPtr));
            if (pattern) {
                handle = jixWinProcs->findFirstFile(pattern.get(), &data);
            }
            if (handle == INVALID_HANDLE_VALUE && pattern) {
                ConvertLastError();
            }
        }
        Jix_DStringSetLength(srcPtr, srcLength);
        if (handle == INVALID_HANDLE_VALUE) {
            return Fail(srcPtr);
        }
        Jix_DStringAppend(srcPtr, "\\", 1);
        Jix_DStringAppend(dstPtr, "\\", 1);
        int code = JIX_OK;
        JixDString name;
        do {
            name.setLength(0);
            JixWinFindName(&data, 0, name.get());
            if (strcmp(name.value(), ".") == 0 || strcmp(name.value(), "..") == 0) {
                continue;
            }
            Jix_DStringAppend(srcPtr, name.value(), name.length());
            Jix_DStringAppend(dstPtr, name.value(), name.length());
            code = Visit(srcPtr, dstPtr);
            Jix_DStringSetLength(srcPtr, srcLength + 1);
            Jix_DStringSetLength(dstPtr, dstLength + 1);
        } while (code == JIX_OK && jixWinProcs->findNextFile(handle, &data));
        FindClose(handle);
        Jix_DStringSetLength(srcPtr, srcLength);
        Jix_DStringSetLength(dstPtr, dstLength);
        return code;
    }
};

void NameFailure(Jix_DString *errorPtr, const char *path) {
    if (errorPtr != nullptr) {
        Jix_DStringSetLength(errorPtr, 0);
        Jix_DStringAppend(errorPtr, path, -1);
    }
}

/* ---- file attributes ---- */

constexpr DWORD kAttrBits[] = {FILE_ATTRIBUTE_ARCHIVE, FILE_ATTRIBUTE_HIDDEN, 0,
                               FILE_ATTRIBUTE_READONLY, 0, FILE_ATTRIBUTE_SYSTEM};

int CouldNotRead(Jix_Interp *interp, const char *name) {
    Jix_ResetResult(interp);
    Jix_AppendResult(interp, "could not read \"", name, "\": ",
                     Jix_PosixError(interp), nullptr);
    return JIX_ERROR;
}

int ReadAttrs(Jix_Interp *interp, const char *name, DWORD *attrsPtr) {
    Native native(name);
    *attrsPtr = native ? jixWinProcs->getFileAttributes(native.get()) : kBadAttributes;
    if (*attrsPtr == kBadAttributes) {
        if (native) {
            ConvertLastError();
        }
        return CouldNotRead(interp, name);
    }
    return JIX_OK;
}

int GetBit(Jix_Interp *interp, int index, const char *name, Jix_Obj **valuePtr) {
    DWORD attrs;
    if (ReadAttrs(interp, name, &attrs) != JIX_OK) {
        return JIX_ERROR;
    }
    *valuePtr = Jix_NewBooleanObj((attrs & kAttrBits[index]) != 0);
    return JIX_OK;
}

int SetBit(Jix_Interp *interp, int index, const char *name, Jix_Obj *valuePtr) {
    DWORD attrs;
    int on;
    if (ReadAttrs(interp, name, &attrs) != JIX_OK ||
        Jix_GetBooleanFromObj(interp, valuePtr, &on) != JIX_OK) {
        return JIX_ERROR;
    }
    attrs = on ? (attrs | kAttrBits[index]) : (attrs & ~kAttrBits[index]);
    if (!SetAttrs(name, attrs)) {
        ConvertLastError();
        return CouldNotRead(interp, name);
    }
    return JIX_OK;
}

bool IsRootElement(const char *e) {
    return e[0] == '/' || (strlen(e) == 3 && e[1] == ':');
}

/* -longname (index 2) and -shortname (index 4): every element looked up. */
int GetName(Jix_Interp *interp, int index, const char *name, Jix_Obj **valuePtr) {
    int argc;
    const char **argv;
    Jix_SplitPath(name, &argc, &argv);
    if (argc == 0) {
        Jix_Free(reinterpret_cast<char *>(argv));
        Jix_ResetResult(interp);
        Jix_AppendResult(interp, "could not read \"", name,
                         "\": no such file or directory", nullptr);
        return JIX_ERROR;
    }
    /* The resulting elements, one after another, NUL-separated. */
    JixDString parts;
    int code = JIX_OK;
    for (int i = 0; i < argc && code == JIX_OK; i++) {
        const char *e = argv[i];
        int start = parts.length();
        bool upper = false;
        if (IsRootElement(e) || strcmp(e, ".") == 0 || strcmp(e, "..") == 0) {
            parts.append(e);
            upper = true;
        } else {
            JixDString prefix;
            Jix_JoinPath(i + 1, argv, prefix.get());
            Native native(prefix.value());
            JixWinFindData data;
            HANDLE h = native ? jixWinProcs->findFirstFile(native.get(), &data)
                              : INVALID_HANDLE_VALUE;
            if (h != INVALID_HANDLE_VALUE) {
                FindClose(h);
                JixWinFindName(&data, index == 4, parts.get());
                if (parts.length() == start) {
                    JixWinFindName(&data, 0, parts.get());
                }
            } else if (IsDir(Attributes(prefix.value()))) {
                parts.append(e);
                upper = true;
            } else {
                ConvertLastError();
                code = CouldNotRead(interp, name);
            }
        }
        char *first = parts.value() + start;
        if (upper && *first >= 'a' && *first <= 'z') {
            *first = static_cast<char>(*first - 32);
        }
        parts.append("", 1);
    }
    if (code == JIX_OK) {
        const char **elements = reinterpret_cast<const char **>(
            Jix_Alloc(static_cast<unsigned>(sizeof(char *) * static_cast<size_t>(argc))));
        const char *p = parts.value();
        for (int i = 0; i < argc; i++) {
            elements[i] = p;
            p += strlen(p) + 1;
        }
        JixDString joined;
        Jix_JoinPath(argc, elements, joined.get());
        Jix_Free(reinterpret_cast<char *>(elements));
        *valuePtr = Jix_NewStringObj(joined.value(), joined.length());
    }
    Jix_Free(reinterpret_cast<char *>(argv));
    return code;
}

constexpr JixFileAttribute kAttributes[] = {
    {"-archive", GetBit, SetBit},  {"-hidden", GetBit, SetBit},
    {"-longname", GetName, nullptr}, {"-readonly", GetBit, SetBit},
    {"-shortname", GetName, nullptr}, {"-system", GetBit, SetBit},
    {nullptr, nullptr, nullptr},
};

} // namespace

extern "C" {

int JixpStat(const char *path, Jix_StatBuf *buf) {
    memset(buf, 0, sizeof(*buf));
    if (strpbrk(path, "?*") != nullptr) {
        Jix_SetErrno(JIX_ENOENT);
        return -1;
    }
    buf->nlink = 1;
    if (IsDeviceName(path)) {
        buf->dev = buf->rdev = -1;
        buf->mode = kModeDevice | 0x1A4;
        return 0;
    }
    Native native(path);
    if (!native) {
        return -1;
    }
    JixWinFindData data;
    WIN32_FIND_DATAA plain;
    memset(&plain, 0, sizeof plain);
    HANDLE h = jixWinProcs->findFirstFile(native.get(), &data);
    if (h != INVALID_HANDLE_VALUE) {
        FindClose(h);
        const bool wide = jixWinProcs->useWide;
        plain.dwFileAttributes = wide ? data.w.dwFileAttributes : data.a.dwFileAttributes;
        plain.ftCreationTime = wide ? data.w.ftCreationTime : data.a.ftCreationTime;
        plain.ftLastAccessTime = wide ? data.w.ftLastAccessTime : data.a.ftLastAccessTime;
        plain.ftLastWriteTime = wide ? data.w.ftLastWriteTime : data.a.ftLastWriteTime;
        plain.nFileSizeLow = wide ? data.w.nFileSizeLow : data.a.nFileSizeLow;
    } else {
        DWORD attrs = jixWinProcs->getFileAttributes(native.get());
        if (attrs == kBadAttributes) {
            Jix_SetErrno(JIX_ENOENT);
            return -1;
        }
        plain.dwFileAttributes = attrs;
    }
    buf->dev = buf->rdev = Device(path);
    DWORD attrs = plain.dwFileAttributes;
    int mode = (attrs & FILE_ATTRIBUTE_DIRECTORY) ? (kModeDirectory | 0x40) : kModeFile;
    mode |= (attrs & FILE_ATTRIBUTE_READONLY) ? 0x100 : 0x180;
    static const char *const kExec[] = {".exe", ".com", ".bat", ".pif", nullptr};
    if (ExtensionIn(path, kExec, true)) {
        mode |= 0x40;
    }
    mode |= (mode & 0x700) >> 3;
    mode |= (mode & 0x700) >> 6;
    /* Only the owner read bit is meant to reach the group and other places. */
    mode &= ~(0x18 | 0x03);
    buf->mode = static_cast<unsigned short>(mode);
    buf->size = plain.nFileSizeLow;
    buf->atime = UnixTime(plain.ftLastAccessTime);
    buf->mtime = UnixTime(plain.ftLastWriteTime);
    buf->ctime = UnixTime(plain.ftCreationTime);
    return 0;
}

int JixpLstat(const char *path, Jix_StatBuf *buf) { return JixpStat(path, buf); }

int JixpAccess(const char *path, int mode) {
    if (IsDeviceName(path)) {
        return 0;
    }
    Native native(path);
    if (!native) {
        return -1;
    }
    DWORD attrs = jixWinProcs->getFileAttributes(native.get());
    if (attrs == kBadAttributes) {
        ConvertLastError();
        return -1;
    }
    if ((mode & 2) && (attrs & FILE_ATTRIBUTE_READONLY)) {
        Jix_SetErrno(JIX_EACCES);
        return -1;
    }
    static const char *const kExec[] = {"exe", "com", "bat", nullptr};
    if ((mode & 1) && !(attrs & FILE_ATTRIBUTE_DIRECTORY) &&
        !ExtensionIn(path, kExec, false)) {
        Jix_SetErrno(JIX_EACCES);
        return -1;
    }
    return 0;
}

int JixpIsOwned(const char *) { return 1; }

const char *JixpReadLink(const char *, Jix_DString *) {
    Jix_SetErrno(JIX_EINVAL);
    return nullptr;
}

int JixpRenameFile(const char *src, const char *dst) {
    if (RefuseDevice(src) || RefuseDevice(dst)) {
        return JIX_ERROR;
    }
    if (Move(src, dst)) {
        return JIX_OK;
    }
    ConvertLastError();
    int err = Jix_GetErrno();
    DWORD srcAttrs = Attributes(src);
    DWORD dstAttrs = Attributes(dst);
    srcAttrs = srcAttrs == kBadAttributes ? 0 : srcAttrs;
    dstAttrs = dstAttrs == kBadAttributes ? 0 : dstAttrs;
    if (err == JIX_EBADF) {
        err = JIX_EACCES;
    }
    Jix_SetErrno(err);
    if (err == JIX_EACCES) {
        DecodeAccessError(src, dst, srcAttrs);
        return JIX_ERROR;
    }
    if (err != JIX_EEXIST) {
        return JIX_ERROR;
    }
    bool srcDir = srcAttrs & FILE_ATTRIBUTE_DIRECTORY;
    bool dstDir = dstAttrs & FILE_ATTRIBUTE_DIRECTORY;
    if (srcDir && dstDir) {
        return RenameOverDirectory(src, dst, srcAttrs, dstAttrs);
    }
    if (srcDir != dstDir) {
        Jix_SetErrno(srcDir ? JIX_ENOTDIR : JIX_EISDIR);
        return JIX_ERROR;
    }
    return RenameOverFile(src, dst, srcAttrs);
}

int JixpCopyFile(const char *src, const char *dst) { return CopyOne(src, dst); }

int JixpDeleteFile(const char *path) { return DeleteOne(path); }

int JixpCreateDirectory(const char *path) {
    if (RefuseDevice(path)) {
        return JIX_ERROR;
    }
    Native native(path);
    if (!native) {
        return JIX_ERROR;
    }
    return jixWinProcs->createDirectory(native.get()) ? JIX_OK : Fail();
}

int JixpCopyDirectory(const char *src, const char *dst, Jix_DString *errorPtr) {
    JixDString s, d;
    if (LowerFullPaths(src, dst, s.get(), d.get()) && Inside(s.value(), d.value())) {
        Jix_SetErrno(JIX_EINVAL);
        NameFailure(errorPtr, dst);
        return JIX_ERROR;
    }
    JixDString srcPath, dstPath;
    srcPath.append(src);
    dstPath.append(dst);
    Walk walk{true, errorPtr};
    return walk.Visit(srcPath.get(), dstPath.get());
}

int JixpRemoveDirectory(const char *path, int recursive, Jix_DString *errorPtr) {
    if (RemoveOnce(path) == JIX_OK) {
        return JIX_OK;
    }
    if (recursive && Jix_GetErrno() == JIX_EEXIST) {
        JixDString srcPath, unused;
        srcPath.append(path);
        Walk walk{false, errorPtr};
        return walk.Visit(srcPath.get(), unused.get());
    }
    NameFailure(errorPtr, path);
    return JIX_ERROR;
}

int JixpChdir(const char *path) {
    Native native(path);
    if (!native) {
        return -1;
    }
    if (!jixWinProcs->setCurrentDirectory(native.get())) {
        ConvertLastError();
        return -1;
    }
    return 0;
}

const char *JixpGetCwd(Jix_Interp *interp, Jix_DString *dsPtr) {
    JixDString cwd;
    if (jixWinProcs->getCurrentDirectory(cwd.get()) == 0) {
        ConvertLastError();
        if (interp != nullptr) {
            Jix_AppendResult(interp, "error getting working directory name: ",
                             Jix_PosixError(interp), nullptr);
        }
        return nullptr;
    }
    const char *text = cwd.value();
    if (text[0] != '\0' && text[1] == ':' && text[2] == '\\' && text[3] == '\\') {
        text += 2;
    }
    int start = Jix_DStringLength(dsPtr);
    Jix_DStringAppend(dsPtr, text, -1);
    for (char *p = Jix_DStringValue(dsPtr) + start; *p != '\0'; p++) {
        if (*p == '\\') {
            *p = '/';
        }
    }
    return Jix_DStringValue(dsPtr);
}

int JixpListVolumes(Jix_Interp *interp) {
    char buffer[160];
    DWORD n = GetLogicalDriveStringsA(sizeof buffer, buffer);
    if (n != 0 && n < sizeof buffer) {
        for (char *p = buffer; *p != '\0'; p += strlen(p) + 1) {
            char root[4] = {p[0], ':', '/', '\0'};
            Jix_AppendElement(interp, root);
        }
        return JIX_OK;
    }
    for (char letter = 'a'; letter <= 'z'; letter++) {
        char root[4] = {letter, ':', '/', '\0'};
        char native[4] = {letter, ':', '\\', '\0'};
        if (GetVolumeInformationA(native, nullptr, 0, nullptr, nullptr, nullptr,
                                  nullptr, 0) ||
            GetLastError() == ERROR_NOT_READY) {
            Jix_AppendElement(interp, root);
        }
    }
    return JIX_OK;
}

const JixFileAttribute *JixpFileAttributes(void) { return kAttributes; }

} // extern "C"
