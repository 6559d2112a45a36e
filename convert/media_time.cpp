// SPDX-License-Identifier: GPL-2.0-or-later
#include "convert/media_time.h"

#include <cstdio>

extern "C" {
#include <libavutil/mathematics.h>
}

namespace kestrova {

std::int64_t FirstSampleAtOrAfter(MediaTime time, std::int64_t rate, MediaTime startTime) {
    const MediaTime offset = time - startTime;
    if (time <= 0 || offset <= 0 || rate <= 0) {
        return 0;
    }
    return av_rescale_rnd(offset, rate, kUnitsPerSecond, AV_ROUND_UP);
}

std::string ClockText(std::int32_t seconds) {
    char text[40];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", seconds / 3600, (seconds % 3600) / 60,
                  seconds % 60);
    return text;
}

}  // namespace kestrova
