/*
 * jixTestChannel.cpp --
 *
 *	The channel layer's test commands, for test suites only: no normal
 *	interpreter has them. A test harness registers them itself (the C
 *	interface's tests do) or loads the test extension that takes them
 *	from the internal stub table (tests/ext/chantest.cpp).
 *
 *	  testchannel option channelId
 *	      reads what scripts cannot otherwise see of a channel: its
 *	      driver type, registrations, the bytes waiting in its buffers,
 *	      the events its handlers want and how many handlers it has.
 *	  testchannelevent channelId add|delete|list|removeall|set ...
 *	      channel handlers that run a script, several per channel and
 *	      each with a mask of its own, so that tests can reach what
 *	      `fileevent` (one script per interpreter and event) cannot:
 *	      the order of handlers, masks changed in place, handlers that
 *	      delete one another while a notification runs.
 *
 *	Handler records belong to the interpreter (an associated-data list)
 *	and to their channel (a close handler each): whichever goes first
 *	takes them away. A record is preserved while its script runs, as
 *	the script may delete it or close its channel.
 */

#include "events/jixEvent.h"
#include "io/jixIOInt.h"

#include <stdio.h>

namespace {

constexpr char kAssocName[] = "jixTestChannelEvents";

/* ---- testchannel ------------------------------------------------------ */

int BufferedOutput(const Channel *chanPtr) {
    int bytes = 0;
    for (const ChannelBuffer *bufPtr = chanPtr->outQueueHead; bufPtr != nullptr;
         bufPtr = bufPtr->nextPtr) {
        bytes += CHANBUF_BYTES(bufPtr);
    }
    if (chanPtr->curOutPtr != nullptr) {
        bytes += CHANBUF_BYTES(chanPtr->curOutPtr);
    }
    return bytes;
}

int HandlerCount(const Channel *chanPtr) {
    int count = 0;
    for (const ChannelHandler *chPtr = chanPtr->chPtr; chPtr != nullptr;
         chPtr = chPtr->nextPtr) {
        count++;
    }
    return count;
}

/* The events of a mask as a list of words, in a fixed order. */
Jix_Obj *MaskWords(int mask, const char *readWord, const char *writeWord) {
    Jix_Obj *listPtr = Jix_NewListObj(0, nullptr);
    if (mask & JIX_READABLE) {
        Jix_ListObjAppendElement(nullptr, listPtr,
                                 Jix_NewStringObj(readWord, -1));
    }
    if (mask & JIX_WRITABLE) {
        Jix_ListObjAppendElement(nullptr, listPtr,
                                 Jix_NewStringObj(writeWord, -1));
    }
    return listPtr;
}

Jix_Obj *ChannelName(const Channel *chanPtr) {
    return Jix_NewStringObj(chanPtr->channelName, -1);
}
Jix_Obj *ChannelType(const Channel *chanPtr) {
    /* A channel whose close is under way has no driver any more. */
    return Jix_NewStringObj(
        chanPtr->typePtr != nullptr ? chanPtr->typePtr->typeName : "", -1);
}
Jix_Obj *ChannelMode(const Channel *chanPtr) {
    return MaskWords(chanPtr->flags, "read", "write");
}
Jix_Obj *ChannelRefCount(const Channel *chanPtr) {
    return Jix_NewIntObj(chanPtr->refCount);
}
Jix_Obj *ChannelInput(const Channel *chanPtr) {
    return Jix_NewIntObj(JixBufferedInput(chanPtr));
}
Jix_Obj *ChannelOutput(const Channel *chanPtr) {
    return Jix_NewIntObj(BufferedOutput(chanPtr));
}
Jix_Obj *ChannelInterest(const Channel *chanPtr) {
    return MaskWords(chanPtr->interestMask, "readable", "writable");
}
Jix_Obj *ChannelHandlers(const Channel *chanPtr) {
    return Jix_NewIntObj(HandlerCount(chanPtr));
}

struct Field {
    const char *name;
    Jix_Obj *(*read)(const Channel *chanPtr);
};

/* "info" gives every field below as name-value pairs. */
constexpr Field kFields[] = {
    {"name", ChannelName},           {"type", ChannelType},
    {"mode", ChannelMode},           {"refcount", ChannelRefCount},
    {"inputbuffered", ChannelInput}, {"outputbuffered", ChannelOutput},
    {"interest", ChannelInterest},   {"handlers", ChannelHandlers},
};
constexpr int kFieldCount =
    static_cast<int>(sizeof(kFields) / sizeof(kFields[0]));

constexpr const char *kOptions[] = {
    "handlers", "info",           "inputbuffered", "interest", "mode",
    "name",     "outputbuffered", "refcount",      "type",     nullptr};

Jix_Obj *AllFields(const Channel *chanPtr) {
    Jix_Obj *listPtr = Jix_NewListObj(0, nullptr);
    for (const Field &field : kFields) {
        Jix_ListObjAppendElement(nullptr, listPtr,
                                 Jix_NewStringObj(field.name, -1));
        Jix_ListObjAppendElement(nullptr, listPtr, field.read(chanPtr));
    }
    return listPtr;
}

const Field *FindField(const char *name) {
    for (int i = 0; i < kFieldCount; i++) {
        if (strcmp(kFields[i].name, name) == 0) {
            return &kFields[i];
        }
    }
    return nullptr;
}

/* ---- testchannelevent: the records ------------------------------------ */

struct TestEvent;

/* The interpreter's records, newest first. */
struct TestEventList {
    TestEvent *firstPtr;
};

struct TestEvent {
    Jix_Interp *interp;
    Jix_Channel chan;
    int mask;
    Jix_Obj *scriptPtr; /* one reference held */
    TestEventList *listPtr;
    TestEvent *nextPtr;
};

void FreeTestEvent(char *blockPtr) {
    TestEvent *evPtr = reinterpret_cast<TestEvent *>(blockPtr);
    Jix_DecrRefCount(evPtr->scriptPtr);
    Jix_Free(blockPtr);
}

void Unlink(TestEvent *evPtr) {
    for (TestEvent **linkPtr = &evPtr->listPtr->firstPtr; *linkPtr != nullptr;
         linkPtr = &(*linkPtr)->nextPtr) {
        if (*linkPtr == evPtr) {
            *linkPtr = evPtr->nextPtr;
            return;
        }
    }
}

void TestEventProc(ClientData clientData, int mask);

/* The channel closes: its handlers are gone already, the records follow. */
void TestEventCloseProc(ClientData clientData) {
    TestEvent *evPtr = static_cast<TestEvent *>(clientData);
    Unlink(evPtr);
    Jix_EventuallyFree(evPtr, FreeTestEvent);
}

void DeleteTestEvent(TestEvent *evPtr) {
    Unlink(evPtr);
    Jix_DeleteChannelHandler(evPtr->chan, TestEventProc, evPtr);
    Jix_DeleteCloseHandler(evPtr->chan, TestEventCloseProc, evPtr);
    Jix_EventuallyFree(evPtr, FreeTestEvent);
}

/* The interpreter goes: every record of it, whatever its channel. */
void DeleteTestEventList(ClientData clientData, Jix_Interp *) {
    TestEventList *listPtr = static_cast<TestEventList *>(clientData);
    while (listPtr->firstPtr != nullptr) {
        DeleteTestEvent(listPtr->firstPtr);
    }
    Jix_Free(reinterpret_cast<char *>(listPtr));
}

TestEventList *ListOf(Jix_Interp *interp) {
    TestEventList *listPtr = static_cast<TestEventList *>(
        Jix_GetAssocData(interp, kAssocName, nullptr));
    if (listPtr == nullptr) {
        listPtr =
            reinterpret_cast<TestEventList *>(Jix_Alloc(sizeof(TestEventList)));
        listPtr->firstPtr = nullptr;
        Jix_SetAssocData(interp, kAssocName, DeleteTestEventList, listPtr);
    }
    return listPtr;
}

/* A failing script is reported and stays, unlike a `fileevent` script. */
void TestEventProc(ClientData clientData, int) {
    TestEvent *evPtr = static_cast<TestEvent *>(clientData);
    Jix_Interp *interp = evPtr->interp;
    jixev::PreserveGuard keepInterp(interp);
    jixev::PreserveGuard keepRecord(evPtr);
    jixev::ObjRef script(evPtr->scriptPtr);
    if (Jix_EvalObjEx(interp, script.get(), JIX_EVAL_GLOBAL) != JIX_OK) {
        Jix_BackgroundError(interp);
    }
}

/* The record at index (newest first) of one channel, or NULL. */
TestEvent *Nth(TestEventList *listPtr, Jix_Channel chan, int index) {
    for (TestEvent *evPtr = listPtr->firstPtr; evPtr != nullptr;
         evPtr = evPtr->nextPtr) {
        if (evPtr->chan == chan && index-- == 0) {
            return evPtr;
        }
    }
    return nullptr;
}

/* ---- testchannelevent: the subcommands -------------------------------- */

constexpr const char *kEventSpecs[] = {"readable", "writable", "none", nullptr};
constexpr int kSpecMasks[] = {JIX_READABLE, JIX_WRITABLE, 0};

struct EventArgs {
    Jix_Interp *interp;
    Jix_Channel chan;
    const char *chanName;
    TestEventList *listPtr;
    int objc;
    Jix_Obj *const *objv;
};

int GetMask(Jix_Interp *interp, Jix_Obj *specPtr, int *maskPtr) {
    int index;
    if (Jix_GetIndexFromObj(interp, specPtr, kEventSpecs, "event spec", 0,
                            &index) != JIX_OK) {
        return JIX_ERROR;
    }
    *maskPtr = kSpecMasks[index];
    return JIX_OK;
}

int GetRecord(const EventArgs &a, Jix_Obj *indexPtr, TestEvent **evPtrPtr) {
    int index;
    if (Jix_GetIntFromObj(a.interp, indexPtr, &index) != JIX_OK) {
        return JIX_ERROR;
    }
    *evPtrPtr = index >= 0 ? Nth(a.listPtr, a.chan, index) : nullptr;
    if (*evPtrPtr == nullptr) {
        char text[32];
        snprintf(text, sizeof(text), "%d", index);
        Jix_AppendResult(a.interp, "no handler with index ", text,
                         " on channel \"", a.chanName, "\"", nullptr);
        return JIX_ERROR;
    }
    return JIX_OK;
}

bool CountIs(const EventArgs &a, int objc, const char *usage) {
    if (a.objc == objc) {
        return true;
    }
    Jix_WrongNumArgs(a.interp, 1, a.objv, usage);
    return false;
}

int AddCmd(const EventArgs &a) {
    int mask;
    if (!CountIs(a, 5, "channelId add eventSpec script") ||
        GetMask(a.interp, a.objv[3], &mask) != JIX_OK) {
        return JIX_ERROR;
    }
    TestEvent *evPtr =
        reinterpret_cast<TestEvent *>(Jix_Alloc(sizeof(TestEvent)));
    evPtr->interp = a.interp;
    evPtr->chan = a.chan;
    evPtr->mask = mask;
    evPtr->scriptPtr = a.objv[4];
    Jix_IncrRefCount(evPtr->scriptPtr);
    evPtr->listPtr = a.listPtr;
    evPtr->nextPtr = a.listPtr->firstPtr;
    a.listPtr->firstPtr = evPtr;
    Jix_CreateCloseHandler(a.chan, TestEventCloseProc, evPtr);
    Jix_CreateChannelHandler(a.chan, mask, TestEventProc, evPtr);
    return JIX_OK;
}

int DeleteCmd(const EventArgs &a) {
    TestEvent *evPtr;
    if (!CountIs(a, 4, "channelId delete index") ||
        GetRecord(a, a.objv[3], &evPtr) != JIX_OK) {
        return JIX_ERROR;
    }
    DeleteTestEvent(evPtr);
    return JIX_OK;
}

int ListCmd(const EventArgs &a) {
    if (!CountIs(a, 3, "channelId list")) {
        return JIX_ERROR;
    }
    Jix_Obj *resultPtr = Jix_NewListObj(0, nullptr);
    for (TestEvent *evPtr = a.listPtr->firstPtr; evPtr != nullptr;
         evPtr = evPtr->nextPtr) {
        if (evPtr->chan != a.chan) {
            continue;
        }
        Jix_Obj *maskPtr = MaskWords(evPtr->mask, "readable", "writable");
        int words;
        Jix_ListObjLength(nullptr, maskPtr, &words);
        if (words == 0) {
            Jix_ListObjAppendElement(nullptr, maskPtr,
                                     Jix_NewStringObj("none", -1));
        }
        Jix_Obj *pair[2] = {maskPtr, evPtr->scriptPtr};
        Jix_ListObjAppendElement(nullptr, resultPtr, Jix_NewListObj(2, pair));
    }
    Jix_SetObjResult(a.interp, resultPtr);
    return JIX_OK;
}

int RemoveAllCmd(const EventArgs &a) {
    if (!CountIs(a, 3, "channelId removeall")) {
        return JIX_ERROR;
    }
    TestEvent *evPtr;
    while ((evPtr = Nth(a.listPtr, a.chan, 0)) != nullptr) {
        DeleteTestEvent(evPtr);
    }
    return JIX_OK;
}

int SetCmd(const EventArgs &a) {
    TestEvent *evPtr;
    int mask;
    if (!CountIs(a, 5, "channelId set index eventSpec") ||
        GetRecord(a, a.objv[3], &evPtr) != JIX_OK ||
        GetMask(a.interp, a.objv[4], &mask) != JIX_OK) {
        return JIX_ERROR;
    }
    evPtr->mask = mask;
    /* Same procedure and client data: the handler's mask is replaced. */
    Jix_CreateChannelHandler(a.chan, mask, TestEventProc, evPtr);
    return JIX_OK;
}

struct Subcommand {
    const char *name;
    int (*proc)(const EventArgs &a);
};

constexpr Subcommand kSubcommands[] = {
    {"add", AddCmd},   {"delete", DeleteCmd},
    {"list", ListCmd}, {"removeall", RemoveAllCmd},
    {"set", SetCmd},
};
constexpr const char *kSubcommandNames[] = {"add",       "delete", "list",
                                            "removeall", "set",    nullptr};
static_assert(sizeof(kSubcommands) / sizeof(kSubcommands[0]) + 1 ==
              sizeof(kSubcommandNames) / sizeof(kSubcommandNames[0]));

} // namespace

extern "C" {

int JixTestChannelCmd(ClientData, Jix_Interp *interp, int objc,
                      Jix_Obj *const objv[]) {
    if (objc != 3) {
        Jix_WrongNumArgs(interp, 1, objv, "option channelId");
        return JIX_ERROR;
    }
    int index;
    if (Jix_GetIndexFromObj(interp, objv[1], kOptions, "option", 0, &index) !=
        JIX_OK) {
        return JIX_ERROR;
    }
    Jix_Channel chan = Jix_GetChannel(interp, Jix_GetString(objv[2]), nullptr);
    if (chan == nullptr) {
        return JIX_ERROR;
    }
    const Channel *chanPtr = JixChannelPtr(chan);
    const Field *fieldPtr = FindField(kOptions[index]);
    Jix_SetObjResult(interp, fieldPtr != nullptr ? fieldPtr->read(chanPtr)
                                                 : AllFields(chanPtr));
    return JIX_OK;
}

int JixTestChannelEventCmd(ClientData, Jix_Interp *interp, int objc,
                           Jix_Obj *const objv[]) {
    if (objc < 3) {
        Jix_WrongNumArgs(interp, 1, objv, "channelId cmd ?arg ...?");
        return JIX_ERROR;
    }
    const char *chanName = Jix_GetString(objv[1]);
    Jix_Channel chan = Jix_GetChannel(interp, chanName, nullptr);
    if (chan == nullptr) {
        return JIX_ERROR;
    }
    int index;
    if (Jix_GetIndexFromObj(interp, objv[2], kSubcommandNames, "cmd", 0,
                            &index) != JIX_OK) {
        return JIX_ERROR;
    }
    EventArgs args{interp, chan, chanName, ListOf(interp), objc, objv};
    return kSubcommands[index].proc(args);
}

} // extern "C"
