// SPDX-License-Identifier: GPL-2.0-or-later
// The application's start: the command line's media file, and the main window's run from its
// start to its end, with a real window and a real player.
#include <signal.h>

#include <QApplication>
#include <QCoreApplication>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <string>

#include "app/application.h"
#include "support/fixtures.h"
#include "ui/window_test_support.h"

namespace kestrova {
namespace {

TEST(StartOptionsTest, TheFirstArgumentAfterTheProgramIsTheMediaFile) {
    const std::pair<QStringList, QString> cases[] = {
        {{"kestrova"}, ""},
        {{"/usr/bin/kestrova", "/home/ann/My Music/song.wma"}, "/home/ann/My Music/song.wma"},
        {{"kestrova", "relative/song.wma", "another.wma"}, "relative/song.wma"},
        {{}, ""},
    };
    for (const auto& [arguments, mediaFile] : cases) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        const StartOptions options = StartOptionsFrom(arguments);
        EXPECT_EQ(options.mediaFile, mediaFile);
        EXPECT_TRUE(options.player.icon.isNull()) << "the window gives the program's icon";
    }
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
    int endSeconds = -1;
    bool hadIcon = false;
    // Looks at the window once the file is open, then ends it.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        MainWindow* window = RunningWindow();
        if (window && window->Preview() && !window->OpeningMedia()) {
            opened = window->m_szMediaPath;
            endSeconds = window->m_nEndSec;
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
            window->done(QDialog::Rejected);  // give up rather than hang
        }
    });
    rescue.start(20000);
    RunMainWindow(options);
    EXPECT_EQ(RunningWindow(), nullptr) << "the window has ended";
    EXPECT_EQ(opened, media);
    EXPECT_EQ(endSeconds, 3);
    EXPECT_TRUE(hadIcon);
    EXPECT_TRUE(dialogs_->fileDialogs().empty()) << "no dialog for a file named at start";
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
            window->done(QDialog::Rejected);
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
