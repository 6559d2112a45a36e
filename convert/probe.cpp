// SPDX-License-Identifier: GPL-2.0-or-later
#include "convert/probe.h"

#include "convert/audio_stream.h"
#include "convert/media_file.h"

namespace kestrova {
namespace {

bool HasSoundOrPicture(const AVFormatContext* input) {
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVStream* st = input->streams[i];
        const AVMediaType type = st->codecpar->codec_type;
        if (type == AVMEDIA_TYPE_AUDIO) {
            return true;
        }
        // A cover picture alone is not something to play; text shown as video is not either.
        if (type == AVMEDIA_TYPE_VIDEO && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC) &&
            st->codecpar->codec_id != AV_CODEC_ID_ANSI) {
            return true;
        }
    }
    return false;
}

}  // namespace

namespace {

// The length of the open file `input` by the rule of ProbeDuration.
std::optional<MediaTime> DurationOf(const AVFormatContext* input) {
    if (!HasSoundOrPicture(input)) {
        return std::nullopt;
    }
    // A length that cannot be held is as unknown as none at all: nothing is computed from it.
    const std::optional<MediaTime> length = MediaTimeOf(input->duration, AV_TIME_BASE);
    if (!length || *length < 0) {
        return std::nullopt;
    }
    return length;
}

}  // namespace

std::optional<MediaTime> ProbeDuration(const std::string& path) {
    if (path.empty() || path.size() > kMaxPathLength) {
        return std::nullopt;
    }
    const auto file = MediaFile::Open(path);
    if (!file) {
        return std::nullopt;
    }
    return DurationOf((*file)->Format());
}

MediaInspection InspectMedia(const std::string& path) {
    MediaInspection inspection;
    if (path.empty() || path.size() > kMaxPathLength) {
        return inspection;
    }
    auto file = MediaFile::Open(path);
    if (!file) {
        return inspection;
    }
    inspection.readable = true;
    inspection.duration = DurationOf((*file)->Format());
    if (inspection.duration) {
        inspection.sound = CheckSound(std::move(*file), path);
    }
    return inspection;
}

}  // namespace kestrova
