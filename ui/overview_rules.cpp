// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/overview_rules.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace kestrova {
namespace {

constexpr MediaTime kUnitsPerMs = kUnitsPerSecond / 1000;

}  // namespace

// Times before 0 are shown as 0. The time is cut down to whole milliseconds first, and both parts
// of the text come from that value, so the clock and the digits after it belong together.
QString PreciseTimeText(MediaTime t) {
    // The labels' clock text, and the milliseconds after it.
    const MediaTime ms = std::max<MediaTime>(t, 0) / kUnitsPerMs;
    return QString::fromStdString(ClockText(WholeSeconds(ms * kUnitsPerMs))) +
           QStringLiteral(".%1").arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

MediaTime ClampToDuration(MediaTime t, MediaTime duration) {
    // std::clamp requires its lower bound not to exceed the upper one, so a negative duration is
    // taken as 0.
    return std::clamp<MediaTime>(t, 0, std::max<MediaTime>(duration, 0));
}

// A span of 0 or less in a TimeAxis means that the whole file is shown, and its from is then
// ignored. ViewSpan follows the same rule and gives the file's length.
MediaTime ViewFrom(const TimeAxis& axis) {
    return axis.span > 0 ? axis.from : 0;
}

MediaTime ViewSpan(const TimeAxis& axis) {
    return axis.span > 0 ? axis.span : std::max<MediaTime>(axis.duration, 0);
}

bool IsZoomed(const TimeAxis& axis) {
    return axis.span > 0 && axis.span < axis.duration;
}

// The time is not limited to the view. With 10 s to 20 s shown over x 0 to 1000, 12.5 s gives 250
// and 25 s gives 1500. An empty view or one without width gives the left edge, which avoids a
// division by 0.
double ExactXOfTime(const TimeAxis& axis, MediaTime t) {
    const MediaTime span = ViewSpan(axis);
    if (span <= 0 || axis.right <= axis.left) {
        return axis.left;
    }
    const double share = static_cast<double>(t - ViewFrom(axis)) / static_cast<double>(span);
    return axis.left + share * (axis.right - axis.left);
}

int XOfTime(const TimeAxis& axis, MediaTime t) {
    if (ViewSpan(axis) <= 0 || axis.right <= axis.left) {
        return axis.left;
    }
    const MediaTime from = ViewFrom(axis);
    // Limited before the conversion, so a time outside the view lands on the nearer edge and the
    // rounded result stays between left and right.
    const MediaTime clamped = std::clamp<MediaTime>(t, from, from + ViewSpan(axis));
    return static_cast<int>(std::lround(ExactXOfTime(axis, clamped)));
}

bool InView(const TimeAxis& axis, MediaTime t) {
    return t >= ViewFrom(axis) && t <= ViewFrom(axis) + ViewSpan(axis);
}

// The inverse of ExactXOfTime. The result is limited to the file and not to the view, so an x
// beyond the right edge gives a time past the view. TimeOfX limits x first and therefore stays
// within the view.
MediaTime TimeOfExactX(const TimeAxis& axis, double x) {
    const MediaTime span = ViewSpan(axis);
    if (span <= 0 || axis.right <= axis.left) {
        return 0;
    }
    const double share = (x - axis.left) / static_cast<double>(axis.right - axis.left);
    const auto t =
        ViewFrom(axis) + static_cast<MediaTime>(std::llround(share * static_cast<double>(span)));
    return ClampToDuration(t, axis.duration);
}

MediaTime TimeOfX(const TimeAxis& axis, int x) {
    if (ViewSpan(axis) <= 0 || axis.right <= axis.left) {
        return 0;
    }
    return TimeOfExactX(axis, std::clamp(x, axis.left, axis.right));
}

TimeAxis Showing(const TimeAxis& axis, MediaTime from, MediaTime to, MediaTime shortest) {
    TimeAxis view = axis;
    const MediaTime duration = std::max<MediaTime>(axis.duration, 0);
    // At least one unit long, so a range that is empty or runs backwards still gives a usable
    // view.
    MediaTime span = std::max<MediaTime>({to - from, shortest, 1});
    // A view as long as the file is stored as span 0, the form that IsZoomed reports as not
    // zoomed.
    if (span >= duration) {
        view.from = 0;
        view.span = 0;
        return view;
    }
    // In a file of 60 s, asking for 10 s to 12 s with a shortest view of 4 s takes 1 s off the
    // start and shows 9 s to 13 s.
    if (to - from < span) {
        // Widened about the middle.
        from -= (span - (to - from)) / 2;
    }
    view.span = span;
    // Near either end the view is shifted instead of cut, so it keeps its span.
    view.from = std::clamp<MediaTime>(from, 0, duration - span);
    return view;
}

// A factor above 1 zooms in, one below 1 zooms out. The anchor keeps its relative place: with 0 to
// 60 s shown, factor 2 and the anchor at 45 s, three quarters along, the new view is 22.5 s to
// 52.5 s, where 45 s is again three quarters along.
TimeAxis Zoomed(const TimeAxis& axis, double factor, MediaTime anchor, MediaTime shortest) {
    const MediaTime span = ViewSpan(axis);
    if (span <= 0 || factor <= 0) {
        return axis;
    }
    const auto newSpan = static_cast<MediaTime>(std::llround(static_cast<double>(span) / factor));
    const MediaTime kept = std::max<MediaTime>({newSpan, shortest, 1});
    const double share = std::clamp(
        static_cast<double>(anchor - ViewFrom(axis)) / static_cast<double>(span), 0.0, 1.0);
    const MediaTime from =
        anchor - static_cast<MediaTime>(std::llround(share * static_cast<double>(kept)));
    TimeAxis view = Showing(axis, from, from + kept, shortest);
    if (view.span > 0) {
        view.from = std::clamp<MediaTime>(from, 0, axis.duration - view.span);
    }
    return view;
}

TimeAxis Scrolled(const TimeAxis& axis, MediaTime by) {
    if (!IsZoomed(axis)) {
        return axis;
    }
    TimeAxis view = axis;
    // The upper limit cannot be negative here, since IsZoomed has established that the span is
    // shorter than the file.
    view.from = std::clamp<MediaTime>(axis.from + by, 0, axis.duration - axis.span);
    return view;
}

TimeAxis WholeFile(const TimeAxis& axis) {
    TimeAxis view = axis;
    view.from = 0;
    view.span = 0;
    return view;
}

TimeAxis PagedTo(const TimeAxis& axis, MediaTime position) {
    if (!IsZoomed(axis) || InView(axis, position)) {
        return axis;
    }
    // Puts the position a twentieth of the span after the left edge. With 10 s to 30 s shown, a
    // position of 31 s brings the view to 30 s to 50 s. Scrolled keeps it inside the file.
    return Scrolled(axis, position - axis.span / 20 - axis.from);
}

MediaTime ShortestView(int pixels, std::uint32_t rate) {
    if (rate == 0) {
        return kUnitsPerSecond / 1000;
    }
    // The fewest samples that fill the width without one of them taking more than
    // kMostPixelsPerSample pixels. The time is rounded up below for the same reason. Without a
    // sample rate the limit is 1 ms.
    const double samples = std::max(pixels, 1) / static_cast<double>(kMostPixelsPerSample);
    return std::max<MediaTime>(static_cast<MediaTime>(std::ceil(samples * kUnitsPerSecond / rate)),
                               1);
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

// Goes from time to sample index, steps there and converts back, so repeated steps do not add up
// rounding errors. Negative counts step backwards and stop at sample 0; without a rate the time
// stays where it is.
MediaTime StepOnSampleGrid(const SampleGrid& grid, MediaTime current, std::int64_t samples,
                           MediaTime duration) {
    if (grid.rate == 0) {
        return current;
    }
    const std::int64_t index = std::max<std::int64_t>(SampleIndexAt(grid, current) + samples, 0);
    return ClampToDuration(TimeOfSample(grid, index), duration);
}

// TimeOfSample gives the earliest time that selects a sample, this gives the latest whole unit
// that does. With 10,000,000 units per second, 48000 samples per second and a start of 0, sample 2
// gives 416 here and 209 there.
MediaTime SampleTime(const SampleGrid& grid, std::int64_t index) {
    if (grid.rate == 0 || index <= 0) {
        return std::max<MediaTime>(grid.startTime, 0);
    }
    // The sample's time rounded down: the first sample at or after it is this one.
    return grid.startTime + index * kUnitsPerSecond / grid.rate;
}

MediaTime NearestSampleTime(const SampleGrid& grid, MediaTime t) {
    if (grid.rate == 0) {
        return t;
    }
    // At the same rates a time of 300 is 1.44 samples in, which rounds to sample 1 and gives 208.
    // Times before the first sample give sample 0.
    const double exact = static_cast<double>(t - grid.startTime) * grid.rate / kUnitsPerSecond;
    return SampleTime(grid, std::max<std::int64_t>(std::llround(exact), 0));
}

MediaTime StartMarkWithin(const SampleGrid& grid, MediaTime at, MediaTime end, MediaTime duration) {
    MediaTime latest = end - 1;
    if (grid.rate != 0) {
        const std::int64_t endIndex = SampleIndexAt(grid, end);
        // endIndex is the first sample no longer in the range, so the start may go as far as the
        // sample before it, which leaves at least one sample between the marks. Without a rate the
        // distance is one unit.
        latest = endIndex > 0 ? SampleTime(grid, endIndex - 1) : 0;
    }
    return std::clamp<MediaTime>(at, 0, std::max<MediaTime>(std::min(latest, duration), 0));
}

MediaTime EndMarkWithin(const SampleGrid& grid, MediaTime at, MediaTime start, MediaTime duration) {
    MediaTime earliest = start + 1;
    if (grid.rate != 0) {
        // The mirror of StartMarkWithin: the earliest end is the time of the sample after the one
        // the start selects.
        earliest = SampleTime(grid, SampleIndexAt(grid, start) + 1);
    }
    // The min keeps the lower bound from passing the upper one when the start lies at the file's
    // last sample; the end mark then sits at the duration.
    return std::clamp<MediaTime>(at, std::min(earliest, duration),
                                 std::max<MediaTime>(duration, 0));
}

// Finds the shortest step whose labels have room, then divides it into smaller ticks. For 60 s
// over 600 pixels with labels 40 wide, the room is 53 pixels: 5 s gives 50, too few, so 10 s is
// taken. A tenth of it is still 10 pixels, so ticks come at 1 s with a label on each tenth.
RulerSteps RulerStepsFor(MediaTime span, int pixels, int labelWidth) {
    static constexpr MediaTime kMs = kUnitsPerSecond / 1000;
    static constexpr MediaTime kSteps[] = {kMs,
                                           2 * kMs,
                                           5 * kMs,
                                           10 * kMs,
                                           20 * kMs,
                                           50 * kMs,
                                           100 * kMs,
                                           200 * kMs,
                                           500 * kMs,
                                           kUnitsPerSecond,
                                           2 * kUnitsPerSecond,
                                           5 * kUnitsPerSecond,
                                           10 * kUnitsPerSecond,
                                           15 * kUnitsPerSecond,
                                           30 * kUnitsPerSecond,
                                           60 * kUnitsPerSecond,
                                           120 * kUnitsPerSecond,
                                           300 * kUnitsPerSecond,
                                           600 * kUnitsPerSecond,
                                           900 * kUnitsPerSecond,
                                           1800 * kUnitsPerSecond,
                                           3600 * kUnitsPerSecond,
                                           7200 * kUnitsPerSecond,
                                           18000 * kUnitsPerSecond,
                                           36000 * kUnitsPerSecond};
    RulerSteps steps;
    if (span <= 0 || pixels <= 0) {
        steps.step = kUnitsPerSecond;
        return steps;
    }
    const double pixelsPerUnit = static_cast<double>(pixels) / static_cast<double>(span);
    // Ticks at least 5 pixels apart; labels on every tick whose label room is enough.
    const int room = labelWidth + std::max(8, labelWidth / 3);
    for (const MediaTime step : kSteps) {
        if (static_cast<double>(step) * pixelsPerUnit >= room) {
            steps.step = step;
            break;
        }
    }
    if (steps.step == 0) {
        // Past ten hours (a header may claim years): the longest step times 2, 5, 10, 20, ...,
        // so that a view of any length has a few labels, never one every pixel.
        steps.step = kSteps[std::size(kSteps) - 1];
        for (int i = 0; static_cast<double>(steps.step) * pixelsPerUnit < room &&
                        steps.step <= std::numeric_limits<MediaTime>::max() / 3;
             ++i) {
            steps.step = i % 3 == 1 ? steps.step / 2 * 5 : steps.step * 2;
        }
    }
    // Smaller unlabelled ticks between, where they stay apart.
    for (const int parts : {10, 5, 2}) {
        // The division must leave no remainder, or the ticks would drift away from the labelled
        // ones. The finest division that fits wins, as 10 is tried first.
        if (steps.step % parts == 0 &&
            static_cast<double>(steps.step / parts) * pixelsPerUnit >= 5) {
            steps.labelEvery = parts;
            steps.step /= parts;
            break;
        }
    }
    return steps;
}

QString RulerText(MediaTime t, MediaTime step, MediaTime duration) {
    const MediaTime ms = std::max<MediaTime>(t, 0) / kUnitsPerMs;
    const MediaTime s = ms / 1000;
    // The file's length decides whether hours are shown, not the time itself, so the labels of one
    // ruler share one form.
    QString text = duration >= 3600 * kUnitsPerSecond
                       ? QStringLiteral("%1:%2:%3")
                             .arg(s / 3600)
                             .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
                             .arg(s % 60, 2, 10, QLatin1Char('0'))
                       : QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
    if (step % kUnitsPerSecond != 0) {
        // As few decimals as tell neighbouring ticks apart: a step of 200 ms needs one, 50 ms two
        // and 5 ms three. With a step of 50 ms, 1250 ms becomes "0:01.25".
        const int decimals = step % (100 * kUnitsPerMs) == 0  ? 1
                             : step % (10 * kUnitsPerMs) == 0 ? 2
                                                              : 3;
        const MediaTime fraction = ms % 1000;
        const int divisor = decimals == 1 ? 100 : decimals == 2 ? 10 : 1;
        text += QStringLiteral(".%1").arg(fraction / divisor, decimals, 10, QLatin1Char('0'));
    }
    return text;
}

void MarkHistory::Reset(MarkPair now) {
    current_ = now;
    undo_.clear();
    redo_.clear();
}

void MarkHistory::Changed(MarkPair now) {
    // A pair that Undo or Redo has just returned equals current_, so reporting it back here
    // neither adds an entry nor clears the redo list.
    if (now == current_) {
        return;
    }
    undo_.push_back(current_);
    // Beyond kKept entries the oldest is dropped, so the latest changes remain undoable.
    if (undo_.size() > kKept) {
        undo_.erase(undo_.begin());
    }
    // After a new change the undone pairs no longer follow from the current one, so they are
    // discarded.
    redo_.clear();
    current_ = now;
}

std::optional<MarkPair> MarkHistory::Undo() {
    if (undo_.empty()) {
        return std::nullopt;
    }
    // The current pair moves to the redo list before it is replaced. After changes from A to B to
    // C, Undo returns B and a following Redo returns C. With nothing to undo, the marks are left
    // untouched.
    redo_.push_back(current_);
    current_ = undo_.back();
    undo_.pop_back();
    return current_;
}

std::optional<MarkPair> MarkHistory::Redo() {
    if (redo_.empty()) {
        return std::nullopt;
    }
    undo_.push_back(current_);
    current_ = redo_.back();
    redo_.pop_back();
    return current_;
}

std::int64_t FrameStepSamples(int frameSize) {
    // A frame size of 0 or less counts as not known, and a fixed step takes its place.
    return frameSize > 0 ? frameSize : kStepWithoutFrameSize;
}

}  // namespace kestrova
