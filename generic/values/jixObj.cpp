/*
 * jixObj.cpp --
 *
 *	The value cell (Jix_Obj): its free list, creation, release, duplication
 *	and string access, and the process-wide registry of object types.
 *
 *	Cells never go back to the memory allocator. They are carved from
 *	zero-filled blocks of at least 100 and chained through
 *	internalRep.otherValuePtr while free, so creating and releasing a value
 *	costs no allocator call in the common case. In the sanitizer build free
 *	cells are poisoned, so that touching a released value is reported like
 *	any use after free.
 */

#include "jixObjInt.h"

#include <stdlib.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define JIX_ASAN_CELLS 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define JIX_ASAN_CELLS 1
#endif
#ifdef JIX_ASAN_CELLS
#include <sanitizer/asan_interface.h>
#endif

namespace {

/*
 * A refill takes at least 100 cells, and as many more as the allocator's
 * power-of-two block for those 100 holds anyway: 100 cells alone would
 * leave 40 % of that block unused, and cells are the bulk of a large
 * data set's memory.
 */
constexpr unsigned kMinCellsPerBlock = 100;
constexpr unsigned kAllocHeader = 8;

constexpr unsigned CellBlockBytes() {
    unsigned classSize = 8;
    while (classSize < kMinCellsPerBlock * sizeof(Jix_Obj) + kAllocHeader) {
        classSize <<= 1;
    }
    return classSize - kAllocHeader;
}

constexpr unsigned kCellsPerBlock = CellBlockBytes() / sizeof(Jix_Obj);
static_assert(kCellsPerBlock >= kMinCellsPerBlock);

char emptyString[1] = {0};

struct TypeRegistry {
    bool initialized = false;
    Jix_HashTable table;
};
TypeRegistry registry;

void EnsureRegistry() {
    if (!registry.initialized) {
        Jix_InitHashTable(&registry.table, JIX_STRING_KEYS);
        registry.initialized = true;
    }
}

/*
 * The link word stays readable so that the leak checker, which ignores
 * pointers in poisoned memory, still sees the chain of free cells.
 */
inline void PoisonCell(Jix_Obj *cell) {
#ifdef JIX_ASAN_CELLS
    constexpr size_t linkAt = offsetof(Jix_Obj, internalRep);
    constexpr size_t afterLink = linkAt + sizeof(void *);
    ASAN_POISON_MEMORY_REGION(cell, linkAt);
    ASAN_POISON_MEMORY_REGION(reinterpret_cast<char *>(cell) + afterLink,
                              sizeof(Jix_Obj) - afterLink);
#else
    (void)cell;
#endif
}

inline void UnpoisonCell(Jix_Obj *cell) {
#ifdef JIX_ASAN_CELLS
    ASAN_UNPOISON_MEMORY_REGION(cell, sizeof(Jix_Obj));
#else
    (void)cell;
#endif
}

inline Jix_Obj *NextFreeCell(Jix_Obj *cell) {
    return static_cast<Jix_Obj *>(cell->internalRep.otherValuePtr);
}

} // namespace

extern "C" {

char *jixEmptyStringRep = emptyString;
Jix_Obj *jixObjsFreeList = nullptr;

/* ------------------------------------------------------------------------
 * Cells.
 */

void JixAllocateFreeObjects(void) {
    auto *block = reinterpret_cast<Jix_Obj *>(
        ckalloc(static_cast<unsigned>(kCellsPerBlock * sizeof(Jix_Obj))));
    if (block == nullptr) {
        return;
    }
    memset(block, 0, kCellsPerBlock * sizeof(Jix_Obj));

    /* Each cell links to the one below it, so a fresh block is handed out
     * from its highest cell down; any cells still free stay behind it. */
    Jix_Obj *prev = jixObjsFreeList;
    for (unsigned i = 0; i < kCellsPerBlock; i++) {
        block[i].internalRep.otherValuePtr = prev;
        prev = &block[i];
        PoisonCell(prev);
    }
    jixObjsFreeList = prev;
}

Jix_Obj *Jix_NewObj(void) {
    if (jixObjsFreeList == nullptr) {
        JixAllocateFreeObjects();
        if (jixObjsFreeList == nullptr) {
            return nullptr;
        }
    }
    Jix_Obj *objPtr = jixObjsFreeList;
    UnpoisonCell(objPtr);
    jixObjsFreeList = NextFreeCell(objPtr);
    objPtr->refCount = 0;
    objPtr->bytes = jixEmptyStringRep;
    objPtr->length = 0;
    objPtr->typePtr = nullptr;
    return objPtr;
}

Jix_Obj *Jix_DbNewObj(const char *file, int line) { return Jix_NewObj(); }

void JixFreeObj(Jix_Obj *objPtr) {
    Jix_ObjType *typePtr = objPtr->typePtr;
    if (typePtr != nullptr && typePtr->freeIntRepProc != nullptr) {
        typePtr->freeIntRepProc(objPtr);
    }
    if (objPtr->bytes != nullptr && objPtr->bytes != jixEmptyStringRep) {
        ckfree(objPtr->bytes);
    }
    objPtr->bytes = nullptr;
    objPtr->internalRep.otherValuePtr = jixObjsFreeList;
    jixObjsFreeList = objPtr;
    PoisonCell(objPtr);
}

Jix_Obj *Jix_DuplicateObj(Jix_Obj *objPtr) {
    Jix_Obj *dupPtr = Jix_NewObj();
    if (dupPtr == nullptr) {
        return nullptr;
    }
    if (objPtr->bytes == nullptr) {
        dupPtr->bytes = nullptr;
    } else if (objPtr->bytes != jixEmptyStringRep) {
        int length = objPtr->length;
        dupPtr->bytes = ckalloc(static_cast<unsigned>(length) + 1);
        memcpy(dupPtr->bytes, objPtr->bytes, static_cast<size_t>(length));
        dupPtr->bytes[length] = '\0';
        dupPtr->length = length;
    }
    Jix_ObjType *typePtr = objPtr->typePtr;
    if (typePtr != nullptr) {
        if (typePtr->dupIntRepProc != nullptr) {
            typePtr->dupIntRepProc(objPtr, dupPtr);
        } else {
            dupPtr->internalRep = objPtr->internalRep;
            dupPtr->typePtr = typePtr;
        }
    }
    return dupPtr;
}

void Jix_InvalidateStringRep(Jix_Obj *objPtr) {
    if (objPtr->bytes != nullptr && objPtr->bytes != jixEmptyStringRep) {
        ckfree(objPtr->bytes);
    }
    objPtr->bytes = nullptr;
}

char *Jix_GetString(Jix_Obj *objPtr) {
    if (objPtr->bytes != nullptr) {
        return objPtr->bytes;
    }
    Jix_ObjType *typePtr = objPtr->typePtr;
    if (typePtr != nullptr && typePtr->updateStringProc != nullptr) {
        typePtr->updateStringProc(objPtr);
    } else {
        Jix_Panic("UpdateStringProc should not be invoked for type %s",
                  typePtr != nullptr ? typePtr->name : "(none)");
    }
    /* Only reached without a string after a panic procedure returned:
     * hand back the empty string rather than NULL. */
    if (objPtr->bytes == nullptr) {
        objPtr->bytes = jixEmptyStringRep;
        objPtr->length = 0;
    }
    return objPtr->bytes;
}

char *Jix_GetStringFromObj(Jix_Obj *objPtr, int *lengthPtr) {
    char *bytes =
        objPtr->bytes != nullptr ? objPtr->bytes : Jix_GetString(objPtr);
    if (lengthPtr != nullptr) {
        *lengthPtr = objPtr->length;
    }
    return bytes;
}

void Jix_DbIncrRefCount(Jix_Obj *objPtr, const char *file, int line) {
    objPtr->refCount++;
}

void Jix_DbDecrRefCount(Jix_Obj *objPtr, const char *file, int line) {
    if (--objPtr->refCount <= 0) {
        JixFreeObj(objPtr);
    }
}

int Jix_DbIsShared(Jix_Obj *objPtr, const char *file, int line) {
    return objPtr->refCount > 1;
}

/* ------------------------------------------------------------------------
 * The type registry.
 */

void Jix_RegisterObjType(Jix_ObjType *typePtr) {
    EnsureRegistry();
    Jix_HashEntry *entryPtr = Jix_FindHashEntry(&registry.table, typePtr->name);
    if (entryPtr != nullptr) {
        Jix_DeleteHashEntry(entryPtr);
    }
    int isNew;
    entryPtr = Jix_CreateHashEntry(&registry.table, typePtr->name, &isNew);
    Jix_SetHashValue(entryPtr, typePtr);
}

Jix_ObjType *Jix_GetObjType(const char *typeName) {
    if (!registry.initialized) {
        return nullptr;
    }
    Jix_HashEntry *entryPtr = Jix_FindHashEntry(&registry.table, typeName);
    return entryPtr != nullptr
               ? static_cast<Jix_ObjType *>(Jix_GetHashValue(entryPtr))
               : nullptr;
}

int Jix_AppendAllObjTypes(Jix_Interp *interp, Jix_Obj *objPtr) {
    if (!registry.initialized) {
        return JIX_OK;
    }
    Jix_HashSearch search;
    for (Jix_HashEntry *entryPtr = Jix_FirstHashEntry(&registry.table, &search);
         entryPtr != nullptr; entryPtr = Jix_NextHashEntry(&search)) {
        auto *typePtr = static_cast<Jix_ObjType *>(Jix_GetHashValue(entryPtr));
        Jix_Obj *nameObj = Jix_NewStringObj(typePtr->name, -1);
        Jix_IncrRefCount(nameObj);
        int result = Jix_ListObjAppendElement(interp, objPtr, nameObj);
        Jix_DecrRefCount(nameObj);
        if (result != JIX_OK) {
            return result;
        }
    }
    return JIX_OK;
}

int Jix_ConvertToType(Jix_Interp *interp, Jix_Obj *objPtr,
                      Jix_ObjType *typePtr) {
    if (objPtr->typePtr == typePtr) {
        return JIX_OK;
    }
    if (typePtr->setFromAnyProc == nullptr) {
        return JIX_ERROR;
    }
    return typePtr->setFromAnyProc(interp, objPtr);
}

void JixInitObjSubsystem(void) {
    EnsureRegistry();
    static Jix_ObjType *const builtinTypes[] = {
        &jixBooleanType, &jixByteArrayType, &jixDoubleType,   &jixIntType,
        &jixStringType,  &jixListType,      &jixByteCodeType, &jixProcBodyType,
    };
    for (Jix_ObjType *typePtr : builtinTypes) {
        Jix_RegisterObjType(typePtr);
    }
}

void JixFinalizeCompExecEnv(void) {
    if (registry.initialized) {
        Jix_DeleteHashTable(&registry.table);
        registry.initialized = false;
        JixForgetIndexType();
    }
    jixObjsFreeList = nullptr;
    JixFinalizeCompilation();
    JixFinalizeExecution();
}

/* ------------------------------------------------------------------------
 * Helpers shared by the value types.
 */

int jixMaxValueLength = JIX_MAX_VALUE_LENGTH;

void JixSetMaxValueLengthForTests(int length) {
    jixMaxValueLength = (length <= 0 || length > JIX_MAX_VALUE_LENGTH)
                            ? JIX_MAX_VALUE_LENGTH
                            : length;
}

int JixValueTooLargeError(Jix_Interp *interp) {
    char buf[JIX_INTEGER_SPACE];
    JixFormatInt(buf, jixMaxValueLength);
    Jix_ResetResult(interp);
    Jix_AppendResult(interp, "max size for a Jix value (", buf,
                     " bytes) exceeded", static_cast<char *>(nullptr));
    return JIX_ERROR;
}

void JixPanicValueTooLarge(void) {
    Jix_Panic("max size for a Jix value (%d bytes) exceeded",
              JIX_MAX_VALUE_LENGTH);
    abort();
}

Jix_Obj *JixResultForAppend(Jix_Interp *interp) {
    Jix_Obj *resultPtr = Jix_GetObjResult(interp);
    if (Jix_IsShared(resultPtr)) {
        resultPtr = Jix_DuplicateObj(resultPtr);
        Jix_SetObjResult(interp, resultPtr);
    }
    return resultPtr;
}

} // extern "C"
