/*
 * callpath_test.cpp --
 *
 *	Shortcuts on the path of procedure calls and of the commands they run
 *	must be invisible: `return` with one word handled by the dispatcher,
 *	the result reset before a command, parameters bound while the slots
 *	are made, the body run without the general evaluation, a plain name
 *	found by the engine in a procedure frame, and an increment written as
 *	"-$x". Each case is one a shortcut must handle exactly like the
 *	general path or leave to it.
 */

#include "jixtest.h"

namespace {

class CallPathTest : public ScriptTest {};

TEST_F(CallPathTest, ReturnWithOneWordMatchesTheCommand) {
    RunCases({
        {"proc f {x} {return $x}; f 7", JIX_OK, "7"},
        {"proc g {} {return}; g", JIX_OK, ""},
        /* A lone option word is the value itself. */
        {"proc h {} {return -code}; h", JIX_OK, "-code"},
        {"catch {return x} r; list [catch {return x}] $r", JIX_OK, "2 x"},
        /* Options of an earlier return do not leak into a later one. */
        {"proc e {} {return -code error -errorinfo inf -errorcode cod m}; "
         "catch e msg; list $msg $::errorInfo $::errorCode",
         JIX_OK, "m {inf\n    invoked from within\n\"e\"} cod"},
        {"proc k {} {catch {return -code error -errorcode X y}; return ok}; "
         "set ::errorCode none; list [k] $::errorCode",
         JIX_OK, "ok none"},
        {"proc m {} {return -code break}; catch m", JIX_OK, "3"},
        /* A redefined return is called, not the built-in one. */
        {"rename return oldReturn; proc return {v} {oldReturn -code ok <$v>}; "
         "proc n {} {return 5}; set r [n]; rename return {}; "
         "rename oldReturn return; set r",
         JIX_OK, "<5>"},
        {"proc n {} {return 6}; n", JIX_OK, "6"},
    });
}

TEST_F(CallPathTest, ReturnReplacesAStringResult) {
    /* A command leaving its result as text, then return. */
    Jix_CreateCommand(
        interp, "textresult",
        [](ClientData, Jix_Interp *ip, int, const char **) {
            Jix_SetResult(ip, const_cast<char *>("text"), JIX_VOLATILE);
            return JIX_OK;
        },
        nullptr, nullptr);
    RunCases({
        {"proc t {} {textresult; return [textresult]}; t", JIX_OK, "text"},
        {"proc u {} {textresult; return v}; u", JIX_OK, "v"},
    });
}

TEST_F(CallPathTest, ResultIsEmptyAtTheStartOfEachCommand) {
    /* A command that reports what it finds in the result. */
    Jix_CreateObjCommand(
        interp, "seen",
        [](ClientData, Jix_Interp *ip, int, Jix_Obj *const *) {
            Jix_Obj *resultPtr = Jix_GetObjResult(ip);
            Jix_AppendToObj(resultPtr, "[", 1);
            Jix_AppendToObj(resultPtr, "]", 1);
            return JIX_OK;
        },
        nullptr, nullptr);
    RunCases({
        {"proc p {} {set a [seen]; set b [seen]; list $a $b [seen]}; p",
         JIX_OK, "{[]} {[]} {[]}"},
        {"proc q {} {seen; seen}; q", JIX_OK, "[]"},
    });
}

TEST_F(CallPathTest, ParameterBindingEdgeCases) {
    RunCases({
        {"proc d {a {b x} {c y}} {list $a $b $c}; d 1", JIX_OK, "1 x y"},
        {"d 1 2", JIX_OK, "1 2 y"},
        {"d 1 2 3", JIX_OK, "1 2 3"},
        /* As many words as parameters, the last one "args". */
        {"proc s2 {a args} {list $a $args}; s2 1 {x y}", JIX_OK, "1 {{x y}}"},
        {"list [s2 1] [s2 1 2 3]", JIX_OK, "{1 {}} {1 {2 3}}"},
        {"d", JIX_ERROR, "no value given for parameter \"a\" to \"d\""},
        {"d 1 2 3 4", JIX_ERROR, "called \"d\" with too many arguments"},
        {"proc r {args} {llength $args}; list [r] [r 1 2 3]", JIX_OK, "0 3"},
        /* A parameter named args that is not the last one is ordinary. */
        {"proc s {args b} {list $args $b}; s 1 2", JIX_OK, "1 2"},
        /* Locals beyond the parameters start unset in every call. */
        {"proc u {a} {if {$a} {set v 1}; info exists v}; list [u 1] [u 0]",
         JIX_OK, "1 0"},
        /* A body with many locals (slots not on the caller's stack). */
        {"proc w {} {foreach n {a b c d e f g h i j k l m n o p q r s t u v "
         "w x y} {set $n 1}; set a0 1; set a1 2; set a2 3; set a3 4; set a4 "
         "5; set a5 6; set a6 7; set a7 8; set a8 9; set a9 10; set a10 11; "
         "set a11 12; set a12 13; set a13 14; set a14 15; set a15 16; set "
         "a16 17; set a17 18; set a18 19; set a19 20; set a20 21; expr "
         "{$a0 + $a20}}; w",
         JIX_OK, "22"},
        /* Links and traces on locals are undone when the call ends. */
        {"set g 1; proc l {} {upvar #0 g x; set y 2; trace variable y u "
         "{lappend ::log}; set x 5}; set ::log {}; l; list $g $log",
         JIX_OK, "5 {y {} u}"},
        {"proc deep {n} {if {$n == 0} {return 0}; expr {1 + [deep [expr "
         "{$n - 1}]]}}; deep 200",
         JIX_OK, "200"},
    });
}

TEST_F(CallPathTest, RecursionLimitStillReported) {
    RunCases({
        {"proc inf {} {inf}; catch inf msg; set msg", JIX_OK,
         "too many nested calls to Jix_EvalObj (infinite loop?)"},
        /* The interpreter stays usable afterwards. */
        {"proc ok {} {return fine}; ok", JIX_OK, "fine"},
    });
}

TEST_F(CallPathTest, IncrByNameInAProcedureFrame) {
    RunCases({
        /* A run-time local (made by upvar), a link to a link. */
        {"set g 1; proc a {} {upvar #0 g x; incr x 2}; a", JIX_OK, "3"},
        {"proc b {} {upvar #0 g y; proc c {} {upvar 1 y z; incr z}; "
         "c; set y}; b",
         JIX_OK, "4"},
        /* A compiled local named at run time. */
        {"proc d {} {set n v; set v 10; incr $n 5; set v}; d", JIX_OK, "15"},
        /* Element names, qualified names and unknown names go the long way. */
        {"proc e {} {set a(1) 1; set n a(1); incr $n; set a(1)}; e", JIX_OK,
         "2"},
        {"proc f {} {set n ::g; incr $n 10}; f", JIX_OK, "14"},
        {"proc h {} {set n nosuch; incr $n}; h", JIX_ERROR,
         "can't read \"nosuch\": no such variable"},
        {"proc i {} {global g; trace variable g w {lappend ::log}; "
         "set ::log {}; incr g; set ::log}; i",
         JIX_OK, "g {} w"},
    });
}

TEST_F(CallPathTest, IncrByANegatedWord) {
    RunCases({
        {"proc p {x} {set v 10; incr v -$x}; p 3", JIX_OK, "7"},
        {"p 0", JIX_OK, "10"},
        {"p 2147483647", JIX_OK, "-2147483637"},
        /* Texts that are not "-" and canonical digits go to the parser. */
        {"p 05", JIX_OK, "5"},
        {"p 0x10", JIX_OK, "-6"},
        {"p -3", JIX_OK, "13"},
        {"p { 5}", JIX_OK, "5"},
        {"p abc", JIX_ERROR, "expected integer but got \"-abc\""},
        {"p {}", JIX_ERROR, "expected integer but got \"-\""},
        {"proc q {x} {set v 10; incr v [expr {$x}]; incr v -[expr {$x}]}; "
         "q 4",
         JIX_OK, "10"},
        /* The same through a global, an element and a named variable. */
        {"set g 1; proc r {x} {global g; set a(k) 1; incr a(k) -$x; "
         "incr g -$x; set n g; incr $n -$x; list $a(k) $g}; r 2",
         JIX_OK, "-1 -3"},
        {"set i 5; incr i -$i", JIX_OK, "0"},
    });
}

} // namespace
