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

// A host that changes the media file when the job asks for the marks: the stream is open, the
// output file made, and the move to the start mark comes next.
class ChangingHost : public test::RecordingHost {
  public:
    Change change = Change::kDeleted;
    CutMarks Marks() override {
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
        return RecordingHost::Marks();
    }
};

TEST_F(ChangingInput, FileChangedAfterTheJobOpenedItEndsWithAWholeWav) {
    const std::string source = test::WmaFixture(2, 44100, 2, 6.0);
    MediaTime duration = 0;
    ASSERT_EQ(1, ProbeDuration(source, duration));
    // What the cut file still holds, as the ffmpeg tool decodes it.
    const std::string cut = CopyOf(source, "cut.wma");
    fs::resize_file(cut, 5000);
    const auto cutSound = test::ReferenceDecode(cut, 0);
    ASSERT_FALSE(cutSound.empty());
    struct {
        Change change;
        const char* name;
        MediaTime start;
        std::vector<std::uint8_t> sound;  // what the job writes: the file's sound when it reads it
    } cases[] = {
        {Change::kDeleted, "deleted", 0, {}},
        {Change::kDeleted, "deleted", 30'000'000, {}},
        {Change::kReplacedByWords, "replaced by words", 0, {}},
        {Change::kReplacedByWords, "replaced by words", 30'000'000, {}},
        {Change::kCutToItsHeader, "cut short", 0, cutSound},
        {Change::kCutToItsHeader, "cut short", 30'000'000, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", start mark " + std::to_string(c.start));
        ChangingHost host;
        host.change = c.change;
        host.media = CopyOf(source, "song.wma");
        host.output = Path("out.wav");
        host.marks = {c.start, duration, duration};
        RunConversion(host);
        const auto file = test::ReadFile(host.output);
        EXPECT_EQ("", test::WavProblem(file));
        EXPECT_TRUE(test::WavData(file) == c.sound)
            << test::WavData(file).size() << " bytes written, " << c.sound.size() << " expected";
        EXPECT_TRUE(host.messages.empty());
        EXPECT_EQ((std::vector<std::string>{"Stop", "Convert"}), host.captions);
        EXPECT_EQ(1, host.idle.load());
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
        test::RecordingHost host;
        host.media = CopyOf(source, "song.wma");
        host.output = Path("out.wav");
        MediaTime duration = 0;
        ASSERT_EQ(1, ProbeDuration(host.media, duration));
        host.marks = {0, duration, duration};
        const auto half = fs::file_size(host.media) / 2;
        int buffers = 0;
        host.onProgress = [&](int) {
            if (++buffers == cutAtBuffer) {
                fs::resize_file(host.media, half);
            }
        };
        RunConversion(host);
        const auto file = test::ReadFile(host.output);
        EXPECT_EQ("", test::WavProblem(file));
        const auto data = test::WavData(file);
        EXPECT_GT(data.size(), static_cast<std::size_t>(cutAtBuffer) * 5000);
        EXPECT_LT(data.size(), reference.size());
        EXPECT_TRUE(IsStartOf(data, reference));
        EXPECT_TRUE(host.messages.empty());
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

TEST_F(ChangingInput, FileStillBeingWrittenConvertsWhatIsThere) {
    const std::string source = test::WmaFixture(2, 44100, 2, 6.0);
    const auto reference = test::ReferenceDecode(source, 0);
    for (int run = 0; run < 5; ++run) {
        SCOPED_TRACE(run);
        const std::string media = Path("growing.wma");
        fs::remove(media);
        std::atomic<bool> started{false};
        std::thread writer(WriteSlowly, source, media, std::ref(started));
        while (!started.load()) {
            std::this_thread::yield();
        }
        test::RecordingHost host;
        host.media = media;
        host.output = Path("out.wav");
        MediaTime duration = 0;
        const int probed = ProbeDuration(media, duration);
        host.marks = {0, probed ? duration : 0, probed ? duration : 0};
        const auto start = Clock::now();
        RunConversion(host);
        writer.join();
        EXPECT_LT(Clock::now() - start, test::kCaseBound);
        EXPECT_EQ((std::vector<std::string>{"Stop", "Convert"}), host.captions);
        if (fs::exists(host.output)) {
            const auto file = test::ReadFile(host.output);
            EXPECT_EQ("", test::WavProblem(file));
            // A packet read while it was half written is damaged sound, and decoding goes on
            // behind it, so only the first frame is sure to be the file's own.
            const auto data = test::WavData(file);
            const std::size_t sure = std::min(data.size(), kFrameBytes);
            EXPECT_TRUE(std::equal(data.begin(), data.begin() + static_cast<long>(sure),
                                   reference.begin()));
        }
        EXPECT_TRUE(host.messages.empty());
    }
}

TEST_F(ChangingInput, ToolGoesOnWhenItsInputIsDeletedOrCut) {
    const char* tool = std::getenv("KESTROVA_CLI");
    if (!tool) {
        GTEST_SKIP() << "KESTROVA_CLI is not set (run through ctest)";
    }
    const std::string source = test::WmaFixture(2, 44100, 2, 300.0);
    const auto reference = test::ReferenceDecode(source, 0);
    // The first megabyte of the output reaches the file once the job is well into its loop.
    constexpr std::uintmax_t kWellUnderWay = 1024 * 1024;
    {
        SCOPED_TRACE("deleted: the open file is still read to its end");
        const std::string media = CopyOf(source, "deleted.wma");
        const std::string output = Path("deleted.wav");
        test::BackgroundRun run({tool, "--", media, output});
        ASSERT_TRUE(test::WaitForFileSize(output, kWellUnderWay, test::kCaseBound));
        fs::remove(media);
        EXPECT_EQ(0, run.Wait(test::kCaseBound));
        const auto file = test::ReadFile(output);
        EXPECT_EQ("", test::WavProblem(file));
        EXPECT_TRUE(test::WavData(file) == reference);
    }
    {
        SCOPED_TRACE("cut to a tenth: the sound before the cut");
        const std::string media = CopyOf(source, "cut.wma");
        const std::string output = Path("cut.wav");
        test::BackgroundRun run({tool, "--", media, output});
        ASSERT_TRUE(test::WaitForFileSize(output, kWellUnderWay, test::kCaseBound));
        fs::resize_file(media, fs::file_size(media) / 10);
        EXPECT_EQ(0, run.Wait(test::kCaseBound));
        const auto file = test::ReadFile(output);
        EXPECT_EQ("", test::WavProblem(file));
        const auto data = test::WavData(file);
        EXPECT_LT(data.size(), reference.size());
        EXPECT_TRUE(IsStartOf(data, reference));
    }
    {
        SCOPED_TRACE("still being written");
        const std::string media = Path("growing.wma");
        std::atomic<bool> started{false};
        std::thread writer(WriteSlowly, test::WmaFixture(2, 44100, 2, 6.0), media,
                           std::ref(started));
        while (!started.load()) {
            std::this_thread::yield();
        }
        const std::string output = Path("growing.wav");
        test::BackgroundRun run({tool, "--", media, output});
        const int status = run.Wait(test::kCaseBound);
        writer.join();
        if (status == 0) {
            EXPECT_EQ("", test::WavProblem(test::ReadFile(output)));
        } else {
            EXPECT_EQ(1, status) << "a refusal, not a crash or a hang";
            EXPECT_FALSE(fs::exists(output));
        }
    }
}

}  // namespace
}  // namespace kestrova
