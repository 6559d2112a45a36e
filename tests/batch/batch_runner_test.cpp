// SPDX-License-Identifier: GPL-2.0-or-later
// The batch's workers on real files: each file converted once, whatever the number of workers,
// read from the main thread while they run; a stop ends the running files complete and starts
// no other.
#include "batch/batch_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support/fixtures.h"
#include "support/wav_checks.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using Kind = BatchOutcome::Kind;

// Runs BatchRunner on real media and compares what it reports with the files it leaves. Each run
// goes the same way: PlanBatch makes the items, the runner gets them with a stop flag, Start sets
// the workers going, and Follow polls from the test's thread until they have ended. Only then are
// the outcomes read as a whole, by the same index as the items. The stop flag belongs to the test
// and is declared before the runner, so it outlives it.
TEST(BatchWorkers, CountOfWorkers) {
    // hardware_concurrency may return 0 when the number of cores is not known; one worker is then
    // expected.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    // Asking for 0 means one worker for each core. The number of files is the upper bound, so 4
    // workers for 2 files become 2, and the result is at least 1 even for no files. The first case
    // holds as long as the machine has no more than 1000 cores.
    const struct {
        unsigned asked;
        std::size_t files;
        unsigned workers;
    } cases[] = {
        {0, 1000, cores}, {0, 1, 1}, {4, 2, 2}, {3, 0, 1}, {1, 100, 1}, {8, 8, 8},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.workers, WorkerCount(c.asked, c.files)) << c.asked << " " << c.files;
    }
}

class BatchRun : public ::testing::Test {
  protected:
    void SetUp() override { folder_ = test::MakeTempFolder("batch-run"); }
    void TearDown() override { fs::remove_all(folder_); }

    // Runs `runner` to its end from this thread as the tool does, reading its progress and its
    // finished files while the workers run; calls `watch` with each progress read. Returns the
    // finished files in the order they were taken.
    template <typename Watch>
    std::vector<std::size_t> Follow(BatchRunner& runner, Watch watch) {
        std::vector<std::size_t> taken;
        bool ended = false;
        while (!ended) {
            // The end is asked for before the finished files are taken. The other way round, a
            // file finishing between the two calls could end the loop without being taken. This
            // order also gives `watch` one more progress after the end.
            ended = runner.WaitFor(std::chrono::milliseconds(2));
            for (const std::size_t index : runner.TakeFinished()) {
                taken.push_back(index);
                // Readable as soon as it is taken.
                EXPECT_NE(Kind::kNotStarted, runner.OutcomeOf(index).kind);
            }
            watch(runner.Progress());
        }
        return taken;
    }
    // Names starting with a dot, at any depth. The folder must exist, as the iterator throws
    // otherwise.
    std::vector<std::string> HiddenFilesIn(const std::string& folder) {
        std::vector<std::string> hidden;
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            if (entry.path().filename().string()[0] == '.') {
                hidden.push_back(entry.path().string());
            }
        }
        return hidden;
    }
    std::string folder_;
};

TEST_F(BatchRun, EveryFileOnceWhateverTheWorkers) {
    const std::string media = test::WmaFixture(2, 22050, 1, 2.0);
    // One decode serves all five copies, since they hold the same sound.
    const auto reference = test::ReferenceDecode(media, 0);
    const std::string in = folder_ + "/in";
    fs::create_directories(in);
    for (const char* name : {"a.wma", "b.wma", "c.wma", "d.wma", "e.wma"}) {
        fs::copy_file(media, in + "/" + name);
    }
    // The ending gets this text file into the plan; it fails when it is converted.
    std::ofstream(in + "/bad.wma") << "no sound in here";
    for (const unsigned workers : {1u, 3u, 8u}) {
        SCOPED_TRACE(workers);
        const std::string out = folder_ + "/out" + std::to_string(workers);
        fs::create_directories(out);
        // An output already there makes c.wma a skipped file. Its 7 bytes are counted below to
        // show that it was left alone.
        std::ofstream(out + "/c.wav") << "keep me";
        const std::atomic<bool> never{false};
        BatchRunner runner(PlanBatch({in}, out, true), false, never);
        const std::vector<BatchItem>& items = runner.Items();
        ASSERT_EQ(6u, items.size());
        // With 8 asked for and 6 files, WorkerCount gives 6, so the last round has a worker for
        // each file.
        runner.Start(WorkerCount(workers, items.size()));
        std::size_t lastFinished = 0;
        std::vector<std::size_t> taken = Follow(runner, [&](const BatchProgress& progress) {
            EXPECT_GE(progress.finished, lastFinished);
            EXPECT_LE(progress.running.size(), workers);
            lastFinished = progress.finished;
        });
        // The order of finishing depends on the workers, so it is sorted away; equality with 0 to
        // 5 then shows that each file was taken exactly once.
        std::sort(taken.begin(), taken.end());
        EXPECT_EQ((std::vector<std::size_t>{0, 1, 2, 3, 4, 5}), taken);

        std::uint64_t sound = 0;
        for (std::size_t i = 0; i < items.size(); ++i) {
            const std::string name = fs::path(items[i].input).filename().string();
            const BatchOutcome& outcome = runner.Outcomes()[i];
            SCOPED_TRACE(name);
            if (name == "bad.wma") {
                EXPECT_EQ(Kind::kFailed, outcome.kind);
                EXPECT_EQ("it is not a media file", outcome.result.reason);
                EXPECT_FALSE(fs::exists(out + "/bad.wav"));
            } else if (name == "c.wma") {
                EXPECT_EQ(Kind::kSkipped, outcome.kind);
                EXPECT_EQ(7u, fs::file_size(out + "/c.wav"));
            } else {
                EXPECT_EQ(Kind::kConverted, outcome.kind);
                const auto file = test::ReadFile(items[i].output);
                EXPECT_TRUE(test::WavData(file) == reference);
                // The copies are mono and get the 44-byte header, which does not count as sound.
                EXPECT_EQ(file.size() - 44, outcome.soundBytes);
                sound += outcome.soundBytes;
            }
        }
        const BatchProgress end = runner.Progress();
        // The skipped and the failed file count as finished too, and the work still reaches 1.0
        // although neither wrote sound.
        EXPECT_EQ(6u, end.finished);
        EXPECT_EQ(sound, end.soundBytes);
        EXPECT_DOUBLE_EQ(1.0, end.workDone);
        EXPECT_TRUE(end.running.empty());
        EXPECT_TRUE(HiddenFilesIn(out).empty());
    }
}

TEST_F(BatchRun, TheSoundWrittenLeavesOutTheHeaderOfEitherForm) {
    // Stereo gets the 44-byte header, 5.1 the 68-byte extensible one.
    const std::string stereo = test::WmaFixture(2, 44100, 2, 1.0);
    const std::string surround =
        test::Fixture("batch-surround-5.1.flac",
                      "-f lavfi -i anoisesrc=d=1:r=48000 -af aformat=channel_layouts=5.1");
    const std::string out = folder_ + "/out";
    const std::atomic<bool> never{false};
    BatchRunner runner(PlanBatch({stereo, surround}, out, false), false, never);
    runner.Start(1);
    Follow(runner, [](const BatchProgress&) {});
    // In the order of the inputs: stereo first, then 5.1.
    const std::size_t headers[] = {44, 68};
    for (std::size_t i = 0; i < 2; ++i) {
        // An ASSERT, because file_size throws when the output is not there.
        ASSERT_EQ(BatchOutcome::Kind::kConverted, runner.Outcomes()[i].kind);
        EXPECT_EQ(fs::file_size(runner.Items()[i].output) - headers[i],
                  runner.Outcomes()[i].soundBytes);
    }
}

TEST_F(BatchRun, AStopCompletesTheRunningFilesAndStartsNoMore) {
    // Long files, so that the stop comes while the first two run.
    const std::string media = test::WmaFixture(2, 44100, 2, 180.0);
    std::vector<std::string> inputs;
    for (int i = 0; i < 6; ++i) {
        inputs.push_back(folder_ + "/long" + std::to_string(i) + ".wma");
        fs::copy_file(media, inputs.back());
    }
    const std::string out = folder_ + "/out";
    std::atomic<bool> stop{false};
    BatchRunner runner(PlanBatch(inputs, out, false), false, stop);
    runner.Start(2);
    // The bytes are those of the whole batch, so both running files add to them. Later polls store
    // the same value again, which changes nothing.
    Follow(runner, [&](const BatchProgress& progress) {
        if (progress.soundBytes > 2'000'000) {
            stop.store(true);
        }
    });
    // If the run ended below the limit, no stop was asked for and the checks below would prove
    // nothing.
    ASSERT_TRUE(stop.load());
    int stopped = 0;
    int notStarted = 0;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const BatchOutcome& outcome = runner.Outcomes()[i];
        const std::string output = runner.Items()[i].output;
        SCOPED_TRACE(output);
        // A running file may reach its own end just as the stop comes, so converted is accepted
        // beside stopped. Either way its header must agree with its length and an independent
        // reader must open it.
        switch (outcome.kind) {
            case Kind::kStopped:
            case Kind::kConverted: {
                stopped += outcome.kind == Kind::kStopped;
                const auto file = test::ReadFile(output);
                EXPECT_TRUE(test::HeaderMatchesLength(file));
                EXPECT_TRUE(test::ReadWavIndependently(output).has_value());
                break;
            }
            case Kind::kNotStarted:
                ++notStarted;
                EXPECT_FALSE(fs::exists(output));
                break;
            default:
                ADD_FAILURE() << "skipped or failed: " << outcome.result.reason;
        }
    }
    EXPECT_GE(stopped, 1) << "the stop came while files ran";
    // Two of the six files run at a time. Asking for 2 not started leaves room for up to four
    // begun before the workers see the stop.
    EXPECT_GE(notStarted, 2) << "no file is started after the stop";
    EXPECT_TRUE(HiddenFilesIn(out).empty());
}

}  // namespace
}  // namespace kestrova
