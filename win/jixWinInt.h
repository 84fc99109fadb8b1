/*
 * jixWinInt.h --
 *
 *	Private to the Windows layer: what its files share beside the
 *	platform interface they implement (platform/jixPlatform.h): the
 *	module the core runs in, Windows error codes in the numbers of the
 *	error table, and the channels over handles.
 */

#ifndef JIX_WIN_INT_H
#define JIX_WIN_INT_H

#include "jixInt.h"
#include "io/jixIO.h"
#include "platform/jixPlatform.h"
#include "startup/jixStartup.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The module the core runs in, the platform's id, and whether the wide
 * (UTF-16) system interfaces are used (jixWinInit.cpp). */
JIX_INTERNAL void *JixWinGetJixInstance(void);
JIX_INTERNAL int JixWinGetPlatformId(void);
JIX_INTERNAL void JixWinSetInterfaces(int wide);

/* Sets the error number from a Windows or WinSock error code. */
JIX_INTERNAL void JixWinConvertError(unsigned long errCode);
JIX_INTERNAL void JixWinConvertWSAError(unsigned long errCode);

/* Channels over open handles (jixWinFile.cpp, jixWinConsole.cpp). */
JIX_INTERNAL Jix_Channel JixWinOpenFileChannel(void *handle, char *channelName,
                                               int permissions,
                                               int appendMode);
JIX_INTERNAL Jix_Channel JixWinOpenConsoleChannel(void *handle,
                                                  char *channelName,
                                                  int permissions);

#ifdef __cplusplus
}
#endif

#endif /* JIX_WIN_INT_H */
