// SPDX-License-Identifier: GPL-2.0-or-later
// The RIFF/WAVE header of every output file, and its completion. Mono and stereo sound gets the
// plain 44-byte header (format tag 1); sound of more channels gets the 68-byte extensible one
// (tag 0xFFFE), which also states which speaker each channel is for. 32-bit float sound gets
// tag 3 (or the extensible form with the float SubFormat) and a `fact` chunk.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kestrova {

inline constexpr std::uint16_t kWaveFormatPcm = 1;
inline constexpr std::uint16_t kWaveFormatIeeeFloat = 3;
inline constexpr std::uint16_t kWaveFormatExtensible = 0xFFFE;

// The stream's decoded format, laid out like the fields of a WAVEFORMATEXTENSIBLE; the last two
// are written only in the extensible form.
struct WaveFormat {
    std::uint16_t wFormatTag = kWaveFormatPcm;
    std::uint16_t nChannels = 0;
    std::uint32_t nSamplesPerSec = 0;
    std::uint32_t nAvgBytesPerSec = 0;
    std::uint16_t nBlockAlign = 0;
    std::uint16_t wBitsPerSample = 0;
    std::uint16_t cbSize = 0;  // 22 in the extensible form
    std::uint16_t wValidBitsPerSample = 0;
    // The speakers of the channels, one bit each in the channels' order; 0 when not known.
    std::uint32_t dwChannelMask = 0;
    // What the extensible form's SubFormat GUID says: PCM or IEEE float.
    std::uint16_t subFormat = kWaveFormatPcm;
    // The file's layout rather than the sound's: a 36-byte JUNK chunk right after "WAVE" keeps
    // the room an RF64 `ds64` chunk needs, for sound that may outgrow 4 GiB.
    bool ds64Room = false;

    friend bool operator==(const WaveFormat&, const WaveFormat&) = default;
};

// PCM format of interleaved signed samples: the plain form for one or two channels, the
// extensible form with `channelMask` for more (the mask is not kept for one or two).
WaveFormat PcmFormat(std::uint32_t rate, std::uint16_t channels, std::uint16_t bits,
                     std::uint32_t channelMask = 0);

// 32-bit IEEE float samples: tag 3 with an 18-byte format for one or two channels, the extensible
// form with the float SubFormat for more. Float files carry a `fact` chunk with the sample count
// between the format and the data.
WaveFormat FloatFormat(std::uint32_t rate, std::uint16_t channels, std::uint32_t channelMask = 0);

bool IsExtensible(const WaveFormat& format);
bool IsFloatFormat(const WaveFormat& format);

// The plain header's size.
inline constexpr std::size_t kWavHeaderSize = 44;
// The extensible header's size: its format is 24 bytes longer.
inline constexpr std::size_t kExtensibleWavHeaderSize = 68;

// Written unchanged at the start of every plain output file; sizes and format are patched when
// the sound ends. "RIFF" size 0 "WAVE" "fmt " 16, PCM 2 ch 44100 Hz 176400 B/s block 4 16 bit,
// "data" size 0.
inline constexpr std::array<std::uint8_t, kWavHeaderSize> kWavHeaderTemplate = {
    0x52, 0x49, 0x46, 0x46, 0x00, 0x00, 0x00, 0x00, 0x57, 0x41, 0x56, 0x45, 0x66, 0x6D, 0x74,
    0x20, 0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00, 0x44, 0xAC, 0x00, 0x00, 0x10, 0xB1,
    0x02, 0x00, 0x04, 0x00, 0x10, 0x00, 0x64, 0x61, 0x74, 0x61, 0x00, 0x00, 0x00, 0x00};

// Offsets of the three places patched on completion of the plain header.
inline constexpr long kDataSizeOffset = 40;
inline constexpr long kRiffSizeOffset = 4;
inline constexpr long kFormatOffset = 20;
// RIFF size = data + 36: "WAVE" (4) + fmt chunk header (8) + format (16) + data header (8).
inline constexpr std::uint32_t kRiffSizeOverData = 36;

// The header's size for `format`: 44 or 68 bytes for PCM, 58 or 80 for float.
std::size_t WavHeaderSize(const WaveFormat& format);
// Where the data size is: the header's last four bytes.
long DataSizeOffset(const WaveFormat& format);
// The size of the JUNK chunk that keeps room for `ds64`, and of `ds64` itself.
inline constexpr std::size_t kDs64ChunkSize = 36;
// Where the format chunk's body is: 20, or 56 after the room for `ds64`.
long FormatOffset(const WaveFormat& format);
// Where the `fact` chunk's sample count is; 0 for a format without one.
long FactOffset(const WaveFormat& format);
// RIFF size minus data size: the header less "RIFF" and the RIFF size, 36 or 60 (50, 72 float).
std::uint32_t RiffSizeOverData(const WaveFormat& format);
// The most data the header can describe: its RIFF size must fit 32 bits.
std::uint64_t MaxWavDataSize(const WaveFormat& format);

// The bytes written first, before the sound, with the data and RIFF sizes 0: the template for
// the plain form, the extensible header of `format` for the other.
std::vector<std::uint8_t> WavHeaderBytes(const WaveFormat& format);

// The format at offset 20, little-endian: wFormatTag through wBitsPerSample (16 bytes), and in
// the extensible form cbSize, wValidBitsPerSample, dwChannelMask and the PCM SubFormat GUID
// (40 bytes).
std::vector<std::uint8_t> FormatBytes(const WaveFormat& format);

// Where the header is written: a file, or memory in tests.
class ByteSink {
  public:
    virtual ~ByteSink() = default;
    // Moves to an offset from the start; false on failure.
    virtual bool SeekTo(long offset) = 0;
    // Returns how many of the bytes were written.
    virtual std::size_t Write(const void* data, std::size_t size) = 0;
};

// How far a header completion got.
enum class CompletionResult {
    kComplete,
    kDataSizeFailed,
    kRiffSizeFailed,
    kFormatFailed,
    kFactFailed
};

// Patches the data size (at 40, or 64 in the extensible form), the RIFF size at 4 and the format
// at 20, in that order, then a float format's sample count; stops at the first write that is not
// whole, leaving the later fields as the header written first has them. `trailerSize` counts the
// chunks after the data (with the data's pad byte) in the RIFF size.
CompletionResult CompleteWavHeader(ByteSink& sink, std::uint32_t dataSize, const WaveFormat& format,
                                   std::uint32_t trailerSize = 0);

}  // namespace kestrova
