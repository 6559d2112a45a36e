// SPDX-License-Identifier: GPL-2.0-or-later
// The sound overview's arithmetic, free of widgets: precise times in words, the time axis shared
// with the seek slider, and steps on the stream's sample grid.
#pragma once

#include <QString>
#include <cstdint>

#include "convert/media_time.h"

namespace kestrova {

// "HH:MM:SS.mmm" of a time, the milliseconds truncated; a time before 0 is shown as 0. Hours are
// not wrapped at 24.
QString PreciseTimeText(MediaTime t);

// `t` within 0..duration.
MediaTime ClampToDuration(MediaTime t, MediaTime duration);

// A time axis across pixels: time 0 at x = left, the duration at x = right (the travel of the
// seek slider's handle centre, so that a time is at the same x on both).
struct TimeAxis {
    int left = 0;
    int right = 0;
    MediaTime duration = 0;

    friend bool operator==(const TimeAxis&, const TimeAxis&) = default;
};

// The x of `t` (clamped to the axis), rounded to the nearest pixel; `left` for an empty axis.
int XOfTime(const TimeAxis& axis, MediaTime t);
// The time at pixel `x` (clamped to the axis), rounded to the nearest 100 ns; 0 for an empty
// axis.
MediaTime TimeOfX(const TimeAxis& axis, int x);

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

// The samples a frame step moves: the codec's frame, or 1024 when its frames vary in size.
inline constexpr int kStepWithoutFrameSize = 1024;
std::int64_t FrameStepSamples(int frameSize);

}  // namespace kestrova
