// SPDX-License-Identifier: GPL-2.0-or-later
// Requests to end the program from outside its windows: SIGINT, SIGTERM and SIGHUP end the
// window as its close box does (the output path saved, a running job's file completed), without
// the update reminder. In the test's own process with a real job, and in the real program.
#include <signal.h>
#include <sys/types.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <cstring>
#include <filesystem>

#include "app/close_requests.h"
#include "support/fixtures.h"
#include "support/wav_checks.h"
#include "ui/resource.h"
#include "ui/window_test_support.h"

namespace kestrova {
namespace {

using test::WaitFor;

constexpr std::uint32_t kOldStamp = 1000;  // the reminder would ask at any close

std::optional<std::uint32_t> ReminderStamp() {
    const QVariant value =
        QSettings("Quarrymoss", QCoreApplication::applicationName()).value("Setup/t_first_update");
    if (!value.isValid()) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(value.toLongLong());
}

class CloseRequestTest : public test::WindowTest {};

TEST_F(CloseRequestTest, ASignalLetsTheJobCompleteItsFileAndSavesTheOutputPathWithoutAReminder) {
    for (const int signal : kCloseSignals) {
        SCOPED_TRACE(strsignal(signal));
        test::ForgetOutput();
        QSettings("Quarrymoss", QCoreApplication::applicationName())
            .setValue("Setup/t_first_update", static_cast<qlonglong>(kOldStamp));
        dialogs_->Clear();

        auto window = MakeWindow();
        bool finished = false;
        QObject::connect(window.get(), &MainWindow::ended, [&finished] { finished = true; });
        int requests = 0;
        CloseRequests closeRequests([&] {
            ++requests;
            window->OnEndRequest();
        });
        ASSERT_TRUE(closeRequests.IsReady());
        OpenThroughButton(*window, test::LongMedia());
        const QString output = QString::fromStdString(OutputFolder()) + "/ended.wav";
        qobject_cast<QLineEdit*>(window->Control(IDC_OUTPUT))->setText(output);
        window->Button(IDC_CONVERT)->click();
        ASSERT_TRUE(test::WaitUntilRunning(*window));

        ASSERT_EQ(raise(signal), 0);
        ASSERT_TRUE(WaitFor([&] { return finished; }, test::kJobTimeoutMs));
        EXPECT_EQ(requests, 1);
        EXPECT_FALSE(window->HasWorker());
        EXPECT_TRUE(window->Ended());

        const std::vector<std::uint8_t> file = test::ReadFile(output.toStdString());
        EXPECT_GT(file.size(), 44u) << "some sound was written";
        EXPECT_TRUE(test::HeaderMatchesLength(file)) << "the header tells the file's length";
        EXPECT_TRUE(test::ReadWavIndependently(output.toStdString()));
        EXPECT_EQ(test::StoredOutput(), output);
        EXPECT_TRUE(dialogs_->boxes().empty()) << "no reminder, no other box";
        EXPECT_EQ(ReminderStamp(), kOldStamp);
        std::filesystem::remove(output.toStdString());
    }
}

TEST_F(CloseRequestTest, SignalsArrivingTogetherAreOneRequest) {
    auto window = MakeWindow();
    int requests = 0;
    CloseRequests closeRequests([&] { ++requests; });
    for (const int signal : kCloseSignals) {
        raise(signal);
    }
    EXPECT_TRUE(WaitFor([&] { return requests > 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(requests, 1);
}

// A box left open (here the warning of a file without sound) would keep the program waiting
// for an answer that nobody gives: it is closed, and the window ends.
TEST_F(CloseRequestTest, ABoxOpenWhenTheRequestComesIsClosed) {
    dialogs_.reset();  // the real boxes
    auto window = MakeWindow();
    bool finished = false;
    QObject::connect(window.get(), &MainWindow::ended, [&finished] { finished = true; });
    CloseRequests closeRequests([&] { window->OnEndRequest(); });
    bool boxSeen = false;
    // The request comes while the box is open (the box comes once the player has loaded the
    // file).
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!boxSeen && QApplication::activeModalWidget()) {
            boxSeen = true;
            raise(SIGTERM);
        }
    });
    watch.start(50);
    // Should the box stay, the test ends it rather than hang.
    QTimer rescue;
    rescue.setSingleShot(true);
    QObject::connect(&rescue, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            ADD_FAILURE() << "the box stayed open";
            box->reject();
        }
    });
    rescue.start(10000);
    window->OpenMediaFile(QString::fromStdString(test::VideoWithoutSoundFixture()));
    EXPECT_TRUE(WaitFor([&] { return finished; }));
    EXPECT_TRUE(boxSeen);
    // The file's own name was proposed for the output once it had opened.
    const QString proposed =
        QFileInfo(QString::fromStdString(test::VideoWithoutSoundFixture())).completeBaseName();
    EXPECT_EQ(test::StoredOutput(), MusicFolder() + "/" + proposed + ".wav");
}

// The real program, told to end by each signal while its window is up.
bool Catches(qint64 pid, int signal) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return false;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("SigCgt:")) {
            bool ok = false;
            const qulonglong caught = line.mid(7).trimmed().toULongLong(&ok, 16);
            return ok && (caught >> (signal - 1) & 1u) != 0;
        }
    }
    return false;
}

TEST(CloseRequestProgram, EachSignalEndsTheProgramNormallyWithTheOutputPathSaved) {
    for (const int signal : kCloseSignals) {
        SCOPED_TRACE(strsignal(signal));
        const QString home = QString::fromStdString(test::MakeTempFolder("signal-home"));
        ASSERT_TRUE(QDir().mkpath(home + "/Music"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", home);
        environment.insert("XDG_CONFIG_HOME", home + "/.config");
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        if (environment.contains("TSAN_OPTIONS")) {
            // The painted window hands parts of its paint to Qt's pooled threads, inside a Qt
            // built without the thread sanitizer, which then sees their tasks made and freed
            // without the locks between: races with no frame of ours. This test is about the
            // exit; the program's threads of our own are checked in this process's tests.
            environment.insert("TSAN_OPTIONS",
                               environment.value("TSAN_OPTIONS") + " report_bugs=0");
        }
        QProcess program;
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(QStringLiteral(KESTROVA_PROGRAM), {});
        ASSERT_TRUE(program.waitForStarted());
        ASSERT_TRUE(WaitFor([&] { return Catches(program.processId(), signal); }))
            << "the program does not catch the signal";
        ASSERT_EQ(kill(static_cast<pid_t>(program.processId()), signal), 0);
        ASSERT_TRUE(program.waitForFinished(20000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
        const QSettings stored(home + "/.config/Quarrymoss/kestrova.conf", QSettings::IniFormat);
        EXPECT_EQ(stored.value("Option/output_cut_file").toString(), home + "/Music/output.wav");
        EXPECT_FALSE(stored.contains("Setup/t_first_update")) << "the reminder did not run";
        QDir(home).removeRecursively();
    }
}

}  // namespace
}  // namespace kestrova
