/*
 * jixCompExpr.cpp --
 *
 *	The expression compiler: parses an expression (jixExprParse.cpp) and
 *	walks the token tree, emitting stack code into a CompileEnv. Operands
 *	are pushed, then the operator's instruction applies to them; &&, ||
 *	and ?: become jumps so that an operand that cannot change the outcome
 *	is never evaluated. Math functions compile to callBuiltinFunc1 (the
 *	built-ins, by index) or to callFunc1 (functions registered by the
 *	host, by name at run time).
 *
 *	A long run of left-associative operators (a+b+c+...) is a tree as deep
 *	as the run is long, all along the first operands. That spine is walked
 *	with a loop, not recursion, so the native stack only grows with the
 *	nesting that the parser bounds.
 *
 *	This file also compiles and runs expression values for Jix_ExprObj,
 *	keeping the compiled image in the value.
 */

#include "jixInt.h"
#include "compile/jixCompile.h"
#include "interp/jixInterp.h"
#include "platform/jixPlatform.h"
#include "values/jixValues.h"

namespace {

constexpr const char kNestingMessage[] = "too many nested subexpressions";

/* The syntax error message quotes at most this many bytes of the text. */
constexpr int kSyntaxQuoteBytes = 60;

/* ------------------------------------------------------------------------
 * The operator table.
 */

/* Operands of an operator that the compiler treats specially. */
constexpr int kSpecial = -1;

struct ExprOperator {
    const char *name;
    int numOperands; /* 1, 2 or kSpecial */
    unsigned char instruction;
};

/* By index; the comparisons are 7-12. */
constexpr ExprOperator kOperatorTable[] = {
    {"*", 2, INST_MULT},       {"/", 2, INST_DIV},
    {"%", 2, INST_MOD},        {"+", kSpecial, INST_ADD},
    {"-", kSpecial, INST_SUB}, {"<<", 2, INST_LSHIFT},
    {">>", 2, INST_RSHIFT},    {"<", 2, INST_LT},
    {">", 2, INST_GT},         {"<=", 2, INST_LE},
    {">=", 2, INST_GE},        {"==", 2, INST_EQ},
    {"!=", 2, INST_NEQ},       {"&", 2, INST_BITAND},
    {"^", 2, INST_BITXOR},     {"|", 2, INST_BITOR},
    {"&&", kSpecial, INST_LAND}, {"||", kSpecial, INST_LOR},
    {"?", kSpecial, 0},        {"!", 1, INST_LNOT},
    {"~", 1, INST_BITNOT},
};

constexpr int OP_PLUS = 3;
constexpr int OP_MINUS = 4;
constexpr int OP_FIRST_COMPARISON = 7;
constexpr int OP_LAST_COMPARISON = 12;
constexpr int OP_LAND = 16;
constexpr int OP_LOR = 17;
constexpr int OP_QUESTION = 18;

constexpr int kNumOperators =
    (int)(sizeof(kOperatorTable) / sizeof(kOperatorTable[0]));

/*
 * The operator named by an operator token, or -1 for a function name.
 * Operators are one or two bytes of punctuation, so a short table scan
 * needs no process-wide lookup structure.
 */
int LookupOperator(const Jix_Token *tokenPtr) {
    const int size = tokenPtr->size;
    if (size < 1 || size > 2) {
        return -1;
    }
    const char *text = tokenPtr->start;
    for (int i = 0; i < kNumOperators; i++) {
        const char *name = kOperatorTable[i].name;
        if (name[0] == text[0] &&
            (size == 1 ? name[1] == '\0'
                       : (name[1] == text[1] && name[2] == '\0'))) {
            return i;
        }
    }
    return -1;
}

/* ------------------------------------------------------------------------
 * Compile state.
 */

struct ExprCompileInfo {
    Jix_Interp *interp;
    CompileEnv *envPtr;
    const char *expr;     /* the whole expression, for messages */
    const char *lastChar; /* its end */
    bool hasOperators;    /* an operator was compiled at the current level */
    bool exprIsJustVarRef;
    bool exprIsComparison;
};

[[nodiscard]] int ReportExprSyntaxError(ExprCompileInfo *info) {
    char quote[kSyntaxQuoteBytes + 1];
    int n = 0;
    while (n < kSyntaxQuoteBytes && info->expr + n < info->lastChar &&
           info->expr[n] != '\0') {
        quote[n] = info->expr[n];
        n++;
    }
    quote[n] = '\0';
    Jix_AppendResult(info->interp, "syntax error in expression \"", quote,
                     "\"", static_cast<char *>(nullptr));
    return JIX_ERROR;
}

/* The token after a sub-expression's subtree. */
inline Jix_Token *AfterSubExpr(Jix_Token *exprTokenPtr) {
    return exprTokenPtr + 1 + exprTokenPtr->numComponents;
}

/* Whether the operator node has a second operand (binary + and -). */
inline bool HasSecondOperand(Jix_Token *exprTokenPtr) {
    Jix_Token *firstPtr = exprTokenPtr + 2;
    return AfterSubExpr(firstPtr) < AfterSubExpr(exprTokenPtr);
}

/*
 * The operator index of a node that applies a binary operator to two
 * operands (the spine of a run), or -1.
 */
int BinaryNodeOperator(Jix_Token *exprTokenPtr) {
    if (exprTokenPtr->type != JIX_TOKEN_SUB_EXPR ||
        exprTokenPtr->numComponents < 3 ||
        exprTokenPtr[1].type != JIX_TOKEN_OPERATOR) {
        return -1;
    }
    int index = LookupOperator(&exprTokenPtr[1]);
    if (index < 0) {
        return -1;
    }
    const ExprOperator &op = kOperatorTable[index];
    if (op.numOperands == 2 || index == OP_LAND || index == OP_LOR) {
        return index;
    }
    if ((index == OP_PLUS || index == OP_MINUS) &&
        HasSecondOperand(exprTokenPtr)) {
        return index;
    }
    return -1;
}

int CompileSubExpr(ExprCompileInfo *info, Jix_Token *exprTokenPtr,
                   int *depthPtr);

/* ------------------------------------------------------------------------
 * Operands that are not operator applications.
 */

int CompileBackslash(ExprCompileInfo *info, Jix_Token *tokenPtr) {
    char buffer[JIX_UTF_MAX + 4];
    int length = JixUtfBackslashN(tokenPtr->start, tokenPtr->size, nullptr,
                                  buffer);
    JixEmitPushLiteral(buffer, length, info->envPtr);
    return JIX_OK;
}

/* ------------------------------------------------------------------------
 * Operators.
 */

/* Jumps of && and || whose short form is part of the code shape. */
void FixShortJump(CompileEnv *envPtr, JumpFixup *fixupPtr) {
    int distance = JixCurrCodeOffset(envPtr) - fixupPtr->codeOffset;
    if (JixFixupForwardJump(envPtr, fixupPtr, distance, 127)) {
        Jix_Panic("CompileLandOrLorExpr: bad jump distance %d\n", distance);
    }
}

/*
 * The rest of a && or || once its first operand is compiled: the value
 * becomes 0 or 1, and the second operand runs only when it decides.
 */
int CompileLandOrLorRest(ExprCompileInfo *info, int opIndex,
                         Jix_Token *secondPtr, int *depthPtr) {
    CompileEnv *envPtr = info->envPtr;
    JumpFixup toTrue, toDup, toEnd;
    JixEmitForwardJump(envPtr, JIX_TRUE_JUMP, &toTrue);
    JixEmitPushLiteral("0", 1, envPtr);
    JixEmitForwardJump(envPtr, JIX_UNCONDITIONAL_JUMP, &toDup);
    FixShortJump(envPtr, &toTrue);
    JixEmitPushLiteral("1", 1, envPtr);
    FixShortJump(envPtr, &toDup);
    JixEmitInst(INST_DUP, envPtr);
    JixEmitForwardJump(envPtr,
                       opIndex == OP_LAND ? JIX_FALSE_JUMP : JIX_TRUE_JUMP,
                       &toEnd);
    int depth;
    if (CompileSubExpr(info, secondPtr, &depth) != JIX_OK) {
        return JIX_ERROR;
    }
    JixEmitInst(kOperatorTable[opIndex].instruction, envPtr);
    JixFixupForwardJump(envPtr, &toEnd,
                        JixCurrCodeOffset(envPtr) - toEnd.codeOffset, 127);
    *depthPtr = depth + 1;
    info->hasOperators = true;
    info->exprIsJustVarRef = false;
    info->exprIsComparison = false;
    return JIX_OK;
}

/* The part after the first operand of a binary node. */
int CompileBinaryRest(ExprCompileInfo *info, Jix_Token *nodePtr, int opIndex,
                      int *depthPtr) {
    Jix_Token *secondPtr = AfterSubExpr(nodePtr + 2);
    int depth;
    if (opIndex == OP_LAND || opIndex == OP_LOR) {
        if (CompileLandOrLorRest(info, opIndex, secondPtr, &depth) !=
            JIX_OK) {
            return JIX_ERROR;
        }
    } else {
        if (CompileSubExpr(info, secondPtr, &depth) != JIX_OK) {
            return JIX_ERROR;
        }
        depth += 1;
        JixEmitInst(kOperatorTable[opIndex].instruction, info->envPtr);
        info->hasOperators = true;
        info->exprIsJustVarRef = false;
        info->exprIsComparison = opIndex >= OP_FIRST_COMPARISON &&
                                 opIndex <= OP_LAST_COMPARISON;
    }
    if (AfterSubExpr(secondPtr) != AfterSubExpr(nodePtr)) {
        return ReportExprSyntaxError(info);
    }
    if (depth > *depthPtr) {
        *depthPtr = depth;
    }
    return JIX_OK;
}

/* The nodes of a spine, innermost last: a few in place, more on the heap. */
class Spine {
  public:
    Spine() = default;
    ~Spine() {
        if (nodes_ != local_) {
            Jix_Free(reinterpret_cast<char *>(nodes_));
        }
    }
    Spine(const Spine &) = delete;
    Spine &operator=(const Spine &) = delete;

    struct Node {
        Jix_Token *tokenPtr;
        int opIndex;
    };
    void Push(Jix_Token *tokenPtr, int opIndex) {
        if (count_ == capacity_) {
            Grow();
        }
        nodes_[count_++] = {tokenPtr, opIndex};
    }
    int Count() const { return count_; }
    const Node &operator[](int i) const { return nodes_[i]; }

  private:
    void Grow() {
        int capacity = 2 * capacity_;
        auto bytes = (unsigned)((size_t)capacity * sizeof(Node));
        Node *nodes;
        if (nodes_ == local_) {
            nodes = reinterpret_cast<Node *>(Jix_Alloc(bytes));
            memcpy(nodes, local_, sizeof(local_));
        } else {
            nodes = reinterpret_cast<Node *>(
                Jix_Realloc(reinterpret_cast<char *>(nodes_), bytes));
        }
        nodes_ = nodes;
        capacity_ = capacity;
    }

    static constexpr int kLocal = 8;
    Node local_[kLocal];
    Node *nodes_ = local_;
    int count_ = 0;
    int capacity_ = kLocal;
};

/*
 * A binary node and the binary nodes down its chain of first operands:
 * the innermost first operand is compiled, then each node's second operand
 * and instruction, from the inside out.
 */
int CompileBinaryChain(ExprCompileInfo *info, Jix_Token *exprTokenPtr,
                       int opIndex, int *depthPtr) {
    Spine spine;
    Jix_Token *nodePtr = exprTokenPtr;
    for (;;) {
        spine.Push(nodePtr, opIndex);
        opIndex = BinaryNodeOperator(nodePtr + 2);
        if (opIndex < 0) {
            break;
        }
        nodePtr += 2;
    }
    int depth;
    if (CompileSubExpr(info, nodePtr + 2, &depth) != JIX_OK) {
        return JIX_ERROR;
    }
    for (int i = spine.Count() - 1; i >= 0; i--) {
        if (CompileBinaryRest(info, spine[i].tokenPtr, spine[i].opIndex,
                              &depth) != JIX_OK) {
            return JIX_ERROR;
        }
    }
    *depthPtr = depth;
    return JIX_OK;
}

/* Unary +, -, ~ and !. */
int CompileUnary(ExprCompileInfo *info, Jix_Token *exprTokenPtr, int opIndex,
                 int *depthPtr) {
    Jix_Token *operandPtr = exprTokenPtr + 2;
    if (CompileSubExpr(info, operandPtr, depthPtr) != JIX_OK) {
        return JIX_ERROR;
    }
    if (AfterSubExpr(operandPtr) != AfterSubExpr(exprTokenPtr)) {
        return ReportExprSyntaxError(info);
    }
    unsigned char instruction = kOperatorTable[opIndex].instruction;
    if (opIndex == OP_PLUS || opIndex == OP_MINUS) {
        instruction = opIndex == OP_PLUS ? INST_UPLUS : INST_UMINUS;
    }
    JixEmitInst(instruction, info->envPtr);
    info->hasOperators = true;
    info->exprIsJustVarRef = false;
    info->exprIsComparison = false;
    return JIX_OK;
}

/* One branch of ?:, normalised to a number when it is a single operand. */
int CompileBranch(ExprCompileInfo *info, Jix_Token *branchPtr,
                  int *depthPtr) {
    info->hasOperators = false;
    if (CompileSubExpr(info, branchPtr, depthPtr) != JIX_OK) {
        return JIX_ERROR;
    }
    if (!info->hasOperators) {
        JixEmitInst(INST_TRY_CVT_TO_NUMERIC, info->envPtr);
    }
    return JIX_OK;
}

int CompileConditional(ExprCompileInfo *info, Jix_Token *exprTokenPtr,
                       int *depthPtr) {
    CompileEnv *envPtr = info->envPtr;
    Jix_Token *testPtr = exprTokenPtr + 2;
    Jix_Token *thenPtr = AfterSubExpr(testPtr);
    Jix_Token *end = AfterSubExpr(exprTokenPtr);
    if (thenPtr >= end || AfterSubExpr(thenPtr) >= end) {
        return ReportExprSyntaxError(info);
    }
    Jix_Token *elsePtr = AfterSubExpr(thenPtr);

    int testDepth, thenDepth, elseDepth;
    if (CompileSubExpr(info, testPtr, &testDepth) != JIX_OK) {
        return JIX_ERROR;
    }
    JumpFixup toElse, toEnd;
    JixEmitForwardJump(envPtr, JIX_FALSE_JUMP, &toElse);
    if (CompileBranch(info, thenPtr, &thenDepth) != JIX_OK) {
        return JIX_ERROR;
    }
    JixEmitForwardJump(envPtr, JIX_UNCONDITIONAL_JUMP, &toEnd);
    int elseOffset = JixCurrCodeOffset(envPtr);
    if (CompileBranch(info, elsePtr, &elseDepth) != JIX_OK) {
        return JIX_ERROR;
    }
    if (AfterSubExpr(elsePtr) != end) {
        return ReportExprSyntaxError(info);
    }
    if (JixFixupForwardJump(envPtr, &toEnd,
                            JixCurrCodeOffset(envPtr) - toEnd.codeOffset,
                            127)) {
        elseOffset += 3;
    }
    JixFixupForwardJump(envPtr, &toElse, elseOffset - toElse.codeOffset, 127);

    int depth = testDepth > thenDepth ? testDepth : thenDepth;
    *depthPtr = depth > elseDepth ? depth : elseDepth;
    info->hasOperators = true;
    info->exprIsJustVarRef = false;
    info->exprIsComparison = false;
    return JIX_OK;
}

/* Holds a NUL-terminated copy of a token's text. */
class TokenText {
  public:
    explicit TokenText(const Jix_Token *tokenPtr) {
        Jix_DStringInit(&text_);
        Jix_DStringAppend(&text_, tokenPtr->start, tokenPtr->size);
    }
    ~TokenText() { Jix_DStringFree(&text_); }
    TokenText(const TokenText &) = delete;
    TokenText &operator=(const TokenText &) = delete;
    const char *c_str() { return Jix_DStringValue(&text_); }
    int length() { return Jix_DStringLength(&text_); }

  private:
    Jix_DString text_;
};

int CompileFunctionCall(ExprCompileInfo *info, Jix_Token *exprTokenPtr,
                        int *depthPtr) {
    Interp *iPtr = AsInterp(info->interp);
    CompileEnv *envPtr = info->envPtr;
    TokenText name(&exprTokenPtr[1]);
    Jix_HashEntry *hPtr = Jix_FindHashEntry(&iPtr->mathFuncs, name.c_str());
    if (hPtr == nullptr) {
        Jix_AppendResult(info->interp, "unknown math function \"",
                         name.c_str(), "\"", static_cast<char *>(nullptr));
        return JIX_ERROR;
    }
    auto *mathFuncPtr = static_cast<MathFunc *>(Jix_GetHashValue(hPtr));
    const bool builtin = mathFuncPtr->builtinFuncIndex >= 0;

    int numPushed = 0;
    int maxDepth = 0;
    if (!builtin) {
        JixEmitPushLiteral(name.c_str(), name.length(), envPtr);
        numPushed = maxDepth = 1;
    }
    Jix_Token *argPtr = exprTokenPtr + 2;
    Jix_Token *end = AfterSubExpr(exprTokenPtr);
    for (int i = 0; i < mathFuncPtr->numArgs; i++) {
        if (argPtr >= end) {
            Jix_ResetResult(info->interp);
            Jix_AppendResult(info->interp,
                             "too few arguments for math function",
                             static_cast<char *>(nullptr));
            return JIX_ERROR;
        }
        info->exprIsComparison = false;
        int depth;
        if (CompileSubExpr(info, argPtr, &depth) != JIX_OK) {
            return JIX_ERROR;
        }
        if (numPushed + depth > maxDepth) {
            maxDepth = numPushed + depth;
        }
        numPushed++;
        argPtr = AfterSubExpr(argPtr);
    }
    if (argPtr != end) {
        Jix_ResetResult(info->interp);
        Jix_AppendResult(info->interp, "too many arguments for math function",
                         static_cast<char *>(nullptr));
        return JIX_ERROR;
    }
    if (builtin) {
        JixEmitInst1(INST_CALL_BUILTIN_FUNC1, mathFuncPtr->builtinFuncIndex,
                     envPtr);
    } else {
        JixEmitInst1(INST_CALL_FUNC1, mathFuncPtr->numArgs + 1, envPtr);
    }
    /* Room for the result too, which a call without arguments adds. */
    *depthPtr = maxDepth > 1 ? maxDepth : 1;
    info->exprIsJustVarRef = false;
    return JIX_OK;
}

/* A sub-expression whose first token after it is an operator token. */
int CompileOperatorExpr(ExprCompileInfo *info, Jix_Token *exprTokenPtr,
                        int *depthPtr) {
    int opIndex = LookupOperator(&exprTokenPtr[1]);
    if (opIndex < 0) {
        return CompileFunctionCall(info, exprTokenPtr, depthPtr);
    }
    if (exprTokenPtr->numComponents < 2) {
        return ReportExprSyntaxError(info);
    }
    if (BinaryNodeOperator(exprTokenPtr) >= 0) {
        return CompileBinaryChain(info, exprTokenPtr, opIndex, depthPtr);
    }
    const ExprOperator &op = kOperatorTable[opIndex];
    if (op.numOperands == 1 || opIndex == OP_PLUS || opIndex == OP_MINUS) {
        return CompileUnary(info, exprTokenPtr, opIndex, depthPtr);
    }
    if (opIndex == OP_QUESTION) {
        return CompileConditional(info, exprTokenPtr, depthPtr);
    }
    Jix_Panic("CompileSubExpr: unexpected operator %d requiring special "
              "treatment\n",
              opIndex);
    return JIX_ERROR;
}

int CompileSubExpr(ExprCompileInfo *info, Jix_Token *exprTokenPtr,
                   int *depthPtr) {
    if (exprTokenPtr->type != JIX_TOKEN_SUB_EXPR) {
        Jix_Panic("CompileSubExpr: token type %d not JIX_TOKEN_SUB_EXPR\n",
                  exprTokenPtr->type);
        return JIX_ERROR;
    }
    if (!JixpCheckStackSpace()) {
        Jix_SetResult(info->interp, const_cast<char *>(kNestingMessage),
                      JIX_STATIC);
        return JIX_ERROR;
    }
    Jix_Interp *interp = info->interp;
    CompileEnv *envPtr = info->envPtr;
    Jix_Token *tokenPtr = exprTokenPtr + 1;
    Jix_Token *end = AfterSubExpr(exprTokenPtr);
    if (exprTokenPtr->numComponents < 1) {
        return ReportExprSyntaxError(info);
    }
    int code = JIX_OK;
    int depth = 1;
    switch (tokenPtr->type) {
    case JIX_TOKEN_WORD:
        code = JixCompileTokens(interp, tokenPtr + 1, tokenPtr->numComponents,
                                envPtr);
        depth = envPtr->maxStackDepth;
        tokenPtr += 1 + tokenPtr->numComponents;
        info->exprIsJustVarRef = false;
        break;
    case JIX_TOKEN_TEXT:
        JixEmitPushLiteral(tokenPtr->start, tokenPtr->size, envPtr);
        tokenPtr++;
        info->exprIsJustVarRef = false;
        break;
    case JIX_TOKEN_BS:
        code = CompileBackslash(info, tokenPtr);
        tokenPtr++;
        info->exprIsJustVarRef = false;
        break;
    case JIX_TOKEN_COMMAND:
        code = JixCompileScript(interp, tokenPtr->start + 1,
                                tokenPtr->size - 2, 1, envPtr);
        depth = envPtr->maxStackDepth;
        tokenPtr++;
        info->exprIsJustVarRef = false;
        break;
    case JIX_TOKEN_VARIABLE:
        code = JixCompileTokens(interp, tokenPtr, 1 + tokenPtr->numComponents,
                                envPtr);
        depth = envPtr->maxStackDepth;
        tokenPtr += 1 + tokenPtr->numComponents;
        break;
    case JIX_TOKEN_SUB_EXPR:
        info->exprIsComparison = false;
        code = CompileSubExpr(info, tokenPtr, &depth);
        tokenPtr = AfterSubExpr(tokenPtr);
        break;
    case JIX_TOKEN_OPERATOR:
        code = CompileOperatorExpr(info, exprTokenPtr, &depth);
        tokenPtr = end;
        break;
    default:
        Jix_Panic("CompileSubExpr: unexpected token type %d\n",
                  tokenPtr->type);
        return JIX_ERROR;
    }
    if (code != JIX_OK) {
        return code;
    }
    if (tokenPtr != end) {
        return ReportExprSyntaxError(info);
    }
    *depthPtr = depth;
    return JIX_OK;
}

/*
 * Expressions compiled inside expressions, through command substitutions.
 * Each level parses all the text inside it again, so the depth is capped
 * like the parser's nesting: hostile input then costs bounded work. One
 * thread runs the core, so a plain counter serves.
 */
constexpr int kMaxNestedCompiles = 1000;
int nestedCompiles = 0;

class NestedCompile {
  public:
    NestedCompile() { nestedCompiles++; }
    ~NestedCompile() { nestedCompiles--; }
    NestedCompile(const NestedCompile &) = delete;
    NestedCompile &operator=(const NestedCompile &) = delete;
    bool TooDeep() const { return nestedCompiles > kMaxNestedCompiles; }
};

/* ------------------------------------------------------------------------
 * Expression values.
 */

/* Drops what a failed compilation registered. */
void ReleaseCompileEnvData(Jix_Interp *interp, CompileEnv *envPtr) {
    for (int i = 0; i < envPtr->literalArrayNext; i++) {
        JixReleaseLiteral(interp, envPtr->literalArrayPtr[i].objPtr);
    }
    for (int i = 0; i < envPtr->auxDataArrayNext; i++) {
        AuxData *auxPtr = &envPtr->auxDataArrayPtr[i];
        if (auxPtr->type->freeProc != nullptr) {
            auxPtr->type->freeProc(auxPtr->clientData);
        }
    }
}

void FreeLocalLiteralBuckets(CompileEnv *envPtr) {
    LiteralTable *tablePtr = &envPtr->localLitTable;
    if (tablePtr->buckets != tablePtr->staticBuckets) {
        Jix_Free(reinterpret_cast<char *>(tablePtr->buckets));
        tablePtr->buckets = tablePtr->staticBuckets;
    }
}

/* Compiles the value's text as an expression into its internal form. */
int CompileExprObj(Jix_Interp *interp, Jix_Obj *objPtr) {
    int length;
    const char *string = Jix_GetStringFromObj(objPtr, &length);
    CompileEnv env;
    JixInitCompileEnv(interp, &env, string, length);
    int code = JixCompileExpr(interp, string, length, &env);
    if (code == JIX_OK) {
        if (env.codeNext == env.codeStart) {
            JixEmitPushLiteral("0", 1, &env);
            env.maxStackDepth = 1;
        }
        JixEmitInst(INST_DONE, &env);
        JixInitByteCodeObj(objPtr, &env);
        JixByteCodeOf(objPtr)->flags |= JIX_BYTECODE_EXPRESSION;
    } else {
        ReleaseCompileEnvData(interp, &env);
    }
    FreeLocalLiteralBuckets(&env);
    JixFreeCompileEnv(&env);
    return code;
}

/*
 * An image in the value that this interpreter may run as an expression
 * now, or NULL after discarding one that it may not.
 */
ByteCode *ValidExprImage(Interp *iPtr, Jix_Obj *objPtr) {
    if (objPtr->typePtr != &jixByteCodeType) {
        return nullptr;
    }
    ByteCode *codePtr = JixByteCodeOf(objPtr);
    bool sameInterp = JixHandleGet(codePtr->interpHandle) == iPtr;
    if (codePtr->flags & JIX_BYTECODE_PRECOMPILED) {
        if (!sameInterp) {
            Jix_Panic("Jix_ExprObj: compiled expression jumped interps");
        }
        codePtr->compileEpoch = iPtr->compileEpoch;
        return codePtr;
    }
    if (sameInterp && codePtr->compileEpoch == iPtr->compileEpoch &&
        (codePtr->flags & JIX_BYTECODE_EXPRESSION)) {
        return codePtr;
    }
    /* Stale, or a script rather than an expression. */
    if (objPtr->typePtr->freeIntRepProc != nullptr) {
        objPtr->typePtr->freeIntRepProc(objPtr);
    }
    objPtr->typePtr = nullptr;
    return nullptr;
}

} // namespace

extern "C" {

int JixCompileExpr(Jix_Interp *interp, const char *script, int numBytes,
                   CompileEnv *envPtr) {
    if (numBytes < 0) {
        numBytes = script != nullptr ? (int)strlen(script) : 0;
    }
    NestedCompile nested;
    if (nested.TooDeep()) {
        Jix_SetResult(interp, const_cast<char *>(kNestingMessage), JIX_STATIC);
        envPtr->maxStackDepth = 0;
        return JIX_ERROR;
    }
    Jix_Parse parse;
    int code = Jix_ParseExpr(interp, script, numBytes, &parse);
    if (code != JIX_OK) {
        envPtr->maxStackDepth = 0;
        return code;
    }
    ExprCompileInfo info;
    info.interp = interp;
    info.envPtr = envPtr;
    info.expr = script;
    info.lastChar = script + numBytes;
    info.hasOperators = false;
    info.exprIsJustVarRef = true;
    info.exprIsComparison = false;

    int depth = 0;
    code = CompileSubExpr(&info, parse.tokenPtr, &depth);
    if (code == JIX_OK && !info.hasOperators) {
        /* A lone operand: its value becomes a number if it looks like one. */
        JixEmitInst(INST_TRY_CVT_TO_NUMERIC, envPtr);
    }
    Jix_FreeParse(&parse);
    envPtr->maxStackDepth = code == JIX_OK ? depth : 0;
    envPtr->exprIsJustVarRef = info.exprIsJustVarRef;
    envPtr->exprIsComparison = info.exprIsComparison;
    return code;
}

/*
 * Jix_ExprObj past its shortcuts: compile the value if it holds no image
 * valid here, then run the image with the earlier result held, putting
 * that result back on success.
 */
int JixEvalExprObj(Jix_Interp *interp, Jix_Obj *objPtr,
                   Jix_Obj **resultPtrPtr) {
    Interp *iPtr = AsInterp(interp);
    *resultPtrPtr = nullptr;
    Jix_Obj *savedPtr = Jix_GetObjResult(interp);
    Jix_IncrRefCount(savedPtr);
    Jix_ResetResult(interp);

    ByteCode *codePtr = ValidExprImage(iPtr, objPtr);
    int code = JIX_OK;
    if (codePtr == nullptr) {
        code = CompileExprObj(interp, objPtr);
        if (code == JIX_OK) {
            codePtr = JixByteCodeOf(objPtr);
        }
    }
    if (code == JIX_OK) {
        codePtr->refCount++;
        code = JixExecuteByteCode(interp, codePtr);
        JixReleaseByteCode(codePtr);
    }
    if (code == JIX_OK) {
        *resultPtrPtr = Jix_GetObjResult(interp);
        Jix_IncrRefCount(*resultPtrPtr);
        Jix_SetObjResult(interp, savedPtr);
    }
    Jix_DecrRefCount(savedPtr);
    return code;
}

} // extern "C"
