/*
 * jixUnixInit.cpp --
 *
 *	The POSIX share of process start-up: the running program's path
 *	(from /proc/self/exe), the core library's own file and JIX_LIBRARY
 *	(from which jixInit.cpp builds the library path), the initial
 *	encodings, and the jix_platform variables every interpreter receives. The Windows
 *	counterparts are in win/jixWinInit.cpp; both set the same keys.
 */

#include "platform/jixPlatform.h"

#include <dlfcn.h>
#include <limits.h>
#include <pwd.h>
#include <stdlib.h>
#include <string.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace {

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

} // namespace

extern "C" {

void JixpInitPlatform(void) {}

int JixpGetExecutablePath(const char *argv0, Jix_DString *dsPtr) {
    char buffer[PATH_MAX + 1];
    ssize_t length = readlink("/proc/self/exe", buffer, PATH_MAX);
    if (length > 0) {
        Jix_DStringAppend(dsPtr, buffer, static_cast<int>(length));
        return 1;
    }
    if (strchr(argv0, '/') != nullptr && realpath(argv0, buffer) != nullptr) {
        Jix_DStringAppend(dsPtr, buffer, -1);
        return 1;
    }
    return 0;
}

int JixpGetCoreLibraryFile(Jix_DString *dsPtr) {
    Dl_info info;
    if (dladdr(reinterpret_cast<void *>(&JixpGetCoreLibraryFile), &info) == 0 ||
        info.dli_fname == nullptr || info.dli_fname[0] != '/') {
        return 0;
    }
    Jix_DStringAppend(dsPtr, info.dli_fname, -1);
    return 1;
}

int JixpGetLibraryVariable(Jix_DString *dsPtr) {
    const char *value = getenv("JIX_LIBRARY");
    if (value == nullptr) {
        return 0;
    }
    Jix_DStringAppend(dsPtr, value, -1);
    return 1;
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
