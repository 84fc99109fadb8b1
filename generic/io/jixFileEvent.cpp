/*
 * jixFileEvent.cpp --
 *
 *	Channel handlers and the `fileevent` command. A driver that sees its
 *	OS object become ready calls Jix_NotifyChannel, which runs the
 *	handlers whose masks match; each `fileevent` script is one handler
 *	(the script invoker) with an event script record as client data. The
 *	channel timer turns input that is already buffered into readable
 *	events, since the driver has nothing new to report for it.
 *
 *	Handlers may delete other handlers, or close the channel, while a
 *	notification walks the list: the walk keeps its next handler in a
 *	nested-handler record that deletions and closes move along or clear
 *	(io/jixChanEvents.cpp does the same for closes).
 */

#include "events/jixEventInt.h"

#include <stdint.h>

namespace {

inline int TokenOf(ClientData timer) {
    return static_cast<int>(reinterpret_cast<intptr_t>(timer));
}

inline ClientData AsTimer(int token) {
    return reinterpret_cast<ClientData>(static_cast<intptr_t>(token));
}

bool HasBufferedInput(const Channel *chanPtr) {
    const ChannelBuffer *bufPtr = chanPtr->inQueueHead;
    return bufPtr != nullptr && CHANBUF_BYTES(bufPtr) > 0;
}

void ChannelTimerProc(ClientData clientData) {
    Channel *chanPtr = static_cast<Channel *>(clientData);
    if (!(chanPtr->flags & CHANNEL_NEED_MORE_DATA) &&
        (chanPtr->interestMask & JIX_READABLE) && HasBufferedInput(chanPtr)) {
        /* The next timer goes first: the handler may close the channel. */
        chanPtr->timer = AsTimer(Jix_CreateTimerHandler(0, ChannelTimerProc, chanPtr));
        Jix_NotifyChannel(reinterpret_cast<Jix_Channel>(chanPtr), JIX_READABLE);
    } else {
        chanPtr->timer = nullptr;
        JixUpdateInterest(chanPtr);
    }
}

/* Runs the handlers of one channel layer that match mask. */
void CallHandlers(Channel *chanPtr, int mask) {
    IoThreadData *tsdPtr = JixIoThreadData();
    NextChannelHandler nh;
    nh.nestedHandlerPtr = tsdPtr->nestedHandlerPtr;
    tsdPtr->nestedHandlerPtr = &nh;
    for (ChannelHandler *chPtr = chanPtr->chPtr; chPtr != nullptr;) {
        if (chPtr->mask & mask) {
            nh.nextHandlerPtr = chPtr->nextPtr;
            chPtr->proc(chPtr->clientData, mask);
            chPtr = nh.nextHandlerPtr;
        } else {
            chPtr = chPtr->nextPtr;
        }
    }
    tsdPtr->nestedHandlerPtr = nh.nestedHandlerPtr;
}

EventScriptRecord *FindScript(Channel *chanPtr, Jix_Interp *interp, int mask) {
    for (EventScriptRecord *esPtr = chanPtr->scriptRecordPtr; esPtr != nullptr;
         esPtr = esPtr->nextPtr) {
        if (esPtr->interp == interp && esPtr->mask == mask) {
            return esPtr;
        }
    }
    return nullptr;
}

void ChannelEventScriptInvoker(ClientData clientData, int mask);

void DeleteEventScript(Channel *chanPtr, Jix_Interp *interp, int mask) {
    for (EventScriptRecord **linkPtr = &chanPtr->scriptRecordPtr;
         *linkPtr != nullptr; linkPtr = &(*linkPtr)->nextPtr) {
        EventScriptRecord *esPtr = *linkPtr;
        if (esPtr->interp == interp && esPtr->mask == mask) {
            *linkPtr = esPtr->nextPtr;
            Jix_DeleteChannelHandler(reinterpret_cast<Jix_Channel>(chanPtr),
                                     ChannelEventScriptInvoker, esPtr);
            Jix_DecrRefCount(esPtr->scriptPtr);
            ckfree(reinterpret_cast<char *>(esPtr));
            return;
        }
    }
}

void CreateEventScript(Channel *chanPtr, Jix_Interp *interp, int mask,
                       Jix_Obj *scriptPtr) {
    Jix_IncrRefCount(scriptPtr);
    EventScriptRecord *esPtr = FindScript(chanPtr, interp, mask);
    if (esPtr != nullptr) {
        Jix_DecrRefCount(esPtr->scriptPtr);
        esPtr->scriptPtr = scriptPtr;
        return;
    }
    esPtr = reinterpret_cast<EventScriptRecord *>(ckalloc(sizeof(EventScriptRecord)));
    esPtr->chanPtr = chanPtr;
    esPtr->scriptPtr = scriptPtr;
    esPtr->interp = interp;
    esPtr->mask = mask;
    esPtr->nextPtr = chanPtr->scriptRecordPtr;
    chanPtr->scriptRecordPtr = esPtr;
    Jix_CreateChannelHandler(reinterpret_cast<Jix_Channel>(chanPtr), mask,
                             ChannelEventScriptInvoker, esPtr);
}

/*
 * The script may close the channel or replace its own record: what is
 * needed afterwards is read first, and the script is held meanwhile.
 */
void ChannelEventScriptInvoker(ClientData clientData, int) {
    EventScriptRecord *esPtr = static_cast<EventScriptRecord *>(clientData);
    Channel *chanPtr = esPtr->chanPtr;
    Jix_Interp *interp = esPtr->interp;
    int mask = esPtr->mask;
    jixev::PreserveGuard keep(interp);
    jixev::ObjRef script(esPtr->scriptPtr);
    if (Jix_EvalObjEx(interp, script.get(), JIX_EVAL_GLOBAL) != JIX_OK) {
        if (chanPtr->typePtr != nullptr) {
            DeleteEventScript(chanPtr, interp, mask);
        }
        Jix_BackgroundError(interp);
    }
}

struct EventName {
    const char *name;
    int mask;
    const char *notOpen;
};

constexpr EventName kEvents[] = {
    {"readable", JIX_READABLE, "channel is not readable"},
    {"writable", JIX_WRITABLE, "channel is not writable"},
    {nullptr, 0, nullptr},
};

} // namespace

extern "C" {

void Jix_CreateChannelHandler(Jix_Channel chan, int mask, Jix_ChannelProc *proc,
                              ClientData clientData) {
    Channel *chanPtr = JixChannelPtr(chan);
    ChannelHandler *chPtr = chanPtr->chPtr;
    while (chPtr != nullptr &&
           !(chPtr->proc == proc && chPtr->clientData == clientData)) {
        chPtr = chPtr->nextPtr;
    }
    if (chPtr == nullptr) {
        chPtr = reinterpret_cast<ChannelHandler *>(ckalloc(sizeof(ChannelHandler)));
        chPtr->chanPtr = chanPtr;
        chPtr->proc = proc;
        chPtr->clientData = clientData;
        chPtr->nextPtr = chanPtr->chPtr;
        chanPtr->chPtr = chPtr;
    }
    chPtr->mask = mask;
    JixRecomputeInterest(chanPtr);
    JixUpdateInterest(chanPtr);
}

void Jix_DeleteChannelHandler(Jix_Channel chan, Jix_ChannelProc *proc,
                              ClientData clientData) {
    Channel *chanPtr = JixChannelPtr(chan);
    for (ChannelHandler **linkPtr = &chanPtr->chPtr; *linkPtr != nullptr;
         linkPtr = &(*linkPtr)->nextPtr) {
        ChannelHandler *chPtr = *linkPtr;
        if (chPtr->proc != proc || chPtr->clientData != clientData) {
            continue;
        }
        for (NextChannelHandler *nhPtr = JixIoThreadData()->nestedHandlerPtr;
             nhPtr != nullptr; nhPtr = nhPtr->nestedHandlerPtr) {
            if (nhPtr->nextHandlerPtr == chPtr) {
                nhPtr->nextHandlerPtr = chPtr->nextPtr;
            }
        }
        *linkPtr = chPtr->nextPtr;
        ckfree(reinterpret_cast<char *>(chPtr));
        JixRecomputeInterest(chanPtr);
        JixUpdateInterest(chanPtr);
        return;
    }
}

void Jix_NotifyChannel(Jix_Channel chan, int mask) {
    for (Channel *chanPtr = JixChannelPtr(chan); chanPtr != nullptr;) {
        jixev::PreserveGuard keep(chanPtr);
        int eventMask = mask;
        if ((chanPtr->flags & CHANNEL_BG_FLUSH) && (eventMask & JIX_WRITABLE)) {
            JixFlushChannel(nullptr, chanPtr, 1);
            eventMask &= ~JIX_WRITABLE;
        }
        CallHandlers(chanPtr, eventMask);
        if (chanPtr->typePtr == nullptr) {
            break; /* closed by a handler */
        }
        JixUpdateInterest(chanPtr);
        chanPtr = chanPtr->supercedes;
    }
}

/* Buffered input that waits for a reader keeps a 0 ms timer going. */
void JixStartChannelTimer(Channel *chanPtr) {
    if (chanPtr->timer == nullptr) {
        chanPtr->timer = AsTimer(Jix_CreateTimerHandler(0, ChannelTimerProc, chanPtr));
    }
}

void JixDeleteChannelTimer(Channel *chanPtr) {
    if (chanPtr->timer != nullptr) {
        Jix_DeleteTimerHandler(TokenOf(chanPtr->timer));
        chanPtr->timer = nullptr;
    }
}

void JixChannelAlertThread(unsigned long threadId) {
    Jix_ThreadAlert(reinterpret_cast<Jix_ThreadId>(static_cast<uintptr_t>(threadId)));
}

int Jix_FileEventObjCmd(ClientData, Jix_Interp *interp, int objc,
                        Jix_Obj *const objv[]) {
    if (objc != 3 && objc != 4) {
        Jix_WrongNumArgs(interp, 1, objv, "channelId event ?script?");
        return JIX_ERROR;
    }
    int index;
    if (Jix_GetIndexFromObjStruct(interp, objv[2], kEvents, sizeof(EventName),
                                  "event name", 0, &index) != JIX_OK) {
        return JIX_ERROR;
    }
    const EventName &event = kEvents[index];
    int modeMask;
    Jix_Channel chan = JixGetChannelFromObj(interp, objv[1], &modeMask);
    if (chan == nullptr) {
        return JIX_ERROR;
    }
    if ((modeMask & event.mask) == 0) {
        Jix_AppendResult(interp, event.notOpen, nullptr);
        return JIX_ERROR;
    }
    Channel *chanPtr = JixChannelPtr(chan);
    if (objc == 3) {
        EventScriptRecord *esPtr = FindScript(chanPtr, interp, event.mask);
        if (esPtr != nullptr) {
            Jix_SetObjResult(interp, esPtr->scriptPtr);
        }
        return JIX_OK;
    }
    int length;
    Jix_GetStringFromObj(objv[3], &length);
    if (length == 0) {
        DeleteEventScript(chanPtr, interp, event.mask);
    } else {
        CreateEventScript(chanPtr, interp, event.mask, objv[3]);
    }
    return JIX_OK;
}

} // extern "C"
