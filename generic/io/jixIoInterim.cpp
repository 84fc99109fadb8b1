/*
 * jixIoInterim.cpp --
 *
 *	Stopgaps for services the channel layer calls but other parts of the
 *	core provide: native file names, the platform's stat and access,
 *	command pipelines, and the Windows character form of names. On ELF
 *	each is a weak definition, so the real one replaces it as soon as it
 *	is linked in. PE links cannot resolve a weak definition from another
 *	object, so there they are plain definitions: a "multiple definition"
 *	error from the Windows build means the real one has arrived and its
 *	stopgap here must go. The file goes once all of them exist.
 */

#include "io/jixIOInt.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#ifdef _WIN32
#define JIX_STOPGAP
#else
#define JIX_STOPGAP __attribute__((weak))
#endif

namespace {

void SetErrnoFromRuntime() {
#ifdef _WIN32
    Jix_SetErrno(errno);
#else
    Jix_SetErrno(JixUnixErrnoToPosix(errno));
#endif
}

} // namespace

extern "C" {

/* "~" and "~/..." expand to $HOME; separators become native. */
JIX_STOPGAP char *Jix_TranslateFileName(Jix_Interp *interp, const char *name,
                                        Jix_DString *bufferPtr) {
    Jix_DStringInit(bufferPtr);
    if (name[0] == '~') {
        if (name[1] != '\0' && name[1] != '/' && name[1] != '\\') {
            if (interp != nullptr) {
                const char *end = strpbrk(name, "/\\");
                Jix_DString user;
                Jix_DStringInit(&user);
                Jix_DStringAppend(&user, name + 1,
                                  end ? static_cast<int>(end - name - 1) : -1);
                Jix_AppendResult(interp, "user \"", Jix_DStringValue(&user),
                                 "\" doesn't exist", nullptr);
                Jix_DStringFree(&user);
            }
            return nullptr;
        }
        const char *home = getenv("HOME");
        if (home == nullptr) {
            if (interp != nullptr) {
                Jix_AppendResult(interp, "couldn't find HOME environment "
                                         "variable to expand path",
                                 nullptr);
            }
            return nullptr;
        }
        Jix_DStringAppend(bufferPtr, home, -1);
        name++;
    }
    Jix_DStringAppend(bufferPtr, name, -1);
#ifdef _WIN32
    for (char *p = Jix_DStringValue(bufferPtr); *p != '\0'; p++) {
        if (*p == '/') {
            *p = '\\';
        }
    }
#endif
    return Jix_DStringValue(bufferPtr);
}

JIX_STOPGAP int JixpStat(const char *path, Jix_StatBuf *buf) {
#ifdef _WIN32
    if (strpbrk(path, "?*") != nullptr) {
        Jix_SetErrno(JIX_ENOENT);
        return -1;
    }
#endif
    struct stat st;
    if (stat(path, &st) != 0) {
        SetErrnoFromRuntime();
        return -1;
    }
    memset(buf, 0, sizeof(*buf));
    buf->dev = static_cast<int>(st.st_dev);
    buf->mode = static_cast<unsigned short>(st.st_mode);
    buf->nlink = static_cast<short>(st.st_nlink);
    buf->rdev = static_cast<int>(st.st_rdev);
    buf->size = static_cast<unsigned int>(st.st_size);
    buf->atime = static_cast<int>(st.st_atime);
    buf->mtime = static_cast<int>(st.st_mtime);
    buf->ctime = static_cast<int>(st.st_ctime);
    return 0;
}

JIX_STOPGAP int JixpAccess(const char *path, int mode) {
    if (access(path, mode) != 0) {
        SetErrnoFromRuntime();
        return -1;
    }
    return 0;
}

JIX_STOPGAP Jix_Channel Jix_OpenCommandChannel(Jix_Interp *interp, int,
                                               const char **, int) {
    if (interp != nullptr) {
        Jix_AppendResult(interp, "command pipelines are not available",
                         nullptr);
    }
    return nullptr;
}

#ifdef _WIN32
JIX_STOPGAP char *Jix_WinUtfToTChar(const char *string, int len,
                                    Jix_DString *dsPtr) {
    return Jix_UtfToExternalDString(nullptr, string, len, dsPtr);
}
#endif

} // extern "C"
