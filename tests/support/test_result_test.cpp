// SPDX-License-Identifier: GPL-2.0-or-later
// When a test program reports itself skipped to CTest.
#include <gtest/gtest.h>

#include "support/test_result.h"

namespace kestrova::test {
namespace {

// The rows call StatusOf with made-up counts, so no real test has to skip or fail here.
TEST(ProgramStatus, IsSkippedOnlyWhenEveryTestThatRanSkippedAndNoneFailed) {
    struct Case {
        const char* name;
        int gtestStatus;
        RunCounts counts;
        int status;
    };
    // Counts are ran, skipped, failed. {3, 2, 0} keeps status 0 because 2 is not 3; the last row
    // has 2 of 2 skipped, yet its status 1 must come through.
    const Case cases[] = {
        {"every test skipped", 0, {3, 3, 0}, kSkippedStatus},
        {"one test, skipped", 0, {1, 1, 0}, kSkippedStatus},
        {"some skipped, the others passed", 0, {3, 2, 0}, 0},
        {"some skipped, one failed", 1, {3, 2, 1}, 1},
        {"none skipped, all passed", 0, {3, 0, 0}, 0},
        {"none skipped, one failed", 1, {3, 0, 1}, 1},
        {"no test ran (a listing, or a filter that matched none)", 0, {0, 0, 0}, 0},
        {"all skipped but the program failed outside them", 1, {2, 2, 0}, 1},
    };
    for (const Case& c : cases) {
        // Names the row in a failure message, as EXPECT_EQ lets the loop go on.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StatusOf(c.gtestStatus, c.counts), c.status);
    }
}

}  // namespace
}  // namespace kestrova::test
