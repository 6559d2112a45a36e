// SPDX-License-Identifier: GPL-2.0-or-later
// The window and its worker: Stop, one job at a time, closing and destroying the window while a
// job runs. The real engine, real widgets and real files; the window holds a probed file as an
// open does, without a preview player, which the job never uses. Run under ThreadSanitizer too.
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "convert/audio_stream.h"
#include "support/fixtures.h"
#include "support/opened_stream.h"
#include "support/wav_checks.h"
#include "ui/resource.h"
#include "window_test_support.h"

namespace kestrova {
namespace {

using test::StoredOutput;
using test::StoreOutput;
using test::WaitFor;

class WindowJobTest : public test::WindowTest {
  protected:
    std::string Out(const std::string& name) const { return OutputFolder() + "/" + name; }

    // Opens `media` as a dropped file is opened, and waits until the player has loaded it.
    static void Open(MainWindow& window, const std::string& media) {
        window.OpenMediaFile(QString::fromStdString(media));
        ASSERT_TRUE(test::WaitUntilOpened(window));
        ASSERT_EQ(window.mediaPath(), media);
    }
};

TEST_F(WindowJobTest, StopCaptionsConvertAtOnceAndLeavesACompleteFile) {
    const std::string media = test::LongMedia();
    std::unique_ptr<AudioStream> stream = test::OpenedStream(media);
    ASSERT_TRUE(stream);
    const std::string output = Out("stopped.wav");
    StoreOutput(QString::fromStdString(output));

    auto window = MakeWindow();
    Open(*window, media);

    std::vector<int> shown;
    QObject::connect(&test::Progress(*window), &QProgressBar::valueChanged,
                     [&](int value) { shown.push_back(value); });
    window->Button(IDC_CONVERT)->click();
    ASSERT_TRUE(test::WaitUntilRunning(*window));

    window->Button(IDC_CONVERT)->click();
    EXPECT_EQ(test::ConvertCaption(*window), "Convert") << "at once";
    EXPECT_TRUE(window->HasWorker()) << "the job completes its file";
    ASSERT_TRUE(test::WaitUntilEnded(*window));
    EXPECT_EQ(test::ConvertCaption(*window), "Convert");
    EXPECT_EQ(test::Progress(*window).value(), 0) << "back to 0 when the job has ended";

    // In order, each value once, within 0..999 while running, then 0.
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown.back(), 0);
    for (std::size_t i = 0; i + 1 < shown.size(); ++i) {
        EXPECT_LT(shown[i], shown[i + 1] == 0 ? 1000 : shown[i + 1]) << i;
        EXPECT_LE(shown[i], 999);
    }

    // A complete, playable file with the sound written so far.
    const auto file = test::ReadFile(output);
    const auto data = test::WavData(file);
    EXPECT_GT(data.size(), 0u);
    EXPECT_LT(data.size(), 300u * 176400u);
    const auto reference = test::ReferenceDecode(media, stream->StreamIndex());
    test::ExpectSliceOf(output, reference, 0);
}

TEST_F(WindowJobTest, TheJobCompletesItsFileWhileTheWindowsThreadTakesNoEvents) {
    const std::string media = test::WmaFixture(2, 44100, 2, 20.0);
    const std::string output = Out("unattended.wav");
    StoreOutput(QString::fromStdString(output));
    auto window = MakeWindow();
    Open(*window, media);
    window->Button(IDC_CONVERT)->click();
    EXPECT_EQ(test::ConvertCaption(*window), "Stop") << "at once";

    // The file takes its name once complete; this thread runs no event loop meanwhile.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(test::kJobTimeoutMs);
    while (!std::filesystem::exists(output) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(std::filesystem::exists(output)) << "the job waited for the window";
    EXPECT_TRUE(window->HasWorker()) << "until the window has heard of the end";
    EXPECT_EQ(test::Progress(*window).value(), 0) << "no report without the event loop";

    ASSERT_TRUE(test::WaitUntilEnded(*window));
    EXPECT_EQ(test::ConvertCaption(*window), "Convert");
    EXPECT_EQ(test::Progress(*window).value(), 0);
    EXPECT_TRUE(dialogs_->boxes().empty());
    EXPECT_TRUE(test::WavData(test::ReadFile(output)) == test::ReferenceDecode(media, 0));
}

TEST_F(WindowJobTest, ConvertWhileTheStoppedJobFinishesWaitsForIt) {
    const std::string media = test::LongMedia();
    const std::string output = Out("one-at-a-time.wav");
    StoreOutput(QString::fromStdString(output));
    auto window = MakeWindow();
    Open(*window, media);

    int jobsEnded = 0;
    std::size_t boxesWhenFirstEnded = 99;
    QObject::connect(window.get(), &MainWindow::conversionEnded, [&] {
        if (++jobsEnded == 1) {
            boxesWhenFirstEnded = dialogs_->boxes().size();
        }
    });
    window->Button(IDC_CONVERT)->click();
    ASSERT_TRUE(test::WaitUntilRunning(*window));
    // Stop, and Convert again before the window has heard of the end: that news waits for this
    // thread's event loop, whatever the worker has done meanwhile.
    window->Button(IDC_CONVERT)->click();
    window->Button(IDC_CONVERT)->click();
    EXPECT_TRUE(window->HasWorker());
    EXPECT_TRUE(dialogs_->boxes().empty()) << "nothing asked while the first job finishes";

    // The second job starts after the first has ended: the replace question comes then.
    dialogs_->QueueBoxAnswer(IDYES);
    ASSERT_TRUE(WaitFor([&] { return jobsEnded == 1; }, test::kJobTimeoutMs));
    EXPECT_EQ(boxesWhenFirstEnded, 0u);
    ASSERT_EQ(dialogs_->boxes().size(), 1u);
    EXPECT_TRUE(dialogs_->boxes()[0].text.endsWith("exists. Do you want to replace it?"));
    EXPECT_TRUE(window->HasWorker()) << "the second job runs";
    ASSERT_TRUE(test::WaitUntilRunning(*window));
    window->Button(IDC_CONVERT)->click();
    ASSERT_TRUE(test::WaitUntilEnded(*window));
    EXPECT_EQ(jobsEnded, 2);
    EXPECT_TRUE(test::HeaderMatchesLength(test::ReadFile(output)));
    EXPECT_TRUE(test::ReadWavIndependently(output));
}

// The close box and Esc while a job runs ask first; "Keep converting" changes nothing, "Stop and
// quit" stops the job and ends the window once its file is complete. The close box saves the
// output path on its way; Esc saves nothing.
TEST_F(WindowJobTest, EndingTheWindowDuringAJobAsksAndThenWaitsForTheFile) {
    const std::string media = test::LongMedia();
    struct Case {
        const char* name;
        bool closeBox;  // else Esc
    };
    for (const Case c : {Case{"the close box", true}, Case{"Esc", false}}) {
        SCOPED_TRACE(c.name);
        const std::string output = Out(std::string(c.closeBox ? "closed" : "escaped") + ".wav");
        const QString stored = QString::fromStdString(Out("stored-before.wav"));
        StoreOutput(stored);
        auto window = MakeWindow();
        Open(*window, media);
        qobject_cast<QLineEdit*>(window->Control(IDC_OUTPUT))
            ->setText(QString::fromStdString(output));
        window->Button(IDC_CONVERT)->click();
        ASSERT_TRUE(test::WaitUntilRunning(*window));
        const auto endWindow = [&] {
            if (c.closeBox) {
                window->close();
            } else {
                QTest::keyClick(window.get(), Qt::Key_Escape);
            }
        };

        dialogs_->Clear();
        dialogs_->QueueBoxAnswer(IDNO);
        endWindow();
        ASSERT_EQ(dialogs_->boxes().size(), 1u);
        const BoxRequest& question = dialogs_->boxes()[0];
        EXPECT_EQ(question.text, "A conversion is running. Stop it and quit?");
        EXPECT_EQ(question.buttons, BoxButtons::kYesNo);
        EXPECT_EQ(question.yesText, "Stop and quit");
        EXPECT_EQ(question.noText, "Keep converting");
        EXPECT_EQ(question.owner, window.get());
        EXPECT_TRUE(window->isVisible());
        EXPECT_FALSE(window->Ended());
        EXPECT_EQ(test::ConvertCaption(*window), "Stop") << "the job goes on";
        EXPECT_EQ(StoredOutput(), stored) << "nothing saved";

        dialogs_->QueueBoxAnswer(IDYES);
        endWindow();
        EXPECT_EQ(dialogs_->boxes().size(), 2u);
        ASSERT_TRUE(WaitFor([&] { return window->Ended(); }, test::kJobTimeoutMs));
        EXPECT_FALSE(window->isVisible());
        EXPECT_FALSE(window->HasWorker()) << "the window went only after its worker";
        EXPECT_EQ(StoredOutput(), c.closeBox ? QString::fromStdString(output) : stored);
        EXPECT_TRUE(test::HeaderMatchesLength(test::ReadFile(output)));
        EXPECT_TRUE(test::ReadWavIndependently(output));
    }
}

// After "replace", a job stopped before its end (Stop, the close box, Esc) keeps the old file
// and puts its sound beside it; the end box names both files.
TEST_F(WindowJobTest, AStoppedReplaceKeepsTheOldFile) {
    const std::string media = test::LongMedia();
    enum class Way { kStop, kClose, kEscape };
    for (const Way way : {Way::kStop, Way::kClose, Way::kEscape}) {
        SCOPED_TRACE(static_cast<int>(way));
        const std::string output = Out("replaced.wav");
        std::filesystem::remove_all(OutputFolder());
        std::filesystem::create_directories(OutputFolder());
        std::ofstream(output, std::ios::binary) << "the old recording";
        StoreOutput(QString::fromStdString(output));
        auto window = MakeWindow();
        Open(*window, media);
        const std::size_t boxesBefore = dialogs_->boxes().size();
        dialogs_->QueueBoxAnswer(IDYES);
        window->Button(IDC_CONVERT)->click();
        ASSERT_TRUE(test::WaitUntilRunning(*window));
        // Well into its sound before it is stopped.
        ASSERT_TRUE(WaitFor(
            [&] {
                std::error_code error;
                for (const auto& entry :
                     std::filesystem::directory_iterator(OutputFolder(), error)) {
                    if (entry.path().filename().string().starts_with(".replaced.wav.") &&
                        entry.file_size(error) > 500'000) {
                        return true;
                    }
                }
                return false;
            },
            test::kJobTimeoutMs));
        switch (way) {
            case Way::kStop:
                window->Button(IDC_CONVERT)->click();
                break;
            case Way::kClose:
                dialogs_->QueueBoxAnswer(IDYES);  // "Stop and quit"
                window->close();
                break;
            case Way::kEscape:
                dialogs_->QueueBoxAnswer(IDYES);  // "Stop and quit"
                QTest::keyClick(window.get(), Qt::Key_Escape);
                break;
        }
        ASSERT_TRUE(WaitFor([&] { return !window->HasWorker(); }, test::kJobTimeoutMs));
        const auto old = test::ReadFile(output);
        EXPECT_EQ(std::string(old.begin(), old.end()), "the old recording");
        std::string kept;
        for (const auto& entry : std::filesystem::directory_iterator(OutputFolder())) {
            if (entry.path().filename().string().starts_with("replaced (stopped at ")) {
                kept = entry.path().string();
            }
        }
        ASSERT_FALSE(kept.empty());
        EXPECT_TRUE(test::HeaderMatchesLength(test::ReadFile(kept)));
        bool named = false;
        for (std::size_t i = boxesBefore; i < dialogs_->boxes().size(); ++i) {
            const QString& text = dialogs_->boxes()[i].text;
            named = named || (text.contains(QString::fromStdString(output) + " was kept") &&
                              text.contains(QString::fromStdString(kept)));
        }
        EXPECT_TRUE(named) << "no end box names both files";
    }
}

TEST_F(WindowJobTest, DestroyingTheWindowDuringAJobLetsTheJobCompleteItsFile) {
    const std::string media = test::LongMedia();
    const std::string output = Out("destroyed.wav");
    StoreOutput(QString::fromStdString(output));
    auto window = MakeWindow();
    Open(*window, media);
    window->Button(IDC_CONVERT)->click();
    ASSERT_TRUE(test::WaitUntilRunning(*window));
    window.reset();
    // Nothing of the window is left for a late report to reach.
    QCoreApplication::processEvents();
    EXPECT_TRUE(test::HeaderMatchesLength(test::ReadFile(output)));
    EXPECT_TRUE(test::ReadWavIndependently(output));
}

}  // namespace
}  // namespace kestrova
