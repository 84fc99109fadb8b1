/*
 * jixFileChan.cpp --
 *
 *	What the file drivers of every platform share: the list of records
 *	behind channels over native handles, the driver procedures that read
 *	only the record, the end of opening a file by name (the seek of
 *	append mode, the message of a failure), the default standard
 *	channels, and the stat record filled from the C runtime's. The
 *	drivers proper (reads, writes, seeks, closes) are in unix/ and win/;
 *	they ask the platform interface for what differs.
 */

#include "io/jixIO.h"
#include "platform/jixPlatform.h"

#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

namespace {

/* Every open file record, newest first. */
JixFileRecord *firstFilePtr = nullptr;

inline JixFileRecord *AsRecord(ClientData instanceData) {
    return static_cast<JixFileRecord *>(instanceData);
}

/* What a standard channel is opened for, and how it buffers. */
struct StdChannelSpec {
    int type;
    int mode;
    const char *buffering;
};

constexpr StdChannelSpec kStdChannels[] = {
    {JIX_STDIN, JIX_READABLE, "line"},
    {JIX_STDOUT, JIX_WRITABLE, "line"},
    {JIX_STDERR, JIX_WRITABLE, "none"},
};

} // namespace

extern "C" {

Jix_Channel JixOpenFileRecord(Jix_ChannelType *typePtr, ClientData handle,
                              char *channelName, int permissions, int flags) {
    for (JixFileRecord *recPtr = firstFilePtr; recPtr != nullptr;
         recPtr = recPtr->nextPtr) {
        if (recPtr->handle == handle) {
            return recPtr->validMask == permissions ? recPtr->channel
                                                    : nullptr;
        }
    }
    auto *recPtr =
        reinterpret_cast<JixFileRecord *>(Jix_Alloc(sizeof(JixFileRecord)));
    recPtr->validMask = permissions & CHANNEL_MODE_MASK;
    recPtr->watchMask = 0;
    recPtr->flags = flags;
    recPtr->handle = handle;
    recPtr->nextPtr = firstFilePtr;
    firstFilePtr = recPtr;
    snprintf(channelName, 32, "file%lx",
             static_cast<unsigned long>(reinterpret_cast<uintptr_t>(recPtr)));
    recPtr->channel =
        Jix_CreateChannel(typePtr, channelName, recPtr, recPtr->validMask);
    const int eofChar = JixpInputEofChar();
    char eofChars[8];
    snprintf(eofChars, sizeof(eofChars), "%c {}", eofChar);
    /* Both are valid settings of a new channel: nothing can refuse them. */
    (void)Jix_SetChannelOption(nullptr, recPtr->channel, "-translation",
                               "auto");
    (void)Jix_SetChannelOption(nullptr, recPtr->channel, "-eofchar",
                               eofChar ? eofChars : "");
    return recPtr->channel;
}

void JixFreeFileRecord(JixFileRecord *recPtr) {
    for (JixFileRecord **linkPtr = &firstFilePtr; *linkPtr != nullptr;
         linkPtr = &(*linkPtr)->nextPtr) {
        if (*linkPtr == recPtr) {
            *linkPtr = recPtr->nextPtr;
            break;
        }
    }
    Jix_Free(reinterpret_cast<char *>(recPtr));
}

JixFileRecord *JixFirstFileRecord(void) { return firstFilePtr; }

void JixFileWatchProc(ClientData instanceData, int mask) {
    JixFileRecord *recPtr = AsRecord(instanceData);
    recPtr->watchMask = mask & recPtr->validMask;
}

int JixFileGetHandleProc(ClientData instanceData, int direction,
                         ClientData *handlePtr) {
    JixFileRecord *recPtr = AsRecord(instanceData);
    if (direction & recPtr->validMask) {
        *handlePtr = recPtr->handle;
        return JIX_OK;
    }
    return JIX_ERROR;
}

void JixFileNoteBlockMode(JixFileRecord *recPtr, int mode) {
    if (mode == JIX_MODE_NONBLOCKING) {
        recPtr->flags |= JIX_FILE_NONBLOCKING;
    } else {
        recPtr->flags &= ~JIX_FILE_NONBLOCKING;
    }
}

Jix_Channel JixSeekToEndAfterOpen(Jix_Interp *interp, Jix_Channel chan,
                                  int seekFlag, const char *channelName) {
    if (seekFlag && Jix_Seek(chan, 0, 2) < 0) {
        if (interp != nullptr) {
            Jix_AppendResult(interp, "could not seek to end of file on \"",
                             channelName, "\": ", Jix_PosixError(interp),
                             nullptr);
        }
        Jix_Close(nullptr, chan);
        return nullptr;
    }
    return chan;
}

void JixFileOpenFailed(Jix_Interp *interp, const char *fileName,
                       const char *why) {
    if (interp != nullptr) {
        Jix_AppendResult(interp, "couldn't open \"", fileName, "\": ",
                         why != nullptr ? why : Jix_PosixError(interp),
                         nullptr);
    }
}

Jix_Channel JixpGetDefaultStdChannel(int type) {
    const StdChannelSpec *specPtr = nullptr;
    for (const StdChannelSpec &spec : kStdChannels) {
        if (spec.type == type) {
            specPtr = &spec;
        }
    }
    if (specPtr == nullptr) {
        Jix_Panic("JixGetDefaultStdChannel: Unexpected channel type");
        return nullptr;
    }
    ClientData handle;
    if (!JixpGetStdHandle(type, &handle)) {
        return nullptr;
    }
    Jix_Channel chan = Jix_MakeFileChannel(handle, specPtr->mode);
    if (chan == nullptr) {
        return nullptr;
    }
    char eofChar[2] = {static_cast<char>(JixpInputEofChar()), '\0'};
    if (Jix_SetChannelOption(nullptr, chan, "-translation", "auto") != JIX_OK ||
        Jix_SetChannelOption(nullptr, chan, "-eofchar",
                             type == JIX_STDIN ? eofChar : "") != JIX_OK ||
        Jix_SetChannelOption(nullptr, chan, "-buffering",
                             specPtr->buffering) != JIX_OK) {
        Jix_Close(nullptr, chan);
        return nullptr;
    }
    return chan;
}

void JixStatBufFromRuntime(const struct stat *statPtr, Jix_StatBuf *buf) {
    memset(buf, 0, sizeof(*buf));
    buf->dev = static_cast<int>(statPtr->st_dev);
    buf->mode = static_cast<unsigned short>(statPtr->st_mode);
    buf->nlink = static_cast<short>(statPtr->st_nlink);
    buf->rdev = static_cast<int>(statPtr->st_rdev);
    buf->size = static_cast<unsigned int>(statPtr->st_size);
    buf->atime = static_cast<int>(statPtr->st_atime);
    buf->mtime = static_cast<int>(statPtr->st_mtime);
    buf->ctime = static_cast<int>(statPtr->st_ctime);
}

} // extern "C"
