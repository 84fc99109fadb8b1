/*
 * jixExecInt.h --
 *
 *	Shared by the execution engine (jixExecute.cpp) and its operators
 *	(jixOperators.cpp): the operand classification rules, the placement
 *	of an operator's result on the stack, and cheap inline forms of value
 *	creation used on the engine's hottest paths. The dispatch loop inlines
 *	the integer cases of the common operators; everything else goes to the
 *	operator routines, which work on the ExecEnv (the loop writes its stack
 *	top back before calling them and reloads it afterwards).
 */

#ifndef JIX_EXEC_INT_H
#define JIX_EXEC_INT_H

#include "compile/jixCompileInt.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define JIX_EXEC_CHECKED_CELLS 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define JIX_EXEC_CHECKED_CELLS 1
#endif

#if defined(__GNUC__)
#define JIX_LIKELY(x) __builtin_expect(!!(x), 1)
#define JIX_UNLIKELY(x) __builtin_expect(!!(x), 0)
#define JIX_NOINLINE __attribute__((noinline))
#define JIX_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define JIX_LIKELY(x) (x)
#define JIX_UNLIKELY(x) (x)
#define JIX_NOINLINE
#define JIX_ALWAYS_INLINE inline
#endif

namespace jixexec {

/* ------------------------------------------------------------------------
 * Values.
 */

/*
 * A value cell straight off the free list, its fields left to the caller,
 * or NULL when the list is empty. The sanitizer build always answers NULL,
 * so that its callers go through the allocator's own entry, where
 * poisoned cells are handled.
 */
JIX_ALWAYS_INLINE Jix_Obj *PopFreeCell() {
#ifndef JIX_EXEC_CHECKED_CELLS
    Jix_Obj *objPtr = jixObjsFreeList;
    if (JIX_LIKELY(objPtr != nullptr)) {
        jixObjsFreeList =
            static_cast<Jix_Obj *>(objPtr->internalRep.otherValuePtr);
    }
    return objPtr;
#else
    return nullptr;
#endif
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
 * here; any other goes through the allocator's own release.
 */
JIX_ALWAYS_INLINE void DecrRef(Jix_Obj *objPtr) {
    if (--objPtr->refCount > 0) {
        return;
    }
#ifndef JIX_EXEC_CHECKED_CELLS
    Jix_ObjType *typePtr = objPtr->typePtr;
    char *bytes = objPtr->bytes;
    if ((typePtr == nullptr || typePtr->freeIntRepProc == nullptr) &&
        (bytes == nullptr || bytes == jixEmptyStringRep)) {
        objPtr->bytes = nullptr;
        objPtr->internalRep.otherValuePtr = jixObjsFreeList;
        jixObjsFreeList = objPtr;
        return;
    }
#endif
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
            ckfree(bytes);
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
    DropStringRep(objPtr);
    objPtr->typePtr = &jixIntType;
    objPtr->internalRep.longValue = value;
}

JIX_ALWAYS_INLINE void SetDoubleInPlace(Jix_Obj *objPtr, double value) {
    DropStringRep(objPtr);
    objPtr->typePtr = &jixDoubleType;
    objPtr->internalRep.doubleValue = value;
}

/* 32-bit two's complement arithmetic, whatever the width of long. */
JIX_ALWAYS_INLINE long Wrap32(uint32_t value) {
    return static_cast<long>(static_cast<int32_t>(value));
}
JIX_ALWAYS_INLINE long AddWrap(long a, long b) {
    return Wrap32(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
JIX_ALWAYS_INLINE long SubWrap(long a, long b) {
    return Wrap32(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
JIX_ALWAYS_INLINE long MulWrap(long a, long b) {
    return Wrap32(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
JIX_ALWAYS_INLINE long NegWrap(long a) {
    return Wrap32(0u - static_cast<uint32_t>(a));
}

/* Quotient rounded toward minus infinity; b is not 0. */
JIX_ALWAYS_INLINE long FloorDiv(long a, long b) {
    if (b == -1) {
        return NegWrap(a); /* the one quotient that overflows */
    }
    int32_t x = static_cast<int32_t>(a);
    int32_t y = static_cast<int32_t>(b);
    int32_t q = x / y;
    int32_t r = x % y;
    if (r != 0 && ((r < 0) != (y < 0))) {
        q--;
    }
    return q;
}

/* Remainder with the sign of the divisor (a - b * floor(a / b)). */
JIX_ALWAYS_INLINE long FloorMod(long a, long b) {
    if (b == -1) {
        return 0;
    }
    int32_t x = static_cast<int32_t>(a);
    int32_t y = static_cast<int32_t>(b);
    int32_t r = x % y;
    if (r != 0 && ((r < 0) != (y < 0))) {
        r += y; /* opposite signs: cannot overflow */
    }
    return r;
}

JIX_ALWAYS_INLINE long ShiftLeft(long a, long b) {
    return Wrap32(static_cast<uint32_t>(a) << (static_cast<uint32_t>(b) & 31));
}

/* Arithmetic shift: the complement trick keeps the sign filling in. */
JIX_ALWAYS_INLINE long ShiftRight(long a, long b) {
    uint32_t count = static_cast<uint32_t>(b) & 31;
    uint32_t x = static_cast<uint32_t>(a);
    if (static_cast<int32_t>(x) < 0) {
        return Wrap32(~((~x) >> count));
    }
    return Wrap32(x >> count);
}

/* ------------------------------------------------------------------------
 * Operand classification.
 */

enum class NumKind { None, Int, Double };

struct Number {
    NumKind kind;
    long intValue;
    double doubleValue;
};

/*
 * The numeric rule: "int" is an integer, a "double" without a string form
 * is a double; any other value is parsed from its text (integer when the
 * text looks like one, else real), without messages. A successful parse
 * leaves the numeric type on the value.
 */
NumKind ClassifyNumericSlow(Jix_Obj *objPtr, Number *numPtr);

JIX_ALWAYS_INLINE NumKind ClassifyNumeric(Jix_Obj *objPtr, Number *numPtr) {
    if (objPtr->typePtr == &jixIntType) {
        numPtr->kind = NumKind::Int;
        numPtr->intValue = objPtr->internalRep.longValue;
        return NumKind::Int;
    }
    if (objPtr->typePtr == &jixDoubleType && objPtr->bytes == nullptr) {
        numPtr->kind = NumKind::Double;
        numPtr->doubleValue = objPtr->internalRep.doubleValue;
        return NumKind::Double;
    }
    return ClassifyNumericSlow(objPtr, numPtr);
}

/* ------------------------------------------------------------------------
 * Operator routines (jixOperators.cpp). Each runs the instruction at pc on
 * the ExecEnv's stack and returns JIX_OK, or JIX_ERROR with the operands
 * released and the message (and error code) in the interpreter.
 */

/* lor .. mod (40-57): pops b and a, pushes the result. */
int ExecBinaryOperator(Jix_Interp *interp, ExecEnv *eePtr,
                       const unsigned char *pc);
/* uplus .. not (58-61): replaces the top value by the result. */
int ExecUnaryOperator(Jix_Interp *interp, ExecEnv *eePtr,
                      const unsigned char *pc);
/* tryCvtToNumeric (64). */
int ExecTryCvtToNumeric(Jix_Interp *interp, ExecEnv *eePtr);

/* The operand-type message for the operator at pc. */
void IllegalOperandError(Jix_Interp *interp, const unsigned char *pc,
                         Jix_Obj *operand);

/*
 * The comparison of two integers for opcodes eq .. ge, as 0 or 1; the
 * dispatch loop and the operator routines share it.
 */
JIX_ALWAYS_INLINE int CompareLongs(int opcode, long a, long b) {
    switch (opcode) {
    case INST_EQ: return a == b;
    case INST_NEQ: return a != b;
    case INST_LT: return a < b;
    case INST_GT: return a > b;
    case INST_LE: return a <= b;
    default: return a >= b;
    }
}

} // namespace jixexec

#endif /* JIX_EXEC_INT_H */
