// SPDX-License-Identifier: GPL-2.0-or-later
// The extraction job on real decoding and real files, checked against the ffmpeg tool's decode.
#include "convert/conversion_job.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>
#include <thread>

#include "convert/probe.h"
#include "convert/wav_output.h"
#include "support/fixtures.h"
#include "support/opened_stream.h"
#include "support/recording_job.h"
#include "support/wav_checks.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using test::RecordingJob;

class Extraction : public ::testing::Test {
  protected:
    void SetUp() override { folder_ = test::MakeTempFolder("job"); }
    void TearDown() override { fs::remove_all(folder_); }

    std::string Out(const std::string& name) const { return folder_ + "/" + name; }

    // A job converting `media` into `output` between the marks; whole file when end < 0. The
    // output of a run before is removed: a job does not replace a file unasked.
    static void Prepare(RecordingJob& job, const std::string& media, const std::string& output,
                        MediaTime start = 0, MediaTime end = -1) {
        std::error_code ignored;
        if (fs::is_regular_file(output, ignored)) {
            fs::remove(output);
        }
        job.input = media;
        job.output = output;
        const std::optional<MediaTime> probed = ProbeDuration(media);
        ASSERT_TRUE(probed) << media;
        const MediaTime duration = *probed;
        job.SetMarks(start, end < 0 ? duration : end, duration);
    }

    std::string folder_;
};

int StreamIndexOf(const std::string& path) {
    std::unique_ptr<AudioStream> s = test::OpenedStream(path);
    return s ? s->StreamIndex() : -1;
}

TEST_F(Extraction, WholeFileEqualsTheReferenceDecode) {
    const std::string fixtures[] = {
        test::WmaFixture(2, 44100, 2, 6.0), test::WmaFixture(1, 44100, 2, 3.0),
        test::WmaFixture(2, 22050, 1, 3.0), test::WmaFixture(2, 48000, 2, 3.0),
        test::WmaFixture(1, 8000, 1, 3.0),  test::WmaFixture(2, 32000, 2, 2.0),
        test::VideoWithWmaFixture(),        test::ShortWmaFixture(),
    };
    for (const auto& media : fixtures) {
        SCOPED_TRACE(media);
        RecordingJob job;
        Prepare(job, media, Out("whole.wav"));
        job.Run();
        const auto file = test::ReadFile(job.output);
        ASSERT_TRUE(test::HeaderMatchesLength(file));
        const auto reference = test::ReferenceDecode(media, StreamIndexOf(media));
        ASSERT_FALSE(reference.empty());
        EXPECT_TRUE(test::WavData(file) == reference)
            << "ours " << file.size() - 44 << " bytes, reference " << reference.size();
        const auto info = test::ReadWavIndependently(job.output);
        ASSERT_TRUE(info.has_value());
        EXPECT_EQ(2, info->sampleWidth);
        EXPECT_EQ(static_cast<long long>(reference.size()) / (2 * info->channels), info->frames);
        // The job's report: progress only below the end, rising, then one result that is all
        // well.
        ASSERT_FALSE(job.progress.empty());
        for (std::size_t i = 0; i < job.progress.size(); ++i) {
            EXPECT_TRUE(job.progress[i] >= 0 && job.progress[i] <= 999) << job.progress[i];
            EXPECT_TRUE(i == 0 || job.progress[i] > job.progress[i - 1]);
        }
        ASSERT_EQ(1u, job.results.size());
        EXPECT_EQ(JobEnd::kCompleted, job.results[0].end);
        EXPECT_EQ(Severity::kInformation, job.results[0].severity);
        EXPECT_TRUE(job.messages.empty());
    }
}

TEST_F(Extraction, TwentyFourBitLosslessSourceKeepsItsDepth) {
    const std::string media =
        test::Fixture("noise-24bit.flac",
                      "-f lavfi -i anoisesrc=d=2:c=white:r=48000:a=0.5:s=11 -ac 2 "
                      "-c:a flac -sample_fmt s32 -bits_per_raw_sample 24");
    RecordingJob job;
    Prepare(job, media, Out("deep.wav"));
    job.Run();
    const auto file = test::ReadFile(job.output);
    ASSERT_TRUE(test::HeaderMatchesLength(file));
    EXPECT_EQ(24, test::Le16At(file, 34));
    EXPECT_EQ(6, test::Le16At(file, 32));
    EXPECT_EQ(288000u, test::Le32At(file, 28));
    EXPECT_TRUE(test::WavData(file) == test::ReferenceDecode(media, 0, "s24le"));
}

TEST(RangeArithmetic, FramesAndBytesSaturateInsteadOfWrapping) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::uint64_t kAll = std::numeric_limits<std::uint64_t>::max();
    struct {
        std::int64_t first, end;
        std::uint16_t blockAlign;
        std::uint64_t frames, bytes;
    } cases[] = {
        {0, 44100, 4, 44100, 176400},
        {8000, 8800, 2, 800, 1600},
        {5, 5, 4, 0, 0},
        {20, 10, 4, 0, 0},
        {0, kMax, 4, static_cast<std::uint64_t>(kMax), kAll},  // a claim of thousands of years
        {std::numeric_limits<std::int64_t>::min(), kMax, 2, kAll, kAll},
        {0, 10, 0, 10, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + ".." + std::to_string(c.end));
        EXPECT_EQ(c.frames, FramesBetween(c.first, c.end));
        EXPECT_EQ(c.bytes, BytesOfFrames(FramesBetween(c.first, c.end), c.blockAlign));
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

TEST_F(Extraction, MarkedRangeIsAnExactSliceOfTheWholeFile) {
    const std::string media = test::WmaFixture(2, 44100, 2, 20.0);
    std::unique_ptr<AudioStream> probe = test::OpenedStream(media);
    ASSERT_TRUE(probe);
    const auto reference = test::ReferenceDecode(media, probe->StreamIndex());

    // From the first sample at or after the start up to the first at or after the end; the
    // last buffer is cut at that sample.
    const struct {
        MediaTime start, end;
    } ranges[] = {
        {0, 10'000'000},
        {500'000, 10'500'000},
        {10'000'000, 20'000'000},
        {37'654'321, 47'654'321},
        {0, 12'345'678},
        {123'456'789, 123'457'089},
        {170'000'000, 170'002'000},
        {170'000'000, 199'999'999},
    };
    for (const auto& r : ranges) {
        SCOPED_TRACE(std::to_string(r.start) + ".." + std::to_string(r.end));
        RecordingJob job;
        Prepare(job, media, Out("range.wav"), r.start, r.end);
        job.Run();
        ASSERT_TRUE(job.messages.empty()) << job.messages[0].first;
        const auto file = test::ReadFile(job.output);
        ASSERT_TRUE(test::HeaderMatchesLength(file));
        const auto data = test::WavData(file);
        const std::size_t at = OffsetOfMark(*probe, r.start);
        EXPECT_EQ(OffsetOfMark(*probe, r.end) - at, data.size());
        ASSERT_LE(at + data.size(), reference.size());
        EXPECT_TRUE(std::equal(data.begin(), data.end(), reference.begin() + static_cast<long>(at)))
            << "range does not start at byte " << at;
    }
}

// A conversion reads the file it opened and opens it no more: with its name deleted or given to
// another file right after the open, every range still comes out exact, those that start at 0
// and those that are positioned by decoding from the start (MP3) or by the counted pre-roll
// (WMA).
TEST_F(Extraction, AConversionReadsTheFileItOpenedAfterItsNameIsGone) {
    const std::string wma = test::WmaFixture(2, 44100, 2, 20.0);
    const std::string mp3 =
        test::Fixture("tone-20s.mp3", "-f lavfi -i sine=f=440:d=20:r=44100 -ac 2 -c:a libmp3lame");
    const std::string other = test::ShortWmaFixture();
    enum class Gone { kDeleted, kReplaced };
    const struct {
        std::string source;
        MediaTime start, end;  // end < 0: the whole sound
    } ranges[] = {
        {wma, 0, -1}, {wma, 0, 5'000'000}, {wma, 123'456'789, 153'456'789},
        {mp3, 0, -1}, {mp3, 0, 5'000'000}, {mp3, 50'000'000, 80'000'000},
    };
    for (const Gone gone : {Gone::kDeleted, Gone::kReplaced}) {
        for (const auto& r : ranges) {
            SCOPED_TRACE(r.source + " " + std::to_string(r.start) + ".." + std::to_string(r.end) +
                         (gone == Gone::kDeleted ? " deleted" : " replaced"));
            const std::string media = Out("source" + fs::path(r.source).extension().string());
            fs::copy_file(r.source, media, fs::copy_options::overwrite_existing);
            RecordingJob job;
            Prepare(job, media, Out("range.wav"), r.start, r.end);
            std::unique_ptr<AudioStream> stream = test::OpenedStream(media);
            ASSERT_TRUE(stream);
            const auto reference = test::ReferenceDecode(media, stream->StreamIndex());
            if (gone == Gone::kDeleted) {
                fs::remove(media);
            } else {
                fs::copy_file(other, media + ".new");
                fs::rename(media + ".new", media);
            }
            job.RunOn(*stream);
            ASSERT_TRUE(job.messages.empty()) << job.messages[0].first;
            const auto data = test::WavData(test::ReadFile(job.output));
            const std::size_t at = OffsetOfMark(*stream, r.start);
            const std::size_t end = r.end < 0 ? reference.size() : OffsetOfMark(*stream, r.end);
            ASSERT_EQ(end - at, data.size());
            EXPECT_TRUE(
                std::equal(data.begin(), data.end(), reference.begin() + static_cast<long>(at)));
        }
    }
}

TEST_F(Extraction, RangeHoldsItsSpanInFramesAtEveryRateAndCodec) {
    // (end - start) * rate frames, give or take one, however small the frame or the range.
    const struct {
        std::string media;
        MediaTime start, end;
    } cases[] = {
        {test::WmaFixture(2, 8000, 1, 3.0), 10'000'000, 11'000'000},  // 0.1 s: 800 frames
        {test::WmaFixture(1, 22050, 1, 3.0), 5'000'000, 5'001'000},   // two frames
        {test::WmaFixture(2, 48000, 2, 3.0), 0, 1'234'567},
        {test::Fixture("range.mp3", "-f lavfi -i sine=f=300:d=3 -ar 32000 -c:a libmp3lame"),
         7'000'000, 9'500'000},
        {test::Fixture("range.m4a", "-f lavfi -i sine=f=300:d=3 -ar 44100 -ac 2 -c:a aac"),
         3'000'000, 4'000'001},
        {test::Fixture("range.flac", "-f lavfi -i sine=f=300:d=3 -ar 96000 -c:a flac"), 1,
         20'000'000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.media + " " + std::to_string(c.start) + ".." + std::to_string(c.end));
        RecordingJob job;
        Prepare(job, c.media, Out("span.wav"), c.start, c.end);
        job.Run();
        ASSERT_TRUE(job.messages.empty()) << job.messages[0].first;
        const auto info = test::ReadWavIndependently(job.output);
        ASSERT_TRUE(info.has_value());
        // A start before the first sample starts at the first sample.
        std::unique_ptr<AudioStream> probe = test::OpenedStream(c.media);
        ASSERT_TRUE(probe);
        const MediaTime from = std::max(c.start, probe->StartTime());
        const double expected = static_cast<double>(c.end - from) * info->rate / 1e7;
        EXPECT_NEAR(expected, static_cast<double>(info->frames), 1.0);
    }
}

TEST_F(Extraction, RangeWithoutSoundIsAFailureThatLeavesNoFile) {
    const std::string media = test::WmaFixture(2, 8000, 1, 3.0);
    std::unique_ptr<AudioStream> probe = test::OpenedStream(media);
    ASSERT_TRUE(probe);
    // Samples are 1250 units apart at 8 kHz.
    const MediaTime justAfterASample = probe->StartTime() + 8000 * 1250 + 1;
    const struct {
        MediaTime start, end;
        const char* reason;
    } cases[] = {
        {20'000'000, 10'000'000, "the marked range holds no sound"},  // inverted
        {justAfterASample, justAfterASample + 1000, "the marked range holds no sound"},
        {999'990'000'000, 999'999'000'000, "the marked range holds no sound"},  // past the end
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + ".." + std::to_string(c.end));
        RecordingJob job;
        Prepare(job, media, Out("none.wav"), c.start, c.end);
        job.Run();
        const decltype(job.messages) expected = {
            {"Can not convert " + media + "\n" + c.reason, "Error"}};
        EXPECT_EQ(expected, job.messages);
        EXPECT_TRUE(fs::is_empty(folder_)) << "a file or a temporary file is left";
        EXPECT_EQ(1u, job.results.size());
    }
}

TEST_F(Extraction, EndMarkEqualToTheDurationConvertsAllTheSound) {
    // The header claims 2.6 s; more or less sound may follow. All of it is written.
    const std::string media = test::WmaFixture(2, 44100, 1, 2.0);
    RecordingJob job;
    Prepare(job, media, Out("all.wav"));
    job.duration = 5'000'000;  // a header claiming half a second, and no end mark
    job.Run();
    EXPECT_EQ(test::ReferenceDecode(media, 0).size(),
              test::WavData(test::ReadFile(job.output)).size());
}

TEST_F(Extraction, StopRequestLeavesACompletePlayableFile) {
    const std::string media = test::WmaFixture(2, 44100, 2, 20.0);
    const auto reference = test::ReferenceDecode(media, 0);
    for (int stopAfter : {1, 2, 10, 50}) {
        SCOPED_TRACE(stopAfter);
        RecordingJob job;
        Prepare(job, media, Out("stopped.wav"));
        // Each progress step is one more buffer here (the values keep changing at this size).
        job.StopAfterReports(stopAfter);
        job.Run();
        const auto file = test::ReadFile(job.output);
        ASSERT_TRUE(test::HeaderMatchesLength(file));
        const auto data = test::WavData(file);
        // The buffer in flight when the stop was seen is still written.
        EXPECT_EQ(static_cast<std::size_t>(stopAfter + 1) * 5000, data.size());
        EXPECT_TRUE(std::equal(data.begin(), data.end(), reference.begin()));
        EXPECT_TRUE(test::ReadWavIndependently(job.output).has_value());
        ASSERT_EQ(1u, job.results.size());
        EXPECT_EQ(JobEnd::kCompleted, job.results[0].end);
    }
}

TEST_F(Extraction, StopFromAnotherThreadIsSeenAfterTheBufferInFlight) {
    const std::string media = test::WmaFixture(2, 44100, 2, 20.0);
    RecordingJob job;
    Prepare(job, media, Out("thread.wav"));
    std::atomic<bool> started{false};
    job.onProgress = [&](int) { started.store(true); };
    std::thread worker([&] { job.Run(); });
    while (!started.load()) {
        std::this_thread::yield();
    }
    job.stop.store(true);
    worker.join();
    const auto file = test::ReadFile(job.output);
    EXPECT_TRUE(test::HeaderMatchesLength(file));
    EXPECT_LT(file.size() - 44, test::ReferenceDecode(media, 0).size());
    EXPECT_EQ(0u, (file.size() - 44) % 4);
}

// A stop requested while the job decodes its way to a range's start (here from the start of the
// file, its codec's noise fill allowing no jump) ends the job there, before any sound, as a stop
// and not as a range without sound.
TEST_F(Extraction, StopOnTheWayToTheRangeIsAStop) {
    const std::string media = test::Fixture(
        "positioning-noisefill-90s.wma",
        "-f lavfi -i anoisesrc=d=90:c=pink:r=44100:a=0.3:s=8 -ac 2 -c:a wmav2 -b:a 32k");
    RecordingJob job;
    Prepare(job, media, Out("stopped-early.wav"));
    job.SetMarks(85 * kUnitsPerSecond, 86 * kUnitsPerSecond, 90 * kUnitsPerSecond);
    job.stop.store(true);
    job.Run();
    ASSERT_EQ(1u, job.results.size());
    EXPECT_NE(Severity::kError, job.results[0].severity) << MessageText(job.results[0]);
    EXPECT_TRUE(job.messages.empty()) << job.messages[0].first;
    const auto file = test::ReadFile(job.output);
    EXPECT_TRUE(test::HeaderMatchesLength(file));
    EXPECT_TRUE(test::WavData(file).empty()) << "the way to the range was not given up";
}

TEST_F(Extraction, OutputThatCannotBeOpenedIsReportedWithItsReasonAndNotCreated) {
    const std::string media = test::ShortWmaFixture();
    const struct {
        std::string output;
        std::string reason;
    } cases[] = {
        {Out("missing-folder/out.wav"), "the folder does not exist"},
        {folder_, "it is a folder"},
        {"/dev/null", "it is not a regular file"},
        {"", "the name is empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        RecordingJob job;
        Prepare(job, media, c.output);
        job.Run();
        const decltype(job.messages) expected = {
            {"Can not open " + c.output + "\n" + c.reason, "Error"}};
        EXPECT_EQ(expected, job.messages);
        // The name and the words come apart, for a front end that words them its own way.
        ASSERT_EQ(1u, job.results.size());
        EXPECT_EQ(JobEnd::kCannotOpenOutput, job.results[0].end);
        EXPECT_EQ(c.output, job.results[0].file);
        EXPECT_EQ(c.reason, job.results[0].reason);
        EXPECT_FALSE(job.results[0].soundKept);
        EXPECT_TRUE(fs::is_empty(folder_));
        EXPECT_TRUE(job.progress.empty());
    }
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

TEST_F(Extraction, MediaWithoutSoundIsReportedWithItsReasonAndCreatesNoFile) {
    const struct {
        std::string media;
        std::string reason;
    } cases[] = {
        {test::VideoWithoutSoundFixture(), "it has no audio stream"},
        {"/nonexistent/song.wma", "No such file or directory"},
        {test::Fixture("words.wma", "-f lavfi -i sine=d=0.1 -f s8"), "it is not a media file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.media);
        RecordingJob job;
        job.input = c.media;
        job.output = Out("none.wav");
        job.Run();
        const decltype(job.messages) expected = {
            {"Can not convert " + c.media + "\n" + c.reason, "Error"}};
        EXPECT_EQ(expected, job.messages);
        ASSERT_EQ(1u, job.results.size());
        EXPECT_EQ(c.media, job.results[0].file);
        EXPECT_EQ(c.reason, job.results[0].reason);
        EXPECT_TRUE(fs::is_empty(folder_));
        EXPECT_TRUE(job.progress.empty());
    }
}

TEST_F(Extraction, SizeCeilingEndsAtAWholeFrameAndTellsTheUser) {
    const std::string media = test::WmaFixture(2, 44100, 2, 3.0);
    RecordingJob job;
    Prepare(job, media, Out("ceiling.wav"));
    std::unique_ptr<AudioStream> stream = test::OpenedStream(media);
    ASSERT_TRUE(stream);
    job.maxDataSize = 123457;  // not a multiple of the 4-byte frame
    job.RunOn(*stream);
    const auto file = test::ReadFile(job.output);
    EXPECT_TRUE(test::HeaderMatchesLength(file));
    EXPECT_EQ(123456u, file.size() - 44);
    const auto reference = test::ReferenceDecode(media, 0);
    EXPECT_TRUE(std::equal(file.begin() + 44, file.end(), reference.begin()));
    ASSERT_EQ(1u, job.results.size());
    EXPECT_EQ(JobEnd::kReachedSizeLimit, job.results[0].end);
    EXPECT_EQ(Severity::kWarning, job.results[0].severity);
    EXPECT_EQ(job.output, job.results[0].file);
    const decltype(job.messages) expected = {
        {job.output + " has reached the largest size a WAV file can hold (4 GB). The sound up to "
                      "that point has been saved; the rest was not converted.",
         "Warning"}};
    EXPECT_EQ(expected, job.messages);
}

TEST_F(Extraction, ExistingOutputIsReplacedOnlyWhenAllowed) {
    const std::string media = test::ShortWmaFixture();
    const std::string output = Out("again.wav");
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace);
        RecordingJob job;
        Prepare(job, media, output);
        std::ofstream(output, std::ios::trunc) << std::string(500000, 'x');
        job.replaceOutput = replace;
        job.Run();
        const auto file = test::ReadFile(output);
        if (replace) {
            EXPECT_TRUE(job.messages.empty());
            EXPECT_TRUE(test::HeaderMatchesLength(file));
        } else {
            const decltype(job.messages) expected = {
                {"Can not write " + output + "\na file of that name appeared while it was written",
                 "Error"}};
            EXPECT_EQ(expected, job.messages);
            EXPECT_EQ(500000u, file.size()) << "the file was replaced unasked";
        }
        EXPECT_EQ(1, std::distance(fs::directory_iterator(folder_), fs::directory_iterator()))
            << "a temporary file is left";
    }
}

// A replace happens only when the conversion reaches its end: a job stopped before it keeps the
// old file under its name and its own sound, complete, beside it under a name that says where
// the sound stops. A second stopped job takes the next free name.
TEST_F(Extraction, AStoppedReplaceKeepsTheOldFile) {
    const std::string media = test::WmaFixture(2, 44100, 2, 20.0);
    const auto reference = test::ReferenceDecode(media, 0);
    const std::string output = Out("song.wav");
    std::ofstream(output, std::ios::binary) << std::string(500000, 'o');
    const std::string names[] = {Out("song (stopped at 00h00m00s).wav"),
                                 Out("song (stopped at 00h00m00s) 2.wav")};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        RecordingJob job;
        job.input = media;
        job.output = output;
        const std::optional<MediaTime> probed = ProbeDuration(media);
        ASSERT_TRUE(probed);
        const MediaTime duration = *probed;
        job.SetMarks(0, duration, duration);
        job.replaceOutput = true;
        job.StopAfterReports(3);
        job.Run();
        ASSERT_EQ(1u, job.results.size());
        const JobResult& result = job.results[0];
        EXPECT_EQ(JobEnd::kCompleted, result.end);
        EXPECT_EQ(name, result.keptAs);
        EXPECT_EQ(output, result.oldFile);
        EXPECT_EQ(output + " " + kKeptAsWords + "\n" + name, MessageText(result));
        EXPECT_EQ(std::string(500000, 'o'), [&] {
            const auto old = test::ReadFile(output);
            return std::string(old.begin(), old.end());
        }()) << "the old file was replaced by a fragment";
        const auto file = test::ReadFile(name);
        ASSERT_TRUE(test::HeaderMatchesLength(file));
        const auto data = test::WavData(file);
        EXPECT_EQ(4u * 5000, data.size());
        EXPECT_TRUE(std::equal(data.begin(), data.end(), reference.begin()));
    }
    // A job that reaches its end replaces the file, as asked.
    RecordingJob whole;
    whole.input = media;
    whole.output = output;
    const std::optional<MediaTime> probed = ProbeDuration(media);
    ASSERT_TRUE(probed);
    const MediaTime duration = *probed;
    whole.SetMarks(0, duration, duration);
    whole.replaceOutput = true;
    whole.Run();
    ASSERT_EQ(1u, whole.results.size());
    EXPECT_TRUE(whole.results[0].keptAs.empty());
    EXPECT_TRUE(test::WavData(test::ReadFile(output)) == reference);
}

TEST(StoppedName, SaysWhereTheSoundStopsAndFitsTheFolder) {
    const struct {
        std::string output;
        std::int64_t seconds;
        int attempt;
        std::size_t nameMax;
        std::string name;
    } cases[] = {
        {"/m/song.wav", 444, 1, 255, "/m/song (stopped at 00h07m24s).wav"},
        {"/m/song.WAV", 444, 2, 255, "/m/song (stopped at 00h07m24s) 2.wav"},
        {"song.wav", 0, 1, 255, "song (stopped at 00h00m00s).wav"},
        {"a/take.mp3", 3600 * 123 + 59, 1, 255, "a/take.mp3 (stopped at 123h00m59s).wav"},
        {"a/.wav", 5, 1, 255, "a/.wav (stopped at 00h00m05s).wav"},
        {"x/negative.wav", -3, 1, 255, "x/negative (stopped at 00h00m00s).wav"},
        // Cut to the folder's longest name, never inside a letter ("é" is two bytes).
        {"d/abc\xc3\xa9.wav", 1, 1, 31, "d/abc (stopped at 00h00m01s).wav"},
        {"d/abcd\xc3\xa9.wav", 1, 1, 32, "d/abcd (stopped at 00h00m01s).wav"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        EXPECT_EQ(c.name, StoppedOutputName(c.output, c.seconds, c.attempt, c.nameMax));
    }
    // The source time of the first sample not written: from the stream's first sample, which
    // may play before 0 or after it.
    const struct {
        MediaTime startTime;
        std::int64_t firstIndex;
        std::uint64_t frames;
        std::uint32_t rate;
        std::int64_t second;
    } stops[] = {
        {0, 0, 44100 * 444, 44100, 444}, {0, 44100 * 60, 44099, 44100, 60},
        {1'280'000, 0, 8000, 8000, 1},   {-1'280'000, 0, 8000, 8000, 0},
        {-1'280'000, 0, 0, 8000, 0},     {50'000'000, 0, 0, 0, 5},
    };
    for (const auto& s : stops) {
        EXPECT_EQ(s.second, StopSecond(s.startTime, s.firstIndex, s.frames, s.rate));
    }
}

// Temporary files that killed jobs left are removed by a later job in their folder, but only
// ours, old, unlocked and not links; a running job's own file is locked from the start.
TEST_F(Extraction, LeftoversOfKilledJobsAreRemovedAndLiveOnesKept) {
    const auto make = [this](const std::string& name, bool old) {
        const std::string path = Out(name);
        std::ofstream(path) << "left";
        if (old) {
            const timespec times[2] = {{::time(nullptr) - 7200, 0}, {::time(nullptr) - 7200, 0}};
            ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
        }
        return path;
    };
    const std::string removed = make(".song.wav.k3x9qa.part", true);
    make(".young.wav.abcdef.part", false);
    make(".song.wav.K3X9QA.part", true);  // not our letters
    make(".song.wav.k3x9q.part", true);   // five letters
    make("song.wav.k3x9qa.part", true);   // not hidden
    make(".song.wav.k3x9qa.partial", true);
    const std::string locked = make(".held.wav.000000.part", true);
    const int holder = ::open(locked.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(0, ::flock(holder, LOCK_EX));
    fs::create_directory(Out(".dir.wav.aaaaaa.part"));
    fs::create_symlink(removed, Out(".link.wav.bbbbbb.part"));
    const timespec linkTimes[2] = {{::time(nullptr) - 7200, 0}, {::time(nullptr) - 7200, 0}};
    ::utimensat(AT_FDCWD, Out(".link.wav.bbbbbb.part").c_str(), linkTimes, AT_SYMLINK_NOFOLLOW);

    // A job's own temporary file is locked while the job holds it, however old it looks.
    auto created = WavOutput::Create(Out("live.wav"));
    ASSERT_TRUE(created) << created.reason();
    auto live = std::move(*created);
    const int probe = ::open(live->TemporaryPath().c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_NE(0, ::flock(probe, LOCK_EX | LOCK_NB)) << "a live job's file is not locked";
    ::close(probe);
    const timespec liveTimes[2] = {{::time(nullptr) - 7200, 0}, {::time(nullptr) - 7200, 0}};
    ::utimensat(AT_FDCWD, live->TemporaryPath().c_str(), liveTimes, 0);

    const auto gone = RemoveLeftoverTemporaries(folder_, ::time(nullptr), kLeftoverAge);
    ASSERT_EQ(1u, gone.size());
    EXPECT_EQ(removed, gone[0].path);
    EXPECT_EQ(4u, gone[0].size);
    EXPECT_FALSE(fs::exists(removed));
    EXPECT_TRUE(fs::exists(live->TemporaryPath()));
    EXPECT_TRUE(fs::exists(locked));
    ::close(holder);

    // Once its holder is gone, the next job removes the locked one too, and says so.
    live.reset();
    RecordingJob job;
    Prepare(job, test::ShortWmaFixture(), Out("next.wav"));
    job.Run();
    ASSERT_EQ(1u, job.results.size());
    EXPECT_EQ(std::vector<std::string>{locked}, job.results[0].removedLeftovers);
    EXPECT_FALSE(fs::exists(locked));
    for (const char* kept :
         {".young.wav.abcdef.part", ".song.wav.K3X9QA.part", ".song.wav.k3x9q.part",
          "song.wav.k3x9qa.part", ".song.wav.k3x9qa.partial", ".dir.wav.aaaaaa.part"}) {
        EXPECT_TRUE(fs::exists(Out(kept))) << kept;
    }
    EXPECT_TRUE(fs::is_symlink(Out(".link.wav.bbbbbb.part")));
}

TEST_F(Extraction, TheFileTakesItsNameOnlyWhenComplete) {
    // While the job runs its output is a hidden file beside the final name, which does not
    // exist yet; a stopped job's file takes the name as well.
    const std::string media = test::WmaFixture(2, 44100, 2, 20.0);
    RecordingJob job;
    Prepare(job, media, Out("late.wav"));
    std::vector<std::string> seen;
    job.onProgress = [&](int) {
        if (seen.empty()) {
            EXPECT_FALSE(fs::exists(job.output));
            for (const auto& entry : fs::directory_iterator(folder_)) {
                seen.push_back(entry.path().filename().string());
            }
            job.stop.store(true);
        }
    };
    job.Run();
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ('.', seen[0][0]) << seen[0];
    EXPECT_NE(std::string::npos, seen[0].find("late.wav")) << seen[0];
    EXPECT_TRUE(test::HeaderMatchesLength(test::ReadFile(job.output)));
    EXPECT_FALSE(fs::exists(folder_ + "/" + seen[0]));
}

TEST_F(Extraction, OutputThatAppearsDuringTheJobIsKeptAndTheJobFails) {
    const std::string media = test::WmaFixture(2, 44100, 2, 20.0);
    RecordingJob job;
    Prepare(job, media, Out("raced.wav"));
    bool made = false;
    job.onProgress = [&](int) {
        if (!made) {
            std::ofstream(job.output) << "the other job's file";
            made = true;
        }
    };
    job.Run();
    ASSERT_EQ(1u, job.messages.size());
    EXPECT_EQ("Can not write " + job.output + "\na file of that name appeared while it was written",
              job.messages[0].first);
    std::string kept;
    std::getline(std::ifstream(job.output), kept);
    EXPECT_EQ("the other job's file", kept);
    EXPECT_EQ(1, std::distance(fs::directory_iterator(folder_), fs::directory_iterator()));
}

}  // namespace
}  // namespace kestrova
