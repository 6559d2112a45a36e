// SPDX-License-Identifier: GPL-2.0-or-later
// Faults around a running job: the disk filling up at any point, the output folder removed, an
// output path that cannot be a file, and stop requests at any buffer and at any moment. Every
// file is accounted for: a complete WAV of what was written, or the data so far with the
// documented message.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <thread>

#include "conversion_job.h"
#include "fixtures.h"
#include "probe.h"
#include "recording_host.h"
#include "reliability_support.h"
#include "wav_checks.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

class Faults : public ::testing::Test {
  protected:
    void SetUp() override { folder_ = test::MakeTempFolder("faults"); }
    void TearDown() override { fs::remove_all(folder_); }
    std::string Path(const std::string& name) const { return folder_ + "/" + name; }
    // The names in the test's folder, sorted.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string folder_;
};

// The file a complete job writes for `reference`: the header with its sizes, then the sound.
std::vector<std::uint8_t> TemplateThen(const std::vector<std::uint8_t>& reference) {
    std::vector<std::uint8_t> bytes(kWavHeaderSize + reference.size());
    std::copy(kWavHeaderTemplate.begin(), kWavHeaderTemplate.end(), bytes.begin());
    std::copy(reference.begin(), reference.end(), bytes.begin() + kWavHeaderSize);
    return bytes;
}

// Limits the size of the files the process writes; the size signal is ignored, so that the
// write itself fails as it does on a full disk.
std::function<bool()> FileSizeLimit(std::uint64_t bytes) {
    return [bytes] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{bytes, bytes};
        return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    };
}

TEST_F(Faults, DiskFullAtAnyPointKeepsTheDataSoFarAndSaysSo) {
    const std::string media = test::WmaFixture(2, 44100, 2, 6.0);
    const auto reference = test::ReferenceDecode(media, 0);
    const std::uint64_t whole = 44 + reference.size();
    // Inside the header, just after it, inside the first buffer, at the stdio block (1 MiB) that
    // fails during the loop, past it (the failure comes at the completion), and at the end.
    const std::uint64_t limits[] = {0,         1,         20,          43,
                                    44,        45,        4999,        5044,
                                    100'000,   1'048'575, 1 << 20,     (1 << 20) + 7,
                                    whole - 1, whole,     whole + 4096};
    test::Tally tally;
    for (std::uint64_t limit : limits) {
        SCOPED_TRACE("file size limit " + std::to_string(limit));
        const std::string output = Path("full.wav");
        fs::remove(output);
        test::EngineRun run;
        const auto outcome =
            test::RunEngineInChild(media, output, test::kCaseBound, run, FileSizeLimit(limit));
        ASSERT_TRUE(outcome.ExitedWith(0)) << outcome.Describe();
        const auto file = test::ReadFile(output);
        bool ok = run.captions == std::vector<std::string>{"Stop", "Convert"} &&
                  run.lastProgress == 0 && run.idle == 1;
        if (limit >= whole) {
            EXPECT_TRUE(run.messages.empty());
            EXPECT_EQ("", test::WavProblem(file));
            EXPECT_TRUE(test::WavData(file) == reference);
            ok = ok && run.messages.empty() && test::WavData(file) == reference;
        } else {
            // The bytes up to the limit, as a complete job would have written them before
            // patching its header; the header keeps the template's sizes.
            const auto expected = TemplateThen(reference);
            EXPECT_EQ(limit, file.size());
            const bool same =
                file.size() == limit && std::equal(file.begin(), file.end(), expected.begin());
            EXPECT_TRUE(same);
            const decltype(run.messages) message = {{"Can not write " + output, "Error"}};
            EXPECT_EQ(message, run.messages);
            ok = ok && same && run.messages == message;
        }
        EXPECT_TRUE(ok);
        tally.Count(limit >= whole ? "room enough" : "disk full", ok);
    }
    {
        SCOPED_TRACE("/dev/full");
        test::EngineRun run;
        const auto outcome = test::RunEngineInChild(media, "/dev/full", test::kCaseBound, run);
        ASSERT_TRUE(outcome.ExitedWith(0)) << outcome.Describe();
        const decltype(run.messages) message = {{"Can not write /dev/full", "Error"}};
        EXPECT_EQ(message, run.messages);
        tally.Count("no space (/dev/full)", run.messages == message);
    }
    EXPECT_EQ((std::vector<std::string>{"full.wav"}), Names());
    std::cout << tally.Lines("disk full, job");
}

TEST_F(Faults, ToolOnAFullDiskExitsWithTheMessage) {
    const char* tool = std::getenv("KESTROVA_CLI");
    if (!tool) {
        GTEST_SKIP() << "KESTROVA_CLI is not set (run through ctest)";
    }
    const std::string media = test::WmaFixture(2, 44100, 2, 6.0);
    const auto reference = test::ReferenceDecode(media, 0);
    const std::uint64_t whole = 44 + reference.size();
    test::Tally tally;
    for (std::uint64_t limit : {std::uint64_t{0}, std::uint64_t{30}, std::uint64_t{70'000},
                                std::uint64_t{(1 << 20) + 7}, whole}) {
        SCOPED_TRACE("file size limit " + std::to_string(limit));
        const std::string output = Path("full.wav");
        fs::remove(output);
        const auto outcome = test::RunInChild(
            [&](std::FILE* report) {
                if (!FileSizeLimit(limit)()) {
                    return 3;
                }
                std::string err;
                const int status =
                    test::RunCommand(test::ShellQuote(tool) + " " + test::ShellQuote(media) + " " +
                                         test::ShellQuote(output) + " 2>&1",
                                     &err);
                std::fputs(err.c_str(), report);
                return status;
            },
            test::kCaseBound);
        const auto file = test::ReadFile(output);
        bool ok = false;
        if (limit >= whole) {
            EXPECT_TRUE(outcome.ExitedWith(0)) << outcome.Describe() << outcome.report;
            ok = outcome.ExitedWith(0) && test::WavData(file) == reference;
        } else {
            EXPECT_TRUE(outcome.ExitedWith(1)) << outcome.Describe();
            EXPECT_EQ("kestrova-convert: Can not write " + output + "\n", outcome.report);
            const auto expected = TemplateThen(reference);
            EXPECT_EQ(limit, file.size());
            ok = outcome.ExitedWith(1) &&
                 outcome.report == "kestrova-convert: Can not write " + output + "\n" &&
                 file.size() == limit && std::equal(file.begin(), file.end(), expected.begin());
        }
        EXPECT_TRUE(ok);
        tally.Count(limit >= whole ? "room enough" : "disk full", ok);
    }
    std::string err;
    EXPECT_EQ(1, test::RunCommand(test::ShellQuote(tool) + " --force " + test::ShellQuote(media) +
                                      " /dev/full 2>&1",
                                  &err));
    EXPECT_EQ("kestrova-convert: Can not write /dev/full\n", err);
    tally.Count("no space (/dev/full)", err == "kestrova-convert: Can not write /dev/full\n");
    std::cout << tally.Lines("disk full, command line");
}

TEST_F(Faults, OutputThatCannotBeAFileIsReportedAndNothingIsMade) {
    const std::string media = test::ShortWmaFixture();
    const std::string words = Path("words.txt");
    std::FILE* f = std::fopen(words.c_str(), "w");
    std::fputs("text", f);
    std::fclose(f);
    fs::create_directory(Path("folder.wav"));
    const std::string outputs[] = {
        Path("folder.wav"),                      // a folder
        Path("new.wav/"),                        // a name ending as a folder does
        Path("missing/out.wav"),                 // in a folder that does not exist
        words + "/out.wav",                      // below a file
        "",                                      // no name at all
        Path(std::string(300, 'n') + ".wav"),    // a name longer than the system allows
        "/" + std::string(kMaxPathLength, 'p'),  // a path longer than the system allows
    };
    test::Tally tally;
    for (const auto& output : outputs) {
        SCOPED_TRACE(output.substr(0, 120));
        test::RecordingHost host;
        host.media = media;
        host.output = output;
        MediaTime duration = 0;
        ASSERT_EQ(1, ProbeDuration(media, duration));
        host.marks = {0, duration, duration};
        RunConversion(host);
        const decltype(host.messages) message = {{"Can not open " + output, "Error"}};
        EXPECT_EQ(message, host.messages);
        EXPECT_EQ((std::vector<std::string>{"Stop", "Convert"}), host.captions);
        tally.Count("output that cannot be a file", host.messages == message);
    }
    // Nothing new: the words and the folder, still empty.
    EXPECT_EQ((std::vector<std::string>{"folder.wav", "words.txt"}), Names());
    EXPECT_TRUE(fs::is_empty(Path("folder.wav")));
    std::cout << tally.Lines("output path, job");
}

TEST_F(Faults, OutputFolderRemovedDuringTheJob) {
    const std::string media = test::WmaFixture(2, 44100, 2, 6.0);
    test::Tally tally;
    for (bool madeAgain : {false, true}) {
        for (int atBuffer : {1, 30, 150}) {
            SCOPED_TRACE(std::to_string(atBuffer) + (madeAgain ? ", made again" : ""));
            const std::string outFolder = Path("out");
            fs::create_directory(outFolder);
            test::RecordingHost host;
            host.media = media;
            host.output = outFolder + "/song.wav";
            MediaTime duration = 0;
            ASSERT_EQ(1, ProbeDuration(media, duration));
            host.marks = {0, duration, duration};
            int buffers = 0;
            host.onProgress = [&](int) {
                if (++buffers == atBuffer) {
                    fs::remove_all(outFolder);
                    if (madeAgain) {
                        fs::create_directory(outFolder);
                    }
                }
            };
            const auto start = Clock::now();
            RunConversion(host);
            EXPECT_LT(Clock::now() - start, test::kCaseBound);
            // The job wrote its whole file, which went with the folder; it puts nothing back.
            EXPECT_TRUE(host.messages.empty());
            EXPECT_EQ((std::vector<std::string>{"Stop", "Convert"}), host.captions);
            EXPECT_EQ(0, host.progress.back());
            EXPECT_GT(buffers, atBuffer);
            EXPECT_FALSE(fs::exists(host.output));
            EXPECT_EQ(madeAgain, fs::exists(outFolder));
            tally.Count("output folder removed", !fs::exists(host.output) && host.messages.empty());
            fs::remove_all(outFolder);
        }
    }
    EXPECT_TRUE(Names().empty());
    std::cout << tally.Lines("output folder removed, job");
}

TEST_F(Faults, ToolSaysSoWhenItsOutputFolderIsRemoved) {
    const char* tool = std::getenv("KESTROVA_CLI");
    if (!tool) {
        GTEST_SKIP() << "KESTROVA_CLI is not set (run through ctest)";
    }
    const std::string media = test::WmaFixture(2, 44100, 2, 300.0);
    const std::string outFolder = Path("out");
    fs::create_directory(outFolder);
    const std::string output = outFolder + "/song.wav";
    test::BackgroundRun run({tool, media, output});
    ASSERT_TRUE(test::WaitForFileSize(output, 1 << 20, test::kCaseBound));
    fs::remove_all(outFolder);
    std::string err;
    EXPECT_EQ(1, run.Wait(test::kCaseBound, &err));
    EXPECT_EQ("kestrova-convert: '" + output + "' was removed while it was being written\n", err);
    EXPECT_TRUE(Names().empty());
}

// The byte offset in a whole-stream decode of the first sample at or after `mark`.
std::size_t OffsetOfMark(MediaTime mark, MediaTime startTime, const WaveFormat& format) {
    const MediaTime offset = mark - startTime;
    if (offset <= 0) {
        return 0;
    }
    const auto sample = static_cast<std::size_t>(
        (offset * static_cast<std::int64_t>(format.nSamplesPerSec) + kUnitsPerSecond - 1) /
        kUnitsPerSecond);
    return sample * format.nBlockAlign;
}

// A source for the stop tests, with what the job writes for it from the start of the stream.
struct StopSource {
    std::string path;
    std::vector<std::uint8_t> reference;
    WaveFormat format;
    MediaTime startTime = 0;
    MediaTime duration = 0;
};

StopSource StopSourceOf(const std::string& path, const std::string& rawFormat) {
    StopSource s;
    s.path = path;
    std::unique_ptr<AudioStream> stream;
    EXPECT_EQ(S_OK, AudioStream::Open(path, stream));
    s.format = stream->Format();
    s.startTime = stream->StartTime();
    s.reference = test::ReferenceDecode(path, stream->StreamIndex(), rawFormat);
    EXPECT_EQ(1, ProbeDuration(path, s.duration));
    return s;
}

std::vector<StopSource> StopSources() {
    return {
        StopSourceOf(test::WmaFixture(2, 44100, 2, 6.0), "s16le"),
        StopSourceOf(test::WmaFixture(1, 22050, 1, 2.0), "s16le"),
        StopSourceOf(test::Fixture("noise-24bit.flac",
                                   "-f lavfi -i anoisesrc=d=2:c=white:r=48000:a=0.5:s=11 -ac 2 "
                                   "-c:a flac -sample_fmt s32 -bits_per_raw_sample 24"),
                     "s24le"),
    };
}

TEST_F(Faults, StopRequestAtAnyBufferLeavesExactlyTheBuffersWritten) {
    const auto sources = StopSources();
    std::mt19937 random(424242);
    constexpr int kRuns = 300;
    test::Tally tally;
    std::vector<std::string> kept;
    for (int run = 0; run < kRuns; ++run) {
        const StopSource& s = sources[random() % sources.size()];
        const std::size_t buffer = kJobBufferSize / s.format.nBlockAlign * s.format.nBlockAlign;
        // Half of the runs start at a mark in the first half of the sound.
        const MediaTime start =
            random() % 2
                ? 0
                : s.startTime +
                      static_cast<MediaTime>(random() % static_cast<unsigned>(s.duration / 2));
        const std::size_t at = OffsetOfMark(start, s.startTime, s.format);
        const std::size_t buffersLeft = (s.reference.size() - at) / buffer;
        ASSERT_GT(buffersLeft, 2u);
        const int stopAfter = 1 + static_cast<int>(random() % (buffersLeft - 2));
        SCOPED_TRACE(s.path + ", start " + std::to_string(start) + ", stop after buffer " +
                     std::to_string(stopAfter));
        test::RecordingHost host;
        host.media = s.path;
        host.output = Path("stop-" + std::to_string(run) + ".wav");
        host.marks = {start, s.duration, s.duration};
        int seen = 0;
        host.onProgress = [&](int) {
            if (++seen == stopAfter) {
                host.idle.store(1);
            }
        };
        RunConversion(host);
        const auto file = test::ReadFile(host.output);
        const auto data = test::WavData(file);
        // The buffer in flight when the stop was seen is written too.
        const bool ok =
            test::WavProblem(file).empty() && data.size() == (stopAfter + 1) * buffer &&
            std::equal(data.begin(), data.end(), s.reference.begin() + static_cast<long>(at)) &&
            host.messages.empty() && host.progress.back() == 0 && host.idle.load() == 1;
        EXPECT_TRUE(ok) << data.size() << " bytes";
        tally.Count("stop at a random buffer", ok);
        // Every tenth file goes to the independent reader; the rest make room.
        if (run % 10 == 0) {
            kept.push_back(host.output);
        } else {
            fs::remove(host.output);
        }
    }
    for (const auto& info : test::ReadWavsIndependently(kept)) {
        EXPECT_TRUE(info.has_value());
    }
    std::cout << tally.Lines("stop requests");
}

TEST_F(Faults, StopFromTheWindowsThreadAtAnyMomentLeavesAWholeFile) {
    const auto sources = StopSources();
    const StopSource& s = sources[0];
    std::mt19937 random(777);
    test::Tally tally;
    for (int run = 0; run < 40; ++run) {
        const auto delay = std::chrono::microseconds(random() % 60'000);
        SCOPED_TRACE("stop after " + std::to_string(delay.count()) + " us");
        test::RecordingHost host;
        host.media = s.path;
        host.output = Path("stop.wav");
        host.marks = {0, s.duration, s.duration};
        std::atomic<bool> begun{false};
        std::thread worker([&] {
            begun.store(true);
            RunConversion(host);
        });
        while (!begun.load()) {
            std::this_thread::yield();
        }
        std::this_thread::sleep_for(delay);
        host.idle.store(1);
        worker.join();
        const auto file = test::ReadFile(host.output);
        const auto data = test::WavData(file);
        // Whole buffers, unless the job reached the end before the stop.
        const bool ok = test::WavProblem(file).empty() &&
                        (data.size() % kJobBufferSize == 0 || data.size() == s.reference.size()) &&
                        data.size() <= s.reference.size() &&
                        std::equal(data.begin(), data.end(), s.reference.begin()) &&
                        host.messages.empty();
        EXPECT_TRUE(ok) << data.size() << " bytes";
        tally.Count("stop at a random moment", ok);
    }
    std::cout << tally.Lines("stop requests");
}

}  // namespace
}  // namespace kestrova
