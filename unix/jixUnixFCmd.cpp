/*
 * jixUnixFCmd.cpp --
 *
 *	The POSIX file-system operations beneath the file, cd and pwd
 *	commands: stat and access, rename, copy and delete, directory trees,
 *	the working directory, the one volume "/", symbolic links, and the
 *	attributes -group, -owner and -permissions.
 *
 *	Invariants that keep data safe:
 *	- A file is copied to a temporary name beside the target and renamed
 *	  over it only when complete, so a failed or refused copy never
 *	  truncates the target, and copying a file onto itself is refused
 *	  (EINVAL) before anything is opened for writing.
 *	- Tree walks use lstat: a symbolic link is copied or removed as a
 *	  link, never followed out of the tree.
 *	- A directory is never copied into itself or one of its descendants.
 */

#include "jixUnixInt.h"
#include "jixUnixFileInt.h"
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

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <limits.h>
#include <pwd.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void FillStat(const struct stat &st, Jix_StatBuf *buf) {
    buf->dev = static_cast<int>(st.st_dev);
    buf->ino = static_cast<unsigned short>(st.st_ino);
    buf->mode = static_cast<unsigned short>(st.st_mode);
    buf->nlink = static_cast<short>(st.st_nlink);
    buf->uid = static_cast<short>(st.st_uid);
    buf->gid = static_cast<short>(st.st_gid);
    buf->rdev = static_cast<int>(st.st_rdev);
    buf->size = static_cast<unsigned int>(st.st_size);
    buf->atime = static_cast<int>(st.st_atime);
    buf->mtime = static_cast<int>(st.st_mtime);
    buf->ctime = static_cast<int>(st.st_ctime);
}

/* Runs a system call on the native form of one name; -1 sets the errno. */
template <typename Call> int OnName(const char *path, Call call) {
    JixDString native;
    if (JixUnixNativeName(path, native.get()) == nullptr) {
        return -1;
    }
    if (call(native.value()) != 0) {
        JixUnixSetErrno();
        return -1;
    }
    return 0;
}

int AsCode(int rc) { return rc == 0 ? JIX_OK : JIX_ERROR; }

struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0) {
            close(fd);
        }
    }
};

/* Copies the data of one open file to another; 0 or -1 with errno. */
int CopyData(int in, int out) {
    static char buffer[64 * 1024];
    for (;;) {
        ssize_t n = read(in, buffer, sizeof buffer);
        if (n == 0) {
            return 0;
        }
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        for (ssize_t done = 0; done < n;) {
            ssize_t w = write(out, buffer + done, static_cast<size_t>(n - done));
            if (w < 0 && errno != EINTR) {
                return -1;
            }
            done += w > 0 ? w : 0;
        }
    }
}

/* A regular file's data and mode into a new file at dst (which must not exist). */
int CopyRegular(const char *src, const char *dst, const struct stat &st) {
    Fd in{open(src, O_RDONLY | O_CLOEXEC)};
    if (in.fd < 0) {
        return -1;
    }
    Fd out{open(dst, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)};
    if (out.fd < 0) {
        return -1;
    }
    if (CopyData(in.fd, out.fd) != 0 ||
        fchmod(out.fd, st.st_mode & 07777) != 0) {
        int saved = errno;
        unlink(dst);
        errno = saved;
        return -1;
    }
    return 0;
}

/* One entry that is not a directory, by its type (native names). */
int CopyEntry(const char *src, const char *dst, const struct stat &st) {
    if (S_ISREG(st.st_mode)) {
        return CopyRegular(src, dst, st);
    }
    if (S_ISLNK(st.st_mode)) {
        char target[PATH_MAX + 1];
        ssize_t n = readlink(src, target, PATH_MAX);
        if (n < 0) {
            return -1;
        }
        target[n] = '\0';
        return symlink(target, dst);
    }
    return mknod(dst, st.st_mode, st.st_rdev);
}

/* The directory part of a native path ("." when there is none). */
void DirectoryOf(const char *path, Jix_DString *dsPtr) {
    const char *slash = strrchr(path, '/');
    if (slash == nullptr) {
        Jix_DStringAppend(dsPtr, ".", 1);
    } else {
        Jix_DStringAppend(dsPtr, path, slash == path ? 1 : static_cast<int>(slash - path));
    }
}

/* Whether dst (not yet existing) would lie inside the directory src. */
bool InsideItself(const char *src, const char *dst) {
    char realSrc[PATH_MAX], realParent[PATH_MAX];
    JixDString parent;
    DirectoryOf(dst, parent.get());
    if (realpath(src, realSrc) == nullptr ||
        realpath(parent.value(), realParent) == nullptr) {
        return false;
    }
    size_t n = strlen(realSrc);
    if (strcmp(realSrc, "/") == 0) {
        return true;
    }
    return strncmp(realParent, realSrc, n) == 0 &&
           (realParent[n] == '\0' || realParent[n] == '/');
}

/*
 * The tree walk of copy and removal, on native paths held in dynamic
 * strings that it extends and restores. Failure leaves the failing path.
 */
struct Walk {
    bool copy;
    Jix_DString *errorPtr;

    int Fail(Jix_DString *pathPtr) {
        JixUnixSetErrno();
        if (errorPtr != nullptr) {
            Jix_DStringSetLength(errorPtr, 0);
            Jix_ExternalToUtfDString(nullptr, Jix_DStringValue(pathPtr), -1,
                                     errorPtr);
        }
        return JIX_ERROR;
    }

    int Visit(Jix_DString *srcPtr, Jix_DString *dstPtr) {
        struct stat st;
        if (lstat(Jix_DStringValue(srcPtr), &st) != 0) {
            return Fail(srcPtr);
        }
        if (!S_ISDIR(st.st_mode)) {
            if (copy) {
                return CopyEntry(Jix_DStringValue(srcPtr), Jix_DStringValue(dstPtr),
                                 st) == 0
                           ? JIX_OK
                           : Fail(dstPtr);
            }
            return unlink(Jix_DStringValue(srcPtr)) == 0 ? JIX_OK : Fail(srcPtr);
        }
        if (copy && mkdir(Jix_DStringValue(dstPtr), 0700) != 0) {
            return Fail(dstPtr);
        }
        if (!copy && access(Jix_DStringValue(srcPtr), W_OK | X_OK) != 0) {
            /* Entries of a read-only directory can only go once it is writable. */
            chmod(Jix_DStringValue(srcPtr), (st.st_mode & 07777) | 0700);
        }
        if (WalkEntries(srcPtr, dstPtr) != JIX_OK) {
            return JIX_ERROR;
        }
        if (copy) {
            return chmod(Jix_DStringValue(dstPtr), st.st_mode & 07777) == 0
                       ? JIX_OK
                       : Fail(dstPtr);
        }
        return rmdir(Jix_DStringValue(srcPtr)) == 0 ? JIX_OK : Fail(srcPtr);
    }

    int WalkEntries(Jix_DString *srcPtr, Jix_DString *dstPtr) {
        DIR *dir = opendir(Jix_DStringValue(srcPtr));
        if (dir == nullptr) {
            return Fail(srcPtr);
        }
        int srcLength = Jix_DStringLength(srcPtr);
        int dstLength = Jix_DStringLength(dstPtr);
        Jix_DStringAppend(srcPtr, "/", 1);
        Jix_DStringAppend(dstPtr, "/", 1);
        int code = JIX_OK;
        struct dirent *entry;
        while (code == JIX_OK && (entry = readdir(dir)) != nullptr) {
            if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) {
                continue;
            }
            Jix_DStringAppend(srcPtr, entry->d_name, -1);
            Jix_DStringAppend(dstPtr, entry->d_name, -1);
            code = Visit(srcPtr, dstPtr);
            Jix_DStringSetLength(srcPtr, srcLength + 1);
            Jix_DStringSetLength(dstPtr, dstLength + 1);
        }
        closedir(dir);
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

const char *OwnerName(uid_t uid, char *buf, size_t size) {
    struct passwd *pw = getpwuid(uid);
    if (pw != nullptr) {
        return pw->pw_name;
    }
    snprintf(buf, size, "%u", static_cast<unsigned>(uid));
    return buf;
}

const char *GroupName(gid_t gid, char *buf, size_t size) {
    struct group *gr = getgrgid(gid);
    if (gr != nullptr) {
        return gr->gr_name;
    }
    snprintf(buf, size, "%u", static_cast<unsigned>(gid));
    return buf;
}

int AttrError(Jix_Interp *interp, const char *name) {
    JixUnixSetErrno();
    Jix_ResetResult(interp);
    Jix_AppendResult(interp, "could not read \"", name, "\": ",
                     Jix_PosixError(interp), nullptr);
    return JIX_ERROR;
}

int StatForAttr(Jix_Interp *interp, const char *name, struct stat *st) {
    JixDString native;
    if (JixUnixNativeName(name, native.get()) == nullptr) {
        return AttrError(interp, name);
    }
    return stat(native.value(), st) == 0 ? JIX_OK : AttrError(interp, name);
}

int GetAttr(Jix_Interp *interp, int index, const char *name, Jix_Obj **valuePtr) {
    struct stat st;
    if (StatForAttr(interp, name, &st) != JIX_OK) {
        return JIX_ERROR;
    }
    char buf[32];
    const char *text = buf;
    if (index == 0) {
        text = GroupName(st.st_gid, buf, sizeof buf);
    } else if (index == 1) {
        text = OwnerName(st.st_uid, buf, sizeof buf);
    } else {
        snprintf(buf, sizeof buf, "%05o", static_cast<unsigned>(st.st_mode & 07777));
    }
    *valuePtr = Jix_NewStringObj(text, -1);
    return JIX_OK;
}

/* A user or group given by name or number; false when it is neither. */
bool IdOf(int index, const char *text, unsigned *idPtr) {
    char *end;
    unsigned long n = strtoul(text, &end, 10);
    if (*text != '\0' && *end == '\0') {
        *idPtr = static_cast<unsigned>(n);
        return true;
    }
    if (index == 0) {
        struct group *gr = getgrnam(text);
        *idPtr = gr != nullptr ? gr->gr_gid : 0;
        return gr != nullptr;
    }
    struct passwd *pw = getpwnam(text);
    *idPtr = pw != nullptr ? pw->pw_uid : 0;
    return pw != nullptr;
}

int SetAttr(Jix_Interp *interp, int index, const char *name, Jix_Obj *valuePtr) {
    JixDString native;
    if (JixUnixNativeName(name, native.get()) == nullptr) {
        return AttrError(interp, name);
    }
    if (index == 2) {
        int mode;
        if (Jix_GetIntFromObj(interp, valuePtr, &mode) != JIX_OK) {
            return JIX_ERROR;
        }
        return chmod(native.value(), static_cast<mode_t>(mode & 07777)) == 0
                   ? JIX_OK
                   : AttrError(interp, name);
    }
    unsigned id;
    const char *text = Jix_GetString(valuePtr);
    if (!IdOf(index, text, &id)) {
        Jix_ResetResult(interp);
        Jix_AppendResult(interp, "could not set ", index == 0 ? "group" : "owner",
                         " of \"", name, "\": no such ",
                         index == 0 ? "group" : "user", " \"", text, "\"", nullptr);
        return JIX_ERROR;
    }
    int rc = index == 0 ? chown(native.value(), static_cast<uid_t>(-1), id)
                        : chown(native.value(), id, static_cast<gid_t>(-1));
    return rc == 0 ? JIX_OK : AttrError(interp, name);
}

constexpr JixFileAttribute kAttributes[] = {
    {"-group", GetAttr, SetAttr},
    {"-owner", GetAttr, SetAttr},
    {"-permissions", GetAttr, SetAttr},
    {nullptr, nullptr, nullptr},
};

} // namespace

extern "C" {

int JixpStat(const char *path, Jix_StatBuf *buf) {
    struct stat st;
    if (OnName(path, [&](const char *n) { return stat(n, &st); }) != 0) {
        return -1;
    }
    FillStat(st, buf);
    return 0;
}

int JixpLstat(const char *path, Jix_StatBuf *buf) {
    struct stat st;
    if (OnName(path, [&](const char *n) { return lstat(n, &st); }) != 0) {
        return -1;
    }
    FillStat(st, buf);
    return 0;
}

int JixpAccess(const char *path, int mode) {
    return OnName(path, [&](const char *n) { return access(n, mode); });
}

int JixpIsOwned(const char *path) {
    struct stat st;
    return OnName(path, [&](const char *n) { return stat(n, &st); }) == 0 &&
           st.st_uid == geteuid();
}

const char *JixpReadLink(const char *path, Jix_DString *dsPtr) {
    char target[PATH_MAX + 1];
    ssize_t n = -1;
    if (OnName(path, [&](const char *name) {
            n = readlink(name, target, PATH_MAX);
            return n < 0 ? -1 : 0;
        }) != 0) {
        return nullptr;
    }
    Jix_DStringSetLength(dsPtr, 0);
    JixDString utf;
    Jix_ExternalToUtfDString(nullptr, target, static_cast<int>(n), utf.get());
    Jix_DStringAppend(dsPtr, utf.value(), utf.length());
    return Jix_DStringValue(dsPtr);
}

int JixpRenameFile(const char *src, const char *dst) {
    JixDString nativeSrc;
    if (JixUnixNativeName(src, nativeSrc.get()) == nullptr) {
        return JIX_ERROR;
    }
    int rc = OnName(dst, [&](const char *n) { return rename(nativeSrc.value(), n); });
    if (rc != 0 && Jix_GetErrno() == JIX_ENOTEMPTY) {
        Jix_SetErrno(JIX_EEXIST);
    }
    return AsCode(rc);
}

int JixpCopyFile(const char *src, const char *dst) {
    JixDString nativeSrc, nativeDst;
    if (JixUnixNativeName(src, nativeSrc.get()) == nullptr ||
        JixUnixNativeName(dst, nativeDst.get()) == nullptr) {
        return JIX_ERROR;
    }
    struct stat in, out;
    if (lstat(nativeSrc.value(), &in) != 0) {
        JixUnixSetErrno();
        return JIX_ERROR;
    }
    if (stat(nativeDst.value(), &out) == 0) {
        if (S_ISDIR(out.st_mode)) {
            Jix_SetErrno(JIX_EISDIR);
            return JIX_ERROR;
        }
        if (out.st_dev == in.st_dev && out.st_ino == in.st_ino) {
            Jix_SetErrno(JIX_EINVAL);
            return JIX_ERROR;
        }
    }
    /* Written beside the target, then renamed over it in one step. */
    JixDString temp;
    temp.append(nativeDst.value(), nativeDst.length());
    temp.append(".jixXXXXXX");
    int fd = mkstemp(temp.value());
    if (fd < 0) {
        JixUnixSetErrno();
        return JIX_ERROR;
    }
    close(fd);
    unlink(temp.value());
    if (CopyEntry(nativeSrc.value(), temp.value(), in) != 0 ||
        rename(temp.value(), nativeDst.value()) != 0) {
        JixUnixSetErrno();
        int saved = Jix_GetErrno();
        unlink(temp.value());
        Jix_SetErrno(saved);
        return JIX_ERROR;
    }
    return JIX_OK;
}

int JixpDeleteFile(const char *path) {
    int rc = OnName(path, [](const char *n) { return unlink(n); });
    if (rc != 0 && Jix_GetErrno() == JIX_EPERM) {
        /* Linux refuses to unlink a directory with EISDIR or EPERM. */
        Jix_StatBuf buf;
        if (JixpLstat(path, &buf) == 0 && (buf.mode & 0xF000) == 0x4000) {
            Jix_SetErrno(JIX_EISDIR);
        } else {
            Jix_SetErrno(JIX_EPERM);
        }
    }
    return AsCode(rc);
}

int JixpCreateDirectory(const char *path) {
    return AsCode(OnName(path, [](const char *n) { return mkdir(n, 0777); }));
}

int JixpCopyDirectory(const char *src, const char *dst, Jix_DString *errorPtr) {
    JixDString nativeSrc, nativeDst;
    if (JixUnixNativeName(src, nativeSrc.get()) == nullptr) {
        NameFailure(errorPtr, src);
        return JIX_ERROR;
    }
    if (JixUnixNativeName(dst, nativeDst.get()) == nullptr) {
        NameFailure(errorPtr, dst);
        return JIX_ERROR;
    }
    if (InsideItself(nativeSrc.value(), nativeDst.value())) {
        Jix_SetErrno(JIX_EINVAL);
        NameFailure(errorPtr, dst);
        return JIX_ERROR;
    }
    Walk walk{true, errorPtr};
    return walk.Visit(nativeSrc.get(), nativeDst.get());
}

int JixpRemoveDirectory(const char *path, int recursive, Jix_DString *errorPtr) {
    JixDString native;
    if (JixUnixNativeName(path, native.get()) == nullptr) {
        NameFailure(errorPtr, path);
        return JIX_ERROR;
    }
    if (rmdir(native.value()) == 0) {
        return JIX_OK;
    }
    JixUnixSetErrno();
    if (Jix_GetErrno() == JIX_ENOTEMPTY) {
        Jix_SetErrno(JIX_EEXIST);
    }
    if (recursive && Jix_GetErrno() == JIX_EEXIST) {
        JixDString unused;
        Walk walk{false, errorPtr};
        return walk.Visit(native.get(), unused.get());
    }
    NameFailure(errorPtr, path);
    return JIX_ERROR;
}

int JixpChdir(const char *path) {
    return OnName(path, [](const char *n) { return chdir(n); });
}

const char *JixpGetCwd(Jix_Interp *interp, Jix_DString *dsPtr) {
    char buffer[PATH_MAX + 1];
    if (getcwd(buffer, sizeof buffer) == nullptr) {
        JixUnixSetErrno();
        if (interp != nullptr) {
            Jix_AppendResult(interp, "error getting working directory name: ",
                             Jix_PosixError(interp), nullptr);
        }
        return nullptr;
    }
    JixDString utf;
    Jix_ExternalToUtfDString(nullptr, buffer, -1, utf.get());
    Jix_DStringAppend(dsPtr, utf.value(), utf.length());
    return Jix_DStringValue(dsPtr);
}

int JixpListVolumes(Jix_Interp *interp) {
    Jix_AppendElement(interp, "/");
    return JIX_OK;
}

const JixFileAttribute *JixpFileAttributes(void) { return kAttributes; }

} // extern "C"
