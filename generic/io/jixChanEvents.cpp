/*
 * jixChanEvents.cpp --
 *
 *	The channel side of the event loop: keeping the driver told which
 *	events anyone waits for, and tearing down a channel's handlers,
 *	event scripts, copy and timer when it closes or an interpreter lets
 *	go of it. Handlers, `fileevent` scripts and the timers that simulate
 *	readable events for buffered input are made in io/jixFileEvent.cpp,
 *	background copies in io/jixFcopy.cpp.
 */

#include "events/jixEventInt.h"

namespace {

void FreeChannelHandlers(Channel *chanPtr) {
    ChannelHandler *chPtr = chanPtr->chPtr;
    chanPtr->chPtr = nullptr;
    while (chPtr != nullptr) {
        ChannelHandler *nextPtr = chPtr->nextPtr;
        ckfree(reinterpret_cast<char *>(chPtr));
        chPtr = nextPtr;
    }
}

/* Unlinks the handler that runs a script record. */
void DeleteScriptHandler(Channel *chanPtr, EventScriptRecord *sPtr) {
    for (ChannelHandler **linkPtr = &chanPtr->chPtr; *linkPtr != nullptr;
         linkPtr = &(*linkPtr)->nextPtr) {
        ChannelHandler *chPtr = *linkPtr;
        if (chPtr->clientData == sPtr) {
            for (NextChannelHandler *nhPtr = JixIoThreadData()->nestedHandlerPtr;
                 nhPtr != nullptr; nhPtr = nhPtr->nestedHandlerPtr) {
                if (nhPtr->nextHandlerPtr == chPtr) {
                    nhPtr->nextHandlerPtr = chPtr->nextPtr;
                }
            }
            *linkPtr = chPtr->nextPtr;
            ckfree(reinterpret_cast<char *>(chPtr));
            return;
        }
    }
}

} // namespace

extern "C" {

void JixRecomputeInterest(Channel *chanPtr) {
    int mask = 0;
    for (ChannelHandler *chPtr = chanPtr->chPtr; chPtr != nullptr;
         chPtr = chPtr->nextPtr) {
        mask |= chPtr->mask;
    }
    chanPtr->interestMask = mask;
}

/*
 * Buffered input needs no driver notice: it is delivered by the channel
 * timer of the event layer instead.
 */
void JixUpdateInterest(Channel *chanPtr) {
    if (chanPtr->typePtr == nullptr || (chanPtr->flags & CHANNEL_DEAD)) {
        return;
    }
    int mask = chanPtr->interestMask;
    if (chanPtr->flags & CHANNEL_BG_FLUSH) {
        mask |= JIX_WRITABLE;
    }
    ChannelBuffer *headPtr = chanPtr->inQueueHead;
    if ((mask & JIX_READABLE) && !(chanPtr->flags & CHANNEL_NEED_MORE_DATA) &&
        headPtr != nullptr && CHANBUF_BYTES(headPtr) > 0) {
        mask &= ~JIX_READABLE;
        JixStartChannelTimer(chanPtr);
    }
    if (chanPtr->typePtr->watchProc != nullptr) {
        chanPtr->typePtr->watchProc(chanPtr->instanceData, mask);
    }
}

void JixCleanupChannelEvents(Channel *chanPtr) {
    for (NextChannelHandler *nhPtr = JixIoThreadData()->nestedHandlerPtr;
         nhPtr != nullptr; nhPtr = nhPtr->nestedHandlerPtr) {
        if (nhPtr->nextHandlerPtr != nullptr &&
            nhPtr->nextHandlerPtr->chanPtr == chanPtr) {
            nhPtr->nextHandlerPtr = nullptr;
        }
    }
    FreeChannelHandlers(chanPtr);
    if (chanPtr->csPtr != nullptr) {
        JixStopCopy(chanPtr->csPtr);
        chanPtr->csPtr = nullptr;
    }
    chanPtr->interestMask = 0;
    EventScriptRecord *sPtr = chanPtr->scriptRecordPtr;
    chanPtr->scriptRecordPtr = nullptr;
    while (sPtr != nullptr) {
        EventScriptRecord *nextPtr = sPtr->nextPtr;
        Jix_DecrRefCount(sPtr->scriptPtr);
        ckfree(reinterpret_cast<char *>(sPtr));
        sPtr = nextPtr;
    }
}

void JixDeleteEventScripts(Channel *chanPtr, Jix_Interp *interp) {
    EventScriptRecord **linkPtr = &chanPtr->scriptRecordPtr;
    bool changed = false;
    while (*linkPtr != nullptr) {
        EventScriptRecord *sPtr = *linkPtr;
        if (sPtr->interp != interp) {
            linkPtr = &sPtr->nextPtr;
            continue;
        }
        *linkPtr = sPtr->nextPtr;
        DeleteScriptHandler(chanPtr, sPtr);
        Jix_DecrRefCount(sPtr->scriptPtr);
        ckfree(reinterpret_cast<char *>(sPtr));
        changed = true;
    }
    if (changed) {
        JixRecomputeInterest(chanPtr);
        JixUpdateInterest(chanPtr);
    }
}

} // extern "C"
