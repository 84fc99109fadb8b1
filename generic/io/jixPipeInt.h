/*
 * jixPipeInt.h --
 *
 *	Child processes and command pipelines: what the platform-independent
 *	pipeline code (jixPipeline.cpp, jixExecCmd.cpp) asks of the platform
 *	layers (unix/jixUnixPipe.cpp and jixUnixProcess.cpp, win/jixWinPipe.cpp
 *	and jixWinProcess.cpp), and what they share.
 *
 *	A JixpFile is one end of a child's standard stream: a file, a pipe
 *	end, a temporary file or the handle of an open channel. A Jix_Pid is
 *	the platform's token for a started process (a process id here, a
 *	process handle on Windows); only JixpGetPid turns it into the number
 *	scripts see.
 */

#ifndef JIX_PIPE_INT_H
#define JIX_PIPE_INT_H

#include "io/jixIOInt.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct JixpFile_ *JixpFile;
typedef struct Jix_Pid_ *Jix_Pid;

/* Option bit of Jix_WaitPid: return at once when the child still runs. */
#define JIX_WAIT_NOHANG 1

/* The processes of a command channel, kept in the driver's record. */
typedef struct JixPipePids {
    int numPids;
    Jix_Pid *pidPtr;
} JixPipePids;

/* ---- generic (jixPipeline.cpp) ---- */

JIX_INTERNAL int JixCreatePipeline(Jix_Interp *interp, int argc,
                                   const char **argv, Jix_Pid **pidArrayPtr,
                                   JixpFile *inPipePtr, JixpFile *outPipePtr,
                                   JixpFile *errFilePtr);
/* Waits for the children; takes over and closes errorChan. */
JIX_INTERNAL int JixCleanupChildren(Jix_Interp *interp, int numPids,
                                    Jix_Pid *pidPtr, Jix_Channel errorChan);
JIX_INTERNAL void JixGetAndDetachPids(Jix_Interp *interp, Jix_Channel chan);
JIX_EXTERN void Jix_DetachPids(int numPids, Jix_Pid *pidPtr);
JIX_EXTERN void Jix_ReapDetachedProcs(void);
JIX_EXTERN Jix_Pid Jix_WaitPid(Jix_Pid pid, int *statusPtr, int options);

/* ---- platform ---- */

/* Mode is a JIX_O_* combination; NULL with the error number set. */
JIX_INTERNAL JixpFile JixpOpenFile(const char *path, int mode);
/* A read-write file that goes when closed, holding contents (may be NULL). */
JIX_INTERNAL JixpFile JixpCreateTempFile(const char *contents);
JIX_INTERNAL int JixpCreatePipe(JixpFile *readPtr, JixpFile *writePtr);
/* Closes a file this layer made; 0 or -1 with the error number set. */
JIX_INTERNAL int JixpCloseFile(JixpFile file);
/* The channel's handle for a direction, borrowed: never closed through it. */
JIX_INTERNAL JixpFile JixpMakeFile(Jix_Channel chan, int direction);
/* Drops a borrowed wrapper without closing the handle. */
JIX_INTERNAL void JixpReleaseFile(JixpFile file);
/* A readable channel over a file, which it takes over. */
JIX_INTERNAL Jix_Channel JixpFileChannel(JixpFile file);
JIX_INTERNAL int JixpCreateProcess(Jix_Interp *interp, int argc,
                                   const char **argv, JixpFile inputFile,
                                   JixpFile outputFile, JixpFile errorFile,
                                   Jix_Pid *pidPtr);
JIX_INTERNAL Jix_Channel JixpCreateCommandChannel(JixpFile readFile,
                                                  JixpFile writeFile,
                                                  JixpFile errorFile,
                                                  int numPids, Jix_Pid *pidPtr);
/* The processes of a command channel, or NULL for other channels. */
JIX_INTERNAL JixPipePids *JixpPipeChannelPids(Jix_Channel chan);
JIX_INTERNAL unsigned long JixpGetPid(Jix_Pid pid);
JIX_INTERNAL unsigned long JixpCurrentPid(void);

/* Commands. */
JIX_INTERNAL int Jix_ExecObjCmd(ClientData clientData, Jix_Interp *interp,
                                int objc, Jix_Obj *const objv[]);
JIX_INTERNAL int Jix_PidObjCmd(ClientData clientData, Jix_Interp *interp,
                               int objc, Jix_Obj *const objv[]);

#ifdef __cplusplus
}
#endif

#endif /* JIX_PIPE_INT_H */
