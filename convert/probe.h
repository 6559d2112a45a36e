// SPDX-License-Identifier: GPL-2.0-or-later
// The length of a media file, learnt without playing it.
#pragma once

#include <string>

#include "convert/media_time.h"

namespace kestrova {

// Returns 1 and the duration in `duration` for a file with sound or picture whose length is
// known; 0 otherwise. Nothing is held after the call.
int ProbeDuration(const std::string& path, MediaTime& duration);

}  // namespace kestrova
