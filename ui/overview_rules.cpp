// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/overview_rules.h"

#include <algorithm>
#include <cmath>

namespace kestrova {
namespace {

constexpr MediaTime kUnitsPerMs = kUnitsPerSecond / 1000;

}  // namespace

QString PreciseTimeText(MediaTime t) {
    // The labels' clock text, and the milliseconds after it.
    const MediaTime ms = std::max<MediaTime>(t, 0) / kUnitsPerMs;
    return QString::fromStdString(ClockText(WholeSeconds(ms * kUnitsPerMs))) +
           QStringLiteral(".%1").arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

MediaTime ClampToDuration(MediaTime t, MediaTime duration) {
    return std::clamp<MediaTime>(t, 0, std::max<MediaTime>(duration, 0));
}

int XOfTime(const TimeAxis& axis, MediaTime t) {
    if (axis.duration <= 0 || axis.right <= axis.left) {
        return axis.left;
    }
    const double share =
        static_cast<double>(ClampToDuration(t, axis.duration)) / static_cast<double>(axis.duration);
    return axis.left + static_cast<int>(std::lround(share * (axis.right - axis.left)));
}

MediaTime TimeOfX(const TimeAxis& axis, int x) {
    if (axis.duration <= 0 || axis.right <= axis.left) {
        return 0;
    }
    const int clamped = std::clamp(x, axis.left, axis.right);
    const double share =
        static_cast<double>(clamped - axis.left) / static_cast<double>(axis.right - axis.left);
    return static_cast<MediaTime>(std::llround(share * static_cast<double>(axis.duration)));
}

std::int64_t SampleIndexAt(const SampleGrid& grid, MediaTime t) {
    return FirstSampleAtOrAfter(t, grid.rate, grid.startTime);
}

MediaTime TimeOfSample(const SampleGrid& grid, std::int64_t index) {
    if (grid.rate == 0) {
        return grid.startTime;
    }
    if (index <= 0) {
        return grid.startTime;
    }
    // Just after sample index - 1: the first 100 ns unit whose first sample at or after it is
    // sample `index`.
    return grid.startTime + (index - 1) * kUnitsPerSecond / grid.rate + 1;
}

MediaTime StepOnSampleGrid(const SampleGrid& grid, MediaTime current, std::int64_t samples,
                           MediaTime duration) {
    if (grid.rate == 0) {
        return current;
    }
    const std::int64_t index = std::max<std::int64_t>(SampleIndexAt(grid, current) + samples, 0);
    return ClampToDuration(TimeOfSample(grid, index), duration);
}

std::int64_t FrameStepSamples(int frameSize) {
    return frameSize > 0 ? frameSize : kStepWithoutFrameSize;
}

}  // namespace kestrova
