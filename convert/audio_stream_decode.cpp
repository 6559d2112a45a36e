// SPDX-License-Identifier: GPL-2.0-or-later
// Decoding an audio stream: packets of the chosen stream through its decoder, each frame
// resampled to the output format and kept as pending sound until Update hands it out. Damaged
// packets are skipped; a read failure ends the stream after the sound decoded before it.
#include "convert/audio_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace kestrova {
namespace {

// Consecutive decoder errors after which the stream is treated as unreadable.
constexpr int kMaxConsecutiveErrors = 10000;

}  // namespace

// The time of the frame in frame_; AV_NOPTS_VALUE when it has none.
MediaTime AudioStream::FrameTime() const {
    const std::int64_t ts = frame_->best_effort_timestamp;
    if (ts == AV_NOPTS_VALUE) {
        return AV_NOPTS_VALUE;
    }
    return av_rescale_q(ts, input_->streams[streamIndex_]->time_base, {1, kUnitsPerSecond});
}

// Feeds packets to the decoder until it gives a frame. kOk with a frame in frame_, kEndOfStream
// when all is decoded, or kFailed for a read failure once all before it is decoded.
StreamStatus AudioStream::DecodeFrame() {
    int errors = 0;
    for (;;) {
        const int got = avcodec_receive_frame(decoder_.get(), frame_.get());
        if (got == 0) {
            return StreamStatus::kOk;
        }
        if (got == AVERROR_EOF) {
            return readFailed_ ? StreamStatus::kFailed : StreamStatus::kEndOfStream;
        }
        if (got != AVERROR(EAGAIN)) {
            // A frame that does not decode is skipped.
            NoteRefused();
            if (++errors > kMaxConsecutiveErrors) {
                return RecordFailure("its sound cannot be decoded " + CodecText());
            }
            continue;
        }
        if (!FeedDecoder()) {
            if (++errors > kMaxConsecutiveErrors) {
                return RecordFailure("its sound cannot be decoded " + CodecText());
            }
        } else {
            errors = 0;
        }
    }
}

// Ends the stream with `status`; a failure keeps its reason, `why` or, without one, the codec's.
void AudioStream::EndWith(StreamStatus status, const std::string& why) {
    ended_ = true;
    endStatus_ = status;
    failureText_.clear();
    if (status == StreamStatus::kFailed) {
        failureText_ = !why.empty() ? why
                       : input_     ? "its sound cannot be decoded " + CodecText()
                                    : ErrorText(AVERROR_UNKNOWN);
    }
}

StreamStatus AudioStream::RecordFailure(const std::string& why) {
    NoteReadFailure(why);
    return StreamStatus::kFailed;
}

// Keeps the failure for the end of the stream: the sound decoded before it comes out first.
void AudioStream::NoteReadFailure(const std::string& why) {
    readFailed_ = true;
    readErrorText_ = why;
}

// Sends the next packet of the stream to the decoder, or the flush at the end of the input.
// False when the decoder took nothing: a damaged packet, or no end after the flush.
bool AudioStream::FeedDecoder() {
    if (flushing_) {
        // Flush already sent and the decoder still asks for input: nothing more will come.
        return avcodec_send_packet(decoder_.get(), nullptr) == AVERROR_EOF;
    }
    for (;;) {
        int read = 0;
        if (heldPacket_) {
            av_packet_move_ref(packet_.get(), heldPacket_.get());
            heldPacket_.reset();
        } else {
            read = av_read_frame(input_, packet_.get());
        }
        if (read < 0) {
            // The end of the input, or a failure: the decoder is drained either way. A read
            // error, or a file cut short or changed under us, ends the stream with a failure;
            // a damaged end of the data is the end, as the reference decoder takes it.
            if (auto problem = file_->ReadProblem()) {
                NoteReadFailure(*problem);
            } else if (read != AVERROR_EOF && read != AVERROR_INVALIDDATA) {
                NoteReadFailure(ErrorText(read));
            }
            flushing_ = true;
            avcodec_send_packet(decoder_.get(), nullptr);
            return true;
        }
        if (packet_->stream_index != streamIndex_) {
            av_packet_unref(packet_.get());
            continue;
        }
        ++packetsSent_;
        if (!firstPacket_) {
            firstPacket_.reset(av_packet_clone(packet_.get()));
        }
        if (counted_) {
            NoteCountedPacket(*packet_);
        }
        if (timeline_) {
            timeline_->PacketSent(packet_->data, static_cast<std::size_t>(packet_->size));
        }
        const int sent = avcodec_send_packet(decoder_.get(), packet_.get());
        av_packet_unref(packet_.get());
        // A damaged packet is skipped and decoding goes on with the next one.
        const bool taken = sent >= 0 || sent == AVERROR(EAGAIN);
        if (!taken) {
            NoteRefused();
        }
        return taken;
    }
}

// Whether the resampler in use takes frame_ as it is: its sample format, rate and channels.
bool AudioStream::ResamplerTakesFrame() const {
    return resampler_ && frame_->format == resamplerInputFormat_ &&
           frame_->sample_rate == resamplerInputRate_ &&
           av_channel_layout_compare(&frame_->ch_layout, resamplerInputLayout_.get()) == 0;
}

// A resampler from frame_'s sound to the output format; none when it cannot be made.
ResamplerPtr AudioStream::MakeResampler() const {
    ChannelLayout outLayout;
    if (frame_->ch_layout.nb_channels != format_.nChannels) {
        outLayout.SetDefault(format_.nChannels);
    } else if (!outLayout.CopyFrom(frame_->ch_layout)) {
        return nullptr;
    }
    SwrContext* raw = nullptr;
    const int made = swr_alloc_set_opts2(
        &raw, outLayout.get(), static_cast<AVSampleFormat>(outputSampleFormat_),
        static_cast<int>(format_.nSamplesPerSec), &frame_->ch_layout,
        static_cast<AVSampleFormat>(frame_->format), frame_->sample_rate, 0, nullptr);
    ResamplerPtr resampler(raw);
    if (made < 0 || swr_init(resampler.get()) < 0) {
        return nullptr;
    }
    return resampler;
}

// Makes sure the resampler takes frame_, making a new one when the sound's shape changed.
// False when none can be made.
bool AudioStream::ConfigureResampler() {
    if (ResamplerTakesFrame()) {
        return true;
    }
    // The sound the old resampler still holds belongs before this frame's.
    DrainResampler();
    resampler_ = MakeResampler();
    if (!resampler_ || !resamplerInputLayout_.CopyFrom(frame_->ch_layout)) {
        resampler_.reset();
        return false;
    }
    resamplerInputFormat_ = frame_->format;
    resamplerInputRate_ = frame_->sample_rate;
    return true;
}

// Converts the frame in frame_ and appends it to the pending sound, dropping what lies before
// the target sample.
StreamStatus AudioStream::ConvertFrame() {
    if (frame_->nb_samples <= 0 || frame_->ch_layout.nb_channels <= 0) {
        av_frame_unref(frame_.get());
        return StreamStatus::kOk;
    }
    if (silenceOwed_ == 0) {
        silenceOwed_ = RefusedSoundBefore();
    }
    if (!ConfigureResampler()) {
        silenceOwed_ = 0;
        av_frame_unref(frame_.get());
        return StreamStatus::kOk;  // a frame of a format we cannot convert is skipped
    }
    if (silenceOwed_ > 0) {
        // A piece of the silence at a time, so that much refused sound takes little memory; the
        // frame waits in frame_ for its turn.
        constexpr std::int64_t kSilencePiece = 1 << 16;
        const auto piece = static_cast<int>(std::min(silenceOwed_, kSilencePiece));
        if (AppendSilence(piece) == StreamStatus::kFailed) {
            silenceOwed_ = 0;
            av_frame_unref(frame_.get());
            return StreamStatus::kFailed;
        }
        silenceOwed_ -= piece;
        if (silenceOwed_ > 0) {
            return StreamStatus::kOk;
        }
    }
    CountFrameClipping();
    const StreamStatus r = AppendConverted(const_cast<const std::uint8_t**>(frame_->extended_data),
                                           frame_->nb_samples);
    av_frame_unref(frame_.get());
    return r;
}

// The decoder refused what it was given. On the way from a counted place that breaks the way:
// two pre-rolls whose first sound comes after the same refused stretch agree without having
// converged, and a frame placed after a refusal may not be where its packet is counted. A packet
// before the landing excepted (the demuxer gives every object of the data packet it lands in,
// from the first that starts there), and the landing's own first one (a new decoder may refuse a
// superframe whose first frame began in the one before, the bit reservoir): the next frame is
// placed by the count again, and nothing refused there is sound the pre-rolls compare.
void AudioStream::NoteRefused() {
    if (timeline_) {
        timeline_->Refused();
    }
    if (!counted_) {
        return;
    }
    if (RefusedBeforeTheLanding()) {
        countedFirst_ = true;
    } else {
        countedBroken_ = true;
    }
}

// The silence that keeps the frame in frame_ in its counted place after the decoder refused sound
// before it (see CountedTimeline); 0 for a stream without a count, or on the way to a counted
// place.
std::int64_t AudioStream::RefusedSoundBefore() {
    // What the decoder gives out at the end is what it held back: sound refused at the end of
    // the stream is not followed by any, and nothing takes its place.
    if (!timeline_ || (!positionKnown_ && !counted_) || flushing_) {
        return 0;
    }
    const std::int64_t silence = timeline_->SilenceBefore(nextSample_, frame_->nb_samples);
    // Frames decoded from a counted place are placed by the count; the timeline learns from
    // them what the decoder holds back, for a refusal right after the jump.
    return counted_ ? 0 : silence;
}

// Appends `samples` of silence in frame_'s format, as if the decoder had given them.
StreamStatus AudioStream::AppendSilence(int samples) {
    const auto format = static_cast<AVSampleFormat>(frame_->format);
    const int channels = frame_->ch_layout.nb_channels;
    const bool planar = av_sample_fmt_is_planar(format) != 0;
    const int perPlane = planar ? 1 : channels;
    std::vector<std::uint8_t> zeros(static_cast<std::size_t>(samples) *
                                    static_cast<std::size_t>(av_get_bytes_per_sample(format)) *
                                    static_cast<std::size_t>(perPlane));
    std::uint8_t* plane = zeros.data();
    av_samples_set_silence(&plane, 0, samples, perPlane, format);
    // Every plane reads the same silence.
    const std::vector<const std::uint8_t*> planes(static_cast<std::size_t>(planar ? channels : 1),
                                                  plane);
    return AppendConverted(const_cast<const std::uint8_t**>(planes.data()), samples);
}

// Gives the resampler `inputSamples` samples (none, to take out what it holds back) and appends
// what comes out to the pending sound, dropping what lies before the target sample.
StreamStatus AudioStream::AppendConverted(const std::uint8_t** input, int inputSamples) {
    const int outBytesPerSample =
        av_get_bytes_per_sample(static_cast<AVSampleFormat>(outputSampleFormat_));
    const int capacity = swr_get_out_samples(resampler_.get(), inputSamples);
    if (capacity < 0) {
        return StreamStatus::kFailed;
    }
    if (capacity == 0) {
        return StreamStatus::kOk;
    }
    // Pending sound already handed out is discarded before appending.
    if (pendingPos_ > 0) {
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(pendingPos_));
        pendingPos_ = 0;
    }
    const std::size_t start = pending_.size();
    const std::size_t frameBytes = static_cast<std::size_t>(outBytesPerSample) * format_.nChannels;
    pending_.resize(start + static_cast<std::size_t>(capacity) * frameBytes);
    std::uint8_t* out = pending_.data() + start;
    const int converted = swr_convert(resampler_.get(), &out, capacity, input, inputSamples);
    if (converted < 0) {
        pending_.resize(start);
        return StreamStatus::kFailed;
    }
    pending_.resize(start + static_cast<std::size_t>(converted) * frameBytes);
    if (format_.wBitsPerSample == 24) {
        PackTo24Bits(start);
    }
    const std::int64_t first = nextSample_;
    nextSample_ += converted;
    DropBeforeTarget(first);
    return StreamStatus::kOk;
}

// Takes out the samples a resampler holds back (a rate conversion's delay), which belong to the
// stream as much as those it gave out; then the resampler is done with.
void AudioStream::DrainResampler() {
    if (!resampler_) {
        return;
    }
    while (swr_get_delay(resampler_.get(), format_.nSamplesPerSec) > 0) {
        const std::int64_t before = nextSample_;
        if (AppendConverted(nullptr, 0) == StreamStatus::kFailed || nextSample_ == before) {
            break;
        }
    }
    resampler_.reset();
}

// Keeps the upper three bytes of each 32-bit sample appended from byte `from` on.
void AudioStream::PackTo24Bits(std::size_t from) {
    std::uint8_t* base = pending_.data() + from;
    const std::size_t samples = (pending_.size() - from) / 4;
    for (std::size_t i = 0; i < samples; ++i) {
        std::memmove(base + 3 * i, base + 4 * i + 1, 3);
    }
    pending_.resize(from + samples * 3);
}

void AudioStream::DropBeforeTarget(std::int64_t firstSample) {
    if (firstSample >= targetSample_) {
        return;
    }
    const std::size_t appendedFrames = static_cast<std::size_t>(nextSample_ - firstSample);
    const std::size_t drop = static_cast<std::size_t>(std::min<std::int64_t>(
        targetSample_ - firstSample, static_cast<std::int64_t>(appendedFrames)));
    const std::size_t end = pending_.size();
    const std::size_t appendedStart = end - appendedFrames * format_.nBlockAlign;
    pending_.erase(
        pending_.begin() + static_cast<long>(appendedStart),
        pending_.begin() + static_cast<long>(appendedStart + drop * format_.nBlockAlign));
}

// Decodes one more frame into the pending sound. kOk, or how the stream ended. At the end the
// resampler gives out what it holds back, and the end is told at the next call.
StreamStatus AudioStream::FillPending() {
    for (;;) {
        // A frame held with silence still to come before it goes on before any other is decoded.
        if (silenceOwed_ == 0) {
            StreamStatus r = DecodeFrame();
            if (r != StreamStatus::kOk) {
                if (positionKnown_) {
                    DrainResampler();
                }
                EndWith(r, readErrorText_);
                return pending_.size() > pendingPos_ ? StreamStatus::kOk : r;
            }
            if (counted_) {
                if (!PlaceCountedFrame()) {
                    countedBroken_ = true;
                    av_frame_unref(frame_.get());
                    return StreamStatus::kFailed;
                }
            } else if (!positionKnown_) {
                if (warmupFrames_ > 0) {
                    --warmupFrames_;
                    av_frame_unref(frame_.get());
                    continue;
                }
                if (FrameTime() == AV_NOPTS_VALUE) {
                    av_frame_unref(frame_.get());
                    continue;
                }
                if (!PlaceAfterSeek()) {
                    // The demuxer landed past the target or off the grid: decode from the start.
                    r = Rewind();
                    if (r == StreamStatus::kFailed) {
                        return r;
                    }
                    continue;
                }
            }
        }
        if (ConvertFrame() == StreamStatus::kFailed) {
            return StreamStatus::kFailed;
        }
        if (pending_.size() > pendingPos_) {
            return StreamStatus::kOk;
        }
        // Still on the way to the target: a stop request is not kept waiting for it.
        if (StopRequested()) {
            stopped_ = true;
            return StreamStatus::kEndOfStream;
        }
    }
}

StreamStatus AudioStream::UpdateDecoded(std::uint8_t* buffer, std::size_t capacity,
                                        std::size_t& count) {
    count = 0;
    const std::size_t block = format_.nBlockAlign;
    if (!buffer || block == 0 || capacity < block) {
        return StreamStatus::kFailed;
    }
    const std::size_t usable = capacity / block * block;
    while (count < usable) {
        const std::size_t available = pending_.size() - pendingPos_;
        if (available > 0) {
            const std::size_t n = std::min(usable - count, available);
            std::memcpy(buffer + count, pending_.data() + pendingPos_, n);
            pendingPos_ += n;
            count += n;
            continue;
        }
        if (ended_) {
            break;
        }
        StreamStatus r = FillPending();
        if (stopped_) {
            break;
        }
        if (r != StreamStatus::kOk && !ended_) {
            EndWith(r, readErrorText_);
        }
    }
    if (count > 0) {
        return StreamStatus::kOk;
    }
    return endStatus_;
}

}  // namespace kestrova
