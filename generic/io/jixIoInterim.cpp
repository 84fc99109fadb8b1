/*
 * jixIoInterim.cpp --
 *
 *	Stopgaps for services the channel layer calls but other parts of the
 *	core provide: native file names. On ELF
 *	each is a weak definition, so the real one replaces it as soon as it
 *	is linked in. PE links cannot resolve a weak definition from another
 *	object, so there they are plain definitions: a "multiple definition"
 *	error from the Windows build means the real one has arrived and its
 *	stopgap here must go. The file goes once all of them exist.
 */

#include "io/jixIOInt.h"

#include <stdlib.h>
#include <string.h>

#ifdef _WIN32
#define JIX_STOPGAP
#else
#define JIX_STOPGAP __attribute__((weak))
#endif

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
        /* The environment is in the system encoding; names are UTF-8. */
        Jix_DString utfHome;
        Jix_ExternalToUtfDString(nullptr, home, -1, &utfHome);
        Jix_DStringAppend(bufferPtr, Jix_DStringValue(&utfHome),
                          Jix_DStringLength(&utfHome));
        Jix_DStringFree(&utfHome);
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

} // extern "C"
