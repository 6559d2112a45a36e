// SPDX-License-Identifier: GPL-2.0-or-later
// The extraction job on real decoding and real files, checked against the ffmpeg tool's decode.
#include "conversion_job.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <thread>

#include "fixtures.h"
#include "probe.h"
#include "recording_host.h"
#include "wav_checks.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using test::RecordingHost;

class ConversionJob : public ::testing::Test {
  protected:
    void SetUp() override { folder_ = test::MakeTempFolder("job"); }
    void TearDown() override { fs::remove_all(folder_); }

    std::string Out(const std::string& name) const { return folder_ + "/" + name; }

    // Host for converting `media` into `output` between the marks; whole file when end < 0.
    static void Prepare(RecordingHost& host, const std::string& media, const std::string& output,
                        MediaTime start = 0, MediaTime end = -1) {
        host.media = media;
        host.output = output;
        MediaTime duration = 0;
        ASSERT_EQ(1, ProbeDuration(media, duration)) << media;
        host.marks = {start, end < 0 ? duration : end, duration};
    }

    std::string folder_;
};

int StreamIndexOf(const std::string& path) {
    std::unique_ptr<AudioStream> s;
    EXPECT_EQ(S_OK, AudioStream::Open(path, s));
    return s ? s->StreamIndex() : -1;
}

TEST_F(ConversionJob, WholeFileEqualsTheReferenceDecode) {
    const std::string fixtures[] = {
        test::WmaFixture(2, 44100, 2, 6.0), test::WmaFixture(1, 44100, 2, 3.0),
        test::WmaFixture(2, 22050, 1, 3.0), test::WmaFixture(2, 48000, 2, 3.0),
        test::WmaFixture(1, 8000, 1, 3.0),  test::WmaFixture(2, 32000, 2, 2.0),
        test::VideoWithWmaFixture(),        test::ShortWmaFixture(),
    };
    for (const auto& media : fixtures) {
        SCOPED_TRACE(media);
        RecordingHost host;
        Prepare(host, media, Out("whole.wav"));
        RunConversion(host);
        const auto file = test::ReadFile(host.output);
        ASSERT_TRUE(test::HeaderMatchesLength(file));
        const auto reference = test::ReferenceDecode(media, StreamIndexOf(media));
        ASSERT_FALSE(reference.empty());
        EXPECT_TRUE(test::WavData(file) == reference)
            << "ours " << file.size() - 44 << " bytes, reference " << reference.size();
        const auto info = test::ReadWavIndependently(host.output);
        ASSERT_TRUE(info.has_value());
        EXPECT_EQ(2, info->sampleWidth);
        EXPECT_EQ(static_cast<long long>(reference.size()) / (2 * info->channels), info->frames);
        // The job's report: "Stop" first, progress only below the end, "Convert" and 0 last.
        EXPECT_EQ((std::vector<std::string>{"Stop", "Convert"}), host.captions);
        ASSERT_FALSE(host.progress.empty());
        EXPECT_EQ(0, host.progress.back());
        for (int p : host.progress) {
            EXPECT_TRUE(p >= 0 && p <= 999) << p;
        }
        EXPECT_TRUE(host.messages.empty());
        EXPECT_EQ(1, host.idle.load());
    }
}

TEST_F(ConversionJob, TwentyFourBitLosslessSourceKeepsItsDepth) {
    const std::string media =
        test::Fixture("noise-24bit.flac",
                      "-f lavfi -i anoisesrc=d=2:c=white:r=48000:a=0.5:s=11 -ac 2 "
                      "-c:a flac -sample_fmt s32 -bits_per_raw_sample 24");
    RecordingHost host;
    Prepare(host, media, Out("deep.wav"));
    RunConversion(host);
    const auto file = test::ReadFile(host.output);
    ASSERT_TRUE(test::HeaderMatchesLength(file));
    EXPECT_EQ(24, test::Le16At(file, 34));
    EXPECT_EQ(6, test::Le16At(file, 32));
    EXPECT_EQ(288000u, test::Le32At(file, 28));
    EXPECT_TRUE(test::WavData(file) == test::ReferenceDecode(media, 0, "s24le"));
}

TEST(ByteLimit, SecondsTimesByteRateTruncated) {
    struct {
        MediaTime start, end;
        std::uint32_t rate;
        std::int64_t limit;
    } cases[] = {
        {0, 10'000'000, 176400, 176400},
        {0, 12'345'678, 176400, 217777},
        {5'000'000, 5'000'000, 176400, 0},
        {20'000'000, 10'000'000, 176400, -176400},
        {0, 905'000'000, 176400, 15964200},
        {0, 10'000'000, 0, 0},
        {0, 1, 176400, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.limit, ByteLimit(c.start, c.end, c.rate)) << c.start << ".." << c.end;
    }
}

// The byte offset in a whole-file decode of the first sample at or after `mark`.
std::size_t OffsetOfMark(const AudioStream& s, MediaTime mark) {
    const MediaTime offset = mark - s.StartTime();
    if (offset <= 0) {
        return 0;
    }
    const auto sample = static_cast<std::size_t>(
        (offset * static_cast<std::int64_t>(s.Format().nSamplesPerSec) + kUnitsPerSecond - 1) /
        kUnitsPerSecond);
    return sample * s.Format().nBlockAlign;
}

TEST_F(ConversionJob, MarkedRangeIsAnExactSliceOfTheWholeFile) {
    const std::string media = test::WmaFixture(2, 44100, 2, 20.0);
    std::unique_ptr<AudioStream> probe;
    ASSERT_EQ(S_OK, AudioStream::Open(media, probe));
    const auto reference = test::ReferenceDecode(media, probe->StreamIndex());

    // One second at 176400 B/s: 36 buffers of 5000 bytes.
    const MediaTime marks[] = {0, 500'000, 10'000'000, 37'654'321, 123'456'789, 170'000'000};
    for (MediaTime start : marks) {
        SCOPED_TRACE(start);
        RecordingHost host;
        Prepare(host, media, Out("range.wav"), start, start + kUnitsPerSecond);
        RunConversion(host);
        const auto data = test::WavData(test::ReadFile(host.output));
        ASSERT_EQ(180000u, data.size());
        const std::size_t at = OffsetOfMark(*probe, start);
        ASSERT_LE(at + data.size(), reference.size());
        EXPECT_TRUE(std::equal(data.begin(), data.end(), reference.begin() + static_cast<long>(at)))
            << "range does not start at byte " << at;
    }
}

TEST_F(ConversionJob, RangeOfOddLengthEndsAtTheFirstBufferPastTheLimit) {
    const std::string media = test::WmaFixture(2, 44100, 2, 6.0);
    RecordingHost host;
    Prepare(host, media, Out("odd.wav"), 0, 12'345'678);
    RunConversion(host);
    const auto data = test::WavData(test::ReadFile(host.output));
    EXPECT_EQ(220000u, data.size());  // limit 217777: 44 buffers
}

TEST_F(ConversionJob, EmptyOrInvertedRangeWritesOneBuffer) {
    const std::string media = test::WmaFixture(2, 44100, 2, 3.0);
    RecordingHost host;
    Prepare(host, media, Out("one.wav"), 20'000'000, 10'000'000);
    RunConversion(host);
    const auto file = test::ReadFile(host.output);
    EXPECT_TRUE(test::HeaderMatchesLength(file));
    EXPECT_EQ(5000u, file.size() - 44);
}

TEST_F(ConversionJob, EndMarkEqualToTheDurationConvertsAllTheSound) {
    // The header claims 2.6 s; more or less sound may follow. All of it is written.
    const std::string media = test::WmaFixture(2, 44100, 1, 2.0);
    RecordingHost host;
    Prepare(host, media, Out("all.wav"));
    host.marks.duration = host.marks.end = 5'000'000;  // a header claiming half a second
    RunConversion(host);
    EXPECT_EQ(test::ReferenceDecode(media, 0).size(),
              test::WavData(test::ReadFile(host.output)).size());
}

TEST_F(ConversionJob, StopRequestLeavesACompletePlayableFile) {
    const std::string media = test::WmaFixture(2, 44100, 2, 20.0);
    const auto reference = test::ReferenceDecode(media, 0);
    for (int stopAfter : {1, 2, 10, 50}) {
        SCOPED_TRACE(stopAfter);
        RecordingHost host;
        Prepare(host, media, Out("stopped.wav"));
        int seen = 0;
        // Each progress step is one more buffer here (the values keep changing at this size).
        host.onProgress = [&](int) {
            if (++seen == stopAfter) {
                host.idle.store(1);
            }
        };
        RunConversion(host);
        const auto file = test::ReadFile(host.output);
        ASSERT_TRUE(test::HeaderMatchesLength(file));
        const auto data = test::WavData(file);
        // The buffer in flight when the stop was seen is still written.
        EXPECT_EQ(static_cast<std::size_t>(stopAfter + 1) * 5000, data.size());
        EXPECT_TRUE(std::equal(data.begin(), data.end(), reference.begin()));
        EXPECT_TRUE(test::ReadWavIndependently(host.output).has_value());
        EXPECT_EQ(0, host.progress.back());
    }
}

TEST_F(ConversionJob, StopFromAnotherThreadIsSeenAfterTheBufferInFlight) {
    const std::string media = test::WmaFixture(2, 44100, 2, 20.0);
    RecordingHost host;
    Prepare(host, media, Out("thread.wav"));
    std::atomic<bool> started{false};
    host.onProgress = [&](int) { started.store(true); };
    std::thread worker([&] { RunConversion(host); });
    while (!started.load()) {
        std::this_thread::yield();
    }
    host.idle.store(1);
    worker.join();
    const auto file = test::ReadFile(host.output);
    EXPECT_TRUE(test::HeaderMatchesLength(file));
    EXPECT_LT(file.size() - 44, test::ReferenceDecode(media, 0).size());
    EXPECT_EQ(0u, (file.size() - 44) % 4);
}

TEST_F(ConversionJob, OutputThatCannotBeOpenedIsReportedAndNotCreated) {
    const std::string media = test::ShortWmaFixture();
    for (const std::string& output : {Out("missing-folder/out.wav"), folder_}) {
        RecordingHost host;
        Prepare(host, media, output);
        RunConversion(host);
        ASSERT_EQ(1u, host.messages.size());
        EXPECT_EQ("Can not open " + output, host.messages[0].first);
        EXPECT_EQ("Error", host.messages[0].second);
        EXPECT_FALSE(fs::exists(Out("missing-folder")));
        EXPECT_EQ((std::vector<std::string>{"Stop", "Convert"}), host.captions);
        EXPECT_EQ(0, host.progress.back());
    }
}

TEST_F(ConversionJob, MediaWithoutSoundCreatesNoFileAndSaysNothing) {
    for (const std::string& media :
         {test::VideoWithoutSoundFixture(), std::string("/nonexistent/song.wma")}) {
        SCOPED_TRACE(media);
        RecordingHost host;
        host.media = media;
        host.output = Out("none.wav");
        RunConversion(host);
        EXPECT_FALSE(fs::exists(host.output));
        EXPECT_TRUE(host.messages.empty());
        EXPECT_EQ((std::vector<std::string>{"Stop", "Convert"}), host.captions);
        EXPECT_EQ(std::vector<int>{0}, host.progress);
        EXPECT_EQ(1, host.idle.load());
    }
}

TEST_F(ConversionJob, SizeCeilingEndsAtAWholeFrameAndTellsTheUser) {
    const std::string media = test::WmaFixture(2, 44100, 2, 3.0);
    RecordingHost host;
    Prepare(host, media, Out("ceiling.wav"));
    std::unique_ptr<AudioStream> stream;
    ASSERT_EQ(S_OK, OpenAudioStream(media, stream));
    host.idle.store(0);
    ExtractOptions options;
    options.maxDataSize = 123457;  // not a multiple of the 4-byte frame
    EXPECT_EQ(kExtractCompleted, ExtractAudioToWav(*stream, host, options));
    const auto file = test::ReadFile(host.output);
    EXPECT_TRUE(test::HeaderMatchesLength(file));
    EXPECT_EQ(123456u, file.size() - 44);
    const auto reference = test::ReferenceDecode(media, 0);
    EXPECT_TRUE(std::equal(file.begin() + 44, file.end(), reference.begin()));
    ASSERT_EQ(1u, host.messages.size());
    EXPECT_EQ("Warning", host.messages[0].second);
    EXPECT_NE(std::string::npos, host.messages[0].first.find(host.output));
}

TEST_F(ConversionJob, ExistingOutputIsReplaced) {
    const std::string media = test::ShortWmaFixture();
    const std::string output = Out("again.wav");
    {
        std::FILE* f = std::fopen(output.c_str(), "wb");
        std::fputs(std::string(500000, 'x').c_str(), f);
        std::fclose(f);
    }
    RecordingHost host;
    Prepare(host, media, output);
    RunConversion(host);
    EXPECT_TRUE(test::HeaderMatchesLength(test::ReadFile(output)));
}

}  // namespace
}  // namespace kestrova
