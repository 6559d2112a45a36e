// SPDX-License-Identifier: GPL-2.0-or-later
// The output format a user may choose instead of the source's: sample rate, sample format,
// channels and dither, and whether tags are carried over; with the words that read and show it,
// and the quantizer that turns converted sound into the chosen integer samples, counting what
// it had to clip.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "convert/result.h"
#include "convert/wav_header.h"

namespace kestrova {

inline constexpr std::uint32_t kMinChosenRate = 8000;
inline constexpr std::uint32_t kMaxChosenRate = 384000;

enum class SampleChoice { kSource, kInt16, kInt24, kInt32, kFloat32 };
enum class DitherChoice { kAuto, kTriangular, kNone };

struct OutputChoice {
    std::uint32_t rate = 0;  // 0: the source's
    SampleChoice sample = SampleChoice::kSource;
    std::uint16_t channels = 0;  // 0: the source's; else 1 or 2
    DitherChoice dither = DitherChoice::kAuto;
    bool tags = true;  // the source's title, artist... go into the output
    bool rf64 = true;  // sound past 4 GiB makes an RF64 file; without it the output stops there

    // No change of rate, sample format or channels asked, nor dither: the output is the
    // source's own sound.
    bool KeepsSourceSound() const {
        return rate == 0 && sample == SampleChoice::kSource && channels == 0 &&
               dither != DitherChoice::kTriangular;
    }
    friend bool operator==(const OutputChoice&, const OutputChoice&) = default;
};

// Readers of the tool's values into `choice`; each gives the reason in words instead when the
// text is not taken, and leaves `choice` as it was.
Status ParseRateChoice(std::string_view text, OutputChoice& choice);
// "16", "24", "32", "32f" (also "s16", "s24", "s32", "f32", "float").
Status ParseSampleChoice(std::string_view text, OutputChoice& choice);
Status ParseChannelChoice(std::string_view text, OutputChoice& choice);
Status ParseDitherChoice(std::string_view text, OutputChoice& choice);
// "auto" or "never".
Status ParseRf64Choice(std::string_view text, OutputChoice& choice);

// Bits per sample of a chosen sample format; 0 for the source's.
int ChosenBits(SampleChoice sample);

// The format a conversion writes of a source whose own output (the default, no choice made) is
// `source`: the chosen rate, sample format and channels in place of the source's.
WaveFormat ChosenFormat(const WaveFormat& source, const OutputChoice& choice);

// "48000 Hz, 24-bit, stereo", "44100 Hz, 32-bit float, 6 channels".
std::string FormatSummary(const WaveFormat& format);

// Samples that did not fit the output's integer range, and the largest magnitude seen (1.0 is
// full scale) in the sound that clipped: the peak of the whole when anything clipped.
struct ClipCount {
    std::uint64_t samples = 0;
    double peak = 0.0;
    friend bool operator==(const ClipCount&, const ClipCount&) = default;
};

// "1,234 samples clipped, peak +1.9 dB; choose 32-bit float to keep them"; empty when nothing
// was clipped.
std::string ClipText(const ClipCount& clipped);

// Adds the samples among `count` floating-point ones (full scale 1.0) that a conversion to
// `bits`-bit integers rounding to the nearest clips.
void CountClipped(const float* samples, std::size_t count, int bits, ClipCount& clipped);
void CountClipped(const double* samples, std::size_t count, int bits, ClipCount& clipped);

// Triangular dither of one LSB peak each side: the difference of two uniform values, from a
// generator of a fixed start so that a conversion repeats bit for bit.
class TriangularDither {
  public:
    double Next();

  private:
    std::uint64_t state_ = 0x9E3779B97F4A7C15ull;
    double Uniform();
};

// Writes `count` samples as little-endian signed integers of `bits` (16, 24 or 32) bits,
// rounding to the nearest after adding `dither` (none: null), clipping to the range and counting
// what was clipped. `out` holds count * bits / 8 bytes.
void QuantizeSamples(const double* samples, std::size_t count, int bits, TriangularDither* dither,
                     std::uint8_t* out, ClipCount& clipped);
void QuantizeSamples(const float* samples, std::size_t count, int bits, TriangularDither* dither,
                     std::uint8_t* out, ClipCount& clipped);

}  // namespace kestrova
