// SPDX-License-Identifier: GPL-2.0-or-later
#include "convert/time_text.h"

#include <cstdint>
#include <cstring>
#include <string>

extern "C" {
#include <libavutil/parseutils.h>
}

namespace kestrova {
namespace {

// Largest count of seconds we accept: far beyond any media, far from MediaTime overflow.
constexpr std::int64_t kMaxSeconds = 100LL * 365 * 24 * 3600;
constexpr std::int64_t kUnitsPerMicrosecond = kUnitsPerSecond / 1'000'000;

}  // namespace

std::optional<MediaTime> ParseTimeText(std::string_view text) {
    // FFmpeg's reader of durations, as its tools take them; it wants a terminated string.
    const std::string terminated(text);
    std::int64_t microseconds = 0;
    if (terminated.size() != std::strlen(terminated.c_str()) ||
        av_parse_time(&microseconds, terminated.c_str(), 1) < 0 || microseconds < 0 ||
        microseconds > kMaxSeconds * 1'000'000) {
        return std::nullopt;
    }
    return microseconds * kUnitsPerMicrosecond;
}

}  // namespace kestrova
