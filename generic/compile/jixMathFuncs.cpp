/*
 * jixMathFuncs.cpp --
 *
 *	The math functions of expressions: the table of built-in functions
 *	(whose index is the operand of callBuiltinFunc1), their procedures,
 *	the dispatcher of functions registered with Jix_CreateMathFunc
 *	(callFunc1), the registration of the built-ins in a new interpreter,
 *	and the C runtime's math-error hook.
 *
 *	Built-in procedures work on the engine's operand stack: they pop their
 *	arguments (the last one on top), convert them by the operands' cached
 *	numeric types before any parsing, and push the result, reusing the
 *	first argument's value for it when only the stack holds that value.
 *
 *	A floating-point result is judged by what it is, not by the C
 *	library's errno, which the C runtimes we link set differently (one
 *	reports the logarithm of zero as a domain error, the other as a range
 *	error; one flags an underflow to zero, the other does not): not a
 *	number is a domain error, an infinity is too large, and every finite
 *	result, however small, is a number. Both builds then answer alike.
 */

#include "jixInt.h"
#include "compile/jixCompile.h"
#include "interp/jixInterp.h"
#include "platform/jixPlatform.h"
#include "values/jixValues.h"


#include <errno.h>
#include <math.h>
#include <stdio.h>

extern "C" {
int jixMathInProgress = 0;
}

namespace {

constexpr const char kNotNumeric[] =
    "argument to math function didn't have numeric value";
constexpr const char kIntTooLarge[] = "integer value too large to represent";

/* ------------------------------------------------------------------------
 * Arguments and results.
 */

/* A value as a math argument: "int" and "double" values as they are, other
 * text as an integer when it looks like one, else as a real. */
bool GetMathValue(Jix_Obj *objPtr, Jix_MathValue *valuePtr) {
    if (objPtr->typePtr == &jixIntType) {
        valuePtr->type = JIX_MATH_INT;
        valuePtr->intValue = objPtr->internalRep.longValue;
        return true;
    }
    if (objPtr->typePtr == &jixDoubleType) {
        valuePtr->type = JIX_MATH_DOUBLE;
        valuePtr->doubleValue = objPtr->internalRep.doubleValue;
        return true;
    }
    int length;
    const char *string = Jix_GetStringFromObj(objPtr, &length);
    if (JixLooksLikeInt(string, length)) {
        long value;
        if (Jix_GetLongFromObj(nullptr, objPtr, &value) != JIX_OK) {
            return false;
        }
        valuePtr->type = JIX_MATH_INT;
        valuePtr->intValue = value;
        return true;
    }
    double value;
    if (Jix_GetDoubleFromObj(nullptr, objPtr, &value) != JIX_OK) {
        return false;
    }
    valuePtr->type = JIX_MATH_DOUBLE;
    valuePtr->doubleValue = value;
    return true;
}

inline double AsDouble(const Jix_MathValue &value) {
    return value.type == JIX_MATH_INT ? (double)value.intValue
                                      : value.doubleValue;
}

void SetMessage(Jix_Interp *interp, const char *message) {
    Jix_ResetResult(interp);
    Jix_AppendResult(interp, message, static_cast<char *>(nullptr));
}

[[nodiscard]] int IntTooLarge(Jix_Interp *interp) {
    SetMessage(interp, kIntTooLarge);
    Jix_SetErrorCode(interp, "ARITH", "IOVERFLOW", kIntTooLarge,
                     static_cast<char *>(nullptr));
    return JIX_ERROR;
}

/* A result that is not a finite number (see the comment at the top). */
[[nodiscard]] int BadReal(Jix_Interp *interp, double value) {
    errno = isnan(value) ? EDOM : ERANGE;
    JixExprFloatError(interp, value);
    return JIX_ERROR;
}

inline bool IsFinite(double value) { return !isnan(value) && !isinf(value); }

inline void Push(ExecEnv *eePtr, Jix_Obj *objPtr) {
    eePtr->stackPtr[++eePtr->stackTop] = objPtr;
    Jix_IncrRefCount(objPtr);
}

inline void DropTop(ExecEnv *eePtr) {
    Jix_DecrRefCount(eePtr->stackPtr[eePtr->stackTop--]);
}

/*
 * Reads the top n values of the stack (n >= 1) into args. On success the
 * first argument stays on the stack, in the slot the result takes, and the
 * others are popped; a value that is not numeric fails the call, and then
 * all n are popped.
 */
[[nodiscard]] int TakeArgs(Jix_Interp *interp, ExecEnv *eePtr, int n,
                           Jix_MathValue *args) {
    Jix_Obj **objv = eePtr->stackPtr + eePtr->stackTop - (n - 1);
    bool ok = true;
    for (int i = 0; i < n; i++) {
        ok = ok && GetMathValue(objv[i], &args[i]);
    }
    for (int i = 1; i < n; i++) {
        Jix_DecrRefCount(objv[i]);
    }
    eePtr->stackTop -= n - 1;
    if (!ok) {
        DropTop(eePtr);
        SetMessage(interp, kNotNumeric);
        return JIX_ERROR;
    }
    return JIX_OK;
}

/*
 * Results replace the value in the top slot. A value that only the stack
 * holds is overwritten in place, which saves making a new one per call.
 */
void SetTopInt(ExecEnv *eePtr, long value) {
    Jix_Obj **slotPtr = &eePtr->stackPtr[eePtr->stackTop];
    if ((*slotPtr)->refCount == 1) {
        Jix_SetLongObj(*slotPtr, value);
        return;
    }
    Jix_DecrRefCount(*slotPtr);
    *slotPtr = Jix_NewLongObj(value);
    Jix_IncrRefCount(*slotPtr);
}

void SetTopDouble(ExecEnv *eePtr, double value) {
    Jix_Obj **slotPtr = &eePtr->stackPtr[eePtr->stackTop];
    if ((*slotPtr)->refCount == 1) {
        Jix_SetDoubleObj(*slotPtr, value);
        return;
    }
    Jix_DecrRefCount(*slotPtr);
    *slotPtr = Jix_NewDoubleObj(value);
    Jix_IncrRefCount(*slotPtr);
}

/* A real result; one that is no finite number fails, dropping the slot. */
[[nodiscard]] int SetTopReal(Jix_Interp *interp, ExecEnv *eePtr,
                             double value) {
    if (!IsFinite(value)) {
        DropTop(eePtr);
        return BadReal(interp, value);
    }
    SetTopDouble(eePtr, value);
    return JIX_OK;
}

[[nodiscard]] int IntTooLargeDropTop(Jix_Interp *interp, ExecEnv *eePtr) {
    DropTop(eePtr);
    return IntTooLarge(interp);
}

/* The Park-Miller minimal standard generator, one step. */
double NextRandom(Interp *iPtr) {
    constexpr long long kModulus = 2147483647; /* 2^31 - 1 */
    constexpr long long kMultiplier = 16807;
    constexpr long long kQuotient = 127773; /* kModulus / kMultiplier */
    constexpr long long kRemainder = 2836;  /* kModulus % kMultiplier */
    long long seed = iPtr->randSeed;
    if (seed == 0) {
        /* Zero would stay zero for ever. */
        seed = 123459876;
    }
    long long tmp = seed / kQuotient;
    seed = kMultiplier * (seed - tmp * kQuotient) - kRemainder * tmp;
    if (seed < 0) {
        seed += kModulus;
    }
    iPtr->randSeed = JixWrap32(seed);
    return (double)iPtr->randSeed * (1.0 / 2147483647.0);
}

/* Milliseconds from the platform's tick counter: the default seed. */
long ClickCount() { return JixWrap32((long long)JixpGetClicks()); }

/* ------------------------------------------------------------------------
 * The built-in procedures.
 */

using UnaryFunction = double (*)(double);
using BinaryFunction = double (*)(double, double);

int ExprUnaryFunc(Jix_Interp *interp, ExecEnv *eePtr, ClientData clientData) {
    Jix_MathValue arg;
    if (TakeArgs(interp, eePtr, 1, &arg) != JIX_OK) {
        return JIX_ERROR;
    }
    auto function = reinterpret_cast<UnaryFunction>(clientData);
    errno = 0;
    return SetTopReal(interp, eePtr, function(AsDouble(arg)));
}

int ExprBinaryFunc(Jix_Interp *interp, ExecEnv *eePtr, ClientData clientData) {
    Jix_MathValue args[2];
    if (TakeArgs(interp, eePtr, 2, args) != JIX_OK) {
        return JIX_ERROR;
    }
    auto function = reinterpret_cast<BinaryFunction>(clientData);
    errno = 0;
    return SetTopReal(interp, eePtr,
                      function(AsDouble(args[0]), AsDouble(args[1])));
}

int ExprAbsFunc(Jix_Interp *interp, ExecEnv *eePtr, ClientData) {
    Jix_MathValue arg;
    if (TakeArgs(interp, eePtr, 1, &arg) != JIX_OK) {
        return JIX_ERROR;
    }
    if (arg.type == JIX_MATH_DOUBLE) {
        return SetTopReal(interp, eePtr, fabs(arg.doubleValue));
    }
    long value = arg.intValue;
    if (value < 0) {
        if (value <= -2147483647L - 1) {
            return IntTooLargeDropTop(interp, eePtr);
        }
        value = -value;
    }
    SetTopInt(eePtr, value);
    return JIX_OK;
}

int ExprDoubleFunc(Jix_Interp *interp, ExecEnv *eePtr, ClientData) {
    Jix_MathValue arg;
    if (TakeArgs(interp, eePtr, 1, &arg) != JIX_OK) {
        return JIX_ERROR;
    }
    SetTopDouble(eePtr, AsDouble(arg));
    return JIX_OK;
}

/* d truncated toward zero, when that fits (not a number does not). */
bool TruncateToInt(double d, long *valuePtr) {
    if (!(d >= -2147483648.0 && d <= 2147483647.0)) {
        return false;
    }
    *valuePtr = (long)d;
    return true;
}

/* d rounded half away from zero, when that fits. */
bool RoundToInt(double d, long *valuePtr) {
    if (d >= 0.0 && d < 2147483647.5) {
        *valuePtr = (long)(d + 0.5);
    } else if (d < 0.0 && d > -2147483648.5) {
        *valuePtr = (long)(d - 0.5);
    } else {
        return false;
    }
    return true;
}

/* int() and round(): an integer stays, a real goes through Convert. */
template <bool (*Convert)(double, long *)>
int ExprToIntFunc(Jix_Interp *interp, ExecEnv *eePtr, ClientData) {
    Jix_MathValue arg;
    if (TakeArgs(interp, eePtr, 1, &arg) != JIX_OK) {
        return JIX_ERROR;
    }
    long value = arg.intValue;
    if (arg.type == JIX_MATH_DOUBLE && !Convert(arg.doubleValue, &value)) {
        return IntTooLargeDropTop(interp, eePtr);
    }
    SetTopInt(eePtr, value);
    return JIX_OK;
}

int ExprRandFunc(Jix_Interp *interp, ExecEnv *eePtr, ClientData) {
    Interp *iPtr = AsInterp(interp);
    if (!(iPtr->flags & RAND_SEED_INITIALIZED)) {
        iPtr->flags |= RAND_SEED_INITIALIZED;
        iPtr->randSeed = ClickCount();
    }
    Push(eePtr, Jix_NewDoubleObj(NextRandom(iPtr)));
    return JIX_OK;
}

/* srand takes only an integer; the message says what it got instead. */
int ExprSrandFunc(Jix_Interp *interp, ExecEnv *eePtr, ClientData) {
    Jix_Obj *objPtr = eePtr->stackPtr[eePtr->stackTop--];
    long seed = 0;
    bool ok;
    bool isReal = false;
    if (objPtr->typePtr == &jixIntType) {
        seed = objPtr->internalRep.longValue;
        ok = true;
    } else if (objPtr->typePtr == &jixDoubleType) {
        ok = false;
        isReal = true;
    } else {
        ok = Jix_GetLongFromObj(nullptr, objPtr, &seed) == JIX_OK;
        double ignored;
        isReal = !ok &&
                 Jix_GetDouble(nullptr, Jix_GetString(objPtr), &ignored) ==
                     JIX_OK;
    }
    Jix_DecrRefCount(objPtr);
    if (!ok) {
        Jix_ResetResult(interp);
        Jix_AppendResult(interp, "can't use ",
                         isReal ? "floating-point value"
                                : "non-numeric string",
                         " as argument to srand",
                         static_cast<char *>(nullptr));
        return JIX_ERROR;
    }
    Interp *iPtr = AsInterp(interp);
    iPtr->flags |= RAND_SEED_INITIALIZED;
    iPtr->randSeed = seed;
    Push(eePtr, Jix_NewDoubleObj(NextRandom(iPtr)));
    return JIX_OK;
}

/* The C library functions behind the wrappers, as plain function pointers. */
#define JIX_UNARY(name)                                                       \
    reinterpret_cast<ClientData>(+[](double x) -> double { return name(x); })
#define JIX_BINARY(name)                                                      \
    reinterpret_cast<ClientData>(                                             \
        +[](double x, double y) -> double { return name(x, y); })

constexpr int kDbl = JIX_MATH_DOUBLE;
constexpr int kAny = JIX_MATH_EITHER;
constexpr int kInt = JIX_MATH_INT;

} // namespace

/* In index order: the compiler emits these indices. */
extern "C" const BuiltinMathFunction jixBuiltinFuncTable[] = {
    {"acos", 1, {kDbl}, ExprUnaryFunc, JIX_UNARY(acos)},
    {"asin", 1, {kDbl}, ExprUnaryFunc, JIX_UNARY(asin)},
    {"atan", 1, {kDbl}, ExprUnaryFunc, JIX_UNARY(atan)},
    {"atan2", 2, {kDbl, kDbl}, ExprBinaryFunc, JIX_BINARY(atan2)},
    {"ceil", 1, {kDbl}, ExprUnaryFunc, JIX_UNARY(ceil)},
    {"cos", 1, {kDbl}, ExprUnaryFunc, JIX_UNARY(cos)},
    {"cosh", 1, {kDbl}, ExprUnaryFunc, JIX_UNARY(cosh)},
    {"exp", 1, {kDbl}, ExprUnaryFunc, JIX_UNARY(exp)},
    {"floor", 1, {kDbl}, ExprUnaryFunc, JIX_UNARY(floor)},
    {"fmod", 2, {kDbl, kDbl}, ExprBinaryFunc, JIX_BINARY(fmod)},
    {"hypot", 2, {kDbl, kDbl}, ExprBinaryFunc, JIX_BINARY(hypot)},
    {"log", 1, {kDbl}, ExprUnaryFunc, JIX_UNARY(log)},
    {"log10", 1, {kDbl}, ExprUnaryFunc, JIX_UNARY(log10)},
    {"pow", 2, {kDbl, kDbl}, ExprBinaryFunc, JIX_BINARY(pow)},
    {"sin", 1, {kDbl}, ExprUnaryFunc, JIX_UNARY(sin)},
    {"sinh", 1, {kDbl}, ExprUnaryFunc, JIX_UNARY(sinh)},
    {"sqrt", 1, {kDbl}, ExprUnaryFunc, JIX_UNARY(sqrt)},
    {"tan", 1, {kDbl}, ExprUnaryFunc, JIX_UNARY(tan)},
    {"tanh", 1, {kDbl}, ExprUnaryFunc, JIX_UNARY(tanh)},
    {"abs", 1, {kAny}, ExprAbsFunc, nullptr},
    {"double", 1, {kAny}, ExprDoubleFunc, nullptr},
    {"int", 1, {kAny}, ExprToIntFunc<TruncateToInt>, nullptr},
    {"rand", 0, {0}, ExprRandFunc, nullptr},
    {"round", 1, {kAny}, ExprToIntFunc<RoundToInt>, nullptr},
    {"srand", 1, {kInt}, ExprSrandFunc, nullptr},
    {nullptr, 0, {0}, nullptr, nullptr},
};

#undef JIX_UNARY
#undef JIX_BINARY

static_assert(sizeof(jixBuiltinFuncTable) / sizeof(jixBuiltinFuncTable[0]) ==
                  JIX_NUM_BUILTIN_MATH_FUNCS + 1,
              "one row per built-in function and the closing row");

namespace {

/* ------------------------------------------------------------------------
 * The math-error hook of the C runtime.
 */

/*
 * While a math function runs, an error the C runtime reports through its
 * own hook becomes errno and prints nothing (platform/jixPlatform.h).
 */
void InstallMathErrorHook() { JixpQuietMathErrors(&jixMathInProgress); }

/* A registered function's argument as its declared kind. */
[[nodiscard]] bool AdaptArgument(int declared, Jix_MathValue *valuePtr) {
    if (declared == JIX_MATH_DOUBLE && valuePtr->type == JIX_MATH_INT) {
        valuePtr->type = JIX_MATH_DOUBLE;
        valuePtr->doubleValue = (double)valuePtr->intValue;
    } else if (declared == JIX_MATH_INT &&
               valuePtr->type == JIX_MATH_DOUBLE) {
        double d = valuePtr->doubleValue;
        if (!(d >= -2147483648.0 && d <= 2147483647.0)) {
            return false;
        }
        valuePtr->type = JIX_MATH_INT;
        valuePtr->intValue = (long)d;
    }
    return true;
}

} // namespace

extern "C" {

int JixMathInProgress(void) { return jixMathInProgress; }

void JixRegisterBuiltinMathFuncs(Jix_Interp *interp) {
    InstallMathErrorHook();
    Interp *iPtr = AsInterp(interp);
    for (int i = 0; jixBuiltinFuncTable[i].name != nullptr; i++) {
        const BuiltinMathFunction &builtin = jixBuiltinFuncTable[i];
        Jix_CreateMathFunc(interp, builtin.name, builtin.numArgs,
                           builtin.argTypes, nullptr, nullptr);
        Jix_HashEntry *hPtr =
            Jix_FindHashEntry(&iPtr->mathFuncs, builtin.name);
        if (hPtr == nullptr) {
            Jix_Panic("Jix_CreateInterp: Jix_CreateMathFunc incorrectly "
                      "registered '%s'",
                      builtin.name);
            continue;
        }
        static_cast<MathFunc *>(Jix_GetHashValue(hPtr))->builtinFuncIndex = i;
    }
}

/*
 * callFunc1: objv holds the function's name and its arguments, the top
 * objc slots of the stack. On success they are replaced by the result.
 */
int ExprCallMathFunc(Jix_Interp *interp, ExecEnv *eePtr, int objc,
                     Jix_Obj **objv) {
    Interp *iPtr = AsInterp(interp);
    Jix_ResetResult(interp);
    if (objc < 1) {
        /* Only a damaged image calls nothing; there is no name to read. */
        Jix_AppendResult(interp, "unknown math function \"\"",
                         static_cast<char *>(nullptr));
        return JIX_ERROR;
    }
    const char *name = Jix_GetString(objv[0]);
    Jix_HashEntry *hPtr = Jix_FindHashEntry(&iPtr->mathFuncs, name);
    MathFunc *mathFuncPtr =
        hPtr != nullptr ? static_cast<MathFunc *>(Jix_GetHashValue(hPtr))
                        : nullptr;
    if (mathFuncPtr == nullptr || mathFuncPtr->proc == nullptr) {
        Jix_AppendResult(interp, "unknown math function \"", name, "\"",
                         static_cast<char *>(nullptr));
        return JIX_ERROR;
    }
    if (objc != mathFuncPtr->numArgs + 1) {
        Jix_Panic("ExprCallMathFunc: expected number of args %d != actual "
                  "number %d",
                  mathFuncPtr->numArgs, objc - 1);
        return JIX_ERROR;
    }

    Jix_MathValue args[JIX_MAX_MATH_ARGS];
    for (int k = 1; k < objc; k++) {
        Jix_MathValue *argPtr = &args[k - 1];
        if (!GetMathValue(objv[k], argPtr)) {
            Jix_AppendResult(interp, kNotNumeric,
                             static_cast<char *>(nullptr));
            return JIX_ERROR;
        }
        if (!AdaptArgument(mathFuncPtr->argTypes[k - 1], argPtr)) {
            return IntTooLarge(interp);
        }
    }

    Jix_MathValue result;
    result.type = JIX_MATH_DOUBLE;
    result.intValue = 0;
    result.doubleValue = 0.0;
    jixMathInProgress++;
    errno = 0;
    int code = mathFuncPtr->proc(mathFuncPtr->clientData, interp, args,
                                 &result);
    jixMathInProgress--;
    if (code != JIX_OK) {
        return code;
    }

    for (int k = 0; k < objc; k++) {
        Jix_DecrRefCount(objv[k]);
    }
    eePtr->stackTop -= objc;
    if (result.type == JIX_MATH_INT) {
        Push(eePtr, Jix_NewLongObj(JixWrap32(result.intValue)));
        return JIX_OK;
    }
    if (!IsFinite(result.doubleValue)) {
        return BadReal(interp, result.doubleValue);
    }
    Push(eePtr, Jix_NewDoubleObj(result.doubleValue));
    return JIX_OK;
}

} // extern "C"
