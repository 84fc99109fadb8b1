/*
 * expr_test.cpp --
 *
 *	The expression parser (token trees and errors), the expression
 *	compiler (code shapes, short-circuiting, math function calls), the
 *	math functions, Jix_ExprObj and its typed wrappers, and the expr
 *	command.
 */

#include "jixtest.h"

#include <math.h>

#include <string>
#include <vector>

#include "compile/jixCompile.h"

namespace {

/* ------------------------------------------------------------------------
 * Token trees, written as (op operand ...) with leaves as their text.
 */

std::string DumpSubExpr(const Jix_Token *&tokenPtr, bool *okPtr) {
    // Walks the flat token array recursively. tokenPtr is taken by reference and left just past
    // the subtree that was printed, so the caller's next operand starts where this one ended. On a
    // wrong token type nothing is consumed, and *okPtr tells the callers to stop.
    const Jix_Token *subPtr = tokenPtr;
    if (subPtr->type != JIX_TOKEN_SUB_EXPR) {
        *okPtr = false;
        return "<not a sub-expression>";
    }
    // numComponents counts all tokens below this one, not just direct children. For "1+2" the root
    // has 5 (the operator, then a sub-expression and a text token for either number), so end is 6
    // tokens on from the root.
    const Jix_Token *end = subPtr + 1 + subPtr->numComponents;
    tokenPtr++;
    std::string out;
    // The token after a sub-expression header decides its shape: an operator (function names count
    // as such too) is followed by operand subtrees, and anything else makes it a leaf.
    if (tokenPtr->type == JIX_TOKEN_OPERATOR) {
        out = "(" + std::string(tokenPtr->start, (size_t)tokenPtr->size);
        tokenPtr++;
        // The *okPtr test is what ends the loop on a bad token: the failed call does not advance
        // tokenPtr, so the range test alone would spin here.
        while (tokenPtr < end && *okPtr) {
            out += " " + DumpSubExpr(tokenPtr, okPtr);
        }
        out += ")";
    } else {
        out = std::string(subPtr->start, (size_t)subPtr->size);
        // A leaf is printed from its source text, so its inner tokens are skipped. "$a(i)" comes
        // out whole although it holds variable and text tokens.
        tokenPtr = end;
    }
    // Operands must fill the parent's range exactly. A nested numComponents that is too large
    // pushes tokenPtr past end, and this catches it.
    if (tokenPtr != end) {
        *okPtr = false;
    }
    return out;
}

// Returns the tree as text, or an "<error N>" or "<malformed ...>" marker, so one string
// comparison covers success, parse failure and bad token counts. A numBytes of -1 reads up to the
// terminating NUL.
std::string Tree(const char *expr, int numBytes = -1) {
    Jix_Parse parse;
    // A failed parse needs no Jix_FreeParse: the tokens are released by then, as the Errors test
    // below checks.
    if (Jix_ParseExpr(nullptr, expr, numBytes, &parse) != JIX_OK) {
        return "<error " + std::to_string(parse.errorType) + ">";
    }
    // A separate cursor, because DumpSubExpr moves it while parse.tokenPtr is still needed for the
    // end check and for freeing.
    const Jix_Token *tokenPtr = parse.tokenPtr;
    bool ok = true;
    std::string out = DumpSubExpr(tokenPtr, &ok);
    // The root subtree must use up the whole array; tokens left over after it would mean the
    // root's count is too small.
    if (tokenPtr != parse.tokenPtr + parse.numTokens) {
        ok = false;
    }
    Jix_FreeParse(&parse);
    return ok ? out : "<malformed " + out + ">";
}

// tree is the output expected from Tree for expr, compared as exact text.
struct TreeCase {
    const char *expr;
    const char *tree;
};

TEST(ExprParse, TreesFollowPrecedenceAndAssociativity) {
    // Parentheses leave no token of their own: "((((7))))" is just 7. A conditional is one "?"
    // operator with three operands, and a trailing comma in a call adds no argument. In the long
    // chain, each operator binds tighter than the one to its left, so the tree nests to the right.
    // Operators of equal rank nest to the left, as in "8 >> 1 << 2", which shifts right first.
    const TreeCase cases[] = {
        {"1+2*3", "(+ 1 (* 2 3))"},
        {"1*2+3", "(+ (* 1 2) 3)"},
        {"1-2-3", "(- (- 1 2) 3)"},
        {"(1+2)*3", "(* (+ 1 2) 3)"},
        {"((((7))))", "7"},
        {"-~!$x", "(- (~ (! $x)))"},
        {"1 - -2", "(- 1 (- 2))"},
        {"$a?$b:$c?$d:$e", "(? $a $b (? $c $d $e))"},
        {"$a ? $b ? 1 : 2 : 3", "(? $a (? $b 1 2) 3)"},
        {"1||2&&3|4^5&6==7<8<<9+10*11",
         "(|| 1 (&& 2 (| 3 (^ 4 (& 5 (== 6 (< 7 (<< 8 (+ 9 (* 10 11))))))))))"},
        {"1<2==3>=4", "(== (< 1 2) (>= 3 4))"},
        {"1 != 2 <= 3 > 4", "(!= 1 (> (<= 2 3) 4))"},
        {"8 >> 1 << 2 % 3 / 4", "(<< (>> 8 1) (/ (% 2 3) 4))"},
        {"max(1,2)", "(max 1 2)"},
        {"f()", "(f)"},
        {"f(1,)", "(f 1)"},
        {"atan2($y, $x + 1)", "(atan2 $y (+ $x 1))"},
        {"0x10", "0x10"},
        {"1e3 + .5", "(+ 1e3 .5)"},
        {"1.5e-3*2", "(* 1.5e-3 2)"},
        {"{a b} == \"x$y\"", "(== {a b} \"x$y\")"},
        {"[foo 1] + $a(i)", "(+ [foo 1] $a(i))"},
        {"${a b}", "${a b}"},
        {"  1 \\\n + \t2  ", "(+ 1 2)"},
        {"nan", "nan"},
    };
    for (const TreeCase &c : cases) {
        EXPECT_EQ(Tree(c.expr), c.tree) << c.expr;
    }
}

TEST(ExprParse, TokensAndExtents) {
    Jix_Parse parse;
    // The blanks at both ends lie outside the root's extent, while those around "+" are inside it
    // because the extent runs from the first operand to the last.
    const char *expr = "  $a + {b}*\"c$d\"  ";
    ASSERT_EQ(Jix_ParseExpr(nullptr, expr, -1, &parse), JIX_OK);
    std::vector<std::pair<int, std::string>> tokens;
    for (int i = 0; i < parse.numTokens; i++) {
        const Jix_Token &t = parse.tokenPtr[i];
        // Type and text are copied out here because the token array is given up before the
        // comparison.
        tokens.push_back({t.type, std::string(t.start, (size_t)t.size)});
    }
    Jix_FreeParse(&parse);
    // Parents come before their operands, left to right. "{b}" keeps its braces in the
    // sub-expression but drops them in the text token. The quoted string mixes text and a
    // variable, so a word token groups its parts, and "$d" is followed by a text token for its
    // name.
    const std::vector<std::pair<int, std::string>> expected = {
        {JIX_TOKEN_SUB_EXPR, "$a + {b}*\"c$d\""},
        {JIX_TOKEN_OPERATOR, "+"},
        {JIX_TOKEN_SUB_EXPR, "$a"},
        {JIX_TOKEN_VARIABLE, "$a"},
        {JIX_TOKEN_TEXT, "a"},
        {JIX_TOKEN_SUB_EXPR, "{b}*\"c$d\""},
        {JIX_TOKEN_OPERATOR, "*"},
        {JIX_TOKEN_SUB_EXPR, "{b}"},
        {JIX_TOKEN_TEXT, "b"},
        {JIX_TOKEN_SUB_EXPR, "\"c$d\""},
        {JIX_TOKEN_WORD, "\"c$d\""},
        {JIX_TOKEN_TEXT, "c"},
        {JIX_TOKEN_VARIABLE, "$d"},
        {JIX_TOKEN_TEXT, "d"},
    };
    EXPECT_EQ(tokens, expected);
}

TEST(ExprParse, NumbersAndRangesStopAtTheEnd) {
    /* A range of a longer buffer: nothing beyond it is read. */
    EXPECT_EQ(Tree("12345", 2), "12");
    // Cutting at 3 bytes leaves "0x1", a complete number. Reading on would give 0x1fff, so the
    // scanner must respect the length and not rely on a non-digit to stop it.
    EXPECT_EQ(Tree("0x1fff", 3), "0x1");
    EXPECT_EQ(Tree("1.5e10", 3), "1.5");
    // With 5 bytes the exponent is cut to a single digit, which still makes a valid number. With 3
    // bytes, above, the "e" itself is out of range.
    EXPECT_EQ(Tree("1.5e10", 5), "1.5e1");
    // The range holds "1+", an operator without its right operand, although the buffer goes on
    // with a 2. The digit in the expected text is parse.errorType as Tree prints it.
    EXPECT_EQ(Tree("1+2", 2), "<error 8>");
    EXPECT_EQ(Tree("[a]", 2), "<error 4>");
    // The whole text is one numeric leaf. Read as a function call it would have been printed in
    // parentheses.
    EXPECT_EQ(Tree("nan(x)+1", 6), "nan(x)");
    // This is 2^32 - 1, the largest decimal integer accepted. The next value up is rejected in the
    // Errors test.
    EXPECT_EQ(Tree("4294967295"), "4294967295");
    EXPECT_EQ(Tree("017"), "017");
    // A null pointer is allowed when the length is 0 and counts as an empty expression, which is a
    // syntax error.
    EXPECT_EQ(Tree(nullptr, 0), "<error 8>");
}

struct ErrorCase {
    const char *expr;
    int errorType;
    const char *message;
    // Expected distance of parse.term from the start of expr.
    int termOffset; /* -1: not checked */
};

TEST(ExprParse, Errors) {
    // For syntax errors the offset is where parsing could not go on: 3, the end of the text, for
    // "1 +", and 1 for "09", where the 9 cannot continue an octal number. For a number out of
    // range it is the number's first byte (4 in "1 + 4294967296"), and for "[foo" it is the
    // opening bracket.
    const ErrorCase cases[] = {
        {"1 +", JIX_PARSE_SYNTAX, "syntax error in expression \"1 +\"", 3},
        {"", JIX_PARSE_SYNTAX, "syntax error in expression \"\"", 0},
        {"09", JIX_PARSE_SYNTAX, "syntax error in expression \"09\"", 1},
        {"1 = 2", JIX_PARSE_SYNTAX, "syntax error in expression \"1 = 2\"", 2},
        {"1 ? 2", JIX_PARSE_SYNTAX, "syntax error in expression \"1 ? 2\"", 5},
        {"(1", JIX_PARSE_SYNTAX, "syntax error in expression \"(1\"", 2},
        {"1)", JIX_PARSE_SYNTAX, "syntax error in expression \"1)\"", 1},
        {"sin", JIX_PARSE_SYNTAX, "syntax error in expression \"sin\"", 3},
        {"f(1 2)", JIX_PARSE_SYNTAX, "syntax error in expression \"f(1 2)\"",
         4},
        {"1 @ 2", JIX_PARSE_SYNTAX, "syntax error in expression \"1 @ 2\"", 2},
        {"0x1ffffffff", JIX_PARSE_BAD_NUMBER,
         "integer value too large to represent", 0},
        {"1 + 4294967296", JIX_PARSE_BAD_NUMBER,
         "integer value too large to represent", 4},
        {"1e999", JIX_PARSE_BAD_NUMBER,
         "floating-point value too large to represent", 0},
        {"2*1e-999", JIX_PARSE_BAD_NUMBER,
         "floating-point value too small to represent", 2},
        {"[foo", JIX_PARSE_MISSING_BRACKET, "missing close-bracket", 0},
        {"1 + {abc", JIX_PARSE_MISSING_BRACE, "missing close-brace", -1},
        {"\"abc", JIX_PARSE_MISSING_QUOTE, "missing \"", -1},
        {"${abc", JIX_PARSE_MISSING_VAR_BRACE,
         "missing close-brace for variable name", -1},
    };
    Jix_Interp *interp = Jix_CreateInterp();
    for (const ErrorCase &c : cases) {
        // One interpreter serves all cases, so the last message has to go before the next one is
        // compared.
        Jix_ResetResult(interp);
        Jix_Parse parse;
        ASSERT_EQ(Jix_ParseExpr(interp, c.expr, -1, &parse), JIX_ERROR)
            << c.expr;
        EXPECT_EQ(parse.errorType, c.errorType) << c.expr;
        EXPECT_EQ(std::string(Jix_GetStringResult(interp)), c.message)
            << c.expr;
        if (c.termOffset >= 0) {
            EXPECT_EQ(parse.term - c.expr, c.termOffset) << c.expr;
        }
        /* The tokens are already released: freeing again is harmless. */
        EXPECT_EQ(parse.tokenPtr, parse.staticTokens);
        Jix_FreeParse(&parse);

        /* Without an interpreter: the same kind and place, no message. */
        Jix_ResetResult(interp);
        // The result was reset just before, so an empty string afterwards shows that the parser
        // had nowhere to report to and left this interpreter untouched.
        ASSERT_EQ(Jix_ParseExpr(nullptr, c.expr, -1, &parse), JIX_ERROR);
        EXPECT_EQ(parse.errorType, c.errorType) << c.expr;
        EXPECT_EQ(std::string(Jix_GetStringResult(interp)), "");
    }
    Jix_DeleteInterp(interp);
}

TEST_F(InterpTest, ExprParseErrorDetails) {
    Jix_Parse parse;
    ASSERT_EQ(Jix_ParseExpr(interp, "1 + 0x100000000", -1, &parse),
              JIX_ERROR);
    // Range errors set the errorCode variable as well as the message, in the same form as
    // evaluation errors.
    EXPECT_EQ(Var("errorCode"),
              "ARITH IOVERFLOW {integer value too large to represent}");
    ASSERT_EQ(Jix_ParseExpr(interp, "$a + [list", -1, &parse), JIX_ERROR);
    // The text ended inside an open bracket, so more input could still complete it; incomplete
    // lets a caller tell that from a plain mistake.
    EXPECT_TRUE(parse.incomplete);

    /* Only the first 60 bytes of a long expression are quoted. */
    std::string expr;
    // 35 pairs make 70 bytes, enough to pass the 60-byte quoting limit, and the trailing "+" makes
    // the expression invalid.
    for (int i = 0; i < 35; i++) {
        expr += "1+";
    }
    Jix_ResetResult(interp);
    ASSERT_EQ(Jix_ParseExpr(interp, expr.c_str(), -1, &parse), JIX_ERROR);
    EXPECT_EQ(Result(),
              "syntax error in expression \"" + expr.substr(0, 60) + "\"");

    /* Embedded NUL: a syntax error quoting the text up to it. */
    Jix_ResetResult(interp);
    // The explicit length 4 counts "1", the NUL, "+" and "2". With -1 the text would end at the
    // NUL and "1" would parse without error.
    ASSERT_EQ(Jix_ParseExpr(interp, "1\0+2", 4, &parse), JIX_ERROR);
    EXPECT_EQ(Result(), "syntax error in expression \"1\"");
}

TEST_F(InterpTest, ExprParseDeepNestingFailsCleanly) {
    // n is initialised with a constant and is read only by value, so the lambdas below may use it
    // without a capture. A value known only at run time would need one.
    const int n = 100000;
    // The four strings nest through parentheses, unary operators, the middle operand of a
    // conditional, and function arguments. Any of these could exhaust the C stack if the parser
    // recursed without a bound.
    const std::string cases[] = {
        std::string(n, '(') + "1" + std::string(n, ')'),
        std::string(n, '-') + "1",
        "1" + [] {
            std::string s;
            for (int i = 0; i < n; i++) {
                // All the "?1" parts come first and the ":1" parts after, so conditionals nest in
                // the middle operand: with n = 2 the text is "1?1?1:1:1".
                s += "?1";
            }
            for (int i = 0; i < n; i++) {
                s += ":1";
            }
            return s;
        }(),
        [] {
            std::string s;
            for (int i = 0; i < n; i++) {
                s += "f(";
            }
            return s + "1" + std::string(n, ')');
        }(),
    };
    for (const std::string &expr : cases) {
        Jix_ResetResult(interp);
        Jix_Parse parse;
        ASSERT_EQ(Jix_ParseExpr(interp, expr.c_str(), -1, &parse), JIX_ERROR);
        // The kind is the ordinary syntax error; the message is what sets excessive depth apart.
        EXPECT_EQ(parse.errorType, JIX_PARSE_SYNTAX);
        EXPECT_EQ(Result(), "too many nested subexpressions");
    }
    /* Moderate nesting is fine. */
    std::string ok = std::string(500, '(') + "1" + std::string(500, ')');
    EXPECT_EQ(Tree(ok.c_str()), "1");
}

TEST(ExprParse, LongChainsAreLinear) {
    // A left-associative chain also gives a tree 200000 levels deep, but it must not hit the
    // nesting bound that parentheses do. DumpSubExpr would recurse that deep, so the tokens are
    // checked directly here.
    std::string expr = "1";
    for (int i = 0; i < 200000; i++) {
        expr += "+1";
    }
    Jix_Parse parse;
    ASSERT_EQ(Jix_ParseExpr(nullptr, expr.c_str(), -1, &parse), JIX_OK);
    // Each of the 200000 operators takes a sub-expression and an operator token, and each of the
    // 200001 operands a sub-expression and a text token: 800002 in all.
    EXPECT_EQ(parse.numTokens, 2 * 200000 + 2 * 200001);
    EXPECT_EQ(parse.tokenPtr[0].numComponents, parse.numTokens - 1);
    EXPECT_EQ(parse.tokenPtr[0].size, (int)expr.size());
    /* The innermost pair covers "1+1". */
    const Jix_Token &inner = parse.tokenPtr[2 * 199999];
    EXPECT_EQ(std::string(inner.start, (size_t)inner.size), "1+1");
    // One operator token plus two tokens for either operand.
    EXPECT_EQ(inner.numComponents, 5);
    // inner refers into the token array, so this has to stay after its last use.
    Jix_FreeParse(&parse);
}

/* ------------------------------------------------------------------------
 * Compiled code.
 */

class ExprCompileTest : public InterpTest {
  protected:
    /* Compiles expr and returns its instructions (opcode and operand). */
    std::string Code(const char *expr) {
        CompileEnv env;
        JixInitCompileEnv(interp, &env, expr, -1);
        std::string out;
        if (JixCompileExpr(interp, expr, -1, &env) != JIX_OK) {
            out = "error: " + Result();
        } else {
            const InstructionDesc *table = JixGetInstructionTable();
            for (unsigned char *pc = env.codeStart; pc < env.codeNext;) {
                const InstructionDesc &desc = table[*pc];
                if (!out.empty()) {
                    out += "; ";
                }
                out += desc.name;
                if (desc.numOperands > 0) {
                    int operand = desc.opTypes[0] == OPERAND_INT1
                                      ? JixGetInt1AtPtr(pc + 1)
                                  : desc.opTypes[0] == OPERAND_UINT1
                                      ? (int)JixGetUInt1AtPtr(pc + 1)
                                      : JixGetInt4AtPtr(pc + 1);
                    out += " ";
                    out += std::to_string(operand);
                }
                pc += desc.numBytes;
            }
            depth = env.maxStackDepth;
            justVar = env.exprIsJustVarRef;
            comparison = env.exprIsComparison;
        }
        for (int i = 0; i < env.literalArrayNext; i++) {
            JixReleaseLiteral(interp, env.literalArrayPtr[i].objPtr);
        }
        if (env.localLitTable.buckets != env.localLitTable.staticBuckets) {
            ckfree(reinterpret_cast<char *>(env.localLitTable.buckets));
        }
        JixFreeCompileEnv(&env);
        return out;
    }

    // Set by a successful Code call: the greatest stack depth, then the two flags that describe
    // the expression as a whole.
    int depth = 0;
    int justVar = 0;
    int comparison = 0;
};

// Math function that adds two arguments of either kind. The type field says which value field is
// valid; two integers stay an integer, and one double makes the sum a double, so 2 and 0.5 give
// 2.5.
static int AddProc(ClientData, Jix_Interp *, Jix_MathValue *args,
                   Jix_MathValue *resultPtr) {
    if (args[0].type == JIX_MATH_INT && args[1].type == JIX_MATH_INT) {
        resultPtr->type = JIX_MATH_INT;
        /* Wraps like the language's integers, without overflowing. */
        resultPtr->intValue = (long)((unsigned long)args[0].intValue +
                                     (unsigned long)args[1].intValue);
    } else {
        resultPtr->type = JIX_MATH_DOUBLE;
        resultPtr->doubleValue =
            (args[0].type == JIX_MATH_INT ? (double)args[0].intValue
                                          : args[0].doubleValue) +
            (args[1].type == JIX_MATH_INT ? (double)args[1].intValue
                                          : args[1].doubleValue);
    }
    return JIX_OK;
}

TEST_F(ExprCompileTest, CodeShapes) {
    // The function is registered before compiling because an unknown name is a compile error.
    const int either[2] = {JIX_MATH_EITHER, JIX_MATH_EITHER};
    Jix_CreateMathFunc(interp, "f", 2, either, AddProc, nullptr);
    // Jump operands count from the jump's own first byte. In "1 && 2" push and jump take 2 bytes,
    // so jumpTrue1 6 at byte 2 goes to byte 8, which pushes 1, and jump1 4 at byte 6 goes to the
    // dup at byte 10. The first operand is thus turned into 0 or 1. If it is 0, jumpFalse1 5 at
    // byte 11 goes to byte 16, the end, leaving the copy as the result.
    struct {
        const char *expr;
        // push1 takes a literal index, not a value, and equal texts share one: in "1 && 2" index 0
        // serves both as the operand and as the true value. A registered function's name is pushed
        // first and counted, so "f(1,2)" ends in callFunc1 3. tryCvtToNumeric follows plain values
        // and calls, but not arithmetic or logical operators.
        const char *code;
        // "1+2*3" has all three operands on the stack before mult runs, so 3. "1-2-3" subtracts
        // after the second push and needs 2. The branches of a conditional do not add up, since
        // one of them runs.
        int depth;
    } cases[] = {
        {"7", "push1 0; tryCvtToNumeric", 1},
        {"1+2*3", "push1 0; push1 1; push1 2; mult; add", 3},
        {"1-2-3", "push1 0; push1 1; sub; push1 2; sub", 2},
        {"-1", "push1 0; uminus", 1},
        {"+1", "push1 0; uplus", 1},
        {"!~1", "push1 0; bitnot; not", 1},
        {"sin(1)", "push1 0; callBuiltinFunc1 14; tryCvtToNumeric", 1},
        {"rand()", "callBuiltinFunc1 22; tryCvtToNumeric", 1},
        {"atan2(1,2)", "push1 0; push1 1; callBuiltinFunc1 3; tryCvtToNumeric",
         2},
        {"f(1,2)", "push1 0; push1 1; push1 2; callFunc1 3; tryCvtToNumeric",
         3},
        {"1 && 2",
         "push1 0; jumpTrue1 6; push1 1; jump1 4; push1 0; dup; jumpFalse1 "
         "5; push1 2; land",
         2},
        {"0 || 2",
         "push1 0; jumpTrue1 6; push1 0; jump1 4; push1 1; dup; jumpTrue1 5; "
         "push1 2; lor",
         2},
        {"1 ? 2 : 3",
         "push1 0; jumpFalse1 7; push1 1; tryCvtToNumeric; jump1 5; push1 2; "
         "tryCvtToNumeric",
         1},
        {"1 ? 2+3 : 4",
         "push1 0; jumpFalse1 9; push1 1; push1 2; add; jump1 5; push1 3; "
         "tryCvtToNumeric",
         2},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Code(c.expr), c.code) << c.expr;
        // depth was set by the Code call on the line above, so the order of the two checks
        // matters.
        EXPECT_EQ(depth, c.depth) << c.expr;
    }
}

TEST_F(ExprCompileTest, FlagsForExprWords) {
    // Only compilation happens, so the variables need not exist. The flags describe the outermost
    // construct: a comparison inside an addition or in a branch of a conditional does not count.
    Code("$a");
    EXPECT_TRUE(justVar);
    EXPECT_FALSE(comparison);
    Code("$a + 1");
    EXPECT_FALSE(justVar);
    EXPECT_FALSE(comparison);
    Code("$a == $b");
    EXPECT_FALSE(justVar);
    EXPECT_TRUE(comparison);
    Code("($a < 1) + 1");
    EXPECT_FALSE(comparison);
    Code("$a ? $b : $c < 1");
    EXPECT_FALSE(comparison);
}

TEST_F(ExprCompileTest, LongJumpsGrow) {
    /* A second operand longer than 127 bytes makes the last jump long. */
    std::string expr = "$x || (";
    for (int i = 0; i < 100; i++) {
        expr += "1+";
    }
    expr += "1)";
    std::string code = Code(expr.c_str());
    EXPECT_NE(code.find("jumpTrue4 "), std::string::npos) << code;
    // The first one-byte jumpTrue must still be the hop of 6 that turns the left operand into 0 or
    // 1; widening the later jump must not change it.
    EXPECT_EQ(code.find("jumpTrue1 6; "), code.find("jumpTrue1"));
}

TEST_F(ExprCompileTest, CompileErrors) {
    // Argument counts and function names are checked while compiling, so these fail without
    // anything being evaluated.
    const struct {
        const char *expr;
        const char *message;
    } cases[] = {
        {"sin()", "too few arguments for math function"},
        {"sin(1,2)", "too many arguments for math function"},
        {"rand(1)", "too many arguments for math function"},
        {"nosuch(1)", "unknown math function \"nosuch\""},
        {"1 +* 2", "syntax error in expression \"1 +* 2\""},
        {"(((", "syntax error in expression \"(((\""},
    };
    for (const auto &c : cases) {
        Jix_ResetResult(interp);
        EXPECT_EQ(Code(c.expr), std::string("error: ") + c.message)
            << c.expr;
    }
}

/* ------------------------------------------------------------------------
 * Evaluation.
 */

class ExprEvalTest : public InterpTest {
  protected:
    /* The value of expr, or "error: " and the message. */
    std::string Eval(const std::string &expr) {
        // The expression object is kept alive by a reference of our own during the call. The
        // result arrives with a reference that the caller owns, so it is released here without a
        // matching increment.
        Jix_Obj *exprPtr = Jix_NewStringObj(expr.data(), (int)expr.size());
        Jix_IncrRefCount(exprPtr);
        Jix_Obj *resultPtr = nullptr;
        std::string out;
        if (Jix_ExprObj(interp, exprPtr, &resultPtr) == JIX_OK) {
            out = Str(resultPtr);
            // Recorded before the result is released. An object without a type gives an empty
            // string, and a failed evaluation leaves the previous type in place.
            type = resultPtr->typePtr != nullptr ? resultPtr->typePtr->name
                                                 : "";
            Jix_DecrRefCount(resultPtr);
        } else {
            out = "error: " + Result();
        }
        Jix_DecrRefCount(exprPtr);
        return out;
    }
    std::string type;
};

// result is the expected value in the Values test and the expected message in the Errors test.
struct EvalCase {
    const char *expr;
    const char *result;
};

// Besides arithmetic, the cases pin down that skipped operands are not run, as "0 && [nosuch]"
// would otherwise fail. Strings that look like numbers compare as numbers: "10" < "9" is 0, where
// a text comparison would give 1.
TEST_F(ExprEvalTest, Values) {
    // Integer division rounds down and the remainder takes the divisor's sign: -7/2 is -4, and
    // 7%-2 is -1 because 7 = (-2)*(-4) - 1. Integers are 32 bits wide and wrap, so 4294967295
    // reads as -1, and a shift by 33 acts as a shift by 1. Octal 010 is 8, giving 24 with 0x10.
    // Halves round away from zero.
    const EvalCase cases[] = {
        {"1+2*3", "7"},
        {"(1+2)*3", "9"},
        {"7/2", "3"},
        {"-7/2", "-4"},
        {"7%-2", "-1"},
        {"2147483647 + 1", "-2147483648"},
        {"0x10 + 010", "24"},
        {"4294967295", "-1"},
        {"1 << 33", "2"},
        {" 12 ", "12"},
        {"1.5 + 1", "2.5"},
        {"1/3.0", "0.333333333333"},
        {"1e20 * 10", "1e+021"},
        {"2.0", "2.0"},
        {"1 && 0", "0"},
        {"0 || 5", "1"},
        {"5 && 7", "1"},
        {"0 && [nosuch]", "0"},
        {"1 || [nosuch]", "1"},
        {"1 ? 2 : [nosuch]", "2"},
        {"0 ? [nosuch] : 3", "3"},
        {"0 ? 1 : 0 ? 2 : 3", "3"},
        {"{abc} < {abd}", "1"},
        {"\"10\" < \"9\"", "0"},
        {"1.0 == 1", "1"},
        {"{yes} && {off}", "0"},
        {"{ 0x10 }", "16"},
        {"{abc}", "abc"},
        {"\"a\\tb\"", "a\tb"},
        {"\"\\x41\"", "A"},
        {"1 ? \"a\" : \"b\"", "a"},
        {"sqrt(4)", "2.0"},
        {"sin(0)", "0.0"},
        {"pow(2, 10)", "1024.0"},
        {"fmod(7, 3)", "1.0"},
        {"hypot(3, 4)", "5.0"},
        {"atan2(0, 1)", "0.0"},
        {"exp(0) + log(1) + log10(1)", "1.0"},
        {"floor(-1.5) + ceil(1.5)", "0.0"},
        {"exp(-1000)", "0.0"},
        {"abs(-3)", "3"},
        {"abs(-3.5)", "3.5"},
        {"abs(0)", "0"},
        {"double(3)", "3.0"},
        {"double(\"7\")", "7.0"},
        {"int(2.7)", "2"},
        {"int(-2.7)", "-2"},
        {"int(7)", "7"},
        {"int(-2147483648.0)", "-2147483648"},
        {"round(2.5)", "3"},
        {"round(-2.5)", "-3"},
        {"round(2.4)", "2"},
        {"round(-7)", "-7"},
        {"round(2147483647.4)", "2147483647"},
    };
    for (const EvalCase &c : cases) {
        // Results are compared as text, so 2.0 and 2 are different answers and sqrt(4) must stay
        // floating-point. Exponents have three digits, as in 1e+021. A computed underflow such as
        // exp(-1000) is a plain 0.0, although a literal that is too small is an error.
        EXPECT_EQ(Eval(c.expr), c.result) << c.expr;
    }
}

TEST_F(ExprEvalTest, Errors) {
    // Results that are not a number report a domain error and infinite ones an overflow, which is
    // why log(-1) and log(0) differ. The integer limits apply after rounding: 2147483647.5 rounds
    // to 2147483648 and fails, while 2147483647.4 in the Values test fits. abs(-2147483648) has no
    // positive counterpart in 32 bits.
    const EvalCase cases[] = {
        {"1/0", "divide by zero"},
        {"1 + {abc}", "can't use non-numeric string as operand of \"+\""},
        {"sqrt(-1)", "domain error: argument not in valid range"},
        {"log(-1)", "domain error: argument not in valid range"},
        {"acos(2)", "domain error: argument not in valid range"},
        {"fmod(1, 0)", "domain error: argument not in valid range"},
        {"exp(1000)", "floating-point value too large to represent"},
        {"log(0)", "floating-point value too large to represent"},
        {"log10(0)", "floating-point value too large to represent"},
        {"pow(0, -1)", "floating-point value too large to represent"},
        {"pow(10, 400)", "floating-point value too large to represent"},
        {"sin({x})", "argument to math function didn't have numeric value"},
        {"atan2(1, {})", "argument to math function didn't have numeric value"},
        {"int({a})", "argument to math function didn't have numeric value"},
        {"int(3e9)", "integer value too large to represent"},
        {"int(-2147483649.0)", "integer value too large to represent"},
        {"round(2147483647.5)", "integer value too large to represent"},
        {"round(-2147483648.5)", "integer value too large to represent"},
        {"abs(-2147483648)", "integer value too large to represent"},
        {"srand(1.5)", "can't use floating-point value as argument to srand"},
        {"srand({abc})", "can't use non-numeric string as argument to srand"},
        {"srand(double(2))",
         "can't use floating-point value as argument to srand"},
        {"sin()", "too few arguments for math function"},
        {"nosuch(1)", "unknown math function \"nosuch\""},
        {"1 +", "syntax error in expression \"1 +\""},
        {"0x1ffffffff", "integer value too large to represent"},
        {"1e999", "floating-point value too large to represent"},
        {"[nosuch]", "invalid command name \"nosuch\""},
    };
    for (const EvalCase &c : cases) {
        EXPECT_EQ(Eval(c.expr), std::string("error: ") + c.result) << c.expr;
    }
}

TEST_F(ExprEvalTest, ErrorCodes) {
    // The returned text is ignored here; what counts is the errorCode list of class, kind and
    // message that the failure leaves behind.
    Eval("sqrt(-1)");
    EXPECT_EQ(Var("errorCode"),
              "ARITH DOMAIN {domain error: argument not in valid range}");
    Eval("exp(1000)");
    EXPECT_EQ(Var("errorCode"),
              "ARITH OVERFLOW {floating-point value too large to represent}");
    Eval("int(3e9)");
    EXPECT_EQ(Var("errorCode"),
              "ARITH IOVERFLOW {integer value too large to represent}");
    Eval("1/0");
    EXPECT_EQ(Var("errorCode"), "ARITH DIVZERO {divide by zero}");
}

TEST_F(ExprEvalTest, ResultTypes) {
    EXPECT_EQ(Eval("1"), "1");
    EXPECT_EQ(type, "int");
    // The braced operand starts as a string with blanks. Conversion to an integer replaces it, so
    // its text comes back without them.
    EXPECT_EQ(Eval("{ 12 }"), "12");
    EXPECT_EQ(type, "int");
    EXPECT_EQ(Eval("{1.5}"), "1.5");
    EXPECT_EQ(type, "double");
    EXPECT_EQ(Eval("int(2.5)"), "2");
    EXPECT_EQ(type, "int");
    EXPECT_EQ(Eval("double(2)"), "2.0");
    EXPECT_EQ(type, "double");
}

TEST_F(ExprEvalTest, LeavesTheResultAlone) {
    // The value is handed back through a separate object, so a result that was already in the
    // interpreter must survive a successful evaluation.
    Jix_SetResult(interp, const_cast<char *>("before"), JIX_STATIC);
    EXPECT_EQ(Eval("2+3"), "5");
    EXPECT_EQ(Result(), "before");
    /* And a failure leaves only its own message. */
    EXPECT_EQ(Eval("1 +"), "error: syntax error in expression \"1 +\"");
}

TEST_F(ExprEvalTest, CompiledOnceAndReused) {
    Jix_Obj *exprPtr = Jix_NewStringObj("3*4", -1);
    Jix_IncrRefCount(exprPtr);
    Jix_Obj *resultPtr;
    ASSERT_EQ(Jix_ExprObj(interp, exprPtr, &resultPtr), JIX_OK);
    Jix_DecrRefCount(resultPtr);
    // The compiled form is cached in the expression object itself by changing its type.
    ASSERT_EQ(exprPtr->typePtr, Jix_GetObjType("bytecode"));
    ByteCode *codePtr = JixByteCodeOf(exprPtr);
    ASSERT_EQ(Jix_ExprObj(interp, exprPtr, &resultPtr), JIX_OK);
    EXPECT_EQ(Str(resultPtr), "12");
    Jix_DecrRefCount(resultPtr);
    // The same ByteCode pointer after a second evaluation shows that the cached code was run and
    // not compiled anew.
    EXPECT_EQ(JixByteCodeOf(exprPtr), codePtr);
    Jix_DecrRefCount(exprPtr);

    /* The fast answers need no compilation. */
    const char *fast[][2] = {{"0", "0"}, {"1", "1"}, {"!0", "1"}, {"!1", "0"}};
    for (const auto &f : fast) {
        Jix_Obj *objPtr = Jix_NewStringObj(f[0], -1);
        Jix_IncrRefCount(objPtr);
        ASSERT_EQ(Jix_ExprObj(interp, objPtr, &resultPtr), JIX_OK);
        EXPECT_EQ(Str(resultPtr), f[1]);
        EXPECT_EQ(resultPtr->typePtr, Jix_GetObjType("int"));
        // Had the expression been compiled, the object would now have the bytecode type, as in the
        // first half of the test.
        EXPECT_NE(objPtr->typePtr, Jix_GetObjType("bytecode"));
        Jix_DecrRefCount(resultPtr);
        Jix_DecrRefCount(objPtr);
    }
}

TEST_F(ExprEvalTest, RandomSequences) {
    std::string first = Eval("srand(1)");
    std::string second = Eval("rand()");
    // The state is multiplied by 16807 modulo 2147483647 and divided by that modulus. Seed 1 gives
    // 16807/2147483647, and the next step 16807 * 16807 = 282475249 over the same modulus, about
    // 0.1315.
    EXPECT_EQ(first, "7.82636925943e-006");
    EXPECT_EQ(second, "0.131537788143");
    Jix_Interp *other = Jix_CreateInterp();
    // The operands are evaluated left to right, so srand sets the seed and yields the first value
    // before rand takes the second.
    Jix_Obj *objPtr = Jix_NewStringObj("srand(1) + rand()", -1);
    Jix_IncrRefCount(objPtr);
    Jix_Obj *resultPtr;
    ASSERT_EQ(Jix_ExprObj(other, objPtr, &resultPtr), JIX_OK);
    double sum;
    ASSERT_EQ(Jix_GetDoubleFromObj(nullptr, resultPtr, &sum), JIX_OK);
    EXPECT_DOUBLE_EQ(sum, (16807.0 + 282475249.0) / 2147483647.0);
    Jix_DecrRefCount(resultPtr);
    Jix_DecrRefCount(objPtr);
    Jix_DeleteInterp(other);

    /* Unseeded values lie in the open interval. */
    for (int i = 0; i < 100; i++) {
        double value;
        ASSERT_EQ(Jix_ExprDouble(interp, "rand()", &value), JIX_OK);
        // Both bounds are strict: the state stays between 1 and the modulus less 1, so the
        // quotient reaches neither end.
        EXPECT_GT(value, 0.0);
        EXPECT_LT(value, 1.0);
    }
    /* A zero seed does not stick. */
    EXPECT_NE(Eval("srand(0)"), "0.0");
}

/* ------------------------------------------------------------------------
 * Registered functions.
 */

static int ArgKindsProc(ClientData clientData, Jix_Interp *,
                        Jix_MathValue *args, Jix_MathValue *resultPtr) {
    /* Reports what it received: kind of the first argument * 10 + value. */
    auto *calls = static_cast<int *>(clientData);
    ++*calls;
    resultPtr->type = JIX_MATH_DOUBLE;
    resultPtr->doubleValue =
        args[0].type == JIX_MATH_INT ? 100.0 + (double)args[0].intValue
                                     : 200.0 + args[0].doubleValue;
    return JIX_OK;
}

// Leaves its own message and fails, to show that the evaluator passes a function's error on
// unchanged.
static int FailingProc(ClientData, Jix_Interp *interp, Jix_MathValue *,
                       Jix_MathValue *) {
    Jix_SetResult(interp, const_cast<char *>("custom failure"), JIX_STATIC);
    return JIX_ERROR;
}

// Reports success with an infinite value, so the range check has to come from the code that called
// it.
static int InfiniteProc(ClientData, Jix_Interp *, Jix_MathValue *,
                        Jix_MathValue *resultPtr) {
    resultPtr->type = JIX_MATH_DOUBLE;
    resultPtr->doubleValue = HUGE_VAL;
    return JIX_OK;
}

TEST_F(ExprEvalTest, RegisteredFunctions) {
    int calls = 0;
    const int kInt[1] = {JIX_MATH_INT};
    const int kDouble[1] = {JIX_MATH_DOUBLE};
    const int kEither[2] = {JIX_MATH_EITHER, JIX_MATH_EITHER};
    Jix_CreateMathFunc(interp, "asint", 1, kInt, ArgKindsProc, &calls);
    Jix_CreateMathFunc(interp, "asdouble", 1, kDouble, ArgKindsProc, &calls);
    Jix_CreateMathFunc(interp, "add", 2, kEither, AddProc, nullptr);
    // With no arguments there are no kinds to describe, so the array may be null.
    Jix_CreateMathFunc(interp, "fails", 0, nullptr, FailingProc, nullptr);
    Jix_CreateMathFunc(interp, "huge", 0, nullptr, InfiniteProc, nullptr);

    // The argument is converted to the declared kind before the call: 2.9 is cut to 2, giving
    // 102.0, and -2.9 below to -2, giving 98.0.
    EXPECT_EQ(Eval("asint(2.9)"), "102.0");
    EXPECT_EQ(Eval("asint(-2.9)"), "98.0");
    EXPECT_EQ(Eval("asdouble(3)"), "203.0");
    // A braced string with blanks and a hex number is accepted as numeric: 16.0, so 216.0.
    EXPECT_EQ(Eval("asdouble({ 0x10 })"), "216.0");
    // One call for each of the four evaluations above; this must stay ahead of further uses of
    // asint and asdouble.
    EXPECT_EQ(calls, 4);
    EXPECT_EQ(Eval("add(2, 3)"), "5");
    EXPECT_EQ(type, "int");
    EXPECT_EQ(Eval("add(2, 0.5)"), "2.5");
    EXPECT_EQ(Eval("add(2147483647, 1)"), "-2147483648");
    // Accepting either kind still demands a number, so this fails in argument conversion, before
    // AddProc runs.
    EXPECT_EQ(Eval("add(1, {x})"),
              "error: argument to math function didn't have numeric value");
    EXPECT_EQ(Eval("add(1)"), "error: too few arguments for math function");
    EXPECT_EQ(Eval("asint(1e10)"),
              "error: integer value too large to represent");
    EXPECT_EQ(Eval("fails() + 1"), "error: custom failure");
    EXPECT_EQ(Eval("huge()"),
              "error: floating-point value too large to represent");
}

// The cached code calls the built-in sine by index, so registering a new "sin" must make that code
// stale. Otherwise the second evaluation of the same object would still give 0.8414.
TEST_F(ExprEvalTest, RedefiningABuiltinRecompiles) {
    Jix_Obj *exprPtr = Jix_NewStringObj("sin(1)", -1);
    Jix_IncrRefCount(exprPtr);
    Jix_Obj *resultPtr;
    ASSERT_EQ(Jix_ExprObj(interp, exprPtr, &resultPtr), JIX_OK);
    EXPECT_EQ(Str(resultPtr), "0.841470984808");
    Jix_DecrRefCount(resultPtr);

    int calls = 0;
    const int kDouble[1] = {JIX_MATH_DOUBLE};
    Jix_CreateMathFunc(interp, "sin", 1, kDouble, ArgKindsProc, &calls);
    ASSERT_EQ(Jix_ExprObj(interp, exprPtr, &resultPtr), JIX_OK);
    // 200 for a double argument plus its value 1, from ArgKindsProc.
    EXPECT_EQ(Str(resultPtr), "201.0");
    EXPECT_EQ(calls, 1);
    Jix_DecrRefCount(resultPtr);
    Jix_DecrRefCount(exprPtr);
}

TEST_F(InterpTest, BuiltinMathFunctionsAreRegisteredInTableOrder) {
    /* Compiled code names built-ins by these indices. */
    const char *names[] = {"acos",  "asin",  "atan",  "atan2", "ceil",
                           "cos",   "cosh",  "exp",   "floor", "fmod",
                           "hypot", "log",   "log10", "pow",   "sin",
                           "sinh",  "sqrt",  "tan",   "tanh",  "abs",
                           "double", "int",  "rand",  "round", "srand"};
    // Parallel to names: entry i is the argument count of names[i], so both lists must be changed
    // together.
    const int numArgs[] = {1, 1, 1, 2, 1, 1, 1, 1, 1, 2, 2, 1, 1,
                           2, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1};
    // The function table is internal, so the public handle is cast to the full structure to reach
    // it.
    Interp *iPtr = reinterpret_cast<Interp *>(interp);
    EXPECT_EQ(iPtr->mathFuncs.numEntries, 25);
    for (int i = 0; i < 25; i++) {
        Jix_HashEntry *hPtr = Jix_FindHashEntry(&iPtr->mathFuncs, names[i]);
        ASSERT_NE(hPtr, nullptr) << names[i];
        auto *mathFuncPtr = static_cast<MathFunc *>(Jix_GetHashValue(hPtr));
        // The position in names is the operand seen in compiled code: 3 for atan2, 14 for sin and
        // 22 for rand in the CodeShapes test. Reordering the built-ins would break that match.
        EXPECT_EQ(mathFuncPtr->builtinFuncIndex, i) << names[i];
        EXPECT_EQ(mathFuncPtr->numArgs, numArgs[i]) << names[i];
    }
}

/* ------------------------------------------------------------------------
 * Typed wrappers and the expr command.
 */

TEST_F(InterpTest, TypedWrappers) {
    // The starting values are unlike any expected answer, so a wrapper that succeeds without
    // storing anything is noticed.
    long l = 99;
    double d = 99.0;
    int b = 99;
    // An empty string counts as 0 here, although the parser itself rejects it as a syntax error.
    EXPECT_EQ(Jix_ExprLong(interp, "", &l), JIX_OK);
    EXPECT_EQ(l, 0);
    // Doubles are cut toward zero, so 3.9 gives 3 and -3.9 gives -3, unlike integer division,
    // which rounds down.
    EXPECT_EQ(Jix_ExprLong(interp, "3.9", &l), JIX_OK);
    EXPECT_EQ(l, 3);
    EXPECT_EQ(Jix_ExprLong(interp, "-3.9", &l), JIX_OK);
    EXPECT_EQ(l, -3);
    EXPECT_EQ(Jix_ExprLong(interp, "{abc}", &l), JIX_ERROR);
    EXPECT_EQ(Result(), "expression didn't have numeric value");
    EXPECT_EQ(Jix_ExprDouble(interp, "1/4.0", &d), JIX_OK);
    EXPECT_EQ(d, 0.25);
    EXPECT_EQ(Jix_ExprBoolean(interp, "{yes}", &b), JIX_OK);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(Jix_ExprBoolean(interp, "0.0", &b), JIX_OK);
    EXPECT_EQ(b, 0);
    // This wrapper has no output argument: the value becomes the interpreter's result, the same
    // place an error message would go.
    EXPECT_EQ(Jix_ExprString(interp, "1.0/8"), JIX_OK);
    EXPECT_EQ(Result(), "0.125");
    EXPECT_EQ(Jix_ExprString(interp, "1 +"), JIX_ERROR);
    EXPECT_EQ(Result(), "syntax error in expression \"1 +\"");
}

TEST_F(InterpTest, ExprCommand) {
    // The cases share one interpreter and run in order: "expr {[set a]}" reads the 4 stored by
    // earlier ones. Several arguments are joined with spaces before parsing, so "1 +" in b
    // followed by 2 becomes "1 + 2".
    const struct {
        const char *script;
        int code;
        const char *result;
    } cases[] = {
        {"expr 1 + 2", JIX_OK, "3"},
        {"expr {1 + 2}", JIX_OK, "3"},
        {"set a 4; expr {$a * $a}", JIX_OK, "16"},
        {"set a 4; expr $a * $a", JIX_OK, "16"},
        {"set b {1 +}; expr $b 2", JIX_OK, "3"},
        {"expr", JIX_ERROR, "wrong # args: should be \"expr arg ?arg ...?\""},
        {"expr {1 +}", JIX_ERROR, "syntax error in expression \"1 +\""},
        {"expr {2 *}", JIX_ERROR, "syntax error in expression \"2 *\""},
        {"expr {[set a]}", JIX_OK, "4"},
        {"set x 5; expr {$x}", JIX_OK, "5"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Jix_Eval(interp, c.script), c.code) << c.script;
        EXPECT_EQ(Result(), c.result) << c.script;
    }
}

TEST_F(InterpTest, ExprPrecision) {
    ASSERT_EQ(Jix_Eval(interp, "expr {1/3.0}"), JIX_OK);
    EXPECT_EQ(Result(), "0.333333333333");
    // The setting controls how doubles are turned into text. It stays in force for later scripts,
    // which is why the next one puts it back to 12.
    ASSERT_EQ(Jix_Eval(interp, "set jix_precision 17; expr {1/3.0}"), JIX_OK);
    EXPECT_EQ(Result(), "0.33333333333333331");
    // The product would be 1e310, above the largest double, so it overflows although both factors
    // are valid.
    ASSERT_EQ(Jix_Eval(interp, "set jix_precision 12; expr {1e300*1e10}"),
              JIX_ERROR);
    EXPECT_EQ(Result(), "floating-point value too large to represent");
    ASSERT_EQ(Jix_Eval(interp, "expr {1e-5 * 2}"), JIX_OK);
    EXPECT_EQ(Result(), "2e-005");
}

TEST_F(InterpTest, ExprLongChainsEvaluate) {
    // A flat chain must get through parsing, compiling and execution: 1 plus 100000 further ones
    // is 100001. The same number of parentheses below is refused.
    std::string script = "expr {1";
    for (int i = 0; i < 100000; i++) {
        script += "+1";
    }
    script += "}";
    ASSERT_EQ(Jix_Eval(interp, script.c_str()), JIX_OK) << Result();
    EXPECT_EQ(Result(), "100001");

    std::string deep = "expr {" + std::string(100000, '(') + "1" +
                       std::string(100000, ')') + "}";
    EXPECT_EQ(Jix_Eval(interp, deep.c_str()), JIX_ERROR);
    EXPECT_EQ(Result(), "too many nested subexpressions");

    /* Expressions nested through command substitutions: each level is
     * compiled inside the one around it, up to a bound. */
    auto nested = [](int n) {
        std::string s;
        for (int i = 0; i < n; i++) {
            s += "expr {[";
        }
        s += "expr 1";
        for (int i = 0; i < n; i++) {
            s += "]}";
        }
        return s;
    };
    EXPECT_EQ(Jix_Eval(interp, nested(3000).c_str()), JIX_ERROR);
    EXPECT_EQ(Result(), "too many nested subexpressions");
    // This runs in the interpreter that has just refused 3000 levels, so a nesting count not
    // restored after the failure would show up here.
    EXPECT_EQ(Jix_Eval(interp, nested(50).c_str()), JIX_OK);
    EXPECT_EQ(Result(), "1");
}

} // namespace
