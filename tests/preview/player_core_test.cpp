// SPDX-License-Identifier: GPL-2.0-or-later
// The player core on a real libmpv core, without the player around it.
#include "preview/player_core.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QSignalSpy>
#include <memory>

#include "convert/probe.h"
#include "preview/frame_renderer.h"
#include "preview_test_support.h"

namespace kestrova {
namespace {

using test::kMs;

// Counts the pictures it is told of, answering each as the video surface does.
class PictureCounter : public QObject {
    Q_OBJECT

  public:
    explicit PictureCounter(FrameRenderer& frames) : frames_(frames) {}
    int pictures = 0;

    Q_INVOKABLE void CountPicture() {
        ++pictures;
        frames_.TakeNotice();
    }

  private:
    FrameRenderer& frames_;
};

std::unique_ptr<PlayerCore> NewCore() {
    std::string error;
    auto core = PlayerCore::Create({{"ao", "null"}}, error);
    EXPECT_NE(core, nullptr) << error;
    return core;
}

// The outcome of loading `path` into `core`: true loaded, false refused; nothing when no word
// came within the load limit (and a little more).
std::optional<bool> LoadAndWait(PlayerCore& core, const std::string& path) {
    QSignalSpy finished(&core, &PlayerCore::loadFinished);
    if (!core.Load(path)) {
        return false;
    }
    if (!finished.wait(PlayerCore::kLoadLimitMs + 5000)) {
        return std::nullopt;
    }
    EXPECT_EQ(finished.size(), 1) << "one word per load";
    return finished.takeFirst().at(0).toBool();
}

std::unique_ptr<PlayerCore> LoadedGraph(const std::string& path) {
    auto core = NewCore();
    if (core) {
        EXPECT_EQ(LoadAndWait(*core, path), true) << path;
    }
    return core;
}

TEST(PlayerCore, RefusesAnUnknownOptionAndFilesItCannotPlay) {
    std::string error;
    EXPECT_EQ(PlayerCore::Create({{"no-such-option", "1"}}, error), nullptr);
    EXPECT_EQ(error, "option not found");

    for (const std::string& path : {test::UnplayableFile(), std::string("/no/such/song.wma")}) {
        SCOPED_TRACE(path);
        auto core = NewCore();
        ASSERT_NE(core, nullptr);
        EXPECT_EQ(LoadAndWait(*core, path), false);
        EXPECT_FALSE(core->Loaded());
        EXPECT_FALSE(core->Duration());
        EXPECT_FALSE(core->Position());
        EXPECT_FALSE(core->Run()) << "nothing to run";
        EXPECT_FALSE(core->Seek(0));
    }
}

TEST(PlayerCore, AnswersPositionsAndVideoSizeOfALoadedFile) {
    const std::string path = test::VideoFile();
    auto core = LoadedGraph(path);
    ASSERT_NE(core, nullptr);

    const std::optional<MediaTime> probed = ProbeDuration(path);
    ASSERT_TRUE(probed);
    EXPECT_EQ(core->Duration(), *probed) << "the core's end and the probe's duration are one";
    EXPECT_EQ(core->Position(), 0) << "a freshly loaded core is cued at 0";
    EXPECT_EQ(core->VideoSize(), QSize(320, 240));
    EXPECT_TRUE(core->HasVideo());

    auto sound = LoadedGraph(test::SoundOnlyFile());
    ASSERT_NE(sound, nullptr);
    EXPECT_FALSE(sound->VideoSize());
    EXPECT_FALSE(sound->HasVideo());
}

// A load returns at once and its outcome comes through the event loop; a core deleted while it
// loads (the user opened another file) tells nothing, and a second load on one core is refused.
TEST(PlayerCore, LoadsInTheBackgroundAndCanBeDroppedWhileLoading) {
    auto core = NewCore();
    ASSERT_NE(core, nullptr);
    QSignalSpy finished(core.get(), &PlayerCore::loadFinished);
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(core->Load(test::VideoFile()));
    EXPECT_LT(clock.elapsed(), 1000) << "the load waited";
    EXPECT_FALSE(core->Loaded());
    EXPECT_TRUE(finished.isEmpty()) << "told before the event loop ran";
    EXPECT_FALSE(core->Load(test::SoundOnlyFile())) << "one file per core";
    ASSERT_TRUE(finished.wait(PlayerCore::kLoadLimitMs));
    EXPECT_TRUE(core->Loaded());

    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        auto dropped = NewCore();
        ASSERT_NE(dropped, nullptr);
        ASSERT_TRUE(dropped->Load(round % 2 ? test::VideoFile() : test::SoundOnlyFile()));
        // Dropped at once, or after the core has had a moment to start on the file.
        test::WaitUntil([] { return false; }, round * 5);
        dropped.reset();
        QCoreApplication::processEvents();
    }
}

// The pictures' receivers change hands and go away while the core plays, seeks and draws: each
// receiver hears of pictures while it is the receiver, and nothing once it is no longer.
TEST(PlayerCore, HandsItsPicturesOverWhileTheCorePlays) {
    auto core = LoadedGraph(test::VideoFile());
    ASSERT_NE(core, nullptr);
    FrameRenderer& frames = core->Frames();
    frames.SetSize(64, 48);
    ASSERT_TRUE(core->Run());
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        auto receiver = std::make_unique<PictureCounter>(frames);
        const int& pictures = receiver->pictures;
        frames.SetReceiver(receiver.get(), "CountPicture");
        // A seek while running: new pictures whatever the position.
        ASSERT_TRUE(core->Seek((round % 4) * 500 * kMs));
        EXPECT_TRUE(test::WaitUntil([&] { return pictures > 0; }));

        frames.SetReceiver(nullptr, nullptr);
        // Those queued before the change are still delivered; nothing comes after them.
        QCoreApplication::sendPostedEvents(receiver.get());
        const int seen = pictures;
        ASSERT_TRUE(core->Seek(250 * kMs));
        test::WaitUntil([] { return false; }, 100);
        EXPECT_EQ(pictures, seen);
        if (round % 2) {
            // Gone while a picture may be queued for it.
            frames.SetReceiver(receiver.get(), "CountPicture");
            ASSERT_TRUE(core->Seek(100 * kMs));
            frames.SetReceiver(nullptr, nullptr);
            receiver.reset();
            QCoreApplication::processEvents();
        }
    }
}

TEST(PlayerCore, EndsOnlyWhileRunning) {
    const std::string path = test::SoundOnlyFile();
    auto core = LoadedGraph(path);
    ASSERT_NE(core, nullptr);
    const std::optional<MediaTime> stop = core->Duration();
    ASSERT_TRUE(stop);
    QSignalSpy ended(core.get(), &PlayerCore::ended);

    // A paused core sought to its end reaches it, but has not ended until it runs.
    ASSERT_TRUE(core->Seek(*stop + 100 * kMs));
    EXPECT_FALSE(ended.wait(1500));
    ASSERT_TRUE(core->Run());
    EXPECT_TRUE(ended.wait(20000));
    EXPECT_EQ(ended.size(), 1);

    // From near the end, running, the end comes by itself.
    ended.clear();
    ASSERT_TRUE(core->Seek(*stop - 300 * kMs));
    ASSERT_TRUE(core->Run());
    EXPECT_TRUE(ended.wait(20000));
}

TEST(PlayerCore, ReportsTheCuedPositionUntilItRunsThenThePlayingOne) {
    auto core = LoadedGraph(test::SoundOnlyFile());
    ASSERT_NE(core, nullptr);
    ASSERT_TRUE(core->Seek(1234 * kMs));
    EXPECT_EQ(core->Position(), 1234 * kMs);

    ASSERT_TRUE(core->Run());
    ASSERT_TRUE(test::WaitUntil([&] { return core->Position().value_or(0) > 1400 * kMs; }));
    ASSERT_TRUE(core->Pause());
    // The pause takes effect on the core's own thread: wait until the position holds still.
    std::optional<MediaTime> paused;
    ASSERT_TRUE(test::WaitUntil([&] {
        const std::optional<MediaTime> a = core->Position();
        test::WaitUntil([] { return false; }, 100);
        paused = core->Position();
        return a && a == paused;
    }));
    EXPECT_GE(*paused, 1400 * kMs);
    EXPECT_LT(*paused, 2900 * kMs);
    test::WaitUntil([] { return false; }, 300);
    EXPECT_EQ(core->Position(), paused) << "a paused core stays where it paused";
}

}  // namespace
}  // namespace kestrova

#include "player_core_test.moc"
