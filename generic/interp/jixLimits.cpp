/*
 * jixLimits.cpp --
 *
 *	Resource limits of child interpreters (`interp limit`): a budget of
 *	steps (commands and iterations of inline-compiled loops), a wall-clock
 *	budget and a cap on the heap growth while the child runs. A master
 *	sets them; a child can never change its own.
 *
 *	How the costs stay off the hot paths: jixLimitsActive is non-zero only
 *	while some interpreter has a limit; the dispatcher and the engine test
 *	it at each command and each backward jump and call JixLimitCheck only
 *	then. A check charges one step to the interpreter and to every master
 *	above it that has limits, so a child cannot escape its budget by
 *	running the work in a grandchild. The clock is read every kClockEvery
 *	steps.
 *
 *	An exceeded limit stays exceeded until the master sets that limit
 *	again: every later check in the child fails at once, so a `catch` in
 *	the child only delays the stop by one step, and JixLimitLeave reports
 *	the limit to the master even when the child's script swallowed the
 *	error and finished normally.
 *
 *	The memory cap measures what the core's allocator takes from the C
 *	heap (JixHeapBytes) while the child runs, net of what it gives back.
 *	Allocations themselves never fail: the one that crosses the cap
 *	completes and the child stops at its next step (for example as soon
 *	as the command that grew a string returns), with an error instead of
 *	the panic that exhausting memory would bring.
 */

#include "jixInt.h"
#include "interp/jixChild.h"
#include "interp/jixInterp.h"
#include "values/jixValues.h"
#include "values/jixList.h"
#include "values/jixValueSize.h"
#include "vars/jixVar.h"
#include "vars/jixProc.h"
#include "vars/jixNamespace.h"
#include "compile/jixCompile.h"
#include "startup/jixStartup.h"
#include "files/jixFile.h"
#include "platform/jixPlatform.h"

#include <chrono>
#include <new>

namespace {

using Clock = std::chrono::steady_clock;

constexpr unsigned kClockEvery = 32;

enum LimitKind { kCommands, kTime, kMemory, kNumKinds };

struct KindInfo {
    const char *name;
    const char *message;
};

constexpr KindInfo kKinds[kNumKinds] = {
    {"commands", "command limit exceeded"},
    {"time", "time limit exceeded"},
    {"memory", "memory limit exceeded"},
};

struct Limits {
    Jix_Interp *interp;
    Limits *nextPtr;
    bool on[kNumKinds];
    int exceeded;             /* a LimitKind, or -1 */
    long long stepsLeft;      /* commands */
    Clock::time_point deadline; /* time */
    long long memCap;         /* memory: bytes */
    long long memUsed;        /* net growth charged by finished runs */
    long long enterHeap;      /* heap at the outermost entry of this run */
    int depth;                /* evaluations of the master in progress */
    unsigned ticks;
};

Limits *firstLimits = nullptr;

Limits *Find(Jix_Interp *interp) {
    for (Limits *lPtr = firstLimits; lPtr != nullptr; lPtr = lPtr->nextPtr) {
        if (lPtr->interp == interp) {
            return lPtr;
        }
    }
    return nullptr;
}

Limits *FindOrCreate(Jix_Interp *interp) {
    Limits *lPtr = Find(interp);
    if (lPtr == nullptr) {
        lPtr = reinterpret_cast<Limits *>(Jix_Alloc(sizeof(Limits)));
        new (lPtr) Limits();
        lPtr->interp = interp;
        lPtr->exceeded = -1;
        lPtr->nextPtr = firstLimits;
        firstLimits = lPtr;
    }
    return lPtr;
}

void UpdateActive() {
    int count = 0;
    for (Limits *lPtr = firstLimits; lPtr != nullptr; lPtr = lPtr->nextPtr) {
        for (bool on : lPtr->on) {
            count += on;
        }
        count += lPtr->exceeded >= 0;
    }
    jixLimitsActive = count;
}

long long RunGrowth(const Limits *lPtr) {
    return lPtr->depth > 0 ? JixHeapBytes() - lPtr->enterHeap : 0;
}

void Step(Limits *lPtr) {
    if (lPtr->on[kCommands] && --lPtr->stepsLeft < 0) {
        lPtr->stepsLeft = 0;
        lPtr->exceeded = kCommands;
        return;
    }
    if (lPtr->on[kTime] && (lPtr->ticks++ % kClockEvery) == 0 &&
        Clock::now() >= lPtr->deadline) {
        lPtr->exceeded = kTime;
        return;
    }
    if (lPtr->on[kMemory] && lPtr->memUsed + RunGrowth(lPtr) > lPtr->memCap) {
        lPtr->exceeded = kMemory;
    }
}

int Fail(Jix_Interp *interp, int kind) {
    Jix_ResetResult(interp);
    Jix_SetObjResult(interp, Jix_NewStringObj(kKinds[kind].message, -1));
    Jix_SetErrorCode(interp, "LIMIT", kKinds[kind].name,
                     static_cast<char *>(nullptr));
    return JIX_ERROR;
}

/* The first exceeded limit of the interpreter or of a master above it. */
int ExceededKind(Jix_Interp *interp) {
    for (Jix_Interp *i = interp; i != nullptr; i = Jix_GetMaster(i)) {
        Limits *lPtr = Find(i);
        if (lPtr != nullptr && lPtr->exceeded >= 0) {
            return lPtr->exceeded;
        }
    }
    return -1;
}

/* ------------------------------------------------------------------------
 * `interp limit path ?limitType? ?value?`.
 */

Jix_Obj *CurrentValue(Limits *lPtr, int kind) {
    if (lPtr == nullptr || !lPtr->on[kind]) {
        return Jix_NewObj();
    }
    switch (kind) {
    case kCommands:
        return Jix_NewLongObj((long)lPtr->stepsLeft);
    case kTime: {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        lPtr->deadline - Clock::now())
                        .count();
        return Jix_NewLongObj(left > 0 ? (long)left : 0);
    }
    default:
        return Jix_NewLongObj((long)lPtr->memCap);
    }
}

int SetLimit(Jix_Interp *interp, Jix_Interp *slaveInterp, int kind,
             Jix_Obj *valuePtr) {
    Limits *lPtr = FindOrCreate(slaveInterp);
    int length;
    Jix_GetStringFromObj(valuePtr, &length);
    if (length == 0) {
        lPtr->on[kind] = false;
    } else {
        int value;
        if (Jix_GetIntFromObj(interp, valuePtr, &value) != JIX_OK) {
            return JIX_ERROR;
        }
        if (value < 0) {
            Jix_AppendResult(interp, "limit value must be non-negative",
                             static_cast<char *>(nullptr));
            return JIX_ERROR;
        }
        lPtr->on[kind] = true;
        if (kind == kCommands) {
            lPtr->stepsLeft = value;
        } else if (kind == kTime) {
            lPtr->deadline = Clock::now() + std::chrono::milliseconds(value);
            lPtr->ticks = 0;
        } else {
            lPtr->memCap = value;
        }
    }
    if (lPtr->exceeded == kind) {
        lPtr->exceeded = -1;
    }
    UpdateActive();
    return JIX_OK;
}

} // namespace

extern "C" {

int jixLimitsActive = 0;

int JixLimitCheck(Jix_Interp *interp) {
    for (Jix_Interp *i = interp; i != nullptr; i = Jix_GetMaster(i)) {
        Limits *lPtr = Find(i);
        if (lPtr == nullptr) {
            continue;
        }
        if (lPtr->exceeded < 0) {
            Step(lPtr);
        }
        if (lPtr->exceeded >= 0) {
            UpdateActive();
            return Fail(interp, lPtr->exceeded);
        }
    }
    return JIX_OK;
}

int JixLimitEnter(Jix_Interp *interp) {
    if (firstLimits == nullptr) {
        return JIX_OK;
    }
    int kind = ExceededKind(interp);
    if (kind >= 0) {
        return Fail(interp, kind);
    }
    for (Jix_Interp *i = interp; i != nullptr; i = Jix_GetMaster(i)) {
        Limits *lPtr = Find(i);
        if (lPtr != nullptr && lPtr->depth++ == 0) {
            lPtr->enterHeap = JixHeapBytes();
        }
    }
    return JIX_OK;
}

int JixLimitLeave(Jix_Interp *interp, int code) {
    if (firstLimits == nullptr) {
        return code;
    }
    for (Jix_Interp *i = interp; i != nullptr; i = Jix_GetMaster(i)) {
        Limits *lPtr = Find(i);
        if (lPtr != nullptr && lPtr->depth > 0) {
            long long growth = RunGrowth(lPtr);
            if (--lPtr->depth == 0) {
                lPtr->memUsed += growth;
            }
        }
    }
    int kind = ExceededKind(interp);
    if (kind < 0) {
        return code;
    }
    if (code == JIX_ERROR &&
        strcmp(Jix_GetStringResult(interp), kKinds[kind].message) == 0) {
        return code;
    }
    return Fail(interp, kind);
}

int JixLimitCmd(Jix_Interp *interp, Jix_Interp *slaveInterp, int objc,
                Jix_Obj *const objv[], Jix_Obj *const cmdObjv[]) {
    static const char *const names[] = {"commands", "time", "memory", nullptr};
    Limits *lPtr = Find(slaveInterp);
    if (objc == 0) {
        Jix_Obj *listPtr = Jix_NewObj();
        for (int kind = 0; kind < kNumKinds; kind++) {
            Jix_ListObjAppendElement(nullptr, listPtr,
                                     Jix_NewStringObj(kKinds[kind].name, -1));
            Jix_ListObjAppendElement(nullptr, listPtr, CurrentValue(lPtr, kind));
        }
        Jix_SetObjResult(interp, listPtr);
        return JIX_OK;
    }
    if (objc > 2) {
        Jix_WrongNumArgs(interp, 2, cmdObjv, "path ?limitType? ?value?");
        return JIX_ERROR;
    }
    int kind;
    if (Jix_GetIndexFromObj(interp, objv[0], names, "limit type", 0, &kind) !=
        JIX_OK) {
        return JIX_ERROR;
    }
    if (objc == 1) {
        Jix_SetObjResult(interp, CurrentValue(lPtr, kind));
        return JIX_OK;
    }
    return SetLimit(interp, slaveInterp, kind, objv[1]);
}

void JixLimitForget(Jix_Interp *interp) {
    for (Limits **linkPtr = &firstLimits; *linkPtr != nullptr;
         linkPtr = &(*linkPtr)->nextPtr) {
        Limits *lPtr = *linkPtr;
        if (lPtr->interp == interp) {
            *linkPtr = lPtr->nextPtr;
            lPtr->~Limits();
            Jix_Free(reinterpret_cast<char *>(lPtr));
            break;
        }
    }
    UpdateActive();
}

} // extern "C"
