/*
 * jixUnixFileName.cpp --
 *
 *	The POSIX side of file names: the name rules of this build, the
 *	conversion of names to and from the system's form (every name handed
 *	to the system goes through JixUnixNativeName), home directories from
 *	the password database, directory listing for glob (case-sensitive)
 *	and for the channel layer's JixpListDirectory, and
 *	the process environment (names are case-sensitive; glibc's putenv
 *	keeps the string it is given, so jixEnv.cpp's owned-string list is in
 *	use here).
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
#include <pwd.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

extern char **environ;

namespace {

/* "." and ".." and other dot names only for patterns that ask for them. */
bool DotAllowed(const char *entry, const char *pattern) {
    return entry[0] != '.' || pattern[0] == '.' ||
           (pattern[0] == '\\' && pattern[1] == '.');
}

bool EntryIsDirectory(const struct dirent *entry, const char *path) {
    if (entry->d_type == DT_DIR) {
        return true;
    }
    if (entry->d_type != DT_UNKNOWN && entry->d_type != DT_LNK) {
        return false;
    }
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

/* Closes a directory stream on every way out. */
struct DirHolder {
    DIR *dir;
    ~DirHolder() {
        if (dir != nullptr) {
            closedir(dir);
        }
    }
};

} // namespace

extern "C" {

int JixpPathRules(void) { return JIX_PATH_RULES_POSIX; }

void JixUnixSetErrno(void) { Jix_SetErrno(JixUnixErrnoToPosix(errno)); }

const char *JixUnixNativeName(const char *name, Jix_DString *dsPtr) {
    /* U+0000 is held as the two bytes C0 80 in UTF-8 text. */
    if (strstr(name, "\xC0\x80") != nullptr) {
        Jix_DStringInit(dsPtr);
        Jix_SetErrno(JIX_EINVAL);
        return nullptr;
    }
    return Jix_UtfToExternalDString(nullptr, name, -1, dsPtr);
}

const char *JixUnixNativeToUtf(const char *native, Jix_DString *dsPtr) {
    return Jix_ExternalToUtfDString(nullptr, native, -1, dsPtr);
}

void JixpListDirectory(const char *dir, JixpDirEntryProc *proc,
                       ClientData clientData) {
    JixDString native;
    if (JixUnixNativeName(dir, native.get()) == nullptr) {
        return;
    }
    DirHolder holder{opendir(native.value())};
    if (holder.dir == nullptr) {
        return;
    }
    while (struct dirent *entry = readdir(holder.dir)) {
        Jix_DString name;
        proc(clientData, JixUnixNativeToUtf(entry->d_name, &name));
        Jix_DStringFree(&name);
    }
}

const char *JixpGetUserHome(const char *name, Jix_DString *dsPtr) {
    JixDString native;
    if (JixUnixNativeName(name, native.get()) == nullptr) {
        return nullptr;
    }
    struct passwd *pw = getpwnam(native.value());
    endpwent();
    if (pw == nullptr || pw->pw_dir == nullptr) {
        return nullptr;
    }
    JixDString home;
    Jix_ExternalToUtfDString(nullptr, pw->pw_dir, -1, home.get());
    Jix_DStringAppend(dsPtr, home.value(), home.length());
    return Jix_DStringValue(dsPtr);
}

int JixpMatchFiles(Jix_Interp *interp, const char *separators,
                   Jix_DString *dirPtr, const char *pattern, const char *tail) {
    int headLength = Jix_DStringLength(dirPtr);
    JixDString native;
    const char *dirName = headLength > 0 ? Jix_DStringValue(dirPtr) : ".";
    if (JixUnixNativeName(dirName, native.get()) == nullptr) {
        return JIX_OK;
    }
    struct stat st;
    if (stat(native.value(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return JIX_OK;
    }
    DirHolder holder{opendir(native.value())};
    if (holder.dir == nullptr) {
        JixUnixSetErrno();
        Jix_ResetResult(interp);
        Jix_AppendResult(interp, "couldn't read directory \"",
                         Jix_DStringValue(dirPtr), "\": ",
                         Jix_PosixError(interp), nullptr);
        return JIX_ERROR;
    }
    bool more = *tail != '\0';
    int nativeLength = native.length();
    if (nativeLength > 0 && native.value()[nativeLength - 1] != '/') {
        native.append("/", 1);
        nativeLength++;
    }
    struct dirent *entry;
    while ((entry = readdir(holder.dir)) != nullptr) {
        if (!DotAllowed(entry->d_name, pattern)) {
            continue;
        }
        JixDString name;
        Jix_ExternalToUtfDString(nullptr, entry->d_name, -1, name.get());
        if (!Jix_StringMatch(name.value(), pattern)) {
            continue;
        }
        Jix_DStringSetLength(dirPtr, headLength);
        Jix_DStringAppend(dirPtr, name.value(), name.length());
        if (!more) {
            JixGlobAppendMatch(interp, Jix_DStringValue(dirPtr),
                               Jix_DStringLength(dirPtr));
            continue;
        }
        native.setLength(nativeLength);
        native.append(entry->d_name);
        if (!EntryIsDirectory(entry, native.value())) {
            continue;
        }
        Jix_DStringAppend(dirPtr, "/", 1);
        if (JixDoGlob(interp, separators, dirPtr, tail) != JIX_OK) {
            Jix_DStringSetLength(dirPtr, headLength);
            return JIX_ERROR;
        }
    }
    Jix_DStringSetLength(dirPtr, headLength);
    return JIX_OK;
}

char **JixpGetEnviron(void) { return environ; }

void JixpPutEnv(char *entry) { putenv(entry); }

void JixpUnsetEnv(const char *nativeName) { unsetenv(nativeName); }

int JixpFindVariable(const char *name, int *lengthPtr) {
    size_t length = strlen(name);
    int i = 0;
    for (; environ != nullptr && environ[i] != nullptr; i++) {
        JixDString entry;
        Jix_ExternalToUtfDString(nullptr, environ[i], -1, entry.get());
        const char *text = entry.value();
        if (strncmp(text, name, length) == 0 && text[length] == '=') {
            *lengthPtr = static_cast<int>(length);
            return i;
        }
    }
    *lengthPtr = i;
    return -1;
}

} // extern "C"
