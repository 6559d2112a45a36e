// SPDX-License-Identifier: GPL-2.0-or-later
// Stops and closes of the window at random moments of a job: each leaves a whole file of whole
// buffers, the start of the sound, and no thread behind. The job does not wait for the window,
// which sees its progress a little late: a file of five minutes keeps the job from reaching its
// end before the stop. A long run of its own (label "stress").
#include <QEventLoop>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <iostream>
#include <random>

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
using test::TemporaryLeftIn;

class WindowStopStress : public test::WindowTest {};

// The progress values at which a test acts: spread over the job, the same every run.
std::vector<int> ProgressMoments(unsigned seed, int count) {
    std::mt19937 random(seed);
    std::vector<int> moments;
    for (int i = 0; i < count; ++i) {
        moments.push_back(1 + static_cast<int>(random() % 950));
    }
    return moments;
}

// Runs the window's event loop, never sleeping, until the progress bar reaches `moment` or the
// job has ended. The job does not wait for the window: it is where the bar says or a few buffers
// on.
bool WaitForProgress(MainWindow& window, int moment) {
    if (test::Progress(window).value() >= moment || !window.HasWorker()) {
        return true;
    }
    QEventLoop loop;
    QObject::connect(&test::Progress(window), &QProgressBar::valueChanged, &loop, [&](int value) {
        if (value >= moment) {
            loop.quit();
        }
    });
    QObject::connect(&window, &MainWindow::conversionEnded, &loop, &QEventLoop::quit);
    QTimer::singleShot(test::kJobTimeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return test::Progress(window).value() >= moment || !window.HasWorker();
}

// True when `output` is a whole WAV file of whole buffers that is the start of `reference`.
::testing::AssertionResult IsWholeStart(const std::string& output,
                                        const std::vector<std::uint8_t>& reference) {
    const auto file = test::ReadFile(output);
    const std::string problem = test::WavProblem(file);
    if (!problem.empty()) {
        return ::testing::AssertionFailure() << problem;
    }
    const auto data = test::WavData(file);
    if (data.size() > reference.size() ||
        !std::equal(data.begin(), data.end(), reference.begin())) {
        return ::testing::AssertionFailure() << "the sound is not the start of the file's";
    }
    if (data.size() % kJobBufferSize != 0 && data.size() != reference.size()) {
        return ::testing::AssertionFailure() << data.size() << " bytes: not whole buffers";
    }
    return ::testing::AssertionSuccess();
}

TEST_F(WindowStopStress, StopAtRandomMomentsLeavesWholeFiles) {
    const std::string media = test::LongMedia();
    const auto reference = test::ReferenceDecode(media, 0);
    const std::string out = Out("stopped.wav");
    auto window = Ready(media, out);
    test::Tally tally;
    for (int moment : ProgressMoments(31337, 20)) {
        SCOPED_TRACE("stop at progress " + std::to_string(moment));
        fs::remove(out);
        dialogs_->Clear();
        window->Button(IDC_CONVERT)->click();
        EXPECT_TRUE(WaitForProgress(*window, moment));
        window->Button(IDC_CONVERT)->click();
        EXPECT_EQ("Convert", window->Button(IDC_CONVERT)->text()) << "at once";
        ASSERT_TRUE(test::WaitUntilEnded(*window));
        const auto result = IsWholeStart(out, reference);
        EXPECT_TRUE(result);
        EXPECT_LT(fs::file_size(out), reference.size() + 44) << "stopped before the end";
        EXPECT_TRUE(dialogs_->boxes().empty());
        EXPECT_EQ("", TemporaryLeftIn(OutputFolder()));
        tally.Count("stop from the window", result && Idle(*window));
    }
    std::cout << tally.Lines("window faults");
}

TEST_F(WindowStopStress, ClosingTheWindowAtRandomMomentsOfAJobCompletesTheFile) {
    const std::string media = test::LongMedia();
    const auto reference = test::ReferenceDecode(media, 0);
    enum class Close { kCloseBox, kEscape, kDestroyed };
    const Close ways[] = {Close::kCloseBox, Close::kEscape, Close::kDestroyed};
    const char* names[] = {"close box", "Escape", "window destroyed"};
    test::Tally tally;
    int threadsAfterFirst = -1;
    const auto moments = ProgressMoments(4242, 15);
    for (std::size_t i = 0; i < moments.size(); ++i) {
        const Close way = ways[i % 3];
        SCOPED_TRACE(std::string(names[i % 3]) + " at progress " + std::to_string(moments[i]));
        const std::string out = Out("closed-" + std::to_string(i) + ".wav");
        auto window = Ready(media, out);
        window->Button(IDC_CONVERT)->click();
        EXPECT_TRUE(WaitForProgress(*window, moments[i]));
        switch (way) {
            case Close::kCloseBox:
                dialogs_->QueueBoxAnswer(IDYES);  // "Stop and quit"
                window->close();
                break;
            case Close::kEscape:
                dialogs_->QueueBoxAnswer(IDYES);  // "Stop and quit"
                QTest::keyClick(window.get(), Qt::Key_Escape);
                break;
            case Close::kDestroyed:
                window.reset();
                break;
        }
        if (window) {
            // The window ends once its job has completed the file.
            EXPECT_TRUE(test::WaitUntilEnded(*window));
            EXPECT_FALSE(window->isVisible());
            window.reset();
        }
        const auto result = IsWholeStart(out, reference);
        EXPECT_TRUE(result);
        EXPECT_EQ("", TemporaryLeftIn(OutputFolder()));
        const int threads = test::CountThisProcess().threads;
        if (threadsAfterFirst < 0) {
            threadsAfterFirst = threads;
        }
        EXPECT_EQ(threadsAfterFirst, threads) << "a thread outlived its window";
        tally.Count(std::string("window closed during a job: ") + names[i % 3],
                    result && threads == threadsAfterFirst);
    }
    std::cout << tally.Lines("window faults");
}

}  // namespace
}  // namespace kestrova
