// SPDX-License-Identifier: GPL-2.0-or-later
// The runner of the window's jobs: its reports arrive in order on the thread that made it, its
// worker never waits for that thread, and a stop or the runner's end leaves a whole file. The
// real engine on real files; run under ThreadSanitizer too.
#include "ui/conversion_runner.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "convert/probe.h"
#include "support/fixtures.h"
#include "support/wav_checks.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kTimeoutMs = 120'000;

// Five minutes of sound: a job that is still running when the test acts on it.
std::string LongMedia() {
    return test::WmaFixture(2, 44100, 2, 300.0);
}

// What the runner told, in the order it arrived, and on which thread.
struct Record {
    std::vector<int> progress;
    std::vector<JobResult> results;
    int progressAfterFinish = 0;
    bool offThread = false;
};

void Listen(ConversionRunner& runner, Record& record) {
    const std::thread::id mine = std::this_thread::get_id();
    QObject::connect(&runner, &ConversionRunner::progress, [&record, mine](int position) {
        record.offThread = record.offThread || std::this_thread::get_id() != mine;
        record.progressAfterFinish += record.results.empty() ? 0 : 1;
        record.progress.push_back(position);
    });
    QObject::connect(&runner, &ConversionRunner::finished,
                     [&record, mine, &runner](const JobResult& result) {
                         record.offThread = record.offThread || std::this_thread::get_id() != mine;
                         // The worker has ended by the time its end is told.
                         EXPECT_FALSE(runner.IsRunning());
                         record.results.push_back(result);
                     });
}

class ConversionRunnerTest : public ::testing::Test {
  protected:
    void SetUp() override { folder_ = test::MakeTempFolder("runner"); }
    void TearDown() override { fs::remove_all(folder_); }

    ConversionJob JobFor(const std::string& media, const std::string& name) const {
        ConversionJob job;
        job.input = media;
        job.output = folder_ + "/" + name;
        const std::optional<MediaTime> duration = ProbeDuration(media);
        EXPECT_TRUE(duration);
        job.duration = duration.value_or(0);
        return job;
    }

    std::string folder_;
};

TEST_F(ConversionRunnerTest, TheWorkerFinishesItsFileWhileThisThreadTakesNoEvents) {
    const std::string media = test::WmaFixture(2, 44100, 2, 20.0);
    ConversionRunner runner;
    Record record;
    Listen(runner, record);
    const ConversionJob job = JobFor(media, "unattended.wav");
    ASSERT_TRUE(runner.Start(job));
    EXPECT_TRUE(runner.IsRunning());
    EXPECT_FALSE(runner.Start(job)) << "one job at a time";

    // This thread runs no event loop while it waits: a worker that waited for it for a report
    // would never complete the file, which takes its name only once complete.
    const auto deadline = Clock::now() + std::chrono::milliseconds(kTimeoutMs);
    while (!fs::exists(job.output) && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(fs::exists(job.output)) << "the worker waited for this thread";
    EXPECT_TRUE(record.progress.empty() && record.results.empty())
        << "a report arrived without an event loop";
    EXPECT_TRUE(runner.IsRunning()) << "running until the end is told";

    // Now the reports arrive, all of them, in the order the job made them, the end last.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !record.results.empty(); }, kTimeoutMs));
    QCoreApplication::processEvents();
    EXPECT_FALSE(record.offThread);
    ASSERT_EQ(1u, record.results.size());
    EXPECT_EQ(JobEnd::kCompleted, record.results[0].end);
    EXPECT_EQ(0, record.progressAfterFinish);
    ASSERT_GT(record.progress.size(), 100u);
    for (std::size_t i = 1; i < record.progress.size(); ++i) {
        ASSERT_LT(record.progress[i - 1], record.progress[i]) << i;
    }
    EXPECT_LE(record.progress.back(), 999);
    EXPECT_FALSE(runner.IsRunning());
    EXPECT_TRUE(test::WavData(test::ReadFile(job.output)) == test::ReferenceDecode(media, 0));
}

TEST_F(ConversionRunnerTest, StopEndsTheJobWithAWholeFileAndTheRunnerTakesTheNext) {
    const std::string media = LongMedia();
    ConversionRunner runner;
    Record record;
    Listen(runner, record);
    const ConversionJob job = JobFor(media, "stopped.wav");
    ASSERT_TRUE(runner.Start(job));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !record.progress.empty(); }, kTimeoutMs));
    ASSERT_TRUE(runner.IsRunning());
    runner.RequestStop();
    EXPECT_TRUE(runner.StopRequested());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !record.results.empty(); }, kTimeoutMs));
    EXPECT_EQ(JobEnd::kCompleted, record.results[0].end);
    const auto data = test::WavData(test::ReadFile(job.output));
    EXPECT_TRUE(test::HeaderMatchesLength(test::ReadFile(job.output)));
    EXPECT_LT(data.size(), test::ReferenceDecode(media, 0).size());

    // The next job starts without a stop left over, and its failure is told as its end.
    ConversionJob failing = JobFor(media, "missing/out.wav");
    ASSERT_TRUE(runner.Start(failing));
    EXPECT_FALSE(runner.StopRequested());
    ASSERT_TRUE(QTest::qWaitFor([&] { return record.results.size() == 2; }, kTimeoutMs));
    EXPECT_EQ(JobEnd::kCannotOpenOutput, record.results[1].end);
    EXPECT_EQ(Severity::kError, record.results[1].severity);
    EXPECT_EQ(failing.output, record.results[1].file);
}

TEST_F(ConversionRunnerTest, ARunnerThatGoesDuringAJobLetsItCompleteItsFileAndTellsNothing) {
    const std::string media = LongMedia();
    Record record;
    const ConversionJob job = JobFor(media, "abandoned.wav");
    {
        ConversionRunner runner;
        Listen(runner, record);
        ASSERT_TRUE(runner.Start(job));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !record.progress.empty(); }, kTimeoutMs));
        ASSERT_TRUE(runner.IsRunning());
    }
    const std::size_t told = record.progress.size();
    QCoreApplication::processEvents();
    EXPECT_EQ(told, record.progress.size());
    EXPECT_TRUE(record.results.empty());
    EXPECT_TRUE(test::HeaderMatchesLength(test::ReadFile(job.output)));
    EXPECT_TRUE(test::ReadWavIndependently(job.output).has_value());
}

}  // namespace
}  // namespace kestrova
