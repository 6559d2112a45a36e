// SPDX-License-Identifier: GPL-2.0-or-later
#include "convert/sample_converter.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavutil/opt.h>
}

namespace kestrova {

Result<std::unique_ptr<SampleConverter>> SampleConverter::Make(
    const AVChannelLayout& inputLayout, int inputRate, AVSampleFormat inputFormat,
    const AVChannelLayout& targetLayout, const WaveFormat& target, bool dither) {
    std::unique_ptr<SampleConverter> converter(new SampleConverter());
    if (!converter->inputLayout_.CopyFrom(inputLayout) ||
        !converter->targetLayout_.CopyFrom(targetLayout)) {
        return Error{"there is not enough memory"};
    }
    converter->inputRate_ = inputRate;
    converter->inputFormat_ = inputFormat;
    converter->target_ = target;
    converter->dither_ = dither && !IsFloatFormat(target);
    // The resampler works in the precision of its input: single for float output (its own
    // precision) and for sound that single precision holds, double otherwise.
    converter->stageFormat_ = IsFloatFormat(target) ? AV_SAMPLE_FMT_FLT : inputFormat;
    if (Status made = converter->MakeResampler(); !made) {
        return made.error();
    }
    return converter;
}

// Why the sound cannot be converted, in words.
Error SampleConverter::Unconvertible() const {
    return Error{"its sound cannot be converted to " + FormatSummary(target_)};
}

Status SampleConverter::MakeResampler() {
    SwrContext* raw = nullptr;
    if (swr_alloc_set_opts2(&raw, targetLayout_.get(), stageFormat_,
                            static_cast<int>(target_.nSamplesPerSec), inputLayout_.get(),
                            inputFormat_, inputRate_, 0, nullptr) < 0) {
        return Unconvertible();
    }
    ResamplerPtr resampler(raw);
    // The SoX engine at a precision that keeps 24 bits transparent.
    av_opt_set(raw, "resampler", "soxr", 0);
    av_opt_set_double(raw, "precision", kResamplerPrecision, 0);
    if (stageFormat_ == AV_SAMPLE_FMT_DBL) {
        av_opt_set_sample_fmt(raw, "internal_sample_fmt", AV_SAMPLE_FMT_DBLP, 0);
    }
    if (!IsFloatFormat(target_)) {
        // A down-mix to integers keeps its matrix within full scale, as FFmpeg does when it
        // writes integers itself: the mix itself never clips.
        av_opt_set_double(raw, "rematrix_maxval", 1.0, 0);
    }
    if (swr_init(raw) < 0) {
        return Unconvertible();
    }
    resampler_ = std::move(resampler);
    return Ok();
}

void SampleConverter::Reset() {
    // Without a new resampler the next Convert says why.
    if (Status made = MakeResampler(); !made) {
        resampler_.reset();
    }
}

Status SampleConverter::Run(const std::uint8_t* input, int frames, std::vector<std::uint8_t>& out) {
    if (!resampler_) {
        return Unconvertible();
    }
    const int capacity = swr_get_out_samples(resampler_.get(), frames);
    if (capacity < 0) {
        return Unconvertible();
    }
    const std::size_t channels = target_.nChannels;
    const std::size_t stageBytes =
        static_cast<std::size_t>(av_get_bytes_per_sample(stageFormat_)) * channels;
    stage_.resize(static_cast<std::size_t>(capacity) * stageBytes + stageBytes);
    std::uint8_t* stageOut = stage_.data();
    const int made = swr_convert(resampler_.get(), &stageOut, capacity + 1,
                                 input ? &input : nullptr, input ? frames : 0);
    if (made < 0) {
        return Unconvertible();
    }
    const std::size_t samples = static_cast<std::size_t>(made) * channels;
    const std::size_t start = out.size();
    if (IsFloatFormat(target_)) {
        out.insert(out.end(), stage_.begin(), stage_.begin() + static_cast<long>(samples * 4));
        return Ok();
    }
    const int bits = target_.wBitsPerSample;
    out.resize(start + samples * static_cast<std::size_t>(bits / 8));
    // The stage buffer holds whole samples of its format, suitably aligned by the allocator.
    if (stageFormat_ == AV_SAMPLE_FMT_FLT) {
        QuantizeSamples(reinterpret_cast<const float*>(stage_.data()), samples, bits,
                        dither_ ? &noise_ : nullptr, out.data() + start, clipped_);
    } else {
        QuantizeSamples(reinterpret_cast<const double*>(stage_.data()), samples, bits,
                        dither_ ? &noise_ : nullptr, out.data() + start, clipped_);
    }
    return Ok();
}

Status SampleConverter::Convert(const std::uint8_t* input, int frames,
                                std::vector<std::uint8_t>& out) {
    if (frames <= 0) {
        return Ok();
    }
    return Run(input, frames, out);
}

Status SampleConverter::Drain(std::vector<std::uint8_t>& out) {
    for (int round = 0; resampler_ && round < 64; ++round) {
        const std::size_t before = out.size();
        if (Status ran = Run(nullptr, 0, out); !ran) {
            return ran;
        }
        if (out.size() == before) {
            break;
        }
    }
    return Ok();
}

}  // namespace kestrova
