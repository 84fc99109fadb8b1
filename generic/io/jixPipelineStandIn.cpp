/*
 * jixPipelineStandIn.cpp --
 *
 *	A stand-in for command pipelines (`open |...`), which the channel
 *	layer calls but the process subsystem provides. The process
 *	subsystem replaces this file when it arrives.
 */

#include "io/jixIOInt.h"

extern "C" {

Jix_Channel Jix_OpenCommandChannel(Jix_Interp *interp, int, const char **,
                                   int) {
    if (interp != nullptr) {
        Jix_AppendResult(interp, "command pipelines are not available",
                         nullptr);
    }
    return nullptr;
}

} // extern "C"
