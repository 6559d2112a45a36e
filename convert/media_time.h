// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kestrova {

// A position or a length in 100-nanosecond units.
using MediaTime = std::int64_t;

inline constexpr MediaTime kUnitsPerSecond = 10'000'000;

// Whole seconds of a time: signed division truncating toward zero, kept in 32 bits.
constexpr std::int32_t WholeSeconds(MediaTime t) {
    return static_cast<std::int32_t>(t / kUnitsPerSecond);
}

// Index of the first sample at or after `time` in a stream of `rate` samples a second whose first
// sample plays at `startTime`: 0 at or before that sample, and for any time at or before 0 (the
// start of the file, even when its first sample is timed before it). The one rule by which marks
// become samples, for the conversion and for what the window shows.
std::int64_t FirstSampleAtOrAfter(MediaTime time, std::int64_t rate, MediaTime startTime);

// A length or a time of `value` units of which `unitsPerSecond` make a second, in MediaTime units;
// nullopt when it is unknown (AV_NOPTS_VALUE) or cannot be held in a MediaTime.
std::optional<MediaTime> MediaTimeOf(std::int64_t value, std::int64_t unitsPerSecond);

// "HH:MM:SS" of a whole-second count; hours are not wrapped at 24.
std::string ClockText(std::int32_t seconds);

}  // namespace kestrova
