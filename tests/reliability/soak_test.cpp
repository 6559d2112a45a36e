// SPDX-License-Identifier: GPL-2.0-or-later
// A short soak in the suite: jobs in a row leave no file descriptor, thread or memory behind.
// scripts/soak.sh runs the long one.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>

#include "fixtures.h"
#include "soak.h"

namespace kestrova {
namespace {

TEST(Soak, JobsInARowLeaveNothingBehind) {
    const std::string folder = test::MakeTempFolder("soak");
    const std::string media = test::WmaFixture(2, 44100, 2, 20.0);
    constexpr int kRuns = 12;
    const auto result = test::SoakJobs(media, folder + "/soak.wav", kRuns);
    EXPECT_TRUE(result.problems.empty()) << result.problems.front();
    EXPECT_EQ(result.before.fileDescriptors, result.after.fileDescriptors);
    EXPECT_EQ(result.before.threads, result.after.threads);
    const long growth = test::GrowthKiB(result, 4);
    if (!test::MemoryIsHeldBack()) {
        EXPECT_LT(growth, 1024) << "resident memory grew from job 4 to job " << kRuns;
    }
    std::cout << "[ figures ] soak | " << kRuns << " jobs | " << result.seconds << " s | fds "
              << result.initial.fileDescriptors << " -> " << result.before.fileDescriptors << " -> "
              << result.after.fileDescriptors << " | threads " << result.initial.threads << " -> "
              << result.before.threads << " -> " << result.after.threads << " | resident KiB "
              << result.residentKiB.front() << " .. " << result.residentKiB.back() << "\n";
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace kestrova
