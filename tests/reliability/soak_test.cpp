// SPDX-License-Identifier: GPL-2.0-or-later
// A short soak in the suite: jobs in a row leave no file descriptor, thread or memory behind.
// scripts/soak.sh runs the long one.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "soak.h"
#include "support/fixtures.h"

namespace kestrova {
namespace {

TEST(Soak, JobsInARowLeaveNothingBehind) {
    const std::string folder = test::MakeTempFolder("soak");
    const std::string media = test::WmaFixture(2, 44100, 2, 20.0);
    constexpr int kRuns = 12;
    const auto result = test::SoakJobs(media, folder + "/soak.wav", kRuns);
    EXPECT_TRUE(result.problems.empty())
        << (result.problems.empty() ? "" : result.problems.front());
    EXPECT_EQ(static_cast<std::size_t>(kRuns), result.residentKiB.size());
    // The last job's file, and nothing else in the folder.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(std::vector<std::string>{"soak.wav"}, names);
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
