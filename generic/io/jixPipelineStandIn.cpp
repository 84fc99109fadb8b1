/*
 * jixPipelineStandIn.cpp --
 *
 *	A stand-in for command pipelines (`open |...`), which the channel
 *	layer calls but the process subsystem provides. The process
 *	subsystem replaces this file when it arrives.
 */

#include "io/jixIOInt.h"
#include "values/jixValues.h"
#include "values/jixList.h"
#include "values/jixValueSize.h"
#include "interp/jixInterp.h"
#include "interp/jixParse.h"
#include "interp/jixChild.h"
#include "vars/jixVar.h"
#include "vars/jixProc.h"
#include "vars/jixNamespace.h"
#include "startup/jixStartup.h"
#include "events/jixEvent.h"
#include "platform/jixPlatform.h"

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
