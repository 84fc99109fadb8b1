/*
 * jixStartup.h --
 *
 *	What start-up and finalisation offer the rest of the core: bringing
 *	up the process-wide subsystems (the first interpreter does), the
 *	library path, where the encodings are searched too, and the flag the
 *	channel drivers consult while the process exits.
 */

#ifndef JIX_STARTUP_H
#define JIX_STARTUP_H

#include "jixInt.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Brings up the process-wide subsystems once, under the initialisation
 * lock, and the calling thread's data (jixInit.cpp). */
JIX_INTERNAL void JixInitSubsystems(const char *argv0);

/* The library path: a list of candidate directories, or NULL. */
JIX_INTERNAL void JixSetLibraryPath(Jix_Obj *pathPtr);
JIX_INTERNAL Jix_Obj *JixGetLibraryPath(void);

/* Nonzero while the process exits (Jix_Exit, Jix_Finalize). */
JIX_INTERNAL int JixInExit(void);

#ifdef __cplusplus
}
#endif

#endif /* JIX_STARTUP_H */
