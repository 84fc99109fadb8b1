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
 *	any use after free. The taking and returning of a cell is written once,
 *	inline, in values/jixValues.h, where the engine's hot paths use it too.
 */

#include "values/jixObjInt.h"
#include "values/jixValues.h"

#include <stdlib.h>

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

} // namespace

extern "C" {

char *jixEmptyStringRep = emptyString;
Jix_Obj *jixObjsFreeList = nullptr;

/* ------------------------------------------------------------------------
 * Cells.
 */

void JixAllocateFreeObjects(void) {
    auto *block = reinterpret_cast<Jix_Obj *>(
        Jix_Alloc(static_cast<unsigned>(kCellsPerBlock * sizeof(Jix_Obj))));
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
        jixobj::PoisonCell(prev);
    }
    jixObjsFreeList = prev;
}

Jix_Obj *Jix_NewObj(void) {
    Jix_Obj *objPtr = jixobj::PopFreeCell();
    if (objPtr == nullptr) {
        JixAllocateFreeObjects();
        objPtr = jixobj::PopFreeCell();
        if (objPtr == nullptr) {
            return nullptr;
        }
    }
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
        Jix_Free(objPtr->bytes);
    }
    objPtr->bytes = nullptr;
    jixobj::PushFreeCell(objPtr);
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
        dupPtr->bytes = Jix_Alloc(static_cast<unsigned>(length) + 1);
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
        Jix_Free(objPtr->bytes);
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
        &jixBooleanType, &jixByteArrayType, &jixDoubleType,
        &jixIntType,     &jixStringType,    &jixListType,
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
