/*
 * valuesize_test.cpp --
 *
 *	Every command that checks its result against the largest value, met
 *	with small data: the limit is lowered to 1000 bytes for these tests
 *	(JixSetMaxValueLengthForTests). A result of exactly 1000 bytes is
 *	made; one byte more fails with the message, and what the command
 *	would have changed (a variable, a list) is left as it was. The real
 *	limit is met in tests/valuesize.test, with lists of many references
 *	to one long string.
 */

#include "jixtest.h"

#include "values/jixValueSize.h"

namespace {

constexpr int kLimit = 1000;
constexpr const char *kTooLarge =
    "max size for a Jix value (1000 bytes) exceeded";

class ValueSize : public ScriptTest {
  protected:
    void SetUp() override {
        ScriptTest::SetUp();
        JixSetMaxValueLengthForTests(kLimit);
    }
    void TearDown() override {
        JixSetMaxValueLengthForTests(0);
        ScriptTest::TearDown();
    }
};

TEST_F(ValueSize, ListsWhoseTextWouldBeTooLong) {
    RunCases({
        {"list [string repeat a 500] [string repeat b 500]", JIX_ERROR, kTooLarge},
        {"string length [list [string repeat a 500] [string repeat b 499]]",
         JIX_OK, "1000"},
        /* Quoted with backslashes, the braces take twice their room. */
        {"list [string repeat \\{ 400] [string repeat \\{ 200]", JIX_ERROR,
         kTooLarge},
        {"string length [list [string repeat \\{ 300] [string repeat \\{ 199]]",
         JIX_OK, "999"},
        /* A list without text yet as an element. */
        {"set n [list [string repeat a 600]]; list $n $n", JIX_ERROR, kTooLarge},
        {"string length [list $n [string repeat b 399]]", JIX_OK, "1000"},
        {"split [string repeat \\{ 400] {}", JIX_ERROR, kTooLarge},
        {"llength [split [string repeat \\{ 300] {}]", JIX_OK, "300"},
        {"linsert [list [string repeat a 600]] 0 [string repeat b 600]",
         JIX_ERROR, kTooLarge},
        {"linsert [list [string repeat a 600]] end [string repeat b 600]",
         JIX_ERROR, kTooLarge},
        {"lreplace [list a [string repeat a 600]] 0 0 [string repeat b 600]",
         JIX_ERROR, kTooLarge},
        {"string length [lreplace [list [string repeat a 600] b] 0 0 "
         "[string repeat c 500]]",
         JIX_OK, "502"},
        {"set arr(1) [string repeat a 600]; set arr(2) [string repeat b 600]; "
         "array get arr",
         JIX_ERROR, kTooLarge},
        {"string length [array get arr 1]", JIX_OK, "602"},
    });
}

TEST_F(ValueSize, LappendLeavesTheVariableAlone) {
    RunCases({
        {"set l {}; for {set i 0} {$i < 20} {incr i} "
         "{lappend l [string repeat x 99]}",
         JIX_ERROR, kTooLarge},
        {"list $i [llength $l] [string length $l]", JIX_OK, "10 10 999"},
        {"lappend l y", JIX_ERROR, kTooLarge},
        {"string length $l", JIX_OK, "999"},
        /* All the values or none. */
        {"set m {}; lappend m [string repeat a 600] [string repeat b 600]",
         JIX_ERROR, kTooLarge},
        {"llength $m", JIX_OK, "0"},
        /* A traced variable takes the other path; no write happens. */
        {"set t {}; trace variable t w {set ::written 1 ;#}; "
         "lappend t [string repeat a 600] [string repeat b 600]",
         JIX_ERROR, kTooLarge},
        {"list [llength $t] [info exists written]", JIX_OK, "0 0"},
    });
}

TEST_F(ValueSize, AppendLeavesTheVariableAlone) {
    RunCases({
        {"set s [string repeat a 600]; append s [string repeat b 600]",
         JIX_ERROR, kTooLarge},
        {"append s [string repeat b 300] [string repeat c 300]", JIX_ERROR,
         kTooLarge},
        {"string length $s", JIX_OK, "600"},
        {"string length [append s [string repeat b 400]]", JIX_OK, "1000"},
        {"set u [string repeat a 600]; trace variable u w {set ::written 1 ;#}; "
         "append u [string repeat b 600]",
         JIX_ERROR, kTooLarge},
        {"list [string length $u] [info exists written]", JIX_OK, "600 0"},
        /* Characters of two bytes each, counted as bytes. */
        {"set e [string repeat \\u00e9 300]; string length $e", JIX_OK, "300"},
        {"append e [string repeat \\u00e9 201]", JIX_ERROR, kTooLarge},
        {"string bytelength [append e [string repeat \\u00e9 200]]", JIX_OK,
         "1000"},
    });
}

TEST_F(ValueSize, ConcatenationOfWords) {
    RunCases({
        {"concat [string repeat a 600] [string repeat b 600]", JIX_ERROR,
         kTooLarge},
        /* Measured after trimming, as joined. */
        {"string length [concat \"  [string repeat a 500]  \" "
         "\" [string repeat b 499] \"]",
         JIX_OK, "1000"},
        {"eval list [string repeat a 600] [string repeat b 600]", JIX_ERROR,
         kTooLarge},
        {"uplevel #0 list [string repeat a 600] [string repeat b 600]",
         JIX_ERROR, kTooLarge},
        {"namespace eval :: list [string repeat a 600] [string repeat b 600]",
         JIX_ERROR, kTooLarge},
        /* Words made of several parts: compiled, and evaluated directly. */
        {"set x [string repeat a 600]; set y $x$x", JIX_ERROR, kTooLarge},
        {"proc twice {v} {return $v$v}; twice $x", JIX_ERROR, kTooLarge},
        {"string length [twice [string repeat a 500]]", JIX_OK, "1000"},
        {"uplevel #0 set y \\$x\\$x", JIX_ERROR, kTooLarge},
        {"info exists y", JIX_OK, "0"},
        {"subst {$x$x}", JIX_ERROR, kTooLarge},
        {"subst {[set x][set x]}", JIX_ERROR, kTooLarge},
        {"subst \"\\${x}[string repeat b 401]\"", JIX_ERROR, kTooLarge},
        {"string length [subst {$x[string repeat b 400]}]", JIX_OK, "1000"},
        {"regsub -all a [string repeat a 600] bb r", JIX_ERROR, kTooLarge},
        {"info exists r", JIX_OK, "0"},
    });
}

TEST_F(ValueSize, TextBuildingCommands) {
    RunCases({
        {"encoding convertto unicode [string repeat a 600]", JIX_ERROR,
         kTooLarge},
        {"string length [encoding convertto unicode [string repeat a 400]]",
         JIX_OK, "800"},
        /* Two bytes of the form in, three of text out. */
        {"encoding convertfrom unicode [string repeat \\xff 800]", JIX_ERROR,
         kTooLarge},
        {"join [list [string repeat a 300] [string repeat b 300]] "
         "[string repeat - 500]",
         JIX_ERROR, kTooLarge},
        {"string repeat ab 501", JIX_ERROR, kTooLarge},
        {"string length [string repeat ab 500]", JIX_OK, "1000"},
        {"format %1001s x", JIX_ERROR, kTooLarge},
        {"format %s%s [string repeat a 600] [string repeat b 600]", JIX_ERROR,
         kTooLarge},
        {"binary format a1001 x", JIX_ERROR, kTooLarge},
        {"string map {a bb} [string repeat a 600]", JIX_ERROR, kTooLarge},
        {"string replace [string repeat a 600] 0 0 [string repeat b 600]",
         JIX_ERROR, kTooLarge},
    });
}

} // namespace
