// SPDX-License-Identifier: GPL-2.0-or-later
// What the main window's tests share: settings and a home folder of their own, scripted boxes
// and file dialogs, a real player without a sound device, and waits on conditions.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "preview/preview_player.h"
#include "support/qt_support.h"
#include "support/scripted_dialogs.h"
#include "ui/main_window.h"

class QLabel;
class QProgressBar;

namespace kestrova {
class SeekSlider;
class WaveformOverview;
}  // namespace kestrova

namespace kestrova::test {

// The window's controls, found by their object names.
QProgressBar& Progress(const MainWindow& window);
SeekSlider& Slider(const MainWindow& window);
WaveformOverview& Overview(const MainWindow& window);
// The End Time label's text.
QString EndLabelText(const MainWindow& window);

// The player's options in tests: no sound device.
PreviewInstance WindowTestInstance();

// Processes events until `done` holds or `timeoutMs` has passed; returns whether it holds.
bool WaitFor(const std::function<bool()>& done, int timeoutMs = 20000);

// Waits until the player has loaded the file being opened, or refused it.
bool WaitUntilOpened(MainWindow& window);

inline constexpr int kJobTimeoutMs = 120000;

// A file long enough that a job is still running when a test presses Stop: every progress
// report waits for the window, so a job cannot outrun a test that is looking.
std::string LongMedia();

// The Convert/Stop button's caption.
QString ConvertCaption(const MainWindow& window);
// Waits until the job's worker has started and the bar has moved.
bool WaitUntilRunning(MainWindow& window);
// Runs the event loop (never sleeping, as the program's own loop) until the job has ended.
bool WaitUntilEnded(MainWindow& window);
// The file is a complete, playable WAV whose sound is `reference` from byte `offset` on.
void ExpectSliceOf(const std::string& output, const std::vector<std::uint8_t>& reference,
                   std::size_t offset);

// The info label shows `name` whole or with its middle elided, then three blanks and `times`,
// all within the label's width.
testing::AssertionResult ShowsNameAndTimes(const QLabel& info, const QString& name,
                                           const QString& times);

// The stored output path, or nothing.
std::optional<QString> StoredOutput();
void StoreOutput(const QString& value);
void ForgetOutput();

class WindowTest : public testing::Test {
  protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // A new main window, set up and shown.
    std::unique_ptr<MainWindow> MakeWindow();
    // Opens `path` through the Open Media File button and its (scripted) dialog, and waits
    // until the player has loaded the file or refused it.
    void OpenThroughButton(MainWindow& window, const std::string& path);
    // Runs the player's position poll now; its reading reaches the window at once.
    void PollNow(MainWindow& window);
    // A folder of this test's own for output files.
    std::string OutputFolder() const { return outputFolder_; }
    // `name` in that folder.
    std::string Out(const std::string& name) const { return outputFolder_ + "/" + name; }
    // A new window with `media` opened through its button, its overview drawn, and `out` in its
    // output field.
    std::unique_ptr<MainWindow> Ready(const std::string& media, const std::string& out);
    // No job runs and the window shows so: Convert offered, the bar at 0.
    static bool Idle(const MainWindow& window);

    static QString HomeFolder();
    static QString MusicFolder();
    // The test's own cache folder (XDG_CACHE_HOME), where the windows keep their overviews.
    static QString CacheFolder();

    std::unique_ptr<ScriptedDialogs> dialogs_;
    std::string outputFolder_;

  private:
    static std::string root_;
};

}  // namespace kestrova::test
