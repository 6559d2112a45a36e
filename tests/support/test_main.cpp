// SPDX-License-Identifier: GPL-2.0-or-later
// The main of every test program without a window: GoogleTest's, with the skip status.
#include <gtest/gtest.h>

#include "support/test_result.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    return kestrova::test::ProgramStatus(RUN_ALL_TESTS());
}
