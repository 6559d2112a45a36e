// SPDX-License-Identifier: GPL-2.0-or-later
// The sound overview's arithmetic: precise times, the time axis, steps on the sample grid (held
// against the conversion engine's own sample indexes of real files) and clamping.
#include "ui/overview_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "convert/audio_stream.h"
#include "support/fixtures.h"
#include "support/opened_stream.h"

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
        std::unique_ptr<AudioStream> stream = test::OpenedStream(path);
        ASSERT_TRUE(stream) << path;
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

// A sample's time is taken back to that very sample by the conversion's rule; the marks kept
// apart by one sample; the nearest sample to a time.
TEST(OverviewRulesTest, SampleTimesAndMarksKeptApartFollowTheConversionsRule) {
    const SampleGrid grids[] = {
        {44100, 920000}, {48000, 0}, {8000, -260000}, {22050, 1}, {96000, 3}};
    for (const SampleGrid& grid : grids) {
        SCOPED_TRACE(grid.rate);
        for (const std::int64_t index :
             {std::int64_t{0}, std::int64_t{1}, std::int64_t{2}, std::int64_t{84148},
              std::int64_t{1234567}, std::int64_t{158760000}}) {
            const MediaTime t = SampleTime(grid, index);
            EXPECT_EQ(NearestSampleTime(grid, t + 1), t) << index;
            if (t <= 0 && index > 0) {
                // Samples timed before the file's start are all sample 0 to the conversion.
                EXPECT_EQ(FirstSampleAtOrAfter(t, grid.rate, grid.startTime), 0);
                continue;
            }
            EXPECT_EQ(FirstSampleAtOrAfter(t, grid.rate, grid.startTime), index) << index;
            if (index > 0) {
                EXPECT_EQ(FirstSampleAtOrAfter(t + kUnitsPerSecond / grid.rate, grid.rate,
                                               grid.startTime),
                          index + 1);
            }
            EXPECT_EQ(SampleIndexAt(grid, TimeOfSample(grid, index)), index);
        }
    }
    const SampleGrid grid{44100, 0};
    const MediaTime duration = 10 * kUnitsPerSecond;
    struct Case {
        const char* name;
        bool end;
        MediaTime at, other;
        std::int64_t samplesApart;  // end's sample minus start's, when kept apart; -1: `at` kept
    };
    const Case cases[] = {
        {"start before the end", false, 2 * kUnitsPerSecond, 3 * kUnitsPerSecond, -1},
        {"start onto the end", false, 3 * kUnitsPerSecond, 3 * kUnitsPerSecond, 1},
        {"start past the end", false, 5 * kUnitsPerSecond, 3 * kUnitsPerSecond, 1},
        {"end after the start", true, 6 * kUnitsPerSecond, 3 * kUnitsPerSecond, -1},
        {"end onto the start", true, 3 * kUnitsPerSecond, 3 * kUnitsPerSecond, 1},
        {"end before the start", true, 0, 3 * kUnitsPerSecond, 1},
        {"end past the file", true, 20 * kUnitsPerSecond, 0, -2},
        {"start before the file", false, -5, duration, -3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MediaTime kept = c.end ? EndMarkWithin(grid, c.at, c.other, duration)
                                     : StartMarkWithin(grid, c.at, c.other, duration);
        const MediaTime start = c.end ? c.other : kept;
        const MediaTime end = c.end ? kept : c.other;
        if (c.samplesApart == -1) {
            EXPECT_EQ(kept, c.at);
        } else if (c.samplesApart == -2) {
            EXPECT_EQ(kept, duration);
        } else if (c.samplesApart == -3) {
            EXPECT_EQ(kept, 0);
        } else {
            EXPECT_EQ(SampleIndexAt(grid, end) - SampleIndexAt(grid, start), c.samplesApart);
        }
    }
}

TEST(OverviewRulesTest, ViewsZoomScrollAndPageWithinTheFile) {
    const MediaTime duration = 3600 * kUnitsPerSecond;
    const TimeAxis whole{10, 410, duration};
    const MediaTime shortest = ShortestView(401, 44100);
    EXPECT_EQ(shortest, static_cast<MediaTime>(std::ceil(401.0 / 16 * kUnitsPerSecond / 44100)));
    // Zooming about an anchor keeps the anchor's x.
    TimeAxis view = whole;
    for (const double factor : {2.0, 10.0, 100.0, 1000.0, 0.5, 1e9}) {
        const MediaTime anchor = ViewFrom(view) + ViewSpan(view) / 3;
        const double x = ExactXOfTime(view, anchor);
        view = Zoomed(view, factor, anchor, shortest);
        EXPECT_NEAR(ExactXOfTime(view, anchor), x, 0.5) << factor;
        EXPECT_GE(ViewSpan(view), shortest);
        EXPECT_GE(ViewFrom(view), 0);
        EXPECT_LE(ViewFrom(view) + ViewSpan(view), duration);
    }
    EXPECT_EQ(ViewSpan(view), shortest) << "never closer than the closest view";
    EXPECT_FALSE(IsZoomed(Zoomed(view, 1e-9, 0, shortest))) << "never wider than the file";
    // Scrolling stops at the ends.
    view = Showing(whole, 100 * kUnitsPerSecond, 160 * kUnitsPerSecond, shortest);
    EXPECT_EQ(ViewFrom(Scrolled(view, -200 * kUnitsPerSecond)), 0);
    EXPECT_EQ(ViewFrom(Scrolled(view, duration)), duration - 60 * kUnitsPerSecond);
    EXPECT_EQ(ViewFrom(Scrolled(view, 5 * kUnitsPerSecond)), 105 * kUnitsPerSecond);
    // The view pages on when the position leaves it, and not before.
    EXPECT_EQ(PagedTo(view, 130 * kUnitsPerSecond), view);
    const TimeAxis paged = PagedTo(view, 161 * kUnitsPerSecond);
    EXPECT_TRUE(InView(paged, 161 * kUnitsPerSecond));
    EXPECT_EQ(ViewFrom(paged), 158 * kUnitsPerSecond);
    EXPECT_EQ(PagedTo(whole, 5), whole);
    // Times and pixels in a view.
    EXPECT_EQ(XOfTime(view, 130 * kUnitsPerSecond), 210);
    EXPECT_EQ(XOfTime(view, 0), 10) << "clamped to the view";
    EXPECT_EQ(TimeOfX(view, 410), 160 * kUnitsPerSecond);
}

TEST(OverviewRulesTest, TheRulerIsReadableAtEveryZoom) {
    constexpr int kPixels = 400;
    constexpr int kLabel = 60;
    struct Case {
        MediaTime span;
        MediaTime step;  // between labels
    };
    const Case cases[] = {
        {3600 * kUnitsPerSecond, 900 * kUnitsPerSecond},
        {60 * kUnitsPerSecond, 15 * kUnitsPerSecond},
        {kUnitsPerSecond, 200 * kMs},
        {10 * kMs, 2 * kMs},
        {kMs, kMs},
        // A damaged header's ten million hours: a few labels, not one every pixel.
        {36'000'000'000 * kUnitsPerSecond, 7'200'000'000 * kUnitsPerSecond},
        {100 * 3600 * kUnitsPerSecond, 72'000 * kUnitsPerSecond},
    };
    for (const Case& c : cases) {
        const RulerSteps steps = RulerStepsFor(c.span, kPixels, kLabel);
        EXPECT_EQ(steps.step * steps.labelEvery, c.step) << c.span;
        EXPECT_GE(static_cast<double>(steps.step * steps.labelEvery) * kPixels /
                      static_cast<double>(c.span),
                  kLabel)
            << "labels apart";
    }
    struct Text {
        MediaTime t, step, duration;
        const char* text;
    };
    const Text texts[] = {
        {65 * kUnitsPerSecond, kUnitsPerSecond, 600 * kUnitsPerSecond, "1:05"},
        {65 * kUnitsPerSecond + 250 * kMs, 50 * kMs, 600 * kUnitsPerSecond, "1:05.25"},
        {65 * kUnitsPerSecond + 200 * kMs, 200 * kMs, 600 * kUnitsPerSecond, "1:05.2"},
        {65 * kUnitsPerSecond + 3 * kMs, kMs, 600 * kUnitsPerSecond, "1:05.003"},
        {3725 * kUnitsPerSecond, 5 * kUnitsPerSecond, 7200 * kUnitsPerSecond, "1:02:05"},
    };
    for (const Text& t : texts) {
        EXPECT_EQ(RulerText(t.t, t.step, t.duration).toStdString(), t.text);
    }
}

TEST(OverviewRulesTest, MarkHistoryUndoesAndRedoesChanges) {
    MarkHistory history;
    history.Reset({0, 100});
    EXPECT_FALSE(history.CanUndo());
    history.Changed({0, 100});
    EXPECT_FALSE(history.CanUndo()) << "no change, no step";
    history.Changed({10, 100});
    history.Changed({10, 90});
    EXPECT_EQ(history.Undo(), (MarkPair{10, 100}));
    EXPECT_EQ(history.Undo(), (MarkPair{0, 100}));
    EXPECT_EQ(history.Undo(), std::nullopt);
    EXPECT_EQ(history.Redo(), (MarkPair{10, 100}));
    history.Changed({20, 100});
    EXPECT_EQ(history.Redo(), std::nullopt) << "a new change drops the redo";
    for (MediaTime i = 0; i < 1000; ++i) {
        history.Changed({i, 1000});
    }
    std::size_t undone = 0;
    while (history.Undo()) {
        ++undone;
    }
    EXPECT_EQ(undone, MarkHistory::kKept);
}

}  // namespace
}  // namespace kestrova
