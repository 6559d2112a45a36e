// SPDX-License-Identifier: GPL-2.0-or-later
// The length of a media file, learnt without playing it.
#pragma once

#include <optional>
#include <string>

#include "convert/audio_stream.h"
#include "convert/media_time.h"

namespace kestrova {

// The length of a file with sound or picture, when it is known; nullopt otherwise (no such
// file, not a media file, nothing to play in it, or no length stated). Nothing is held after the
// call.
std::optional<MediaTime> ProbeDuration(const std::string& path);

// What the window learns of a file it opens, from one open of it.
struct MediaInspection {
    // The file opened for reading and the demuxer read its header.
    bool readable = false;
    // As ProbeDuration: the length of a file with sound or picture, when it is known.
    std::optional<MediaTime> duration;
    // Whether its sound can be converted, as CheckSound; only checked when the duration is known.
    Result<SoundFound> sound = Error{"its sound was not checked"};
};
MediaInspection InspectMedia(const std::string& path);

}  // namespace kestrova
