// SPDX-License-Identifier: GPL-2.0-or-later
// The envelope of a stream, folded buffer by buffer: each buffer is cut at the bins' edges, and
// each piece is reduced by a loop over one sample type, with no test of the format inside it.
#include "overview/envelope.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <utility>

#include "convert/audio_stream.h"

namespace kestrova {
namespace {

using Clock = std::chrono::steady_clock;

// Bytes read from the stream at a time (rounded down to whole sample frames by the stream).
constexpr std::size_t kEnvelopeBufferSize = 64 * 1024;
// The first bins are told soon after the start, so that a picture can be drawn early; the
// following ones at a steady pace that keeps the receiving thread's work small.
constexpr auto kFirstBatchAfter = std::chrono::milliseconds(40);
constexpr auto kBatchInterval = std::chrono::milliseconds(150);

// The reduction of a run of samples: extremes and the sum of squares, in the samples' own units.
struct PieceSums {
    std::int32_t min = std::numeric_limits<std::int32_t>::max();
    std::int32_t max = std::numeric_limits<std::int32_t>::min();
    std::int64_t squares = 0;
};

// 16-bit samples, in host order (little-endian, as the stream delivers them).
PieceSums Reduce16(const std::uint8_t* data, std::size_t values) {
    PieceSums sums;
    std::int32_t lo = sums.min;
    std::int32_t hi = sums.max;
    std::int64_t squares = 0;
    for (std::size_t i = 0; i < values; ++i) {
        std::int16_t v;
        std::memcpy(&v, data + 2 * i, sizeof v);
        const std::int32_t s = v;
        lo = std::min(lo, s);
        hi = std::max(hi, s);
        squares += s * s;
    }
    sums.min = lo;
    sums.max = hi;
    sums.squares = squares;
    return sums;
}

// 24-bit samples packed in three little-endian bytes.
PieceSums Reduce24(const std::uint8_t* data, std::size_t values) {
    PieceSums sums;
    std::int32_t lo = sums.min;
    std::int32_t hi = sums.max;
    std::int64_t squares = 0;
    for (std::size_t i = 0; i < values; ++i) {
        const std::uint8_t* p = data + 3 * i;
        const auto u = static_cast<std::uint32_t>(p[0] << 8 | p[1] << 16 | p[2] << 24);
        const std::int32_t s = static_cast<std::int32_t>(u) >> 8;
        lo = std::min(lo, s);
        hi = std::max(hi, s);
        squares += static_cast<std::int64_t>(s) * s;
    }
    sums.min = lo;
    sums.max = hi;
    sums.squares = squares;
    return sums;
}

using Reducer = PieceSums (*)(const std::uint8_t*, std::size_t);

// Folds whole sample frames into bins of a fixed number of frames, all channels together, and
// hands out the finished bins in batches.
class BinFolder {
  public:
    BinFolder(const WaveFormat& format, std::int64_t samplesPerBin)
        : channels_(format.nChannels),
          bytesPerValue_(format.wBitsPerSample / 8u),
          reduce_(format.wBitsPerSample == 24 ? Reduce24 : Reduce16),
          scale_(1.0 / (format.wBitsPerSample == 24 ? 8388608.0 : 32768.0)),
          samplesPerBin_(samplesPerBin) {}

    // Takes `frames` whole sample frames.
    void Add(const std::uint8_t* data, std::int64_t frames) {
        while (frames > 0) {
            const std::int64_t n = std::min(frames, samplesPerBin_ - inBin_);
            const std::size_t values = static_cast<std::size_t>(n) * channels_;
            Merge(reduce_(data, values));
            data += values * bytesPerValue_;
            frames -= n;
            inBin_ += n;
            total_ += n;
            if (inBin_ == samplesPerBin_) {
                CloseBin();
            }
        }
    }

    // Closes the bin in progress, if it holds any sample: the last, shorter one.
    void CloseLastBin() {
        if (inBin_ > 0) {
            CloseBin();
        }
    }

    // The bins closed since the last call, and the index of the first of them.
    std::pair<std::int64_t, std::vector<EnvelopeBin>> TakeBins() {
        const std::int64_t first = told_;
        told_ += static_cast<std::int64_t>(ready_.size());
        return {first, std::exchange(ready_, {})};
    }
    bool HasBins() const { return !ready_.empty(); }
    std::int64_t TotalSamples() const { return total_; }

  private:
    void Merge(const PieceSums& piece) {
        min_ = std::min(min_, piece.min);
        max_ = std::max(max_, piece.max);
        squares_ += static_cast<double>(piece.squares);
    }

    void CloseBin() {
        const double values = static_cast<double>(inBin_) * static_cast<double>(channels_);
        EnvelopeBin bin;
        bin.min = static_cast<float>(min_ * scale_);
        bin.max = static_cast<float>(max_ * scale_);
        bin.rms = static_cast<float>(std::sqrt(squares_ / values) * scale_);
        ready_.push_back(bin);
        min_ = std::numeric_limits<std::int32_t>::max();
        max_ = std::numeric_limits<std::int32_t>::min();
        squares_ = 0;
        inBin_ = 0;
    }

    std::size_t channels_;
    std::size_t bytesPerValue_;
    Reducer reduce_;
    double scale_;
    std::int64_t samplesPerBin_;

    std::int32_t min_ = std::numeric_limits<std::int32_t>::max();
    std::int32_t max_ = std::numeric_limits<std::int32_t>::min();
    double squares_ = 0;
    std::int64_t inBin_ = 0;
    std::int64_t total_ = 0;
    std::int64_t told_ = 0;
    std::vector<EnvelopeBin> ready_;
};

EnvelopeShape ShapeOf(const AudioStream& stream, MediaTime duration) {
    EnvelopeShape shape;
    shape.rate = stream.Format().nSamplesPerSec;
    shape.channels = stream.Format().nChannels;
    shape.samplesPerBin = SamplesPerBinFor(duration, shape.rate);
    shape.startTime = stream.StartTime();
    shape.frameSize = stream.FrameSize();
    return shape;
}

void TellBins(BinFolder& folder, EnvelopeEvents& events) {
    auto [first, bins] = folder.TakeBins();
    events.Bins(first, std::move(bins));
}

// How a reading of the stream ended: complete, or why not (empty for a stop request).
struct FoldEnd {
    bool complete = false;
    std::string problem;
};

// Reads the stream to its end, a stop request or a failure, telling the bins as they come.
FoldEnd FoldStream(AudioStream& stream, MediaTime duration, const std::atomic<bool>& stop,
                   EnvelopeEvents& events) {
    const Clock::time_point begin = Clock::now();
    std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[kEnvelopeBufferSize]);
    if (!buffer) {
        return {false, "there is not enough memory"};
    }
    const EnvelopeShape shape = ShapeOf(stream, duration);
    events.Started(shape);
    BinFolder folder(stream.Format(), shape.samplesPerBin);
    const std::size_t block = stream.Format().nBlockAlign;
    Clock::time_point nextBatch = begin + kFirstBatchAfter;
    FoldEnd end{true, {}};
    for (;;) {
        if (stop.load(std::memory_order_relaxed)) {
            return {false, {}};
        }
        std::size_t count = 0;
        const StreamStatus status = stream.Update(buffer.get(), kEnvelopeBufferSize, count);
        if (status == StreamStatus::kEndOfStream) {
            break;
        }
        if (status == StreamStatus::kFailed) {
            // The bins of the sound read before the failure are told all the same.
            end = {false, stream.FailureText()};
            if (end.problem.empty()) {
                end.problem = "it could not be read to its end";
            }
            break;
        }
        folder.Add(buffer.get(), static_cast<std::int64_t>(count / block));
        if (folder.HasBins() && Clock::now() >= nextBatch) {
            TellBins(folder, events);
            nextBatch = Clock::now() + kBatchInterval;
        }
    }
    folder.CloseLastBin();
    if (folder.HasBins()) {
        TellBins(folder, events);
    }
    if (folder.TotalSamples() > 0) {
        events.Counted(folder.TotalSamples());
    }
    return end;
}

}  // namespace

std::int64_t SamplesPerBinFor(MediaTime duration, std::uint32_t rate) {
    if (duration <= 0 || rate == 0) {
        return kMinSamplesPerBin;
    }
    // Whole samples of the duration, rounded up, shared out over the bins, rounded up.
    const long double samples = static_cast<long double>(duration) * rate / kUnitsPerSecond;
    const auto perBin = static_cast<std::int64_t>(std::ceil(samples / kEnvelopeBins));
    return std::max(perBin, kMinSamplesPerBin);
}

void ComputeEnvelope(const std::string& path, MediaTime duration, const std::atomic<bool>& stop,
                     EnvelopeEvents& events) {
    std::unique_ptr<AudioStream> stream;
    std::string why;
    if (AudioStream::Open(path, stream, &why) != StreamStatus::kOk) {
        events.Finished(false, why);
        return;
    }
    const FoldEnd end = FoldStream(*stream, duration, stop, events);
    // The media file is let go before the caller hears of the end.
    stream.reset();
    events.Finished(end.complete, end.problem);
}

}  // namespace kestrova
