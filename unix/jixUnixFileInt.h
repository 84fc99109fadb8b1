/*
 * jixUnixFileInt.h --
 *
 *	Shared by the POSIX file-system files: the one conversion of names to
 *	the system's form, and errno reporting in the numbers of the error
 *	table.
 */

#ifndef JIX_UNIX_FILE_INT_H
#define JIX_UNIX_FILE_INT_H

#include "files/jixFileInt.h"
#include "files/jixFilePlatform.h"

#ifdef __cplusplus
extern "C" {
#endif

/*
 * A UTF-8 name in the system encoding, held in dsPtr (initialised by the
 * call), or NULL with EINVAL for a name with an embedded NUL, which no
 * system call could be given whole.
 */
JIX_INTERNAL const char *JixUnixNativeName(const char *name,
                                           Jix_DString *dsPtr);

/* Records errno in the numbers of the error table. */
JIX_INTERNAL void JixUnixSetErrno(void);

#ifdef __cplusplus
}
#endif

#endif /* JIX_UNIX_FILE_INT_H */
