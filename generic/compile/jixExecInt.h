/*
 * jixExecInt.h --
 *
 *	Private to the compile folder: shared by the execution engine
 *	(jixExecute.cpp) and its operators (jixOperators.cpp): the operand
 *	classification rules and the placement of an operator's result on the
 *	stack. Value cells and variable slots are reached through the inline
 *	forms of values/jixValues.h and vars/jixVar.h, which own those rules,
 *	so that the hottest paths cost no call. The dispatch loop inlines
 *	the integer cases of the common operators; everything else goes to the
 *	operator routines, which work on the ExecEnv (the loop writes its stack
 *	top back before calling them and reloads it afterwards).
 */

#ifndef JIX_EXEC_INT_H
#define JIX_EXEC_INT_H

#include "compile/jixCompile.h"
#include "values/jixValues.h"
#include "vars/jixVar.h"

namespace jixexec {

/* ------------------------------------------------------------------------
 * Values and variables: the rules of their own folders, inline.
 */

using jixobj::DecrRef;
using jixobj::DropStringRep;
using jixobj::NewDoubleObj;
using jixobj::NewIntObj;
using jixobj::PopFreeCell;
using jixobj::ReplaceHeld;
using jixobj::SetDoubleInPlace;
using jixobj::SetIntInPlace;
using jixvar::FollowLinks;
using jixvar::IsReadableSlot;
using jixvar::IsWritableSlot;
using jixvar::StoreScalar;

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
[[nodiscard]]
int ExecBinaryOperator(Jix_Interp *interp, ExecEnv *eePtr,
                       const unsigned char *pc);
/* uplus .. not (58-61): replaces the top value by the result. */
[[nodiscard]]
int ExecUnaryOperator(Jix_Interp *interp, ExecEnv *eePtr,
                      const unsigned char *pc);
/* tryCvtToNumeric (64). */
[[nodiscard]]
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
