// SPDX-License-Identifier: GPL-2.0-or-later
// The exit status of a test program, so that CTest can tell a skipped program from one that
// passed: kSkippedStatus when every test that ran was skipped (the real media files are absent,
// say) and none failed; otherwise GoogleTest's own status. CTest maps kSkippedStatus to "Not Run"
// (the property SKIP_RETURN_CODE, tests/CMakeLists.txt).
#pragma once

namespace kestrova::test {

inline constexpr int kSkippedStatus = 77;

// What decides: the counts of the tests that ran.
struct RunCounts {
    int ran = 0;
    int skipped = 0;
    int failed = 0;
};
int StatusOf(int gtestStatus, const RunCounts& counts);

// StatusOf the run that has just ended in this program.
int ProgramStatus(int gtestStatus);

}  // namespace kestrova::test
