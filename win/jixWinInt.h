/*
 * jixWinInt.h --
 *
 *	Declarations shared by the files of the Windows layer: the system
 *	interfaces table. Every Windows call that takes or returns a name goes
 *	through it, in the ANSI form or the wide-character form that
 *	JixWinSetInterfaces selected, with the name converted to that form by
 *	Jix_WinUtfToTChar (and back by Jix_WinTCharToUtf). A name therefore
 *	reaches the same file whichever call it goes through.
 */

#ifndef JIX_WIN_INT_H
#define JIX_WIN_INT_H

#include "io/jixIOInt.h"

#include <windows.h>

/*
 * Find data in either form. Both forms begin with the same fields
 * (attributes, times, size), which may be read through either member;
 * only the names differ.
 */
union JixWinFindData {
    WIN32_FIND_DATAA a;
    WIN32_FIND_DATAW w;
};

/* Names are in the interface form, passed untyped. */
struct JixWinProcs {
    int useWide;
    HANDLE (*createFileProc)(const void *name, DWORD access, DWORD share,
                             SECURITY_ATTRIBUTES *security, DWORD disposition,
                             DWORD flags, HANDLE templateFile);
    DWORD (*getFileAttributesProc)(const void *name);
    HANDLE (*findFirstFileProc)(const void *name, JixWinFindData *dataPtr);
    BOOL (*findNextFileProc)(HANDLE handle, JixWinFindData *dataPtr);
    /* The name found, in the interface form. */
    const void *(*foundNameProc)(const JixWinFindData *dataPtr);
    /* The full path, in a buffer of MAX_PATH characters of either form. */
    DWORD (*getFullPathNameProc)(const void *name, void *buffer);
    BOOL (*getVolumeSerialProc)(const void *root, DWORD *serialPtr);
};

/* Room for a path of MAX_PATH characters in either form. */
constexpr int kJixWinPathBytes = (MAX_PATH + 1) * sizeof(WCHAR);

extern const JixWinProcs *jixWinProcs;

#endif /* JIX_WIN_INT_H */
