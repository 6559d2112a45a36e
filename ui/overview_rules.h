// SPDX-License-Identifier: GPL-2.0-or-later
// The sound overview's arithmetic, free of widgets: precise times in words, the time axis shared
// with the seek slider, and steps on the stream's sample grid.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "convert/media_time.h"

namespace kestrova {

// "HH:MM:SS.mmm" of a time, the milliseconds truncated; a time before 0 is shown as 0. Hours are
// not wrapped at 24.
QString PreciseTimeText(MediaTime t);

// `t` within 0..duration.
MediaTime ClampToDuration(MediaTime t, MediaTime duration);

// A time axis across pixels: the view's first time at x = left, its last at x = right (the
// travel of the seek slider's handle centre, so that at the whole file's view a time is at the
// same x on both). The view is `span` units from `from`; a span of 0 is the whole file.
struct TimeAxis {
    int left = 0;
    int right = 0;
    MediaTime duration = 0;
    MediaTime from = 0;
    MediaTime span = 0;

    friend bool operator==(const TimeAxis&, const TimeAxis&) = default;
};

// The view's first time and its length (the duration for the whole file).
MediaTime ViewFrom(const TimeAxis& axis);
MediaTime ViewSpan(const TimeAxis& axis);
bool IsZoomed(const TimeAxis& axis);
// The x of `t` (clamped to the view), rounded to the nearest pixel; `left` for an empty axis.
int XOfTime(const TimeAxis& axis, MediaTime t);
// The x of `t` without clamping, to a fraction of a pixel.
double ExactXOfTime(const TimeAxis& axis, MediaTime t);
bool InView(const TimeAxis& axis, MediaTime t);
// The time at pixel `x` (clamped to the axis), rounded to the nearest 100 ns; 0 for an empty
// axis.
MediaTime TimeOfX(const TimeAxis& axis, int x);
// The time at a fraction of a pixel, not clamped to the view but to the file.
MediaTime TimeOfExactX(const TimeAxis& axis, double x);

// Views. Each keeps within the file and is never shorter than `shortest` (nor than 1 unit).
// The view shrunk by `factor` (grown for a factor below 1), `anchor` staying at its x.
TimeAxis Zoomed(const TimeAxis& axis, double factor, MediaTime anchor, MediaTime shortest);
// The view moved by `by` (later for a positive one).
TimeAxis Scrolled(const TimeAxis& axis, MediaTime by);
// The view from `from` to `to`.
TimeAxis Showing(const TimeAxis& axis, MediaTime from, MediaTime to, MediaTime shortest);
// The view of the whole file.
TimeAxis WholeFile(const TimeAxis& axis);
// While following the playing position: the view paged on when `position` has left it, with
// the position a little after the view's left edge; `axis` unchanged otherwise.
TimeAxis PagedTo(const TimeAxis& axis, MediaTime position);
// The closest view: `pixelsPerSample` pixels a sample of a stream of `rate` across `pixels`.
inline constexpr int kMostPixelsPerSample = 16;
MediaTime ShortestView(int pixels, std::uint32_t rate);

// The samples of a stream on the file's timeline: sample k plays at startTime + k / rate.
struct SampleGrid {
    std::uint32_t rate = 0;
    MediaTime startTime = 0;
};

// Index of the first sample at or after `t`, as the conversion engine counts it; 0 at or before
// the first sample and at or before 0.
std::int64_t SampleIndexAt(const SampleGrid& grid, MediaTime t);
// The earliest time whose first sample at or after it is sample `index`.
MediaTime TimeOfSample(const SampleGrid& grid, std::int64_t index);
// The time of the sample `samples` after (or, negative, before) the first sample at or after
// `current`, never before sample 0 nor after `duration`. `current` unchanged for a grid
// without a rate.
MediaTime StepOnSampleGrid(const SampleGrid& grid, MediaTime current, std::int64_t samples,
                           MediaTime duration);

// The time of sample `index` itself, rounded down to a whole 100 ns: the first sample at or after
// it is sample `index` (what a mark set on that sample holds).
MediaTime SampleTime(const SampleGrid& grid, std::int64_t index);
// The time of the sample nearest to `t`.
MediaTime NearestSampleTime(const SampleGrid& grid, MediaTime t);
// A dragged start mark kept within the file and before the end, so that the marked range still
// holds at least one sample; likewise an end mark kept after the start. Without a grid the marks
// are kept 1 unit apart.
MediaTime StartMarkWithin(const SampleGrid& grid, MediaTime at, MediaTime end, MediaTime duration);
MediaTime EndMarkWithin(const SampleGrid& grid, MediaTime at, MediaTime start, MediaTime duration);

// The time ruler: ticks every `step`, every `labelEvery`-th with its time written.
struct RulerSteps {
    MediaTime step = 0;
    int labelEvery = 1;
};
// The steps for a view of `span` across `pixels`, labels being `labelWidth` pixels wide: the
// smallest of the usual steps (1, 2, 5 ms ... 1, 2, 5, 10, 15, 30 s, minutes, hours) whose
// labels do not meet.
RulerSteps RulerStepsFor(MediaTime span, int pixels, int labelWidth);
// A tick's label: minutes and seconds ("1:05", hours first when the file is an hour or more),
// with as many decimals as the step needs ("1:05.250").
QString RulerText(MediaTime t, MediaTime step, MediaTime duration);

// The marks as a pair, and their changes for undo and redo.
struct MarkPair {
    MediaTime start = 0;
    MediaTime end = 0;
    friend bool operator==(const MarkPair&, const MarkPair&) = default;
};
class MarkHistory {
  public:
    // Forgets every change: the marks are now `now`.
    void Reset(MarkPair now);
    // The marks became `now` (not through Undo or Redo): a step to undo, when they changed.
    void Changed(MarkPair now);
    // The marks before the last change, or after the last undone one; nullopt when there is none.
    std::optional<MarkPair> Undo();
    std::optional<MarkPair> Redo();
    bool CanUndo() const { return !undo_.empty(); }
    bool CanRedo() const { return !redo_.empty(); }
    // Changes kept to undo.
    static constexpr std::size_t kKept = 200;

  private:
    MarkPair current_;
    std::vector<MarkPair> undo_;
    std::vector<MarkPair> redo_;
};

// The samples a frame step moves: the codec's frame, or 1024 when its frames vary in size.
inline constexpr int kStepWithoutFrameSize = 1024;
std::int64_t FrameStepSamples(int frameSize);

}  // namespace kestrova
