/*
 * jixValues.h --
 *
 *	What the values folder offers the rest of the core: the built-in value
 *	types, the free list of value cells with the inline forms of taking
 *	and returning a cell (the one rule for it, which the engine's hot paths
 *	share with Jix_NewObj and JixFreeObj), string values' character count,
 *	number text, the precision of reals, and backslash sequences, which
 *	the list syntax, the parser and the compiler all decode.
 *
 *	Uses: jixInt.h only. Lists are in values/jixList.h, real-number
 *	formatting in values/jixNumText.h.
 */

#ifndef JIX_VALUES_H
#define JIX_VALUES_H

#include "jixInt.h"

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

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------------
 * Types and cells.
 */

/* The text of every empty value; never freed. */
extern char *jixEmptyStringRep;

extern Jix_ObjType jixBooleanType;
extern Jix_ObjType jixDoubleType;
extern Jix_ObjType jixIntType;
extern Jix_ObjType jixStringType;
extern Jix_ObjType jixListType;
extern Jix_ObjType jixByteArrayType;
extern Jix_ObjType jixIndexType;

/*
 * Free cells, chained through internalRep.otherValuePtr; process wide
 * (one thread runs the core). jixObj.cpp owns it: everybody else goes
 * through the inline forms below.
 */
extern Jix_Obj *jixObjsFreeList;

/* Registers the value types of this folder (process start-up). */
JIX_INTERNAL void JixInitObjSubsystem(void);
/* Empties the type registry and forgets the free cells (finalisation). */
JIX_INTERNAL void JixFinalizeCompExecEnv(void);
/* Forgets the free hash entry cells: their blocks go with the allocator
 * (finalisation, just before the allocator is finalised). */
JIX_INTERNAL void JixForgetHashEntryCells(void);

/* ------------------------------------------------------------------------
 * Numbers and indices.
 */

JIX_INTERNAL int JixFormatInt(char *buffer, long n);
JIX_INTERNAL int JixLooksLikeInt(const char *bytes, int length);
[[nodiscard]]
JIX_INTERNAL int JixGetIntForIndex(Jix_Interp *interp, Jix_Obj *objPtr,
                                   int endValue, int *indexPtr);

/*
 * The integer parser's unsigned scan (base 0, 32 bits) of NUL-terminated
 * text: white space, a sign, "0x" hexadecimal, "0" octal or decimal
 * digits. Gives the first byte not read (the text itself when there is no
 * digit); *overflowPtr is 1 when the magnitude exceeds 32 bits. Also used
 * by the `string is` classes, which must agree with the parser.
 */
JIX_INTERNAL const char *JixScanUnsigned(const char *string, int *overflowPtr);

/*
 * The report of a floating-point error in an expression or a number
 * conversion: message and ARITH error code from errno and the value.
 */
JIX_INTERNAL void JixExprFloatError(Jix_Interp *interp, double value);

/*
 * Precision of reals as text: process wide, changed through the trace on
 * jix_precision. JixSetPrecision checks and installs a new precision text;
 * it returns NULL or a static error message.
 */
JIX_INTERNAL const char *JixGetPrecisionString(void);
JIX_INTERNAL const char *JixSetPrecision(const char *value);

/*
 * Whether another list element written after [start, end) needs a space
 * before it (jixDString.cpp); string results append elements alike.
 */
JIX_INTERNAL int JixNeedSpace(const char *start, const char *end);

/* ------------------------------------------------------------------------
 * Backslash sequences (jixBackslash.cpp).
 */

/*
 * As Jix_UtfBackslash, reading at most numBytes bytes from src (a negative
 * count means the text is NUL-terminated). A NUL byte ends the sequence as
 * the end of the text does. A backslash token of a script that is a range
 * of a longer buffer must be substituted with its own size as the bound,
 * so that bytes after the range (digits, say) cannot change its value or
 * be read at all.
 */
JIX_INTERNAL int JixUtfBackslashN(const char *src, int numBytes,
                                  int *readPtr, char *dst);

/* List element scanning of the list syntax (also in the internal stub table). */
[[nodiscard]]
JIX_INTERNAL int JixFindElement(Jix_Interp *interp, const char *list,
                                int listLength, const char **elementPtr,
                                const char **nextPtr, int *sizePtr,
                                int *bracePtr);
JIX_INTERNAL int JixCopyAndCollapse(int count, const char *src, char *dst);

#ifdef __cplusplus
}

#include <array>

/*
 * Decodes one character without reading past `end` (nullptr: the text is
 * NUL-terminated): near the end the bytes are copied to a NUL-padded
 * buffer, which the decoder cannot read beyond (NUL is never a
 * continuation byte).
 */
inline int JixUtfDecodeBounded(const char *p, const char *end,
                               Jix_UniChar *chPtr) {
    unsigned char b = (unsigned char)*p;
    if (b < 0x80) {
        *chPtr = b;
        return 1;
    }
    if (end == nullptr || end - p >= JIX_UTF_MAX) {
        return Jix_UtfToUniChar(p, chPtr);
    }
    char buf[JIX_UTF_MAX + 1] = {};
    memcpy(buf, p, (size_t)(end - p));
    return Jix_UtfToUniChar(buf, chPtr);
}

/* A table of 256 bytes computed at compile time, f(byte) each. */
template <typename F>
constexpr std::array<unsigned char, 256> JixByteTable(F f) {
    std::array<unsigned char, 256> table{};
    for (int c = 0; c < 256; c++) {
        table[c] = f(c);
    }
    return table;
}

/* ------------------------------------------------------------------------
 * Inline forms of the cell rules, for the hot paths of the core.
 */

namespace jixobj {

/*
 * In the sanitizer build free cells are poisoned, all but their link word,
 * so that touching a released value is reported like any use after free;
 * the leak checker, which ignores pointers in poisoned memory, still sees
 * the chain.
 */
JIX_ALWAYS_INLINE void PoisonCell(Jix_Obj *cell) {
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

JIX_ALWAYS_INLINE void UnpoisonCell(Jix_Obj *cell) {
#ifdef JIX_ASAN_CELLS
    ASAN_UNPOISON_MEMORY_REGION(cell, sizeof(Jix_Obj));
#else
    (void)cell;
#endif
}

/*
 * A cell off the free list, its fields left to the caller, or NULL when
 * the list is empty (Jix_NewObj then refills it).
 */
JIX_ALWAYS_INLINE Jix_Obj *PopFreeCell() {
    Jix_Obj *objPtr = jixObjsFreeList;
    if (JIX_LIKELY(objPtr != nullptr)) {
        UnpoisonCell(objPtr);
        jixObjsFreeList =
            static_cast<Jix_Obj *>(objPtr->internalRep.otherValuePtr);
    }
    return objPtr;
}

/* Puts a cell that owns nothing any more back on the free list. */
JIX_ALWAYS_INLINE void PushFreeCell(Jix_Obj *objPtr) {
    JIX_ASSERT(objPtr->bytes == nullptr);
    objPtr->internalRep.otherValuePtr = jixObjsFreeList;
    jixObjsFreeList = objPtr;
    PoisonCell(objPtr);
}

/* A new integer value with no string form. */
JIX_ALWAYS_INLINE Jix_Obj *NewIntObj(long value) {
    if (Jix_Obj *objPtr = PopFreeCell()) {
        objPtr->refCount = 0;
        objPtr->bytes = nullptr;
        objPtr->length = 0;
        objPtr->typePtr = &jixIntType;
        objPtr->internalRep.longValue = value;
        return objPtr;
    }
    return Jix_NewLongObj(value);
}

JIX_ALWAYS_INLINE Jix_Obj *NewDoubleObj(double value) {
    if (Jix_Obj *objPtr = PopFreeCell()) {
        objPtr->refCount = 0;
        objPtr->bytes = nullptr;
        objPtr->length = 0;
        objPtr->typePtr = &jixDoubleType;
        objPtr->internalRep.doubleValue = value;
        return objPtr;
    }
    return Jix_NewDoubleObj(value);
}

/*
 * Releases a reference. A value that goes and owns nothing beyond its
 * cell (a number, or text in no heap block) returns to the free list
 * here; any other goes through JixFreeObj.
 */
JIX_ALWAYS_INLINE void DecrRef(Jix_Obj *objPtr) {
    JIX_ASSERT(objPtr->refCount > 0); /* else released twice */
    if (--objPtr->refCount > 0) {
        return;
    }
    Jix_ObjType *typePtr = objPtr->typePtr;
    char *bytes = objPtr->bytes;
    if ((typePtr == nullptr || typePtr->freeIntRepProc == nullptr) &&
        (bytes == nullptr || bytes == jixEmptyStringRep)) {
        objPtr->bytes = nullptr;
        PushFreeCell(objPtr);
        return;
    }
    JixFreeObj(objPtr);
}

/* A slot (on the stack or in a variable) takes a value with a reference of
 * its own and lets go of the value it held. */
JIX_ALWAYS_INLINE void ReplaceHeld(Jix_Obj **slotPtr, Jix_Obj *valuePtr) {
    Jix_Obj *oldPtr = *slotPtr;
    *slotPtr = valuePtr;
    Jix_IncrRefCount(valuePtr);
    DecrRef(oldPtr);
}

/* Drops the string form; the value's internal form stays. */
JIX_ALWAYS_INLINE void DropStringRep(Jix_Obj *objPtr) {
    char *bytes = objPtr->bytes;
    if (bytes != nullptr) {
        if (bytes != jixEmptyStringRep) {
            Jix_Free(bytes);
        }
        objPtr->bytes = nullptr;
    }
}

/*
 * Makes an unshared value an integer in place. Only for values whose
 * current type owns nothing (numbers, or untyped), as every operand is
 * once it has been classified.
 */
JIX_ALWAYS_INLINE void SetIntInPlace(Jix_Obj *objPtr, long value) {
    JIX_ASSERT(objPtr->refCount < 2);
    JIX_ASSERT(objPtr->typePtr == nullptr ||
               objPtr->typePtr->freeIntRepProc == nullptr);
    DropStringRep(objPtr);
    objPtr->typePtr = &jixIntType;
    objPtr->internalRep.longValue = value;
}

JIX_ALWAYS_INLINE void SetDoubleInPlace(Jix_Obj *objPtr, double value) {
    JIX_ASSERT(objPtr->refCount < 2);
    JIX_ASSERT(objPtr->typePtr == nullptr ||
               objPtr->typePtr->freeIntRepProc == nullptr);
    DropStringRep(objPtr);
    objPtr->typePtr = &jixDoubleType;
    objPtr->internalRep.doubleValue = value;
}

/* ------------------------------------------------------------------------
 * String values keep a character count (and, once indexed, a character
 * array) as their internal form; jixStringObj.cpp owns the record, which
 * is here only for the two inline forms below (its invariants are at the
 * top of that file).
 */

} // namespace jixobj

extern "C" {
typedef struct String {
    int numChars;            /* characters, or -1 until counted */
    unsigned int allocated;  /* room the value owns in its bytes */
    unsigned int uallocated; /* bytes of unicode[] in use; 0: no array */
    Jix_UniChar unicode[2];  /* really more, and a zero after the text */
} String;
}

namespace jixobj {

/* Whether the value's cached count says every character is one byte. */
inline bool KnownOneByteChars(Jix_Obj *objPtr, int length) {
    return objPtr->typePtr == &jixStringType &&
           static_cast<const String *>(objPtr->internalRep.otherValuePtr)
                   ->numChars == length;
}

/*
 * Text just made of one-byte characters: its count is its length, noted
 * as the string value itself notes it (when it has no character array).
 */
inline void NoteOneByteChars(Jix_Obj *objPtr) {
    if (objPtr->typePtr == &jixStringType) {
        auto *stringPtr =
            static_cast<String *>(objPtr->internalRep.otherValuePtr);
        if (stringPtr->uallocated == 0) {
            stringPtr->numChars = objPtr->length;
        }
    }
}

} // namespace jixobj

#endif /* __cplusplus */

#endif /* JIX_VALUES_H */
