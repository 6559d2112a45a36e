// SPDX-License-Identifier: GPL-2.0-or-later
// A media file that changes under a running job: deleted, replaced, cut short, or still being
// written. The job ends with a whole WAV file of the sound it could read, never a crash.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

#include "convert/conversion_job.h"
#include "convert/probe.h"
#include "reliability_support.h"
#include "support/fixtures.h"
#include "support/opened_stream.h"
#include "support/recording_job.h"
#include "support/wav_checks.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using test::kKeptNote;
using Clock = std::chrono::steady_clock;

class ChangingInput : public ::testing::Test {
  protected:
    void SetUp() override { folder_ = test::MakeTempFolder("changing"); }
    void TearDown() override { fs::remove_all(folder_); }
    std::string Path(const std::string& name) const { return folder_ + "/" + name; }
    std::string CopyOf(const std::string& source, const std::string& name) const {
        fs::copy_file(source, Path(name), fs::copy_options::overwrite_existing);
        return Path(name);
    }
    std::string folder_;
};

// What happens to the media file at the moment the job has opened it and its output, before it
// moves to the start mark.
enum class Change { kDeleted, kReplacedByWords, kCutToItsHeader };

// Changes the media file as it happens between the moment the job has opened it and the move
// to the start mark.
void Apply(Change change, const std::string& media) {
    switch (change) {
        case Change::kDeleted:
            fs::remove(media);
            break;
        case Change::kReplacedByWords:
            fs::remove(media);
            std::ofstream(media) << "Only words now.\n";
            break;
        case Change::kCutToItsHeader:
            fs::resize_file(media, 5000);
            break;
    }
}

constexpr const char* kCutShort = "the file was cut short while it was read";

TEST_F(ChangingInput, FileChangedAfterTheJobOpenedItIsReportedWithWhatItHeld) {
    const std::string source = test::WmaFixture(2, 44100, 2, 6.0);
    const std::optional<MediaTime> probed = ProbeDuration(source);
    ASSERT_TRUE(probed);
    const MediaTime duration = *probed;
    // The job reads the file it opened and does not open it again: a name deleted or given to
    // other bytes since does not matter, and the sound is the unchanged file's. A file cut short
    // since the job opened it is a failure before any sound, and no file is made.
    const auto untouched = [&](MediaTime start) {
        test::RecordingJob job;
        job.input = CopyOf(source, "control.wma");
        job.output = Path("control.wav");
        job.SetMarks(start, duration, duration);
        job.Run();
        const auto data = test::WavData(test::ReadFile(job.output));
        fs::remove(job.output);
        return data;
    };
    const std::vector<std::uint8_t> whole = untouched(0);
    const std::vector<std::uint8_t> fromThree = untouched(30'000'000);
    ASSERT_FALSE(whole.empty());
    ASSERT_FALSE(fromThree.empty());
    const std::string song = Path("song.wma");
    struct {
        Change change;
        const char* name;
        MediaTime start;
        std::string message;              // none: the job completes
        std::vector<std::uint8_t> sound;  // the file's data; no file when empty
        bool startOnly = false;           // the file's data is a start of `sound`, not all
    } cases[] = {
        {Change::kDeleted, "deleted", 0, "", whole},
        {Change::kDeleted, "deleted", 30'000'000, "", fromThree},
        {Change::kReplacedByWords, "replaced by words", 0, "", whole},
        {Change::kReplacedByWords, "replaced by words", 30'000'000, "", fromThree},
        // From the start the job decodes what it had read of the file before the cut, keeps it,
        // and fails at the cut; from a mark it sees the cut on its way there, before a sample.
        {Change::kCutToItsHeader, "cut short", 0,
         "Can not read " + song + "\n" + kCutShort + test::kKeptNote, whole, true},
        {Change::kCutToItsHeader,
         "cut short",
         30'000'000,
         "Can not convert " + song + "\n" + kCutShort,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", start mark " + std::to_string(c.start));
        test::RecordingJob job;
        job.input = CopyOf(source, "song.wma");
        job.output = Path("out.wav");
        job.SetMarks(c.start, duration, duration);
        // The job opens the stream, then the file changes, then the job makes its output and
        // moves to the start mark.
        std::unique_ptr<AudioStream> stream = test::OpenedStream(job.input);
        ASSERT_TRUE(stream);
        Apply(c.change, job.input);
        job.RunOn(*stream);
        stream.reset();
        decltype(job.messages) message;
        if (!c.message.empty()) {
            message = {{c.message, "Error"}};
        }
        EXPECT_EQ(message, job.messages);
        EXPECT_EQ(!c.sound.empty(), fs::exists(job.output));
        if (fs::exists(job.output)) {
            const auto file = test::ReadFile(job.output);
            EXPECT_EQ("", test::WavProblem(file));
            const auto data = test::WavData(file);
            // Where the data ends early the decoder gives out the tail that the next frame
            // would have overlapped: its last codec frame (2048 samples of 16-bit stereo).
            constexpr std::size_t kLastFrame = 2048 * 4;
            const bool expected =
                c.startOnly ? data.size() > kLastFrame && data.size() < c.sound.size() &&
                                  std::equal(data.begin(), data.end() - kLastFrame, c.sound.begin())
                            : data == c.sound;
            EXPECT_TRUE(expected) << data.size() << " bytes written, " << c.sound.size()
                                  << " expected";
        }
        EXPECT_EQ(std::vector<std::string>{}, test::TemporaryFilesOf(job.output));
        EXPECT_EQ(1u, job.results.size());
        fs::remove(job.output);
    }
}

// The bytes of one codec frame of the WMA fixtures: 2048 samples of 16-bit stereo.
constexpr std::size_t kFrameBytes = 2048 * 4;

// Success when `data` is the start of `reference` but for its last codec frame: where the file
// ends, the decoder gives out the tail that the next frame would have overlapped.
::testing::AssertionResult IsStartOf(const std::vector<std::uint8_t>& data,
                                     const std::vector<std::uint8_t>& reference) {
    const auto differ = std::mismatch(data.begin(), data.end(), reference.begin(), reference.end());
    const auto same = static_cast<std::size_t>(differ.first - data.begin());
    if (same + kFrameBytes >= data.size()) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << data.size() << " bytes differ from the reference's "
                                         << reference.size() << " at byte " << same;
}

TEST_F(ChangingInput, FileCutShortWhileConvertedKeepsTheSoundBeforeTheCut) {
    const std::string source = test::WmaFixture(2, 44100, 2, 6.0);
    const auto reference = test::ReferenceDecode(source, 0);
    for (int cutAtBuffer : {1, 20, 100}) {
        SCOPED_TRACE(cutAtBuffer);
        test::RecordingJob job;
        job.input = CopyOf(source, "song.wma");
        job.output = Path("out.wav");
        const std::optional<MediaTime> probed = ProbeDuration(job.input);
        ASSERT_TRUE(probed);
        const MediaTime duration = *probed;
        job.SetMarks(0, duration, duration);
        const auto half = fs::file_size(job.input) / 2;
        int buffers = 0;
        job.onProgress = [&](int) {
            if (++buffers == cutAtBuffer) {
                fs::resize_file(job.input, half);
            }
        };
        job.Run();
        const auto file = test::ReadFile(job.output);
        EXPECT_EQ("", test::WavProblem(file));
        const auto data = test::WavData(file);
        EXPECT_GT(data.size(), static_cast<std::size_t>(cutAtBuffer) * 5000);
        EXPECT_LT(data.size(), reference.size());
        EXPECT_TRUE(IsStartOf(data, reference));
        const decltype(job.messages) message = {
            {"Can not read " + job.input + "\n" + kCutShort + kKeptNote, "Error"}};
        EXPECT_EQ(message, job.messages);
        EXPECT_EQ(std::vector<std::string>{}, test::TemporaryFilesOf(job.output));
        fs::remove(job.output);
    }
}

// Writes `source` to `path` as a slow writer does: the header and a little more first, then the
// rest in small pieces. `started` is set once the first part is there.
void WriteSlowly(const std::string& source, const std::string& path, std::atomic<bool>& started) {
    const auto bytes = test::ReadFile(source);
    std::ofstream out(path, std::ios::binary);
    constexpr std::size_t kFirst = 12'000;
    constexpr std::size_t kPiece = 2'000;
    out.write(reinterpret_cast<const char*>(bytes.data()), kFirst);
    out.flush();
    started.store(true);
    for (std::size_t at = kFirst; at < bytes.size(); at += kPiece) {
        const std::size_t n = std::min(kPiece, bytes.size() - at);
        out.write(reinterpret_cast<const char*>(bytes.data() + at), static_cast<long>(n));
        out.flush();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

TEST_F(ChangingInput, FileStillBeingWrittenIsReportedWithWhatWasThere) {
    const std::string source = test::WmaFixture(2, 44100, 2, 6.0);
    const auto reference = test::ReferenceDecode(source, 0);
    int failures = 0;
    int resting = 0;
    for (int run = 0; run < 5; ++run) {
        SCOPED_TRACE(run);
        const std::string media = Path("growing.wma");
        fs::remove(media);
        std::atomic<bool> started{false};
        std::thread writer(WriteSlowly, source, media, std::ref(started));
        while (!started.load()) {
            std::this_thread::yield();
        }
        test::RecordingJob job;
        job.input = media;
        job.output = Path("out.wav");
        const MediaTime duration = ProbeDuration(media).value_or(0);
        job.SetMarks(0, duration, duration);
        const auto start = Clock::now();
        job.Run();
        writer.join();
        EXPECT_LT(Clock::now() - start, test::kCaseBound);
        EXPECT_EQ(1u, job.results.size());
        // The file has grown since the job opened it: a failure, seen at the latest when the job
        // reaches the end of the data so far. Seen before a sample was decoded nothing is kept;
        // seen later, the sound before it is (all of it when the writer was quick). A writer that
        // rests from the job's open to the end of its reading leaves a file that did not change
        // while it was read: it is converted as it was, like any file cut short, without a word
        // (its last packet may be half written, so only the first frame is sure); a writer done
        // before the open gives the whole sound.
        const auto file = test::ReadFile(job.output);
        const auto data = test::WavData(file);
        if (job.messages.empty()) {
            EXPECT_EQ("", test::WavProblem(file));
            EXPECT_GE(data.size(), std::min(reference.size(), kFrameBytes));
            EXPECT_TRUE(std::equal(
                data.begin(), data.begin() + static_cast<long>(std::min(data.size(), kFrameBytes)),
                reference.begin()));
            resting += data != reference;
        } else if (!fs::exists(job.output)) {
            const decltype(job.messages) message = {
                {"Can not convert " + media + "\nthe file was changed while it was read", "Error"}};
            EXPECT_EQ(message, job.messages);
            ++failures;
        } else {
            EXPECT_EQ("", test::WavProblem(file));
            const decltype(job.messages) message = {
                {"Can not read " + media + "\nthe file was changed while it was read" + kKeptNote,
                 "Error"}};
            EXPECT_EQ(message, job.messages);
            // What was read before the change was seen: all of it when the writer was quick.
            EXPECT_LE(data.size(), reference.size());
            // A packet read while it was half written is damaged sound, and decoding goes on
            // behind it, so only the first frame is sure to be the file's own.
            EXPECT_GE(data.size(), kFrameBytes);
            const std::size_t sure = std::min(data.size(), kFrameBytes);
            EXPECT_TRUE(std::equal(data.begin(), data.begin() + static_cast<long>(sure),
                                   reference.begin()));
            ++failures;
        }
        EXPECT_EQ(std::vector<std::string>{}, test::TemporaryFilesOf(job.output));
        fs::remove(job.output);
    }
    std::cout << "[ figures ] growing input | runs 5 | changes reported " << failures
              << " | converted as found while the writer rested " << resting << "\n";
}

TEST_F(ChangingInput, ToolGoesOnWhenItsInputIsDeletedAndReportsACut) {
    const char* tool = std::getenv("KESTROVA_CLI");
    if (!tool) {
        GTEST_SKIP() << "KESTROVA_CLI is not set (run through ctest)";
    }
    const std::string source = test::WmaFixture(2, 44100, 2, 300.0);
    const auto reference = test::ReferenceDecode(source, 0);
    // The first megabyte of the output reaches its temporary file once the job is well into its
    // loop.
    constexpr std::uintmax_t kWellUnderWay = 1024 * 1024;
    {
        SCOPED_TRACE("deleted: the open file is still read to its end");
        const std::string media = CopyOf(source, "deleted.wma");
        const std::string output = Path("deleted.wav");
        test::BackgroundRun run({tool, "--", media, output});
        ASSERT_NE("", test::WaitForTemporaryFile(output, kWellUnderWay, test::kCaseBound));
        fs::remove(media);
        std::string err;
        EXPECT_EQ(0, run.Wait(test::kCaseBound, &err));
        EXPECT_EQ("", err);
        const auto file = test::ReadFile(output);
        EXPECT_EQ("", test::WavProblem(file));
        EXPECT_TRUE(test::WavData(file) == reference);
        EXPECT_EQ(std::vector<std::string>{}, test::TemporaryFilesOf(output));
    }
    {
        SCOPED_TRACE("cut to a tenth: a read failure, the sound before the cut kept");
        const std::string media = CopyOf(source, "cut.wma");
        const std::string output = Path("cut.wav");
        test::BackgroundRun run({tool, "--", media, output});
        ASSERT_NE("", test::WaitForTemporaryFile(output, kWellUnderWay, test::kCaseBound));
        fs::resize_file(media, fs::file_size(media) / 10);
        std::string err;
        EXPECT_EQ(1, run.Wait(test::kCaseBound, &err));
        EXPECT_EQ("kestrova-convert: cannot read '" + media + "': " + kCutShort + kKeptNote + "\n",
                  err);
        const auto file = test::ReadFile(output);
        EXPECT_EQ("", test::WavProblem(file));
        const auto data = test::WavData(file);
        EXPECT_GE(data.size() + 44 + kFrameBytes, kWellUnderWay);
        EXPECT_LT(data.size(), reference.size());
        EXPECT_TRUE(IsStartOf(data, reference));
        EXPECT_EQ(std::vector<std::string>{}, test::TemporaryFilesOf(output));
    }
    {
        SCOPED_TRACE("still being written");
        const std::string media = Path("growing.wma");
        const std::string whole = test::WmaFixture(2, 44100, 2, 6.0);
        const auto wholeSound = test::ReferenceDecode(whole, 0);
        std::atomic<bool> started{false};
        std::thread writer(WriteSlowly, whole, media, std::ref(started));
        while (!started.load()) {
            std::this_thread::yield();
        }
        const std::string output = Path("growing.wav");
        test::BackgroundRun run({tool, "--", media, output});
        std::string err;
        const int status = run.Wait(test::kCaseBound, &err);
        writer.join();
        const auto file = test::ReadFile(output);
        if (status == 0) {
            // The writer was done before the job read the end.
            EXPECT_EQ("", err);
            EXPECT_TRUE(test::WavData(file) == wholeSound);
        } else {
            EXPECT_EQ(1, status) << "a failure said, not a crash or a hang";
            EXPECT_EQ("kestrova-convert: cannot read '" + media + "'" +
                          ": the file was changed while it was read" + kKeptNote + "\n",
                      err);
            // What it read before it saw the change, which may be all of it when the writer
            // was quick.
            const auto data = test::WavData(file);
            EXPECT_LE(data.size(), wholeSound.size());
            EXPECT_TRUE(IsStartOf(data, wholeSound));
        }
        EXPECT_EQ("", test::WavProblem(file));
        EXPECT_EQ(std::vector<std::string>{}, test::TemporaryFilesOf(output));
    }
}

}  // namespace
}  // namespace kestrova
