/*
 * jixChild.h --
 *
 *	The internal interface of child interpreters, aliases and safe
 *	interpreters (jixInterpCmd.cpp), packages (jixPackage.cpp), resource
 *	limits of child interpreters (jixLimits.cpp) and loading extensions
 *	(jixLoad.cpp), for the few places elsewhere in the core that call
 *	them: interpreter creation and deletion, renaming, the engine's limit
 *	check points and `info loaded`.
 */

#ifndef JIX_CHILD_H
#define JIX_CHILD_H

#include "jixInt.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Interpreter creation: bookkeeping record and the `interp` command. */
JIX_INTERNAL int JixInterpInit(Jix_Interp *interp);

/* Refuses a command token that would close a loop of aliases. */
JIX_INTERNAL int JixPreventAliasLoop(Jix_Interp *interp, Jix_Interp *cmdInterp,
                                   Jix_Command cmd);

/* Frees the package table and the unknown handler (interpreter deletion). */
JIX_INTERNAL void JixFreePackageInfo(Jix_Interp *interp);

/* The `package` and `load` commands (rows of the built-in table). */
JIX_INTERNAL int Jix_PackageObjCmd(ClientData clientData, Jix_Interp *interp,
                                 int objc, Jix_Obj *const objv[]);
JIX_INTERNAL int Jix_LoadObjCmd(ClientData clientData, Jix_Interp *interp,
                              int objc, Jix_Obj *const objv[]);

/* `info loaded ?interp?` and process finalisation of loaded files. */
JIX_INTERNAL int JixGetLoadedPackages(Jix_Interp *interp,
                                    const char *targetName);
JIX_INTERNAL void JixFinalizeLoad(void);

/*
 * The platform's share of `load` is JixpLoadFile and JixpUnloadFile
 * (platform/jixPlatform.h). JixGuessPackageName returns 0 (no guess).
 */
JIX_INTERNAL int JixGuessPackageName(const char *fileName,
                                     Jix_DString *bufPtr);

/*
 * Resource limits. jixLimitsActive is non-zero while any interpreter has
 * a limit set; the engine and the command dispatcher call JixLimitCheck
 * at each command and each backward jump only then, so the limits cost
 * one load and a branch when nobody uses them. JixLimitCheck returns
 * JIX_ERROR with the message in the interpreter when a limit of the
 * interpreter (or of one of its masters) is exceeded.
 */
JIX_INTERNAL int jixLimitsActive;
JIX_INTERNAL int JixLimitCheck(Jix_Interp *interp);

/*
 * Around every evaluation a master starts in a child (interp eval,
 * invokehidden, an alias whose target is the child): Enter refuses to
 * start when a limit is already exceeded; Leave turns the code into the
 * limit's error when a limit was exceeded during the evaluation, so that
 * a script catching the error inside the child cannot hide it.
 */
JIX_INTERNAL int JixLimitEnter(Jix_Interp *interp);
JIX_INTERNAL int JixLimitLeave(Jix_Interp *interp, int code);

/* `interp limit path ...`: objv holds the words after the path. */
JIX_INTERNAL int JixLimitCmd(Jix_Interp *interp, Jix_Interp *slaveInterp,
                             int objc, Jix_Obj *const objv[],
                             Jix_Obj *const cmdObjv[]);

/*
 * Bytes the core's allocator holds from the C heap right now (its chunks
 * and large blocks; every block in the sanitizer build). Kept by
 * generic/startup/jixAlloc.cpp for the memory cap.
 */
JIX_INTERNAL long long JixHeapBytes(void);

/* Drops the limits of an interpreter being deleted. */
JIX_INTERNAL void JixLimitForget(Jix_Interp *interp);

#ifdef __cplusplus
}
#endif

#endif /* JIX_CHILD_H */
