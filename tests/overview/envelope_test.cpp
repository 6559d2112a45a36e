// SPDX-License-Identifier: GPL-2.0-or-later
// The sound's overview: the envelope of generated files against the ffmpeg tool's own decode of
// them (computed here from its PCM), where a known silence falls, how the bins are told, and the
// cache of finished envelopes with its checks against changed files and damaged entries.
#include "overview/envelope.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <ctime>
#include <thread>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/crc.h>
}

#include "convert/audio_stream.h"
#include "convert/probe.h"
#include "overview/envelope_cache.h"
#include "support/fixtures.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Everything an envelope computation told, in order.
class Recorder : public EnvelopeEvents {
  public:
    // The clock starts at construction, so batch times also include whatever runs between making
    // the recorder and the first bins, such as the duration probe in Compute.
    Recorder() : begin_(Clock::now()) {}

    // The shape must arrive once and first, because the reader of the bins needs samplesPerBin to
    // place them. The order is checked with non-fatal expectations, so a breach is reported and
    // the recording goes on.
    void Started(const EnvelopeShape& s) override {
        ++startedCount;
        EXPECT_TRUE(bins.empty() && finishedCount == 0) << "started after bins or the end";
        shape = s;
    }
    // The number given with a batch is the index of its first bin, so it must equal the count
    // already held. After batches of 10 and 5 bins the next one must come with first = 15; a gap
    // or a repeat fails here.
    void Bins(std::int64_t first, std::vector<EnvelopeBin> batch) override {
        EXPECT_EQ(1, startedCount) << "bins before the start";
        EXPECT_EQ(static_cast<std::int64_t>(bins.size()), first) << "bins out of order";
        EXPECT_FALSE(batch.empty());
        batchTimes.push_back(Clock::now() - begin_);
        bins.insert(bins.end(), batch.begin(), batch.end());
        // The stop is raised from inside the callback, after the batch has been kept. The bins
        // that caused the stop therefore still count, and a later batch would show as a second
        // entry in batchTimes.
        if (stopAfterFirstBatch && stop) {
            stop->store(true);
        }
        // The time of this batch is already pushed, so a size of 1 means the first batch. Without
        // that condition each later batch would halve the file again.
        if (!cutAfterFirstBatch.empty() && batchTimes.size() == 1) {
            std::filesystem::resize_file(cutAfterFirstBatch,
                                         std::filesystem::file_size(cutAfterFirstBatch) / 2);
        }
    }
    // The total must come before the end is told. It counts samples per channel, since the tests
    // compare it with ReferencePcm::Frames().
    void Counted(std::int64_t total) override {
        EXPECT_EQ(0, finishedCount);
        totalSamples = total;
    }
    // Nothing is asserted on the count here; the tests check that it is exactly 1, which catches
    // both a missing end and a second one.
    void Finished(bool c, const std::string& p) override {
        ++finishedCount;
        complete = c;
        problem = p;
    }

    // The braces fill Envelope in the order of its members, so this list must follow any change to
    // that order. The problem text is not carried over.
    Envelope AsEnvelope() const { return {shape, bins, totalSamples, complete}; }

    int startedCount = 0;
    int finishedCount = 0;
    EnvelopeShape shape;
    std::vector<EnvelopeBin> bins;
    std::vector<Clock::duration> batchTimes;
    std::int64_t totalSamples = 0;
    bool complete = false;
    std::string problem;
    bool stopAfterFirstBatch = false;
    // Not owned. It has to point to the same flag that is passed to ComputeEnvelope, and that flag
    // must outlive the computation.
    std::atomic<bool>* stop = nullptr;
    std::string cutAfterFirstBatch;  // a file cut to half its length at the first bins

  private:
    Clock::time_point begin_;
};

// A failed probe marks the test as failed but still returns 0, which SamplesPerBinFor treats as an
// unknown length and answers with its floor.
MediaTime DurationOf(const std::string& path) {
    const std::optional<MediaTime> duration = ProbeDuration(path);
    EXPECT_TRUE(duration) << path;
    return duration.value_or(0);
}

// Runs a whole computation: the stop flag is local and never raised, so only the end of the sound
// or a failure ends it. The recorder is read straight after the call, which needs all events to be
// told by then.
Recorder Compute(const std::string& path) {
    Recorder recorder;
    std::atomic<bool> stop{false};
    ComputeEnvelope(path, DurationOf(path), stop, recorder);
    return recorder;
}

// The envelope of raw little-endian PCM, computed here from the ffmpeg tool's decode.
struct ReferencePcm {
    std::vector<double> values;  // interleaved, as shares of full scale
    int channels = 0;
    // Whole frames only: the division drops values that do not fill every channel. channels starts
    // at 0, so it must be set before this is called.
    std::int64_t Frames() const { return static_cast<std::int64_t>(values.size()) / channels; }
};

// Decodes through the ffmpeg tool, so the expected values do not come from the code under test.
// Any bits other than 24 are read as 16-bit samples, and leftover bytes too few for a sample are
// ignored by the loop's bound.
ReferencePcm DecodeReference(const std::string& path, int channels, int bits) {
    const std::vector<std::uint8_t> raw =
        test::ToolDefaultDecode(path, bits == 24 ? "s24le" : "s16le");
    ReferencePcm pcm;
    pcm.channels = channels;
    const std::size_t width = bits / 8;
    for (std::size_t i = 0; i + width <= raw.size(); i += width) {
        std::int32_t v = 0;
        if (width == 2) {
            // The bytes are joined as an int and the cast to 16 bits brings in the sign: 00 80
            // becomes 0x8000, which is -32768.
            v = static_cast<std::int16_t>(raw[i] | raw[i + 1] << 8);
        } else {
            // No integer type is 24 bits wide, so the sign is applied by hand: with bit 23 set,
            // 2^24 is taken off. 0xFFFFFF becomes -1 and 0x800000 becomes -8388608.
            v = raw[i] | raw[i + 1] << 8 | raw[i + 2] << 16;
            if (v & 0x800000) {
                v -= 0x1000000;
            }
        }
        // The divisor is the magnitude of the lowest sample, so that one maps to exactly -1.0
        // while the highest stays just below 1: 32767 / 32768.
        pcm.values.push_back(v / (bits == 24 ? 8388608.0 : 32768.0));
    }
    return pcm;
}

// One bin pools all channels: a single minimum, maximum and RMS over the interleaved values.
// Frames 100 to 163 of a stereo sound are the values 200 to 327. The range must not be empty, or
// the mean would divide by zero, and it must lie within the PCM.
EnvelopeBin ReferenceBin(const ReferencePcm& pcm, std::int64_t firstFrame, std::int64_t frames) {
    // The starting limits lie far outside the -1 to 1 of the samples, so the first value replaces
    // both.
    double lo = 1e9;
    double hi = -1e9;
    double squares = 0;
    const std::size_t from = static_cast<std::size_t>(firstFrame * pcm.channels);
    const std::size_t to = static_cast<std::size_t>((firstFrame + frames) * pcm.channels);
    for (std::size_t i = from; i < to; ++i) {
        lo = std::min(lo, pcm.values[i]);
        hi = std::max(hi, pcm.values[i]);
        squares += pcm.values[i] * pcm.values[i];
    }
    // The sum is kept in double and narrowed only here, so rounding does not build up over a long
    // bin.
    return {static_cast<float>(lo), static_cast<float>(hi),
            static_cast<float>(std::sqrt(squares / static_cast<double>(to - from)))};
}

// Six seconds of a tone of 16 samples a period (so that the shortest bin holds 4 periods, and
// crests fall on samples), silent from 2 s to 4 s. Channel c has the amplitude 0.5 - 0.1 c.
struct ToneCase {
    const char* name;
    int rate;
    int channels;
    const char* encoding;  // the ffmpeg tool's output arguments
    const char* extension;
    // Chooses the raw format of the reference decode, so it must match the samples the stream
    // delivers; otherwise the two sides would be scaled differently.
    int bits;          // of the PCM the stream gives
    // A share of the expected value, not an absolute distance: 0.05 on a peak of 0.5 allows 0.025.
    double tolerance;  // of the tone's peak and RMS: lossy codecs move them a little
};

constexpr int kSamplesPerPeriod = 16;
constexpr double kSilenceFrom = 2.0;
constexpr double kSilenceTo = 4.0;
constexpr double kToneLength = 6.0;
// Left out of the checks at each edge of the silence: the codec's delay, and the smear of a
// lossy frame (2048 samples at 8 kHz).
constexpr double kEdgeMargin = 0.3;

double AmplitudeOf(int channel) {
    return 0.5 - 0.1 * channel;
}

// Builds one expression per channel, joined by "|" as aevalsrc wants. The factor
// not(between(t,2,4)) is 0 within the silence and 1 elsewhere. For 8000 Hz the first channel is
// 0.5*sin(2*PI*500.0000*t) times that factor. The commas carry a backslash because a bare comma
// separates filters in a filter graph.
std::string ToneFixture(const ToneCase& c) {
    std::string expressions;
    for (int ch = 0; ch < c.channels; ++ch) {
        char one[128];
        std::snprintf(one, sizeof one, "%s%.1f*sin(2*PI*%.4f*t)*not(between(t\\,%.0f\\,%.0f))",
                      ch ? "|" : "", AmplitudeOf(ch), c.rate / double{kSamplesPerPeriod},
                      kSilenceFrom, kSilenceTo);
        expressions += one;
    }
    // The length d=6 is written out here and has to agree with kToneLength, on which the checks of
    // the last stretch of tone rest.
    const std::string arguments =
        "-f lavfi -i " +
        test::ShellQuote("aevalsrc=" + expressions + ":s=" + std::to_string(c.rate) + ":d=6") +
        " " + c.encoding;
    return test::Fixture(std::string("tone-") + c.name + "." + c.extension, arguments);
}

class EnvelopeOfTone : public ::testing::TestWithParam<ToneCase> {};

// Checks in two independent ways. First each bin is compared with the same range of the tool's
// PCM; then the bins are placed in time and compared with the tone as it was specified. The second
// part would notice a wrong start time, which the first cannot see.
TEST_P(EnvelopeOfTone, MatchesTheToolsDecodeBinByBinAndPlacesTheSilence) {
    const ToneCase& c = GetParam();
    const std::string path = ToneFixture(c);
    const Recorder r = Compute(path);
    ASSERT_EQ(1, r.finishedCount);
    ASSERT_TRUE(r.complete) << r.problem;
    EXPECT_EQ("", r.problem);
    ASSERT_EQ(1, r.startedCount);
    EXPECT_EQ(static_cast<std::uint32_t>(c.rate), r.shape.rate);
    EXPECT_EQ(c.channels, r.shape.channels);
    // The bin length follows from the probed duration and the rate alone, so probing the file
    // again must lead to the same number.
    EXPECT_EQ(SamplesPerBinFor(DurationOf(path), r.shape.rate), r.shape.samplesPerBin);
    // FLAC matches neither branch, so its frame size is left unchecked.
    if (std::string(c.extension) == "wma") {
        EXPECT_GT(r.shape.frameSize, 0) << "WMA codes frames of a fixed size";
    } else if (std::string(c.extension) == "wav") {
        EXPECT_EQ(0, r.shape.frameSize) << "PCM has no frames";
    }

    // The bins cover exactly the samples the tool decodes: every bin full but the last.
    const ReferencePcm pcm = DecodeReference(path, c.channels, c.bits);
    ASSERT_GT(pcm.Frames(), 0);
    EXPECT_EQ(pcm.Frames(), r.totalSamples);
    const std::int64_t perBin = r.shape.samplesPerBin;
    // Rounding up counts the partly filled last bin: 130 frames at 64 a bin give (130 + 63) / 64 =
    // 3 bins. It is fatal because the loop below takes a range of the PCM for each bin.
    ASSERT_EQ((pcm.Frames() + perBin - 1) / perBin, static_cast<std::int64_t>(r.bins.size()));

    for (std::size_t i = 0; i < r.bins.size(); ++i) {
        const std::int64_t first = static_cast<std::int64_t>(i) * perBin;
        // The last bin covers only what is left. With 130 frames at 64 a bin, bin 2 starts at
        // frame 128 and holds 2.
        const EnvelopeBin want = ReferenceBin(pcm, first, std::min(perBin, pcm.Frames() - first));
        ASSERT_NEAR(want.min, r.bins[i].min, 1e-6) << "bin " << i;
        ASSERT_NEAR(want.max, r.bins[i].max, 1e-6) << "bin " << i;
        // The RMS gets ten times the slack of the extremes: it is a rounded root of a long sum,
        // while the extremes are single samples.
        ASSERT_NEAR(want.rms, r.bins[i].rms, 1e-5) << "bin " << i;
    }

    // The silence is where it was put, and the tone is at its amplitude.
    double squares = 0;
    for (int ch = 0; ch < c.channels; ++ch) {
        // The mean square of a sine of amplitude A is A * A / 2. With the channels pooled, their
        // mean squares are averaged: for stereo (0.125 + 0.08) / 2 = 0.1025, so an RMS of about
        // 0.320.
        squares += AmplitudeOf(ch) * AmplitudeOf(ch) / 2;
    }
    const double toneRms = std::sqrt(squares / c.channels);
    // The sound may begin off zero on the media's clock, so bin times are counted from the
    // stream's start time.
    const double start = static_cast<double>(r.shape.startTime) / kUnitsPerSecond;
    int silent = 0;
    int tone = 0;
    double toneSquares = 0;
    for (std::size_t i = 0; i < r.bins.size(); ++i) {
        const double from = start + static_cast<double>(i) * static_cast<double>(perBin) / c.rate;
        const double to = from + static_cast<double>(perBin) / c.rate;
        const EnvelopeBin& bin = r.bins[i];
        // A bin is judged only if it lies wholly inside a stretch: 2.3 to 3.7 s for the silence,
        // 0.3 to 1.7 s and 4.3 to 5.7 s for the tone. Bins across an edge or in a margin belong to
        // neither.
        if (from > kSilenceFrom + kEdgeMargin && to < kSilenceTo - kEdgeMargin) {
            ++silent;
            // The larger of -min and max is the greatest deflection in either direction. The limit
            // is not zero because a lossy codec may leave a little noise in silence.
            EXPECT_LT(std::max(-bin.min, bin.max), 0.002) << "bin " << i << " at " << from;
            EXPECT_LT(bin.rms, 0.001) << "bin " << i;
        } else if ((from > kEdgeMargin && to < kSilenceFrom - kEdgeMargin) ||
                   (from > kSilenceTo + kEdgeMargin && to < kToneLength - kEdgeMargin)) {
            ++tone;
            // The extra 0.01 is room for a crest that comes out low. For a tolerance of 0.05 the
            // peak may lie between 0.47 and 0.53 here, and the one-sided check two lines below
            // tightens the top to 0.525.
            EXPECT_NEAR(0.5, bin.max, 0.5 * (c.tolerance + 0.01)) << "bin " << i << " at " << from;
            EXPECT_NEAR(-0.5, bin.min, 0.5 * (c.tolerance + 0.01)) << "bin " << i;
            EXPECT_LE(bin.max, 0.5 * (1 + c.tolerance)) << "bin " << i;
            // Squares can be averaged over bins of equal length and RMS values cannot, so the
            // squares are summed and the root is taken once at the end.
            toneSquares += static_cast<double>(bin.rms) * bin.rms;
        }
    }
    // These counts keep the checks above from passing with hardly a bin tested. The second is
    // fatal since the mean below divides by it.
    EXPECT_GT(silent, 10);
    ASSERT_GT(tone, 20);
    // Over the whole tone (bins of equal length, many periods), the RMS is the tone's own.
    EXPECT_NEAR(toneRms, std::sqrt(toneSquares / tone), toneRms * c.tolerance);
}

INSTANTIATE_TEST_SUITE_P(
    RatesAndChannels, EnvelopeOfTone,
    ::testing::Values(
        ToneCase{"wma-8000-mono", 8000, 1, "-c:a wmav2 -b:a 32k", "wma", 16, 0.08},
        ToneCase{"wma-22050-mono", 22050, 1, "-c:a wmav2 -b:a 48k", "wma", 16, 0.06},
        ToneCase{"wma-44100-stereo", 44100, 2, "-c:a wmav2 -b:a 128k", "wma", 16, 0.05},
        ToneCase{"wma-48000-stereo", 48000, 2, "-c:a wmav1 -b:a 128k", "wma", 16, 0.05},
        ToneCase{"flac-48000-6ch-24bit", 48000, 6, "-c:a flac -sample_fmt s32", "flac", 24, 0.002},
        ToneCase{"flac-96000-3ch", 96000, 3, "-c:a flac -sample_fmt s16", "flac", 16, 0.002},
        ToneCase{"pcm-11025-stereo", 11025, 2, "-c:a pcm_s16le", "wav", 16, 0.002}),
    [](const ::testing::TestParamInfo<ToneCase>& param) {
        // GoogleTest takes only letters, digits and underscores in a parameter's name, so
        // "wma-8000-mono" becomes "wma_8000_mono".
        std::string name = param.param.name;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

// A square wave at full scale, the same in both channels, both extremes of the sample type in
// every bin: the sums of squares are at their largest (two lowest samples side by side square to
// 2^31), and the lowest sample has no positive counterpart.
struct FullScaleCase {
    const char* name;
    const char* encoding;
    const char* extension;
    int bits;
};

class EnvelopeAtFullScale : public ::testing::TestWithParam<FullScaleCase> {};

// At 48000 Hz a 4000 Hz square wave has 12 samples a period, 6 high and 6 low, so a bin of a
// period or more holds both extremes. Sums kept in too narrow a type would spoil the RMS here, and
// a peak taken by negating the lowest sample would spoil the extremes.
TEST_P(EnvelopeAtFullScale, ReachesBothExtremesExactly) {
    const FullScaleCase& c = GetParam();
    const std::string path =
        test::Fixture(std::string("square-") + c.name + "." + c.extension,
                      "-f lavfi -i " +
                          test::ShellQuote("aevalsrc=if(lt(mod(t*4000\\,1)\\,0.5)\\,1\\,-1)|"
                                           "if(lt(mod(t*4000\\,1)\\,0.5)\\,1\\,-1):s=48000:d=3") +
                          " " + c.encoding);
    const Recorder r = Compute(path);
    ASSERT_TRUE(r.complete) << r.problem;
    const ReferencePcm pcm = DecodeReference(path, 2, c.bits);
    ASSERT_EQ(pcm.Frames(), r.totalSamples);
    const double full = c.bits == 24 ? 8388608.0 : 32768.0;
    const std::int64_t perBin = r.shape.samplesPerBin;
    for (std::size_t i = 0; i < r.bins.size(); ++i) {
        const std::int64_t first = static_cast<std::int64_t>(i) * perBin;
        const EnvelopeBin want = ReferenceBin(pcm, first, std::min(perBin, pcm.Frames() - first));
        ASSERT_EQ(-1.0f, r.bins[i].min) << "bin " << i;
        // Exact equality holds because both quotients fit a float: 32767 / 32768 needs 15
        // significant bits and 8388607 / 8388608 needs 23, while a float has 24.
        ASSERT_EQ(static_cast<float>((full - 1) / full), r.bins[i].max) << "bin " << i;
        ASSERT_NEAR(want.rms, r.bins[i].rms, 1e-6) << "bin " << i;
        ASSERT_GT(r.bins[i].rms, 0.9999f) << "bin " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(SampleTypes, EnvelopeAtFullScale,
                         ::testing::Values(FullScaleCase{"pcm16", "-c:a pcm_s16le", "wav", 16},
                                           FullScaleCase{"flac24", "-c:a flac -sample_fmt s32",
                                                         "flac", 24}),
                         [](const ::testing::TestParamInfo<FullScaleCase>& param) {
                             // Used as it stands, so names in this table must keep to letters,
                             // digits and underscores.
                             return std::string(param.param.name);
                         });

// The second and third cases sit on either side of a boundary: a duration worth exactly 100
// samples a bin gives 100, and one time unit more gives 101. A zero or negative duration and a
// zero rate must all come out as the floor, with no division by zero.
TEST(SamplesPerBin, SharesTheDurationOutOverTheBinsWithAFloor) {
    struct Case {
        MediaTime duration;
        std::uint32_t rate;
        std::int64_t perBin;
    };
    const Case cases[] = {
        {3600 * kUnitsPerSecond, 44100, (3600LL * 44100 + kEnvelopeBins - 1) / kEnvelopeBins},
        {kEnvelopeBins * 100 * kUnitsPerSecond / 8000, 8000, 100},  // exact: no rounding up
        {kEnvelopeBins * 100 * kUnitsPerSecond / 8000 + 1, 8000, 101},
        {kUnitsPerSecond, 44100, kMinSamplesPerBin},  // short: the floor
        {0, 44100, kMinSamplesPerBin},                // unknown length
        {-5, 44100, kMinSamplesPerBin},
        {kUnitsPerSecond, 0, kMinSamplesPerBin},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.perBin, SamplesPerBinFor(c.duration, c.rate)) << c.duration << " at " << c.rate;
    }
    // About kEnvelopeBins bins, never more.
    const std::int64_t perBin = SamplesPerBinFor(3600 * kUnitsPerSecond, 44100);
    // This is why the division rounds up: one sample a bin fewer could spill into a bin beyond
    // kEnvelopeBins.
    EXPECT_LE((3600LL * 44100 + perBin - 1) / perBin, kEnvelopeBins);
}

// Twenty minutes of sound: long enough to be still read when a test acts at the first bins.
std::string LongMedia() {
    // The test that cuts the file repeats this length and rate in its upper bound, 1200 * 44100
    // samples, so the two must change together.
    return test::WmaFixture(2, 44100, 2, 1200.0);
}

TEST(EnvelopeBatches, TheFirstBinsComeSoonAndTheRestInOrderedBatches) {
    const std::string path = test::WmaFixture(2, 44100, 2, 300.0);
    // Timed apart from the recorder's own clock: this one covers the whole run, and the recorder's
    // covers each batch.
    const Clock::time_point begin = Clock::now();
    const Recorder r = Compute(path);
    const auto whole = Clock::now() - begin;
    ASSERT_TRUE(r.complete) << r.problem;
    ASSERT_FALSE(r.batchTimes.empty());
    EXPECT_LT(r.batchTimes.front(), std::chrono::milliseconds(300))
        << "the window waits for its first picture";
    // A few batches a second at most, yet more than one for a run this long.
    const double seconds = std::chrono::duration<double>(whole).count();
    EXPECT_GE(r.batchTimes.size(), 2u);
    // The allowance grows with the time the run really took, so a slow machine does not fail it. A
    // run of half a second may tell 2 + 0.5 * 12 = 8 batches.
    EXPECT_LE(static_cast<double>(r.batchTimes.size()), 2 + seconds * 12);
    EXPECT_NEAR(static_cast<double>(kEnvelopeBins), static_cast<double>(r.bins.size()),
                kEnvelopeBins * 0.01);
    EXPECT_EQ(2048, r.shape.frameSize) << "WMA v2 at 44.1 kHz codes 2048 samples a frame";
}

// One flag is both handed to the computation and raised by the recorder from within its first
// batch. The timing includes the duration probe, so the 500 ms cover more than the reaction to the
// stop.
TEST(EnvelopeStop, EndsWithinABufferAndSaysNothingOfWhy) {
    const std::string path = LongMedia();
    Recorder r;
    std::atomic<bool> stop{false};
    r.stop = &stop;
    r.stopAfterFirstBatch = true;
    const Clock::time_point begin = Clock::now();
    ComputeEnvelope(path, DurationOf(path), stop, r);
    EXPECT_LT(Clock::now() - begin, std::chrono::milliseconds(500));
    ASSERT_EQ(1, r.finishedCount);
    EXPECT_FALSE(r.complete);
    // An empty problem together with an incomplete envelope is how a stop is told apart from a
    // failure, which must bring words.
    EXPECT_EQ("", r.problem);
    EXPECT_EQ(1u, r.batchTimes.size()) << "bins told after the stop";
    // Well short of a full set of bins, which shows that the run was really cut off and did not
    // just hold its bins back.
    EXPECT_LT(r.bins.size(), static_cast<std::size_t>(kEnvelopeBins / 2));
}

TEST(EnvelopeFailures, AFileThatCannotBeOpenedIsToldInTheStreamsWords) {
    const std::string folder = test::MakeTempFolder("envelope-bad");
    const std::string text = folder + "/notes.wma";
    // The temporary stream closes at the end of the statement, so the text is on disk before
    // anything opens the file.
    std::ofstream(text) << "these are not sounds\n";
    const std::string video = test::VideoWithoutSoundFixture();
    struct Case {
        std::string path;
        std::string problem;
    };
    const Case cases[] = {
        {folder + "/missing.wma", ""},
        {text, ""},
        {video, ""},
    };
    for (const Case& c : cases) {
        Recorder r;
        std::atomic<bool> stop{false};
        // A fixed duration stands in for the probe, because DurationOf would itself fail the test
        // on files like these.
        ComputeEnvelope(c.path, 10 * kUnitsPerSecond, stop, r);
        // The words are the stream's own: what CheckSound says of the same file.
        const Result<SoundFound> check = CheckSound(c.path);
        ASSERT_FALSE(check.ok()) << c.path;
        EXPECT_EQ(1, r.finishedCount) << c.path;
        EXPECT_FALSE(r.complete) << c.path;
        // Equal texts alone would also pass if both were empty, so the next line demands words as
        // well.
        EXPECT_EQ(check.reason(), r.problem) << c.path;
        EXPECT_FALSE(r.problem.empty()) << c.path;
        EXPECT_EQ(0, r.startedCount) << c.path;
        EXPECT_TRUE(r.bins.empty()) << c.path;
    }
    fs::remove_all(folder);
}

// The file loses half its length while it is being read. The run must end as a failure and still
// keep the bins and the sample count reached before the cut.
TEST(EnvelopeFailures, AFileCutShortWhileReadIsToldWithTheBinsBeforeTheCut) {
    const std::string folder = test::MakeTempFolder("envelope-cut");
    const std::string path = folder + "/cut.wma";
    // A copy is cut, because the long file itself is shared with the stop test.
    fs::copy_file(LongMedia(), path);
    // Probed before the cut, so the bins are laid out for the full twenty minutes.
    const MediaTime duration = DurationOf(path);
    Recorder r;
    r.cutAfterFirstBatch = path;
    std::atomic<bool> stop{false};
    ComputeEnvelope(path, duration, stop, r);
    ASSERT_EQ(1, r.finishedCount);
    EXPECT_FALSE(r.complete);
    EXPECT_FALSE(r.problem.empty()) << "a failure told as a stop";
    EXPECT_GT(r.totalSamples, 0);
    EXPECT_LT(r.totalSamples, 1200LL * 44100);
    const std::int64_t perBin = r.shape.samplesPerBin;
    // The bins must cover exactly the samples counted, a partly filled last one included: a cut in
    // the middle of a bin may not lose that bin.
    EXPECT_EQ((r.totalSamples + perBin - 1) / perBin, static_cast<std::int64_t>(r.bins.size()));
    fs::remove_all(folder);
}

// ---- Real files ----------------------------------------------------------------------------

std::vector<std::string> RealMediaFiles() {
    std::vector<std::string> files;
    if (const auto folder = test::RealMediaFolder()) {
        for (const auto& entry : fs::directory_iterator(*folder)) {
            // Every entry but the .tsv ones becomes a test case, whatever its type.
            if (entry.path().extension() != ".tsv") {
                files.push_back(entry.path().string());
            }
        }
    }
    // The order of a directory listing is unspecified; sorting keeps the order of the cases the
    // same from run to run.
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        files.push_back("");  // one case, which says why it is skipped
    }
    return files;
}

class EnvelopeOfRealMedia : public ::testing::TestWithParam<std::string> {};

TEST_P(EnvelopeOfRealMedia, MatchesTheToolsDecodeOfTheStreamAConversionReads) {
    const std::string& media = GetParam();
    if (media.empty()) {
        GTEST_SKIP() << "the folder of real media files is absent";
    }
    // A file without a known duration is no failure here: 0 leads to the shortest bin length, and
    // the shape is checked against the same value below.
    const MediaTime duration = ProbeDuration(media).value_or(0);
    Recorder r;
    std::atomic<bool> stop{false};
    ComputeEnvelope(media, duration, stop, r);
    ASSERT_EQ(1, r.finishedCount);

    // The stream is opened a second time, apart from the computation, to learn what the shape or
    // the refusal should have been.
    Result<std::unique_ptr<AudioStream>> opened = AudioStream::Open(media);
    if (!opened) {
        // Refused for the reason a conversion gives.
        EXPECT_FALSE(r.complete);
        EXPECT_EQ(opened.reason(), r.problem);
        EXPECT_EQ(0, r.startedCount);
        return;
    }
    const std::unique_ptr<AudioStream> stream = std::move(*opened);
    EXPECT_EQ(1, r.startedCount);
    const WaveFormat& f = stream->Format();
    EXPECT_EQ(f.nSamplesPerSec, r.shape.rate);
    EXPECT_EQ(f.nChannels, r.shape.channels);
    EXPECT_EQ(stream->StartTime(), r.shape.startTime);
    EXPECT_EQ(stream->FrameSize(), r.shape.frameSize);
    EXPECT_EQ(SamplesPerBinFor(duration, f.nSamplesPerSec), r.shape.samplesPerBin);

    const ReferencePcm pcm = DecodeReference(media, f.nChannels, f.wBitsPerSample);
    if (r.complete) {
        EXPECT_EQ(pcm.Frames(), r.totalSamples);
    } else {
        // Sound kept up to a damage the stream cannot read past.
        EXPECT_FALSE(r.problem.empty());
        // After damage the tool may go on decoding where the stream gave up, so the count may be
        // lower than the tool's but never higher.
        EXPECT_LE(r.totalSamples, pcm.Frames());
    }
    const std::int64_t perBin = r.shape.samplesPerBin;
    ASSERT_EQ((r.totalSamples + perBin - 1) / perBin, static_cast<std::int64_t>(r.bins.size()));
    for (std::size_t i = 0; i < r.bins.size(); ++i) {
        const std::int64_t first = static_cast<std::int64_t>(i) * perBin;
        // The last bin ends at the samples the envelope counted, not at the tool's end. After an
        // early stop the tool's PCM runs on, and measuring a full bin of it would compare
        // different sounds.
        const EnvelopeBin want = ReferenceBin(pcm, first, std::min(perBin, r.totalSamples - first));
        ASSERT_NEAR(want.min, r.bins[i].min, 1e-6) << "bin " << i;
        ASSERT_NEAR(want.max, r.bins[i].max, 1e-6) << "bin " << i;
        ASSERT_NEAR(want.rms, r.bins[i].rms, 1e-5) << "bin " << i;
    }
}

// GoogleTest asks for the parameters when it registers the tests, so the folder is listed before
// the first of them runs.
INSTANTIATE_TEST_SUITE_P(Files, EnvelopeOfRealMedia, ::testing::ValuesIn(RealMediaFiles()),
                         [](const ::testing::TestParamInfo<std::string>& param) {
                             std::string name = fs::path(param.param).filename().string();
                             for (char& ch : name) {
                                 // The cast matters for names beyond ASCII: their bytes can be
                                 // negative as char, and isalnum is undefined for such values.
                                 // "a-1.wma" becomes "a_1_wma".
                                 ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             }
                             return name.empty() ? std::string("absent") : name;
                         });

// ---- The cache -----------------------------------------------------------------------------

class EnvelopeCacheTest : public ::testing::Test {
  protected:
    // Gives each test a media file of its own, which it may change or delete, and a true envelope
    // of it. GoogleTest skips the test body if the assertion here fails, so the tests can count on
    // a complete envelope.
    void SetUp() override {
        folder_ = test::MakeTempFolder("envelope-cache");
        media_ = folder_ + "/media/sound.wma";
        fs::create_directories(folder_ + "/media");
        fs::copy_file(test::WmaFixture(2, 22050, 1, 20.0), media_);
        // None of these three levels is created here, so the first Store has to make them all.
        cacheFolder_ = folder_ + "/cache/deeper/overview";
        const Recorder r = Compute(media_);
        ASSERT_TRUE(r.complete) << r.problem;
        envelope_ = r.AsEnvelope();
    }
    void TearDown() override { fs::remove_all(folder_); }

    // The bins are compared without a tolerance: a stored envelope must come back with equal
    // values, not merely close ones.
    void ExpectSame(const Envelope& a, const Envelope& b) {
        EXPECT_EQ(a.shape, b.shape);
        EXPECT_EQ(a.totalSamples, b.totalSamples);
        EXPECT_EQ(a.complete, b.complete);
        EXPECT_TRUE(a.bins == b.bins);
    }

    std::string folder_;
    std::string media_;
    std::string cacheFolder_;
    Envelope envelope_;
};

TEST_F(EnvelopeCacheTest, StoresAndLoadsTheWholeEnvelopeInItsOwnFolder) {
    const EnvelopeCache cache(cacheFolder_);
    EXPECT_FALSE(cache.Load(media_).has_value()) << "nothing stored yet";
    ASSERT_TRUE(cache.Store(media_, envelope_));
    const std::string entry = cache.EntryPath(media_);
    EXPECT_EQ(cacheFolder_, fs::path(entry).parent_path().string());
    EXPECT_TRUE(fs::is_regular_file(entry));
    // Nothing left aside but the entry.
    EXPECT_EQ(1, std::distance(fs::directory_iterator(cacheFolder_), fs::directory_iterator()));
    const auto loaded = cache.Load(media_);
    ASSERT_TRUE(loaded.has_value());
    ExpectSame(envelope_, *loaded);
    EXPECT_TRUE(loaded->complete);

    // A relative path names the same entry; another file has its own.
    const std::string cwd = fs::current_path().string();
    // The working folder belongs to the whole process, so it is put back below before the other
    // tests run.
    fs::current_path(folder_ + "/media");
    EXPECT_EQ(entry, cache.EntryPath("sound.wma"));
    EXPECT_EQ(entry, cache.EntryPath("./../media/sound.wma"));
    EXPECT_TRUE(cache.Load("sound.wma").has_value());
    fs::current_path(cwd);
    // This file does not exist at this point: naming an entry does not depend on the media being
    // there.
    EXPECT_NE(entry, cache.EntryPath(folder_ + "/media/other.wma"));

    // Stored again over itself, it is still read.
    ASSERT_TRUE(cache.Store(media_, envelope_));
    ASSERT_TRUE(cache.Load(media_).has_value());
}

// Each refused Store changes one thing about a call that would succeed. The Load after them shows
// that no refusal left an entry behind.
TEST_F(EnvelopeCacheTest, RefusesWhatIsNotAWholeEnvelope) {
    const EnvelopeCache cache(cacheFolder_);
    Envelope partial = envelope_;
    partial.complete = false;
    EXPECT_FALSE(cache.Store(media_, partial));
    Envelope empty;
    empty.complete = true;
    EXPECT_FALSE(cache.Store(media_, empty));
    Envelope countsDisagree = envelope_;
    // One bin's worth of samples more needs one bin more than the envelope holds, so the two
    // counts contradict each other.
    countsDisagree.totalSamples += countsDisagree.shape.samplesPerBin;
    EXPECT_FALSE(cache.Store(media_, countsDisagree));
    EXPECT_FALSE(cache.Store(folder_ + "/media/missing.wma", envelope_));
    EXPECT_FALSE(EnvelopeCache("").Store(media_, envelope_));
    EXPECT_FALSE(cache.Load(media_).has_value());
    // A folder that cannot be made: a file stands where it would be.
    std::ofstream(folder_ + "/blocker") << "x";
    EXPECT_FALSE(EnvelopeCache(folder_ + "/blocker/overview").Store(media_, envelope_));
}

// Changes to the media file after the entry was stored.
struct MediaChange {
    const char* name;
    // A plain function pointer, which the lambdas in the table convert to because they capture
    // nothing.
    void (*apply)(const std::string& path);
};

// Sets the access time along with the modification time, to the nanosecond. The system stamps the
// status-change time itself on such a call, which the cases that put a time back rely on. The
// tests also use it on cache entries, whose modification time stands for their last use.
void SetModificationTime(const std::string& path, std::int64_t seconds, long nanoseconds) {
    const timespec times[2] = {{static_cast<time_t>(seconds), nanoseconds},
                               {static_cast<time_t>(seconds), nanoseconds}};
    ASSERT_EQ(0, ::utimensat(AT_FDCWD, path.c_str(), times, 0));
}

// The word struct is needed because the function stat hides the type of the same name. If the call
// fails, the result stays all zeros.
struct stat StatOf(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st;
}

const MediaChange kMediaChanges[] = {
    {"longer", [](const std::string& p) { std::ofstream(p, std::ios::app) << "more"; }},
    {"same size, one nanosecond later",
     [](const std::string& p) {
         const struct stat st = StatOf(p);
         // At the last nanosecond of a second the value wraps to 0 with the second unchanged, so
         // the time moves back instead of on. It still differs, and that is what the case needs.
         const long ns = st.st_mtim.tv_nsec == 999'999'999 ? 0 : st.st_mtim.tv_nsec + 1;
         SetModificationTime(p, st.st_mtim.tv_sec, ns);
     }},
    {"same size, older",
     [](const std::string& p) { SetModificationTime(p, StatOf(p).st_mtim.tv_sec - 3600, 0); }},
    {"replaced by another file of the same size",
     [](const std::string& p) {
         const std::vector<std::uint8_t> bytes = test::ReadFile(p);
         const struct stat st = StatOf(p);
         fs::remove(p);
         std::ofstream(p, std::ios::binary)
             .write(reinterpret_cast<const char*>(bytes.data()),
                    static_cast<std::streamsize>(bytes.size()));
         SetModificationTime(p, st.st_mtim.tv_sec + 1, st.st_mtim.tv_nsec);
     }},
    // What a replacement cannot keep: the file itself (device and inode), and the time of its
    // last status change, which no user can set.
    {"replaced by another of the same size, its time put back (touch -r)",
     [](const std::string& p) {
         std::vector<std::uint8_t> bytes = test::ReadFile(p);
         // One flipped bit keeps the size while making the content differ. A file system may give
         // the new file the old inode number again, so the status-change time has to tell them
         // apart then.
         bytes[bytes.size() / 2] ^= 0x01;
         const struct stat st = StatOf(p);
         fs::remove(p);
         std::ofstream(p, std::ios::binary)
             .write(reinterpret_cast<const char*>(bytes.data()),
                    static_cast<std::streamsize>(bytes.size()));
         SetModificationTime(p, st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
     }},
    {"rewritten in place, its size and time put back",
     [](const std::string& p) {
         // The times are read before the write, which moves them. Opening for both reading and
         // writing keeps the content, so one byte at offset 100 is replaced, and the stream is
         // closed by the end of the statement.
         const struct stat st = StatOf(p);
         std::fstream(p, std::ios::binary | std::ios::in | std::ios::out).seekp(100).put('x');
         // The status-change time is kept in nanoseconds; a coarse clock needs a moment.
         std::this_thread::sleep_for(std::chrono::milliseconds(20));
         SetModificationTime(p, st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
     }},
    {"deleted", [](const std::string& p) { fs::remove(p); }},
};

// Each round first proves a hit, so the miss that follows can only come from the change. The
// changes build on one another, as each works on the file the last one left.
TEST_F(EnvelopeCacheTest, AChangedMediaFileIsNotServedFromTheCache) {
    const EnvelopeCache cache(cacheFolder_);
    for (const MediaChange& change : kMediaChanges) {
        SCOPED_TRACE(change.name);
        ASSERT_TRUE(cache.Store(media_, envelope_));
        ASSERT_TRUE(cache.Load(media_).has_value());
        change.apply(media_);
        EXPECT_FALSE(cache.Load(media_).has_value());
        // Stored again for the file as it is now, it is served again.
        if (fs::exists(media_)) {
            // The old envelope is stored for the changed file and accepted: the cache ties an
            // entry to the state of the file and does not compare it with the sound.
            ASSERT_TRUE(cache.Store(media_, envelope_));
            EXPECT_TRUE(cache.Load(media_).has_value());
        } else {
            // The file is gone after a deletion, so a new copy is put in place for whatever change
            // comes next in the table.
            fs::copy_file(test::WmaFixture(2, 22050, 1, 20.0), media_);
        }
    }
}

// The cache stays within its bounds: entries not used for the longest time go first, those not
// used at all within the age go whatever the size, and an entry once loaded counts as used.
TEST_F(EnvelopeCacheTest, TheCacheIsTrimmedToItsBounds) {
    const EnvelopeCache cache(cacheFolder_);
    std::vector<std::string> media;
    for (int i = 0; i < 5; ++i) {
        media.push_back(folder_ + "/media/m" + std::to_string(i) + ".wma");
        fs::copy_file(media_, media.back());
        ASSERT_TRUE(cache.Store(media.back(), envelope_));
    }
    // The five paths are equally long and the envelope is the same, so one entry's size can stand
    // for them all and the cap below can be counted in entries.
    const auto entrySize = fs::file_size(cache.EntryPath(media[0]));
    const std::int64_t now = ::time(nullptr);
    // Used 1, 2, ... 5 days ago; the one of 4 days ago is loaded now, so it is used now.
    for (int i = 0; i < 5; ++i) {
        // Entry i was used i + 1 days ago: m0 yesterday, m4 five days ago.
        SetModificationTime(cache.EntryPath(media[static_cast<std::size_t>(i)]),
                            now - (i + 1) * 86400, 0);
    }
    // Loading renews m3. Otherwise it would be older than m2 and would go before it.
    ASSERT_TRUE(cache.Load(media[3]).has_value());
    // A half-written entry of a run that ended early.
    const std::string aside = cache.EntryPath(media[0]) + ".Ab12Cd";
    std::ofstream(aside) << "half";
    // Two days old is within the age bound used below, yet the file is expected to go: a leftover
    // is not kept the way a finished entry is.
    SetModificationTime(aside, now - 2 * 86400, 0);
    std::ofstream(cacheFolder_ + "/notes.txt") << "not ours";
    // Far older than the age bound, so this file survives only because its name is not that of an
    // entry.
    SetModificationTime(cacheFolder_ + "/notes.txt", now - 400 * 86400, 0);

    // Older than 4.5 days goes (m4); then beyond three entries' size the oldest used (m2).
    const auto removed = cache.Trim(3 * entrySize, 4 * 86400 + 43200, now);
    std::vector<std::string> expected = {cache.EntryPath(media[4]), cache.EntryPath(media[2]),
                                         aside};
    // Trim is compared as a list, so it must report the removed paths in sorted order.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, removed);
    for (const std::size_t kept : {0u, 1u, 3u}) {
        EXPECT_TRUE(cache.Load(media[kept]).has_value()) << kept;
    }
    EXPECT_TRUE(fs::exists(cacheFolder_ + "/notes.txt"));
    // The window's bounds keep a fresh cache whole.
    EXPECT_TRUE(cache.Trim(kEnvelopeCacheCap, kEnvelopeCacheMaxAge, now).empty());
}

// Damage done to a stored entry.
struct EntryDamage {
    const char* name;
    // Works on the bytes in memory; the test writes them back over the entry. Flips use exclusive
    // or with a nonzero mask, so the byte is certain to change.
    void (*apply)(std::vector<std::uint8_t>& entry);
};

const EntryDamage kEntryDamages[] = {
    {"emptied", [](std::vector<std::uint8_t>& e) { e.clear(); }},
    {"one byte left", [](std::vector<std::uint8_t>& e) { e.resize(1); }},
    {"cut after the magic", [](std::vector<std::uint8_t>& e) { e.resize(12); }},
    {"cut in the middle", [](std::vector<std::uint8_t>& e) { e.resize(e.size() / 2); }},
    {"last byte missing", [](std::vector<std::uint8_t>& e) { e.pop_back(); }},
    {"a byte added", [](std::vector<std::uint8_t>& e) { e.push_back(0); }},
    {"first byte flipped", [](std::vector<std::uint8_t>& e) { e[0] ^= 0x01; }},
    {"a byte of the header flipped", [](std::vector<std::uint8_t>& e) { e[9] ^= 0x40; }},
    {"a byte of the path flipped", [](std::vector<std::uint8_t>& e) { e[20] ^= 0x02; }},
    {"a byte of the bins flipped", [](std::vector<std::uint8_t>& e) { e[e.size() / 2] ^= 0x10; }},
    {"the checksum flipped", [](std::vector<std::uint8_t>& e) { e.back() ^= 0x80; }},
    {"garbage of the same length",
     [](std::vector<std::uint8_t>& e) {
         // A fixed seed gives the same garbage in every run, so a failure can be repeated.
         std::mt19937 random(7);
         for (auto& b : e) {
             b = static_cast<std::uint8_t>(random());
         }
     }},
    {"garbage after the right magic",
     [](std::vector<std::uint8_t>& e) {
         std::mt19937 random(11);
         // The first 8 bytes are the magic and stay as they are, so the reader gets past that
         // check and has to judge the rest.
         for (std::size_t i = 8; i < e.size(); ++i) {
             e[i] = static_cast<std::uint8_t>(random());
         }
     }},
    {"all ones", [](std::vector<std::uint8_t>& e) { std::fill(e.begin(), e.end(), 0xFF); }},
};

// The temporary stream closes before the function returns, so a Load that follows sees every byte.
void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

TEST_F(EnvelopeCacheTest, ADamagedEntryIsNotUsed) {
    const EnvelopeCache cache(cacheFolder_);
    ASSERT_TRUE(cache.Store(media_, envelope_));
    const std::string entry = cache.EntryPath(media_);
    const std::vector<std::uint8_t> good = test::ReadFile(entry);
    // Three floats a bin, for minimum, maximum and RMS, and something more around them. This
    // confirms that the entry really holds the bins before it is damaged.
    ASSERT_GT(good.size(), envelope_.bins.size() * 3 * sizeof(float));
    for (const EntryDamage& damage : kEntryDamages) {
        SCOPED_TRACE(damage.name);
        // Each damage starts from the good bytes, so they do not add up and each must be caught by
        // itself.
        std::vector<std::uint8_t> bad = good;
        damage.apply(bad);
        WriteBytes(entry, bad);
        EXPECT_FALSE(cache.Load(media_).has_value());
    }
    // Nor is an entry that is not a file, nor one of another media file under this one's name.
    fs::remove(entry);
    EXPECT_FALSE(cache.Load(media_).has_value());
    fs::create_directory(entry);
    EXPECT_FALSE(cache.Load(media_).has_value());
    fs::remove(entry);
    const std::string other = folder_ + "/media/other.wma";
    fs::copy_file(media_, other);
    // The copy has the size and modification time of the first file, so those two cannot be what
    // gives the moved entry away.
    SetModificationTime(other, StatOf(media_).st_mtim.tv_sec, StatOf(media_).st_mtim.tv_nsec);
    ASSERT_TRUE(cache.Store(other, envelope_));
    fs::rename(cache.EntryPath(other), entry);
    EXPECT_FALSE(cache.Load(media_).has_value()) << "served the entry of another path";
    // Random garbage of many lengths never crashes the reader.
    std::mt19937 random(3);
    for (std::size_t length : {2u, 7u, 16u, 40u, 100u, 1000u, 65536u}) {
        std::vector<std::uint8_t> bytes(length);
        for (auto& b : bytes) {
            b = static_cast<std::uint8_t>(random());
        }
        // Up to 12 good bytes go in front, so from 16 bytes on the garbage follows a valid
        // beginning and reaches the deeper checks. Lengths 2 and 7 do not even hold the whole
        // magic.
        std::copy(good.begin(), good.begin() + std::min<std::size_t>(12, length), bytes.begin());
        WriteBytes(entry, bytes);
        EXPECT_FALSE(cache.Load(media_).has_value()) << length;
    }
}

// Entries whose checksum is right but whose counts are not: the sample and bin counts just
// before the bins are rewritten, and the CRC-32 at the end made to match.
TEST_F(EnvelopeCacheTest, AnEntryWithAbsurdCountsIsNotUsedEvenWithItsChecksumRight) {
    const EnvelopeCache cache(cacheFolder_);
    ASSERT_TRUE(cache.Store(media_, envelope_));
    const std::string entry = cache.EntryPath(media_);
    const std::vector<std::uint8_t> good = test::ReadFile(entry);
    const std::size_t bins = envelope_.bins.size();
    // Counted from the end, because the header before it holds a path of varying length: 4 bytes
    // of checksum, 12 for each bin, then two counts of 8 bytes. With 10 bins that is 4 + 120 + 16
    // = 140 bytes before the end.
    const std::size_t countsAt = good.size() - 4 - bins * 3 * sizeof(float) - 16;
    // Writes both counts into a fresh copy of the good entry, renews the checksum and returns what
    // Load makes of it.
    auto forge = [&](std::int64_t total, std::uint64_t binCount) {
        std::vector<std::uint8_t> bytes = good;
        std::memcpy(bytes.data() + countsAt, &total, sizeof total);
        std::memcpy(bytes.data() + countsAt + 8, &binCount, sizeof binCount);
        // Covers everything but its own four bytes. The start value and the final inversion must
        // match the way the cache computes it, or every forged entry would be refused for its
        // checksum and the counts would never be tested.
        const std::uint32_t crc =
            av_crc(av_crc_get_table(AV_CRC_32_IEEE), 0xFFFFFFFFu, bytes.data(), bytes.size() - 4) ^
            0xFFFFFFFFu;
        std::memcpy(bytes.data() + bytes.size() - 4, &crc, sizeof crc);
        WriteBytes(entry, bytes);
        return cache.Load(media_);
    };
    // The forger is right about the layout: the true counts load.
    ASSERT_TRUE(forge(envelope_.totalSamples, bins).has_value());
    struct Case {
        const char* name;
        std::int64_t total;
        std::uint64_t binCount;
    };
    // Some pairs agree with each other, so only the file's length can expose them: one bin more
    // than stored, and perBin * 2^40 samples in 2^40 bins. In the last case the count times 12
    // bytes a bin does not fit in 64 bits, so a size check that multiplies first could wrap round.
    const std::int64_t perBin = envelope_.shape.samplesPerBin;
    const Case cases[] = {
        {"no samples", 0, bins},
        {"negative samples", -1, bins},
        {"more samples than the bins hold", envelope_.totalSamples + perBin, bins},
        {"no bins", envelope_.totalSamples, 0},
        {"one bin more than stored", envelope_.totalSamples + perBin, bins + 1},
        {"2^40 bins", perBin << 40, std::uint64_t{1} << 40},
        {"2^64 - 1 bins", std::numeric_limits<std::int64_t>::max(),
         std::numeric_limits<std::uint64_t>::max()},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(forge(c.total, c.binCount).has_value()) << c.name;
    }
}

TEST(EnvelopeCacheFolder, FollowsTheXdgCacheHomeOrTheHomeFolder) {
    const char* savedXdg = std::getenv("XDG_CACHE_HOME");
    const char* savedHome = std::getenv("HOME");
    // The values are copied at once because setenv may overwrite or move what getenv returned.
    // Later the old pointers only tell whether a variable was set.
    const std::string xdg = savedXdg ? savedXdg : "";
    const std::string home = savedHome ? savedHome : "";
    struct Case {
        const char* xdg;  // nullptr: unset
        const char* home;
        std::string folder;
    };
    // An empty or relative XDG_CACHE_HOME counts as unset and leads to .cache under the home
    // folder; the XDG base directory rules ask for absolute paths.
    const Case cases[] = {
        {"/var/cache/me", "/home/me", "/var/cache/me/kestrova/overview"},
        {nullptr, "/home/me", "/home/me/.cache/kestrova/overview"},
        {"", "/home/me", "/home/me/.cache/kestrova/overview"},
        {"relative/cache", "/home/me", "/home/me/.cache/kestrova/overview"},
    };
    for (const Case& c : cases) {
        if (c.xdg) {
            setenv("XDG_CACHE_HOME", c.xdg, 1);
        } else {
            unsetenv("XDG_CACHE_HOME");
        }
        setenv("HOME", c.home, 1);
        EXPECT_EQ(c.folder, DefaultEnvelopeCacheFolder()) << (c.xdg ? c.xdg : "(unset)");
    }
    // The environment belongs to the whole process, so it is put back for the tests that follow. A
    // variable that was unset is removed again, not left empty.
    savedXdg ? setenv("XDG_CACHE_HOME", xdg.c_str(), 1) : unsetenv("XDG_CACHE_HOME");
    savedHome ? setenv("HOME", home.c_str(), 1) : unsetenv("HOME");
}

}  // namespace
}  // namespace kestrova
