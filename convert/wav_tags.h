// SPDX-License-Identifier: GPL-2.0-or-later
// The source's tags carried into the WAV file, after the sound: a LIST/INFO chunk (UTF-8, as the
// ffmpeg tool writes it) and an `id3 ` chunk holding an ID3v2.4 tag in UTF-8. Readers that want
// the data right after the format keep working, since nothing new comes before it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/dict.h>
}

namespace kestrova {

struct SourceTags {
    std::string title;
    std::string artist;
    std::string album;
    std::string date;
    std::string genre;
    std::string comment;
    std::string track;

    bool Empty() const;
    friend bool operator==(const SourceTags&, const SourceTags&) = default;
};

// The tags FFmpeg read from the file (`container`) and from its audio stream (`stream`, for the
// formats that keep them there); the file's win.
SourceTags ReadSourceTags(const AVDictionary* container, const AVDictionary* stream);

// "LIST" size "INFO" and one sub-chunk per tag (INAM, IART, IPRD, ICRD, IGNR, ICMT, ITRK), each
// value NUL-terminated and padded to an even size; empty without tags.
std::vector<std::uint8_t> InfoListChunk(const SourceTags& tags);

// "id3 " size and an ID3v2.4 tag (TIT2, TPE1, TALB, TDRC, TCON, COMM, TRCK in UTF-8), padded to
// an even size; empty without tags.
std::vector<std::uint8_t> Id3Chunk(const SourceTags& tags);

// What follows data of `dataSize` bytes: its pad byte when the size is odd, then both chunks;
// empty without tags.
std::vector<std::uint8_t> TagTrailer(const SourceTags& tags, std::uint64_t dataSize);

}  // namespace kestrova
