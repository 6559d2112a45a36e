// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <string>

namespace kestrova {

// A position or a length in 100-nanosecond units.
using MediaTime = std::int64_t;

inline constexpr MediaTime kUnitsPerSecond = 10'000'000;

// Whole seconds of a time: signed division truncating toward zero, kept in 32 bits.
constexpr std::int32_t WholeSeconds(MediaTime t) {
    return static_cast<std::int32_t>(t / kUnitsPerSecond);
}

// "HH:MM:SS" of a whole-second count; hours are not wrapped at 24.
std::string ClockText(std::int32_t seconds);

}  // namespace kestrova
