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

/*
 * Names for the system and back, in the system encoding. Every name handed
 * to the system goes through JixUnixNativeName, which gives NULL with
 * EINVAL for a name holding U+0000 (no system call could take it whole);
 * dsPtr is initialised either way.
 */
JIX_INTERNAL const char *JixUnixNativeName(const char *name,
                                           Jix_DString *dsPtr);
JIX_INTERNAL const char *JixUnixNativeToUtf(const char *native,
                                            Jix_DString *dsPtr);

/* ------------------------------------------------------------------------
 * The POSIX notifier watches descriptors for its drivers (files, terminals,
 * serial lines, and the pipes and sockets that plug in the same way): the
 * procedure runs from the event loop with the events that occurred. A
 * second registration of a descriptor replaces the first.
 */

typedef void(JixUnixFileProc)(ClientData clientData, int mask);

JIX_INTERNAL void JixUnixCreateFileHandler(int fd, int mask,
                                           JixUnixFileProc *proc,
                                           ClientData clientData);
JIX_INTERNAL void JixUnixDeleteFileHandler(int fd);

/* Serial line driver: a channel over an open line (jixUnixSerial.cpp). */
JIX_INTERNAL Jix_Channel JixUnixOpenSerialChannel(int fd, char *channelName,
                                                  int permissions);

/* The channel over an open descriptor (jixUnixFile.cpp). */
JIX_INTERNAL Jix_Channel JixUnixOpenFileChannel(int fd, char *channelName,
                                                int permissions);

#ifdef __cplusplus
}
#endif

#endif /* JIX_UNIX_INT_H */
