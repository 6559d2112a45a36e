// SPDX-License-Identifier: GPL-2.0-or-later
#include "convert/wav_header.h"

#include <cstring>

namespace kestrova {
namespace {

// cbSize of the extensible form: wValidBitsPerSample, dwChannelMask and SubFormat.
constexpr std::uint16_t kExtensionSize = 22;
// SubFormat KSDATAFORMAT_SUBTYPE_PCM, {00000001-0000-0010-8000-00AA00389B71}, as stored.
constexpr std::array<std::uint8_t, 16> kPcmSubFormat = {
    0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
// The fmt chunk's body: the plain format, or that and the extension; a float format's plain
// body ends with a cbSize of 0.
constexpr std::size_t kPlainFormatSize = 16;
constexpr std::size_t kPlainFloatFormatSize = 18;
// 16 + 2 for cbSize + 22 = 40 bytes.
constexpr std::size_t kExtensibleFormatSize = kPlainFormatSize + 2 + kExtensionSize;
// "fact", its size (4) and the sample count.
constexpr std::size_t kFactChunkSize = 12;

// The extensible test comes first because an extensible float format also passes IsFloatFormat,
// yet its body is 40 bytes, not 18.
std::size_t FormatBodySize(const WaveFormat& format) {
    if (IsExtensible(format)) {
        return kExtensibleFormatSize;
    }
    return IsFloatFormat(format) ? kPlainFloatFormatSize : kPlainFormatSize;
}

void PutLe16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

// 44100 is 0xAC44 and is stored as 44 AC 00 00, whatever the byte order of the machine.
void PutLe32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

// A short write counts as a failure, and nothing is written when the seek fails.
bool WriteAt(ByteSink& sink, long offset, const std::uint8_t* data, std::size_t size) {
    return sink.SeekTo(offset) && sink.Write(data, size) == size;
}

}  // namespace

// `bits` must be a multiple of 8, since the block size divides it by 8 first. Six channels of 24
// bits at 48000 Hz give a block of 18 bytes and 864000 bytes per second.
WaveFormat PcmFormat(std::uint32_t rate, std::uint16_t channels, std::uint16_t bits,
                     std::uint32_t channelMask) {
    WaveFormat f;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.wBitsPerSample = bits;
    f.nBlockAlign = static_cast<std::uint16_t>(channels * (bits / 8));
    f.nAvgBytesPerSec = rate * f.nBlockAlign;
    if (channels > 2) {
        f.wFormatTag = kWaveFormatExtensible;
        f.cbSize = kExtensionSize;
        f.wValidBitsPerSample = bits;
        f.dwChannelMask = channelMask;
    }
    return f;
}

// Builds on PcmFormat at 32 bits, so the block is four bytes per channel and the choice of form is
// made in one place; only the tag that says float differs.
WaveFormat FloatFormat(std::uint32_t rate, std::uint16_t channels, std::uint32_t channelMask) {
    WaveFormat f = PcmFormat(rate, channels, 32, channelMask);
    if (IsExtensible(f)) {
        f.subFormat = kWaveFormatIeeeFloat;
    } else {
        f.wFormatTag = kWaveFormatIeeeFloat;
    }
    return f;
}

bool IsExtensible(const WaveFormat& format) {
    return format.wFormatTag == kWaveFormatExtensible;
}

// subFormat counts only in the extensible form; with a plain tag it is ignored.
bool IsFloatFormat(const WaveFormat& format) {
    return format.wFormatTag == kWaveFormatIeeeFloat ||
           (IsExtensible(format) && format.subFormat == kWaveFormatIeeeFloat);
}

// Stereo float gives 12 + 8 + 18 + 12 + 8 = 58 bytes, or 94 with room for ds64. The offsets below
// are counted back from this sum, so it must agree with what WavHeaderBytes lays out.
std::size_t WavHeaderSize(const WaveFormat& format) {
    // "RIFF" size "WAVE", "fmt " size body, ["fact" 4 count], "data" size.
    return 12 + (format.ds64Room ? kDs64ChunkSize : 0) + 8 + FormatBodySize(format) +
           (IsFloatFormat(format) ? kFactChunkSize : 0) + 8;
}

long FormatOffset(const WaveFormat& format) {
    return kFormatOffset + (format.ds64Room ? static_cast<long>(kDs64ChunkSize) : 0);
}

// The count is the last field before the eight-byte data chunk header, hence 12 back from the end:
// 58 - 12 = 46 for stereo float.
long FactOffset(const WaveFormat& format) {
    return IsFloatFormat(format) ? static_cast<long>(WavHeaderSize(format)) - 12 : 0;
}

// 40 for the plain header, 76 when it has room for ds64.
long DataSizeOffset(const WaveFormat& format) {
    return static_cast<long>(WavHeaderSize(format)) - 4;
}

std::uint32_t RiffSizeOverData(const WaveFormat& format) {
    return static_cast<std::uint32_t>(WavHeaderSize(format)) - 8;
}

// 4294967259 bytes for the plain header. Chunks after the data and its pad byte are not allowed
// for here and must be taken off by the caller.
std::uint64_t MaxWavDataSize(const WaveFormat& format) {
    return 0xFFFFFFFFull - RiffSizeOverData(format);
}

// The vector starts zeroed, so a plain float format gets its closing cbSize of 0 without a write
// of its own.
std::vector<std::uint8_t> FormatBytes(const WaveFormat& format) {
    std::vector<std::uint8_t> b(FormatBodySize(format));
    PutLe16(&b[0], format.wFormatTag);
    PutLe16(&b[2], format.nChannels);
    PutLe32(&b[4], format.nSamplesPerSec);
    PutLe32(&b[8], format.nAvgBytesPerSec);
    PutLe16(&b[12], format.nBlockAlign);
    PutLe16(&b[14], format.wBitsPerSample);
    if (IsExtensible(format)) {
        PutLe16(&b[16], format.cbSize);
        PutLe16(&b[18], format.wValidBitsPerSample);
        PutLe32(&b[20], format.dwChannelMask);
        // The whole GUID is copied before its tag is set; in the other order the copy would turn a
        // float SubFormat back into PCM.
        std::memcpy(&b[24], kPcmSubFormat.data(), kPcmSubFormat.size());
        // The GUID's first two bytes are the format tag it stands for.
        PutLe16(&b[24], format.subFormat);
    }
    return b;
}

// The plain header states 44100 Hz 16-bit stereo whatever `format` says, until CompleteWavHeader
// puts the real format in. The other forms carry their own format from the start.
std::vector<std::uint8_t> WavHeaderBytes(const WaveFormat& format) {
    if (!IsExtensible(format) && !IsFloatFormat(format) && !format.ds64Room) {
        return {kWavHeaderTemplate.begin(), kWavHeaderTemplate.end()};
    }
    // "RIFF" 0 "WAVE" ["JUNK" 28 zeros] "fmt " size, the format, ["fact" 4 0], "data" 0.
    std::vector<std::uint8_t> header(WavHeaderSize(format));
    std::memcpy(&header[0], "RIFF", 4);
    std::memcpy(&header[8], "WAVE", 4);
    std::size_t at = 12;
    if (format.ds64Room) {
        std::memcpy(&header[at], "JUNK", 4);
        // A chunk's size leaves out its own eight-byte header, so 36 becomes 28. The 28 bytes of
        // body stay zero from the vector's construction.
        PutLe32(&header[at + 4], static_cast<std::uint32_t>(kDs64ChunkSize - 8));
        at += kDs64ChunkSize;
    }
    std::memcpy(&header[at], "fmt ", 4);
    const auto fmt = FormatBytes(format);
    // 16, 18 or 40, taken from the bytes themselves so that the stated size and the body cannot
    // differ.
    PutLe32(&header[at + 4], static_cast<std::uint32_t>(fmt.size()));
    at += 8;
    std::memcpy(&header[at], fmt.data(), fmt.size());
    at += fmt.size();
    if (IsFloatFormat(format)) {
        std::memcpy(&header[at], "fact", 4);
        // The sample count after this size stays 0 until completion.
        PutLe32(&header[at + 4], 4);
        at += kFactChunkSize;
    }
    // The four bytes after the name are the end of the header and stay 0 as the data size.
    std::memcpy(&header[at], "data", 4);
    return header;
}

// The sum of data, header and trailer is taken in 32 bits and would wrap, so it must not exceed
// 0xFFFFFFFF; NeedsRf64 tests the same sum in 64 bits.
CompletionResult CompleteWavHeader(ByteSink& sink, std::uint32_t dataSize, const WaveFormat& format,
                                   std::uint32_t trailerSize) {
    std::uint8_t size[4];
    PutLe32(size, dataSize);
    if (!WriteAt(sink, DataSizeOffset(format), size, sizeof size)) {
        return CompletionResult::kDataSizeFailed;
    }
    // 1000 bytes of data after a plain header, with no trailer, give 1036.
    PutLe32(size, dataSize + RiffSizeOverData(format) + trailerSize);
    if (!WriteAt(sink, kRiffSizeOffset, size, sizeof size)) {
        return CompletionResult::kRiffSizeFailed;
    }
    // The whole format body is written again, which replaces the template's fixed values in a
    // plain file.
    const auto fmt = FormatBytes(format);
    if (!WriteAt(sink, FormatOffset(format), fmt.data(), fmt.size())) {
        return CompletionResult::kFormatFailed;
    }
    if (IsFloatFormat(format)) {
        // A block size of 0 would divide by zero, so it counts as 1. The count is of frames, not
        // single values: 1000 bytes of stereo float, with blocks of 8, give 125.
        const std::uint16_t block = format.nBlockAlign ? format.nBlockAlign : 1;
        PutLe32(size, dataSize / block);
        if (!WriteAt(sink, FactOffset(format), size, sizeof size)) {
            return CompletionResult::kFactFailed;
        }
    }
    return CompletionResult::kComplete;
}

}  // namespace kestrova
