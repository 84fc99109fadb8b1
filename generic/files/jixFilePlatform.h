/*
 * jixFilePlatform.h --
 *
 *	What the files subsystem needs from a platform layer (unix/, win/):
 *	its name rules, home directories, directory listing for glob, the
 *	file operations beneath the file command, the working directory, the
 *	volumes, the attribute table of `file attributes`, and the process
 *	environment. Names arrive in UTF-8 in native form (after
 *	Jix_TranslateFileName); each layer converts them to the system's
 *	character form through one function of its own, which also refuses
 *	names the system cannot hold (an embedded NUL: EINVAL; too long:
 *	ENAMETOOLONG). Failures are POSIX error numbers set with Jix_SetErrno.
 *	JixpStat and JixpAccess are declared with the channel layer
 *	(io/jixIOInt.h), whose hook lists end in them.
 */

#ifndef JIX_FILE_PLATFORM_H
#define JIX_FILE_PLATFORM_H

#include "io/jixIOInt.h"

#ifdef __cplusplus
extern "C" {
#endif

/* JIX_PATH_RULES_POSIX or JIX_PATH_RULES_WINDOWS (jixFileInt.h). */
JIX_INTERNAL int JixpPathRules(void);

/* Home directory of a named user in UTF-8, held in dsPtr, or NULL. */
JIX_INTERNAL const char *JixpGetUserHome(const char *name,
                                         Jix_DString *dsPtr);

/* Matches one pattern element in the directory dirPtr names (glob). */
JIX_INTERNAL int JixpMatchFiles(Jix_Interp *interp, const char *separators,
                                Jix_DString *dirPtr, const char *pattern,
                                const char *tail);

/* Like JixpStat, but a symbolic link is described itself. */
JIX_INTERNAL int JixpLstat(const char *path, Jix_StatBuf *buf);
/* Whether the current user owns an existing file (Windows: always). */
JIX_INTERNAL int JixpIsOwned(const char *path);
/* A symbolic link's contents in UTF-8, held in dsPtr, or NULL. */
JIX_INTERNAL const char *JixpReadLink(const char *path, Jix_DString *dsPtr);

/* JIX_OK, or JIX_ERROR with the error number set. */
JIX_INTERNAL int JixpRenameFile(const char *src, const char *dst);
JIX_INTERNAL int JixpCopyFile(const char *src, const char *dst);
JIX_INTERNAL int JixpDeleteFile(const char *path);
JIX_INTERNAL int JixpCreateDirectory(const char *path);
/*
 * Tree operations: on failure errorPtr (initialised; it may be NULL for
 * removal) receives the native path at which they stopped. Symbolic
 * links are copied and removed as links, never followed.
 */
JIX_INTERNAL int JixpCopyDirectory(const char *src, const char *dst,
                                   Jix_DString *errorPtr);
JIX_INTERNAL int JixpRemoveDirectory(const char *path, int recursive,
                                     Jix_DString *errorPtr);

JIX_INTERNAL int JixpChdir(const char *path);
/* The working directory in script form, held in dsPtr, or NULL. */
JIX_INTERNAL const char *JixpGetCwd(Jix_Interp *interp, Jix_DString *dsPtr);
JIX_INTERNAL int JixpListVolumes(Jix_Interp *interp);

/*
 * One option of `file attributes`. getProc leaves the value in
 * *valuePtr (a new value); setProc is NULL for a read-only attribute.
 * Both leave a message on failure. The table ends with a NULL name.
 */
typedef struct JixFileAttribute {
    const char *name;
    int (*getProc)(Jix_Interp *interp, int index, const char *nativeName,
                   Jix_Obj **valuePtr);
    int (*setProc)(Jix_Interp *interp, int index, const char *nativeName,
                   Jix_Obj *valuePtr);
} JixFileAttribute;

JIX_INTERNAL const JixFileAttribute *JixpFileAttributes(void);

/*
 * The process environment: the C library's entry strings (name=value)
 * in the system encoding. JixpPutEnv hands a string to the C library,
 * which may keep it; JixpUnsetEnv removes a variable (native name).
 * JixpFindVariable matches names by the platform's case rule.
 */
JIX_INTERNAL char **JixpGetEnviron(void);
JIX_INTERNAL void JixpPutEnv(char *entry);
JIX_INTERNAL void JixpUnsetEnv(const char *nativeName);
JIX_INTERNAL int JixpFindVariable(const char *name, int *lengthPtr);

#ifdef __cplusplus
}
#endif

#endif /* JIX_FILE_PLATFORM_H */
