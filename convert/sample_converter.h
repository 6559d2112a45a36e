// SPDX-License-Identifier: GPL-2.0-or-later
// The user's chosen output format made of the decoded sound: channels down-mixed with FFmpeg's
// standard matrices and the rate changed with the SoX resampler of libswresample, in floating
// point, then quantized to the chosen integer samples (with triangular dither when asked),
// counting what had to be clipped; or kept as 32-bit float.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "convert/ffmpeg_ptr.h"
#include "convert/output_choice.h"
#include "convert/result.h"
#include "convert/wav_header.h"

namespace kestrova {

// Bits of precision asked of the SoX resampler: its "very high quality" setting, well past what
// 24-bit output holds.
inline constexpr int kResamplerPrecision = 28;

class SampleConverter {
  public:
    // From packed samples of `inputFormat` (AV_SAMPLE_FMT_FLT or AV_SAMPLE_FMT_DBL, which is also
    // the precision the resampler works in) at `inputRate`
    // in `inputLayout`, to `target` (16, 24 or 32-bit integer or 32-bit float) in `targetLayout`.
    // The reason instead when libswresample cannot make it.
    static Result<std::unique_ptr<SampleConverter>> Make(const AVChannelLayout& inputLayout,
                                                         int inputRate, AVSampleFormat inputFormat,
                                                         const AVChannelLayout& targetLayout,
                                                         const WaveFormat& target, bool dither);

    // Converts `frames` frames and appends the output bytes to `out`; the reason on a failure
    // ("its sound cannot be converted to 48000 Hz, 24-bit, stereo").
    Status Convert(const std::uint8_t* input, int frames, std::vector<std::uint8_t>& out);
    // Appends what the resampler still holds at the end of the sound; the reason as Convert.
    Status Drain(std::vector<std::uint8_t>& out);
    // Forgets the sound given so far, as after a seek.
    void Reset();

    const ClipCount& Clipped() const { return clipped_; }
    const WaveFormat& Target() const { return target_; }

  private:
    SampleConverter() = default;
    Status Run(const std::uint8_t* input, int frames, std::vector<std::uint8_t>& out);
    Status MakeResampler();
    Error Unconvertible() const;

    ChannelLayout inputLayout_;
    ChannelLayout targetLayout_;
    int inputRate_ = 0;
    AVSampleFormat inputFormat_ = AV_SAMPLE_FMT_NONE;
    AVSampleFormat stageFormat_ = AV_SAMPLE_FMT_NONE;  // what the resampler gives
    WaveFormat target_;
    bool dither_ = false;
    ResamplerPtr resampler_;
    TriangularDither noise_;
    std::vector<std::uint8_t> stage_;  // the resampler's output, before quantizing
    std::vector<double> widened_;      // float samples widened for the quantizer
    ClipCount clipped_;
};

}  // namespace kestrova
