// SPDX-License-Identifier: GPL-2.0-or-later
#include "audio_stream.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>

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
// start when seeking.
bool SeeksWithoutFullHistory(const AVCodecParameters* p) {
    switch (p->codec_id) {
        case AV_CODEC_ID_WMAV1:
        case AV_CODEC_ID_WMAV2:
            return !WmaUsesNoiseFill(p);
        case AV_CODEC_ID_WMAPRO:
        case AV_CODEC_ID_MP2:
        case AV_CODEC_ID_MP3:
        case AV_CODEC_ID_AAC:
        case AV_CODEC_ID_AC3:
        case AV_CODEC_ID_FLAC:
        case AV_CODEC_ID_PCM_S16LE:
        case AV_CODEC_ID_PCM_S24LE:
            return true;
        default:
            return false;
    }
}

// A FIFO, a device or a socket can block the open or the reads for ever, or never end; only
// regular files are media files here. A name the file system does not know is left to FFmpeg,
// which fails on it or takes it for an address.
bool IsRegularFileOrUnknown(const char* path) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    return error || status.type() == std::filesystem::file_type::not_found ||
           status.type() == std::filesystem::file_type::regular;
}

}  // namespace

FormatPtr OpenInputFile(const char* path) {
    if (!IsRegularFileOrUnknown(path)) {
        return nullptr;
    }
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path, nullptr, nullptr) < 0) {
        return nullptr;
    }
    FormatPtr input(raw);
    if (avformat_find_stream_info(input.get(), nullptr) < 0) {
        return nullptr;
    }
    return input;
}

AudioStream::~AudioStream() {
    av_channel_layout_uninit(&resamplerInputLayout_);
}

Result AudioStream::Open(const std::string& path, std::unique_ptr<AudioStream>& out,
                         std::string* why) {
    const auto fail = [why](Result r, const char* reason) {
        if (why) {
            *why = reason;
        }
        return r;
    };
    if (path.size() > kMaxPathLength) {
        return fail(E_INVALIDARG, "the path is too long");
    }
    std::unique_ptr<AudioStream> stream(new AudioStream());
    stream->path_ = path;
    Result r = stream->OpenDecoder();
    if (r == E_NOINTERFACE) {
        return fail(r, "it has no audio stream");
    }
    if (Failed(r)) {
        return fail(r, "it cannot be read as a media file");
    }
    r = stream->ReadStartTime();
    if (Failed(r)) {
        return fail(r, "its sound cannot be decoded");
    }
    out = std::move(stream);
    return S_OK;
}

SoundCheck CheckSound(const std::string& path) {
    SoundCheck check;
    std::unique_ptr<AudioStream> stream;
    std::string why;
    if (Failed(AudioStream::Open(path, stream, &why))) {
        check.problem = why;
        return check;
    }
    check.streamIndex = stream->StreamIndex();
    std::vector<std::uint8_t> buffer(std::max<std::size_t>(stream->Format().nBlockAlign, 1) * 64);
    std::size_t count = 0;
    const Result r = stream->Update(buffer.data(), buffer.size(), count);
    if (count > 0) {
        return check;
    }
    if (!stream->FailureText().empty()) {
        check.problem = stream->FailureText();
    } else {
        check.problem = Failed(r) ? "its sound cannot be decoded"
                                  : "it holds no sound that can be decoded";
    }
    return check;
}

Result AudioStream::OpenDecoder() {
    input_ = OpenInputFile(path_.c_str());
    if (!input_) {
        return E_FAIL;
    }
    const AVCodec* codec = nullptr;
    streamIndex_ = av_find_best_stream(input_.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (streamIndex_ < 0 || !codec) {
        return E_NOINTERFACE;
    }
    decoder_.reset(avcodec_alloc_context3(codec));
    frame_.reset(av_frame_alloc());
    packet_.reset(av_packet_alloc());
    if (!decoder_ || !frame_ || !packet_) {
        return E_OUTOFMEMORY;
    }
    const AVStream* st = input_->streams[streamIndex_];
    if (avcodec_parameters_to_context(decoder_.get(), st->codecpar) < 0) {
        return E_FAIL;
    }
    decoder_->pkt_timebase = st->time_base;
    if (avcodec_open2(decoder_.get(), codec, nullptr) < 0) {
        return E_FAIL;
    }
    for (unsigned i = 0; i < input_->nb_streams; ++i) {
        input_->streams[i]->discard =
            static_cast<int>(i) == streamIndex_ ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    }
    ResetDecodeState();
    return S_OK;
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
    endResult_ = MS_S_ENDOFSTREAM;
    readError_ = S_OK;
}

// Decodes the first frame to learn the format the decoder really produces and the time of the
// first sample; the frame's sound stays pending for the first Update.
Result AudioStream::ReadStartTime() {
    Result r = DecodeFrame();
    if (r == S_OK) {
        startTime_ = FrameTime() == AV_NOPTS_VALUE ? 0 : FrameTime();
        frameGrid_ = decoder_->frame_size > 0 ? decoder_->frame_size : frame_->nb_samples;
    } else {
        // Nothing decodes: the stream still opens, and ends at once.
        const AVStream* st = input_->streams[streamIndex_];
        startTime_ = st->start_time == AV_NOPTS_VALUE
                         ? 0
                         : av_rescale_q(st->start_time, st->time_base, {1, kUnitsPerSecond});
        ended_ = true;
        endResult_ = Failed(r) ? r : MS_S_ENDOFSTREAM;
    }
    Result f = ChooseOutputFormat();
    if (Failed(f)) {
        return f;
    }
    if (r == S_OK) {
        return ConvertFrame();
    }
    return S_OK;
}

Result AudioStream::ChooseOutputFormat() {
    const bool decoded = frame_->nb_samples > 0;
    const int rate = decoded ? frame_->sample_rate : decoder_->sample_rate;
    const int channels = decoded ? frame_->ch_layout.nb_channels : decoder_->ch_layout.nb_channels;
    const auto fmt = static_cast<AVSampleFormat>(decoded ? frame_->format : decoder_->sample_fmt);
    if (rate <= 0 || channels <= 0 || channels > 64) {
        return E_FAIL;
    }
    const bool deep = IsLosslessDeepInteger(decoder_.get(), fmt);
    outputSampleFormat_ = deep ? AV_SAMPLE_FMT_S32 : AV_SAMPLE_FMT_S16;
    format_ = PcmFormat(static_cast<std::uint32_t>(rate), static_cast<std::uint16_t>(channels),
                        deep ? 24 : 16);
    return S_OK;
}

MediaTime AudioStream::FrameTime() const {
    const std::int64_t ts = frame_->best_effort_timestamp;
    if (ts == AV_NOPTS_VALUE) {
        return AV_NOPTS_VALUE;
    }
    return av_rescale_q(ts, input_->streams[streamIndex_]->time_base, {1, kUnitsPerSecond});
}

std::int64_t AudioStream::SampleIndexOf(MediaTime time) const {
    // The first sample at or after `time`.
    const MediaTime offset = time - startTime_;
    if (offset <= 0) {
        return 0;
    }
    return av_rescale_rnd(offset, format_.nSamplesPerSec, kUnitsPerSecond, AV_ROUND_UP);
}

// Feeds packets to the decoder until it gives a frame. S_OK with a frame in frame_,
// MS_S_ENDOFSTREAM when all is decoded, or the read failure once all before it is decoded.
Result AudioStream::DecodeFrame() {
    int errors = 0;
    for (;;) {
        const int got = avcodec_receive_frame(decoder_.get(), frame_.get());
        if (got == 0) {
            return S_OK;
        }
        if (got == AVERROR_EOF) {
            return readError_ != S_OK ? readError_ : MS_S_ENDOFSTREAM;
        }
        if (got != AVERROR(EAGAIN)) {
            // A frame that does not decode is skipped.
            if (++errors > kMaxConsecutiveErrors) {
                return E_FAIL;
            }
            continue;
        }
        Result fed = ReceiveOrFeed();
        if (fed != S_OK) {
            if (++errors > kMaxConsecutiveErrors) {
                return E_FAIL;
            }
        } else {
            errors = 0;
        }
    }
}

// Sends the next packet of the stream to the decoder, or the flush at the end of the input.
Result AudioStream::ReceiveOrFeed() {
    if (flushing_) {
        // Flush already sent and the decoder still asks for input: nothing more will come.
        return avcodec_send_packet(decoder_.get(), nullptr) == AVERROR_EOF ? S_OK : E_FAIL;
    }
    for (;;) {
        const int read = av_read_frame(input_.get(), packet_.get());
        if (read < 0) {
            // Everything decoded so far is still delivered; a read failure other than the end
            // of the file is reported once the decoder is drained.
            if (read != AVERROR_EOF) {
                readError_ = E_FAIL;
            }
            flushing_ = true;
            avcodec_send_packet(decoder_.get(), nullptr);
            return S_OK;
        }
        if (packet_->stream_index != streamIndex_) {
            av_packet_unref(packet_.get());
            continue;
        }
        const int sent = avcodec_send_packet(decoder_.get(), packet_.get());
        av_packet_unref(packet_.get());
        // A damaged packet is skipped and decoding goes on with the next one.
        return sent < 0 && sent != AVERROR(EAGAIN) ? S_FALSE : S_OK;
    }
}

Result AudioStream::ConfigureResampler() {
    const bool same = resampler_ && frame_->format == resamplerInputFormat_ &&
                      frame_->sample_rate == resamplerInputRate_ &&
                      av_channel_layout_compare(&frame_->ch_layout, &resamplerInputLayout_) == 0;
    if (same) {
        return S_OK;
    }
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
        return E_FAIL;
    }
    resamplerInputFormat_ = frame_->format;
    resamplerInputRate_ = frame_->sample_rate;
    av_channel_layout_uninit(&resamplerInputLayout_);
    av_channel_layout_copy(&resamplerInputLayout_, &frame_->ch_layout);
    return S_OK;
}

// Converts the frame in frame_ and appends it to the pending sound, dropping what lies before
// the target sample.
Result AudioStream::ConvertFrame() {
    if (frame_->nb_samples <= 0 || frame_->ch_layout.nb_channels <= 0) {
        av_frame_unref(frame_.get());
        return S_OK;
    }
    if (Failed(ConfigureResampler())) {
        av_frame_unref(frame_.get());
        return S_FALSE;  // a frame of a format we cannot convert is skipped
    }
    const int outBytesPerSample =
        av_get_bytes_per_sample(static_cast<AVSampleFormat>(outputSampleFormat_));
    const int capacity = swr_get_out_samples(resampler_.get(), frame_->nb_samples);
    if (capacity < 0) {
        av_frame_unref(frame_.get());
        return E_FAIL;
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
    const int converted =
        swr_convert(resampler_.get(), &out, capacity,
                    const_cast<const std::uint8_t**>(frame_->extended_data), frame_->nb_samples);
    av_frame_unref(frame_.get());
    if (converted < 0) {
        pending_.resize(start);
        return E_FAIL;
    }
    pending_.resize(start + static_cast<std::size_t>(converted) * frameBytes);
    if (format_.wBitsPerSample == 24) {
        PackTo24Bits(start);
    }
    const std::int64_t first = nextSample_;
    nextSample_ += converted;
    DropBeforeTarget(first);
    return S_OK;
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
    if (Failed(Rewind())) {
        return false;
    }
    std::int64_t index = 0;
    for (int i = 0; i < kFramesChecked; ++i) {
        if (DecodeFrame() != S_OK) {
            return i > 0;
        }
        const bool placed = frame_->nb_samples == frameGrid_ && GridIndexOf(FrameTime()) == index;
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

// Decodes one more frame into the pending sound. S_OK, or how the stream ended.
Result AudioStream::FillPending() {
    for (;;) {
        Result r = DecodeFrame();
        if (r != S_OK) {
            return r;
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
                if (Failed(r)) {
                    return r;
                }
                continue;
            }
        }
        r = ConvertFrame();
        if (Failed(r)) {
            return r;
        }
        if (pending_.size() > pendingPos_) {
            return S_OK;
        }
    }
}

// Opens the file again to decode it from its start. When that fails (the file has been deleted
// or replaced since the stream was opened) the stream ends with the failure.
Result AudioStream::Rewind() {
    const std::int64_t target = targetSample_;
    resampler_.reset();
    Result r = OpenDecoder();
    if (Failed(r)) {
        input_.reset();
        decoder_.reset();
        pending_.clear();
        pendingPos_ = 0;
        ended_ = true;
        endResult_ = r;
        return r;
    }
    targetSample_ = target;
    return S_OK;
}

Result AudioStream::Seek(MediaTime position) {
    if (!input_) {
        return endResult_;
    }
    const std::int64_t target = SampleIndexOf(position);
    const bool nearStart = position - startTime_ <= kSeekPreroll;
    if (nearStart || !SeeksWithoutFullHistory(input_->streams[streamIndex_]->codecpar)) {
        return DecodeFromStartTo(target);
    }
    if (!timesPlaceFrames_.has_value()) {
        timesPlaceFrames_ = TimesPlaceFrames();
        if (!input_) {
            return endResult_;
        }
    }
    const AVStream* st = input_->streams[streamIndex_];
    const std::int64_t ts =
        av_rescale_q(position - kSeekPreroll, {1, kUnitsPerSecond}, st->time_base);
    if (!*timesPlaceFrames_ ||
        av_seek_frame(input_.get(), streamIndex_, ts, AVSEEK_FLAG_BACKWARD) < 0) {
        return DecodeFromStartTo(target);
    }
    avcodec_flush_buffers(decoder_.get());
    resampler_.reset();
    ResetDecodeState();
    targetSample_ = target;
    positionKnown_ = false;
    warmupFrames_ = kWarmupFrames;
    return S_OK;
}

Result AudioStream::DecodeFromStartTo(std::int64_t target) {
    const Result r = Rewind();
    targetSample_ = target;
    return r;
}

Result AudioStream::Update(std::uint8_t* buffer, std::size_t capacity, std::size_t& count) {
    count = 0;
    const std::size_t block = format_.nBlockAlign;
    if (!buffer || block == 0 || capacity < block) {
        return E_INVALIDARG;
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
        Result r = FillPending();
        if (r != S_OK) {
            ended_ = true;
            endResult_ = r;
        }
    }
    if (count > 0) {
        return S_OK;
    }
    return endResult_;
}

}  // namespace kestrova
