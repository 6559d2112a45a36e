// SPDX-License-Identifier: GPL-2.0-or-later
#include "convert/audio_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

extern "C" {
#include <libavutil/opt.h>
}

namespace kestrova {
namespace {

// How far before a seek target the decoder starts, so that the frames around the target are
// decoded with their full history (overlap and bit reservoir) as in a run from the start.
constexpr MediaTime kSeekPreroll = kUnitsPerSecond;
// Frames decoded after a demuxer seek that are discarded before positions are trusted.
constexpr int kWarmupFrames = 2;
// Consecutive decoder errors after which the stream is treated as unreadable.
constexpr int kMaxConsecutiveErrors = 10000;

bool IsLosslessDeepInteger(const AVCodecContext* c, AVSampleFormat fmt) {
    const AVCodecDescriptor* desc = avcodec_descriptor_get(c->codec_id);
    const bool lossless = desc && (desc->props & AV_CODEC_PROP_LOSSLESS);
    const bool integer32 = fmt == AV_SAMPLE_FMT_S32 || fmt == AV_SAMPLE_FMT_S32P;
    return lossless && integer32 && (c->bits_per_raw_sample == 0 || c->bits_per_raw_sample > 16);
}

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

std::optional<std::string> WavFormatProblem(std::int64_t rate, std::int64_t channels,
                                            std::int64_t bitsPerSample) {
    constexpr std::int64_t kMax32 = 0xFFFFFFFF;
    constexpr std::int64_t kMax16 = 0xFFFF;
    if (rate <= 0 || rate > kMax32) {
        return "its sample rate (" + std::to_string(rate) + " Hz) cannot be stored in a WAV file";
    }
    const std::int64_t blockAlign = channels * ((bitsPerSample + 7) / 8);
    if (channels <= 0 || channels > kMax16 || bitsPerSample <= 0 || blockAlign > kMax16) {
        return "its " + std::to_string(channels) + " channels cannot be stored in a WAV file";
    }
    if (rate * blockAlign > kMax32) {
        return "its sample rate (" + std::to_string(rate) + " Hz) with " +
               std::to_string(channels) + " channels cannot be stored in a WAV file";
    }
    return std::nullopt;
}

std::vector<int> AudioStreamsInToolOrder(const AVFormatContext* input) {
    struct Ranked {
        int index;
        std::int64_t score;
    };
    std::vector<Ranked> ranked;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVStream* st = input->streams[i];
        if (st->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) {
            continue;
        }
        // The tool's weights: packets seen count most, then the default mark, then channels.
        const std::int64_t score =
            st->codecpar->ch_layout.nb_channels +
            100'000'000 * ((st->event_flags & AVSTREAM_EVENT_FLAG_NEW_PACKETS) != 0) +
            5'000'000 * ((st->disposition & AV_DISPOSITION_DEFAULT) != 0);
        ranked.push_back({static_cast<int>(i), score});
    }
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const Ranked& a, const Ranked& b) { return a.score > b.score; });
    std::vector<int> order;
    for (const auto& r : ranked) {
        order.push_back(r.index);
    }
    return order;
}

AudioStream::~AudioStream() {
    av_channel_layout_uninit(&resamplerInputLayout_);
}

StreamStatus AudioStream::Open(const std::string& path, std::unique_ptr<AudioStream>& out,
                               std::string* why) {
    std::string reason;
    StreamStatus r = StreamStatus::kOk;
    std::unique_ptr<AudioStream> stream(new AudioStream());
    if (path.size() > kMaxPathLength) {
        r = StreamStatus::kFailed;
        reason = "the path is too long";
    } else {
        stream->path_ = path;
        r = stream->OpenFirstGoodStream(reason);
    }
    if (r == StreamStatus::kFailed) {
        if (why) {
            *why = reason;
        }
        return r;
    }
    out = std::move(stream);
    return StreamStatus::kOk;
}

// Tries the audio streams in the order the ffmpeg tool prefers them, and keeps the first that
// opens and gives sound. When none does, the reason is the first stream's.
StreamStatus AudioStream::OpenFirstGoodStream(std::string& why) {
    StreamStatus r = OpenFile(why);
    if (r == StreamStatus::kFailed) {
        return r;
    }
    if (av_dict_get(input_->metadata, "encryption", nullptr, 0)) {
        why = "it is protected (DRM)";
        return StreamStatus::kFailed;
    }
    const std::vector<int> order = AudioStreamsInToolOrder(input_);
    if (order.empty()) {
        why = "it has no audio stream";
        return StreamStatus::kFailed;
    }
    StreamStatus first = StreamStatus::kOk;
    for (std::size_t i = 0; i < order.size(); ++i) {
        std::string reason;
        if (i > 0) {
            // The tried stream read the file on: start again from the top.
            r = OpenFile(reason);
            if (r == StreamStatus::kFailed) {
                return first;
            }
        }
        r = StartStream(order[i], reason);
        if (r != StreamStatus::kFailed) {
            return StreamStatus::kOk;
        }
        if (i == 0) {
            first = r;
            why = reason;
        }
    }
    return first;
}

StreamStatus AudioStream::OpenFile(std::string& why) {
    decoder_.reset();
    input_ = nullptr;
    file_ = MediaFile::Open(path_, &why);
    if (!file_) {
        return StreamStatus::kFailed;
    }
    input_ = file_->Format();
    return StreamStatus::kOk;
}

// Opens the decoder of stream `index` and decodes its first frame.
StreamStatus AudioStream::StartStream(int index, std::string& why) {
    streamIndex_ = index;
    StreamStatus r = OpenDecoder(why);
    if (r == StreamStatus::kFailed) {
        return r;
    }
    return ReadStartTime(why);
}

std::string AudioStream::CodecText() const {
    const AVCodecParameters* p = input_->streams[streamIndex_]->codecpar;
    if (p->codec_id == AV_CODEC_ID_NONE) {
        char tag[32];
        std::snprintf(tag, sizeof tag, "(unknown codec, tag 0x%x)", p->codec_tag);
        return tag;
    }
    return std::string("(codec ") + avcodec_get_name(p->codec_id) + ")";
}

StreamStatus AudioStream::OpenDecoder(std::string& why) {
    const AVStream* st = input_->streams[streamIndex_];
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec) {
        why = "its sound cannot be decoded " + CodecText();
        return StreamStatus::kFailed;
    }
    decoder_.reset(avcodec_alloc_context3(codec));
    frame_.reset(av_frame_alloc());
    packet_.reset(av_packet_alloc());
    if (!decoder_ || !frame_ || !packet_) {
        why = ErrorText(AVERROR(ENOMEM));
        return StreamStatus::kFailed;
    }
    if (avcodec_parameters_to_context(decoder_.get(), st->codecpar) < 0) {
        why = "its sound cannot be decoded " + CodecText();
        return StreamStatus::kFailed;
    }
    decoder_->pkt_timebase = st->time_base;
    if (avcodec_open2(decoder_.get(), codec, nullptr) < 0) {
        why = "its sound cannot be decoded " + CodecText();
        return StreamStatus::kFailed;
    }
    for (unsigned i = 0; i < input_->nb_streams; ++i) {
        input_->streams[i]->discard =
            static_cast<int>(i) == streamIndex_ ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    }
    ResetDecodeState();
    return StreamStatus::kOk;
}

void AudioStream::ResetDecodeState() {
    pending_.clear();
    pendingPos_ = 0;
    nextSample_ = 0;
    targetSample_ = 0;
    warmupFrames_ = 0;
    positionKnown_ = true;
    flushing_ = false;
    ended_ = false;
    endStatus_ = StreamStatus::kEndOfStream;
    readFailed_ = false;
    readErrorText_.clear();
    failureText_.clear();
    packetsSent_ = 0;
}

// Decodes the first frame to learn the format the decoder really produces and the time of the
// first sample; the frame's sound stays pending for the first Update. A stream that gives no
// sound does not open.
StreamStatus AudioStream::ReadStartTime(std::string& why) {
    const StreamStatus r = DecodeFrame();
    if (r != StreamStatus::kOk) {
        if (!readErrorText_.empty()) {
            why = readErrorText_;
        } else if (packetsSent_ == 0) {
            why = "it holds no sound";
        } else {
            why = "its sound cannot be decoded " + CodecText();
        }
        return StreamStatus::kFailed;
    }
    startTime_ = FrameTime() == AV_NOPTS_VALUE ? 0 : FrameTime();
    // PCM has no frames: any sample can start a packet, and times are exact.
    const bool pcm = av_get_exact_bits_per_sample(decoder_->codec_id) > 0;
    frameGrid_ = pcm ? 1 : decoder_->frame_size > 0 ? decoder_->frame_size : frame_->nb_samples;
    const StreamStatus f = ChooseOutputFormat(why);
    if (f == StreamStatus::kFailed) {
        return f;
    }
    return ConvertFrame();
}

SoundCheck CheckSound(const std::string& path) {
    SoundCheck check;
    std::unique_ptr<AudioStream> stream;
    std::string why;
    if (AudioStream::Open(path, stream, &why) == StreamStatus::kFailed) {
        check.problem = why;
        return check;
    }
    // An open stream has decoded its first frame: it gives sound.
    check.streamIndex = stream->StreamIndex();
    return check;
}

StreamStatus AudioStream::ChooseOutputFormat(std::string& why) {
    const int rate = frame_->sample_rate;
    const int channels = frame_->ch_layout.nb_channels;
    const auto fmt = static_cast<AVSampleFormat>(frame_->format);
    const bool deep = IsLosslessDeepInteger(decoder_.get(), fmt);
    const int bits = deep ? 24 : 16;
    if (auto problem = WavFormatProblem(rate, channels, bits)) {
        why = *problem;
        return StreamStatus::kFailed;
    }
    // Channel layouts beyond 64 channels are not converted.
    if (channels > 64) {
        why = "its " + std::to_string(channels) + " channels cannot be converted";
        return StreamStatus::kFailed;
    }
    outputSampleFormat_ = deep ? AV_SAMPLE_FMT_S32 : AV_SAMPLE_FMT_S16;
    format_ = PcmFormat(static_cast<std::uint32_t>(rate), static_cast<std::uint16_t>(channels),
                        static_cast<std::uint16_t>(bits));
    return StreamStatus::kOk;
}

MediaTime AudioStream::FrameTime() const {
    const std::int64_t ts = frame_->best_effort_timestamp;
    if (ts == AV_NOPTS_VALUE) {
        return AV_NOPTS_VALUE;
    }
    return av_rescale_q(ts, input_->streams[streamIndex_]->time_base, {1, kUnitsPerSecond});
}

std::int64_t AudioStream::SampleIndexOf(MediaTime time) const {
    // The first sample at or after `time`. The start of the file is its first sample, even when
    // that is timed before 0 (sound that plays before the container's time 0).
    const MediaTime offset = time - startTime_;
    if (time <= 0 || offset <= 0) {
        return 0;
    }
    return av_rescale_rnd(offset, format_.nSamplesPerSec, kUnitsPerSecond, AV_ROUND_UP);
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
    readFailed_ = true;
    readErrorText_ = why;
    return StreamStatus::kFailed;
}

// Sends the next packet of the stream to the decoder, or the flush at the end of the input.
// False when the decoder took nothing: a damaged packet, or no end after the flush.
bool AudioStream::FeedDecoder() {
    if (flushing_) {
        // Flush already sent and the decoder still asks for input: nothing more will come.
        return avcodec_send_packet(decoder_.get(), nullptr) == AVERROR_EOF;
    }
    for (;;) {
        const int read = av_read_frame(input_, packet_.get());
        if (read < 0) {
            // The end of the input, or a failure: the decoder is drained either way. A read
            // error, or a file cut short or changed under us, ends the stream with a failure;
            // a damaged end of the data is the end, as the reference decoder takes it.
            if (auto problem = file_->ReadProblem()) {
                RecordFailure(*problem);
            } else if (read != AVERROR_EOF && read != AVERROR_INVALIDDATA) {
                RecordFailure(ErrorText(read));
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
        const int sent = avcodec_send_packet(decoder_.get(), packet_.get());
        av_packet_unref(packet_.get());
        // A damaged packet is skipped and decoding goes on with the next one.
        return sent >= 0 || sent == AVERROR(EAGAIN);
    }
}

bool AudioStream::ConfigureResampler() {
    const bool same = resampler_ && frame_->format == resamplerInputFormat_ &&
                      frame_->sample_rate == resamplerInputRate_ &&
                      av_channel_layout_compare(&frame_->ch_layout, &resamplerInputLayout_) == 0;
    if (same) {
        return true;
    }
    // The sound the old resampler still holds belongs before this frame's.
    DrainResampler();
    AVChannelLayout outLayout{};
    if (frame_->ch_layout.nb_channels == format_.nChannels) {
        av_channel_layout_copy(&outLayout, &frame_->ch_layout);
    } else {
        av_channel_layout_default(&outLayout, format_.nChannels);
    }
    SwrContext* raw = nullptr;
    const int made = swr_alloc_set_opts2(
        &raw, &outLayout, static_cast<AVSampleFormat>(outputSampleFormat_),
        static_cast<int>(format_.nSamplesPerSec), &frame_->ch_layout,
        static_cast<AVSampleFormat>(frame_->format), frame_->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&outLayout);
    resampler_.reset(raw);
    if (made < 0 || swr_init(resampler_.get()) < 0) {
        resampler_.reset();
        return false;
    }
    resamplerInputFormat_ = frame_->format;
    resamplerInputRate_ = frame_->sample_rate;
    av_channel_layout_uninit(&resamplerInputLayout_);
    av_channel_layout_copy(&resamplerInputLayout_, &frame_->ch_layout);
    return true;
}

// Converts the frame in frame_ and appends it to the pending sound, dropping what lies before
// the target sample.
StreamStatus AudioStream::ConvertFrame() {
    if (frame_->nb_samples <= 0 || frame_->ch_layout.nb_channels <= 0) {
        av_frame_unref(frame_.get());
        return StreamStatus::kOk;
    }
    if (!ConfigureResampler()) {
        av_frame_unref(frame_.get());
        return StreamStatus::kOk;  // a frame of a format we cannot convert is skipped
    }
    const StreamStatus r = AppendConverted(const_cast<const std::uint8_t**>(frame_->extended_data),
                                           frame_->nb_samples);
    av_frame_unref(frame_.get());
    return r;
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

// Decodes one more frame into the pending sound. kOk, or how the stream ended. At the end the
// resampler gives out what it holds back, and the end is told at the next call.
StreamStatus AudioStream::FillPending() {
    for (;;) {
        StreamStatus r = DecodeFrame();
        if (r != StreamStatus::kOk) {
            if (positionKnown_) {
                DrainResampler();
            }
            EndWith(r, readErrorText_);
            return pending_.size() > pendingPos_ ? StreamStatus::kOk : r;
        }
        if (!positionKnown_) {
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
        r = ConvertFrame();
        if (r == StreamStatus::kFailed) {
            return r;
        }
        if (pending_.size() > pendingPos_) {
            return StreamStatus::kOk;
        }
    }
}

// Opens the file again to decode it from its start. When that fails (the file has been deleted
// or replaced since the stream was opened) the stream ends with the failure.
StreamStatus AudioStream::Rewind() {
    const std::int64_t target = targetSample_;
    const AVCodecID codec = input_->streams[streamIndex_]->codecpar->codec_id;
    resampler_.reset();
    std::unique_ptr<MediaFile> opened = std::move(file_);
    std::string why;
    StreamStatus r = OpenFile(why);
    if (r != StreamStatus::kFailed && !file_->SameFileAs(*opened)) {
        why = "the file was replaced while it was read";
        r = StreamStatus::kFailed;
    }
    // The file as it was first opened stays the measure: a change between two opens is a change
    // while it was read.
    if (r != StreamStatus::kFailed) {
        if (auto change = file_->ChangeSince(*opened)) {
            why = *change;
            r = StreamStatus::kFailed;
        }
    }
    opened.reset();
    if (r != StreamStatus::kFailed &&
        (static_cast<unsigned>(streamIndex_) >= input_->nb_streams ||
         input_->streams[streamIndex_]->codecpar->codec_id != codec)) {
        why = "the file was changed while it was read";
        r = StreamStatus::kFailed;
    }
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

StreamStatus AudioStream::Seek(MediaTime position) {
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

StreamStatus AudioStream::Update(std::uint8_t* buffer, std::size_t capacity, std::size_t& count) {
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
