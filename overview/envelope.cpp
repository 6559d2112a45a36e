// SPDX-License-Identifier: GPL-2.0-or-later
// The envelope of a stream, folded buffer by buffer: each buffer is cut at the bins' edges, and
// each piece is reduced by a loop over one sample type, with no test of the format inside it.
#include "overview/envelope.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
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
// The first bins are told soon after the call (the open included), so that a picture can be
// drawn early; the following ones at a steady pace that keeps the receiving thread's work small.
constexpr auto kFirstBatchAfter = std::chrono::milliseconds(40);
constexpr auto kBatchInterval = std::chrono::milliseconds(150);

// The reduction of a run of samples: extremes and the sum of squares, in the samples' own units.
struct PieceSums {
    std::int32_t min = std::numeric_limits<std::int32_t>::max();
    std::int32_t max = std::numeric_limits<std::int32_t>::min();
    std::int64_t squares = 0;
};

// 16-bit samples, in host order (little-endian, as the stream delivers them): eight at a time
// where the processor has SSE2 (every x86-64), one at a time for the rest.
PieceSums Reduce16(const std::uint8_t* data, std::size_t values) {
    std::int32_t lo = std::numeric_limits<std::int32_t>::max();
    std::int32_t hi = std::numeric_limits<std::int32_t>::min();
    std::int64_t squares = 0;
    std::size_t i = 0;
#if defined(__SSE2__)
    if (values >= 8) {
        __m128i low = _mm_set1_epi16(std::numeric_limits<std::int16_t>::max());
        __m128i high = _mm_set1_epi16(std::numeric_limits<std::int16_t>::min());
        __m128i sums = _mm_setzero_si128();  // two 64-bit lanes
        const __m128i zero = _mm_setzero_si128();
        for (; i + 8 <= values; i += 8) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 2 * i));
            low = _mm_min_epi16(low, v);
            high = _mm_max_epi16(high, v);
            // Four sums of two squares, each at most 2^31: exact when read as unsigned.
            const __m128i pairs = _mm_madd_epi16(v, v);
            sums = _mm_add_epi64(sums, _mm_unpacklo_epi32(pairs, zero));
            sums = _mm_add_epi64(sums, _mm_unpackhi_epi32(pairs, zero));
        }
        std::array<std::int16_t, 8> lows{};
        std::array<std::int16_t, 8> highs{};
        std::array<std::uint64_t, 2> parts{};
        _mm_storeu_si128(reinterpret_cast<__m128i*>(lows.data()), low);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(highs.data()), high);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(parts.data()), sums);
        lo = *std::min_element(lows.begin(), lows.end());
        hi = *std::max_element(highs.begin(), highs.end());
        squares = static_cast<std::int64_t>(parts[0] + parts[1]);
    }
#endif
    for (; i < values; ++i) {
        std::int16_t v;
        std::memcpy(&v, data + 2 * i, sizeof v);
        const std::int32_t s = v;
        lo = std::min(lo, s);
        hi = std::max(hi, s);
        squares += s * s;
    }
    return {lo, hi, squares};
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
FoldEnd FoldStream(AudioStream& stream, MediaTime duration, Clock::time_point begin,
                   const std::atomic<bool>& stop, EnvelopeEvents& events) {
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
        const Result<Delivered> delivered = stream.Update(buffer.get(), kEnvelopeBufferSize);
        if (!delivered) {
            // The bins of the sound read before the failure are told all the same.
            end = {false, delivered.reason()};
            if (end.problem.empty()) {
                end.problem = "it could not be read to its end";
            }
            break;
        }
        if (delivered->ended) {
            break;
        }
        folder.Add(buffer.get(), static_cast<std::int64_t>(delivered->bytes / block));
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
    const Clock::time_point begin = Clock::now();
    Result<std::unique_ptr<AudioStream>> opened = AudioStream::Open(path);
    if (!opened) {
        events.Finished(false, opened.reason());
        return;
    }
    std::unique_ptr<AudioStream> stream = std::move(*opened);
    const FoldEnd end = FoldStream(*stream, duration, begin, stop, events);
    // The media file is let go before the caller hears of the end.
    stream.reset();
    events.Finished(end.complete, end.problem);
}

}  // namespace kestrova
