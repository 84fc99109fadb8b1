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

/* JixCreatePipeline is in io/jixIO.h, where the stub tables reach it. */

#ifdef __cplusplus
}
#endif

#endif /* JIX_PIPE_INT_H */
