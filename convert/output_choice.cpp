// SPDX-License-Identifier: GPL-2.0-or-later
#include "convert/output_choice.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kestrova {
namespace {

// Digits only, at most `maxDigits` of them, without a leading zero.
std::optional<std::uint64_t> DecimalNumber(std::string_view text, std::size_t maxDigits) {
    // A lone "0" falls under the leading-zero rule too. The length limit keeps the sum below from
    // overflowing: seven digits reach 9999999 at most, far inside 64 bits.
    if (text.empty() || text.size() > maxDigits || text[0] == '0') {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value;
}

// Control bytes become '?', so that a pasted newline or escape sequence cannot break up the
// message. The cast to unsigned matters: where char is signed, bytes from 0x80 up would be
// negative, count as below 0x20 and turn UTF-8 text into question marks.
std::string Quote(std::string_view text) {
    std::string shown;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        shown += byte < 0x20 || byte == 0x7F ? '?' : c;
    }
    return "'" + shown + "'";
}

// The range of a `bits`-bit signed integer and the scale of full scale to it.
struct IntegerRange {
    double scale;
    double lowest;
    double highest;
};

// The range is lopsided by one step: 16 bits give scale 32768, lowest -32768 and highest 32767, so
// a sample of -1.0 fits and one of +1.0 does not. A double holds all three exactly, for 32 bits as
// well.
IntegerRange RangeOf(int bits) {
    const double scale = std::ldexp(1.0, bits - 1);
    return {scale, -scale, scale - 1.0};
}

// Whether any of the samples may round past the range: a cheap pass, without a branch per
// sample, that lets the exact count below run only for the rare buffers that clip.
template <typename Sample>
bool MayClip(const Sample* samples, std::size_t count, const IntegerRange& range) {
    // From the top's half step up, values round past it; below the bottom's half step down.
    // In single precision these round to full scale, which still holds every candidate.
    const auto high = static_cast<Sample>((range.highest + 0.5) / range.scale);
    // The bound may let in samples that fit. For 24 bits in single precision it rounds to -1.0,
    // which is in range: such a sample only costs the exact pass, which does not count it.
    const auto low = static_cast<Sample>((range.lowest - 0.5) / range.scale);
    bool any = false;
    for (std::size_t i = 0; i < count; ++i) {
        // Bitwise operators keep the loop free of branches. A sample that is not a number compares
        // false on both sides and so never asks for the exact pass.
        any |= (samples[i] >= high) | (samples[i] <= low);
    }
    return any;
}

// Adds to what `clipped` already holds, so one count can run over many buffers. A buffer with no
// candidate returns early and leaves the peak alone as well as the count.
template <typename Sample>
void CountClippedOf(const Sample* samples, std::size_t count, int bits, ClipCount& clipped) {
    const IntegerRange range = RangeOf(bits);
    if (!MayClip(samples, count, range)) {
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const double value = static_cast<double>(samples[i]);
        const double magnitude = std::fabs(value);
        if (magnitude > clipped.peak) {
            clipped.peak = magnitude;
        }
        // The decision is made on the rounded value, ties to even in the default rounding mode.
        // For 16 bits, 32767.5 becomes 32768 and is clipped, while -32768.5 becomes -32768 and
        // fits.
        const double rounded = std::nearbyint(value * range.scale);
        if (rounded > range.highest || rounded < range.lowest) {
            ++clipped.samples;
        }
    }
}

// Rounds to the nearest integer, ties to even, for |value| below 2^51: adding and taking away
// 1.5 x 2^52 leaves no fraction bits. Much cheaper than a call to nearbyint where the processor
// baseline has no rounding instruction.
double RoundToNearest(double value) {
    // From 2^52 to 2^53 neighbouring doubles are exactly 1 apart, so the addition itself does the
    // rounding: 2.5 gives 2 and 3.5 gives 4. The half on top of 2^52 keeps the sum in that span
    // for negative values too. The compiler must not simplify the two steps away, as -ffast-math
    // would allow.
    constexpr double kShift = 6755399441055744.0;  // 1.5 x 2^52
    const double shifted = value + kShift;
    return shifted - kShift;
}

// "1,234,567"
std::string WithThousands(std::uint64_t value) {
    std::string digits = std::to_string(value);
    // Works from the right, so the positions still to come do not shift: 1234567 becomes 1234,567
    // and then 1,234,567. Stopping at 3 avoids a leading comma for 123456.
    for (std::size_t i = digits.size(); i > 3; i -= 3) {
        digits.insert(i - 3, ",");
    }
    return digits;
}

// One sample's worth of the quantizer, with the width and the dither fixed at compile time so
// that the loop has no branch but the rare clip.
template <typename Sample, std::size_t kWidth, bool kDithered>
void QuantizeWith(const Sample* samples, std::size_t count, const IntegerRange& range,
                  TriangularDither* dither, std::uint8_t* out, ClipCount& clipped) {
    // Kept in locals during the loop: `out` points to bytes, which may alias anything, so updating
    // `clipped` directly would force loads and stores around the writes. The peak starts from the
    // earlier buffers' value.
    double peak = clipped.peak;
    std::uint64_t clips = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // Not a number (a damaged float source) is silence, never an undefined conversion.
        const double sample = samples[i] == samples[i] ? static_cast<double>(samples[i]) : 0.0;
        // Taken before the dither and the clamp, so it measures the sound itself and how far it
        // went past full scale.
        peak = std::max(peak, std::fabs(sample));
        double value = sample * range.scale;
        if constexpr (kDithered) {
            // Added after scaling, so the noise is in steps of the output integer. It can push a
            // sample at the very top over the edge, which then counts as clipped.
            value += dither->Next();
        }
        // Clamping to one step outside the range keeps even an infinity within what RoundToNearest
        // can take, yet still shows the clip. For 16 bits a sample of 1.5 scales to 49152, is held
        // at 32768, counts as above 32767 and is written as 32767.
        value = RoundToNearest(std::clamp(value, range.lowest - 1.0, range.highest + 1.0));
        clips += static_cast<std::uint64_t>((value > range.highest) | (value < range.lowest));
        value = std::clamp(value, range.lowest, range.highest);
        // Little-endian: the word's low bytes are the sample.
        const auto word = static_cast<std::uint32_t>(static_cast<std::int32_t>(value));
        for (std::size_t b = 0; b < kWidth; ++b) {
            // The bytes dropped for 16 and 24 bits are only copies of the sign: -2 is FFFFFFFE as
            // a word and is written as FE FF in 16 bits.
            out[i * kWidth + b] = static_cast<std::uint8_t>(word >> (8 * b));
        }
    }
    clipped.peak = peak;
    clipped.samples += clips;
}

#if defined(__SSE2__)
// Single-precision samples to 16- or 24-bit integers without dither, four at a time. Each sample
// times full scale is exact in single precision (a power of two), and the conversion rounds to
// the nearest, ties to even, as the scalar loop does: the same words, the same count.
template <std::size_t kWidth>
std::size_t QuantizeFourAtATime(const float* samples, std::size_t count, const IntegerRange& range,
                                std::uint8_t* out, ClipCount& clipped) {
    // Clears the sign bit of each lane, which gives the magnitude.
    const __m128 absolute = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128 scale = _mm_set1_ps(static_cast<float>(range.scale));
    // Both limits lie one step outside the range, as in the scalar loop. They are whole numbers
    // below 2^24 in magnitude, so single precision holds them exactly.
    const __m128 low = _mm_set1_ps(static_cast<float>(range.lowest - 1.0));
    const __m128 high = _mm_set1_ps(static_cast<float>(range.highest + 1.0));
    const __m128i lowest = _mm_set1_epi32(static_cast<int>(range.lowest));
    const __m128i highest = _mm_set1_epi32(static_cast<int>(range.highest));
    __m128 peak = _mm_setzero_ps();
    __m128i clipLanes = _mm_setzero_si128();
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        __m128 value = _mm_loadu_ps(samples + i);
        value = _mm_and_ps(value, _mm_cmpord_ps(value, value));  // not a number: silence
        peak = _mm_max_ps(peak, _mm_and_ps(value, absolute));
        const __m128 scaled = _mm_min_ps(_mm_max_ps(_mm_mul_ps(value, scale), low), high);
        __m128i word = _mm_cvtps_epi32(scaled);
        const __m128i above = _mm_cmpgt_epi32(word, highest);
        const __m128i below = _mm_cmplt_epi32(word, lowest);
        // A true comparison is -1 in its lane.
        clipLanes = _mm_sub_epi32(clipLanes, _mm_or_si128(above, below));
        // Picks per lane by masks, as SSE2 has no blend: the word where it fits, the highest value
        // where it was above, the lowest where it was below.
        word =
            _mm_or_si128(_mm_andnot_si128(_mm_or_si128(above, below), word),
                         _mm_or_si128(_mm_and_si128(above, highest), _mm_and_si128(below, lowest)));
        alignas(16) std::int32_t words[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(words), word);
        for (std::size_t k = 0; k < 4; ++k) {
            const auto bits = static_cast<std::uint32_t>(words[k]);
            for (std::size_t b = 0; b < kWidth; ++b) {
                out[(i + k) * kWidth + b] = static_cast<std::uint8_t>(bits >> (8 * b));
            }
        }
    }
    // The four lanes hold separate maxima, merged here with the peak of earlier buffers.
    alignas(16) float peaks[4];
    _mm_store_ps(peaks, peak);
    for (const float p : peaks) {
        clipped.peak = std::max(clipped.peak, static_cast<double>(p));
    }
    alignas(16) std::uint32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), clipLanes);
    for (const std::uint32_t lane : lanes) {
        clipped.samples += lane;
    }
    // The number of samples done, a multiple of four; the caller must convert the up to three that
    // remain.
    return i;
}
#endif

template <typename Sample, std::size_t kWidth>
void QuantizeWidth(const Sample* samples, std::size_t count, const IntegerRange& range,
                   TriangularDither* dither, std::uint8_t* out, ClipCount& clipped) {
    // Tested once per buffer rather than per sample. Dithered sound takes the scalar loop, since
    // each sample draws from the generator in turn.
    if (dither) {
        QuantizeWith<Sample, kWidth, true>(samples, count, range, dither, out, clipped);
        return;
    }
    std::size_t done = 0;
#if defined(__SSE2__)
    // Not for 32 bits: single precision cannot hold those limits exactly, and the upper one, 2^31,
    // does not fit the signed 32-bit conversion.
    if constexpr (std::is_same_v<Sample, float> && kWidth <= 3) {
        done = QuantizeFourAtATime<kWidth>(samples, count, range, out, clipped);
    }
#endif
    // Finishes what the vector loop left, or does everything when it did not run. Of 10 float
    // samples, 8 are done above and 2 here, written from byte 8 * kWidth on.
    QuantizeWith<Sample, kWidth, false>(samples + done, count - done, range, dither,
                                        out + done * kWidth, clipped);
}

template <typename Sample>
void QuantizeOf(const Sample* samples, std::size_t count, int bits, TriangularDither* dither,
                std::uint8_t* out, ClipCount& clipped) {
    const IntegerRange range = RangeOf(bits);
    switch (bits) {
        case 16:
            QuantizeWidth<Sample, 2>(samples, count, range, dither, out, clipped);
            break;
        case 24:
            QuantizeWidth<Sample, 3>(samples, count, range, dither, out, clipped);
            break;
        default:
            QuantizeWidth<Sample, 4>(samples, count, range, dither, out, clipped);
            break;
    }
}

}  // namespace

// `choice` is written only once the text has passed, so a refused value leaves the earlier rate in
// place.
Status ParseRateChoice(std::string_view text, OutputChoice& choice) {
    const auto rate = DecimalNumber(text, 7);
    if (!rate || *rate < kMinChosenRate || *rate > kMaxChosenRate) {
        return Error{"bad rate " + Quote(text) + " (use " + std::to_string(kMinChosenRate) +
                     " to " + std::to_string(kMaxChosenRate) + " Hz)"};
    }
    choice.rate = static_cast<std::uint32_t>(*rate);
    return Ok();
}

Status ParseSampleChoice(std::string_view text, OutputChoice& choice) {
    struct Name {
        std::string_view text;
        SampleChoice sample;
    };
    static constexpr Name kNames[] = {
        {"16", SampleChoice::kInt16},     {"s16", SampleChoice::kInt16},
        {"24", SampleChoice::kInt24},     {"s24", SampleChoice::kInt24},
        {"32", SampleChoice::kInt32},     {"s32", SampleChoice::kInt32},
        {"32f", SampleChoice::kFloat32},  {"f32", SampleChoice::kFloat32},
        {"float", SampleChoice::kFloat32}};
    // Matches whole names and exact case: "S16" or "16 " is refused. "32" means integers, and
    // floating point has to be asked for by name.
    for (const Name& name : kNames) {
        if (text == name.text) {
            choice.sample = name.sample;
            return Ok();
        }
    }
    return Error{"bad sample format " + Quote(text) + " (use 16, 24, 32 or 32f)"};
}

// "0" is refused like any other count, as a 0 in `choice` stands for the source's own channels.
Status ParseChannelChoice(std::string_view text, OutputChoice& choice) {
    if (text == "1" || text == "mono") {
        choice.channels = 1;
    } else if (text == "2" || text == "stereo") {
        choice.channels = 2;
    } else {
        return Error{"bad channel count " + Quote(text) + " (use 1 or 2)"};
    }
    return Ok();
}

Status ParseDitherChoice(std::string_view text, OutputChoice& choice) {
    if (text == "tpdf" || text == "triangular") {
        choice.dither = DitherChoice::kTriangular;
    } else if (text == "none") {
        // Unlike kTriangular, this does not count as a change of the sound in KeepsSourceSound.
        // kAuto has no word here; it is what remains when no dither is given.
        choice.dither = DitherChoice::kNone;
    } else {
        return Error{"bad dither " + Quote(text) + " (use tpdf or none)"};
    }
    return Ok();
}

Status ParseRf64Choice(std::string_view text, OutputChoice& choice) {
    if (text == "auto") {
        choice.rf64 = true;
    } else if (text == "never") {
        choice.rf64 = false;
    } else {
        return Error{"bad RF64 choice " + Quote(text) + " (use auto or never)"};
    }
    return Ok();
}

// Integer and floating 32-bit samples give the same answer, so the width alone does not tell them
// apart; ChosenFormat decides on floating point separately.
int ChosenBits(SampleChoice sample) {
    switch (sample) {
        case SampleChoice::kInt16:
            return 16;
        case SampleChoice::kInt24:
            return 24;
        case SampleChoice::kInt32:
        case SampleChoice::kFloat32:
            return 32;
        case SampleChoice::kSource:
            break;
    }
    return 0;
}

WaveFormat ChosenFormat(const WaveFormat& source, const OutputChoice& choice) {
    // Returned whole, so that no field of the source's format is lost by building it anew.
    if (choice.KeepsSourceSound()) {
        return source;
    }
    const std::uint32_t rate = choice.rate ? choice.rate : source.nSamplesPerSec;
    const std::uint16_t channels = choice.channels ? choice.channels : source.nChannels;
    // A floating-point source stays floating point when only the rate or the channels change.
    const bool floating = choice.sample == SampleChoice::kFloat32 ||
                          (choice.sample == SampleChoice::kSource && IsFloatFormat(source));
    const int bits =
        choice.sample == SampleChoice::kSource ? source.wBitsPerSample : ChosenBits(choice.sample);
    // The choice offers one or two channels, so more than two can only be the source's own count,
    // which its speaker mask still describes.
    const std::uint32_t mask = channels > 2 ? source.dwChannelMask : 0;
    return floating ? FloatFormat(rate, channels, mask)
                    : PcmFormat(rate, channels, static_cast<std::uint16_t>(bits), mask);
}

std::string FormatSummary(const WaveFormat& format) {
    std::string text = std::to_string(format.nSamplesPerSec) + " Hz, " +
                       std::to_string(format.wBitsPerSample) + "-bit";
    if (IsFloatFormat(format)) {
        text += " float";
    }
    switch (format.nChannels) {
        case 1:
            return text + ", mono";
        case 2:
            return text + ", stereo";
        default:
            return text + ", " + std::to_string(format.nChannels) + " channels";
    }
}

std::string ClipText(const ClipCount& clipped) {
    // Returning here also keeps a peak of 0 away from the logarithm below.
    if (clipped.samples == 0) {
        return {};
    }
    char peak[32];
    // Decibels relative to full scale: a peak of 1.25 gives 1.94 and shows as "+1.9", and 2.0
    // shows as "+6.0".
    std::snprintf(peak, sizeof peak, "%+.1f", 20.0 * std::log10(clipped.peak));
    return WithThousands(clipped.samples) + (clipped.samples == 1 ? " sample" : " samples") +
           " clipped, peak " + peak + " dB; choose 32-bit float to keep them";
}

void CountClipped(const float* samples, std::size_t count, int bits, ClipCount& clipped) {
    CountClippedOf(samples, count, bits, clipped);
}

void CountClipped(const double* samples, std::size_t count, int bits, ClipCount& clipped) {
    CountClippedOf(samples, count, bits, clipped);
}

double TriangularDither::Uniform() {
    // xorshift64*: plenty for noise, and the same sequence on every run.
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    // Keeps the top 53 bits, as many as a double holds exactly, so the scaling below gives evenly
    // spaced values from 0 up to but not including 1.
    const std::uint64_t bits = (state_ * 0x2545F4914F6CDD1Dull) >> 11;
    return static_cast<double>(bits) * 0x1.0p-53;
}

// Each call takes two draws and lies strictly between -1 and 1, most often near 0. The state
// carries on from call to call, so one object should serve a whole conversion: a fresh one for
// each buffer would repeat the same noise.
double TriangularDither::Next() {
    return Uniform() - Uniform();
}

void QuantizeSamples(const double* samples, std::size_t count, int bits, TriangularDither* dither,
                     std::uint8_t* out, ClipCount& clipped) {
    QuantizeOf(samples, count, bits, dither, out, clipped);
}

// Only this overload can reach the four-at-a-time loop, for 16 or 24 bits without dither; double
// samples go through the scalar one.
void QuantizeSamples(const float* samples, std::size_t count, int bits, TriangularDither* dither,
                     std::uint8_t* out, ClipCount& clipped) {
    QuantizeOf(samples, count, bits, dither, out, clipped);
}

}  // namespace kestrova
