// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <string>

namespace kestrova {

// A position or a length in 100-nanosecond units.
using MediaTime = std::int64_t;

inline constexpr MediaTime kUnitsPerSecond = 10'000'000;

// Result codes of the media operations: negative is a failure.
using Result = std::int32_t;
inline constexpr Result S_OK = 0;
inline constexpr Result S_FALSE = 1;
inline constexpr Result MS_S_ENDOFSTREAM = 0x00040003;
inline constexpr Result E_FAIL = static_cast<Result>(0x80004005u);
inline constexpr Result E_INVALIDARG = static_cast<Result>(0x80070057u);
inline constexpr Result E_OUTOFMEMORY = static_cast<Result>(0x8007000Eu);
inline constexpr Result E_NOINTERFACE = static_cast<Result>(0x80004002u);

constexpr bool Failed(Result r) {
    return r < 0;
}

// Whole seconds of a time: signed division truncating toward zero, kept in 32 bits.
constexpr std::int32_t WholeSeconds(MediaTime t) {
    return static_cast<std::int32_t>(t / kUnitsPerSecond);
}

// "HH:MM:SS" of a whole-second count; hours are not wrapped at 24.
std::string ClockText(std::int32_t seconds);

}  // namespace kestrova
