// SPDX-License-Identifier: GPL-2.0-or-later
// Times as people type them: the one reader of kestrova-convert's --start and --end and of the
// times typed in the window.
#pragma once

#include <optional>
#include <string_view>

#include "convert/media_time.h"

namespace kestrova {

// A duration as FFmpeg's tools read one: seconds ("90", "90.5", "1500ms") or [HH:]MM:SS[.fff]
// ("00:01:30.250"), to the microsecond; nullopt for anything else, for a sign, a blank or a unit
// after a clock (which FFmpeg's reader would take), and for more than a hundred years.
std::optional<MediaTime> ParseTimeText(std::string_view text);

}  // namespace kestrova
