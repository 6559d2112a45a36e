// SPDX-License-Identifier: GPL-2.0-or-later
// The media graph on a real libmpv core, without the player around it.
#include "preview/media_graph.h"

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

std::unique_ptr<MediaGraph> NewGraph() {
    std::string error;
    auto graph = MediaGraph::Create({{"ao", "null"}}, error);
    EXPECT_NE(graph, nullptr) << error;
    return graph;
}

// The outcome of loading `path` into `graph`: true loaded, false refused; nothing when no word
// came within the load limit (and a little more).
std::optional<bool> LoadAndWait(MediaGraph& graph, const std::string& path) {
    QSignalSpy finished(&graph, &MediaGraph::loadFinished);
    if (!graph.Load(path)) {
        return false;
    }
    if (!finished.wait(MediaGraph::kLoadLimitMs + 5000)) {
        return std::nullopt;
    }
    EXPECT_EQ(finished.size(), 1) << "one word per load";
    return finished.takeFirst().at(0).toBool();
}

std::unique_ptr<MediaGraph> LoadedGraph(const std::string& path) {
    auto graph = NewGraph();
    if (graph) {
        EXPECT_EQ(LoadAndWait(*graph, path), true) << path;
    }
    return graph;
}

TEST(MediaGraph, RefusesAnUnknownOptionAndFilesItCannotPlay) {
    std::string error;
    EXPECT_EQ(MediaGraph::Create({{"no-such-option", "1"}}, error), nullptr);
    EXPECT_EQ(error, "option not found");

    for (const std::string& path : {test::UnplayableFile(), std::string("/no/such/song.wma")}) {
        SCOPED_TRACE(path);
        auto graph = NewGraph();
        ASSERT_NE(graph, nullptr);
        EXPECT_EQ(LoadAndWait(*graph, path), false);
        EXPECT_FALSE(graph->Loaded());
        EXPECT_FALSE(graph->Duration());
        EXPECT_FALSE(graph->Position());
        EXPECT_FALSE(graph->Run()) << "nothing to run";
        EXPECT_FALSE(graph->Seek(0));
    }
}

TEST(MediaGraph, AnswersPositionsAndVideoSizeOfALoadedFile) {
    const std::string path = test::VideoFile();
    auto graph = LoadedGraph(path);
    ASSERT_NE(graph, nullptr);

    MediaTime probed = 0;
    ASSERT_EQ(ProbeDuration(path, probed), 1);
    EXPECT_EQ(graph->Duration(), probed) << "the graph's end and the probe's duration are one";
    EXPECT_EQ(graph->Position(), 0) << "a freshly loaded graph is cued at 0";
    EXPECT_EQ(graph->VideoSize(), QSize(320, 240));
    EXPECT_TRUE(graph->HasVideo());

    auto sound = LoadedGraph(test::SoundOnlyFile());
    ASSERT_NE(sound, nullptr);
    EXPECT_FALSE(sound->VideoSize());
    EXPECT_FALSE(sound->HasVideo());
}

// A load returns at once and its outcome comes through the event loop; a graph deleted while it
// loads (the user opened another file) tells nothing, and a second load on one graph is refused.
TEST(MediaGraph, LoadsInTheBackgroundAndCanBeDroppedWhileLoading) {
    auto graph = NewGraph();
    ASSERT_NE(graph, nullptr);
    QSignalSpy finished(graph.get(), &MediaGraph::loadFinished);
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(graph->Load(test::VideoFile()));
    EXPECT_LT(clock.elapsed(), 1000) << "the load waited";
    EXPECT_FALSE(graph->Loaded());
    EXPECT_TRUE(finished.isEmpty()) << "told before the event loop ran";
    EXPECT_FALSE(graph->Load(test::SoundOnlyFile())) << "one file per graph";
    ASSERT_TRUE(finished.wait(MediaGraph::kLoadLimitMs));
    EXPECT_TRUE(graph->Loaded());

    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        auto dropped = NewGraph();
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
TEST(MediaGraph, HandsItsPicturesOverWhileTheCorePlays) {
    auto graph = LoadedGraph(test::VideoFile());
    ASSERT_NE(graph, nullptr);
    FrameRenderer& frames = graph->Frames();
    frames.SetSize(64, 48);
    ASSERT_TRUE(graph->Run());
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        auto receiver = std::make_unique<PictureCounter>(frames);
        const int& pictures = receiver->pictures;
        frames.SetReceiver(receiver.get(), "CountPicture");
        // A seek while running: new pictures whatever the position.
        ASSERT_TRUE(graph->Seek((round % 4) * 500 * kMs));
        EXPECT_TRUE(test::WaitUntil([&] { return pictures > 0; }));

        frames.SetReceiver(nullptr, nullptr);
        // Those queued before the change are still delivered; nothing comes after them.
        QCoreApplication::sendPostedEvents(receiver.get());
        const int seen = pictures;
        ASSERT_TRUE(graph->Seek(250 * kMs));
        test::WaitUntil([] { return false; }, 100);
        EXPECT_EQ(pictures, seen);
        if (round % 2) {
            // Gone while a picture may be queued for it.
            frames.SetReceiver(receiver.get(), "CountPicture");
            ASSERT_TRUE(graph->Seek(100 * kMs));
            frames.SetReceiver(nullptr, nullptr);
            receiver.reset();
            QCoreApplication::processEvents();
        }
    }
}

TEST(MediaGraph, EndsOnlyWhileRunning) {
    const std::string path = test::SoundOnlyFile();
    auto graph = LoadedGraph(path);
    ASSERT_NE(graph, nullptr);
    const std::optional<MediaTime> stop = graph->Duration();
    ASSERT_TRUE(stop);
    QSignalSpy ended(graph.get(), &MediaGraph::ended);

    // A paused graph sought to its end reaches it, but has not ended until it runs.
    ASSERT_TRUE(graph->Seek(*stop + 100 * kMs));
    EXPECT_FALSE(ended.wait(1500));
    ASSERT_TRUE(graph->Run());
    EXPECT_TRUE(ended.wait(20000));
    EXPECT_EQ(ended.size(), 1);

    // From near the end, running, the end comes by itself.
    ended.clear();
    ASSERT_TRUE(graph->Seek(*stop - 300 * kMs));
    ASSERT_TRUE(graph->Run());
    EXPECT_TRUE(ended.wait(20000));
}

TEST(MediaGraph, ReportsTheCuedPositionUntilItRunsThenThePlayingOne) {
    auto graph = LoadedGraph(test::SoundOnlyFile());
    ASSERT_NE(graph, nullptr);
    ASSERT_TRUE(graph->Seek(1234 * kMs));
    EXPECT_EQ(graph->Position(), 1234 * kMs);

    ASSERT_TRUE(graph->Run());
    ASSERT_TRUE(test::WaitUntil([&] { return graph->Position().value_or(0) > 1400 * kMs; }));
    ASSERT_TRUE(graph->Pause());
    // The pause takes effect on the core's own thread: wait until the position holds still.
    std::optional<MediaTime> paused;
    ASSERT_TRUE(test::WaitUntil([&] {
        const std::optional<MediaTime> a = graph->Position();
        test::WaitUntil([] { return false; }, 100);
        paused = graph->Position();
        return a && a == paused;
    }));
    EXPECT_GE(*paused, 1400 * kMs);
    EXPECT_LT(*paused, 2900 * kMs);
    test::WaitUntil([] { return false; }, 300);
    EXPECT_EQ(graph->Position(), paused) << "a paused graph stays where it paused";
}

}  // namespace
}  // namespace kestrova

#include "media_graph_test.moc"
