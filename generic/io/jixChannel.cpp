/*
 * jixChannel.cpp --
 *
 *	The channel record and its life: creating a channel over a driver,
 *	naming and registering it in interpreters, the three standard
 *	channels, closing (with close callbacks and the final teardown once
 *	the last output is written), stacking one driver on top of another,
 *	and finalisation at thread exit.
 *
 *	A channel's reference count is its number of registrations: one per
 *	interpreter whose channel table holds it, plus one while it fills a
 *	standard-channel slot. When the count returns to zero the channel is
 *	marked closed; the close completes at once, or after a background
 *	flush has written the last byte. The record itself is freed through
 *	the preserve/release protocol so that code holding it on the stack
 *	can still look at it after the close.
 */

#include "jixInt.h"
#include "io/jixIO.h"
#include "io/jixIOInt.h"

#include <stdio.h>
#include <string.h>

namespace {

// Channel records sit on a linked list headed in this static, and their reference counts drive
// them from creation to teardown. Jix_CreateChannel links a record with count zero, registering
// and unregistering move the count, and at zero Jix_Close runs the callbacks and flushes, after
// which JixCloseChannel unlinks and releases the record. The standard slots live in the same
// static and are filled on first request. Stacking changes the driver inside a record while
// callers keep the same handle. Changes to names or slots raise namesEpoch, which outdates the
// channels cached in name values.
IoThreadData ioThreadData;

constexpr const char *kChannelTableKey = "jixIO";

/*
 * Changes whenever a name could come to mean another channel: an entry
 * of any channel table added or removed, a table deleted, a standard
 * slot changed, a record freed. Channel names cached in values are good
 * only while it stays the same.
 */
uint64_t namesEpoch = 0;

inline void NamesChanged() { namesEpoch++; }

// Both members point into ioThreadData, so a write through them changes the slot itself. The flag
// and the channel are separate: flag clear means the default was not asked for yet, while flag set
// with a null channel means the slot is empty and waits for the next channel created.
struct StdSlot {
    Jix_Channel *channelPtr;
    int *initializedPtr;
};

/* The slot of a standard channel kind; both fields NULL for other kinds. */
StdSlot GetStdSlot(int type) {
    IoThreadData *tsdPtr = &ioThreadData;
    switch (type) {
    case JIX_STDIN:
        return {&tsdPtr->stdinChannel, &tsdPtr->stdinInitialized};
    case JIX_STDOUT:
        return {&tsdPtr->stdoutChannel, &tsdPtr->stdoutInitialized};
    case JIX_STDERR:
        return {&tsdPtr->stderrChannel, &tsdPtr->stderrInitialized};
    default:
        return {nullptr, nullptr};
    }
}

// The order counts twice: Jix_CreateChannel fills the first empty slot it meets here, and
// Jix_GetChannelNames pairs these indexes with its own list of names.
constexpr int kStdKinds[] = {JIX_STDIN, JIX_STDOUT, JIX_STDERR};

/* The name scripts know a channel by: standard channels by their kind. */
const char *VisibleName(const Channel *chanPtr) {
    static const char *const stdNames[] = {"stdin", "stdout", "stderr"};
    for (int i = 0; i < 3; i++) {
        StdSlot slot = GetStdSlot(kStdKinds[i]);
        if (*slot.initializedPtr && JixChannelPtr(*slot.channelPtr) == chanPtr) {
            return stdNames[i];
        }
    }
    return chanPtr->channelName;
}

/*
 * A standard channel that only its slot (or one interpreter about to
 * let go) still holds loses the slot, so the next channel created
 * takes its place.
 */
void CheckForStdChannelsBeingClosed(Channel *chanPtr) {
    for (int type : kStdKinds) {
        StdSlot slot = GetStdSlot(type);
        if (*slot.initializedPtr &&
            JixChannelPtr(*slot.channelPtr) == chanPtr &&
            chanPtr->refCount < 2) {
            // The slot's own registration is given up here. A channel in a slot and in one
            // interpreter has count 2; Jix_UnregisterChannel lowers it to 1, this test sees 1 < 2
            // and makes it 0, and the caller goes on to close it. The initialized flag stays set,
            // which is what lets Jix_CreateChannel refill the slot.
            chanPtr->refCount = 0;
            *slot.channelPtr = nullptr;
            NamesChanged();
        }
    }
}

char *CopyString(const char *string) {
    size_t length = strlen(string);
    char *copy = Jix_Alloc(static_cast<unsigned>(length + 1));
    memcpy(copy, string, length + 1);
    return copy;
}

void DeleteChannelTable(ClientData clientData, Jix_Interp *interp) {
    Jix_HashTable *hTblPtr = static_cast<Jix_HashTable *>(clientData);
    Jix_HashSearch search;
    Jix_HashEntry *hPtr;
    NamesChanged();
    while ((hPtr = Jix_FirstHashEntry(hTblPtr, &search)) != nullptr) {
        Channel *chanPtr = static_cast<Channel *>(Jix_GetHashValue(hPtr));
        JixDeleteEventScripts(chanPtr, interp);
        Jix_DeleteHashEntry(hPtr);
        chanPtr->refCount--;
        if (chanPtr->refCount <= 0) {
            chanPtr->flags |= CHANNEL_CLOSED;
            if (!(chanPtr->flags & CHANNEL_BG_FLUSH)) {
                Jix_Close(interp, reinterpret_cast<Jix_Channel>(chanPtr));
            }
        }
    }
    Jix_DeleteHashTable(hTblPtr);
    Jix_Free(reinterpret_cast<char *>(hTblPtr));
}

inline bool IsSafeInterp(Jix_Interp *interp) {
    return (AsInterp(interp)->flags & SAFE_INTERP) != 0;
}

/*
 * The interpreter's channel table, made on first use; an interpreter
 * that is not safe starts out with the standard channels in it.
 */
Jix_HashTable *GetChannelTable(Jix_Interp *interp) {
    Jix_HashTable *hTblPtr = static_cast<Jix_HashTable *>(
        Jix_GetAssocData(interp, kChannelTableKey, nullptr));
    if (hTblPtr != nullptr) {
        return hTblPtr;
    }
    hTblPtr = reinterpret_cast<Jix_HashTable *>(Jix_Alloc(sizeof(Jix_HashTable)));
    Jix_InitHashTable(hTblPtr, JIX_STRING_KEYS);
    Jix_SetAssocData(interp, kChannelTableKey, DeleteChannelTable, hTblPtr);
    if (!IsSafeInterp(interp)) {
        for (int type : kStdKinds) {
            Jix_Channel stdChan = Jix_GetStdChannel(type);
            if (stdChan != nullptr) {
                Jix_RegisterChannel(interp, stdChan);
            }
        }
    }
    return hTblPtr;
}

// Walks the links rather than the records, so the head and a middle record are removed in the same
// way. A record that is not on the list causes a panic, which is why layers kept off the list are
// linked again before they are closed.
void UnlinkChannel(Channel *chanPtr) {
    IoThreadData *tsdPtr = &ioThreadData;
    Channel **linkPtr = &tsdPtr->firstChanPtr;
    while (*linkPtr != nullptr && *linkPtr != chanPtr) {
        linkPtr = &(*linkPtr)->nextChanPtr;
    }
    if (*linkPtr == nullptr) {
        Jix_Panic("FlushChannel: damaged channel list");
        return;
    }
    *linkPtr = chanPtr->nextChanPtr;
    chanPtr->nextChanPtr = nullptr;
}

// New records go to the front, so walks over the list meet the newest channel first.
void LinkChannel(Channel *chanPtr) {
    IoThreadData *tsdPtr = &ioThreadData;
    chanPtr->nextChanPtr = tsdPtr->firstChanPtr;
    tsdPtr->firstChanPtr = chanPtr;
}

// Compares addresses without looking inside chanPtr, so a stale pointer can be tested. The records
// beneath a stacked channel are off the list and give false.
bool IsOpenChannel(const Channel *chanPtr) {
    for (Channel *p = ioThreadData.firstChanPtr; p != nullptr;
         p = p->nextChanPtr) {
        if (p == chanPtr) {
            return true;
        }
    }
    return false;
}

/* Stops the driver's event watching; returns the mask it had. */
int StopWatching(Channel *chanPtr) {
    // The mask in the record is left as it is; only the driver is told to watch nothing. The
    // caller hands the returned mask to ResumeWatching once the driver has been exchanged.
    int mask = chanPtr->interestMask;
    if (mask != 0 && chanPtr->typePtr->watchProc != nullptr) {
        chanPtr->typePtr->watchProc(chanPtr->instanceData, 0);
    }
    return mask;
}

// Reads typePtr and instanceData afresh, so after stacking or unstacking the mask reaches the
// driver now under the handle and not the one that was stopped.
void ResumeWatching(Channel *chanPtr, int mask) {
    if (mask != 0 && chanPtr->typePtr->watchProc != nullptr) {
        chanPtr->typePtr->watchProc(chanPtr->instanceData, mask);
    }
}

/* Swaps everything but what belongs to the channel handle itself. */
void SwapLayers(Channel *a, Channel *b) {
    // Whole records are exchanged first and the handle's own fields then put back. With counts 3
    // in a and 1 in b, a ends with b's driver and count 3, b with a's driver and count 1. A field
    // that is not listed below travels with the driver, so a new member of Channel that belongs to
    // the handle has to be added to both lists.
    Channel saved = *a;
    *a = *b;
    a->refCount = saved.refCount;
    a->closeCbPtr = saved.closeCbPtr;
    a->chPtr = saved.chPtr;
    a->interestMask = saved.interestMask;
    a->nextChanPtr = saved.nextChanPtr;
    a->scriptRecordPtr = saved.scriptRecordPtr;
    a->timer = saved.timer;
    a->csPtr = saved.csPtr;
    // This copy must be taken before b is overwritten, as it is the last place that holds b's own
    // handle fields.
    Channel other = *b;
    *b = saved;
    b->refCount = other.refCount;
    b->closeCbPtr = other.closeCbPtr;
    b->chPtr = other.chPtr;
    b->interestMask = other.interestMask;
    b->nextChanPtr = other.nextChanPtr;
    b->scriptRecordPtr = other.scriptRecordPtr;
    b->timer = other.timer;
    b->csPtr = other.csPtr;
}

/* Copies one option value between two layers through the option calls. */
void CopyOption(Channel *fromPtr, Channel *toPtr, const char *optionName) {
    Jix_DString ds;
    Jix_DStringInit(&ds);
    // With no interpreter given, no message is left anywhere. If the value cannot be read, the
    // target layer keeps the setting it has.
    if (Jix_GetChannelOption(nullptr, reinterpret_cast<Jix_Channel>(fromPtr),
                             optionName, &ds) == JIX_OK) {
        Jix_SetChannelOption(nullptr, reinterpret_cast<Jix_Channel>(toPtr),
                             optionName, Jix_DStringValue(&ds));
    }
    Jix_DStringFree(&ds);
}

/*
 * A channel name value remembers the channel it named, in which
 * interpreter and as of which names epoch; the text stays its own.
 */
struct ChannelNameRep {
    // The channel pointer holds no reference and may outlive its record, so it may be followed
    // only after interp and epoch have both been matched.
    Jix_Interp *interp;
    Channel *chanPtr;
    uint64_t epoch;
};

void FreeChannelNameRep(Jix_Obj *objPtr) {
    Jix_Free(static_cast<char *>(objPtr->internalRep.otherValuePtr));
}

/* A copy is a plain name: it looks its channel up again when used. */
void DupChannelNameRep(Jix_Obj *, Jix_Obj *) {}

// The type is given only to values that already have their text, so the cached form never has to
// produce it.
Jix_ObjType channelNameType = {"channelName", FreeChannelNameRep,
                               DupChannelNameRep, nullptr, nullptr};

void RememberChannel(Jix_Interp *interp, Jix_Obj *nameObj, Channel *chanPtr) {
    ChannelNameRep *repPtr;
    if (nameObj->typePtr == &channelNameType) {
        repPtr = static_cast<ChannelNameRep *>(nameObj->internalRep.otherValuePtr);
    } else if (nameObj->typePtr == nullptr && nameObj->bytes != nullptr) {
        /* Only a plain text becomes a name: no other form is lost. */
        repPtr = reinterpret_cast<ChannelNameRep *>(
            Jix_Alloc(sizeof(ChannelNameRep)));
        nameObj->internalRep.otherValuePtr = repPtr;
        nameObj->typePtr = &channelNameType;
    } else {
        return;
    }
    repPtr->interp = interp;
    repPtr->chanPtr = chanPtr;
    repPtr->epoch = namesEpoch;
}

/* One line of the exit report: what failed and how much output it cost. */
void AppendExitFailure(Jix_DString *reportPtr, const char *name,
                       int errorCode, unsigned int bytesLost) {
    Jix_DStringAppend(reportPtr,
                      bytesLost > 0 ? "error flushing \"" : "error closing \"",
                      -1);
    Jix_DStringAppend(reportPtr, name, -1);
    Jix_DStringAppend(reportPtr, "\" at exit: ", -1);
    Jix_DStringAppend(reportPtr, Jix_ErrnoMsg(errorCode), -1);
    if (bytesLost > 0) {
        char count[JIX_INTEGER_SPACE + 32];
        snprintf(count, sizeof(count), "; %u bytes of output lost", bytesLost);
        Jix_DStringAppend(reportPtr, count, -1);
    }
    Jix_DStringAppend(reportPtr, "\n", 1);
}

/*
 * Flushes and closes one channel at thread exit; the POSIX code of a
 * failure, 0 when all went well. A channel still registered somewhere is
 * flushed, its driver closed and the record marked dead, so that later
 * calls fail cleanly; the others are closed.
 */
int FinalizeChannel(Channel *chanPtr) {
    Jix_Channel chan = reinterpret_cast<Jix_Channel>(chanPtr);
    Jix_SetChannelOption(nullptr, chan, "-blocking", "on");
    /* Blocking now: whatever waited for a background flush goes now. */
    chanPtr->flags &= ~CHANNEL_BG_FLUSH;
    for (int type : kStdKinds) {
        StdSlot slot = GetStdSlot(type);
        if (*slot.initializedPtr && *slot.channelPtr == chan) {
            chanPtr->refCount--;
        }
    }
    int errorCode = 0;
    if (chanPtr->refCount > 0) {
        JixBufferedOutput(chanPtr);
        errorCode = JixFlushChannel(nullptr, chanPtr, 0);
        int closeCode = JixCloseDriver(nullptr, chanPtr, 0);
        if (errorCode == 0) {
            errorCode = closeCode;
        }
        chanPtr->instanceData = nullptr;
        chanPtr->flags |= CHANNEL_DEAD;
        return errorCode;
    }
    chanPtr->refCount = 0;
    int stored = chanPtr->unreportedError;
    Jix_SetErrno(0);
    Jix_Preserve(chanPtr);
    if (Jix_Close(nullptr, chan) != JIX_OK) {
        errorCode = stored != 0 ? stored : Jix_GetErrno();
        if (errorCode == 0) {
            errorCode = JIX_EIO;
        }
    }
    if (chanPtr->typePtr != nullptr) {
        /* Not finished (a flush failed): leave it behind. */
        chanPtr->flags |= CHANNEL_DEAD;
    }
    Jix_Release(chanPtr);
    return errorCode;
}

} // namespace

extern "C" {

Jix_Channel JixGetChannelFromObj(Jix_Interp *interp, Jix_Obj *nameObj,
                                 int *modePtr) {
    if (nameObj->typePtr == &channelNameType) {
        auto *repPtr =
            static_cast<ChannelNameRep *>(nameObj->internalRep.otherValuePtr);
        // If a value was remembered at epoch 7 and another channel is then registered, the epoch
        // is 8, the test fails and the name is looked up again. The same text may mean different
        // channels in two interpreters, hence the first comparison.
        if (repPtr->interp == interp && repPtr->epoch == namesEpoch) {
            if (modePtr != nullptr) {
                *modePtr = repPtr->chanPtr->flags & CHANNEL_MODE_MASK;
            }
            return reinterpret_cast<Jix_Channel>(repPtr->chanPtr);
        }
    }
    Jix_Channel chan = Jix_GetChannel(interp, Jix_GetString(nameObj), modePtr);
    // The epoch is recorded after the lookup, because Jix_GetChannel may itself raise it by making
    // the table or opening a standard channel. A failed lookup is not remembered.
    if (chan != nullptr) {
        RememberChannel(interp, nameObj, JixChannelPtr(chan));
    }
    return chan;
}

IoThreadData *JixIoThreadData(void) { return &ioThreadData; }

// Nothing has to be prepared: tables and standard channels are made when first asked for.
void JixInitIOSubsystem(void) {}

/*
 * At thread exit every open channel is put back into blocking mode and
 * flushed. Output lost then has no caller left to hear of it, so each
 * failure of a writable channel is reported on the process's standard
 * error (its channel may be the one that failed, or already closed) and
 * counted for the exit status.
 */
int JixFinalizeIOSubsystem(void) {
    IoThreadData *tsdPtr = &ioThreadData;
    Jix_DString report;
    Jix_DStringInit(&report);
    int failures = 0;
    /*
     * Close callbacks may close other channels: each pass starts again
     * from the head and takes the first channel not yet dealt with.
     */
    for (;;) {
        Channel *chanPtr = tsdPtr->firstChanPtr;
        while (chanPtr != nullptr && (chanPtr->flags & CHANNEL_DEAD)) {
            chanPtr = chanPtr->nextChanPtr;
        }
        if (chanPtr == nullptr) {
            break;
        }
        bool writable = (chanPtr->flags & JIX_WRITABLE) != 0;
        /* The record loses its name when it closes. */
        Jix_DString name;
        Jix_DStringInit(&name);
        Jix_DStringAppend(&name, VisibleName(chanPtr), -1);
        unsigned int discardedBefore = tsdPtr->outputDiscarded;
        int errorCode = FinalizeChannel(chanPtr);
        if (writable && errorCode != 0) {
            AppendExitFailure(&report, Jix_DStringValue(&name), errorCode,
                              tsdPtr->outputDiscarded - discardedBefore);
            failures++;
        }
        Jix_DStringFree(&name);
    }
    for (int type : kStdKinds) {
        StdSlot slot = GetStdSlot(type);
        *slot.channelPtr = nullptr;
        *slot.initializedPtr = 0;
    }
    NamesChanged();
    if (failures > 0) {
        fputs(Jix_DStringValue(&report), stderr);
        fflush(stderr);
    }
    Jix_DStringFree(&report);
    return failures;
}

Jix_Channel Jix_CreateChannel(Jix_ChannelType *typePtr, const char *chanName,
                              ClientData instanceData, int mask) {
    if (chanName == nullptr) {
        Jix_Panic("Jix_CreateChannel: NULL channel name");
        return nullptr;
    }
    Channel *chanPtr = reinterpret_cast<Channel *>(Jix_Alloc(sizeof(Channel)));
    memset(chanPtr, 0, sizeof(Channel));
    chanPtr->channelName = CopyString(chanName);
    chanPtr->flags = mask;
    const char *systemName = Jix_GetEncodingName(nullptr);
    if (strcmp(systemName, "binary") != 0) {
        chanPtr->encoding = Jix_GetEncoding(nullptr, systemName);
        if (chanPtr->encoding == nullptr) {
            chanPtr->encoding = Jix_GetEncoding(nullptr, nullptr);
        }
    }
    chanPtr->inputEncodingFlags = JIX_ENCODING_START;
    chanPtr->outputEncodingFlags = JIX_ENCODING_START;
    chanPtr->inputTranslation = JIX_TRANSLATE_AUTO;
    chanPtr->outputTranslation = JIX_PLATFORM_TRANSLATION;
    chanPtr->instanceData = instanceData;
    chanPtr->typePtr = typePtr;
    chanPtr->bufSize = CHANNELBUFFER_DEFAULT_SIZE;
    JixAllocOutputStage(chanPtr);
    LinkChannel(chanPtr);

    Jix_Channel chan = reinterpret_cast<Jix_Channel>(chanPtr);
    for (int type : kStdKinds) {
        StdSlot slot = GetStdSlot(type);
        if (*slot.initializedPtr && *slot.channelPtr == nullptr) {
            Jix_SetStdChannel(chan, type);
            Jix_RegisterChannel(nullptr, chan);
            break;
        }
    }
    return chan;
}

void Jix_RegisterChannel(Jix_Interp *interp, Jix_Channel chan) {
    Channel *chanPtr = JixChannelPtr(chan);
    if (chanPtr->channelName == nullptr) {
        Jix_Panic("Jix_RegisterChannel: channel without name");
        return;
    }
    // A null interpreter means that the registration is for a standard slot: no table is touched
    // and only the count rises.
    if (interp != nullptr) {
        Jix_HashTable *hTblPtr = GetChannelTable(interp);
        int isNew;
        Jix_HashEntry *hPtr =
            Jix_CreateHashEntry(hTblPtr, chanPtr->channelName, &isNew);
        // Registering the same channel twice in one interpreter changes nothing, so one call to
        // Jix_UnregisterChannel is enough to undo it.
        if (!isNew && Jix_GetHashValue(hPtr) == chanPtr) {
            return;
        }
        Jix_SetHashValue(hPtr, chanPtr);
        NamesChanged();
    }
    chanPtr->refCount++;
}

int Jix_UnregisterChannel(Jix_Interp *interp, Jix_Channel chan) {
    Channel *chanPtr = JixChannelPtr(chan);
    if (interp != nullptr) {
        // Reads the table directly instead of through GetChannelTable, which would make one and
        // fill it with the standard channels just to find the entry missing.
        Jix_HashTable *hTblPtr = static_cast<Jix_HashTable *>(
            Jix_GetAssocData(interp, kChannelTableKey, nullptr));
        if (hTblPtr == nullptr) {
            return JIX_OK;
        }
        Jix_HashEntry *hPtr = Jix_FindHashEntry(hTblPtr, chanPtr->channelName);
        // The entry must hold this very channel, not just its name. Otherwise the call succeeds
        // without lowering the count, so repeated calls cannot take away registrations that others
        // hold.
        if (hPtr == nullptr || Jix_GetHashValue(hPtr) != chanPtr) {
            return JIX_OK;
        }
        Jix_DeleteHashEntry(hPtr);
        NamesChanged();
        JixDeleteEventScripts(chanPtr, interp);
    }
    chanPtr->refCount--;
    CheckForStdChannelsBeingClosed(chanPtr);
    if (chanPtr->refCount > 0) {
        return JIX_OK;
    }
    // A partly filled buffer is not yet queued for output; the flag makes the coming flush write
    // it as well.
    if (chanPtr->curOutPtr != nullptr && CHANBUF_BYTES(chanPtr->curOutPtr) > 0) {
        chanPtr->flags |= CHANNEL_BUFFER_READY;
    }
    chanPtr->flags |= CHANNEL_CLOSED;
    // While a background flush runs, the flush completes the close later and this call returns
    // JIX_OK.
    if (!(chanPtr->flags & CHANNEL_BG_FLUSH)) {
        if (Jix_Close(interp, chan) != JIX_OK) {
            return JIX_ERROR;
        }
    }
    return JIX_OK;
}

Jix_Channel Jix_GetChannel(Jix_Interp *interp, const char *chanName,
                           int *modePtr) {
    const char *name = chanName;
    // Comparing two letters first spares most names the three string comparisons and the opening
    // of a default standard channel.
    if (name[0] == 's' && name[1] == 't') {
        Jix_Channel stdChan = nullptr;
        if (strcmp(name, "stdin") == 0) {
            stdChan = Jix_GetStdChannel(JIX_STDIN);
        } else if (strcmp(name, "stdout") == 0) {
            stdChan = Jix_GetStdChannel(JIX_STDOUT);
        } else if (strcmp(name, "stderr") == 0) {
            stdChan = Jix_GetStdChannel(JIX_STDERR);
        }
        if (stdChan != nullptr) {
            // The table is keyed by the channel's own name. If a channel named file5 fills the
            // output slot, stdout is looked up as file5. It must still be in this interpreter's
            // table, so filling a slot alone gives an interpreter no access.
            name = JixChannelPtr(stdChan)->channelName;
        }
    }
    Jix_HashTable *hTblPtr = GetChannelTable(interp);
    Jix_HashEntry *hPtr = Jix_FindHashEntry(hTblPtr, name);
    if (hPtr == nullptr) {
        // The message quotes the name as the caller gave it, not the one it was translated to. On
        // this path modePtr is not written.
        Jix_AppendResult(interp, "can not find channel named \"", chanName,
                         "\"", nullptr);
        return nullptr;
    }
    Channel *chanPtr = static_cast<Channel *>(Jix_GetHashValue(hPtr));
    if (modePtr != nullptr) {
        *modePtr = chanPtr->flags & CHANNEL_MODE_MASK;
    }
    return reinterpret_cast<Jix_Channel>(chanPtr);
}

Jix_Channel Jix_GetStdChannel(int type) {
    StdSlot slot = GetStdSlot(type);
    if (slot.channelPtr == nullptr) {
        return nullptr;
    }
    // The flag is set only after the platform call, so a channel created during that call is not
    // put into this slot, and counted for it, by Jix_CreateChannel. It is set even when the answer
    // is null, so the platform is asked once and the slot can then be filled by a new channel.
    if (!*slot.initializedPtr) {
        *slot.channelPtr = JixpGetDefaultStdChannel(type);
        *slot.initializedPtr = 1;
        NamesChanged();
        if (*slot.channelPtr != nullptr) {
            Jix_RegisterChannel(nullptr, *slot.channelPtr);
        }
    }
    return *slot.channelPtr;
}

// Changes no reference count: Jix_CreateChannel registers the channel itself right after this
// call. A null channel leaves the slot empty but initialized, so the next channel created takes
// it.
void Jix_SetStdChannel(Jix_Channel channel, int type) {
    StdSlot slot = GetStdSlot(type);
    if (slot.channelPtr == nullptr) {
        return;
    }
    *slot.channelPtr = channel;
    *slot.initializedPtr = 1;
    NamesChanged();
}

void Jix_GetChannelNames(Jix_Interp *interp) {
    Jix_Obj *listPtr = Jix_NewObj();
    for (Channel *chanPtr = ioThreadData.firstChanPtr; chanPtr != nullptr;
         chanPtr = chanPtr->nextChanPtr) {
        Jix_ListObjAppendElement(nullptr, listPtr,
                                 Jix_NewStringObj(VisibleName(chanPtr), -1));
    }
    Jix_SetObjResult(interp, listPtr);
}

int Jix_GetChannelMode(Jix_Channel chan) {
    return JixChannelPtr(chan)->flags & CHANNEL_MODE_MASK;
}

const char *Jix_GetChannelName(Jix_Channel chan) {
    return JixChannelPtr(chan)->channelName;
}

Jix_ChannelType *Jix_GetChannelType(Jix_Channel chan) {
    return JixChannelPtr(chan)->typePtr;
}

ClientData Jix_GetChannelInstanceData(Jix_Channel chan) {
    return JixChannelPtr(chan)->instanceData;
}

// Gives the layer directly beneath, or null when nothing is stacked.
Jix_Channel Jix_GetStackedChannel(Jix_Channel chan) {
    return reinterpret_cast<Jix_Channel>(JixChannelPtr(chan)->supercedes);
}

int Jix_GetChannelBufferSize(Jix_Channel chan) {
    return JixChannelPtr(chan)->bufSize;
}

void Jix_SetChannelBufferSize(Jix_Channel chan, int sz) {
    // A size out of range is ignored without any report, and the old size stays in force.
    if (sz < CHANNELBUFFER_MIN_SIZE || sz > CHANNELBUFFER_MAX_SIZE) {
        return;
    }
    Channel *chanPtr = JixChannelPtr(chan);
    chanPtr->bufSize = sz;
    // The output stage is replaced together with the size, as it was allocated for the earlier
    // setting.
    JixFreeOutputStage(chanPtr);
    JixAllocOutputStage(chanPtr);
}

int Jix_GetChannelHandle(Jix_Channel chan, int direction,
                         ClientData *handlePtr) {
    Channel *chanPtr = JixChannelPtr(chan);
    // Starting from null gives the caller a defined value even when the driver stores no handle;
    // it is handed over whatever the result code is.
    ClientData handle = nullptr;
    int result = chanPtr->typePtr->getHandleProc(chanPtr->instanceData,
                                                 direction, &handle);
    if (handlePtr != nullptr) {
        *handlePtr = handle;
    }
    return result;
}

int Jix_InputBlocked(Jix_Channel chan) {
    return (JixChannelPtr(chan)->flags & CHANNEL_BLOCKED) ? 1 : 0;
}

int Jix_InputBuffered(Jix_Channel chan) {
    return JixBufferedInput(JixChannelPtr(chan));
}

int Jix_Eof(Jix_Channel chan) {
    Channel *chanPtr = JixChannelPtr(chan);
    // The sticky flag alone decides, even with bytes still buffered. A plain end of file counts
    // only once the buffers are drained: with 10 bytes left the answer is 0, and after they are
    // read it is 1.
    if (chanPtr->flags & CHANNEL_STICKY_EOF) {
        return 1;
    }
    return ((chanPtr->flags & CHANNEL_EOF) && JixBufferedInput(chanPtr) == 0)
               ? 1
               : 0;
}

void Jix_CreateCloseHandler(Jix_Channel chan, Jix_CloseProc *proc,
                            ClientData clientData) {
    Channel *chanPtr = JixChannelPtr(chan);
    CloseCallback *cbPtr =
        reinterpret_cast<CloseCallback *>(Jix_Alloc(sizeof(CloseCallback)));
    cbPtr->proc = proc;
    cbPtr->clientData = clientData;
    cbPtr->nextPtr = chanPtr->closeCbPtr;
    chanPtr->closeCbPtr = cbPtr;
}

void Jix_DeleteCloseHandler(Jix_Channel chan, Jix_CloseProc *proc,
                            ClientData clientData) {
    Channel *chanPtr = JixChannelPtr(chan);
    for (CloseCallback **linkPtr = &chanPtr->closeCbPtr; *linkPtr != nullptr;
         linkPtr = &(*linkPtr)->nextPtr) {
        CloseCallback *cbPtr = *linkPtr;
        if (cbPtr->proc == proc && cbPtr->clientData == clientData) {
            *linkPtr = cbPtr->nextPtr;
            Jix_Free(reinterpret_cast<char *>(cbPtr));
            return;
        }
    }
}

int JixCloseDriver(Jix_Interp *interp, Channel *chanPtr, int flags) {
    Jix_ChannelType *typePtr = chanPtr->typePtr;
    // JIX_CLOSE2PROC in closeProc is a marker, not a procedure to call: such a driver can close
    // one side at a time through close2Proc. An ordinary driver can only close as a whole, so a
    // request with nonzero flags succeeds without doing anything.
    if (typePtr->closeProc == JIX_CLOSE2PROC) {
        return typePtr->close2Proc != nullptr
                   ? typePtr->close2Proc(chanPtr->instanceData, interp, flags)
                   : 0;
    }
    if (flags != 0) {
        return 0;
    }
    return typePtr->closeProc(chanPtr->instanceData, interp);
}

int Jix_Close(Jix_Interp *interp, Jix_Channel chan) {
    if (chan == nullptr) {
        return JIX_OK;
    }
    Channel *chanPtr = JixChannelPtr(chan);
    CheckForStdChannelsBeingClosed(chanPtr);
    if (chanPtr->refCount > 0) {
        Jix_Panic("called Jix_Close on channel with refCount > 0");
        return JIX_ERROR;
    }
    JixCleanupChannelEvents(chanPtr);
    CloseCallback *cbPtr;
    while ((cbPtr = chanPtr->closeCbPtr) != nullptr) {
        chanPtr->closeCbPtr = cbPtr->nextPtr;
        cbPtr->proc(cbPtr->clientData);
        Jix_Free(reinterpret_cast<char *>(cbPtr));
    }
    chanPtr->flags |= CHANNEL_CLOSED;
    if (chanPtr->flags & CHANNEL_DEAD) {
        /* The driver went at thread exit: only the record is left. */
        JixDiscardOutputQueued(chanPtr);
        return JixCloseChannel(interp, chanPtr, 0) != 0 ? JIX_ERROR : JIX_OK;
    }
    if (chanPtr->curOutPtr != nullptr && CHANBUF_BYTES(chanPtr->curOutPtr) > 0) {
        chanPtr->flags |= CHANNEL_BUFFER_READY;
    }
    int readCloseResult = 0;
    if (chanPtr->typePtr->closeProc == JIX_CLOSE2PROC) {
        readCloseResult = JixCloseDriver(interp, chanPtr, JIX_CLOSE_READ);
    }
    /* The flush finishes the close once no output is pending. */
    int flushResult = JixFlushChannel(interp, chanPtr, 0);
    return (flushResult != 0 || readCloseResult != 0) ? JIX_ERROR : JIX_OK;
}

/*
 * The final teardown, once the channel is closed, unreferenced and has
 * no unwritten output. Returns 0 or the POSIX error code of the close.
 */
int JixCloseChannel(Jix_Interp *interp, Channel *chanPtr, int errorCode) {
    if (chanPtr == nullptr) {
        return 0;
    }
    bool dead = (chanPtr->flags & CHANNEL_DEAD) != 0;
    JixDiscardInputQueued(chanPtr, 1);
    if (chanPtr->curOutPtr != nullptr) {
        Jix_Free(reinterpret_cast<char *>(chanPtr->curOutPtr));
        chanPtr->curOutPtr = nullptr;
    }
    if (chanPtr->outQueueHead != nullptr) {
        Jix_Panic("JixFlush, closed channel: queued output left");
    }
    if (!dead && chanPtr->outEofChar != 0 &&
        (chanPtr->flags & JIX_WRITABLE)) {
        char c = static_cast<char>(chanPtr->outEofChar);
        int dummy;
        chanPtr->typePtr->outputProc(chanPtr->instanceData, &c, 1, &dummy);
    }
    chanPtr->flags &= ~CHANNEL_MODE_MASK;
    UnlinkChannel(chanPtr);

    int result = dead ? 0 : JixCloseDriver(interp, chanPtr, 0);
    Jix_Free(chanPtr->channelName);
    chanPtr->channelName = nullptr;
    Jix_FreeEncoding(chanPtr->encoding);
    chanPtr->encoding = nullptr;
    JixFreeOutputStage(chanPtr);

    if (chanPtr->unreportedError != 0) {
        errorCode = chanPtr->unreportedError;
        chanPtr->unreportedError = 0;
    }
    if (errorCode == 0) {
        errorCode = result;
        if (errorCode != 0) {
            Jix_SetErrno(errorCode);
        }
    }

    Channel *downPtr = chanPtr->supercedes;
    chanPtr->supercedes = nullptr;
    if (downPtr != nullptr) {
        LinkChannel(downPtr);
        downPtr->refCount--;
        Jix_Close(interp, reinterpret_cast<Jix_Channel>(downPtr));
    }

    JixDeleteChannelTimer(chanPtr);
    chanPtr->typePtr = nullptr;
    NamesChanged();
    Jix_EventuallyFree(chanPtr, JIX_DYNAMIC);
    return errorCode;
}

Jix_Channel Jix_StackChannel(Jix_Interp *interp, Jix_ChannelType *typePtr,
                             ClientData instanceData, int mask,
                             Jix_Channel prevChan) {
    Channel *chanPtr = JixChannelPtr(prevChan);
    if (chanPtr == nullptr || !IsOpenChannel(chanPtr) ||
        (mask & chanPtr->flags & CHANNEL_MODE_MASK) == 0) {
        return nullptr;
    }
    int interest = StopWatching(chanPtr);

    /* The record beneath takes the old driver and its buffered data. */
    Channel *downPtr = reinterpret_cast<Channel *>(Jix_Alloc(sizeof(Channel)));
    memset(downPtr, 0, sizeof(Channel));
    downPtr->channelName = CopyString(chanPtr->channelName);
    downPtr->flags = chanPtr->flags;
    downPtr->inEofChar = chanPtr->inEofChar;
    downPtr->outEofChar = chanPtr->outEofChar;
    downPtr->unreportedError = chanPtr->unreportedError;
    downPtr->instanceData = chanPtr->instanceData;
    downPtr->typePtr = chanPtr->typePtr;
    downPtr->refCount = 1; /* the layer above */
    downPtr->curOutPtr = chanPtr->curOutPtr;
    downPtr->outQueueHead = chanPtr->outQueueHead;
    downPtr->outQueueTail = chanPtr->outQueueTail;
    downPtr->saveInBufPtr = chanPtr->saveInBufPtr;
    downPtr->inQueueHead = chanPtr->inQueueHead;
    downPtr->inQueueTail = chanPtr->inQueueTail;
    downPtr->bufSize = chanPtr->bufSize;
    downPtr->supercedes = chanPtr->supercedes;
    downPtr->inputEncodingFlags = JIX_ENCODING_START;
    downPtr->outputEncodingFlags = JIX_ENCODING_START;
    downPtr->inputTranslation = JIX_TRANSLATE_LF;
    downPtr->outputTranslation = JIX_TRANSLATE_LF;
    Jix_Channel down = reinterpret_cast<Jix_Channel>(downPtr);
    Jix_SetChannelOption(interp, down, "-translation", "binary");
    Jix_SetChannelOption(interp, down, "-buffering", "none");

    /* The handle scripts know keeps its name, registrations and encoding. */
    chanPtr->flags = mask | (chanPtr->flags & CHANNEL_NONBLOCKING);
    chanPtr->inEofChar = chanPtr->outEofChar = 0;
    chanPtr->unreportedError = 0;
    chanPtr->instanceData = instanceData;
    chanPtr->typePtr = typePtr;
    chanPtr->curOutPtr = chanPtr->outQueueHead = chanPtr->outQueueTail = nullptr;
    chanPtr->saveInBufPtr = nullptr;
    chanPtr->inQueueHead = chanPtr->inQueueTail = nullptr;
    chanPtr->bufSize = CHANNELBUFFER_DEFAULT_SIZE;
    chanPtr->supercedes = downPtr;
    JixFreeOutputStage(chanPtr);
    JixAllocOutputStage(chanPtr);

    ResumeWatching(chanPtr, interest);
    return prevChan;
}

int Jix_UnstackChannel(Jix_Interp *interp, Jix_Channel chan) {
    Channel *chanPtr = JixChannelPtr(chan);
    Channel *downPtr = chanPtr->supercedes;
    // With nothing stacked there is no layer to remove; the channel is closed only if nobody has
    // it registered.
    if (downPtr == nullptr) {
        return chanPtr->refCount > 0 ? JIX_OK : Jix_Close(interp, chan);
    }
    int interest = StopWatching(chanPtr);

    /* Afterwards downPtr holds the removed top layer. */
    SwapLayers(chanPtr, downPtr);
    // Before the swap the top layer pointed at downPtr, so after it downPtr points at itself.
    // Without this line JixCloseChannel would take the record for its own lower layer and close it
    // again.
    downPtr->supercedes = nullptr;
    // Stacking left the encoding with the handle but the swap carried it off, so it is brought
    // back along with the conversion state. Clearing it in downPtr passes on the ownership;
    // otherwise closing that record would free an encoding still in use.
    chanPtr->encoding = downPtr->encoding;
    chanPtr->inputEncodingState = downPtr->inputEncodingState;
    chanPtr->inputEncodingFlags = downPtr->inputEncodingFlags;
    chanPtr->outputEncodingState = downPtr->outputEncodingState;
    chanPtr->outputEncodingFlags = downPtr->outputEncodingFlags;
    downPtr->encoding = nullptr;
    downPtr->inputEncodingState = downPtr->outputEncodingState = 0;
    downPtr->inputEncodingFlags = downPtr->outputEncodingFlags =
        JIX_ENCODING_START;
    JixFreeOutputStage(chanPtr);
    JixAllocOutputStage(chanPtr);
    // The uncovered layer was set to binary and unbuffered when it was stacked, so it takes over
    // the settings that users of the handle had on the removed layer.
    CopyOption(downPtr, chanPtr, "-translation");
    CopyOption(downPtr, chanPtr, "-buffering");

    // JixCloseChannel expects the record on the list, and Jix_Close panics on a count above zero,
    // so the removed layer is linked and loses the reference held by the layer above.
    LinkChannel(downPtr);
    downPtr->refCount = 0;
    int result = Jix_Close(interp, reinterpret_cast<Jix_Channel>(downPtr));
    // Watching starts again only after the removed layer has been closed, and the mask now goes to
    // the uncovered driver.
    ResumeWatching(chanPtr, interest);
    return result;
}

} // extern "C"
