/*
 * jixLiteral.cpp --
 *
 *	The literal tables. Every constant that compiled code pushes is a
 *	literal; literals with the same text share one value across all code
 *	of an interpreter through the interpreter's global table, so a shared
 *	value keeps its cached internal form (an integer, a command lookup,
 *	compiled code) between uses. Each compilation keeps a local table whose
 *	chains run through its literal array, which becomes the image's
 *	literal array. Global entries count the local uses; the value holds one
 *	reference for the global entry and one per local use.
 */

#include "jixInt.h"
#include "compile/jixCompile.h"
#include "values/jixValues.h"

#include <stdlib.h>

namespace {

constexpr int kRebuildMultiplier = 3;

/* h = h * 9 + b over the bytes taken as signed, in 32-bit arithmetic. */
inline unsigned int HashLiteral(const char *bytes, int length) {
    uint32_t h = 0;
    for (int i = 0; i < length; i++) {
        h = h * 9u + (uint32_t)(int32_t)(signed char)bytes[i];
    }
    return h;
}

/* A literal's text; literals keep their string form, but be safe. */
inline const char *LiteralText(Jix_Obj *objPtr, int *lengthPtr) {
    if (objPtr->bytes != nullptr) {
        *lengthPtr = objPtr->length;
        return objPtr->bytes;
    }
    return Jix_GetStringFromObj(objPtr, lengthPtr);
}

inline bool SameText(Jix_Obj *objPtr, const char *bytes, int length) {
    int objLength;
    const char *objBytes = LiteralText(objPtr, &objLength);
    if (objLength != length) {
        return false;
    }
    return length == 0 ||
           (objBytes[0] == bytes[0] &&
            memcmp(objBytes, bytes, (size_t)length) == 0);
}

inline unsigned int HashOfValue(Jix_Obj *objPtr) {
    int length;
    const char *bytes = LiteralText(objPtr, &length);
    return HashLiteral(bytes, length);
}

void RebuildLiteralTable(LiteralTable *tablePtr) {
    int oldSize = tablePtr->numBuckets;
    LiteralEntry **oldBuckets = tablePtr->buckets;
    int newSize = 4 * oldSize;
    auto **newBuckets = reinterpret_cast<LiteralEntry **>(
        Jix_Alloc((unsigned int)((size_t)newSize * sizeof(LiteralEntry *))));
    memset(newBuckets, 0, (size_t)newSize * sizeof(LiteralEntry *));
    tablePtr->buckets = newBuckets;
    tablePtr->numBuckets = newSize;
    tablePtr->rebuildSize *= 4;
    tablePtr->mask = (tablePtr->mask << 2) + 3;

    for (int i = 0; i < oldSize; i++) {
        LiteralEntry *entryPtr = oldBuckets[i];
        while (entryPtr != nullptr) {
            LiteralEntry *nextPtr = entryPtr->nextPtr;
            unsigned int index = HashOfValue(entryPtr->objPtr) &
                                 (unsigned int)tablePtr->mask;
            entryPtr->nextPtr = newBuckets[index];
            newBuckets[index] = entryPtr;
            entryPtr = nextPtr;
        }
    }
    if (oldBuckets != tablePtr->staticBuckets) {
        Jix_Free(reinterpret_cast<char *>(oldBuckets));
    }
}

/*
 * Doubles the literal array. The local table's chains point into it, so
 * every pointer into the old array moves to the same index of the new one.
 */
void ExpandLocalLiteralArray(CompileEnv *envPtr) {
    LiteralTable *localTablePtr = &envPtr->localLitTable;
    int currElems = envPtr->literalArrayEnd;
    LiteralEntry *oldArray = envPtr->literalArrayPtr;
    auto *newArray = reinterpret_cast<LiteralEntry *>(
        Jix_Alloc((unsigned int)((size_t)2 * currElems * sizeof(LiteralEntry))));
    memcpy(newArray, oldArray, (size_t)currElems * sizeof(LiteralEntry));

    auto relocate = [&](LiteralEntry *p) -> LiteralEntry * {
        if (p >= oldArray && p < oldArray + currElems) {
            return newArray + (p - oldArray);
        }
        return p;
    };
    for (int i = 0; i < currElems; i++) {
        newArray[i].nextPtr = relocate(newArray[i].nextPtr);
    }
    for (int i = 0; i < localTablePtr->numBuckets; i++) {
        localTablePtr->buckets[i] = relocate(localTablePtr->buckets[i]);
    }
    if (envPtr->mallocedLiteralArray) {
        Jix_Free(reinterpret_cast<char *>(oldArray));
    }
    envPtr->literalArrayPtr = newArray;
    envPtr->literalArrayEnd = 2 * currElems;
    envPtr->mallocedLiteralArray = 1;
}

/*
 * Canonical decimal integers become "int" values at once: the text must
 * parse as a 32-bit integer and print back as exactly the same text.
 */
void MaybeMakeInt(Jix_Obj *objPtr, const char *bytes, int length) {
    if (length == 0 || length > 11 || !JixLooksLikeInt(bytes, length)) {
        return;
    }
    char text[16];
    memcpy(text, bytes, (size_t)length);
    text[length] = '\0';
    char *end;
    long long n = strtoll(text, &end, 10);
    if (end != text + length || n < INT32_MIN || n > INT32_MAX) {
        return;
    }
    char printed[16];
    int printedLength = JixFormatInt(printed, (long)n);
    if (printedLength != length || memcmp(printed, bytes, (size_t)length)) {
        return;
    }
    objPtr->internalRep.longValue = (long)n;
    objPtr->typePtr = &jixIntType;
}

Jix_Obj *NewLiteralValue(char *bytes, int length, int onHeap) {
    Jix_Obj *objPtr = Jix_NewObj();
    Jix_IncrRefCount(objPtr); /* the global table's reference */
    if (onHeap) {
        objPtr->bytes = bytes;
        objPtr->length = length;
    } else if (length > 0) {
        objPtr->bytes = Jix_Alloc((unsigned int)length + 1);
        memcpy(objPtr->bytes, bytes, (size_t)length);
        objPtr->bytes[length] = '\0';
        objPtr->length = length;
    }
    MaybeMakeInt(objPtr, objPtr->bytes, objPtr->length);
    return objPtr;
}

/*
 * Drops one local use of the global entry at *linkPtr together with the
 * caller's reference on its value, removing the entry after its last use.
 */
void ReleaseEntry(LiteralTable *tablePtr, LiteralEntry **linkPtr) {
    LiteralEntry *entryPtr = *linkPtr;
    Jix_Obj *objPtr = entryPtr->objPtr;
    int extraRefs = 0;
    entryPtr->refCount--;

    /*
     * A one-literal script whose literal is its own text: the value's
     * compiled form is then all that keeps the entry alive, a cycle. Break
     * it: the image forgets the literal (and its reference), and is marked
     * stale so that it is compiled anew if the value is run again.
     */
    if (entryPtr->refCount == 1 && objPtr->typePtr == &jixByteCodeType) {
        ByteCode *codePtr = JixByteCodeOf(objPtr);
        if (codePtr->numLitObjects == 1 && codePtr->objArrayPtr[0] == objPtr) {
            entryPtr->refCount = 0;
            codePtr->objArrayPtr[0] = nullptr;
            codePtr->compileEpoch--;
            extraRefs = 1;
        }
    }
    if (entryPtr->refCount == 0) {
        *linkPtr = entryPtr->nextPtr;
        Jix_Free(reinterpret_cast<char *>(entryPtr));
        tablePtr->numEntries--;
        extraRefs++; /* the global table's reference */
    }

    /* The caller's local reference goes last: it may free the value. */
    while (extraRefs-- > 0) {
        Jix_DecrRefCount(objPtr);
    }
    Jix_DecrRefCount(objPtr);
}

} // namespace

extern "C" {

void JixInitLiteralTable(LiteralTable *tablePtr) {
    tablePtr->buckets = tablePtr->staticBuckets;
    for (int i = 0; i < JIX_SMALL_HASH_TABLE; i++) {
        tablePtr->staticBuckets[i] = nullptr;
    }
    tablePtr->numBuckets = JIX_SMALL_HASH_TABLE;
    tablePtr->numEntries = 0;
    tablePtr->rebuildSize = JIX_SMALL_HASH_TABLE * kRebuildMultiplier;
    tablePtr->mask = JIX_SMALL_HASH_TABLE - 1;
}

void JixDeleteLiteralTable(Jix_Interp *interp, LiteralTable *tablePtr) {
    int start = 0;
    while (tablePtr->numEntries > 0) {
        for (int i = start; i < tablePtr->numBuckets; i++) {
            LiteralEntry *entryPtr = tablePtr->buckets[i];
            if (entryPtr != nullptr) {
                ReleaseEntry(tablePtr, &tablePtr->buckets[i]);
                start = i;
                break;
            }
        }
    }
    if (tablePtr->buckets != tablePtr->staticBuckets) {
        Jix_Free(reinterpret_cast<char *>(tablePtr->buckets));
        tablePtr->buckets = tablePtr->staticBuckets;
    }
}

int JixRegisterLiteral(CompileEnv *envPtr, char *bytes, int length,
                       int onHeap) {
    Interp *iPtr = envPtr->iPtr;
    LiteralTable *globalTablePtr = &iPtr->literalTable;
    LiteralTable *localTablePtr = &envPtr->localLitTable;
    if (length < 0) {
        length = bytes != nullptr ? (int)strlen(bytes) : 0;
    }
    unsigned int hash = HashLiteral(bytes, length);

    unsigned int localHash = hash & (unsigned int)localTablePtr->mask;
    for (LiteralEntry *localPtr = localTablePtr->buckets[localHash];
         localPtr != nullptr; localPtr = localPtr->nextPtr) {
        if (SameText(localPtr->objPtr, bytes, length)) {
            if (onHeap) {
                Jix_Free(bytes);
            }
            return (int)(localPtr - envPtr->literalArrayPtr);
        }
    }

    unsigned int globalHash = hash & (unsigned int)globalTablePtr->mask;
    LiteralEntry *globalPtr = globalTablePtr->buckets[globalHash];
    while (globalPtr != nullptr && !SameText(globalPtr->objPtr, bytes, length)) {
        globalPtr = globalPtr->nextPtr;
    }
    if (globalPtr != nullptr) {
        if (onHeap) {
            Jix_Free(bytes);
        }
    } else {
        Jix_Obj *objPtr = NewLiteralValue(bytes, length, onHeap);
        globalPtr =
            reinterpret_cast<LiteralEntry *>(Jix_Alloc(sizeof(LiteralEntry)));
        globalPtr->objPtr = objPtr;
        globalPtr->refCount = 0;
        globalPtr->nextPtr = globalTablePtr->buckets[globalHash];
        globalTablePtr->buckets[globalHash] = globalPtr;
        globalTablePtr->numEntries++;
        if (globalTablePtr->numEntries >= globalTablePtr->rebuildSize) {
            RebuildLiteralTable(globalTablePtr);
        }
    }

    LiteralEntry *localPtr;
    int objIndex = JixAddLiteralObj(envPtr, globalPtr->objPtr, &localPtr);
    localPtr->nextPtr = localTablePtr->buckets[localHash];
    localTablePtr->buckets[localHash] = localPtr;
    localTablePtr->numEntries++;
    globalPtr->refCount++;
    if (localTablePtr->numEntries >= localTablePtr->rebuildSize) {
        RebuildLiteralTable(localTablePtr);
    }
    return objIndex;
}

int JixAddLiteralObj(CompileEnv *envPtr, Jix_Obj *objPtr,
                     LiteralEntry **litPtrPtr) {
    if (envPtr->literalArrayNext >= envPtr->literalArrayEnd) {
        ExpandLocalLiteralArray(envPtr);
    }
    int objIndex = envPtr->literalArrayNext++;
    LiteralEntry *lPtr = &envPtr->literalArrayPtr[objIndex];
    lPtr->objPtr = objPtr;
    Jix_IncrRefCount(objPtr);
    lPtr->refCount = -1;
    lPtr->nextPtr = nullptr;
    if (litPtrPtr != nullptr) {
        *litPtrPtr = lPtr;
    }
    return objIndex;
}

LiteralEntry *JixLookupLiteralEntry(Jix_Interp *interp, Jix_Obj *objPtr) {
    LiteralTable *tablePtr = &AsInterp(interp)->literalTable;
    unsigned int index = HashOfValue(objPtr) & (unsigned int)tablePtr->mask;
    for (LiteralEntry *entryPtr = tablePtr->buckets[index]; entryPtr != nullptr;
         entryPtr = entryPtr->nextPtr) {
        if (entryPtr->objPtr == objPtr) {
            return entryPtr;
        }
    }
    return nullptr;
}

void JixHideLiteral(Jix_Interp *interp, CompileEnv *envPtr, int index) {
    LiteralEntry *lPtr = &envPtr->literalArrayPtr[index];
    Jix_Obj *newObjPtr = Jix_DuplicateObj(lPtr->objPtr);
    Jix_IncrRefCount(newObjPtr);
    JixReleaseLiteral(interp, lPtr->objPtr);
    lPtr->objPtr = newObjPtr;

    LiteralTable *localTablePtr = &envPtr->localLitTable;
    unsigned int localHash =
        HashOfValue(newObjPtr) & (unsigned int)localTablePtr->mask;
    for (LiteralEntry **linkPtr = &localTablePtr->buckets[localHash];
         *linkPtr != nullptr; linkPtr = &(*linkPtr)->nextPtr) {
        if (*linkPtr == lPtr) {
            *linkPtr = lPtr->nextPtr;
            lPtr->nextPtr = nullptr;
            localTablePtr->numEntries--;
            break;
        }
    }
}

void JixReleaseLiteral(Jix_Interp *interp, Jix_Obj *objPtr) {
    LiteralTable *globalTablePtr =
        &AsInterp(interp)->literalTable;
    unsigned int index =
        HashOfValue(objPtr) & (unsigned int)globalTablePtr->mask;
    for (LiteralEntry **linkPtr = &globalTablePtr->buckets[index];
         *linkPtr != nullptr; linkPtr = &(*linkPtr)->nextPtr) {
        if ((*linkPtr)->objPtr == objPtr) {
            ReleaseEntry(globalTablePtr, linkPtr);
            return;
        }
    }
    Jix_DecrRefCount(objPtr); /* not shared: the caller's reference only */
}

} // extern "C"
