/*
 * jixVar.cpp --
 *
 *	The variable store, in its first form: global scalars of an
 *	interpreter, held by name in one table. Reading, writing (with append
 *	and list-element modes) and the error messages of plain scalars work
 *	as they will in the full store with arrays, frames and traces.
 */

#include "jixVarInt.h"

namespace {

/* One table of globals per interpreter, found by the interpreter address. */
Jix_HashTable interpVars;
bool interpVarsReady = false;

Jix_HashTable *GlobalsOf(Jix_Interp *interp) {
    if (!interpVarsReady) {
        return nullptr;
    }
    Jix_HashEntry *hPtr = Jix_FindHashEntry(&interpVars, interp);
    return hPtr ? static_cast<Jix_HashTable *>(Jix_GetHashValue(hPtr))
                : nullptr;
}

void VarError(Jix_Interp *interp, const char *part1, const char *operation,
              const char *reason, int flags) {
    if (interp == nullptr || !(flags & JIX_LEAVE_ERR_MSG)) {
        return;
    }
    Jix_ResetResult(interp);
    Jix_AppendResult(interp, "can't ", operation, " \"", part1, "\": ",
                     reason, nullptr);
}

} // namespace

extern "C" {

void JixInitInterpVars(Interp *iPtr) {
    if (!interpVarsReady) {
        Jix_InitHashTable(&interpVars, JIX_ONE_WORD_KEYS);
        interpVarsReady = true;
    }
    int isNew;
    Jix_HashEntry *hPtr = Jix_CreateHashEntry(&interpVars, iPtr, &isNew);
    auto *table = reinterpret_cast<Jix_HashTable *>(
        ckalloc(sizeof(Jix_HashTable)));
    Jix_InitHashTable(table, JIX_STRING_KEYS);
    Jix_SetHashValue(hPtr, table);
}

void JixDeleteInterpVars(Interp *iPtr) {
    Jix_HashEntry *hPtr = Jix_FindHashEntry(&interpVars, iPtr);
    if (hPtr == nullptr) {
        return;
    }
    auto *table = static_cast<Jix_HashTable *>(Jix_GetHashValue(hPtr));
    Jix_DeleteHashEntry(hPtr);
    Jix_HashSearch search;
    for (Jix_HashEntry *e = Jix_FirstHashEntry(table, &search); e != nullptr;
         e = Jix_NextHashEntry(&search)) {
        Jix_DecrRefCount(static_cast<Jix_Obj *>(Jix_GetHashValue(e)));
    }
    Jix_DeleteHashTable(table);
    ckfree(reinterpret_cast<char *>(table));
}

Jix_Obj *Jix_GetVar2Ex(Jix_Interp *interp, const char *part1,
                       const char *part2, int flags) {
    Jix_HashTable *table = GlobalsOf(interp);
    Jix_HashEntry *hPtr =
        (table && part2 == nullptr) ? Jix_FindHashEntry(table, part1) : nullptr;
    if (hPtr == nullptr) {
        VarError(interp, part1, "read", "no such variable", flags);
        return nullptr;
    }
    return static_cast<Jix_Obj *>(Jix_GetHashValue(hPtr));
}

Jix_Obj *Jix_SetVar2Ex(Jix_Interp *interp, const char *part1,
                       const char *part2, Jix_Obj *newValuePtr, int flags) {
    Jix_HashTable *table = GlobalsOf(interp);
    if (table == nullptr || part2 != nullptr) {
        if (newValuePtr->refCount == 0) {
            Jix_DecrRefCount(newValuePtr);
        }
        VarError(interp, part1, "set", "no such variable", flags);
        return nullptr;
    }
    int isNew;
    Jix_HashEntry *hPtr = Jix_CreateHashEntry(table, part1, &isNew);
    Jix_Obj *oldValuePtr =
        isNew ? nullptr : static_cast<Jix_Obj *>(Jix_GetHashValue(hPtr));

    if (!(flags & (JIX_APPEND_VALUE | JIX_LIST_ELEMENT))) {
        Jix_IncrRefCount(newValuePtr);
        Jix_SetHashValue(hPtr, newValuePtr);
        if (oldValuePtr != nullptr) {
            Jix_DecrRefCount(oldValuePtr);
        }
        return newValuePtr;
    }

    /* Appending: work on an unshared copy of the old value. */
    if (oldValuePtr == nullptr || !(flags & JIX_APPEND_VALUE)) {
        if (oldValuePtr != nullptr) {
            Jix_DecrRefCount(oldValuePtr);
        }
        oldValuePtr = Jix_NewObj();
        Jix_IncrRefCount(oldValuePtr);
    } else if (Jix_IsShared(oldValuePtr)) {
        Jix_Obj *copy = Jix_DuplicateObj(oldValuePtr);
        Jix_DecrRefCount(oldValuePtr);
        oldValuePtr = copy;
        Jix_IncrRefCount(oldValuePtr);
    }
    Jix_SetHashValue(hPtr, oldValuePtr);
    if (flags & JIX_LIST_ELEMENT) {
        Jix_ListObjAppendElement(interp, oldValuePtr, newValuePtr);
    } else {
        Jix_AppendObjToObj(oldValuePtr, newValuePtr);
        if (newValuePtr->refCount == 0) {
            Jix_DecrRefCount(newValuePtr);
        }
    }
    return oldValuePtr;
}

const char *Jix_GetVar(Jix_Interp *interp, const char *varName, int flags) {
    Jix_Obj *objPtr = Jix_GetVar2Ex(interp, varName, nullptr, flags);
    return objPtr ? Jix_GetString(objPtr) : nullptr;
}

const char *Jix_SetVar(Jix_Interp *interp, const char *varName,
                       const char *newValue, int flags) {
    Jix_Obj *objPtr = Jix_SetVar2Ex(interp, varName, nullptr,
                                    Jix_NewStringObj(newValue, -1), flags);
    return objPtr ? Jix_GetString(objPtr) : nullptr;
}

} // extern "C"
