// SPDX-License-Identifier: GPL-2.0-or-later
// The application's start: the command line's media file, and the main window's run from its
// start to its end, with a real window and a real player.
#include <signal.h>

#include <QApplication>
#include <QCoreApplication>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <optional>
#include <string>

#include "app/application.h"
#include "support/fixtures.h"
#include "ui/window_test_support.h"

namespace kestrova {
namespace {

TEST(ProgramArgumentsTest, SortOutHelpVersionQtsOptionsAndTheFile) {
    using A = ProgramArguments::Action;
    struct Case {
        std::vector<std::string> arguments;
        A action;
        std::vector<std::string> qt;  // for kRun
        std::string file;             // for kRun; for kUsageError, a word of the reason
    };
    const Case cases[] = {
        {{"kestrova"}, A::kRun, {"kestrova"}, ""},
        {{"/usr/bin/kestrova", "/home/ann/My Music/song.wma"},
         A::kRun,
         {"/usr/bin/kestrova"},
         "/home/ann/My Music/song.wma"},
        {{"kestrova", "--help"}, A::kHelp, {}, ""},
        {{"kestrova", "-h", "song.wma"}, A::kHelp, {}, ""},
        {{"kestrova", "song.wma", "--version"}, A::kVersion, {}, ""},
        // Qt's own options go to Qt, with their values.
        {{"kestrova", "-platform", "offscreen", "-style=fusion", "--session", "1a2b", "-reverse",
          "song.wma"},
         A::kRun,
         {"kestrova", "-platform", "offscreen", "-style=fusion", "--session", "1a2b", "-reverse"},
         "song.wma"},
        // After "--" a name starting with '-' is a file, even one that looks like an option.
        {{"kestrova", "--", "-style"}, A::kRun, {"kestrova"}, "-style"},
        {{"kestrova", "--", "--help"}, A::kRun, {"kestrova"}, "--help"},
        {{"kestrova", "-"}, A::kRun, {"kestrova"}, "-"},
        {{"kestrova", "--bogus"}, A::kUsageError, {}, "--bogus"},
        {{"kestrova", "-x", "song.wma"}, A::kUsageError, {}, "-x"},
        {{"kestrova", "-platform"}, A::kUsageError, {}, "needs a value"},
        // Several files make a queue; the first is the one a single open would take.
        {{"kestrova", "a.wma", "b.wma"}, A::kRun, {"kestrova"}, "a.wma"},
        {{}, A::kRun, {}, ""},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& argument : c.arguments) {
            line += argument + " ";
        }
        SCOPED_TRACE(line);
        const ProgramArguments parsed = ParseProgramArguments(c.arguments);
        EXPECT_EQ(parsed.action, c.action);
        if (c.action == A::kRun) {
            EXPECT_EQ(parsed.qtArguments, c.qt);
            EXPECT_EQ(parsed.mediaFile, c.file);
            const StartOptions options = StartOptionsFrom(parsed);
            EXPECT_EQ(options.mediaFile, QString::fromStdString(c.file));
            EXPECT_TRUE(options.player.icon.isNull()) << "the window gives the program's icon";
            EXPECT_EQ(options.mediaFiles.size(), static_cast<qsizetype>(parsed.mediaFiles.size()));
        } else if (c.action == A::kUsageError) {
            EXPECT_NE(parsed.error.find(c.file), std::string::npos) << parsed.error;
        }
    }
}

TEST(ProgramArgumentsTest, EveryFileNamedIsKeptInItsOrder) {
    const ProgramArguments parsed =
        ParseProgramArguments({"kestrova", "a.wma", "-reverse", "b dir", "--", "-c.wma"});
    ASSERT_EQ(parsed.action, ProgramArguments::Action::kRun);
    EXPECT_EQ(parsed.mediaFiles, (std::vector<std::string>{"a.wma", "b dir", "-c.wma"}));
    EXPECT_EQ(parsed.mediaFile, "a.wma");
    const StartOptions options = StartOptionsFrom(parsed);
    EXPECT_EQ(options.mediaFiles, (QStringList{"a.wma", "b dir", "-c.wma"}));
}

// The main window while RunMainWindow runs it: the one visible main window.
MainWindow* RunningWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* window = qobject_cast<MainWindow*>(widget);
        if (window && window->isVisible()) {
            return window;
        }
    }
    return nullptr;
}

class ApplicationTest : public test::WindowTest {};

TEST_F(ApplicationTest, AFileNamedAtStartIsOpenedAsADroppedFileIs) {
    const std::string media = test::WmaFixture(2, 44100, 2, 3.0);
    StartOptions options;
    options.mediaFile = QString::fromStdString(media);
    options.player = test::WindowTestInstance();
    std::string opened;
    QString endLabel;
    bool hadIcon = false;
    // Looks at the window once the file is open, then ends it.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        MainWindow* window = RunningWindow();
        if (window && window->Preview() && !window->OpeningMedia()) {
            opened = window->mediaPath();
            endLabel = test::EndLabelText(*window);
            hadIcon = !window->windowIcon().isNull();
            poll.stop();
            QTest::keyClick(window, Qt::Key_Escape);
        }
    });
    poll.start(10);
    QTimer rescue;
    rescue.setSingleShot(true);
    QObject::connect(&rescue, &QTimer::timeout, [] {
        if (MainWindow* window = RunningWindow()) {
            ADD_FAILURE() << "the file did not open";
            window->OnEndRequest();  // give up rather than hang
        }
    });
    rescue.start(20000);
    RunMainWindow(options);
    EXPECT_EQ(RunningWindow(), nullptr) << "the window has ended";
    EXPECT_EQ(opened, media);
    EXPECT_EQ(endLabel, "00:00:03");
    EXPECT_TRUE(hadIcon);
    EXPECT_TRUE(dialogs_->fileDialogs().empty()) << "no dialog for a file named at start";
}

// The window runs as a window of its own: the preview window keeps its input, and hiding the
// window (as full screen does) does not end the program; only its end ends it.
TEST_F(ApplicationTest, RunsTheWindowAsOneThatHidingDoesNotEnd) {
    StartOptions options;
    options.player = test::WindowTestInstance();
    bool returned = false;
    bool checked = false;
    bool ended = false;
    QTimer::singleShot(0, [&] {
        MainWindow* window = RunningWindow();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "nothing else is blocked";
        QObject::connect(window, &MainWindow::ended, [&ended] { ended = true; });
        window->hide();
        QTimer::singleShot(0, window, [&returned, &checked, window] {
            EXPECT_FALSE(returned) << "hiding ended the window";
            checked = true;
            window->show();
            QTest::keyClick(window, Qt::Key_Escape);
        });
    });
    QTimer rescue;
    rescue.setSingleShot(true);
    QObject::connect(&rescue, &QTimer::timeout, [] {
        if (MainWindow* window = RunningWindow()) {
            ADD_FAILURE() << "Escape did not end the window";
            window->OnEndRequest();
        }
    });
    rescue.start(20000);
    RunMainWindow(options);
    returned = true;
    EXPECT_TRUE(checked);
    EXPECT_TRUE(ended);
}

// While the window runs, a signal ends it as its close box does, without the update reminder;
// once it has ended, the signals have their earlier handling back.
TEST_F(ApplicationTest, ASignalEndsTheRunningWindow) {
    QSettings("Quarrymoss", QCoreApplication::applicationName())
        .setValue("Setup/t_first_update", 1000);  // the reminder would ask at any close
    StartOptions options;
    options.player = test::WindowTestInstance();
    bool sawWindow = false;
    QTimer::singleShot(0, [&] {
        sawWindow = RunningWindow() != nullptr;
        raise(SIGTERM);
    });
    QTimer rescue;
    rescue.setSingleShot(true);
    QObject::connect(&rescue, &QTimer::timeout, [] {
        if (MainWindow* window = RunningWindow()) {
            ADD_FAILURE() << "the signal did not end the window";
            window->OnEndRequest();
        }
    });
    rescue.start(20000);
    RunMainWindow(options);
    EXPECT_TRUE(sawWindow);
    EXPECT_EQ(RunningWindow(), nullptr);
    EXPECT_EQ(test::StoredOutput(), MusicFolder() + "/output.wav");
    EXPECT_TRUE(dialogs_->boxes().empty()) << "no reminder, no other box";

    struct sigaction now {};
    ASSERT_EQ(sigaction(SIGTERM, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
}

}  // namespace
}  // namespace kestrova
