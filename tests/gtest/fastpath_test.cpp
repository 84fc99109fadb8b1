/*
 * fastpath_test.cpp --
 *
 *	The engine's and the procedure layer's shortcuts must be invisible:
 *	incr of a variable named at run time (one lookup instead of two),
 *	the inline check of a cached command, a procedure body that is
 *	already compiled, and a result that is already empty. Each case is
 *	one the shortcut must either handle exactly like the general path or
 *	leave to it.
 */

#include "jixtest.h"

namespace {

class FastPathTest : public ScriptTest {};

TEST_F(FastPathTest, IncrByNameMatchesTheGeneralPath) {
    RunCases({
        {"set g 5; proc f {} {global g; incr g 3; incr g}; f", JIX_OK, "9"},
        {"set g", JIX_OK, "9"},
        /* A namespace name and a qualified name, no link involved. */
        {"proc f2 {} {incr ::g -10}; f2", JIX_OK, "-1"},
        /* The value is shared with another variable: it must not change. */
        {"set h $g; f; list $g $h", JIX_OK, "3 -1"},
        /* 32-bit wraparound as on every other path. */
        {"set g 2147483647; f2; proc f3 {} {global g; incr g}; f3", JIX_OK,
         "2147483638"},
        {"set w 2147483647; proc f4 {} {global w; incr w}; f4", JIX_OK,
         "-2147483648"},
        /* Text that reads as an integer but is not yet one. */
        {"set s \" 0x10 \"; proc f5 {} {global s; incr s}; f5", JIX_OK, "17"},
    });
}

TEST_F(FastPathTest, IncrByNameLeavesOtherCasesToTheGeneralPath) {
    RunCases({
        {"proc f {} {global u; incr u}; f", JIX_ERROR,
         "can't read \"u\": no such variable"},
        {"set u abc; f", JIX_ERROR, "expected integer but got \"abc\""},
        {"set ::errorInfo", JIX_OK,
         "expected integer but got \"abc\"\n"
         "    while executing\n"
         "\"incr u\"\n"
         "    (procedure \"f\" line 1)\n"
         "    invoked from within\n"
         "\"f\""},
        {"unset u; array set u {}; f", JIX_ERROR,
         "can't read \"u\": variable is array"},
        /* Traces fire on the read and on the write. */
        {"unset u; set u 1; set log {}; proc t {n e op} {lappend ::log $op}; "
         "trace variable u rw t; f; set log",
         JIX_OK, "r w"},
        {"set u", JIX_OK, "2"},
    });
}

TEST_F(FastPathTest, CachedCommandsFollowRedefinitionRenameAndNamespace) {
    RunCases({
        {"proc f {} {return 1}; proc g {} {f}; g", JIX_OK, "1"},
        {"proc f {} {return 2}; g", JIX_OK, "2"},
        {"rename f h; g", JIX_ERROR, "invalid command name \"f\""},
        {"rename h f; g", JIX_OK, "2"},
        {"namespace eval n {proc f {} {return n}; proc g {} {f}}; n::g",
         JIX_OK, "n"},
        {"g", JIX_OK, "2"},
        {"namespace eval n {rename f {}}; n::g", JIX_OK, "2"},
    });
}

TEST_F(FastPathTest, ProcedureCallMessagesNameTheInvokedCommand) {
    RunCases({
        {"proc p {a {b 2} args} {list $a $b $args}; p 1", JIX_OK, "1 2 {}"},
        {"p 1 3 4 5", JIX_OK, "1 3 {4 5}"},
        {"p", JIX_ERROR, "no value given for parameter \"a\" to \"p\""},
        {"proc q {a} {set a}; q 1 2", JIX_ERROR,
         "called \"q\" with too many arguments"},
        {"proc e {} {\n  error boom\n}; catch e; set ::errorInfo", JIX_OK,
         "boom\n    while executing\n\"error boom\"\n"
         "    (procedure \"e\" line 2)\n    invoked from within\n\"e\""},
        /* Redefining the body compiles the new one, not the old image. */
        {"proc q {a} {expr {$a * 2}}; q 4", JIX_OK, "8"},
        {"proc q {a} {expr {$a * 3}}; q 4", JIX_OK, "12"},
        {"proc r {} {}; r", JIX_OK, ""},
    });
}

} // namespace
