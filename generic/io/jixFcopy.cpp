/*
 * jixFcopy.cpp --
 *
 *	Copying between channels: the `fcopy` command and the copier behind
 *	it. A foreground copy runs to the end with both channels blocking. A
 *	background copy (one with a callback) makes both non-blocking and
 *	moves one buffer per event: a readable event on the input when it
 *	had nothing to give, a writable event on the output otherwise. Only
 *	one of its two handlers is active between steps.
 *
 *	While a copy runs both channels refuse everybody's reads, writes and
 *	option changes (the busy check); the copier's own calls pass it. A
 *	copy stops when it is done or when either channel closes, and then
 *	puts back the modes it changed. Its callback always runs from the
 *	event loop, also when the copy ended before fcopy returned.
 */

#include "events/jixEventInt.h"

namespace {

/* Lets the copier through the busy check of one channel for one call. */
class CopyAccess {
  public:
    explicit CopyAccess(Channel *chanPtr)
        : chanPtr_(chanPtr), csPtr_(chanPtr->csPtr) {
        chanPtr_->csPtr = nullptr;
    }
    ~CopyAccess() { chanPtr_->csPtr = csPtr_; }
    CopyAccess(const CopyAccess &) = delete;
    CopyAccess &operator=(const CopyAccess &) = delete;

  private:
    Channel *chanPtr_;
    CopyState *csPtr_;
};

inline Jix_Channel AsChannel(Channel *chanPtr) {
    return reinterpret_cast<Jix_Channel>(chanPtr);
}

/*
 * A step moves at least this much, whatever the input's buffer size:
 * reads of a buffer or more that need no translation go straight into
 * the copy buffer, so a big step costs one read and one write.
 */
constexpr int kMinCopyBuffer = 64 * 1024;

/* Output that lf translation leaves alone, with nothing queued before it. */
bool CanWriteDirect(const Channel *outPtr) {
    const ChannelBuffer *curPtr = outPtr->curOutPtr;
    return outPtr->outputTranslation == JIX_TRANSLATE_LF &&
           outPtr->outQueueHead == nullptr &&
           (curPtr == nullptr || CHANBUF_BYTES(curPtr) == 0) &&
           !(outPtr->flags & (CHANNEL_BG_FLUSH | CHANNEL_DEAD));
}

/*
 * Writes copied bytes: straight to the driver while it takes them, the
 * rest through the channel's buffers (which schedule a background flush
 * when a non-blocking driver is full). -1 with the error number set.
 */
int WriteCopied(Channel *outPtr, const char *buf, int toWrite) {
    int done = 0;
    while (done < toWrite && CanWriteDirect(outPtr)) {
        int errorCode = 0;
        int n = outPtr->typePtr->outputProc(outPtr->instanceData, buf + done,
                                            toWrite - done, &errorCode);
        if (n > 0) {
            done += n;
        } else if (n < 0 && errorCode != JIX_EINTR) {
            if (errorCode == JIX_EAGAIN) {
                break;
            }
            Jix_SetErrno(errorCode != 0 ? errorCode : JIX_EINVAL);
            return -1;
        } else if (n == 0) {
            break;
        }
    }
    if (done == toWrite) {
        return toWrite;
    }
    CopyAccess access(outPtr);
    return Jix_Write(AsChannel(outPtr), buf + done, toWrite - done) < 0 ? -1 : toWrite;
}

int CopyData(CopyState *csPtr, int mask);

void CopyEventProc(ClientData clientData, int mask) {
    (void)CopyData(static_cast<CopyState *>(clientData), mask);
}

/* "error reading \"name\": text" from the error number now set. */
Jix_Obj *CopyError(Jix_Interp *interp, const char *what, Channel *chanPtr) {
    Jix_Obj *errObj = Jix_NewStringObj(what, -1);
    Jix_AppendStringsToObj(errObj, " \"", chanPtr->channelName, "\": ",
                           Jix_PosixError(interp), nullptr);
    return errObj;
}

/* Moves an error a background flush left behind into the error number. */
bool TakeUnreportedError(Channel *chanPtr) {
    if (chanPtr->unreportedError == 0) {
        return false;
    }
    Jix_SetErrno(chanPtr->unreportedError);
    chanPtr->unreportedError = 0;
    return true;
}

void SetMode(Jix_Interp *interp, Channel *chanPtr, int savedFlags, bool *okPtr) {
    int mode = (savedFlags & CHANNEL_NONBLOCKING) ? JIX_MODE_NONBLOCKING
                                                 : JIX_MODE_BLOCKING;
    *okPtr = JixSetBlockMode(interp, chanPtr, mode) == JIX_OK;
}

void RestoreMode(Channel *chanPtr, int savedFlags) {
    if (chanPtr->typePtr == nullptr || (chanPtr->flags & CHANNEL_DEAD) ||
        ((chanPtr->flags ^ savedFlags) & CHANNEL_NONBLOCKING) == 0) {
        return;
    }
    bool ok;
    SetMode(nullptr, chanPtr, savedFlags, &ok);
}

/* Switches the copy's handler from one channel to the other. */
void WaitOn(CopyState *csPtr, int mask, int wanted) {
    Channel *fromPtr = (wanted == JIX_READABLE) ? csPtr->writePtr : csPtr->readPtr;
    Channel *toPtr = (wanted == JIX_READABLE) ? csPtr->readPtr : csPtr->writePtr;
    if (mask != 0) {
        Jix_DeleteChannelHandler(AsChannel(fromPtr), CopyEventProc, csPtr);
    }
    Jix_CreateChannelHandler(AsChannel(toPtr), wanted, CopyEventProc, csPtr);
}

/* The callback with the count, and the error if there was one. */
int RunCallback(Jix_Interp *interp, Jix_Obj *cmdPtr, int total, Jix_Obj *errObj) {
    jixev::PreserveGuard keep(interp);
    jixev::ObjRef command(Jix_DuplicateObj(cmdPtr));
    int code = Jix_ListObjAppendElement(interp, command.get(), Jix_NewIntObj(total));
    if (code == JIX_OK && errObj != nullptr) {
        code = Jix_ListObjAppendElement(interp, command.get(), errObj);
    }
    if (code == JIX_OK) {
        code = Jix_EvalObjEx(interp, command.get(), JIX_EVAL_GLOBAL);
    }
    if (code != JIX_OK) {
        Jix_BackgroundError(interp);
        return JIX_ERROR;
    }
    return JIX_OK;
}

/*
 * A callback of a copy that ended before fcopy returned: it runs from the
 * event loop like every other, so that a `vwait` after fcopy sees it.
 */
struct DeferredCallback {
    Jix_Interp *interp; /* preserved */
    Jix_Obj *cmdPtr;
    Jix_Obj *errObj; /* or null */
    int total;
};

void DeferredCallbackProc(ClientData clientData) {
    DeferredCallback *dcPtr = static_cast<DeferredCallback *>(clientData);
    if (!Jix_InterpDeleted(dcPtr->interp)) {
        (void)RunCallback(dcPtr->interp, dcPtr->cmdPtr, dcPtr->total, dcPtr->errObj);
    }
    Jix_DecrRefCount(dcPtr->cmdPtr);
    if (dcPtr->errObj != nullptr) {
        Jix_DecrRefCount(dcPtr->errObj);
    }
    Jix_Release(dcPtr->interp);
    ckfree(reinterpret_cast<char *>(dcPtr));
}

void DeferCallback(Jix_Interp *interp, Jix_Obj *cmdPtr, int total, Jix_Obj *errObj) {
    DeferredCallback *dcPtr =
        reinterpret_cast<DeferredCallback *>(ckalloc(sizeof(DeferredCallback)));
    Jix_Preserve(interp);
    dcPtr->interp = interp;
    dcPtr->cmdPtr = cmdPtr;
    Jix_IncrRefCount(cmdPtr);
    dcPtr->errObj = errObj;
    if (errObj != nullptr) {
        Jix_IncrRefCount(errObj);
    }
    dcPtr->total = total;
    Jix_CreateTimerHandler(0, DeferredCallbackProc, dcPtr);
}

/* The copy is over: report it to the callback or as the command's result. */
int Finish(CopyState *csPtr, Jix_Obj *errObj, int mask) {
    Jix_Interp *interp = csPtr->interp;
    int total = csPtr->total;
    if (csPtr->cmdPtr == nullptr) {
        JixStopCopy(csPtr);
        if (errObj != nullptr) {
            Jix_SetObjResult(interp, errObj);
            return JIX_ERROR;
        }
        Jix_SetObjResult(interp, Jix_NewIntObj(total));
        return JIX_OK;
    }
    /* Stopping drops the copy's reference to the callback. */
    jixev::ObjRef command(csPtr->cmdPtr);
    JixStopCopy(csPtr);
    if (mask == 0) {
        DeferCallback(interp, command.get(), total, errObj);
        return JIX_OK;
    }
    if (errObj == nullptr) {
        return RunCallback(interp, command.get(), total, nullptr);
    }
    jixev::ObjRef error(errObj);
    return RunCallback(interp, command.get(), total, error.get());
}

/*
 * One step of a copy: mask is 0 when called directly, else the event
 * that woke the copy.
 */
int CopyData(CopyState *csPtr, int mask) {
    Channel *inPtr = csPtr->readPtr;
    Channel *outPtr = csPtr->writePtr;
    Jix_Interp *interp = csPtr->interp;
    bool background = csPtr->cmdPtr != nullptr;
    Jix_Obj *errObj = nullptr;
    while (csPtr->toRead != 0) {
        if (TakeUnreportedError(inPtr)) {
            errObj = CopyError(interp, "error reading", inPtr);
            break;
        }
        if (TakeUnreportedError(outPtr)) {
            errObj = CopyError(interp, "error writing", outPtr);
            break;
        }
        int size = csPtr->bufSize;
        if (csPtr->toRead != -1 && csPtr->toRead < size) {
            size = csPtr->toRead;
        }
        int got;
        {
            CopyAccess access(inPtr);
            got = Jix_Read(AsChannel(inPtr), csPtr->buffer, size);
        }
        if (got < 0) {
            errObj = CopyError(interp, "error reading", inPtr);
            break;
        }
        if (got == 0) {
            if (Jix_Eof(AsChannel(inPtr)) || !background) {
                break;
            }
            if (mask != JIX_READABLE) {
                WaitOn(csPtr, mask, JIX_READABLE);
            }
            return JIX_OK;
        }
        if (WriteCopied(outPtr, csPtr->buffer, got) < 0) {
            errObj = CopyError(interp, "error writing", outPtr);
            break;
        }
        if (outPtr->flags & CHANNEL_BG_FLUSH) {
            if (mask != JIX_WRITABLE) {
                WaitOn(csPtr, mask, JIX_WRITABLE);
            }
            return JIX_OK;
        }
        if (csPtr->toRead != -1) {
            csPtr->toRead -= got;
        }
        csPtr->total += got;
        if (background) {
            if (mask == 0) {
                Jix_CreateChannelHandler(AsChannel(outPtr), JIX_WRITABLE,
                                         CopyEventProc, csPtr);
            }
            return JIX_OK;
        }
    }
    return Finish(csPtr, errObj, mask);
}

int BusyError(Jix_Interp *interp, Channel *chanPtr) {
    Jix_AppendResult(interp, "channel \"", chanPtr->channelName, "\" is busy",
                     nullptr);
    return JIX_ERROR;
}

/* Both channels get the blocking mode the copy needs; false on failure. */
bool PrepareModes(Jix_Interp *interp, Channel *inPtr, Channel *outPtr,
                  int nonBlocking) {
    int readFlags = inPtr->flags;
    bool changedIn = false;
    if ((readFlags & CHANNEL_NONBLOCKING) != nonBlocking) {
        bool ok;
        SetMode(interp, inPtr, nonBlocking, &ok);
        if (!ok) {
            return false;
        }
        changedIn = true;
    }
    if (outPtr != inPtr && (outPtr->flags & CHANNEL_NONBLOCKING) != nonBlocking) {
        bool ok;
        SetMode(nullptr, outPtr, nonBlocking, &ok);
        if (!ok && changedIn) {
            SetMode(nullptr, inPtr, readFlags, &ok);
            return false;
        }
    }
    return true;
}

enum CopySwitch { kSize, kCommand };
constexpr const char *kSwitches[] = {"-size", "-command", nullptr};

} // namespace

extern "C" {

void JixStopCopy(CopyState *csPtr) {
    if (csPtr == nullptr) {
        return;
    }
    Channel *inPtr = csPtr->readPtr;
    Channel *outPtr = csPtr->writePtr;
    RestoreMode(inPtr, csPtr->readFlags);
    if (outPtr != inPtr) {
        RestoreMode(outPtr, csPtr->writeFlags);
    }
    constexpr int kBufferBits = CHANNEL_LINEBUFFERED | CHANNEL_UNBUFFERED;
    outPtr->flags = (outPtr->flags & ~kBufferBits) | (csPtr->writeFlags & kBufferBits);
    if (csPtr->cmdPtr != nullptr) {
        Jix_DeleteChannelHandler(AsChannel(inPtr), CopyEventProc, csPtr);
        if (outPtr != inPtr) {
            Jix_DeleteChannelHandler(AsChannel(outPtr), CopyEventProc, csPtr);
        }
        Jix_DecrRefCount(csPtr->cmdPtr);
    }
    inPtr->csPtr = nullptr;
    outPtr->csPtr = nullptr;
    ckfree(reinterpret_cast<char *>(csPtr));
}

int JixCopyChannel(Jix_Interp *interp, Jix_Channel inChan, Jix_Channel outChan,
                   int toRead, Jix_Obj *cmdPtr) {
    Channel *inPtr = JixChannelPtr(inChan);
    Channel *outPtr = JixChannelPtr(outChan);
    if (inPtr->csPtr != nullptr) {
        return BusyError(interp, inPtr);
    }
    if (outPtr->csPtr != nullptr) {
        return BusyError(interp, outPtr);
    }
    int readFlags = inPtr->flags;
    int writeFlags = outPtr->flags;
    int nonBlocking = (cmdPtr != nullptr) ? CHANNEL_NONBLOCKING : 0;
    if (!PrepareModes(interp, inPtr, outPtr, nonBlocking)) {
        return JIX_ERROR;
    }
    outPtr->flags = (outPtr->flags & ~CHANNEL_LINEBUFFERED) | CHANNEL_UNBUFFERED;

    int bufSize = inPtr->bufSize > kMinCopyBuffer ? inPtr->bufSize : kMinCopyBuffer;
    CopyState *csPtr = reinterpret_cast<CopyState *>(
        ckalloc(static_cast<unsigned>(sizeof(CopyState) + bufSize)));
    csPtr->readPtr = inPtr;
    csPtr->writePtr = outPtr;
    csPtr->readFlags = readFlags;
    csPtr->writeFlags = writeFlags;
    csPtr->toRead = toRead;
    csPtr->total = 0;
    csPtr->interp = interp;
    csPtr->cmdPtr = cmdPtr;
    if (cmdPtr != nullptr) {
        Jix_IncrRefCount(cmdPtr);
    }
    csPtr->bufSize = bufSize;
    inPtr->csPtr = csPtr;
    outPtr->csPtr = csPtr;
    return CopyData(csPtr, 0);
}

int Jix_FcopyObjCmd(ClientData, Jix_Interp *interp, int objc,
                    Jix_Obj *const objv[]) {
    if (objc < 3 || objc > 7 || objc == 4 || objc == 6) {
        Jix_WrongNumArgs(interp, 1, objv,
                         "input output ?-size size? ?-command callback?");
        return JIX_ERROR;
    }
    int mode;
    Jix_Channel inChan = JixGetChannelFromObj(interp, objv[1], &mode);
    if (inChan == nullptr) {
        return JIX_ERROR;
    }
    if (!(mode & JIX_READABLE)) {
        Jix_AppendResult(interp, "channel \"", Jix_GetString(objv[1]),
                         "\" wasn't opened for reading", nullptr);
        return JIX_ERROR;
    }
    Jix_Channel outChan = JixGetChannelFromObj(interp, objv[2], &mode);
    if (outChan == nullptr) {
        return JIX_ERROR;
    }
    if (!(mode & JIX_WRITABLE)) {
        Jix_AppendResult(interp, "channel \"", Jix_GetString(objv[2]),
                         "\" wasn't opened for writing", nullptr);
        return JIX_ERROR;
    }
    int toRead = -1;
    Jix_Obj *cmdPtr = nullptr;
    for (int i = 3; i < objc; i += 2) {
        int index;
        if (Jix_GetIndexFromObj(interp, objv[i], kSwitches, "switch", 0,
                                &index) != JIX_OK) {
            return JIX_ERROR;
        }
        if (index == kSize) {
            if (Jix_GetIntFromObj(interp, objv[i + 1], &toRead) != JIX_OK) {
                return JIX_ERROR;
            }
            if (toRead < 0) {
                toRead = -1; /* any negative size copies to the end */
            }
        } else {
            cmdPtr = objv[i + 1];
        }
    }
    return JixCopyChannel(interp, inChan, outChan, toRead, cmdPtr);
}

} // extern "C"
