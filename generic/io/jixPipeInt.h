/*
 * jixPipeInt.h --
 *
 *	Command pipelines inside the channel layer: what the pipeline code
 *	(jixPipeline.cpp) gives `open |...` and `exec` (jixIOCmds.cpp,
 *	jixExecCmd.cpp). The platform layers' part (pipes, files and
 *	processes) is declared in platform/jixPlatform.h, what they share with
 *	the pipeline code in io/jixIO.h.
 */

#ifndef JIX_PIPE_INT_H
#define JIX_PIPE_INT_H

#include "io/jixIOInt.h"
#include "io/jixIO.h"
#include "platform/jixPlatform.h"

#ifdef __cplusplus
extern "C" {
#endif

JIX_INTERNAL int JixCreatePipeline(Jix_Interp *interp, int argc,
                                   const char **argv, Jix_Pid **pidArrayPtr,
                                   JixpFile *inPipePtr, JixpFile *outPipePtr,
                                   JixpFile *errFilePtr);

#ifdef __cplusplus
}
#endif

#endif /* JIX_PIPE_INT_H */
