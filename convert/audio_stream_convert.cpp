// SPDX-License-Identifier: GPL-2.0-or-later
// The output format a user chose: the sound is decoded as for the source's own format, but in
// floating point, and goes through a SampleConverter before Update hands it out. Also the
// clipping count of the source's own format, and the file's tags.
#include <algorithm>
#include <cstring>

#include "convert/audio_stream.h"
#include "convert/sample_converter.h"

extern "C" {
#include <libavutil/mathematics.h>
}

namespace kestrova {
namespace {

// Bytes of decoded sound taken at a time for the converter.
constexpr std::size_t kDecodedChunk = 16384;

// Planar and packed variants count alike. A float's 24-bit significand holds each 8-bit or 16-bit
// value exactly, so such sources need no double precision and lose nothing on the way to 16 bits.
bool IsShallowInteger(AVSampleFormat format) {
    const AVSampleFormat packed = av_get_packed_sample_fmt(format);
    return packed == AV_SAMPLE_FMT_S16 || packed == AV_SAMPLE_FMT_U8;
}

}  // namespace

// Needs a decoded frame in frame_, whose layout and sample format steer the choices, and format_
// still describing the source's own output. The members change only after the converter is made,
// so an error leaves the stream's formats as they were.
Status AudioStream::SetUpConverter() {
    const std::uint32_t sourceRate = format_.nSamplesPerSec;
    const std::uint16_t sourceChannels = format_.nChannels;
    const WaveFormat target = ChosenFormat(format_, choice_);
    const std::uint32_t rate = target.nSamplesPerSec;
    const std::uint16_t channels = target.nChannels;
    const bool floating = IsFloatFormat(target);
    const int bits = target.wBitsPerSample;
    if (Status fits = CheckWavFormat(rate, channels, bits); !fits) {
        return fits;
    }
    ChannelLayout targetLayout;
    // Without a chosen channel count the frame's own layout is kept, so the speakers are not
    // rearranged merely because the rate or depth changes.
    if (choice_.channels) {
        targetLayout.SetDefault(channels);
    } else if (!targetLayout.CopyFrom(frame_->ch_layout)) {
        return Error{"there is not enough memory"};
    }
    if (target == format_ && choice_.dither != DitherChoice::kTriangular) {
        // What was asked is what the source gives: its own sound, exactly as without a choice.
        return Ok();
    }

    // The decoded sound in floating point: single precision where that holds all of the source
    // and the output's steps (a float or 16-bit source, up to 24-bit output), as the ffmpeg tool
    // works; double for deeper sources and 32-bit integers.
    const auto sourceFormat = static_cast<AVSampleFormat>(frame_->format);
    const AVSampleFormat packedSource = av_get_packed_sample_fmt(sourceFormat);
    const bool single = (floating || bits <= 24) &&
                        (IsShallowInteger(sourceFormat) || packedSource == AV_SAMPLE_FMT_FLT);
    // Whether the way to 16 bits rounds at all: deeper samples, a new rate or a new channel count
    // give values between the 16-bit steps. A 16-bit stereo source at 44100 Hz kept at that rate
    // and channel count does not, while the same source mixed to mono does.
    const bool reduces =
        !IsShallowInteger(sourceFormat) || rate != sourceRate || channels != sourceChannels;
    // Only 16-bit integer output is dithered. kTriangular forces it even where nothing is rounded,
    // kNone forbids it, and any other choice follows `reduces`.
    const bool dither = !floating && bits == 16 && choice_.dither != DitherChoice::kNone &&
                        (choice_.dither == DitherChoice::kTriangular || reduces);

    Result<std::unique_ptr<SampleConverter>> made = SampleConverter::Make(
        frame_->ch_layout, static_cast<int>(sourceRate),
        single ? AV_SAMPLE_FMT_FLT : AV_SAMPLE_FMT_DBL, *targetLayout.get(), target, dither);
    if (!made) {
        return made.error();
    }
    converter_ = std::move(*made);
    outputSampleFormat_ = single ? AV_SAMPLE_FMT_FLT : AV_SAMPLE_FMT_DBL;
    // From here format_ describes the decoded sound fed to the converter, no longer what the
    // caller gets. It must agree with outputSampleFormat_, as the decoding side sizes its frames
    // by one and sets up its resampler with both. The source's rate and channels stay, leaving
    // those changes to the converter.
    format_ = PcmFormat(sourceRate, sourceChannels, single ? 32 : 64, format_.dwChannelMask);
    outputFormat_ = target;
    return Ok();
}

// Drops converted bytes not yet handed out along with the converter's own state, so that sound
// from before a jump cannot run into what follows.
void AudioStream::ResetConverter() {
    if (!converter_) {
        return;
    }
    converter_->Reset();
    converted_.clear();
    convertedPos_ = 0;
    convertedEnded_ = false;
    convertedEnd_ = StreamStatus::kEndOfStream;
}

Result<Delivered> AudioStream::Update(std::uint8_t* buffer, std::size_t capacity) {
    const std::size_t block = Format().nBlockAlign;
    if (!buffer || block == 0 || capacity < block) {
        return Error{"the buffer is smaller than a frame"};
    }
    std::size_t count = 0;
    const StreamStatus r = converter_ ? UpdateConverted(buffer, capacity, count)
                                      : UpdateDecoded(buffer, capacity, count);
    // A failure shows up only in a call that delivered no bytes; sound copied before it is
    // returned first as a success. The end is told the same way, with a count of zero.
    if (r == StreamStatus::kFailed) {
        return Error{failureText_};
    }
    return Delivered{count, r == StreamStatus::kEndOfStream};
}

Status AudioStream::Seek(MediaTime position) {
    if (SeekTo(position) == StreamStatus::kFailed) {
        return Error{failureText_};
    }
    return Ok();
}

StreamStatus AudioStream::UpdateConverted(std::uint8_t* buffer, std::size_t capacity,
                                          std::size_t& count) {
    count = 0;
    const std::size_t block = outputFormat_.nBlockAlign;
    if (!buffer || block == 0 || capacity < block) {
        return StreamStatus::kFailed;
    }
    const std::size_t usable = capacity / block * block;
    const std::size_t inputBlock = format_.nBlockAlign;
    while (count < usable) {
        const std::size_t available = converted_.size() - convertedPos_;
        if (available > 0) {
            const std::size_t n = std::min(usable - count, available);
            std::memcpy(buffer + count, converted_.data() + convertedPos_, n);
            convertedPos_ += n;
            count += n;
            continue;
        }
        if (convertedEnded_) {
            break;
        }
        converted_.clear();
        convertedPos_ = 0;
        // The extra frame keeps the buffer at one frame or more even if a frame were larger than
        // the chunk, since UpdateDecoded refuses less. With 8-byte frames this gives 16384 + 8 =
        // 16392 bytes.
        decoded_.resize(kDecodedChunk / inputBlock * inputBlock + inputBlock);
        std::size_t got = 0;
        const StreamStatus r = UpdateDecoded(decoded_.data(), decoded_.size(), got);
        Status converted =
            converter_->Convert(decoded_.data(), static_cast<int>(got / inputBlock), converted_);
        // UpdateDecoded gives another status than kOk only with no bytes, so all decoded sound is
        // already in the converter and what it holds back can be drained. This is done after a
        // read failure too, and convertedEnd_ keeps the status until those last bytes are out.
        if (r != StreamStatus::kOk) {
            const Status drained = converter_->Drain(converted_);
            // An error from Convert is kept over whatever the drain reports, as it came first.
            if (converted) {
                converted = drained;
            }
            convertedEnded_ = true;
            convertedEnd_ = r;
        }
        if (!converted) {
            convertedEnded_ = true;
            convertedEnd_ = StreamStatus::kFailed;
            failureText_ = converted.reason();
        }
    }
    return count > 0 ? StreamStatus::kOk : convertedEnd_;
}

// Counts on the decoder's floating-point samples, before the resampler turns them into integers
// and the overshoot is lost. ConvertFrame calls it once the silence owed before a frame is used
// up, so a frame that waits through several pieces is counted once.
void AudioStream::CountFrameClipping() {
    if (IsFloatFormat(format_) || converter_) {
        return;
    }
    const auto format = static_cast<AVSampleFormat>(frame_->format);
    const AVSampleFormat packed = av_get_packed_sample_fmt(format);
    if (packed != AV_SAMPLE_FMT_FLT && packed != AV_SAMPLE_FMT_DBL) {
        return;
    }
    const int channels = frame_->ch_layout.nb_channels;
    const bool planar = av_sample_fmt_is_planar(format) != 0;
    const int planes = planar ? channels : 1;
    // 1024 stereo samples are two planes of 1024 values when planar, or one plane of 2048 when
    // packed.
    const auto perPlane = static_cast<std::size_t>(frame_->nb_samples) *
                          static_cast<std::size_t>(planar ? 1 : channels);
    for (int p = 0; p < planes; ++p) {
        // extended_data reaches every plane, also when a planar frame has more channels than the
        // fixed data array has entries.
        const std::uint8_t* data = frame_->extended_data[p];
        if (packed == AV_SAMPLE_FMT_FLT) {
            CountClipped(reinterpret_cast<const float*>(data), perPlane, format_.wBitsPerSample,
                         clipped_);
        } else {
            CountClipped(reinterpret_cast<const double*>(data), perPlane, format_.wBitsPerSample,
                         clipped_);
        }
    }
}

ClipCount AudioStream::Clipped() const {
    return converter_ ? converter_->Clipped() : clipped_;
}

SourceTags AudioStream::Tags() const {
    if (!input_ || streamIndex_ < 0) {
        return {};
    }
    return ReadSourceTags(input_->metadata, input_->streams[streamIndex_]->metadata);
}

// Converts a length at the source's rate to the output's, rounding to the nearest frame: 1001
// frames from 44100 to 48000 Hz are 1089.52, so 1090.
std::uint64_t AudioStream::OutputFrames(std::uint64_t sourceFrames) const {
    if (!converter_ || outputFormat_.nSamplesPerSec == format_.nSamplesPerSec) {
        return sourceFrames;
    }
    // The rescaling takes signed values; without the cap a huge count would turn negative.
    const auto frames = static_cast<std::int64_t>(
        std::min<std::uint64_t>(sourceFrames, static_cast<std::uint64_t>(INT64_MAX)));
    return static_cast<std::uint64_t>(av_rescale_rnd(frames, outputFormat_.nSamplesPerSec,
                                                     format_.nSamplesPerSec, AV_ROUND_NEAR_INF));
}

}  // namespace kestrova
