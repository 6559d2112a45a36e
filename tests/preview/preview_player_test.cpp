// SPDX-License-Identifier: GPL-2.0-or-later
// The preview player on a real libmpv core (ao=null) with real widgets on the offscreen platform.
#include "preview/preview_player.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "convert/audio_stream.h"
#include "convert/probe.h"
#include "platform/dialog_seam.h"
#include "preview/player_core.h"
#include "preview/preview_window.h"
#include "preview/video_surface.h"
#include "preview_test_support.h"
#include "support/fixtures.h"
#include "support/opened_stream.h"
#include "support/scripted_dialogs.h"

namespace kestrova {
namespace {

using test::kMs;
using test::OwnerStandIn;

const char kCannotPlay[] =
    "Cannot play the file.  The file is either corrupt or\n"
    "the player does not support the format you are trying to play.\n"
    "If you want more decoders, please visit our website.";

// Counts the times a preview window is shown, from anywhere in the program.
class ShowCounter : public QObject {
  public:
    // A filter on the application object sees the events of every object in the main thread, so a
    // preview window is noticed even though it does not exist yet when the counter is made.
    ShowCounter() { qApp->installEventFilter(this); }
    ~ShowCounter() override { qApp->removeEventFilter(this); }
    int shows = 0;

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Show && watched->objectName() == "PreviewWindow") {
            ++shows;
        }
        // False lets the event go on to its receiver; counting must not change what the program
        // does.
        return false;
    }
};

// A player on the owner stand-in, with every box answered and recorded.
class PreviewPlayerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The owner is on screen before the player exists, since the player's window is placed
        // relative to it.
        owner.show();
        player = std::make_unique<PreviewPlayer>(test::TestInstance(), &owner, owner.order);
        owner.Watch(player.get());
    }

    // Closes a player that still has a file, then destroys it while the owner and the dialog
    // recorder are alive. State is checked first because several tests close the player themselves
    // and leave it in Init.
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

    // Waits until the playing position, polled, has passed `t`.
    bool PlaysPast(MediaTime t) {
        // PollNow gives -1 when no reading came, which never passes a `t` of 0 or more, so a
        // missing position cannot be taken for progress.
        return test::WaitUntil([&] { return test::PollNow(*player, owner).current > t; });
    }

    QString Title() const { return player->Window()->windowTitle(); }

    // Members are destroyed in reverse order, so the player goes before the owner it points to and
    // before the recorder that answers its boxes.
    test::ScriptedDialogs dialogs;
    OwnerStandIn owner;
    std::unique_ptr<PreviewPlayer> player;
};

TEST_F(PreviewPlayerTest, SoundOnlyFileOpensStoppedInAWindowNeverShown) {
    // Installed before the file is opened, so that even a window shown for a moment and hidden
    // again would be counted; isVisible alone would miss that.
    ShowCounter counter;
    const std::string path = test::SoundOnlyFile();
    Open(path);

    EXPECT_EQ(player->State(), Stopped);
    EXPECT_TRUE(player->AudioOnly());
    ASSERT_NE(player->Window(), nullptr);
    EXPECT_FALSE(player->Window()->isVisible());
    EXPECT_EQ(Title(), "noise-v2-44100-2ch-3.000s.wma  ");

    // The one-second timer polls while stopped: position 0, the media's end as stop.
    const std::optional<MediaTime> probed = ProbeDuration(path);
    ASSERT_TRUE(probed);
    const MediaTime duration = *probed;
    // NextPosition does not poll; it waits for a reading to arrive by itself, and so proves that
    // the player's own timer is running.
    const OwnerStandIn::Reading first = test::NextPosition(owner);
    EXPECT_EQ(first.current, 0);
    EXPECT_EQ(first.stop, duration);
    EXPECT_EQ(test::NextPosition(owner).current, 0) << "the poll goes on every second";

    // Playing, pausing and stopping never show the window.
    player->Play();
    EXPECT_TRUE(PlaysPast(200 * kMs));
    player->Pause();
    player->Stop();
    EXPECT_EQ(counter.shows, 0);
    EXPECT_FALSE(player->Window()->isVisible());
}

TEST_F(PreviewPlayerTest, VideoFileShowsItsWindowAboveTheOwnerAtTheVideosSize) {
    const std::string path = test::VideoFile();
    // Taken before Open, while no window exists, so the placement is worked out from the owner
    // alone. Only left and top are compared below, because the size comes from the video.
    const WindowRect expected = player->ComputeInitialRect();
    Open(path);

    PreviewWindow* window = player->Window();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(player->AudioOnly());
    EXPECT_TRUE(player->Shown());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->size(), QSize(320, 240)) << "the client area is the video's own size";
    EXPECT_EQ(window->pos(), QPoint(expected.left, expected.top));
    EXPECT_EQ(Title(), "video-with-wma.wmv  ");
    EXPECT_TRUE(player->PositionPollActive());

    VideoSurface* video = player->VideoWindow();
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->parentWidget(), window);
    EXPECT_TRUE(video->isVisible());
    EXPECT_EQ(video->geometry(), QRect(0, 0, 320, 240));
    EXPECT_EQ(player->State(), Stopped);
}

TEST_F(PreviewPlayerTest, VideoIsReallyPaintedOnceItPlays) {
    Open(test::VideoFile());
    VideoSurface* video = player->VideoWindow();
    ASSERT_NE(video, nullptr);
    // BrightShare is the part of the pixels, from 0 to 1, above a fixed grey level; below 0.01
    // means practically the whole surface is still dark.
    EXPECT_LT(test::BrightShare(video->grab().toImage()), 0.01)
        << "a cued core shows no picture yet";

    player->Play();
    // Waits for several drawn pictures instead of a fixed time, so the grab below does not depend
    // on how fast the machine decodes.
    ASSERT_TRUE(test::WaitUntil([&] { return video->PicturesDrawn() > 5; }));
    const QImage picture = video->grab().toImage();
    EXPECT_EQ(picture.size(), QSize(320, 240));
    EXPECT_GT(test::BrightShare(picture), 0.5) << "the test pattern is mostly bright colours";

    // The picture follows a resize of the window, filling the new client area.
    player->Window()->setFixedSize(480, 360);
    // The surface is a child of the window, and its new size may take a turn of the event loop to
    // arrive; grabbing at once could still give 320 x 240.
    ASSERT_TRUE(test::WaitUntil([&] { return video->size() == QSize(480, 360); }));
    const QImage larger = video->grab().toImage();
    EXPECT_EQ(larger.size(), QSize(480, 360));
    EXPECT_GT(test::BrightShare(larger), 0.5);
}

TEST_F(PreviewPlayerTest, PlayPauseAndStopMoveBetweenStatesAndSetTheTitle) {
    Open(test::VideoFile());

    player->Play();
    EXPECT_EQ(player->State(), Running);
    EXPECT_FALSE(Title().contains("(Paused)"));
    ASSERT_TRUE(PlaysPast(300 * kMs)) << "positions advance while running";

    player->Pause();
    EXPECT_EQ(player->State(), Paused);
    EXPECT_EQ(Title(), "video-with-wma.wmv  (Paused)");
    // The pause takes effect on the core's own thread: wait until the position holds still.
    MediaTime held = -1;
    // Two readings 100 ms apart must agree before the position counts as held. If the first gives
    // 340 ms and the second 360 ms, the clock is still moving and the pair is taken again.
    ASSERT_TRUE(test::WaitUntil([&] {
        const MediaTime a = test::PollNow(*player, owner).current;
        // A condition that is never true turns WaitUntil into a pause of 100 ms that keeps the
        // event loop running, which a plain sleep would not do.
        test::WaitUntil([] { return false; }, 100);
        held = test::PollNow(*player, owner).current;
        return a == held;
    }));
    // A longer look than the 100 ms above, so that a clock creeping on slowly would show as well.
    test::WaitUntil([] { return false; }, 400);
    EXPECT_EQ(test::PollNow(*player, owner).current, held) << "a paused player stays put";

    player->Play();
    EXPECT_EQ(player->State(), Running);
    EXPECT_EQ(Title(), "video-with-wma.wmv  ");
    ASSERT_TRUE(PlaysPast(held + 100 * kMs)) << "playing goes on from where it paused";

    player->Stop();
    EXPECT_EQ(player->State(), Stopped);
    EXPECT_EQ(Title(), "video-with-wma.wmv  ");
    EXPECT_EQ(test::PollNow(*player, owner).current, 0) << "stop rewinds to the start";
}

TEST_F(PreviewPlayerTest, CallsThatLeaveTheStateAlone) {
    Open(test::SoundOnlyFile());
    // Pairs a call that sets up a state with a call that must not change it. Both are member
    // pointers without arguments, so the same loop can run Play, Pause and Stop in either place.
    struct Case {
        const char* name;
        void (PreviewPlayer::*reach)();  // brings the player to the starting state
        void (PreviewPlayer::*call)();
        int expected;
    };
    const Case cases[] = {
        {"Pause while stopped", &PreviewPlayer::Stop, &PreviewPlayer::Pause, Stopped},
        {"Stop while stopped", &PreviewPlayer::Stop, &PreviewPlayer::Stop, Stopped},
        {"Play while running", &PreviewPlayer::Play, &PreviewPlayer::Play, Running},
        {"Pause while paused", &PreviewPlayer::Pause, &PreviewPlayer::Pause, Paused},
    };
    for (const Case& c : cases) {
        // Pause does nothing to a stopped player, as the first case shows, so the last case has to
        // play first. It then runs Play, Pause, Pause and expects Paused both before and after the
        // last call.
        if (c.reach == &PreviewPlayer::Pause) {
            player->Play();  // pausing needs a running player
        }
        (player.get()->*c.reach)();
        const int before = player->State();
        const QString title = Title();
        (player.get()->*c.call)();
        EXPECT_EQ(player->State(), c.expected) << c.name;
        // Checks the set-up itself: had `reach` not led to the expected state, the check after the
        // call would say nothing about a state left alone.
        EXPECT_EQ(before, c.expected) << c.name;
        EXPECT_EQ(Title(), title) << c.name;
    }
    player->Stop();

    // Without a core (before Open, after Close) every call is harmless.
    PreviewPlayer idle(test::TestInstance(), &owner, owner.order);
    idle.Play();
    idle.Pause();
    idle.Stop();
    EXPECT_FALSE(idle.SeekTo(5 * kUnitsPerSecond));
    EXPECT_EQ(idle.State(), Init);
    OwnerStandIn::Reading none = test::PollNow(idle, owner);
    EXPECT_EQ(none.current, -1) << "a player with no file reports no position";
}

TEST_F(PreviewPlayerTest, SeekToMovesThePositionAndKeepsTheState) {
    Open(test::SoundOnlyFile());

    // The fixture's sound lasts 3 s, so 1500 ms is its middle, well away from both ends where a
    // seek could be cut short.
    EXPECT_TRUE(player->SeekTo(1500 * kMs));
    EXPECT_EQ(player->State(), Stopped);
    EXPECT_EQ(test::PollNow(*player, owner).current, 1500 * kMs);

    EXPECT_TRUE(player->SeekTo(-5 * kUnitsPerSecond));
    EXPECT_EQ(test::PollNow(*player, owner).current, 0) << "a negative time seeks to 0";

    // While running, the player goes on playing from the new position.
    player->Play();
    ASSERT_TRUE(PlaysPast(100 * kMs));
    EXPECT_TRUE(player->SeekTo(2000 * kMs));
    EXPECT_EQ(player->State(), Running);
    // Passing 2050 ms needs 50 ms of real playing after the seek to 2000 ms, so the seek alone
    // cannot satisfy it.
    ASSERT_TRUE(PlaysPast(2050 * kMs));
    const MediaTime after = test::PollNow(*player, owner).current;
    // The file ends at 3000 ms; a reading below 2900 ms shows that the player did not jump to the
    // end, and leaves it running for the pause that follows.
    EXPECT_LT(after, 2900 * kMs);

    // Paused, it stays paused at the new position.
    player->Pause();
    EXPECT_TRUE(player->SeekTo(700 * kMs));
    EXPECT_EQ(player->State(), Paused);
    EXPECT_EQ(test::PollNow(*player, owner).current, 700 * kMs);
}

// The player's positions are those of the file's own timeline, which the conversion engine uses:
// this file's sound begins about five seconds in.
TEST_F(PreviewPlayerTest, PositionsAreOnTheFilesOwnTimeline) {
    const std::string path = test::OffsetSoundFile();
    // Opened independently of the player, to learn from the conversion side where the sound
    // starts; the player's positions are then held against that value.
    std::unique_ptr<AudioStream> stream = test::OpenedStream(path);
    ASSERT_TRUE(stream);
    const MediaTime first = stream->StartTime();
    ASSERT_GT(first, 4 * kUnitsPerSecond) << "the fixture's timeline must start late";

    Open(path);
    player->Play();
    ASSERT_TRUE(PlaysPast(0));
    const MediaTime playing = test::PollNow(*player, owner).current;
    // Allows 10 ms of rounding below the first sample. With a start of 5 s, a reading of 4.995 s
    // passes, while a player counting from zero would report a fraction of a second and fail.
    EXPECT_GE(playing, first - 10 * kMs) << "playing from the start plays the first sample";
    EXPECT_LT(playing, first + 2 * kUnitsPerSecond);

    // A seek to a time of that timeline plays from that time.
    const MediaTime target = first + 1000 * kMs;
    player->Stop();
    ASSERT_TRUE(player->SeekTo(target));
    player->Play();
    ASSERT_TRUE(PlaysPast(target));
    player->Pause();
    const MediaTime paused = test::PollNow(*player, owner).current;
    EXPECT_GT(paused, target);
    EXPECT_LT(paused, target + 1500 * kMs);
}

// A marked range plays from its start and pauses at its end, within one range poll of the
// player's reading reaching it, wherever the player was and whatever it was doing; it then rests
// on the end mark.
TEST_F(PreviewPlayerTest, ARangePlaysFromItsStartAndPausesAtItsEnd) {
    Open(test::SoundOnlyFile());
    // Each case gives the player's position and motion before the range, then the range itself.
    // Together they cover a player before, inside and beyond the range, since PlayRange must move
    // it to the start from any of these.
    struct Case {
        const char* name;
        MediaTime from;  // where the player is before, playing when `running`
        bool running;
        MediaTime start;
        MediaTime end;
    };
    const Case cases[] = {
        {"stopped at the start", 0, false, 500 * kMs, 1100 * kMs},
        {"paused beyond the range", 2500 * kMs, false, 300 * kMs, 800 * kMs},
        {"playing beyond the range", 2000 * kMs, true, 1000 * kMs, 1400 * kMs},
        {"playing inside the range", 1200 * kMs, true, 1000 * kMs, 1700 * kMs},
    };
    // The player's clock moves in steps of its sound output (50 ms without a sound device).
    constexpr MediaTime kClockStep = 60 * kMs;
    // Timers on a busy machine fire a little late.
    constexpr qint64 kTimerSlackMs = 30;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Sets the case's starting position while the player is stopped; every pass ends with
        // Stop, so no case inherits the state of the one before.
        ASSERT_TRUE(player->SeekTo(c.from));
        if (c.running) {
            player->Play();
            ASSERT_TRUE(PlaysPast(c.from));
        }
        QElapsedTimer clock;
        clock.start();
        // Stays -1 until rangeEnded fires; the check after the loop uses that to tell that the
        // signal came at all.
        qint64 endedAt = -1;
        // The lambda refers to this pass's own `clock` and `endedAt`, so the connection must be
        // undone before the pass ends, or a later range would write to variables that no longer
        // exist.
        QObject::connect(player.get(), &PreviewPlayer::rangeEnded, player.get(),
                         [&] { endedAt = clock.elapsed(); });
        ASSERT_TRUE(player->PlayRange(c.start, c.end));
        EXPECT_TRUE(player->PlayingRange());
        EXPECT_EQ(player->State(), Running);
        // Begins at the range's end, so that any earlier reading lowers it. For the range 500 to
        // 1100 ms the smallest reading must come out below 560 ms, which is the start plus one
        // clock step.
        MediaTime lowest = c.end;
        qint64 reachedAt = -1;
        // The condition doubles as a sampler: WaitUntil calls it again and again, and it records
        // the lowest position and the first moment at or past the end, until the player says the
        // range is over.
        ASSERT_TRUE(test::WaitUntil([&] {
            if (!player->PlayingRange()) {
                return true;
            }
            const MediaTime now = player->CurrentPosition();
            lowest = std::min(lowest, now);
            if (now >= c.end && reachedAt < 0) {
                reachedAt = clock.elapsed();
            }
            return false;
        }));
        QObject::disconnect(player.get(), &PreviewPlayer::rangeEnded, player.get(), nullptr);
        ASSERT_GE(endedAt, 0) << "rangeEnded was told";
        EXPECT_LT(lowest, c.start + kClockStep) << "it played from the range's start";
        // The player may pause between two samples, before any reading at the end was seen.
        // `reachedAt` is then still -1 and there is no delay to measure.
        if (reachedAt >= 0) {
            EXPECT_LE(endedAt - reachedAt, PreviewPlayer::kRangePollMs + kTimerSlackMs);
        }
        EXPECT_EQ(player->State(), Paused);
        EXPECT_EQ(test::PollNow(*player, owner).current, c.end) << "it rests on the end";
        player->Stop();
    }
}

TEST_F(PreviewPlayerTest, AnyOtherTransportCommandEndsTheRangesPlay) {
    Open(test::SoundOnlyFile());
    // Start and end are equal, so there is nothing to play; PlayRange answers false and leaves the
    // player without a range.
    EXPECT_FALSE(player->PlayRange(800 * kMs, 800 * kMs)) << "an empty range";
    EXPECT_FALSE(player->PlayingRange());

    // Holds functions, not member pointers, because a seek needs an argument. `after` is the state
    // the command leaves: a seek keeps the range's Running, while Pause and Stop end the playing.
    struct Case {
        const char* name;
        std::function<void()> command;
        PlayState after;
    };
    const Case cases[] = {
        {"Play", [&] { player->Play(); }, Running},
        {"a seek", [&] { player->SeekTo(300 * kMs); }, Running},
        {"Pause", [&] { player->Pause(); }, Paused},
        {"Stop", [&] { player->Stop(); }, Stopped},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew in each pass, so the count covers this range alone.
        QSignalSpy ended(player.get(), &PreviewPlayer::rangeEnded);
        ASSERT_TRUE(player->PlayRange(0, 600 * kMs));
        c.command();
        EXPECT_FALSE(player->PlayingRange());
        EXPECT_EQ(player->State(), c.after);
        // The range would have paused at 600 ms; reaching 900 ms shows that its end mark no longer
        // has any effect. This holds after the seek to 300 ms too, which lies inside the old
        // range.
        if (c.after == Running) {
            // Plays on through where the range would have paused.
            EXPECT_TRUE(PlaysPast(900 * kMs));
        }
        // The signal means that the range ran to its end; a range cut short by another command
        // must not send it.
        EXPECT_EQ(ended.count(), 0);
        player->Stop();
    }
}

TEST_F(PreviewPlayerTest, EndOfMediaStopsAtTheStartAndPlaysAgainFromThere) {
    Open(test::SoundOnlyFile());
    const MediaTime stop = test::PollNow(*player, owner).stop;
    ASSERT_GT(stop, 0);

    // Starts shortly before the end to keep the test quick: with a stop of 3000 ms, playing begins
    // at 2600 ms.
    ASSERT_TRUE(player->SeekTo(stop - 400 * kMs));
    player->Play();
    ASSERT_TRUE(test::WaitUntil([&] { return player->State() == Stopped; }))
        << "the end of the media stops the player";
    EXPECT_FALSE(Title().contains("(Paused)"));
    EXPECT_EQ(test::NextPosition(owner).current, 0) << "the next poll reports the start";

    player->Play();
    EXPECT_EQ(player->State(), Running);
    ASSERT_TRUE(PlaysPast(100 * kMs));
    // Had the player gone on from the end, the reading would be 2600 ms or more, so a limit of 2 s
    // tells the two apart.
    EXPECT_LT(test::PollNow(*player, owner).current, 2 * kUnitsPerSecond)
        << "playing again starts from the beginning";
    EXPECT_EQ(player->State(), Running);
}

// Feeds `source` into a named pipe at `fifo` once `delayMs` have passed, as a file on a slow disk
// or share arrives; gives up when nobody opens the pipe for reading within 20 s.
class SlowFile {
  public:
    // The lambda copies its values, so the thread does not depend on the caller's strings, which
    // may be temporaries.
    SlowFile(const std::string& fifo, const std::string& source, int delayMs)
        : writer_([=] { Feed(fifo, source, delayMs); }) {}
    // Leaving the scope waits for the writer, which can take the whole delay and the 20 s of tries
    // if nobody opens the pipe.
    ~SlowFile() { writer_.join(); }

  private:
    static void Feed(const std::string& fifo, const std::string& source, int delayMs) {
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        int fd = -1;
        // 2000 tries with 10 ms between them make the limit of about 20 s.
        for (int tries = 0; fd < 0 && tries < 2000; ++tries) {
            fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);  // fails until a reader has it open
            if (fd < 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        if (fd < 0) {
            return;
        }
        // Without this, a write to a full pipe would fail at once instead of waiting for the
        // reader, and the loop below would take that for a reader that has gone.
        fcntl(fd, F_SETFL, 0);  // blocking writes from here on
        const std::vector<std::uint8_t> bytes = test::ReadFile(source);
        std::size_t done = 0;
        while (done < bytes.size()) {
            // A write may accept only part of the bytes, so each turn goes on from `done`.
            const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0) {
                break;  // the reader has gone
            }
            done += static_cast<std::size_t>(n);
        }
        // Closing the only writing end is what tells the reader that the file is complete.
        close(fd);
    }

    std::thread writer_;
};

// While the player loads a file, the user-interface thread runs its event loop: a timer ticking
// every 10 ms goes on ticking while the core waits for a file that arrives slowly, and no pause
// between its ticks comes near the wait. (Were the load waited for on this thread, no tick would
// come until it had ended.)
TEST_F(PreviewPlayerTest, TheEventLoopRunsOnWhileAFileLoads) {
    const std::string folder = test::MakeTempFolder("slow-file");
    const std::string fifo = folder + "/arriving.wma";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    constexpr int kDelayMs = 400;

    QElapsedTimer clock;
    std::vector<qint64> ticks;
    QTimer tick;
    // A coarse timer may shift its ticks to save wake-ups, which would blur the gaps measured
    // here.
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] { ticks.push_back(clock.elapsed()); });
    clock.start();
    tick.start(10);
    // Set up before Open, so a result that came early would still be recorded.
    QSignalSpy opened(player.get(), &PreviewPlayer::opened);
    qint64 start = 0;
    qint64 loaded = 0;
    {
        // The inner scope joins the writer thread before the folder is removed. `loaded` is read
        // inside it, so time spent joining does not count as loading.
        SlowFile slow(fifo, test::SoundOnlyFile(), kDelayMs);
        start = clock.elapsed();
        ASSERT_TRUE(player->Open(fifo));
        EXPECT_TRUE(player->Loading());
        ASSERT_TRUE(opened.wait(PlayerCore::kLoadLimitMs));
        loaded = clock.elapsed();
    }
    tick.stop();
    ASSERT_TRUE(opened.at(0).at(0).toBool()) << "the file that arrived late plays";
    EXPECT_FALSE(player->Loading());
    EXPECT_EQ(player->State(), Stopped);

    // The start and the end of the load are added around the ticks, so a stall before the first
    // tick or after the last counts as a gap. With start 2, ticks 12 and 22 and end 30, the gaps
    // are 10, 10 and 8 and the longest is 10.
    std::vector<qint64> during = {start};
    std::copy_if(ticks.begin(), ticks.end(), std::back_inserter(during),
                 [&](qint64 t) { return t > start && t < loaded; });
    // Takes off the start entry; the end has not been added yet, so only real ticks are counted.
    const auto ticked = static_cast<int>(during.size()) - 1;
    during.push_back(loaded);
    qint64 longest = 0;
    for (std::size_t i = 1; i < during.size(); ++i) {
        longest = std::max(longest, during[i] - during[i - 1]);
    }
    const qint64 load = loaded - start;
    RecordProperty("load_ms", static_cast<int>(load));
    RecordProperty("longest_gap_ms", static_cast<int>(longest));
    EXPECT_GE(load, kDelayMs) << "the player was ready before its file had come";
    EXPECT_GE(ticked, 10) << "ticks during a load of " << load << " ms";
    // Had the thread been blocked, one gap would span the whole 400 ms wait; staying under 200 ms
    // rules that out and still leaves room for a busy machine.
    EXPECT_LT(longest, kDelayMs / 2)
        << "the longest pause between ticks, in a load of " << load << " ms";
    player->Close();
    std::filesystem::remove_all(folder);
}

TEST_F(PreviewPlayerTest, FileItCannotPlayTellsTheUserAndLeavesNothing) {
    // One file exists but holds no media, the other does not exist; the user must get the same box
    // for both.
    const std::string paths[] = {test::UnplayableFile(), "/no/such/folder/song.wma"};
    for (const std::string& path : paths) {
        dialogs.Clear();
        // 0 stands for a refusal, whether Open returned false or the load ended in failure. A load
        // that never answered gives -1 and would fail here.
        EXPECT_EQ(test::OpenFile(*player, path), 0) << path;
        ASSERT_EQ(dialogs.boxes().size(), 1u) << path;
        const BoxRequest& box = dialogs.boxes()[0];
        EXPECT_EQ(box.text, kCannotPlay);
        EXPECT_EQ(box.caption, "Error");
        EXPECT_EQ(box.owner, nullptr);
        EXPECT_EQ(box.buttons, BoxButtons::kOk);
        EXPECT_EQ(player->State(), Init);
        EXPECT_EQ(player->Window(), nullptr);
        EXPECT_EQ(test::CountPreviewWindows(), 0);
        EXPECT_TRUE(player->FileName().empty());
        // A half-built player shrugs off the main window's calls.
        player->Play();
        EXPECT_FALSE(player->SeekTo(kUnitsPerSecond));
        EXPECT_EQ(player->State(), Init);
    }
}

TEST_F(PreviewPlayerTest, AGraphThatCannotBeMadeIsReportedWithItsReason) {
    PreviewInstance instance = test::TestInstance();
    // An option mpv does not know makes setting up the core fail before any file is looked at, so
    // the file itself can be a good one.
    instance.mpvOptions.push_back({"no-such-option", "yes"});
    PreviewPlayer broken(instance, &owner, owner.order);
    EXPECT_EQ(test::OpenFile(broken, test::SoundOnlyFile()), 0);
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].text, "The player could not be started: option not found.");
    // The caption differs from the "Error" of an unplayable file: here the player is at fault, and
    // its text carries mpv's own reason.
    EXPECT_EQ(dialogs.boxes()[0].caption, "Message");
    EXPECT_EQ(dialogs.boxes()[0].owner, nullptr);
    EXPECT_EQ(broken.State(), Init);
    EXPECT_EQ(test::CountPreviewWindows(), 0);
}

TEST_F(PreviewPlayerTest, CloseBoxAsksTheOwnerAndLeavesTheWindow) {
    Open(test::VideoFile());
    PreviewWindow* window = player->Window();
    // QWidget::close returns false when the close event is ignored, which is how the window leaves
    // the decision to its owner.
    EXPECT_FALSE(window->close()) << "the window refuses to close by itself";
    // The request may reach the owner only through the event loop, so it is waited for and then
    // checked to have come exactly once.
    ASSERT_TRUE(test::WaitUntil([&] { return owner.closeRequests > 0; }));
    EXPECT_EQ(owner.closeRequests, 1);
    EXPECT_EQ(player->Window(), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(player->State(), Stopped);

    // The owner's answer: the release sequence.
    player->Close();
    EXPECT_EQ(player->State(), Init);
    EXPECT_EQ(player->Window(), nullptr);
    EXPECT_EQ(player->VideoWindow(), nullptr);
    EXPECT_EQ(test::CountPreviewWindows(), 0);
}

TEST_F(PreviewPlayerTest, TwoPlayersLiveSideBySideAndADeletedOneLeavesNoWindow) {
    Open(test::VideoFile());
    {
        PreviewPlayer second(test::TestInstance(), &owner, owner.order);
        ASSERT_EQ(test::OpenFile(second, test::SoundOnlyFile()), 1);
        // Hidden windows count as well, so the sound-only player's window that is never shown is
        // the second one.
        EXPECT_EQ(test::CountPreviewWindows(), 2);
        second.Play();
        EXPECT_EQ(second.State(), Running);
        // Deleted without CloseMedia: it closes itself.
    }
    // The destructor ran while `second` was playing. Its window must be gone, and the first player
    // must still play.
    EXPECT_EQ(test::CountPreviewWindows(), 1);
    player->Play();
    EXPECT_TRUE(PlaysPast(200 * kMs));
}

TEST_F(PreviewPlayerTest, ASecondOpenOnOnePlayerReplacesTheFirstFile) {
    Open(test::VideoFile());
    player->Play();
    // Opened over a running video without Close; state, title, window count and position must all
    // belong to the new file.
    ASSERT_EQ(test::OpenFile(*player, test::SoundOnlyFile()), 1);
    EXPECT_EQ(player->State(), Stopped);
    EXPECT_TRUE(player->AudioOnly());
    EXPECT_EQ(test::CountPreviewWindows(), 1);
    EXPECT_EQ(Title(), "noise-v2-44100-2ch-3.000s.wma  ");
    EXPECT_EQ(test::PollNow(*player, owner).current, 0);
}

// Every real file either opens (with its window shown exactly when it plays video) or is refused
// with the Error box; nothing hangs or crashes.
TEST_F(PreviewPlayerTest, RealFilesOpenOrAreRefused) {
    const auto folder = test::RealMediaFolder();
    if (!folder) {
        GTEST_SKIP() << "the real media folder is absent";
    }
    const QStringList names = QDir(QString::fromStdString(*folder))
                                  .entryList({"*.wma", "*.wmv", "*.asf"}, QDir::Files, QDir::Name);
    ASSERT_FALSE(names.isEmpty());
    int opened = 0;
    int withVideo = 0;
    for (const QString& name : names) {
        const std::string path = *folder + "/" + name.toStdString();
        dialogs.Clear();
        // A fresh player for each file, so a refusal cannot affect the files after it.
        PreviewPlayer p(test::TestInstance(), &owner, owner.order);
        if (test::OpenFile(p, path) == 1) {
            ++opened;
            EXPECT_TRUE(dialogs.boxes().empty()) << path;
            EXPECT_EQ(p.State(), Stopped) << path;
            ASSERT_NE(p.Window(), nullptr) << path;
            EXPECT_EQ(p.Window()->isVisible(), !p.AudioOnly()) << path;
            withVideo += p.AudioOnly() ? 0 : 1;
            p.Close();
        } else {
            ASSERT_EQ(dialogs.boxes().size(), 1u) << path;
            EXPECT_EQ(dialogs.boxes()[0].caption, "Error") << path;
            EXPECT_EQ(p.State(), Init) << path;
        }
        // `p` is still alive here, so this shows that both Close and a refused load remove the
        // window without help from the destructor.
        EXPECT_EQ(test::CountPreviewWindows(), 0) << path;
    }
    RecordProperty("opened", opened);
    RecordProperty("with_video", withVideo);
    // Integer division: with 7 files, more than 3 must open, so at least 4.
    EXPECT_GT(opened, static_cast<int>(names.size()) / 2);
    EXPECT_GT(withVideo, 3);
}

// ---- without a sound device -------------------------------------------------------------------

// Captures what is written to standard error while it lives.
class StandardErrorCapture {
  public:
    StandardErrorCapture() : file_(std::tmpfile()) {
        // Text already buffered goes to the old target first, so it does not land in the capture.
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        // The descriptor itself is redirected, not just the C++ stream, so output from libraries
        // is caught too.
        dup2(fileno(file_), STDERR_FILENO);
    }
    ~StandardErrorCapture() { Restore(); }
    std::string Text() {
        // Ends the capture before reading, which also flushes text still buffered into the file;
        // whatever is written later goes to the real standard error.
        Restore();
        std::string text;
        std::rewind(file_);
        for (int c = std::fgetc(file_); c != EOF; c = std::fgetc(file_)) {
            text += static_cast<char>(c);
        }
        return text;
    }

  private:
    // Puts the saved descriptor back once. `saved_` becomes -1, so the destructor does nothing
    // after Text has already restored it.
    void Restore() {
        if (saved_ >= 0) {
            // Must come before dup2, or buffered text would go to the restored target and be
            // missing from the capture.
            std::fflush(stderr);
            dup2(saved_, STDERR_FILENO);
            close(saved_);
            saved_ = -1;
        }
    }
    std::FILE* file_;
    int saved_ = -1;
};

// A sound device that cannot be opened: the player plays on a silent clock, so that positions
// move and marks can be taken, and says so once, in its title and on standard error.
TEST_F(PreviewPlayerTest, WithoutASoundDeviceThePlayerPlaysSilentlyAndSaysSoOnce) {
    // Not TestInstance, whose null output needs no device; this asks for a card that does not
    // exist.
    PreviewInstance noDevice;
    noDevice.mpvOptions = {{"ao", "alsa"}, {"audio-device", "alsa/no-such-card-here"}};
    player = std::make_unique<PreviewPlayer>(noDevice, &owner, owner.order);
    // The fixture's SetUp connected the player that has just been replaced; without this the new
    // one's positions would not be recorded and PlaysPast would time out.
    owner.Watch(player.get());
    StandardErrorCapture standardError;
    Open(test::SoundOnlyFile());
    player->Play();
    EXPECT_TRUE(PlaysPast(500 * kMs)) << "the position does not move";
    EXPECT_TRUE(player->PlaysWithoutSound());
    const QString note = " - no sound device";
    // endsWith also fixes the order: the note comes last, and after Pause it must follow
    // "(Paused)".
    EXPECT_TRUE(Title().endsWith(note)) << Title().toStdString();
    player->Pause();
    EXPECT_TRUE(Title().contains("(Paused)"));
    EXPECT_TRUE(Title().endsWith(note)) << Title().toStdString();
    test::PollNow(*player, owner);
    const std::string said = standardError.Text();
    const std::string told = "no sound device could be opened; the preview plays silently";
    const auto first = said.find(told);
    EXPECT_NE(first, std::string::npos) << said;
    // Searches on from one character past the first find. If there was none, npos + 1 wraps to 0
    // and the whole text is searched again without result, so only the check above fails.
    EXPECT_EQ(said.find(told, first + 1), std::string::npos) << "said once: " << said;
    EXPECT_TRUE(dialogs.boxes().empty()) << "no box";
}

TEST_F(PreviewPlayerTest, TheSilentOutputTestsAskForIsNotToldAsAMissingDevice) {
    Open(test::SoundOnlyFile());
    player->Play();
    ASSERT_TRUE(PlaysPast(200 * kMs));
    // A null output that was asked for must not be mistaken for the silent fallback, though
    // neither makes a sound.
    EXPECT_FALSE(player->PlaysWithoutSound());
    EXPECT_FALSE(Title().contains("sound device"));
}

// ---- paths ---------------------------------------------------------------------------------

// A file whose name reads like an address is a file in the current folder, never a network
// address.
TEST_F(PreviewPlayerTest, ANameThatLooksLikeAnAddressIsALocalFile) {
    const std::string folder = test::MakeTempFolder("address-like");
    const std::string names[] = {"http:clip.wma", "udp://239.0.0.1:1234/clip.wma", "file:clip.wma"};
    const QString before = QDir::currentPath();
    // The names are relative, so the current folder decides which file they mean; it is
    // process-wide and is put back at the end.
    ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(folder)));
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        // One name contains slashes, so its leading parts must exist as folders. The others have
        // no parent path, and "." stands in because an empty path cannot be created.
        std::filesystem::create_directories(std::filesystem::path(name).parent_path().empty()
                                                ? std::filesystem::path(".")
                                                : std::filesystem::path(name).parent_path());
        std::filesystem::copy_file(test::WmaFixture(2, 44100, 2, 3.0), name);
        player = std::make_unique<PreviewPlayer>(test::TestInstance(), &owner, owner.order);
        owner.Watch(player.get());
        EXPECT_EQ(test::OpenFile(*player, name), 1);
        EXPECT_TRUE(dialogs.boxes().empty());
        // After a refused open there is nothing to play; skipping lets the loop go on to the
        // remaining names.
        if (player->State() != Init) {
            player->Play();
            EXPECT_TRUE(PlaysPast(200 * kMs));
            player->Close();
        }
        dialogs.Clear();
    }
    // Leaves the folder before it is deleted, so later tests do not run in a folder that no longer
    // exists.
    QDir::setCurrent(before);
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace kestrova
