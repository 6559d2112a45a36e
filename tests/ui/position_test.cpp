// SPDX-License-Identifier: GPL-2.0-or-later
// Following the player: the position display, the seek slider, Play/Pause/Stop and the cut
// marks, on a real player whose polls are run by the test when it needs them.
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <filesystem>

#include "support/fixtures.h"
#include "ui/resource.h"
#include "ui/seek_slider.h"
#include "ui/window_rules.h"
#include "window_test_support.h"

namespace kestrova {
namespace {

using test::WaitFor;

// Builds the style option by hand from the slider's current state and asks the slider's own style
// where the handle lies, so the point is right under whatever style the tests run with. The result
// is in the slider's coordinates, as QTest's mouse calls expect, and holds only until the value
// changes.
QPoint ThumbCentre(SeekSlider& slider) {
    QStyleOptionSlider option;
    option.initFrom(&slider);
    option.orientation = slider.orientation();
    option.minimum = slider.minimum();
    option.maximum = slider.maximum();
    option.sliderPosition = slider.sliderPosition();
    option.sliderValue = slider.value();
    return slider.style()
        ->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, &slider)
        .center();
}

// Opens a 20-second file in a real window before a test body runs. Media times count 100 ns units,
// so the file is about 200,000,000 long, and one of the slider's 600 steps is about 333,333 units,
// or 33 ms.
class PositionTest : public test::WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        media_ = test::WmaFixture(2, 44100, 2, 20.0);
        window_ = MakeWindow();
        // The answer for the file dialog has to be queued before the click that asks for it.
        dialogs_->QueueFile(QString::fromStdString(media_));
        window_->Button(IDC_OPEN_MEDIA)->click();
        // A fatal failure in SetUp() keeps the test body from running, so the tests can use
        // Player() without checking it for null.
        ASSERT_TRUE(test::WaitUntilOpened(*window_));
        ASSERT_NE(Player(), nullptr);
    }
    void TearDown() override {
        // The window goes first, while what the base fixture set up is still in place.
        window_.reset();
        WindowTest::TearDown();
    }

    PreviewPlayer* Player() const { return window_->Preview(); }
    QString Info() const { return qobject_cast<QLabel*>(window_->Control(IDC_INFO))->text(); }
    QString Label(int id) const { return qobject_cast<QLabel*>(window_->Control(id))->text(); }
    SeekSlider& Slider() const { return test::Slider(*window_); }

    // Lets go of the slider at `position`, as a drag that ends there does.
    void ReleaseAt(int position) {
        Slider().setValue(position);
        // Taken after setValue(), so that the press lands on the handle in its new place. Pressing
        // and releasing at one point leaves the value as it was set.
        const QPoint thumb = ThumbCentre(Slider());
        QTest::mousePress(&Slider(), Qt::LeftButton, Qt::NoModifier, thumb);
        QTest::mouseRelease(&Slider(), Qt::LeftButton, Qt::NoModifier, thumb);
    }

    std::string media_;
    std::unique_ptr<MainWindow> window_;
};

TEST_F(PositionTest, AReleaseBeforeTheFirstReadingSeeksNothing) {
    // SetUp() does not poll, and a share of a stop position of 0 gives no target to seek to.
    ASSERT_EQ(Player()->StopPosition(), 0) << "no reading yet";
    ReleaseAt(200);
    EXPECT_EQ(Slider().value(), 200);
    EXPECT_FALSE(window_->SeekToSliderPos(200));
    PollNow(*window_);
    EXPECT_LT(Player()->LastPosition(), 5'000'000) << "still at the beginning";
    EXPECT_LT(Slider().value(), 200) << "the next reading puts the thumb back";
}

TEST_F(PositionTest, AReleaseSeeksToItsShareOfTheStopPosition) {
    // The stop position is 0 until a reading has been taken, and the targets below are worked out
    // from it.
    PollNow(*window_);
    const MediaTime stop = Player()->StopPosition();
    ASSERT_GT(stop, 190'000'000);
    struct Case {
        int position;
        MediaTime target;
    };
    // With a stop of 200,000,000 the targets are 100,000,000, 0 and 150,000,000, so the player is
    // sent forwards, back to the start and forwards again.
    const Case cases[] = {{300, SeekTargetOf(stop, 300)}, {0, 0}, {450, SeekTargetOf(stop, 450)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        ReleaseAt(c.position);
        EXPECT_EQ(Slider().value(), c.position);
        PollNow(*window_);
        // Where the player has got to: the target, within the decoder's frame.
        EXPECT_NEAR(static_cast<double>(Player()->LastPosition()), static_cast<double>(c.target),
                    2e5);
        EXPECT_EQ(Player()->State(), Stopped) << "seeking keeps the play state";
        EXPECT_NEAR(Slider().value(), c.position, 1);
    }
    // Compared exactly, with the factor 1.0 / 600.0 multiplied in last: another order of
    // operations could round to a neighbouring unit after the cast.
    EXPECT_EQ(SeekTargetOf(stop, 300),
              static_cast<MediaTime>(static_cast<double>(stop) * 300 * (1.0 / 600.0)));
}

TEST_F(PositionTest, TheDisplayFollowsThePlayerAndHoldsWhileTheSliderIsHeld) {
    window_->Button(IDC_PLAY)->click();
    EXPECT_EQ(Player()->State(), Running);
    // The player's own one-second reading moves the display.
    ASSERT_TRUE(WaitFor([&] { return Slider().value() > 0; }));
    const QString name = QString::fromStdString(std::filesystem::path(media_).filename().string());
    // The text ends in "00:00:01 / 00:00:20", say, which is 8 + 3 + 8 = 19 characters; the first 8
    // of them are the current time. It is read from the label because the exact second depends on
    // the machine's speed.
    const QString seconds = Info().right(19).left(8);
    EXPECT_TRUE(seconds.startsWith("00:00:0")) << Info().toStdString();
    EXPECT_TRUE(test::ShowsNameAndTimes(*qobject_cast<QLabel*>(window_->Control(IDC_INFO)), name,
                                        seconds + " / 00:00:20"));

    // Held: the readings go on, the display stands still.
    const QPoint thumb = ThumbCentre(Slider());
    QTest::mousePress(&Slider(), Qt::LeftButton, Qt::NoModifier, thumb);
    EXPECT_TRUE(Slider().dragging());
    const QString held = Info();
    const int heldPosition = Slider().value();
    const MediaTime before = Player()->LastPosition();
    // One second further on by the player's readings, which proves that they kept arriving during
    // the hold and that the display had something to ignore.
    ASSERT_TRUE(WaitFor([&] { return Player()->LastPosition() >= before + 10'000'000; }));
    EXPECT_EQ(Info(), held);
    EXPECT_EQ(Slider().value(), heldPosition);

    QTest::mouseRelease(&Slider(), Qt::LeftButton, Qt::NoModifier, thumb);
    EXPECT_FALSE(Slider().dragging());
    // Let go where it was held: the player goes back there and plays on, and the display
    // follows it again.
    EXPECT_TRUE(WaitFor([&] {
        PollNow(*window_);
        return Info() != held;
    }));
}

TEST_F(PositionTest, KeyboardAndWheelMovesDoNotSeek) {
    window_->Button(IDC_PLAY)->click();
    window_->Button(IDC_PAUSE)->click();
    EXPECT_EQ(Player()->State(), Paused);
    // Paused: the position read settles once the player has shown where it stopped, and stays
    // (a loaded machine may show the last step of the pause some tens of milliseconds late).
    MediaTime at = -1;
    QElapsedTimer unchanged;
    ASSERT_TRUE(WaitFor([&] {
        PollNow(*window_);
        if (Player()->LastPosition() != at) {
            at = Player()->LastPosition();
            unchanged.start();
            return false;
        }
        return unchanged.elapsed() >= 300;
    }));
    Slider().setFocus();
    QTest::keyClick(&Slider(), Qt::Key_PageUp);
    QTest::keyClick(&Slider(), Qt::Key_End);
    // The keys did move the thumb, so the missing seek below is not just a slider that ignored
    // them.
    EXPECT_EQ(Slider().value(), 600);
    // An angle delta of -120 is one notch of the wheel, turned towards the user.
    QWheelEvent wheel(QPointF(5, 5), Slider().mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&Slider(), &wheel);
    // This reading would reveal a seek, and it is also what moves the thumb back.
    PollNow(*window_);
    EXPECT_EQ(Player()->LastPosition(), at) << "no seek";
    EXPECT_EQ(Slider().value(), SliderPositionOf(at, Player()->StopPosition()))
        << "the thumb is back at the position";
}

TEST_F(PositionTest, PlayPauseAndStopArePassedOn) {
    window_->Button(IDC_PLAY)->click();
    EXPECT_EQ(Player()->State(), Running);
    window_->Button(IDC_PAUSE)->click();
    EXPECT_EQ(Player()->State(), Paused);
    // Played again so that Stop is pressed while running, not while paused.
    window_->Button(IDC_PLAY)->click();
    window_->Button(IDC_STOP)->click();
    EXPECT_EQ(Player()->State(), Stopped);
}

TEST_F(PositionTest, MarksTakeThePositionTheyArePressedAtAndShowItsWholeSeconds) {
    PollNow(*window_);
    ReleaseAt(150);  // a quarter: 5 s
    PollNow(*window_);
    window_->Button(IDC_START_TIME)->click();
    // The mark keeps the full position; only the label is cut to whole seconds.
    EXPECT_EQ(window_->startMark(), Player()->LastPosition());
    EXPECT_EQ(Label(IDC_START_LABEL),
              QString::fromStdString(ClockText(WholeSeconds(Player()->LastPosition()))));
    EXPECT_EQ(Label(IDC_START_LABEL), "00:00:05");

    // 540 of 600 steps is nine tenths of 20 s: 18 s.
    ReleaseAt(540);
    PollNow(*window_);
    window_->Button(IDC_END_TIME)->click();
    EXPECT_EQ(window_->endMark(), Player()->LastPosition());
    EXPECT_EQ(Label(IDC_END_LABEL), "00:00:18");
    EXPECT_EQ(Label(IDC_START_LABEL), "00:00:05") << "the marks are not compared";
}

// A mark pressed at once after a drag of the slider, before the player's once-a-second reading
// has come: the mark is where the player was sent, not the reading from before.
TEST_F(PositionTest, AMarkPressedRightAfterADragIsTheNewPosition) {
    struct Case {
        const char* name;
        bool playing;
        int button;
        int label;
        MediaTime (MainWindow::*mark)() const;
    };
    // The order matters: the first case uses the player as it was opened, still stopped, and the
    // last one starts playing from the pause the second leaves behind.
    const Case cases[] = {
        {"stopped, Start Time", false, IDC_START_TIME, IDC_START_LABEL, &MainWindow::startMark},
        {"paused, End Time", false, IDC_END_TIME, IDC_END_LABEL, &MainWindow::endMark},
        {"playing, Start Time", true, IDC_START_TIME, IDC_START_LABEL, &MainWindow::startMark},
    };
    PollNow(*window_);
    const MediaTime stop = Player()->StopPosition();
    ASSERT_GT(stop, 190'000'000);
    bool first = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!first && !c.playing) {
            window_->Button(IDC_PLAY)->click();
            window_->Button(IDC_PAUSE)->click();
        }
        first = false;
        if (c.playing) {
            window_->Button(IDC_PLAY)->click();
        }
        // Puts the last reading near the start, under one second, so that a mark taken from it
        // could not be mistaken for the 8-second target.
        ReleaseAt(0);
        PollNow(*window_);
        const MediaTime before = Player()->LastPosition();
        ASSERT_LT(before, 10'000'000);
        ReleaseAt(240);  // 8 s
        // There must be no PollNow() between the release and this click: a fresh reading would
        // hide a mark that relied on the old one.
        window_->Button(c.button)->click();
        const MediaTime target = SeekTargetOf(stop, 240);
        // The target is 200,000,000 * 240 / 600 = 80,000,000. The mark may lie 0.2 s before it, or
        // up to 0.5 s after it, since in the last case the player moves on between release and
        // click.
        EXPECT_GE(((*window_).*c.mark)(), target - 2'000'000)
            << "not the reading from before the drag";
        EXPECT_LT(((*window_).*c.mark)(), target + 5'000'000);
        EXPECT_EQ(Label(c.label), "00:00:08");
    }
}

TEST_F(PositionTest, ARefreshWhenThePlayerHasGoneEmptiesTheInfoLabel) {
    PollNow(*window_);
    // Text must be there beforehand, or the empty label at the end would prove nothing.
    ASSERT_FALSE(Info().isEmpty());
    window_->ReleasePreview();
    // A value set by hand, without a mouse release and so without a seek, that shows whether the
    // refresh touches the slider.
    Slider().setValue(77);
    window_->RefreshPosition();
    EXPECT_EQ(Info(), "");
    EXPECT_EQ(Slider().value(), 77) << "the slider is left alone";
}

}  // namespace
}  // namespace kestrova
