// SPDX-License-Identifier: GPL-2.0-or-later
// The 44-byte RIFF/WAVE header of every output file, and its completion.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kestrova {

// The stream's decoded format, laid out like the fields of a WAVEFORMATEX.
struct WaveFormat {
    std::uint16_t wFormatTag = 1;  // 1 = PCM
    std::uint16_t nChannels = 0;
    std::uint32_t nSamplesPerSec = 0;
    std::uint32_t nAvgBytesPerSec = 0;
    std::uint16_t nBlockAlign = 0;
    std::uint16_t wBitsPerSample = 0;
    std::uint16_t cbSize = 0;

    friend bool operator==(const WaveFormat&, const WaveFormat&) = default;
};

// PCM format of interleaved signed samples.
WaveFormat PcmFormat(std::uint32_t rate, std::uint16_t channels, std::uint16_t bits);

inline constexpr std::size_t kWavHeaderSize = 44;

// Written unchanged at the start of every output file; sizes are patched when the sound ends.
// "RIFF" size 0 "WAVE" "fmt " 16, PCM 2 ch 44100 Hz 176400 B/s block 4 16 bit, "data" size 0.
inline constexpr std::array<std::uint8_t, kWavHeaderSize> kWavHeaderTemplate = {
    0x52, 0x49, 0x46, 0x46, 0x00, 0x00, 0x00, 0x00, 0x57, 0x41, 0x56, 0x45, 0x66, 0x6D, 0x74,
    0x20, 0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00, 0x44, 0xAC, 0x00, 0x00, 0x10, 0xB1,
    0x02, 0x00, 0x04, 0x00, 0x10, 0x00, 0x64, 0x61, 0x74, 0x61, 0x00, 0x00, 0x00, 0x00};

// Offsets of the three places patched on completion.
inline constexpr long kDataSizeOffset = 40;
inline constexpr long kRiffSizeOffset = 4;
inline constexpr long kFormatOffset = 20;
// RIFF size = data + 36: "WAVE" (4) + fmt chunk header (8) + format (16) + data header (8).
inline constexpr std::uint32_t kRiffSizeOverData = 36;

// The 16 bytes at offset 20: wFormatTag through wBitsPerSample, little-endian.
std::array<std::uint8_t, 16> FormatBytes(const WaveFormat& format);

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
enum class CompletionResult { kComplete, kDataSizeFailed, kRiffSizeFailed, kFormatFailed };

// Patches the data size at 40, the RIFF size at 4 and the format at 20, in that order; stops at
// the first write that is not whole, leaving the later fields as the template has them.
CompletionResult CompleteWavHeader(ByteSink& sink, std::uint32_t dataSize,
                                   const WaveFormat& format);

}  // namespace kestrova
