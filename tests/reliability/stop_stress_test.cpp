// SPDX-License-Identifier: GPL-2.0-or-later
// Stop requests at any buffer of 300 jobs, at random marks and sources: each file holds exactly
// the buffers written, a whole WAV file of the sound from the start mark. A long run of its own
// (label "stress").
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <random>

#include "convert/conversion_job.h"
#include "reliability_support.h"
#include "support/fixtures.h"
#include "support/recording_job.h"
#include "support/wav_checks.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using test::OffsetOfMark;
using test::StopSource;
using test::StopSources;

class StopStress : public test::FolderTest {};

TEST_F(StopStress, StopRequestAtAnyBufferLeavesExactlyTheBuffersWritten) {
    const auto sources = StopSources();
    std::mt19937 random(424242);
    std::mt19937 ends(4243);
    constexpr int kRuns = 300;
    test::Tally tally;
    std::vector<std::string> kept;
    for (int run = 0; run < kRuns; ++run) {
        const StopSource& s = sources[random() % sources.size()];
        const std::size_t buffer = kJobBufferSize / s.format.nBlockAlign * s.format.nBlockAlign;
        // Half of the runs start at a mark in the first half of the sound.
        const MediaTime start =
            random() % 2
                ? 0
                : s.startTime +
                      static_cast<MediaTime>(random() % static_cast<unsigned>(s.duration / 2));
        const std::size_t at = OffsetOfMark(start, s.startTime, s.format);
        const std::size_t buffersLeft = (s.reference.size() - at) / buffer;
        ASSERT_GT(buffersLeft, 2u);
        const int stopAfter = 1 + static_cast<int>(random() % (buffersLeft - 2));
        // A third of the runs end at a mark between the start and the end of the sound, which
        // the stop may or may not come before: the range then ends at its exact sample.
        MediaTime end = s.duration;
        std::size_t rangeBytes = s.reference.size() - at;
        if (ends() % 3 == 0) {
            const MediaTime shortest = kUnitsPerSecond / 100;
            const MediaTime room = s.startTime + s.duration - start - 2 * shortest;
            end = start + shortest + static_cast<MediaTime>(ends() % static_cast<unsigned>(room));
            rangeBytes = OffsetOfMark(end, s.startTime, s.format) - at;
        }
        SCOPED_TRACE(s.path + ", start " + std::to_string(start) + ", end " + std::to_string(end) +
                     ", stop after buffer " + std::to_string(stopAfter));
        test::RecordingJob job;
        job.input = s.path;
        job.output = Path("stop-" + std::to_string(run) + ".wav");
        job.SetMarks(start, end, s.duration);
        job.StopAfterReports(stopAfter);
        job.Run();
        const auto file = test::ReadFile(job.output);
        const auto data = test::WavData(file);
        // The buffer in flight when the stop was seen is written too, unless the range ends
        // first.
        const std::size_t expected = std::min((stopAfter + 1) * buffer, rangeBytes);
        const bool ok =
            test::WavProblem(file).empty() && data.size() == expected &&
            std::equal(data.begin(), data.end(), s.reference.begin() + static_cast<long>(at)) &&
            job.messages.empty() && job.results.size() == 1 &&
            (job.progress.empty() || job.progress.back() <= 999);
        EXPECT_TRUE(ok) << data.size() << " bytes, " << expected << " expected";
        tally.Count(end == s.duration        ? "stop at a random buffer"
                    : expected == rangeBytes ? "range end before the stop"
                                             : "stop inside a marked range",
                    ok);
        // Every tenth file goes to the independent reader; the rest make room.
        if (run % 10 == 0) {
            kept.push_back(job.output);
        } else {
            fs::remove(job.output);
        }
    }
    // The files kept, and not a temporary file beside them.
    std::vector<std::string> keptNames;
    for (const auto& path : kept) {
        keptNames.push_back(fs::path(path).filename().string());
    }
    std::sort(keptNames.begin(), keptNames.end());
    EXPECT_EQ(keptNames, Names());
    for (const auto& info : test::ReadWavsIndependently(kept)) {
        EXPECT_TRUE(info.has_value());
    }
    std::cout << tally.Lines("stop requests");
}

}  // namespace
}  // namespace kestrova
