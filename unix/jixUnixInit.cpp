/*
 * jixUnixInit.cpp --
 *
 *	The POSIX share of process start-up: the running program's path
 *	(from /proc/self/exe), the library directories derived from it and
 *	from the core library's own file, the initial encodings, and the
 *	jix_platform variables every interpreter receives. The Windows
 *	counterparts are in win/jixWinInit.cpp; both set the same keys.
 */

#include "jixInt.h"

#include <dlfcn.h>
#include <limits.h>
#include <pwd.h>
#include <stdlib.h>
#include <string.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace {

char *nativeExecutable; /* cached by JixpFindExecutable */

char *CopyText(const char *text, size_t length) {
    char *copy = ckalloc(static_cast<unsigned int>(length + 1));
    memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

void SetPlatformElement(Jix_Interp *interp, const char *key,
                        const char *value) {
    Jix_SetVar2(interp, "jix_platform", key, value, JIX_GLOBAL_ONLY);
}

const char *UserName() {
    const char *user = getenv("USER");
    if (user == nullptr || *user == '\0') {
        user = getenv("LOGNAME");
    }
    if (user == nullptr || *user == '\0') {
        struct passwd *pwPtr = getpwuid(getuid());
        user = (pwPtr != nullptr) ? pwPtr->pw_name : nullptr;
    }
    return user != nullptr ? user : "";
}

/* The directory above the one holding the core library, then lib/jix8.2. */
void AppendCoreLibraryCandidate(Jix_Obj *listPtr) {
    Dl_info info;
    if (dladdr(reinterpret_cast<void *>(&JixpInitLibraryPath), &info) == 0 ||
        info.dli_fname == nullptr || info.dli_fname[0] != '/') {
        return;
    }
    const char *name = info.dli_fname;
    const char *cut = strrchr(name, '/');
    const char *up = cut;
    while (up > name && *--up != '/') {
    }
    if (*up == '/') {
        cut = up;
    }
    Jix_DString ds;
    Jix_DStringInit(&ds);
    Jix_DStringAppend(&ds, name, static_cast<int>(cut - name));
    Jix_DStringAppend(&ds, "/lib/jix" JIX_VERSION, -1);
    Jix_ListObjAppendElement(nullptr, listPtr,
                             Jix_NewStringObj(Jix_DStringValue(&ds),
                                              Jix_DStringLength(&ds)));
    Jix_DStringFree(&ds);
}

} // namespace

extern "C" {

void JixpInitPlatform(void) {}

const char *JixpFindExecutable(const char *argv0) {
    if (argv0 == nullptr) {
        return nullptr;
    }
    if (nativeExecutable != nullptr) {
        return nativeExecutable;
    }
    char buffer[PATH_MAX + 1];
    ssize_t length = readlink("/proc/self/exe", buffer, PATH_MAX);
    if (length > 0) {
        nativeExecutable = CopyText(buffer, static_cast<size_t>(length));
    } else if (strchr(argv0, '/') != nullptr &&
               realpath(argv0, buffer) != nullptr) {
        nativeExecutable = CopyText(buffer, strlen(buffer));
    }
    return nativeExecutable;
}

void JixpFreeExecutable(void) {
    ckfree(nativeExecutable);
    nativeExecutable = nullptr;
}

void JixpInitLibraryPath(const char *path) {
    Jix_Obj *listPtr = Jix_NewObj();
    const char *encodingDir = Jix_GetDefaultEncodingDir();
    if (encodingDir != nullptr && *encodingDir != '\0') {
        Jix_ListObjAppendElement(nullptr, listPtr,
                                 Jix_NewStringObj(encodingDir, -1));
    }
    JixAppendEnvLibraryCandidates(listPtr, getenv("JIX_LIBRARY"));
    AppendCoreLibraryCandidate(listPtr);
    JixAppendExeLibraryCandidates(listPtr, path);
    JixSetLibraryPath(listPtr);
}

/*
 * Text crosses the system boundary unchanged here, as on the Windows
 * build when no code-page table is loaded, so both builds produce the
 * same bytes. Binary channels rely on iso8859-1 staying loaded.
 */
void JixpSetInitialEncodings(void) {
    /* The reference is dropped when the encodings are finalised. */
    (void)Jix_GetEncoding(nullptr, "iso8859-1");
}

void JixpSetVariables(Jix_Interp *interp) {
    Jix_SetVar(interp, "jixDefaultLibrary", "", JIX_GLOBAL_ONLY);
    SetPlatformElement(interp, "platform", "unix");
    struct utsname name;
    if (uname(&name) == 0) {
        SetPlatformElement(interp, "os", name.sysname);
        SetPlatformElement(interp, "osVersion", name.release);
        SetPlatformElement(interp, "machine", name.machine);
    } else {
        SetPlatformElement(interp, "os", "");
        SetPlatformElement(interp, "osVersion", "");
        SetPlatformElement(interp, "machine", "");
    }
    SetPlatformElement(interp, "debug", "1");
    SetPlatformElement(interp, "user", UserName());
}

} // extern "C"
