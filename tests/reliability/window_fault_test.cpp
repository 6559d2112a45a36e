// SPDX-License-Identifier: GPL-2.0-or-later
// Faults around the window's jobs: the disk filling up, the output folder removed, an output
// that is a folder, and many jobs in one window (stops and closes of the window at random
// moments: window_stop_stress_test). Every file is accounted for: complete and playable, or the
// data so far with the box that says so.
#include <signal.h>
#include <sys/resource.h>

#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "convert/conversion_job.h"
#include "reliability_support.h"
#include "soak.h"
#include "support/fixtures.h"
#include "support/wav_checks.h"
#include "ui/main_window.h"
#include "ui/resource.h"
#include "ui/window_test_support.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using test::kKeptNote;
using test::TemporaryLeftIn;

class WindowFaults : public test::WindowTest {};

// The limit on the size of the files this process writes, for as long as it lives; the size
// signal is ignored meanwhile, so that the write itself fails as on a full disk.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{bytes, saved_.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        ::signal(SIGXFSZ, previous_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit saved_{};
    sighandler_t previous_ = SIG_DFL;
};

TEST_F(WindowFaults, DiskFullDuringAJobCompletesTheFileOverTheWholeFramesAndSaysSo) {
    const std::string media = test::WmaFixture(2, 44100, 2, 6.0);
    const auto reference = test::ReferenceDecode(media, 0);
    constexpr std::size_t kFrameSize = 2 * 2;  // 16-bit stereo
    const std::string reason = "the file has reached the largest size allowed here";
    test::Tally tally;
    // In the header (nothing can be kept), in the first write of the sound, and in a later one
    // with a part of a frame on the disk, all before the end of the sound.
    for (rlim_t limit : {rlim_t{30}, rlim_t{100'000}, rlim_t{(1 << 20) + 7}}) {
        SCOPED_TRACE(limit);
        ASSERT_LT(limit, kWavHeaderSize + reference.size());
        const std::string out = Out("full-" + std::to_string(limit) + ".wav");
        auto window = Ready(media, out);
        dialogs_->Clear();
        {
            FileSizeLimit full(limit);
            window->Button(IDC_CONVERT)->click();
            ASSERT_TRUE(test::WaitUntilEnded(*window));
        }
        ASSERT_EQ(1u, dialogs_->boxes().size());
        const BoxRequest& box = dialogs_->boxes()[0];
        EXPECT_EQ("Error", box.caption);
        EXPECT_EQ(nullptr, box.owner);
        bool same = false;
        if (limit < kWavHeaderSize) {
            EXPECT_EQ(QString::fromStdString("Can not write " + out + "\n" + reason), box.text);
            EXPECT_FALSE(fs::exists(out)) << "no header reached the disk: nothing is kept";
            same = !fs::exists(out);
        } else {
            EXPECT_EQ(QString::fromStdString("Can not write " + out + "\n" + reason + kKeptNote),
                      box.text);
            // The whole frames that reached the disk, under a header that states them.
            const std::size_t data = (limit - kWavHeaderSize) / kFrameSize * kFrameSize;
            const auto file = test::ReadFile(out);
            EXPECT_EQ(kWavHeaderSize + data, file.size());
            EXPECT_EQ("", test::WavProblem(file));
            const auto sound = test::WavData(file);
            same = file.size() == kWavHeaderSize + data && test::WavProblem(file).empty() &&
                   sound.size() == data &&
                   std::equal(sound.begin(), sound.end(), reference.begin());
            EXPECT_TRUE(same) << "the file holds the start of the sound";
        }
        EXPECT_EQ("", TemporaryLeftIn(OutputFolder()));
        EXPECT_TRUE(Idle(*window));
        tally.Count("disk full", same && Idle(*window) && dialogs_->boxes().size() == 1);
    }
    std::cout << tally.Lines("window faults");
}

TEST_F(WindowFaults, OutputFolderRemovedDuringAJobIsReported) {
    const std::string folder = Out("removed");
    fs::create_directory(folder);
    const std::string out = folder + "/song.wav";
    auto window = Ready(test::LongMedia(), out);
    dialogs_->Clear();
    window->Button(IDC_CONVERT)->click();
    ASSERT_TRUE(test::WaitUntilRunning(*window));
    fs::remove_all(folder);
    ASSERT_TRUE(test::WaitUntilEnded(*window));
    // The completed file cannot take its name in a folder that is gone: the box says so, and
    // nothing is made again.
    ASSERT_EQ(1u, dialogs_->boxes().size());
    const BoxRequest& box = dialogs_->boxes()[0];
    EXPECT_EQ(QString::fromStdString("Can not write " + out + "\nthe folder does not exist"),
              box.text);
    EXPECT_EQ("Error", box.caption);
    EXPECT_EQ(nullptr, box.owner);
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ("", TemporaryLeftIn(OutputFolder()));
    EXPECT_TRUE(Idle(*window));
}

TEST_F(WindowFaults, OutputThatIsAFolderIsReportedAndTheFolderKept) {
    const std::string folder = Out("folder.wav");
    fs::create_directory(folder);
    std::ofstream(folder + "/keep.txt") << "keep me";
    auto window = Ready(test::WmaFixture(2, 44100, 2, 3.0), folder);
    dialogs_->Clear();
    // Should the folder be taken for an existing file, the replace question gets a Yes.
    dialogs_->QueueBoxAnswer(IDYES);
    window->Button(IDC_CONVERT)->click();
    ASSERT_TRUE(test::WaitUntilEnded(*window));
    ASSERT_FALSE(dialogs_->boxes().empty());
    const BoxRequest& last = dialogs_->boxes().back();
    EXPECT_EQ(QString::fromStdString("Can not open " + folder + "\nit is a folder"), last.text);
    EXPECT_EQ("Error", last.caption);
    EXPECT_EQ(nullptr, last.owner);
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_TRUE(fs::exists(folder + "/keep.txt"));
    EXPECT_EQ((std::vector<fs::path>{folder + "/keep.txt"}),
              std::vector<fs::path>(fs::directory_iterator(folder), fs::directory_iterator()));
    EXPECT_EQ("", TemporaryLeftIn(OutputFolder()));
    EXPECT_TRUE(Idle(*window));
}

TEST_F(WindowFaults, ManyJobsInOneWindowLeaveNothingBehind) {
    const char* asked = std::getenv("KESTROVA_WINDOW_SOAK_RUNS");
    const int runs = asked ? std::max(2, std::atoi(asked)) : 8;
    const char* media = std::getenv("KESTROVA_WINDOW_SOAK_MEDIA");
    const std::string source = media ? media : test::WmaFixture(2, 44100, 2, 20.0);
    const std::string out = Out("soak.wav");
    auto window = Ready(source, out);
    test::ProcessCounts afterFirst;
    std::vector<long> resident;
    std::uintmax_t size = 0;
    for (int run = 1; run <= runs; ++run) {
        dialogs_->Clear();
        // From the second job on the output exists: the window asks, and the answer is Yes.
        if (run > 1) {
            dialogs_->QueueBoxAnswer(IDYES);
        }
        window->Button(IDC_CONVERT)->click();
        ASSERT_TRUE(test::WaitUntilEnded(*window));
        if (run == 1) {
            EXPECT_TRUE(dialogs_->boxes().empty());
        } else {
            ASSERT_EQ(1u, dialogs_->boxes().size()) << "job " << run;
            EXPECT_EQ(QString::fromStdString(out + " exists. Do you want to replace it?"),
                      dialogs_->boxes()[0].text);
        }
        ASSERT_EQ("", test::WavFileProblem(out)) << "job " << run;
        EXPECT_EQ("", TemporaryLeftIn(OutputFolder())) << "job " << run;
        if (run == 1) {
            size = fs::file_size(out);
            afterFirst = test::CountThisProcess();
        }
        EXPECT_EQ(size, fs::file_size(out)) << "job " << run;
        resident.push_back(test::CountThisProcess().residentKiB);
    }
    const test::ProcessCounts afterLast = test::CountThisProcess();
    EXPECT_EQ(afterFirst.fileDescriptors, afterLast.fileDescriptors);
    EXPECT_EQ(afterFirst.threads, afterLast.threads);
    const long growth = resident.back() - resident[std::min<std::size_t>(3, resident.size() - 1)];
    if (!test::MemoryIsHeldBack()) {
        EXPECT_LT(growth, 2048) << "resident memory grew by " << growth << " KiB";
    }
    std::cout << "[ figures ] window soak | " << runs << " jobs | fds "
              << afterFirst.fileDescriptors << " -> " << afterLast.fileDescriptors << " | threads "
              << afterFirst.threads << " -> " << afterLast.threads << " | resident KiB "
              << resident.front() << " -> " << resident.back() << " (growth after job 4: " << growth
              << ")\n";
}

}  // namespace
}  // namespace kestrova
