// SPDX-License-Identifier: GPL-2.0-or-later
// The long soak, run by scripts/soak.sh:  kestrova_soak MEDIA OUTPUT RUNS
// Converts MEDIA into OUTPUT RUNS times in one process and fails (status 1) when a file
// descriptor or a thread is left behind, resident memory grows, or a file is not whole.
#include <cstdio>
#include <cstdlib>

#include "soak.h"

extern "C" {
#include <libavutil/log.h>
}

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s MEDIA OUTPUT RUNS\n", argv[0]);
        return 2;
    }
    av_log_set_level(AV_LOG_QUIET);
    const int runs = std::atoi(argv[3]);
    const auto result = kestrova::test::SoakJobs(argv[1], argv[2], runs);
    for (std::size_t i = 0; i < result.residentKiB.size(); ++i) {
        std::printf("job %2zu  resident %ld KiB\n", i + 1, result.residentKiB[i]);
    }
    // Growth is measured once the decoders' tables and the allocator's pools are warm.
    constexpr int kSettled = 5;
    constexpr long kAllowedGrowthKiB = 1024;
    const long growth = kestrova::test::GrowthKiB(result, kSettled);
    std::printf("jobs %d in %.1f s\n", runs, result.seconds);
    std::printf("file descriptors %d before, %d after the first job, %d after the last\n",
                result.initial.fileDescriptors, result.before.fileDescriptors,
                result.after.fileDescriptors);
    std::printf("threads %d before, %d after the first job, %d after the last\n",
                result.initial.threads, result.before.threads, result.after.threads);
    std::printf(
        "resident memory %ld KiB before, %ld KiB after job %d, %ld KiB after the last "
        "(growth %ld KiB)\n",
        result.initial.residentKiB,
        result.residentKiB.size() >= kSettled ? result.residentKiB[kSettled - 1] : 0, kSettled,
        result.residentKiB.empty() ? 0 : result.residentKiB.back(), growth);
    for (const auto& problem : result.problems) {
        std::printf("problem: %s\n", problem.c_str());
    }
    const bool ok = result.problems.empty() &&
                    result.before.fileDescriptors == result.after.fileDescriptors &&
                    result.before.threads == result.after.threads &&
                    (kestrova::test::MemoryIsHeldBack() || growth < kAllowedGrowthKiB);
    std::printf("%s\n", ok ? "soak: clean" : "soak: FAILED");
    return ok ? 0 : 1;
}
