// SPDX-License-Identifier: GPL-2.0-or-later
// Positioning an audio stream exactly: a seek delivers from the first sample at or after its
// position the very samples a decode of the whole stream delivers there. Codecs whose frames
// stand on their own are sought through the demuxer, a little early, and placed on their frame
// grid by the frames' times; the others, and files whose times do not place their frames, are
// decoded from the start up to the target.
#include "convert/audio_stream.h"

#include <cmath>

namespace kestrova {
namespace {

// How far before a seek target the decoder starts, so that the frames around the target are
// decoded with their full history (overlap and bit reservoir) as in a run from the start.
constexpr MediaTime kSeekPreroll = kUnitsPerSecond;
// Frames decoded after a demuxer seek that are discarded before positions are trusted.
constexpr int kWarmupFrames = 2;

// WMA v1/v2 fill quiet high bands with noise from a table read on from frame to frame, so below
// certain byte rates a frame's output depends on everything decoded before it. The thresholds are
// the format's own (per channel and sample, by rate class).
bool WmaUsesNoiseFill(const AVCodecParameters* p) {
    const int channels = p->ch_layout.nb_channels;
    if (p->bit_rate <= 0 || channels <= 0 || p->sample_rate <= 0) {
        return true;
    }
    const double bps = static_cast<double>(p->bit_rate) / (channels * p->sample_rate);
    const double bpsStereo = channels == 2 ? bps * 1.6 : bps;
    const int r = p->sample_rate;
    if (r >= 44100) {
        return bpsStereo < 0.61;
    }
    if (r >= 22050) {
        return bpsStereo < 1.16;
    }
    if (r >= 11025) {
        return true;
    }
    if (r >= 8000) {
        return bps <= 0.75;
    }
    return true;
}

// Whether a decoder started a little before a position gives, after a short warm-up, the very
// samples a decode from the start gives there. Codecs not known to do so are decoded from the
// start when seeking. Among them: AAC, whose noise substitution draws from a generator that runs
// on from frame to frame; MP2, whose decoder's output differs after a seek even where the
// container times every frame exactly; AC-3, whose raw files do not place frames exactly after a
// seek.
bool SeeksWithoutFullHistory(const AVCodecParameters* p) {
    switch (p->codec_id) {
        case AV_CODEC_ID_WMAV1:
        case AV_CODEC_ID_WMAV2:
            return !WmaUsesNoiseFill(p);
        case AV_CODEC_ID_WMAPRO:
        case AV_CODEC_ID_MP3:
        case AV_CODEC_ID_FLAC:
        case AV_CODEC_ID_PCM_S16LE:
        case AV_CODEC_ID_PCM_S24LE:
            return true;
        default:
            return false;
    }
}

}  // namespace

std::int64_t AudioStream::SampleIndexOf(MediaTime time) const {
    return FirstSampleAtOrAfter(time, format_.nSamplesPerSec, startTime_);
}

// The sample index that a frame's time stands for, when the time lies on the codec's frame grid
// (within the millisecond rounding of the container); -1 otherwise.
std::int64_t AudioStream::GridIndexOf(MediaTime time) const {
    if (time == AV_NOPTS_VALUE) {
        return -1;
    }
    const double exact = static_cast<double>(time - startTime_) * format_.nSamplesPerSec /
                         static_cast<double>(kUnitsPerSecond);
    const std::int64_t index = std::llround(exact / frameGrid_) * frameGrid_;
    const bool onGrid =
        std::abs(static_cast<double>(index) - exact) <= format_.nSamplesPerSec * 0.002;
    return onGrid && index >= 0 ? index : -1;
}

// Whether the frames' times tell their place in the stream: each frame one grid step long, and
// its time on the grid at the place its samples have in a decode from the start. Files that
// pack several frames into one timed packet fail this, and are decoded from the start instead.
bool AudioStream::TimesPlaceFrames() {
    constexpr int kFramesChecked = 24;
    if (Rewind() == StreamStatus::kFailed) {
        return false;
    }
    std::int64_t index = 0;
    for (int i = 0; i < kFramesChecked; ++i) {
        if (DecodeFrame() != StreamStatus::kOk) {
            return i > 0;
        }
        const bool placed = (frameGrid_ == 1 || frame_->nb_samples == frameGrid_) &&
                            GridIndexOf(FrameTime()) == index;
        index += frame_->nb_samples;
        av_frame_unref(frame_.get());
        if (!placed) {
            return false;
        }
    }
    return true;
}

// After a demuxer seek the decoder's first frames lack their history and are thrown away; the
// next frame's place in the stream follows from its time. Returns false when that frame is past
// the target or its time is off the grid, so the seek cannot be exact.
bool AudioStream::PlaceAfterSeek() {
    const std::int64_t index = GridIndexOf(FrameTime());
    if (index < 0 || index > targetSample_) {
        return false;
    }
    nextSample_ = index;
    positionKnown_ = true;
    return true;
}

// Opens the file again to decode it from its start. When that fails (the file has been deleted
// or replaced since the stream was opened) the stream ends with the failure.
StreamStatus AudioStream::Rewind() {
    const std::int64_t target = targetSample_;
    resampler_.reset();
    std::string why;
    StreamStatus r = ReopenUnchanged(why);
    if (r != StreamStatus::kFailed) {
        r = OpenDecoder(why);
    }
    if (r == StreamStatus::kFailed) {
        file_.reset();
        input_ = nullptr;
        decoder_.reset();
        pending_.clear();
        pendingPos_ = 0;
        EndWith(r, why);
        return r;
    }
    targetSample_ = target;
    return StreamStatus::kOk;
}

// Opens the file again, and makes sure it is the file first opened, unchanged, with the stream
// still there. The file as it was first opened stays the measure: a change between two opens is
// a change while it was read.
StreamStatus AudioStream::ReopenUnchanged(std::string& why) {
    const AVCodecID codec = input_->streams[streamIndex_]->codecpar->codec_id;
    const std::unique_ptr<MediaFile> opened = std::move(file_);
    if (OpenFile(why) == StreamStatus::kFailed) {
        return StreamStatus::kFailed;
    }
    if (!file_->SameFileAs(*opened)) {
        why = "the file was replaced while it was read";
        return StreamStatus::kFailed;
    }
    if (auto change = file_->ChangeSince(*opened)) {
        why = *change;
        return StreamStatus::kFailed;
    }
    if (static_cast<unsigned>(streamIndex_) >= input_->nb_streams ||
        input_->streams[streamIndex_]->codecpar->codec_id != codec) {
        why = "the file was changed while it was read";
        return StreamStatus::kFailed;
    }
    return StreamStatus::kOk;
}

StreamStatus AudioStream::Seek(MediaTime position) {
    ResetConverter();
    if (!input_) {
        return endStatus_;
    }
    const std::int64_t target = SampleIndexOf(position);
    const bool nearStart = position <= 0 || position - startTime_ <= kSeekPreroll;
    if (nearStart || !SeeksWithoutFullHistory(input_->streams[streamIndex_]->codecpar)) {
        return DecodeFromStartTo(target);
    }
    if (!timesPlaceFrames_.has_value()) {
        timesPlaceFrames_ = TimesPlaceFrames();
        if (!input_) {
            return endStatus_;
        }
    }
    const AVStream* st = input_->streams[streamIndex_];
    const std::int64_t ts =
        av_rescale_q(position - kSeekPreroll, {1, kUnitsPerSecond}, st->time_base);
    if (!*timesPlaceFrames_ || av_seek_frame(input_, streamIndex_, ts, AVSEEK_FLAG_BACKWARD) < 0) {
        return DecodeFromStartTo(target);
    }
    avcodec_flush_buffers(decoder_.get());
    resampler_.reset();
    ResetDecodeState();
    targetSample_ = target;
    positionKnown_ = false;
    warmupFrames_ = kWarmupFrames;
    return StreamStatus::kOk;
}

StreamStatus AudioStream::DecodeFromStartTo(std::int64_t target) {
    const StreamStatus r = Rewind();
    targetSample_ = target;
    return r;
}

}  // namespace kestrova
