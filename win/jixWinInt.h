/*
 * jixWinInt.h --
 *
 *	Private to the Windows layer: what its files share beside the
 *	platform interface they implement (platform/jixPlatform.h): the
 *	module the core runs in, Windows error codes in the numbers of the
 *	error table, the channels over handles, and the system interfaces table
 *	(ANSI or wide entry points, chosen with JixWinSetInterfaces) and the
 *	one conversion of UTF-8 names to the form those entry points take.
 *	Every name the layer gives Windows passes JixWinNativeName, which
 *	converts it with Jix_WinUtfToTChar after refusing what Windows could
 *	not hold whole; results come back through the table's UTF-8 outputs
 *	and JixWinFindName. A name therefore reaches the same file whichever
 *	call it goes through.
 */

#ifndef JIX_WIN_INT_H
#define JIX_WIN_INT_H

#include "jixInt.h"
#include "io/jixIO.h"
#include "platform/jixPlatform.h"
#include "startup/jixStartup.h"
#include "files/jixFile.h"
#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

/* JixWinGetJixInstance, JixWinConvertError and the other entry points of
 * the internal platform stub table are in platform/jixPlatform.h. */

/* Channels over open handles (jixWinFile.cpp, jixWinConsole.cpp). */
JIX_INTERNAL Jix_Channel JixWinOpenFileChannel(void *handle, char *channelName,
                                               int permissions,
                                               int appendMode);
JIX_INTERNAL Jix_Channel JixWinOpenConsoleChannel(void *handle,
                                                  char *channelName,
                                                  int permissions);
/* Serial line driver: a channel over an open port (jixWinSerial.cpp). */
JIX_INTERNAL Jix_Channel JixWinOpenSerialChannel(void *handle,
                                                 char *channelName,
                                                 int permissions);

/* Find data of either set; JixWinFindName reads its names in UTF-8. */
typedef union JixWinFindData {
    WIN32_FIND_DATAA a;
    WIN32_FIND_DATAW w;
} JixWinFindData;

/* Names are in the interface form produced by Jix_WinUtfToTChar. */
typedef struct JixWinProcs {
    int useWide;
    HANDLE (*createFile)(const void *name, DWORD access, DWORD share,
                         DWORD disposition, DWORD flags);
    DWORD (*getFileAttributes)(const void *name);
    BOOL (*setFileAttributes)(const void *name, DWORD attributes);
    HANDLE (*findFirstFile)(const void *name, JixWinFindData *dataPtr);
    BOOL (*findNextFile)(HANDLE handle, JixWinFindData *dataPtr);
    BOOL (*moveFile)(const void *src, const void *dst);
    BOOL (*copyFile)(const void *src, const void *dst);
    BOOL (*deleteFile)(const void *name);
    BOOL (*createDirectory)(const void *name);
    BOOL (*removeDirectory)(const void *name);
    BOOL (*setCurrentDirectory)(const void *name);
    /* These append their text in UTF-8; 0 on failure (GetLastError). */
    DWORD (*getCurrentDirectory)(Jix_DString *utfPtr);
    DWORD (*getFullPathName)(const void *name, Jix_DString *utfPtr);
    BOOL (*getVolumeSerial)(const void *root, DWORD *serialPtr);
    UINT (*getTempFileName)(const void *dir, Jix_DString *utfPtr);
    HMODULE (*loadLibrary)(const void *name);
} JixWinProcs;

extern const JixWinProcs *jixWinProcs;
JIX_INTERNAL void JixWinSelectProcs(int wide);

/*
 * A UTF-8 native name in interface form, held in dsPtr (initialised by
 * the call), or NULL with the error number set: EINVAL for an embedded
 * NUL, ENAMETOOLONG for a name Windows cannot take (MAX_PATH).
 */
JIX_INTERNAL const void *JixWinNativeName(const char *name, Jix_DString *dsPtr);

/* The file name (or 8.3 name) of find data, appended in UTF-8. */
JIX_INTERNAL void JixWinFindName(const JixWinFindData *dataPtr, int alternate,
                                 Jix_DString *utfPtr);

#ifdef __cplusplus
}
#endif

#endif /* JIX_WIN_INT_H */
