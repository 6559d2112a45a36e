// SPDX-License-Identifier: GPL-2.0-or-later
// The preview window's interaction: context menu, commands, left clicks, full screen, pointer
// hiding and the Esc key, on a real player (libmpv with ao=null) and real widgets on the
// offscreen platform. Only the pointer's millisecond clock is replaced.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <map>
#include <memory>

#include "preview/preview_menu.h"
#include "preview/preview_player.h"
#include "preview/preview_window.h"
#include "preview/video_surface.h"
#include "preview_test_support.h"
#include "support/fixtures.h"
#include "support/scripted_dialogs.h"

namespace kestrova {
namespace {

using test::OwnerStandIn;

// A 16:9 video: on a 4:3 screen its full-screen place differs from the whole screen.
std::string WideVideoFile() {
    return test::Fixture("wide-video.wmv",
                         "-f lavfi -i testsrc=size=320x180:rate=25:duration=3 "
                         "-f lavfi -i anoisesrc=d=3:c=pink:r=44100:a=0.3:s=4 -ac 2 "
                         "-c:v msmpeg4 -q:v 5 -c:a wmav2 -b:a 96k -shortest");
}

// What the context menu showed.
struct MenuSeen {
    bool shown = false;
    QStringList texts;  // "-" for a separator
    std::map<int, bool> enabled;
    bool fullScreenChecked = false;
    QPoint position;
};

bool OnTop(const QWidget& w) {
    return w.windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

class PreviewWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        owner.show();
        player = std::make_unique<PreviewPlayer>(test::TestInstance(), &owner, owner.order);
        owner.Watch(player.get());
        player->SetClock([this] { return now; });
    }

    void TearDown() override {
        if (player && player->State() != Init) {
            player->Close();
        }
        player.reset();
    }

    void Open(const std::string& path) {
        ASSERT_EQ(test::OpenFile(*player, path), 1) << path;
        ASSERT_TRUE(dialogs.boxes().empty());
    }

    PreviewWindow& Window() { return *player->Window(); }

    // Releases the right button at `pos` of the window; looks at the menu that opens and chooses
    // `command` in it (0: dismisses it).
    MenuSeen RightClick(QPoint pos, int command = 0) {
        MenuSeen seen;
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) {
                return;
            }
            seen.shown = true;
            seen.position = menu->pos();
            for (QAction* item : menu->actions()) {
                seen.texts << (item->isSeparator() ? QStringLiteral("-") : item->text());
                if (!item->isSeparator()) {
                    seen.enabled[CommandOf(item)] = item->isEnabled();
                }
            }
            seen.fullScreenChecked = FindMenuItem(*menu, IDM_FULLSCREEN)->isChecked();
            if (QAction* chosen = FindMenuItem(*menu, command)) {
                menu->setActiveAction(chosen);
                QTest::keyClick(menu, Qt::Key_Return);
            } else {
                menu->close();
            }
        });
        QTest::mouseClick(&Window(), Qt::RightButton, Qt::NoModifier, pos);
        // The chosen command comes once the menu has gone, queued to the player.
        QCoreApplication::sendPostedEvents(player.get(), QEvent::MetaCall);
        return seen;
    }

    void LeftClick(QPoint pos = QPoint(10, 10)) {
        QTest::mouseClick(&Window(), Qt::LeftButton, Qt::NoModifier, pos);
    }

    void MoveMouse(QPoint pos) {
        QMouseEvent move(QEvent::MouseMove, pos, Window().mapToGlobal(pos), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&Window(), &move);
    }

    void Command(int command) { player->HandleCommand(command); }

    QRect Screen() const { return QGuiApplication::primaryScreen()->geometry(); }

    std::int64_t now = 1000;
    test::ScriptedDialogs dialogs;
    OwnerStandIn owner;
    std::unique_ptr<PreviewPlayer> player;
};

TEST_F(PreviewWindowTest, MenuListsItsItemsAndGreysThemByThePlayState) {
    Open(WideVideoFile());  // in full screen it has margins above and below
    const QStringList items = {"Full screen", "Normal size", "-", "Play",
                               "pause",       "Stop",        "-", "Close"};
    struct Case {
        const char* name;
        void (PreviewPlayer::*reach)();
        std::vector<int> greyed;
    };
    const Case cases[] = {
        {"stopped", &PreviewPlayer::Stop, {IDM_PAUSE, IDM_STOP}},
        {"running", &PreviewPlayer::Play, {IDM_PLAY}},
        {"paused", &PreviewPlayer::Pause, {IDM_PAUSE}},
    };
    for (const Case& c : cases) {
        (player.get()->*c.reach)();
        const QPoint at(40, 30);
        const MenuSeen seen = RightClick(at);
        ASSERT_TRUE(seen.shown) << c.name;
        EXPECT_EQ(seen.texts, items) << c.name;
        EXPECT_EQ(seen.position, Window().mapToGlobal(at)) << "the menu opens at the pointer";
        EXPECT_FALSE(seen.fullScreenChecked) << c.name;
        for (const auto& [command, enabled] : seen.enabled) {
            const bool greyed =
                std::find(c.greyed.begin(), c.greyed.end(), command) != c.greyed.end();
            EXPECT_EQ(enabled, !greyed) << c.name << ", command " << command;
        }
    }

    // In full screen "Full screen" is checked; the menu still opens at the pointer, over the
    // video and over the black margin beside it alike.
    player->Stop();
    ASSERT_TRUE(player->SwitchFullScreen());
    for (const QPoint at : {QPoint(Screen().width() / 2, Screen().height() / 2), QPoint(2, 2)}) {
        const MenuSeen seen = RightClick(at);
        ASSERT_TRUE(seen.shown);
        EXPECT_TRUE(seen.fullScreenChecked);
        EXPECT_EQ(seen.position, Window().mapToGlobal(at));
    }

    // With no file loaded nothing is greyed.
    PreviewPlayer idle(test::TestInstance(), &owner, owner.order);
    std::unique_ptr<QMenu> menu = LoadPreviewMenu(nullptr);
    idle.UpdateMenuStates(*menu);
    for (QAction* item : menu->actions()) {
        EXPECT_TRUE(item->isEnabled()) << item->text().toStdString();
    }
}

TEST_F(PreviewWindowTest, EachCommandActsOnThePlayer) {
    Open(test::VideoFile());

    // Chosen in the menu: the command comes back to the window afterwards.
    RightClick(QPoint(20, 20), IDM_PLAY);
    EXPECT_EQ(player->State(), Running);

    Command(IDM_PAUSE);
    EXPECT_EQ(player->State(), Paused);
    Command(IDM_PLAY);
    EXPECT_EQ(player->State(), Running);
    Command(IDM_STOP);
    EXPECT_EQ(player->State(), Stopped);

    Command(IDM_FULLSCREEN);
    EXPECT_TRUE(player->FullScreen());
    Command(IDM_FULLSCREEN);
    EXPECT_FALSE(player->FullScreen());

    // "Normal size": out of full screen, and back to the video's own size.
    Window().setFixedSize(500, 400);
    Command(IDM_FULLSCREEN);
    ASSERT_TRUE(player->FullScreen());
    Command(IDM_NORMALSIZE);
    EXPECT_FALSE(player->FullScreen());
    EXPECT_EQ(Window().size(), QSize(320, 240));
    EXPECT_EQ(player->VideoWindow()->geometry(), QRect(0, 0, 320, 240));
    // In a window it only resizes.
    Window().setFixedSize(500, 400);
    Command(IDM_NORMALSIZE);
    EXPECT_EQ(Window().size(), QSize(320, 240));

    // "Close" asks the main window to close the file; the window stays until it does.
    Command(IDM_CLOSE);
    ASSERT_TRUE(test::WaitUntil([&] { return owner.closeRequests > 0; }));
    EXPECT_EQ(owner.closeRequests, 1);
    EXPECT_NE(player->Window(), nullptr);

    // Other commands do nothing.
    Command(12345);
    EXPECT_EQ(player->State(), Stopped);
}

TEST_F(PreviewWindowTest, LeftClicksAlternateWhichWindowStaysInFrontAcrossPlayers) {
    const bool start = owner.order.RaisePreviewNext();
    Open(test::VideoFile());
    LeftClick();
    EXPECT_EQ(owner.order.RaisePreviewNext(), !start);
    EXPECT_EQ(OnTop(owner), start == 0);
    EXPECT_TRUE(owner.isVisible());
    EXPECT_TRUE(Window().isVisible());

    // A new file, a new player: the toggle goes on where it was.
    player->Close();
    player = std::make_unique<PreviewPlayer>(test::TestInstance(), &owner, owner.order);
    Open(test::SoundOnlyFile());
    player->Close();
    Open(test::VideoFile());
    LeftClick();
    EXPECT_EQ(owner.order.RaisePreviewNext(), start);
    EXPECT_EQ(OnTop(owner), start == 1);
    LeftClick();
    EXPECT_EQ(OnTop(owner), start == 0);
}

TEST_F(PreviewWindowTest, FullScreenFitsTheVideoAndLeavingRestoresEverything) {
    Open(WideVideoFile());
    const QRect windowed = Window().geometry();
    const Qt::WindowFlags style = Window().windowFlags();

    ASSERT_TRUE(player->SwitchFullScreen());
    EXPECT_TRUE(player->FullScreen());
    EXPECT_EQ(player->RestoreRect(), windowed);
    EXPECT_EQ(Window().geometry(), Screen());
    EXPECT_TRUE(Window().windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_FALSE(Window().windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(Window().isVisible());
    const VideoPlacement fit = FitVideoToScreen(Screen().width(), Screen().height(), 320, 180);
    const QRect fitted(fit.left, fit.top, fit.width, fit.height);
    EXPECT_EQ(player->VideoWindow()->geometry(), fitted);
    EXPECT_NE(fitted, QRect(QPoint(0, 0), Screen().size())) << "a 16:9 video keeps its shape";
    EXPECT_TRUE(player->PointerCheckActive());
    EXPECT_TRUE(player->OwnerShown());

    // A late resize from the window system leaves the fitted place alone.
    QResizeEvent late(Screen().size(), Screen().size());
    QCoreApplication::sendEvent(&Window(), &late);
    EXPECT_EQ(player->VideoWindow()->geometry(), fitted);

    // Left clicks hide the main window and show it, always on top, by turns.
    LeftClick();
    EXPECT_FALSE(owner.isVisible());
    EXPECT_FALSE(player->OwnerShown());
    LeftClick();
    EXPECT_TRUE(owner.isVisible());
    EXPECT_TRUE(OnTop(owner));
    LeftClick();
    EXPECT_FALSE(owner.isVisible());
    // A right click sets the toggle back: the next left click hides the main window.
    RightClick(QPoint(5, 5));
    EXPECT_TRUE(player->OwnerShown());

    // Esc leaves full screen: the window's place and style come back, and the main window shows.
    QTest::keyClick(&Window(), Qt::Key_Escape);
    EXPECT_FALSE(player->FullScreen());
    EXPECT_EQ(Window().geometry(), windowed);
    EXPECT_EQ(Window().windowFlags(), style);
    EXPECT_TRUE(Window().isVisible());
    EXPECT_EQ(player->VideoWindow()->geometry(), QRect(QPoint(0, 0), windowed.size()));
    EXPECT_FALSE(player->PointerCheckActive());
    EXPECT_TRUE(owner.isVisible());

    // Esc outside full screen does nothing at all.
    QTest::keyClick(&Window(), Qt::Key_Escape);
    EXPECT_FALSE(player->FullScreen());
    EXPECT_EQ(Window().geometry(), windowed);

    // Closing the file from full screen leaves it and shows the main window again.
    ASSERT_TRUE(player->SwitchFullScreen());
    LeftClick();
    ASSERT_FALSE(owner.isVisible());
    player->Close();
    EXPECT_TRUE(owner.isVisible());
    EXPECT_EQ(test::CountPreviewWindows(), 0);
    EXPECT_FALSE(player->PointerHidden());
}

TEST_F(PreviewWindowTest, PointerHidesOnlyAfterTheIdleLimit) {
    Open(test::VideoFile());
    now = 0xFFFF0000LL;  // 65.5 s before 2^32 ms, where a 32-bit clock would wrap
    ASSERT_TRUE(player->SwitchFullScreen());
    auto pointerShown = [&] {
        return !player->PointerHidden() && Window().cursor().shape() != Qt::BlankCursor;
    };

    now += 100000;  // exactly the limit
    player->CheckPointerIdle();
    EXPECT_TRUE(pointerShown());
    now += 1;  // past it, and past 2^32 ms
    player->CheckPointerIdle();
    EXPECT_FALSE(pointerShown());
    EXPECT_EQ(Window().cursor().shape(), Qt::BlankCursor);
    player->CheckPointerIdle();
    EXPECT_FALSE(pointerShown());

    // Any mouse activity shows it at once, however often the check has found it idle, and
    // starts the count again.
    MoveMouse(QPoint(100, 100));
    EXPECT_TRUE(pointerShown());
    now += 60000;
    player->CheckPointerIdle();
    EXPECT_TRUE(pointerShown());
    now += 50000;
    player->CheckPointerIdle();
    EXPECT_FALSE(pointerShown());

    // Leaving full screen shows it; outside full screen the check hides nothing.
    ASSERT_TRUE(player->LeaveFullScreen());
    EXPECT_TRUE(pointerShown());
    now += 500000;
    player->CheckPointerIdle();
    EXPECT_TRUE(pointerShown());

    // Stopping in full screen ends the hiding until full screen is entered again.
    player->Play();
    ASSERT_TRUE(player->SwitchFullScreen());
    EXPECT_TRUE(player->PointerCheckActive());
    player->Stop();
    EXPECT_FALSE(player->PointerCheckActive());
    EXPECT_TRUE(player->FullScreen());
}

TEST_F(PreviewWindowTest, EndOfMediaInFullScreenEndsThePointerHiding) {
    Open(test::VideoFile());
    const MediaTime stop = test::PollNow(*player, owner).stop;
    ASSERT_TRUE(player->SwitchFullScreen());
    ASSERT_TRUE(player->SeekTo(stop - 300 * test::kMs));
    player->Play();
    ASSERT_TRUE(test::WaitUntil([&] { return player->State() == Stopped; }));
    EXPECT_FALSE(player->PointerCheckActive());
}

TEST_F(PreviewWindowTest, FullScreenOnASoundOnlyFileDoesNothing) {
    Open(test::SoundOnlyFile());
    const QRect before = Window().geometry();
    Command(IDM_FULLSCREEN);
    EXPECT_FALSE(player->FullScreen());
    EXPECT_FALSE(player->SwitchFullScreen());
    EXPECT_FALSE(Window().isVisible());
    EXPECT_EQ(Window().geometry(), before);
    EXPECT_FALSE(player->PointerCheckActive());
    Command(IDM_NORMALSIZE);
    EXPECT_FALSE(Window().isVisible());
    EXPECT_EQ(Window().geometry(), before);
}

TEST_F(PreviewWindowTest, VideoFollowsEveryMoveAndResizeOfTheWindow) {
    Open(test::VideoFile());
    Window().setFixedSize(400, 300);
    EXPECT_EQ(player->VideoWindow()->geometry(), QRect(0, 0, 400, 300));
    // Moved by the user: the video still fills the client area (put out of place first).
    player->VideoWindow()->setGeometry(10, 10, 50, 50);
    Window().move(Window().pos() + QPoint(30, 20));
    ASSERT_TRUE(test::WaitUntil(
        [&] { return player->VideoWindow()->geometry() == QRect(0, 0, 400, 300); }));
}

}  // namespace
}  // namespace kestrova
