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

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Whether `text` has the shape of FFmpeg's documented durations, S+[.m...][s|ms|us] or
// [HH:]MM:SS[.m...], before FFmpeg's reader gives its value: it begins with a digit (no sign, no
// blank: the reader would skip blanks before seconds and take "+5" and "-0"), and a clock has no
// unit (the reader would take "1:30ms" for 90 ms).
bool HasDurationShape(std::string_view text) {
    if (text.empty() || !IsDigit(text.front())) {
        return false;
    }
    const bool clock = text.find(':') != std::string_view::npos;
    return !clock || IsDigit(text.back()) || text.back() == '.';
}

}  // namespace

std::optional<MediaTime> ParseTimeText(std::string_view text) {
    if (!HasDurationShape(text)) {
        return std::nullopt;
    }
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
