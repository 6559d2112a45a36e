// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/test_result.h"

#include <gtest/gtest.h>

namespace kestrova::test {

int StatusOf(int gtestStatus, const RunCounts& counts) {
    // Without ran > 0 an empty run would count as skipped, since 0 == 0.
    const bool allSkipped = counts.ran > 0 && counts.skipped == counts.ran;
    if (gtestStatus == 0 && counts.failed == 0 && allSkipped) {
        return kSkippedStatus;
    }
    return gtestStatus;
}

int ProgramStatus(int gtestStatus) {
    const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    // The braces fill RunCounts in field order: ran, skipped, failed. All are int, so a swapped
    // pair would still compile.
    return StatusOf(gtestStatus, {unit.test_to_run_count(), unit.skipped_test_count(),
                                  unit.failed_test_count()});
}

}  // namespace kestrova::test
