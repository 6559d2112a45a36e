// SPDX-License-Identifier: GPL-2.0-or-later
#include "convert/media_time.h"

#include <cstdio>
#include <limits>

extern "C" {
#include <libavutil/avutil.h>
#include <libavutil/mathematics.h>
}

namespace kestrova {

std::int64_t FirstSampleAtOrAfter(MediaTime time, std::int64_t rate, MediaTime startTime) {
    if (time <= 0 || rate <= 0) {
        return 0;
    }
    MediaTime offset = 0;
    if (__builtin_sub_overflow(time, startTime, &offset)) {
        // Only a start far before 0 gets here: the time is later than any sample can be.
        offset = std::numeric_limits<MediaTime>::max();
    }
    if (offset <= 0) {
        return 0;
    }
    const std::int64_t index = av_rescale_rnd(offset, rate, kUnitsPerSecond, AV_ROUND_UP);
    // FFmpeg answers INT64_MIN for a result beyond 64 bits.
    return index < 0 ? std::numeric_limits<std::int64_t>::max() : index;
}

std::optional<MediaTime> MediaTimeOf(std::int64_t value, std::int64_t unitsPerSecond) {
    if (unitsPerSecond <= 0 || value == AV_NOPTS_VALUE) {
        return std::nullopt;
    }
    // Checked before the multiplication: beyond 2^63 units the length cannot be held at all.
    const std::int64_t whole = value / unitsPerSecond;
    if (whole > std::numeric_limits<MediaTime>::max() / kUnitsPerSecond ||
        whole < std::numeric_limits<MediaTime>::min() / kUnitsPerSecond) {
        return std::nullopt;
    }
    const std::int64_t converted = av_rescale(value, kUnitsPerSecond, unitsPerSecond);
    if (converted == std::numeric_limits<std::int64_t>::min()) {
        return std::nullopt;
    }
    return converted;
}

std::string ClockText(std::int32_t seconds) {
    char text[40];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", seconds / 3600, (seconds % 3600) / 60,
                  seconds % 60);
    return text;
}

}  // namespace kestrova
