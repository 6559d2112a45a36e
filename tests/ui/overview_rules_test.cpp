// SPDX-License-Identifier: GPL-2.0-or-later
// The sound overview's arithmetic: precise times, the time axis, steps on the sample grid (held
// against the conversion engine's own sample indexes of real files) and clamping.
#include "ui/overview_rules.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "convert/audio_stream.h"
#include "support/fixtures.h"

namespace kestrova {
namespace {

constexpr MediaTime kMs = kUnitsPerSecond / 1000;

TEST(OverviewRulesTest, PreciseTimesAndClamping) {
    struct TextCase {
        MediaTime t;
        const char* text;
    };
    const TextCase texts[] = {
        {0, "00:00:00.000"},
        {kMs - 1, "00:00:00.000"},  // truncated, never rounded up
        {kMs, "00:00:00.001"},
        {59 * kUnitsPerSecond + 999 * kMs + 9999, "00:00:59.999"},
        {3661 * kUnitsPerSecond + 5 * kMs, "01:01:01.005"},
        {25 * 3600 * kUnitsPerSecond, "25:00:00.000"},  // hours not wrapped
        {-7 * kMs, "00:00:00.000"},
    };
    for (const TextCase& c : texts) {
        EXPECT_EQ(PreciseTimeText(c.t).toStdString(), c.text) << c.t;
    }

    struct ClampCase {
        MediaTime t, duration, clamped;
    };
    const ClampCase clamps[] = {
        {-1, 100, 0}, {0, 100, 0}, {50, 100, 50}, {100, 100, 100}, {101, 100, 100}, {5, 0, 0},
    };
    for (const ClampCase& c : clamps) {
        EXPECT_EQ(ClampToDuration(c.t, c.duration), c.clamped) << c.t << " in " << c.duration;
    }
}

TEST(OverviewRulesTest, TimesAndPixelsOfTheAxis) {
    const TimeAxis axis{10, 410, 200 * kUnitsPerSecond};  // 2 pixels a second
    struct Case {
        MediaTime t;
        int x;
    };
    const Case cases[] = {
        {0, 10},
        {200 * kUnitsPerSecond, 410},
        {100 * kUnitsPerSecond, 210},
        {kUnitsPerSecond / 4, 11},  // half a pixel rounds away from the left
        {-kUnitsPerSecond, 10},     // clamped
        {300 * kUnitsPerSecond, 410},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(XOfTime(axis, c.t), c.x) << c.t;
    }
    // Each pixel's time maps back to that pixel; pixels off the axis are its ends.
    for (int x = axis.left; x <= axis.right; ++x) {
        EXPECT_EQ(XOfTime(axis, TimeOfX(axis, x)), x);
    }
    EXPECT_EQ(TimeOfX(axis, 0), 0);
    EXPECT_EQ(TimeOfX(axis, 1000), axis.duration);
    EXPECT_EQ(TimeOfX(axis, 110), 50 * kUnitsPerSecond);
    // An axis without length or without a file.
    EXPECT_EQ(XOfTime({10, 10, kUnitsPerSecond}, kUnitsPerSecond), 10);
    EXPECT_EQ(TimeOfX({10, 410, 0}, 200), 0);
}

TEST(OverviewRulesTest, FrameSteps) {
    EXPECT_EQ(FrameStepSamples(2048), 2048);
    EXPECT_EQ(FrameStepSamples(0), 1024) << "variable frames: 1024 samples";
}

// A step lands on the time whose first sample at or after it, as the engine counts, is exactly
// the wanted number of samples away, at every rate and start time; and never leaves the file.
TEST(OverviewRulesTest, StepsMoveByExactlyTheirSamplesOnTheEnginesGrid) {
    struct Fixture {
        int rate;
        int channels;
    };
    const Fixture fixtures[] = {{44100, 2}, {22050, 1}, {32000, 2}, {48000, 2}};
    for (const Fixture& f : fixtures) {
        SCOPED_TRACE(f.rate);
        const std::string path = test::WmaFixture(2, f.rate, f.channels, 4.0);
        std::unique_ptr<AudioStream> stream;
        ASSERT_EQ(AudioStream::Open(path, stream), StreamStatus::kOk) << path;
        const SampleGrid grid{static_cast<std::uint32_t>(f.rate), stream->StartTime()};
        const MediaTime duration = 4 * kUnitsPerSecond;
        struct Step {
            MediaTime from;
            std::int64_t samples;
        };
        const Step steps[] = {
            {0, 2048},
            {1 * kMs, 2048},
            {1'234'567, 2048},
            {2 * kUnitsPerSecond, -2048},
            {777 * kMs, 1024},
            {777 * kMs, -1024},
            {2001 * kMs, f.rate},
            {2500 * kMs, -f.rate},
            {1, 1},
            {1500 * kMs + 3, -1},
        };
        for (const Step& s : steps) {
            const MediaTime to = StepOnSampleGrid(grid, s.from, s.samples, duration);
            const std::int64_t before = stream->SampleIndexOf(s.from);
            EXPECT_EQ(SampleIndexAt(grid, s.from), before) << s.from;
            EXPECT_EQ(stream->SampleIndexOf(to), before + s.samples)
                << "from " << s.from << " by " << s.samples;
            // The earliest such time: a unit before it is an earlier sample.
            EXPECT_EQ(stream->SampleIndexOf(to - 1), before + s.samples - 1);
        }
        // Never before the first sample, never past the end.
        EXPECT_EQ(StepOnSampleGrid(grid, 10 * kMs, -f.rate, duration), TimeOfSample(grid, 0));
        EXPECT_EQ(StepOnSampleGrid(grid, duration - kMs, f.rate, duration), duration);
    }
    EXPECT_EQ(StepOnSampleGrid({}, 5 * kMs, 1024, kUnitsPerSecond), 5 * kMs) << "no grid";
}

}  // namespace
}  // namespace kestrova
