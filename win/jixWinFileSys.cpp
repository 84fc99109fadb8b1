/*
 * jixWinFileSys.cpp --
 *
 *	The Windows file-system calls beneath the channel and file layers:
 *	stat, access and listing a directory. Names arrive in UTF-8, in the
 *	native form Jix_TranslateFileName gives them, and go to Windows
 *	through the system interfaces table after Jix_WinUtfToTChar, as every
 *	name does; names Windows hands back come through Jix_WinTCharToUtf.
 *	Failures are POSIX error numbers.
 */

#include "jixWinInt.h"

#include <ctype.h>
#include <string.h>
#include <time.h>

namespace {

/* Holds a name converted for the system interfaces. */
class NativeName {
  public:
    explicit NativeName(const char *name) {
        value_ = Jix_WinUtfToTChar(name, -1, &ds_);
    }
    ~NativeName() { Jix_DStringFree(&ds_); }
    NativeName(const NativeName &) = delete;
    NativeName &operator=(const NativeName &) = delete;
    const void *get() const { return value_; }

  private:
    Jix_DString ds_;
    const char *value_;
};

/* Case-insensitive comparison of an extension with a lower-case one. */
bool ExtensionIs(const char *ext, const char *wanted) {
    for (; *ext != '\0' && *wanted != '\0'; ext++, wanted++) {
        if (tolower(static_cast<unsigned char>(*ext)) != *wanted) {
            return false;
        }
    }
    return *ext == *wanted;
}

bool ExtensionIn(const char *path, const char *const *extensions) {
    const char *ext = strrchr(path, '.');
    if (ext == nullptr) {
        return false;
    }
    for (; *extensions != nullptr; extensions++) {
        if (ExtensionIs(ext, *extensions)) {
            return true;
        }
    }
    return false;
}

/* Seconds since 1970 of a file time, read as local time; 0 if it fails. */
int UnixTime(const FILETIME &fileTime) {
    FILETIME local;
    SYSTEMTIME st;
    if (!FileTimeToLocalFileTime(&fileTime, &local) ||
        !FileTimeToSystemTime(&local, &st)) {
        return 0;
    }
    struct tm tm = {};
    tm.tm_year = st.wYear - 1900;
    tm.tm_mon = st.wMonth - 1;
    tm.tm_mday = st.wDay;
    tm.tm_hour = st.wHour;
    tm.tm_min = st.wMinute;
    tm.tm_sec = st.wSecond;
    tm.tm_isdst = -1;
    return static_cast<int>(_mktime64(&tm));
}

/*
 * The device of a name: the volume serial number for a UNC path, the
 * drive number for a drive path, -1 otherwise.
 */
int DeviceOf(const void *native) {
    char buffer[kJixWinPathBytes];
    DWORD length = jixWinProcs->getFullPathNameProc(native, buffer);
    if (length == 0 || length >= MAX_PATH) {
        return -1;
    }
    Jix_DString full;
    const char *path = Jix_WinTCharToUtf(buffer, -1, &full);
    int dev = -1;
    if (path[0] == '\\' && path[1] == '\\') {
        /* The root is up to and including the fourth backslash. */
        const char *p = path + 2;
        for (int seen = 2; *p != '\0' && seen < 4; p++) {
            if (*p == '\\') {
                seen++;
            }
        }
        Jix_DString root;
        Jix_DStringInit(&root);
        Jix_DStringAppend(&root, path, static_cast<int>(p - path));
        if (p[-1] != '\\') {
            Jix_DStringAppend(&root, "\\", 1);
        }
        DWORD serial;
        NativeName nativeRoot(Jix_DStringValue(&root));
        if (jixWinProcs->getVolumeSerialProc(nativeRoot.get(), &serial)) {
            dev = static_cast<int>(serial);
        }
        Jix_DStringFree(&root);
    } else if (path[0] != '\0' && path[1] == ':') {
        dev = tolower(static_cast<unsigned char>(path[0])) - 'a';
    }
    Jix_DStringFree(&full);
    return dev;
}

unsigned short ModeOf(const char *path, DWORD attributes) {
    static const char *const executables[] = {".exe", ".com", ".bat", ".pif",
                                              nullptr};
    unsigned mode = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? 0x4040 : 0x8000;
    mode |= (attributes & FILE_ATTRIBUTE_READONLY) ? 0x100 : 0x180;
    if (ExtensionIn(path, executables)) {
        mode |= 0x40;
    }
    /* Only the owner's read bit is copied to the group and to others. */
    mode |= (mode & 0x700) >> 3;
    mode |= (mode & 0x700) >> 6;
    return static_cast<unsigned short>(mode);
}

} // namespace

extern "C" {

int JixpStat(const char *path, Jix_StatBuf *buf) {
    if (strpbrk(path, "?*") != nullptr) {
        Jix_SetErrno(JIX_ENOENT);
        return -1;
    }
    NativeName native(path);
    JixWinFindData data;
    HANDLE handle = jixWinProcs->findFirstFileProc(native.get(), &data);
    if (handle != INVALID_HANDLE_VALUE) {
        FindClose(handle);
    } else {
        /* Roots, for instance, are found only this way. */
        DWORD attributes = jixWinProcs->getFileAttributesProc(native.get());
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            Jix_SetErrno(JIX_ENOENT);
            return -1;
        }
        memset(&data, 0, sizeof(data));
        data.a.dwFileAttributes = attributes;
    }
    memset(buf, 0, sizeof(*buf));
    buf->dev = buf->rdev = DeviceOf(native.get());
    buf->mode = ModeOf(path, data.a.dwFileAttributes);
    buf->nlink = 1;
    buf->size = data.a.nFileSizeLow;
    buf->atime = UnixTime(data.a.ftLastAccessTime);
    buf->mtime = UnixTime(data.a.ftLastWriteTime);
    buf->ctime = UnixTime(data.a.ftCreationTime);
    return 0;
}

int JixpAccess(const char *path, int mode) {
    static const char *const executables[] = {".exe", ".com", ".bat",
                                              nullptr};
    NativeName native(path);
    DWORD attributes = jixWinProcs->getFileAttributesProc(native.get());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        JixWinConvertError(GetLastError());
        return -1;
    }
    if ((mode & 2) && (attributes & FILE_ATTRIBUTE_READONLY)) {
        Jix_SetErrno(JIX_EACCES);
        return -1;
    }
    if ((mode & 1) && !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
        !ExtensionIn(path, executables)) {
        Jix_SetErrno(JIX_EACCES);
        return -1;
    }
    return 0;
}

void JixpListDirectory(const char *dir, JixpDirEntryProc *proc,
                       ClientData clientData) {
    Jix_DString pattern;
    Jix_DStringInit(&pattern);
    Jix_DStringAppend(&pattern, dir, -1);
    Jix_DStringAppend(&pattern, "\\*", 2);
    NativeName native(Jix_DStringValue(&pattern));
    Jix_DStringFree(&pattern);
    JixWinFindData data;
    HANDLE handle = jixWinProcs->findFirstFileProc(native.get(), &data);
    if (handle == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        Jix_DString name;
        Jix_WinTCharToUtf(
            static_cast<const char *>(jixWinProcs->foundNameProc(&data)), -1,
            &name);
        proc(clientData, Jix_DStringValue(&name));
        Jix_DStringFree(&name);
    } while (jixWinProcs->findNextFileProc(handle, &data));
    FindClose(handle);
}

} // extern "C"
