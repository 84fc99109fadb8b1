/*
 * assert_test.cpp --
 *
 *	JIX_ASSERT: checked in debug and sanitizer builds, where a failed
 *	invariant stops the process through the panic routine with the
 *	condition and its place; compiled out elsewhere, condition and all.
 */

#include "jixtest.h"

namespace {

#if defined(JIX_ASSERTIONS)

void FailAnInvariant() {
    int answer = 41;
    JIX_ASSERT(answer == 42);
}

/* A panic procedure that returns must not let the caller go on. */
void FailWithReturningPanicProc() {
    PanicRecorder panics;
    FailAnInvariant();
    exit(0);
}

TEST(AssertDeathTest, FailedInvariantNamesItsConditionAndPlace) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(FailAnInvariant(),
                 "assertion failed: answer == 42 \\(.*assert_test.cpp line");
}

TEST(AssertDeathTest, StopsEvenWhenThePanicProcedureReturns) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(FailWithReturningPanicProc(), "");
}

TEST(Assert, HoldingInvariantCostsOnlyItsTest) {
    int evaluations = 0;
    JIX_ASSERT(++evaluations == 1);
    EXPECT_EQ(evaluations, 1);
}

#else

TEST(Assert, ConditionIsNotEvaluatedInReleaseBuilds) {
    int evaluations = 0;
    JIX_ASSERT(++evaluations == 1);
    EXPECT_EQ(evaluations, 0);
}

#endif

} // namespace
