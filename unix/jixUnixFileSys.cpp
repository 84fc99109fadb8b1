/*
 * jixUnixFileSys.cpp --
 *
 *	The POSIX file-system calls beneath the channel and file layers:
 *	stat, access and listing a directory, and the conversion every name
 *	makes on its way to the system. Names arrive in UTF-8, in the native
 *	form Jix_TranslateFileName gives them; each one is converted to the
 *	system encoding by JixUnixNativeName before the call, and names the
 *	system hands back are converted the other way, so that whichever
 *	call a name goes through, it reaches the same file.
 */

#include "io/jixIOInt.h"

#include <dirent.h>
#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {

const char *JixUnixNativeName(const char *name, Jix_DString *dsPtr) {
    return Jix_UtfToExternalDString(nullptr, name, -1, dsPtr);
}

const char *JixUnixNativeToUtf(const char *native, Jix_DString *dsPtr) {
    return Jix_ExternalToUtfDString(nullptr, native, -1, dsPtr);
}

int JixpStat(const char *path, Jix_StatBuf *buf) {
    Jix_DString ds;
    struct stat st;
    int result = stat(JixUnixNativeName(path, &ds), &st);
    int err = errno;
    Jix_DStringFree(&ds);
    if (result != 0) {
        Jix_SetErrno(JixUnixErrnoToPosix(err));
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

int JixpAccess(const char *path, int mode) {
    Jix_DString ds;
    int result = access(JixUnixNativeName(path, &ds), mode);
    int err = errno;
    Jix_DStringFree(&ds);
    if (result != 0) {
        Jix_SetErrno(JixUnixErrnoToPosix(err));
        return -1;
    }
    return 0;
}

void JixpListDirectory(const char *dir, JixpDirEntryProc *proc,
                       ClientData clientData) {
    Jix_DString ds;
    DIR *dirPtr = opendir(JixUnixNativeName(dir, &ds));
    Jix_DStringFree(&ds);
    if (dirPtr == nullptr) {
        return;
    }
    while (struct dirent *entryPtr = readdir(dirPtr)) {
        proc(clientData, JixUnixNativeToUtf(entryPtr->d_name, &ds));
        Jix_DStringFree(&ds);
    }
    closedir(dirPtr);
}

} // extern "C"
