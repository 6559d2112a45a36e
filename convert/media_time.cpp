// SPDX-License-Identifier: GPL-2.0-or-later
#include "convert/media_time.h"

#include <cstdio>

namespace kestrova {

std::string ClockText(std::int32_t seconds) {
    char text[40];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", seconds / 3600, (seconds % 3600) / 60,
                  seconds % 60);
    return text;
}

}  // namespace kestrova
