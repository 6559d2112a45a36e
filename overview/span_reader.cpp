// SPDX-License-Identifier: GPL-2.0-or-later
#include "overview/span_reader.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "convert/audio_stream.h"

namespace kestrova {
namespace {

// How far before the span the decoder starts, so that the frames of the span are decoded with
// their overlap and bit reservoir; further back when the demuxer lands after the span's start
// (a file without an index is sought by a search on its packets' times), and at last from the
// start.
constexpr MediaTime kViewPrerolls[] = {kUnitsPerSecond / 2, 4 * kUnitsPerSecond,
                                       30 * kUnitsPerSecond};
// Frames decoded after a demuxer seek that are not shown: they lack their history.
constexpr int kWarmupFrames = 2;

// A sample's share of full scale.
double Level(std::uint8_t v) {
    // Unsigned 8-bit sound rests at 128, so that is taken off before scaling: 0 gives -1.0, 128
    // gives 0 and 255 gives about 0.992.
    return (static_cast<double>(v) - 128.0) / 128.0;
}
double Level(std::int16_t v) {
    // Dividing by the size of the negative limit keeps the result from -1.0 to just under 1.0:
    // -32768 gives -1.0, 16384 gives 0.5.
    return v / 32768.0;
}
double Level(std::int32_t v) {
    return v / 2147483648.0;
}
double Level(std::int64_t v) {
    return static_cast<double>(v) / 9223372036854775808.0;
}
double Level(float v) {
    // Floating-point samples already count full scale as 1.0 and are not clipped here, so a loud
    // stream can give levels beyond 1.
    return v;
}
double Level(double v) {
    return v;
}

// Folds samples, each with its extremes and squares over the channels, into blocks.
class BlockFolder {
  public:
    // Keeps a reference to `out`, which must outlive the folder. `perBlock` must be at least 1,
    // since a block closes when its count equals it.
    BlockFolder(std::int64_t perBlock, int channels, std::vector<EnvelopeBin>& out)
        : perBlock_(perBlock), channels_(channels), out_(out) {}
    // One call stands for one sample time across the channels. The block closes itself on its last
    // sample, so the caller calls Close only for a remainder.
    void Add(double lo, double hi, double squares) {
        min_ = std::min(min_, lo);
        max_ = std::max(max_, hi);
        squares_ += squares;
        if (++inBlock_ == perBlock_) {
            Close();
        }
    }
    // Also ends a short last block. With nothing gathered it adds no bin, so calling it right
    // after a full block is harmless.
    void Close() {
        if (inBlock_ == 0) {
            return;
        }
        // The squares were summed over the channels, so the mean divides by samples times
        // channels, using the samples really held. Two stereo samples of 0.5 and -0.5 sum to 1.0
        // over 4 values: RMS 0.5.
        const double values = static_cast<double>(inBlock_) * channels_;
        out_.push_back({static_cast<float>(min_), static_cast<float>(max_),
                        static_cast<float>(std::sqrt(squares_ / values))});
        // The extremes start inside out, so the first sample of the next block replaces both.
        min_ = std::numeric_limits<double>::max();
        max_ = std::numeric_limits<double>::lowest();
        squares_ = 0;
        inBlock_ = 0;
    }

  private:
    std::int64_t perBlock_;
    int channels_;
    std::vector<EnvelopeBin>& out_;
    double min_ = std::numeric_limits<double>::max();
    double max_ = std::numeric_limits<double>::lowest();
    double squares_ = 0;
    std::int64_t inBlock_ = 0;
};

// `T` must be the frame's packed sample type, since the raw planes are cast to it. `from` is
// included, `to` is not, and both count samples per channel.
template <typename T>
void FoldSamples(const AVFrame& frame, bool planar, int channels, int from, int to,
                 BlockFolder& folder) {
    for (int s = from; s < to; ++s) {
        double lo = std::numeric_limits<double>::max();
        double hi = std::numeric_limits<double>::lowest();
        double squares = 0;
        for (int c = 0; c < channels; ++c) {
            // Planar sound has one plane per channel; packed sound interleaves the channels in
            // plane 0, so sample 3 of channel 1 in stereo is element 7. extended_data is used
            // because it reaches the planes of streams with more channels than the fixed data
            // array holds.
            const T v = planar
                            ? reinterpret_cast<const T*>(frame.extended_data[c])[s]
                            : reinterpret_cast<const T*>(frame.extended_data[0])[s * channels + c];
            const double x = Level(v);
            lo = std::min(lo, x);
            hi = std::max(hi, x);
            squares += x * x;
        }
        folder.Add(lo, hi, squares);
    }
}

// Samples `from` to `to` of a decoded frame, in whatever sample format the decoder gives.
void FoldFrame(const AVFrame& frame, int channels, int from, int to, BlockFolder& folder) {
    const auto format = static_cast<AVSampleFormat>(frame.format);
    const bool planar = av_sample_fmt_is_planar(format) != 0;
    // The packed equivalent of the format picks the type, so planar and packed float share one
    // case; `planar` carries the layout separately.
    switch (av_get_packed_sample_fmt(format)) {
        case AV_SAMPLE_FMT_U8:
            FoldSamples<std::uint8_t>(frame, planar, channels, from, to, folder);
            break;
        case AV_SAMPLE_FMT_S16:
            FoldSamples<std::int16_t>(frame, planar, channels, from, to, folder);
            break;
        case AV_SAMPLE_FMT_S32:
            FoldSamples<std::int32_t>(frame, planar, channels, from, to, folder);
            break;
        case AV_SAMPLE_FMT_S64:
            FoldSamples<std::int64_t>(frame, planar, channels, from, to, folder);
            break;
        case AV_SAMPLE_FMT_FLT:
            FoldSamples<float>(frame, planar, channels, from, to, folder);
            break;
        case AV_SAMPLE_FMT_DBL:
            FoldSamples<double>(frame, planar, channels, from, to, folder);
            break;
        default:
            break;
    }
}

}  // namespace

SpanReader::~SpanReader() = default;

Result<std::unique_ptr<SpanReader>> SpanReader::Open(const std::string& path) {
    std::unique_ptr<SpanReader> reader(new SpanReader());
    reader->path_ = path;
    {
        // The stream, its first sample's time and its format, as a conversion sees them.
        Result<std::unique_ptr<AudioStream>> opened = AudioStream::Open(path);
        if (!opened) {
            return opened.error();
        }
        // Owned by this inner block, so it is destroyed before the file is opened again below;
        // only the copied numbers remain.
        const std::unique_ptr<AudioStream> stream = std::move(*opened);
        reader->streamIndex_ = stream->StreamIndex();
        reader->startTime_ = stream->StartTime();
        reader->rate_ = stream->Format().nSamplesPerSec;
        reader->frameGrid_ = stream->FrameSize();
    }
    // A second opening, with a demuxer of the reader's own that Read can seek freely.
    Result<std::unique_ptr<MediaFile>> opened = MediaFile::Open(path);
    if (!opened) {
        return opened.error();
    }
    reader->file_ = std::move(*opened);
    if (Status decoding = reader->OpenDecoder(); !decoding) {
        return decoding.error();
    }
    return reader;
}

Status SpanReader::OpenDecoder() {
    AVFormatContext* input = file_->Format();
    // The index came from the earlier opening of the same path, so it is checked against what this
    // opening found before it is used.
    if (streamIndex_ < 0 || static_cast<unsigned>(streamIndex_) >= input->nb_streams) {
        return Error{"the file was changed while it was read"};
    }
    const AVStream* st = input->streams[streamIndex_];
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    decoder_.reset(avcodec_alloc_context3(codec));
    frame_.reset(av_frame_alloc());
    packet_.reset(av_packet_alloc());
    if (!codec || !decoder_ || !frame_ || !packet_ ||
        avcodec_parameters_to_context(decoder_.get(), st->codecpar) < 0 ||
        avcodec_open2(decoder_.get(), codec, nullptr) < 0) {
        return Error{"its sound cannot be decoded"};
    }
    // Read after avcodec_open2, as a decoder may settle its channel layout only when it is opened.
    channels_ = decoder_->ch_layout.nb_channels;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        // Lets the demuxer drop the packets of the other streams, so a file with video is not read
        // out in full for its sound.
        input->streams[i]->discard =
            static_cast<int>(i) == streamIndex_ ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    }
    if (channels_ <= 0) {
        return Error{"its sound cannot be decoded"};
    }
    return Ok();
}

// Whichever way the demuxer moves, the decoder is emptied first: its buffered frames belong to the
// old place, and after draining it takes no packets until it is flushed.
std::int64_t SpanReader::SeekBefore(std::int64_t first, MediaTime preroll) {
    AVFormatContext* input = file_->Format();
    const AVStream* st = input->streams[streamIndex_];
    // Sample index to time: at 44100 Hz, sample 88200 lies two seconds after startTime_. The lower
    // bound of 1 avoids dividing by a zero rate.
    const MediaTime at = startTime_ + first * kUnitsPerSecond / std::max<std::uint32_t>(rate_, 1);
    avcodec_flush_buffers(decoder_.get());
    draining_ = false;
    // A preroll that would reach the start or beyond becomes a read from the start, whose index is
    // exact: a span 0.3 s in with a preroll of 0.5 s takes that way. So does a seek that fails.
    if (preroll > 0 && at - preroll > startTime_) {
        const std::int64_t ts = av_rescale_q(at - preroll, {1, kUnitsPerSecond}, st->time_base);
        if (av_seek_frame(input, streamIndex_, ts, AVSEEK_FLAG_BACKWARD) >= 0) {
            return -1;
        }
    }
    // From the start: the frames are counted from sample 0.
    if (av_seek_frame(input, streamIndex_, std::numeric_limits<std::int64_t>::min(),
                      AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY) < 0) {
        // When the demuxer cannot seek by time, the bytes are rewound instead, and the flush drops
        // what it had buffered from the old place.
        avio_seek(input->pb, 0, SEEK_SET);
        avformat_flush(input);
    }
    return 0;
}

std::int64_t SpanReader::IndexOfFrame() const {
    const std::int64_t ts = frame_->best_effort_timestamp;
    if (ts == AV_NOPTS_VALUE || rate_ == 0) {
        return -1;
    }
    const MediaTime t =
        av_rescale_q(ts, file_->Format()->streams[streamIndex_]->time_base, {1, kUnitsPerSecond});
    // Kept as a fraction, so that the rounding happens once, below.
    const double exact =
        static_cast<double>(t - startTime_) * rate_ / static_cast<double>(kUnitsPerSecond);
    // At 44100 Hz with a grid of 2048, a time of 46 ms gives 2028.6, which snaps to 2048. A frame
    // timed before startTime_ counts as index 0.
    if (frameGrid_ > 1) {
        // The container's times are rounded (whole milliseconds in ASF): the frame's place is
        // the nearest step of the codec's frame grid.
        return std::max<std::int64_t>(0, std::llround(exact / frameGrid_) * frameGrid_);
    }
    return std::max<std::int64_t>(0, std::llround(exact));
}

bool SpanReader::NextFrame() {
    AVFormatContext* input = file_->Format();
    for (;;) {
        // Frames are taken before a packet is sent, as one packet may give several; this also
        // leaves the decoder room for the next.
        const int received = avcodec_receive_frame(decoder_.get(), frame_.get());
        if (received >= 0) {
            return true;
        }
        // While draining no packet can follow, so any failure to receive is the end. Otherwise it
        // means more input is needed.
        if (received == AVERROR_EOF || draining_) {
            return false;
        }
        const int read = av_read_frame(input, packet_.get());
        if (read < 0) {
            // The end of the file and a read error are treated alike: the null packet makes the
            // decoder hand out the frames it still holds.
            draining_ = true;
            avcodec_send_packet(decoder_.get(), nullptr);
            continue;
        }
        if (packet_->stream_index == streamIndex_) {
            // A damaged packet is passed over, as the reference decoder does.
            avcodec_send_packet(decoder_.get(), packet_.get());
        }
        // Done for packets of other streams too, as each read hands over a new reference.
        av_packet_unref(packet_.get());
    }
}

SpanStatus SpanReader::Read(std::int64_t first, std::int64_t count, std::int64_t samplesPerBlock,
                            const std::atomic<bool>& stop, SpanDetail& out) {
    out.firstSample = first;
    // At least 1, because ReadFrom divides by it and BlockFolder would never fill a block of 0.
    out.samplesPerBlock = std::max<std::int64_t>(samplesPerBlock, 1);
    for (const MediaTime preroll : kViewPrerolls) {
        // Only kFailed leads to the next, longer preroll; a stopped read is not tried again.
        const SpanStatus status = ReadFrom(first, count, preroll, stop, out);
        if (status != SpanStatus::kFailed) {
            return status;
        }
    }
    // From the start the index is known to be 0, so this last try cannot land late and does not
    // return kFailed.
    return ReadFrom(first, count, 0, stop, out);
}

SpanStatus SpanReader::ReadFrom(std::int64_t first, std::int64_t count, MediaTime preroll,
                                const std::atomic<bool>& stop, SpanDetail& out) {
    // A failed try may be followed by another into the same `out`, so each begins empty.
    out.blocks.clear();
    out.endOfStream = false;
    // Room for a partial block too: 1000 samples in blocks of 256 make 3 full ones and one of 232.
    out.blocks.reserve(static_cast<std::size_t>(count / out.samplesPerBlock + 1));
    BlockFolder folder(out.samplesPerBlock, channels_, out.blocks);
    std::int64_t next = SeekBefore(first, preroll);
    // Reading from the start needs no warm-up, since nothing comes before the first frame.
    int warmup = next < 0 ? kWarmupFrames : 0;
    const std::int64_t end = first + count;
    // Assumed until a frame reaches `end`. It also stays set on the early returns, so it means
    // something only with kRead.
    out.endOfStream = true;
    while (NextFrame()) {
        if (stop.load(std::memory_order_relaxed)) {
            av_frame_unref(frame_.get());
            // The open block is not closed here, so `out` holds just the full blocks gathered so
            // far.
            return SpanStatus::kStopped;
        }
        const int samples = frame_->nb_samples;
        if (warmup > 0) {
            --warmup;
        } else {
            // Only the first usable frame is placed by its time. One without a time leaves `next`
            // at -1 and is skipped, and the following frame is tried.
            if (next < 0) {
                next = IndexOfFrame();
                if (next > first && preroll > 0) {
                    // Landed after the span's start: further back.
                    av_frame_unref(frame_.get());
                    return SpanStatus::kFailed;
                }
            }
            if (next >= 0) {
                // The part of the frame inside the span, counted from the frame's start. For
                // samples 1000 to 1500 and frames of 1024, the first gives 1000 to 1024 and the
                // second 0 to 476. A frame wholly before the span gives from >= to and is passed
                // over.
                const std::int64_t from = std::max<std::int64_t>(first - next, 0);
                const std::int64_t to = std::min<std::int64_t>(end - next, samples);
                if (from < to) {
                    FoldFrame(*frame_, channels_, static_cast<int>(from), static_cast<int>(to),
                              folder);
                }
                // Later frames are placed by counting samples, so rounded container times cannot
                // open gaps or overlaps between them.
                next += samples;
            }
        }
        av_frame_unref(frame_.get());
        if (next >= end) {
            out.endOfStream = false;
            break;
        }
    }
    // Adds the remainder when the span or the stream ended inside a block.
    folder.Close();
    return SpanStatus::kRead;
}

}  // namespace kestrova
