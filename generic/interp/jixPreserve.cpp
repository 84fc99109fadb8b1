/*
 * jixPreserve.cpp --
 *
 *	Deferred freeing and handles. A record that a callback might delete
 *	while a caller further up the stack still uses it is preserved around
 *	the use; a request to free it meanwhile is remembered and carried out
 *	by the last release. Few records are preserved at any moment, so the
 *	process-wide table is a small array searched linearly, in no
 *	particular order.
 *
 *	A handle is a two-word record that outlives the record it tracks:
 *	holders read its pointer to learn whether the record still exists.
 */

#include "jixInt.h"
#include "interp/jixInterp.h"

#include <stdlib.h>

namespace {

struct Reference {
    ClientData clientData; /* the preserved address */
    int refCount;          /* preservations in effect */
    int mustFree;          /* a free request arrived meanwhile */
    Jix_FreeProc *freeProc;
};

Reference *refArray = nullptr;
int inUse = 0;
int spaceAvl = 0;

constexpr int kInitialRefs = 2;

/* "%x" of a panic message takes the low word of an address. */
unsigned int AddressWord(ClientData clientData) {
    return (unsigned int)(uintptr_t)clientData;
}

/*
 * Frees a record the way its free procedure says. JIX_DYNAMIC and the C
 * library's free mean the core allocator's free; JIX_STATIC and
 * JIX_VOLATILE name nothing to free.
 */
void FreeWith(ClientData clientData, Jix_FreeProc *freeProc) {
    if (freeProc == JIX_DYNAMIC ||
        freeProc == reinterpret_cast<Jix_FreeProc *>(&free)) {
        Jix_Free(static_cast<char *>(clientData));
    } else if (freeProc != JIX_STATIC && freeProc != JIX_VOLATILE) {
        freeProc(static_cast<char *>(clientData));
    }
}

Reference *FindReference(ClientData clientData) {
    for (int i = 0; i < inUse; i++) {
        if (refArray[i].clientData == clientData) {
            return &refArray[i];
        }
    }
    return nullptr;
}

void GrowTable() {
    int newSize = (spaceAvl == 0) ? kInitialRefs : 2 * spaceAvl;
    Reference *newArray = reinterpret_cast<Reference *>(
        Jix_Alloc((unsigned int)(newSize * sizeof(Reference))));
    if (refArray != nullptr) {
        memcpy(newArray, refArray, (size_t)inUse * sizeof(Reference));
        Jix_Free(reinterpret_cast<char *>(refArray));
    }
    refArray = newArray;
    spaceAvl = newSize;
}

} // namespace

extern "C" {

void Jix_Preserve(ClientData clientData) {
    Reference *refPtr = FindReference(clientData);
    if (refPtr != nullptr) {
        refPtr->refCount++;
        return;
    }
    if (inUse == spaceAvl) {
        GrowTable();
    }
    refPtr = &refArray[inUse++];
    refPtr->clientData = clientData;
    refPtr->refCount = 1;
    refPtr->mustFree = 0;
    refPtr->freeProc = JIX_STATIC;
}

void Jix_Release(ClientData clientData) {
    Reference *refPtr = FindReference(clientData);
    if (refPtr == nullptr) {
        Jix_Panic("Jix_Release couldn't find reference for 0x%x",
                  AddressWord(clientData));
        return;
    }
    if (--refPtr->refCount > 0) {
        return;
    }
    /*
     * Take the entry out before freeing: the free procedure may itself
     * preserve or release other records.
     */
    int mustFree = refPtr->mustFree;
    Jix_FreeProc *freeProc = refPtr->freeProc;
    *refPtr = refArray[--inUse];
    if (mustFree) {
        FreeWith(clientData, freeProc);
    }
}

void Jix_EventuallyFree(ClientData clientData, Jix_FreeProc *freeProc) {
    Reference *refPtr = FindReference(clientData);
    if (refPtr == nullptr) {
        FreeWith(clientData, freeProc);
        return;
    }
    if (refPtr->mustFree) {
        Jix_Panic("Jix_EventuallyFree called twice for 0x%x\n",
                  AddressWord(clientData));
        return;
    }
    refPtr->mustFree = 1;
    refPtr->freeProc = freeProc;
}

/* Called at finalisation, when nothing can be preserved any more. */
void JixFinalizePreserve(void) {
    Jix_Free(reinterpret_cast<char *>(refArray));
    refArray = nullptr;
    inUse = 0;
    spaceAvl = 0;
}

Jix_Handle JixHandleCreate(ClientData ptr) {
    JixHandle *handlePtr =
        reinterpret_cast<JixHandle *>(Jix_Alloc(sizeof(JixHandle)));
    handlePtr->ptr = ptr;
    handlePtr->refCount = 0;
    return handlePtr;
}

void JixHandleFree(Jix_Handle handle) {
    JixHandle *handlePtr = static_cast<JixHandle *>(handle);
    handlePtr->ptr = nullptr;
    if (handlePtr->refCount == 0) {
        Jix_Free(reinterpret_cast<char *>(handlePtr));
    }
}

Jix_Handle JixHandlePreserve(Jix_Handle handle) {
    static_cast<JixHandle *>(handle)->refCount++;
    return handle;
}

void JixHandleRelease(Jix_Handle handle) {
    JixHandle *handlePtr = static_cast<JixHandle *>(handle);
    JIX_ASSERT(handlePtr->refCount > 0); /* a release matches a preserve */
    if (--handlePtr->refCount <= 0 && handlePtr->ptr == nullptr) {
        Jix_Free(reinterpret_cast<char *>(handlePtr));
    }
}

} // extern "C"
