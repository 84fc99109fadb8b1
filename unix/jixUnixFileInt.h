/*
 * jixUnixFileInt.h --
 *
 *	Shared by the POSIX file-system files: the one conversion of names to
 *	the system's form, and errno reporting in the numbers of the error
 *	table.
 */

#ifndef JIX_UNIX_FILE_INT_H
#define JIX_UNIX_FILE_INT_H

#include "files/jixFile.h"
#include "platform/jixPlatform.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Records errno in the numbers of the error table. */
JIX_INTERNAL void JixUnixSetErrno(void);

#ifdef __cplusplus
}
#endif

#endif /* JIX_UNIX_FILE_INT_H */
