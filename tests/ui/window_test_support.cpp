// SPDX-License-Identifier: GPL-2.0-or-later
#include "window_test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "platform/settings_store.h"
#include "preview/player_core.h"
#include "support/fixtures.h"
#include "support/wav_checks.h"
#include "ui/envelope_runner.h"
#include "ui/queue_store.h"
#include "ui/resource.h"
#include "ui/seek_slider.h"
#include "ui/waveform_overview.h"

namespace kestrova::test {

// Builds main windows on throwaway settings, home and output folders, drives them through their
// own buttons, and waits on conditions instead of fixed delays. The suite's set-up fills root_ and
// points QSettings and the environment at it, so it has to run before a window or settings store
// is made; each test's set-up then clears what an earlier test may have stored. Ready chains the
// window's creation, the open through the scripted dialog and the wait for its overview. The
// running, ended and idle checks then read the job's state from the window itself.
std::string WindowTest::root_;

namespace {

// The window's child of type T named `name`; a window without it cannot be tested further.
template <typename T>
T& ChildNamed(const MainWindow& window, const char* name) {
    T* child = window.findChild<T*>(QString::fromLatin1(name));
    if (!child) {
        std::cerr << "the main window has no control named " << name << '\n';
        // A reference must be returned, so a missing control leaves nothing to hand back. The
        // abort ends the whole test program, not just the current test.
        std::abort();
    }
    return *child;
}

}  // namespace

QProgressBar& Progress(const MainWindow& window) {
    return ChildNamed<QProgressBar>(window, "progress");
}

SeekSlider& Slider(const MainWindow& window) {
    return ChildNamed<SeekSlider>(window, "position");
}

WaveformOverview& Overview(const MainWindow& window) {
    return ChildNamed<WaveformOverview>(window, "overview");
}

QString EndLabelText(const MainWindow& window) {
    return ChildNamed<QLabel>(window, "endTimeLabel").text();
}

PreviewInstance WindowTestInstance() {
    PreviewInstance instance;
    // mpv's null output keeps normal playback speed, so positions still advance without a device.
    instance.mpvOptions = {{"ao", "null"}};
    return instance;
}

bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
    return QTest::qWaitFor(done, timeoutMs);
}

std::string LongMedia() {
    return WmaFixture(2, 44100, 2, 300.0);
}

QString ConvertCaption(const MainWindow& window) {
    return window.Button(IDC_CONVERT)->text();
}

bool WaitUntilRunning(MainWindow& window) {
    // Both parts are needed: the caption shows that the button now stops a job, the value that
    // progress has reached the bar.
    return WaitFor([&] { return ConvertCaption(window) == "Stop" && Progress(window).value() > 0; },
                   kJobTimeoutMs);
}

bool WaitUntilEnded(MainWindow& window) {
    // With no worker left, the signal awaited below might not come again, and the loop would run
    // until the timer fires.
    if (!window.HasWorker()) {
        return true;
    }
    QEventLoop loop;
    QObject::connect(&window, &MainWindow::conversionEnded, &loop, &QEventLoop::quit);
    QTimer::singleShot(kJobTimeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    // Either the signal or the timer may have ended the loop, so the result is read from the
    // window: false means that the time ran out with a worker still there.
    return !window.HasWorker();
}

void ExpectSliceOf(const std::string& output, const std::vector<std::uint8_t>& reference,
                   std::size_t offset) {
    const auto file = ReadFile(output);
    ASSERT_TRUE(HeaderMatchesLength(file)) << output;
    ASSERT_TRUE(ReadWavIndependently(output)) << "not a playable WAV: " << output;
    const auto data = WavData(file);
    // std::equal below reads data.size() bytes of the reference from the offset on, so this must
    // stop the function first when they are not there: offset 1000 with 500 bytes of sound needs a
    // reference of at least 1500.
    ASSERT_LE(offset + data.size(), reference.size());
    EXPECT_TRUE(std::equal(data.begin(), data.end(),
                           reference.begin() + static_cast<std::ptrdiff_t>(offset)))
        << "the sound is not the decode from byte " << offset;
}

testing::AssertionResult ShowsNameAndTimes(const QLabel& info, const QString& name,
                                           const QString& times) {
    const QString text = info.text();
    const QString tail = QStringLiteral("   ") + times;
    if (!text.endsWith(tail)) {
        return testing::AssertionFailure() << '"' << text.toStdString() << "\" lacks the times";
    }
    const QString shown = text.chopped(tail.size());
    const qsizetype ellipsis = shown.indexOf(QChar(0x2026));
    const bool whole = shown == name;
    // For the name "abcdefgh.wma", "abc…wma" passes: the ellipsis is at 3, "abc" starts the name
    // and "wma" ends it. The length test rejects overlapping ends, such as "ab…bc" for "abc".
    const bool elided = ellipsis >= 0 && shown.size() < name.size() &&
                        name.startsWith(shown.left(ellipsis)) &&
                        name.endsWith(shown.mid(ellipsis + 1));
    if (!whole && !elided) {
        return testing::AssertionFailure()
               << '"' << shown.toStdString() << "\" is not \"" << name.toStdString() << '"';
    }
    const int width = info.fontMetrics().horizontalAdvance(text);
    if (width > info.contentsRect().width()) {
        return testing::AssertionFailure()
               << '"' << text.toStdString() << "\" is " << width << " pixels wide in a label of "
               << info.contentsRect().width();
    }
    return testing::AssertionSuccess();
}

namespace {

QSettings Store() {
    // QSettings cannot be copied; returning the temporary directly constructs it in the caller's
    // place.
    return QSettings("Quarrymoss", QCoreApplication::applicationName());
}

}  // namespace

std::optional<QString> StoredOutput() {
    const QVariant value = Store().value("Option/output_cut_file");
    // An invalid value means that the key is absent, which differs from a stored empty string.
    if (!value.isValid()) {
        return std::nullopt;
    }
    return value.toString();
}

void StoreOutput(const QString& value) {
    QSettings store = Store();
    store.setValue("Option/output_cut_file", value);
}

void ForgetOutput() {
    QSettings store = Store();
    store.remove("Option/output_cut_file");
    store.remove("Option/output_name_proposed");
}

void WindowTest::SetUpTestSuite() {
    root_ = MakeTempFolder("window");
    const QString root = QString::fromStdString(root_);
    // Settings, the home folder and the desktop's user folders: all the test's own.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, root + "/config");
    qputenv("HOME", (root + "/home").toUtf8());
    qputenv("XDG_CONFIG_HOME", (root + "/home/.config").toUtf8());
    // CacheFolder is derived from root_, so root_ must be assigned before this call.
    qputenv("XDG_CACHE_HOME", CacheFolder().toUtf8());
    qputenv("XDG_DATA_HOME", (root + "/home/.local/share").toUtf8());
    QDir().mkpath(root + "/home/Music");
}

void WindowTest::TearDownTestSuite() {
    std::filesystem::remove_all(root_);
}

QString WindowTest::HomeFolder() {
    return QString::fromStdString(root_) + "/home";
}

QString WindowTest::CacheFolder() {
    return QString::fromStdString(root_) + "/home/.cache";
}

QString WindowTest::MusicFolder() {
    return HomeFolder() + "/Music";
}

void WindowTest::SetUp() {
    ForgetOutput();
    // Each test starts as a first start: no folder opened before, the window at its first size.
    QSettings store = Store();
    store.remove("Option/last_media_folder");
    store.remove("Window");
    // And with the source's own format.
    store.remove("Format");
    QDir().mkpath(MusicFolder());
    // No queue is left from another test to be offered back.
    QFile::remove(QueueFilePath());
    // A new object for each test, so answers left in the queue by one test cannot reach the next.
    dialogs_ = std::make_unique<ScriptedDialogs>();
    outputFolder_ = MakeTempFolder("window-out");
}

void WindowTest::TearDown() {
    dialogs_.reset();
    std::filesystem::remove_all(outputFolder_);
}

std::unique_ptr<MainWindow> WindowTest::MakeWindow() {
    auto window = std::make_unique<MainWindow>(WindowTestInstance());
    window->show();
    return window;
}

void WindowTest::OpenThroughButton(MainWindow& window, const std::string& path) {
    // The answer has to be queued before the click, because the button's handler is what asks for
    // it.
    dialogs_->QueueFile(QString::fromStdString(path));
    window.Button(IDC_OPEN_MEDIA)->click();
    // A refused file ends the wait successfully too; callers that need the file loaded must check
    // for it, as Ready does with mediaPath.
    EXPECT_TRUE(WaitUntilOpened(window));
}

bool WaitUntilOpened(MainWindow& window) {
    // Five seconds beyond the player's own load limit, so that the player's giving up is seen
    // before this wait gives up.
    return WaitFor([&] { return !window.OpeningMedia(); }, PlayerCore::kLoadLimitMs + 5000);
}

void WindowTest::PollNow(MainWindow& window) {
    ASSERT_NE(window.Preview(), nullptr);
    window.Preview()->PollPosition();
}

std::unique_ptr<MainWindow> WindowTest::Ready(const std::string& media, const std::string& out) {
    auto window = MakeWindow();
    OpenThroughButton(*window, media);
    // The ASSERT macros cannot be used in a function that returns a value, so a failed open is
    // recorded and the window is still returned.
    EXPECT_EQ(window->mediaPath(), media);
    // Ready with its overview drawn: no worker of the open runs on into what the test measures.
    EXPECT_TRUE(WaitFor([&] { return !window->Envelopes().IsRunning(); }, kJobTimeoutMs));
    // Filled in last, so that nothing the open does to the field can replace the wanted path.
    qobject_cast<QLineEdit*>(window->Control(IDC_OUTPUT))->setText(QString::fromStdString(out));
    return window;
}

bool WindowTest::Idle(const MainWindow& window) {
    // A snapshot that does not wait; a test that has just stopped a job must first let it end.
    return window.Button(IDC_CONVERT)->text() == "Convert" && Progress(window).value() == 0 &&
           !window.HasWorker();
}

}  // namespace kestrova::test
