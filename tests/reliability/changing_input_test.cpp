// SPDX-License-Identifier: GPL-2.0-or-later
// A media file that changes under a running job: deleted, replaced, cut short, or still being
// written. The job ends with a whole WAV file of the sound it could read, never a crash.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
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

}  // namespace
}  // namespace kestrova
