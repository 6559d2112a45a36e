// SPDX-License-Identifier: GPL-2.0-or-later
// Opening an audio stream: the choice of the file's stream as the ffmpeg tool makes it, its
// decoder, and the PCM format a WAV file gets of it, learnt from the first decoded frame.
// Decoding goes on in audio_stream_decode.cpp, positioning in audio_stream_seek.cpp.
#include "convert/audio_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <variant>

#include "convert/asf_protection.h"

#include "convert/sample_converter.h"

namespace kestrova {
namespace {

// Whether the source is lossless integer sound deeper than 16 bits, which is written in 24.
bool IsLosslessDeepInteger(const AVCodecContext* c, AVSampleFormat fmt) {
    const AVCodecDescriptor* desc = avcodec_descriptor_get(c->codec_id);
    const bool lossless = desc && (desc->props & AV_CODEC_PROP_LOSSLESS);
    const bool integer32 = fmt == AV_SAMPLE_FMT_S32 || fmt == AV_SAMPLE_FMT_S32P;
    return lossless && integer32 && (c->bits_per_raw_sample == 0 || c->bits_per_raw_sample > 16);
}

// Whether the source is lossless floating-point sound (a float WAV, CAF, WavPack...), which is
// written as 32-bit float; lossy codecs that merely decode to float are not.
bool IsLosslessFloat(const AVCodecContext* c, AVSampleFormat fmt) {
    const AVCodecDescriptor* desc = avcodec_descriptor_get(c->codec_id);
    const bool lossless = desc && (desc->props & AV_CODEC_PROP_LOSSLESS);
    const AVSampleFormat packed = av_get_packed_sample_fmt(fmt);
    return lossless && (packed == AV_SAMPLE_FMT_FLT || packed == AV_SAMPLE_FMT_DBL);
}

// The speakers of the layout as a WAV header states them. FFmpeg's first 18 channel bits are the
// WAV speaker bits, and a layout in FFmpeg's native order has its channels in the order of their
// bits, which is the order a WAV file keeps them in; the decoded sound is written in the
// layout's order. Any other layout states no speakers (0).
std::uint32_t WavChannelMask(const AVChannelLayout& layout) {
    constexpr std::uint64_t kWavSpeakerBits = (1u << 18) - 1;
    if (layout.order != AV_CHANNEL_ORDER_NATIVE || (layout.u.mask & ~kWavSpeakerBits) != 0) {
        return 0;
    }
    return static_cast<std::uint32_t>(layout.u.mask);
}

}  // namespace

Status CheckWavFormat(std::int64_t rate, std::int64_t channels, std::int64_t bitsPerSample) {
    constexpr std::int64_t kMax32 = 0xFFFFFFFF;
    constexpr std::int64_t kMax16 = 0xFFFF;
    if (rate <= 0 || rate > kMax32) {
        return Error{"its sample rate (" + std::to_string(rate) +
                     " Hz) cannot be stored in a WAV file"};
    }
    const std::int64_t blockAlign = channels * ((bitsPerSample + 7) / 8);
    if (channels <= 0 || channels > kMax16 || bitsPerSample <= 0 || blockAlign > kMax16) {
        return Error{"its " + std::to_string(channels) +
                     " channels cannot be stored in a WAV file"};
    }
    if (rate * blockAlign > kMax32) {
        return Error{"its sample rate (" + std::to_string(rate) + " Hz) with " +
                     std::to_string(channels) + " channels cannot be stored in a WAV file"};
    }
    return Ok();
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

AudioStream::~AudioStream() = default;

Result<std::unique_ptr<AudioStream>> AudioStream::Open(const std::string& path,
                                                       const OutputChoice& choice) {
    return Open(nullptr, path, choice);
}

Result<std::unique_ptr<AudioStream>> AudioStream::Open(std::unique_ptr<MediaFile> file,
                                                       const std::string& path,
                                                       const OutputChoice& choice) {
    if (path.size() > kMaxPathLength) {
        return Error{"the path is too long"};
    }
    std::unique_ptr<AudioStream> stream(new AudioStream());
    stream->path_ = path;
    stream->file_ = std::move(file);
    stream->input_ = stream->file_ ? stream->file_->Format() : nullptr;
    stream->choice_ = choice;
    if (Status opened = stream->OpenFirstGoodStream(); !opened) {
        return opened.error();
    }
    return stream;
}

// Tries the audio streams in the order the ffmpeg tool prefers them, and keeps the first that
// opens and gives sound. When none does, the reason is the first stream's.
Status AudioStream::OpenFirstGoodStream() {
    if (!file_) {
        if (Status opened = OpenFile(); !opened) {
            return opened;
        }
    }
    // Told by the ASF header's own objects: a tag named "encryption" in any file is only a tag.
    if (std::strcmp(input_->iformat->name, "asf") == 0 &&
        AsfDescriptorIsProtected(file_->Descriptor())) {
        return Error{"it is protected (DRM)"};
    }
    const std::vector<int> order = AudioStreamsInToolOrder(input_);
    if (order.empty()) {
        return Error{"it has no audio stream"};
    }
    Error first;
    for (std::size_t i = 0; i < order.size(); ++i) {
        // The tried stream read the file on: start again from the top.
        if (i > 0 && !OpenFile()) {
            return first;
        }
        Status started = StartStream(order[i]);
        if (started) {
            return Ok();
        }
        if (i == 0) {
            first = started.error();
        }
    }
    return first;
}

Status AudioStream::OpenFile() {
    decoder_.reset();
    input_ = nullptr;
    Result<std::unique_ptr<MediaFile>> opened = MediaFile::Open(path_);
    if (!opened) {
        return opened.error();
    }
    file_ = std::move(*opened);
    input_ = file_->Format();
    return Ok();
}

// Opens the decoder of stream `index` and decodes its first frame.
Status AudioStream::StartStream(int index) {
    streamIndex_ = index;
    firstPacket_.reset();
    const Result<AsfFraming> framing = CountableFraming();
    timeline_.reset();
    if (framing) {
        timeline_.emplace(*framing);
    }
    if (Status opened = OpenDecoder(); !opened) {
        return opened;
    }
    return ReadStartTime();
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

Status AudioStream::OpenDecoder() {
    const AVStream* st = input_->streams[streamIndex_];
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec) {
        return Error{"its sound cannot be decoded " + CodecText()};
    }
    decoder_.reset(avcodec_alloc_context3(codec));
    frame_.reset(av_frame_alloc());
    packet_.reset(av_packet_alloc());
    if (!decoder_ || !frame_ || !packet_) {
        return Error{ErrorText(AVERROR(ENOMEM))};
    }
    if (avcodec_parameters_to_context(decoder_.get(), st->codecpar) < 0) {
        return Error{"its sound cannot be decoded " + CodecText()};
    }
    decoder_->pkt_timebase = st->time_base;
    if (avcodec_open2(decoder_.get(), codec, nullptr) < 0) {
        return Error{"its sound cannot be decoded " + CodecText()};
    }
    for (unsigned i = 0; i < input_->nb_streams; ++i) {
        input_->streams[i]->discard =
            static_cast<int>(i) == streamIndex_ ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    }
    ResetDecodeState();
    return Ok();
}

void AudioStream::ResetDecodeState() {
    heldPacket_.reset();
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
    silenceOwed_ = 0;
    if (timeline_) {
        timeline_->StartOfStream();
    }
}

// Decodes the first frame to learn the format the decoder really produces and the time of the
// first sample; the frame's sound stays pending for the first Update. A stream that gives no
// sound does not open.
Status AudioStream::ReadStartTime() {
    if (DecodeFrame() != StreamStatus::kOk) {
        if (!readErrorText_.empty()) {
            return Error{readErrorText_};
        }
        if (packetsSent_ == 0) {
            return Error{"it holds no sound"};
        }
        return Error{"its sound cannot be decoded " + CodecText()};
    }
    startTime_ = FrameTime() == AV_NOPTS_VALUE ? 0 : FrameTime();
    // PCM has no frames: any sample can start a packet, and times are exact.
    const bool pcm = av_get_exact_bits_per_sample(decoder_->codec_id) > 0;
    frameGrid_ = pcm ? 1 : decoder_->frame_size > 0 ? decoder_->frame_size : frame_->nb_samples;
    // WMA v1/v2 give several frames at once (a superframe) and do not state their frame size.
    if (decoder_->codec_id == AV_CODEC_ID_WMAV1 || decoder_->codec_id == AV_CODEC_ID_WMAV2) {
        frameGrid_ =
            WmaFrameLength(decoder_->codec_id == AV_CODEC_ID_WMAV1 ? 1 : 2, frame_->sample_rate);
    }
    if (Status chosen = ChooseOutputFormat(); !chosen) {
        return chosen;
    }
    if (ConvertFrame() == StreamStatus::kFailed) {
        return Error{"its sound cannot be decoded " + CodecText()};
    }
    return Ok();
}

std::optional<MediaTime> AudioStream::Duration() const {
    if (!input_) {
        return std::nullopt;
    }
    // A length that cannot be held is as unknown as none at all: nothing is computed from it.
    const std::optional<MediaTime> length = MediaTimeOf(input_->duration, AV_TIME_BASE);
    if (!length || *length < 0) {
        return std::nullopt;
    }
    return length;
}

Result<SoundFound> CheckSound(const std::string& path) {
    return CheckSound(nullptr, path);
}

Result<SoundFound> CheckSound(std::unique_ptr<MediaFile> file, const std::string& path) {
    const Result<std::unique_ptr<AudioStream>> stream = AudioStream::Open(std::move(file), path);
    if (!stream) {
        return stream.error();
    }
    // An open stream has decoded its first frame: it gives sound.
    return SoundFound{(*stream)->StreamIndex(), (*stream)->Format()};
}

Status AudioStream::ChooseOutputFormat() {
    const int rate = frame_->sample_rate;
    const int channels = frame_->ch_layout.nb_channels;
    const auto fmt = static_cast<AVSampleFormat>(frame_->format);
    const bool deep = IsLosslessDeepInteger(decoder_.get(), fmt);
    const bool floating = IsLosslessFloat(decoder_.get(), fmt);
    const int bits = floating ? 32 : deep ? 24 : 16;
    if (Status fits = CheckWavFormat(rate, channels, bits); !fits) {
        return fits;
    }
    // Channel layouts beyond 64 channels are not converted.
    if (channels > 64) {
        return Error{"its " + std::to_string(channels) + " channels cannot be converted"};
    }
    outputSampleFormat_ = floating ? AV_SAMPLE_FMT_FLT
                          : deep   ? AV_SAMPLE_FMT_S32
                                   : AV_SAMPLE_FMT_S16;
    const std::uint32_t mask = WavChannelMask(frame_->ch_layout);
    format_ =
        floating ? FloatFormat(static_cast<std::uint32_t>(rate),
                               static_cast<std::uint16_t>(channels), mask)
                 : PcmFormat(static_cast<std::uint32_t>(rate), static_cast<std::uint16_t>(channels),
                             static_cast<std::uint16_t>(bits), mask);
    return choice_.KeepsSourceSound() ? Ok() : SetUpConverter();
}

}  // namespace kestrova
