/*
 * jixOperators.cpp --
 *
 *	The expression operators of the execution engine in their general
 *	form: logical, bitwise, comparison, arithmetic and unary operators and
 *	tryCvtToNumeric, with the classification of operands as integers,
 *	reals or strings, the reuse of an unshared operand for the result, and
 *	the operand-type, divide-by-zero and floating-point errors. The
 *	dispatch loop handles two integer operands itself and comes here for
 *	everything else, with its stack top written back to the ExecEnv.
 */

#include "jixInt.h"
#include "compile/jixCompile.h"
#include "compile/jixExecInt.h"
#include "values/jixValues.h"

#include <errno.h>
#include <math.h>

namespace jixexec {

namespace {

/* Names of the operators in messages, by opcode from INST_LOR. */
constexpr const char *kOperatorNames[] = {
    "||", "&&", "|", "^", "&",  "==", "!=", "<", ">", "<=", ">=", "<<",
    ">>", "+",  "-", "*", "/",  "%",  "+",  "-", "~", "!",  "BUILTIN FUNCTION",
    "FUNCTION"};
constexpr int kNumOperatorNames =
    static_cast<int>(sizeof(kOperatorNames) / sizeof(kOperatorNames[0]));
static_assert(INST_LOR + kNumOperatorNames - 1 == INST_CALL_FUNC1,
              "operator names run from lor to callFunc1");

constexpr const char kDivideByZero[] = "divide by zero";

inline bool IsFiniteNumber(double d) { return !isinf(d) && !isnan(d); }

/* ------------------------------------------------------------------------
 * Stack access for the routines: the ExecEnv holds the current top.
 */

inline Jix_Obj *TopValue(ExecEnv *eePtr) {
    return eePtr->stackPtr[eePtr->stackTop];
}
inline Jix_Obj *SecondValue(ExecEnv *eePtr) {
    return eePtr->stackPtr[eePtr->stackTop - 1];
}

/* Pops and releases the top n values. */
void DropValues(ExecEnv *eePtr, int n) {
    while (n-- > 0) {
        Jix_Obj *objPtr = eePtr->stackPtr[eePtr->stackTop--];
        DecrRef(objPtr);
    }
}

/*
 * Puts a result in the place of the value now on top: into the value
 * itself when only the stack holds it, else into a new value. The value
 * may still carry a type of its own (a string compared as text), which
 * the setters release.
 */
void PlaceInt(ExecEnv *eePtr, long value) {
    Jix_Obj **slotPtr = &eePtr->stackPtr[eePtr->stackTop];
    Jix_Obj *objPtr = *slotPtr;
    if (objPtr->refCount < 2) {
        Jix_SetLongObj(objPtr, value);
        return;
    }
    ReplaceHeld(slotPtr, NewIntObj(value));
}

void PlaceDouble(ExecEnv *eePtr, double value) {
    Jix_Obj **slotPtr = &eePtr->stackPtr[eePtr->stackTop];
    Jix_Obj *objPtr = *slotPtr;
    if (objPtr->refCount < 2) {
        Jix_SetDoubleObj(objPtr, value);
        return;
    }
    ReplaceHeld(slotPtr, NewDoubleObj(value));
}

/* Binary operators: b is released, the result goes where a was. */
void FinishBinaryInt(ExecEnv *eePtr, long value) {
    DropValues(eePtr, 1);
    PlaceInt(eePtr, value);
}
void FinishBinaryDouble(ExecEnv *eePtr, double value) {
    DropValues(eePtr, 1);
    PlaceDouble(eePtr, value);
}

/* Reports an operand that does not convert and releases both operands. */
int FailOperand(Jix_Interp *interp, ExecEnv *eePtr, const unsigned char *pc,
                Jix_Obj *operand, int numOperands) {
    IllegalOperandError(interp, pc, operand);
    DropValues(eePtr, numOperands);
    return JIX_ERROR;
}

int FailDivideByZero(Jix_Interp *interp, ExecEnv *eePtr) {
    DropValues(eePtr, 2);
    Jix_ResetResult(interp);
    Jix_AppendToObj(Jix_GetObjResult(interp), kDivideByZero, -1);
    Jix_SetErrorCode(interp, "ARITH", "DIVZERO", kDivideByZero,
                     static_cast<char *>(nullptr));
    return JIX_ERROR;
}

/* The report reads errno, so it comes before anything that may touch it. */
int FailFloat(Jix_Interp *interp, ExecEnv *eePtr, double value,
              int numOperands) {
    JixExprFloatError(interp, value);
    DropValues(eePtr, numOperands);
    return JIX_ERROR;
}

/* ------------------------------------------------------------------------
 * The other classification rules.
 */

/* The integer rule: "int" directly, anything else through the parser. */
inline bool GetIntOperand(Jix_Obj *objPtr, long *valuePtr) {
    if (objPtr->typePtr == &jixIntType) {
        *valuePtr = objPtr->internalRep.longValue;
        return true;
    }
    return Jix_GetLongFromObj(nullptr, objPtr, valuePtr) == JIX_OK;
}

/* The truth rule of || and &&. */
bool GetTruthOperand(Jix_Obj *objPtr, bool *truthPtr) {
    Jix_ObjType *typePtr = objPtr->typePtr;
    if (typePtr == &jixIntType || typePtr == &jixBooleanType) {
        *truthPtr = objPtr->internalRep.longValue != 0;
        return true;
    }
    if (typePtr == &jixDoubleType) {
        *truthPtr = objPtr->internalRep.doubleValue != 0.0;
        return true;
    }
    int length;
    const char *bytes = Jix_GetStringFromObj(objPtr, &length);
    if (JixLooksLikeInt(bytes, length)) {
        long value;
        if (Jix_GetLongFromObj(nullptr, objPtr, &value) != JIX_OK) {
            return false;
        }
        *truthPtr = value != 0;
        return true;
    }
    int boolValue;
    if (Jix_GetBooleanFromObj(nullptr, objPtr, &boolValue) != JIX_OK) {
        return false;
    }
    *truthPtr = boolValue != 0;
    return true;
}

/*
 * The comparison rule: a value of neither numeric type is tried as an
 * integer or a real by the look of its text; failures leave it a string.
 */
NumKind ClassifyForCompare(Jix_Obj *objPtr, Number *numPtr) {
    if (objPtr->typePtr == &jixIntType) {
        numPtr->intValue = objPtr->internalRep.longValue;
        return numPtr->kind = NumKind::Int;
    }
    if (objPtr->typePtr == &jixDoubleType) {
        numPtr->doubleValue = objPtr->internalRep.doubleValue;
        return numPtr->kind = NumKind::Double;
    }
    int length;
    const char *bytes = Jix_GetStringFromObj(objPtr, &length);
    if (JixLooksLikeInt(bytes, length)) {
        if (Jix_GetLongFromObj(nullptr, objPtr, &numPtr->intValue) == JIX_OK) {
            return numPtr->kind = NumKind::Int;
        }
    } else if (Jix_GetDoubleFromObj(nullptr, objPtr, &numPtr->doubleValue) ==
               JIX_OK) {
        return numPtr->kind = NumKind::Double;
    }
    return numPtr->kind = NumKind::None;
}

inline double AsDouble(const Number &n) {
    return n.kind == NumKind::Double ? n.doubleValue
                                     : static_cast<double>(n.intValue);
}

int CompareDoubles(int opcode, double a, double b) {
    switch (opcode) {
    case INST_EQ: return a == b;
    case INST_NEQ: return a != b;
    case INST_LT: return a < b;
    case INST_GT: return a > b;
    case INST_LE: return a <= b;
    default: return a >= b;
    }
}

/* ------------------------------------------------------------------------
 * Binary operator families.
 */

int ExecLogical(Jix_Interp *interp, ExecEnv *eePtr, const unsigned char *pc) {
    Jix_Obj *a = SecondValue(eePtr);
    Jix_Obj *b = TopValue(eePtr);
    bool aTrue, bTrue;
    if (!GetTruthOperand(a, &aTrue)) {
        return FailOperand(interp, eePtr, pc, a, 2);
    }
    if (!GetTruthOperand(b, &bTrue)) {
        return FailOperand(interp, eePtr, pc, b, 2);
    }
    bool value = (*pc == INST_LOR) ? (aTrue || bTrue) : (aTrue && bTrue);
    FinishBinaryInt(eePtr, value ? 1 : 0);
    return JIX_OK;
}

/* |, ^, &, <<, >> and %: integers only. */
int ExecIntegerOnly(Jix_Interp *interp, ExecEnv *eePtr,
                    const unsigned char *pc) {
    Jix_Obj *a = SecondValue(eePtr);
    Jix_Obj *b = TopValue(eePtr);
    long i, j;
    if (!GetIntOperand(a, &i)) {
        return FailOperand(interp, eePtr, pc, a, 2);
    }
    if (!GetIntOperand(b, &j)) {
        return FailOperand(interp, eePtr, pc, b, 2);
    }
    long value;
    switch (*pc) {
    case INST_BITOR: value = i | j; break;
    case INST_BITXOR: value = i ^ j; break;
    case INST_BITAND: value = i & j; break;
    case INST_LSHIFT: value = ShiftLeft(i, j); break;
    case INST_RSHIFT: value = ShiftRight(i, j); break;
    default: /* INST_MOD */
        if (j == 0) {
            return FailDivideByZero(interp, eePtr);
        }
        value = FloorMod(i, j);
        break;
    }
    FinishBinaryInt(eePtr, value);
    return JIX_OK;
}

int ExecCompare(ExecEnv *eePtr, const unsigned char *pc) {
    Jix_Obj *a = SecondValue(eePtr);
    Jix_Obj *b = TopValue(eePtr);
    Number n1, n2;
    ClassifyForCompare(a, &n1);
    ClassifyForCompare(b, &n2);
    int value;
    if (n1.kind == NumKind::None || n2.kind == NumKind::None) {
        int cmp = strcmp(Jix_GetString(a), Jix_GetString(b));
        value = CompareLongs(*pc, cmp, 0);
    } else if (n1.kind == NumKind::Double || n2.kind == NumKind::Double) {
        value = CompareDoubles(*pc, AsDouble(n1), AsDouble(n2));
    } else {
        value = CompareLongs(*pc, n1.intValue, n2.intValue);
    }
    FinishBinaryInt(eePtr, value);
    return JIX_OK;
}

int ExecArithmetic(Jix_Interp *interp, ExecEnv *eePtr,
                   const unsigned char *pc) {
    Jix_Obj *a = SecondValue(eePtr);
    Jix_Obj *b = TopValue(eePtr);
    Number n1, n2;
    if (ClassifyNumeric(a, &n1) == NumKind::None) {
        return FailOperand(interp, eePtr, pc, a, 2);
    }
    if (ClassifyNumeric(b, &n2) == NumKind::None) {
        return FailOperand(interp, eePtr, pc, b, 2);
    }
    int opcode = *pc;
    if (n1.kind == NumKind::Double || n2.kind == NumKind::Double) {
        double d1 = AsDouble(n1);
        double d2 = AsDouble(n2);
        if (opcode == INST_DIV && d2 == 0.0) {
            return FailDivideByZero(interp, eePtr);
        }
        errno = 0;
        double value;
        switch (opcode) {
        case INST_ADD: value = d1 + d2; break;
        case INST_SUB: value = d1 - d2; break;
        case INST_MULT: value = d1 * d2; break;
        default: value = d1 / d2; break;
        }
        if (!IsFiniteNumber(value)) {
            return FailFloat(interp, eePtr, value, 2);
        }
        FinishBinaryDouble(eePtr, value);
        return JIX_OK;
    }
    long i = n1.intValue;
    long j = n2.intValue;
    long value;
    switch (opcode) {
    case INST_ADD: value = AddWrap(i, j); break;
    case INST_SUB: value = SubWrap(i, j); break;
    case INST_MULT: value = MulWrap(i, j); break;
    default:
        if (j == 0) {
            return FailDivideByZero(interp, eePtr);
        }
        value = FloorDiv(i, j);
        break;
    }
    FinishBinaryInt(eePtr, value);
    return JIX_OK;
}

/* Replaces the top value by a new one holding the same number. */
void ReplaceByNumber(ExecEnv *eePtr, const Number &n) {
    Jix_Obj **slotPtr = &eePtr->stackPtr[eePtr->stackTop];
    Jix_Obj *oldPtr = *slotPtr;
    Jix_Obj *newPtr = (n.kind == NumKind::Int) ? NewIntObj(n.intValue)
                                               : NewDoubleObj(n.doubleValue);
    Jix_IncrRefCount(newPtr);
    *slotPtr = newPtr;
    DecrRef(oldPtr);
}

} // namespace

/* ------------------------------------------------------------------------
 * Entry points.
 */

NumKind ClassifyNumericSlow(Jix_Obj *objPtr, Number *numPtr) {
    if (objPtr->typePtr == &jixIntType) {
        numPtr->intValue = objPtr->internalRep.longValue;
        return numPtr->kind = NumKind::Int;
    }
    if (objPtr->typePtr == &jixDoubleType && objPtr->bytes == nullptr) {
        numPtr->doubleValue = objPtr->internalRep.doubleValue;
        return numPtr->kind = NumKind::Double;
    }
    int length;
    const char *bytes = Jix_GetStringFromObj(objPtr, &length);
    if (JixLooksLikeInt(bytes, length)) {
        if (Jix_GetLongFromObj(nullptr, objPtr, &numPtr->intValue) == JIX_OK) {
            return numPtr->kind = NumKind::Int;
        }
    } else if (Jix_GetDoubleFromObj(nullptr, objPtr, &numPtr->doubleValue) ==
               JIX_OK) {
        return numPtr->kind = NumKind::Double;
    }
    return numPtr->kind = NumKind::None;
}

void IllegalOperandError(Jix_Interp *interp, const unsigned char *pc,
                         Jix_Obj *operand) {
    Jix_ResetResult(interp);
    int index = static_cast<int>(*pc) - INST_LOR;
    const char *name =
        (index >= 0 && index < kNumOperatorNames) ? kOperatorNames[index] : "";
    if (operand->bytes == nullptr || operand->length == 0) {
        Jix_AppendResult(interp, "can't use empty string as operand of \"",
                         name, "\"", static_cast<char *>(nullptr));
        return;
    }
    double d;
    const char *description =
        (operand->typePtr == &jixDoubleType ||
         Jix_GetDouble(nullptr, operand->bytes, &d) == JIX_OK)
            ? "floating-point value"
            : "non-numeric string";
    Jix_AppendResult(interp, "can't use ", description, " as operand of \"",
                     name, "\"", static_cast<char *>(nullptr));
}

int ExecBinaryOperator(Jix_Interp *interp, ExecEnv *eePtr,
                       const unsigned char *pc) {
    switch (*pc) {
    case INST_LOR:
    case INST_LAND:
        return ExecLogical(interp, eePtr, pc);
    case INST_EQ:
    case INST_NEQ:
    case INST_LT:
    case INST_GT:
    case INST_LE:
    case INST_GE:
        return ExecCompare(eePtr, pc);
    case INST_ADD:
    case INST_SUB:
    case INST_MULT:
    case INST_DIV:
        return ExecArithmetic(interp, eePtr, pc);
    default: /* bitor, bitxor, bitand, lshift, rshift, mod */
        return ExecIntegerOnly(interp, eePtr, pc);
    }
}

int ExecUnaryOperator(Jix_Interp *interp, ExecEnv *eePtr,
                      const unsigned char *pc) {
    Jix_Obj *objPtr = TopValue(eePtr);
    int opcode = *pc;
    if (opcode == INST_BITNOT) {
        long i;
        if (!GetIntOperand(objPtr, &i)) {
            return FailOperand(interp, eePtr, pc, objPtr, 1);
        }
        PlaceInt(eePtr, ~i);
        return JIX_OK;
    }
    Number n;
    if (ClassifyNumeric(objPtr, &n) == NumKind::None) {
        return FailOperand(interp, eePtr, pc, objPtr, 1);
    }
    switch (opcode) {
    case INST_UPLUS:
        /* The number stays; its text is regenerated in canonical form. */
        if (objPtr->refCount < 2) {
            Jix_InvalidateStringRep(objPtr);
        } else {
            ReplaceByNumber(eePtr, n);
        }
        break;
    case INST_UMINUS:
        if (n.kind == NumKind::Int) {
            PlaceInt(eePtr, NegWrap(n.intValue));
        } else {
            PlaceDouble(eePtr, -n.doubleValue);
        }
        break;
    default: /* INST_LNOT */
        if (n.kind == NumKind::Int) {
            PlaceInt(eePtr, n.intValue == 0);
        } else {
            PlaceInt(eePtr, n.doubleValue == 0.0);
        }
        break;
    }
    return JIX_OK;
}

int ExecTryCvtToNumeric(Jix_Interp *interp, ExecEnv *eePtr) {
    Jix_Obj *objPtr = TopValue(eePtr);
    Number n;
    if (ClassifyNumeric(objPtr, &n) == NumKind::None) {
        return JIX_OK; /* not a number: left as it is */
    }
    if (n.kind == NumKind::Double && !IsFiniteNumber(n.doubleValue)) {
        errno = 0;
        return FailFloat(interp, eePtr, n.doubleValue, 0);
    }
    /* Without a string form the value is already in canonical form. */
    if (objPtr->bytes != nullptr) {
        if (objPtr->refCount < 2) {
            Jix_InvalidateStringRep(objPtr);
        } else {
            ReplaceByNumber(eePtr, n);
        }
    }
    return JIX_OK;
}

} // namespace jixexec
