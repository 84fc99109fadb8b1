/*
 * jixUnixInt.h --
 *
 *	Private to the POSIX layer: what its files share beside the platform
 *	interface they implement (platform/jixPlatform.h): native errno values
 *	in the numbers of the error table, and channels over descriptors.
 */

#ifndef JIX_UNIX_INT_H
#define JIX_UNIX_INT_H

#include "jixInt.h"
#include "io/jixIO.h"
#include "platform/jixPlatform.h"
#include "startup/jixStartup.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Maps a native errno value onto the numbers of the error table. */
JIX_INTERNAL int JixUnixErrnoToPosix(int nativeErr);

/* The channel over an open descriptor (jixUnixFile.cpp). */
JIX_INTERNAL Jix_Channel JixUnixOpenFileChannel(int fd, char *channelName,
                                                int permissions);

#ifdef __cplusplus
}
#endif

#endif /* JIX_UNIX_INT_H */
