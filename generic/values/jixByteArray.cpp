/*
 * jixByteArray.cpp --
 *
 *	The "bytearray" object type: binary data held as a counted block of
 *	bytes without a string form, and the public operations on it. Binary
 *	channels, encoding conversions, the binary command and byte-wise string
 *	indexing all read and build such values.
 *
 *	As text, byte b stands for the character U+00b: bytes 0x01-0x7F as
 *	themselves, 0x00 and 0x80-0xFF as two-byte UTF-8, so the string form
 *	never holds a zero byte. Converting text back keeps the low 8 bits of
 *	each character.
 */

#include "values/jixObjInt.h"
#include "values/jixValues.h"

namespace {

void FreeByteArrayInternalRep(Jix_Obj *objPtr);
void DupByteArrayInternalRep(Jix_Obj *srcPtr, Jix_Obj *copyPtr);
void UpdateStringOfByteArray(Jix_Obj *objPtr);
int SetByteArrayFromAny(Jix_Interp *interp, Jix_Obj *objPtr);

/* One allocation per value: the counts, then `allocated` bytes of data. */
struct ByteArray {
    int used;
    int allocated;
    unsigned char bytes[4];
};

constexpr size_t kHeaderSize = offsetof(ByteArray, bytes);

inline ByteArray *GetByteArray(Jix_Obj *objPtr) {
    return static_cast<ByteArray *>(objPtr->internalRep.otherValuePtr);
}

ByteArray *NewByteArray(int allocated) {
    auto *arrayPtr = reinterpret_cast<ByteArray *>(Jix_Alloc(
        static_cast<unsigned>(kHeaderSize + static_cast<size_t>(allocated))));
    arrayPtr->used = 0;
    arrayPtr->allocated = allocated;
    return arrayPtr;
}

ByteArray *CopyByteArray(const unsigned char *bytes, int length) {
    ByteArray *arrayPtr = NewByteArray(length);
    if (bytes != nullptr) {
        memcpy(arrayPtr->bytes, bytes, static_cast<size_t>(length));
    } else {
        memset(arrayPtr->bytes, 0, static_cast<size_t>(length));
    }
    arrayPtr->used = length;
    return arrayPtr;
}

void InstallByteArray(Jix_Obj *objPtr, ByteArray *arrayPtr) {
    JixFreeIntRep(objPtr);
    objPtr->internalRep.otherValuePtr = arrayPtr;
    objPtr->typePtr = &jixByteArrayType;
}

void FreeByteArrayInternalRep(Jix_Obj *objPtr) {
    Jix_Free(reinterpret_cast<char *>(GetByteArray(objPtr)));
}

void DupByteArrayInternalRep(Jix_Obj *srcPtr, Jix_Obj *copyPtr) {
    ByteArray *srcArray = GetByteArray(srcPtr);
    copyPtr->internalRep.otherValuePtr =
        CopyByteArray(srcArray->bytes, srcArray->used);
    copyPtr->typePtr = &jixByteArrayType;
}

void UpdateStringOfByteArray(Jix_Obj *objPtr) {
    ByteArray *arrayPtr = GetByteArray(objPtr);
    int used = arrayPtr->used;
    uint64_t length = static_cast<uint64_t>(used);
    for (int i = 0; i < used; i++) {
        unsigned char b = arrayPtr->bytes[i];
        length += (b == 0 || b >= 0x80) ? 1 : 0;
    }
    if (length > JIX_MAX_VALUE_LENGTH) {
        JixPanicValueTooLarge();
    }
    char *dst = Jix_Alloc(static_cast<unsigned>(length) + 1);
    objPtr->bytes = dst;
    objPtr->length = static_cast<int>(length);
    if (length == static_cast<uint64_t>(used)) {
        memcpy(dst, arrayPtr->bytes, static_cast<size_t>(used));
        dst += used;
    } else {
        for (int i = 0; i < used; i++) {
            dst += Jix_UniCharToUtf(arrayPtr->bytes[i], dst);
        }
    }
    *dst = '\0';
}

/*
 * The text has at most as many characters as bytes, so its byte length is
 * enough room and the characters need not be counted first.
 */
int SetByteArrayFromAny(Jix_Interp *interp, Jix_Obj *objPtr) {
    if (objPtr->typePtr == &jixByteArrayType) {
        return JIX_OK;
    }
    int length;
    const char *src = Jix_GetStringFromObj(objPtr, &length);
    const char *end = src + length;
    ByteArray *arrayPtr = NewByteArray(length);
    unsigned char *dst = arrayPtr->bytes;
    while (src < end) {
        Jix_UniChar ch;
        auto b = static_cast<unsigned char>(*src);
        if (b < 0x80 ||
            !Jix_UtfCharComplete(src, static_cast<int>(end - src))) {
            ch = b;
            src++;
        } else {
            src += Jix_UtfToUniChar(src, &ch);
        }
        *dst++ = static_cast<unsigned char>(ch);
    }
    arrayPtr->used = static_cast<int>(dst - arrayPtr->bytes);
    InstallByteArray(objPtr, arrayPtr);
    return JIX_OK;
}

} // namespace

extern "C" {

Jix_ObjType jixByteArrayType = {"bytearray", FreeByteArrayInternalRep,
                                DupByteArrayInternalRep,
                                UpdateStringOfByteArray, SetByteArrayFromAny};

Jix_Obj *Jix_NewByteArrayObj(const unsigned char *bytes, int length) {
    Jix_Obj *objPtr = Jix_NewObj();
    Jix_SetByteArrayObj(objPtr, bytes, length);
    return objPtr;
}

Jix_Obj *Jix_DbNewByteArrayObj(const unsigned char *bytes, int length,
                               const char *file, int line) {
    return Jix_NewByteArrayObj(bytes, length);
}

void Jix_SetByteArrayObj(Jix_Obj *objPtr, const unsigned char *bytes,
                         int length) {
    if (Jix_IsShared(objPtr)) {
        Jix_Panic("%s called with shared object", "Jix_SetByteArrayObj");
        return;
    }
    /* Copied before the old representation goes: it may be the source. */
    ByteArray *arrayPtr = CopyByteArray(bytes, length < 0 ? 0 : length);
    Jix_InvalidateStringRep(objPtr);
    InstallByteArray(objPtr, arrayPtr);
}

unsigned char *Jix_GetByteArrayFromObj(Jix_Obj *objPtr, int *lengthPtr) {
    SetByteArrayFromAny(nullptr, objPtr);
    ByteArray *arrayPtr = GetByteArray(objPtr);
    if (lengthPtr != nullptr) {
        *lengthPtr = arrayPtr->used;
    }
    return arrayPtr->bytes;
}

/*
 * A shared value still gets its length after the panic: callers go on to
 * fill the bytes, and must not write past the block.
 */
unsigned char *Jix_SetByteArrayLength(Jix_Obj *objPtr, int length) {
    if (Jix_IsShared(objPtr)) {
        Jix_Panic("%s called with shared object", "Jix_SetByteArrayLength");
    }
    if (length < 0) {
        length = 0;
    }
    SetByteArrayFromAny(nullptr, objPtr);
    ByteArray *arrayPtr = GetByteArray(objPtr);
    if (arrayPtr->allocated < length) {
        ByteArray *newArray = NewByteArray(length);
        memcpy(newArray->bytes, arrayPtr->bytes,
               static_cast<size_t>(arrayPtr->used));
        Jix_Free(reinterpret_cast<char *>(arrayPtr));
        objPtr->internalRep.otherValuePtr = newArray;
        arrayPtr = newArray;
    }
    Jix_InvalidateStringRep(objPtr);
    arrayPtr->used = length;
    return arrayPtr->bytes;
}

} // extern "C"
