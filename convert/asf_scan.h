// SPDX-License-Identifier: GPL-2.0-or-later
// Counting the samples of a WMA v1/v2 or MP3 stream in an ASF file without decoding it: the data
// packets are read as they lie in the file, each media object of the stream is checked to follow
// the one before it (numbers in order, none missing, repeated or out of place, times rising), and
// the superframes or MP3 frames it holds are counted from their headers, as the decoder counts
// them.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "convert/result.h"

namespace kestrova {

// How a WMA stream frames its sound: each superframe is `blockAlign` bytes; with the bit
// reservoir its first byte states how many frames of `frameLength` samples it gives, without it
// one frame each. The stream's first superframe gives less (see CountAsfStreamOfFile).
struct WmaFraming {
    std::uint32_t blockAlign = 0;
    int frameLength = 0;
    bool bitReservoir = false;
};

// How an MP3 stream frames its sound: each media object holds whole frames of MPEG audio layer
// III, each stating its size in its header; every frame has the stream's rate and channels and
// gives `frameLength` samples (1152, or 576 at the rates of MPEG-2 and 2.5).
struct Mp3Framing {
    int sampleRate = 0;
    int channels = 0;
    int frameLength = 0;
};

using AsfFraming = std::variant<WmaFraming, Mp3Framing>;

// The samples of one frame (a WMA frame, or an MP3 frame) of a stream so framed.
int FrameLengthOf(const AsfFraming& framing);

// What the header of an MPEG audio layer III frame states.
struct Mp3FrameHeader {
    int bytes = 0;    // the whole frame's size, header included
    int samples = 0;  // the samples it gives
    int sampleRate = 0;
    int channels = 0;
};

// The header whose four bytes start at `header`; nullopt for anything else: no frame sync, another
// layer, a reserved rate, a free or bad bit rate.
std::optional<Mp3FrameHeader> ReadMp3FrameHeader(const std::uint8_t* header);

// The frames a superframe whose first byte is `firstByte` gives in a decode of the whole stream.
int WmaSuperframeFrames(std::uint8_t firstByte, bool firstOfStream, const WmaFraming& framing);

// The samples of one WMA v1 (`version` 1) or v2 (2) frame at `rate`, as the decoder sets them.
int WmaFrameLength(int version, int rate);

// The bit-reservoir flag of WMA v1 (`version` 1) or v2 (2) from the codec's extra data; nullopt
// when the extra data is too short to hold it.
std::optional<bool> WmaUsesBitReservoir(int version, const std::uint8_t* extra, std::size_t size);

// One superframe (or MP3 frame) as a decode from the start delivers it.
struct CountedSuperframe {
    std::int64_t firstSample = 0;  // index of its first sample in the whole decode
    int frames = 0;                // frames it gives in a decode of the whole stream
    std::int64_t filePos = 0;      // byte position of its first byte in the file
    std::int64_t ordinal = 0;      // its place in the stream: 0 for the first, then 1, 2...
};

// One media object (one packet of the demuxer) of the stream.
struct CountedObject {
    std::int64_t firstSample = 0;     // index of its first sample in the whole decode
    std::int64_t timeMs = 0;          // its time as the demuxer gives it (the file's preroll off)
    std::int64_t packetPos = 0;       // byte position of the data packet where it starts
    std::size_t firstSuperframe = 0;  // index into AsfCount::superframes
    std::size_t superframeCount = 0;  // the superframes or MP3 frames it holds
    std::int64_t ordinal = 0;         // its place in the stream: 0 for the first, then 1, 2...
};

// Which objects (and their superframes) a count keeps. Every object is read and checked, but a
// seek needs only those near the start and those a little before its target: the rest are
// counted and let go, so that a count through an hour holds a few thousand entries, not the
// hour's. Kept: the first `headObjects` objects and those that start less than `headSpan`
// samples after the last of them; those that start at or after `from`, and the few just before
// it (so that the object holding `from` is always kept). The default keeps them all.
struct CountKept {
    std::size_t headObjects = 0;
    std::int64_t headSpan = 0;
    std::int64_t from = 0;
};

// The objects kept, in order, and their superframes; where some were let go, the ordinals of
// neighbours differ by more than one.
struct AsfCount {
    std::vector<CountedObject> objects;
    std::vector<CountedSuperframe> superframes;
    std::int64_t samples = 0;  // counted up to the end of the last object
};

// Counts the stream numbered `streamNumber` (the ASF stream number) in the ASF file open as `fd`,
// read 256 KiB at a time, from its start until the count passes `untilSample` or the data ends.
// The reason instead when anything does not follow the layout strictly: a data packet that does
// not parse, a media object missing, repeated or out of order, a time that does not rise, an
// object that is not whole superframes or whole MP3 frames of the stream's kind. Then the count
// cannot be trusted and nothing of it is. A `stop` request (may be null) is seen before each
// piece, and the count then ends with the reason.
Result<AsfCount> CountAsfStreamOfFile(int fd, int streamNumber, const AsfFraming& framing,
                                      std::int64_t untilSample, CountKept kept = {},
                                      const std::atomic<bool>* stop = nullptr);

}  // namespace kestrova
