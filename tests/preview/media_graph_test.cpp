// SPDX-License-Identifier: GPL-2.0-or-later
// The media graph on a real libmpv core, without the player around it.
#include "preview/media_graph.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <memory>

#include "convert/probe.h"
#include "preview/frame_renderer.h"
#include "preview_test_support.h"

namespace kestrova {
namespace {

using test::kMs;

const QEvent::Type kNotice = static_cast<QEvent::Type>(QEvent::registerEventType());
const QEvent::Type kPicture = static_cast<QEvent::Type>(QEvent::registerEventType());

// Counts the graph's notices and, when given the graph's pictures, its picture notices (each
// answered, as the video surface does).
class NoticeCounter : public QObject {
  public:
    explicit NoticeCounter(FrameRenderer* frames = nullptr) : frames_(frames) {}

    int notices = 0;
    int pictures = 0;

  protected:
    bool event(QEvent* e) override {
        if (e->type() == kNotice) {
            ++notices;
            return true;
        }
        if (e->type() == kPicture) {
            ++pictures;
            if (frames_) {
                frames_->TakeNotice();
            }
            return true;
        }
        return QObject::event(e);
    }

  private:
    FrameRenderer* frames_ = nullptr;
};

std::unique_ptr<MediaGraph> LoadedGraph(const std::string& path) {
    std::unique_ptr<MediaGraph> graph;
    EXPECT_EQ(MediaGraph::Create({{"ao", "null"}}, graph), S_OK);
    if (graph) {
        EXPECT_EQ(graph->RenderFile(path), S_OK) << path;
    }
    return graph;
}

// Drains the graph's events until one has `code` or `timeoutMs` passes.
bool WaitForEvent(MediaGraph& graph, long code, int timeoutMs = 20000) {
    bool seen = false;
    test::WaitUntil(
        [&] {
            long c = 0;
            while (!Failed(graph.GetEvent(c))) {
                seen = seen || c == code;
            }
            return seen;
        },
        timeoutMs);
    return seen;
}

TEST(MediaGraph, RefusesAnUnknownOptionAndAFileItCannotPlay) {
    std::unique_ptr<MediaGraph> graph;
    EXPECT_EQ(MediaGraph::Create({{"no-such-option", "1"}}, graph), E_INVALIDARG);
    EXPECT_EQ(graph, nullptr);

    ASSERT_EQ(MediaGraph::Create({{"ao", "null"}}, graph), S_OK);
    EXPECT_TRUE(Failed(graph->RenderFile(test::UnplayableFile())));
    std::unique_ptr<MediaGraph> other;
    ASSERT_EQ(MediaGraph::Create({{"ao", "null"}}, other), S_OK);
    EXPECT_TRUE(Failed(other->RenderFile("/no/such/folder/song.wma")));
}

TEST(MediaGraph, AnswersPositionsFormatsAndVideoSizeOfALoadedFile) {
    const std::string path = test::VideoFile();
    auto graph = LoadedGraph(path);
    ASSERT_NE(graph, nullptr);

    MediaTime probed = 0;
    ASSERT_EQ(ProbeDuration(path, probed), 1);
    MediaTime stop = 0;
    ASSERT_EQ(graph->GetStopPosition(stop), S_OK);
    EXPECT_EQ(stop, probed) << "the graph's end and the probe's duration are one number";
    MediaTime current = -1;
    ASSERT_EQ(graph->GetCurrentPosition(current), S_OK);
    EXPECT_EQ(current, 0) << "a freshly loaded graph is cued at 0";

    EXPECT_EQ(graph->IsFormatSupported(TimeFormat::kMediaTime), S_OK);
    EXPECT_EQ(graph->IsFormatSupported(TimeFormat::kFrame), S_FALSE);
    EXPECT_EQ(graph->SetTimeFormat(TimeFormat::kSample), E_INVALIDARG);
    TimeFormat format = TimeFormat::kFrame;
    ASSERT_EQ(graph->GetTimeFormat(format), S_OK);
    EXPECT_EQ(format, TimeFormat::kMediaTime);

    int w = 0;
    int h = 0;
    ASSERT_EQ(graph->GetVideoSize(w, h), S_OK);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    EXPECT_EQ(graph->HasVideo(), S_OK);

    auto sound = LoadedGraph(test::SoundOnlyFile());
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->GetVideoSize(w, h), E_NOINTERFACE);
    EXPECT_EQ(sound->HasVideo(), E_NOINTERFACE);
}

TEST(MediaGraph, PostsNoticesAndAnswersEventsWithoutWaiting) {
    auto graph = LoadedGraph(test::SoundOnlyFile());
    ASSERT_NE(graph, nullptr);
    NoticeCounter counter;
    ASSERT_EQ(graph->SetNotifyWindow(&counter, kNotice), S_OK);
    // The load left events queued (reconfiguration, the cue): they are announced at once.
    ASSERT_TRUE(test::WaitUntil([&] { return counter.notices > 0; }));
    long code = 0;
    Result r = S_OK;
    while (!Failed(r = graph->GetEvent(code))) {
        EXPECT_NE(code, EC_COMPLETE) << "a cued graph is not complete";
    }
    EXPECT_EQ(r, E_ABORT) << "an empty queue answers at once with E_ABORT";

    // After the null window nothing more is posted, even when the core has news.
    ASSERT_EQ(graph->SetNotifyWindow(nullptr, QEvent::None), S_OK);
    QCoreApplication::sendPostedEvents(&counter, kNotice);
    const int before = counter.notices;
    ASSERT_EQ(graph->Run(), S_OK);
    ASSERT_EQ(graph->Pause(), S_OK);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(&counter, kNotice);
    EXPECT_EQ(counter.notices, before);
}

// The receivers change hands and go away while the core plays, seeks and draws, so that the
// core's threads announce events and pictures all along: each receiver hears from the graph while
// it is the receiver, and nothing once it is no longer.
TEST(MediaGraph, HandsItsNoticesOverWhileTheCorePlays) {
    auto graph = LoadedGraph(test::VideoFile());
    ASSERT_NE(graph, nullptr);
    FrameRenderer& frames = graph->Frames();
    frames.SetSize(64, 48);
    ASSERT_EQ(graph->Run(), S_OK);
    const auto drain = [&] {
        long code = 0;
        while (!Failed(graph->GetEvent(code))) {
        }
    };
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        auto counter = std::make_unique<NoticeCounter>(&frames);
        ASSERT_EQ(graph->SetNotifyWindow(counter.get(), kNotice), S_OK);
        frames.SetReceiver(counter.get(), kPicture);
        // A seek while running: new events and new pictures whatever the position.
        ASSERT_EQ(graph->SetPositions((round % 4) * 500 * kMs), S_OK);
        const int noticesBefore = counter->notices;
        EXPECT_TRUE(test::WaitUntil([&] {
            drain();
            return counter->notices > noticesBefore && counter->pictures > 0;
        })) << counter->notices
            << " notices, " << counter->pictures << " pictures";

        ASSERT_EQ(graph->SetNotifyWindow(nullptr, QEvent::None), S_OK);
        frames.SetReceiver(nullptr, QEvent::None);
        // Those posted before the change are still delivered; nothing comes after them.
        QCoreApplication::sendPostedEvents(counter.get());
        const int notices = counter->notices;
        const int pictures = counter->pictures;
        ASSERT_EQ(graph->SetPositions(250 * kMs), S_OK);
        test::WaitUntil([] { return false; }, 100);
        drain();
        EXPECT_EQ(counter->notices, notices);
        EXPECT_EQ(counter->pictures, pictures);
    }
}

TEST(MediaGraph, CompletesOnlyWhileRunning) {
    const std::string path = test::SoundOnlyFile();
    auto graph = LoadedGraph(path);
    ASSERT_NE(graph, nullptr);
    MediaTime stop = 0;
    ASSERT_EQ(graph->GetStopPosition(stop), S_OK);

    // A paused graph sought to its end reaches it, but is not complete until it runs.
    ASSERT_EQ(graph->SetPositions(stop + 100 * kMs), S_OK);
    EXPECT_FALSE(WaitForEvent(*graph, EC_COMPLETE, 1500));
    ASSERT_EQ(graph->Run(), S_OK);
    EXPECT_TRUE(WaitForEvent(*graph, EC_COMPLETE));

    // From near the end, running, the end comes by itself.
    ASSERT_EQ(graph->SetPositions(stop - 300 * kMs), S_OK);
    ASSERT_EQ(graph->Run(), S_OK);
    EXPECT_TRUE(WaitForEvent(*graph, EC_COMPLETE));
}

TEST(MediaGraph, ReportsTheCuedPositionUntilItRunsThenThePlayingOne) {
    auto graph = LoadedGraph(test::SoundOnlyFile());
    ASSERT_NE(graph, nullptr);
    ASSERT_EQ(graph->SetPositions(1234 * kMs), S_OK);
    MediaTime t = 0;
    ASSERT_EQ(graph->GetCurrentPosition(t), S_OK);
    EXPECT_EQ(t, 1234 * kMs);

    ASSERT_EQ(graph->Run(), S_OK);
    ASSERT_TRUE(test::WaitUntil([&] {
        graph->GetCurrentPosition(t);
        return t > 1400 * kMs;
    }));
    ASSERT_EQ(graph->Pause(), S_OK);
    // The pause takes effect on the core's own thread: wait until the position holds still.
    MediaTime paused = -1;
    ASSERT_TRUE(test::WaitUntil([&] {
        MediaTime a = 0;
        graph->GetCurrentPosition(a);
        test::WaitUntil([] { return false; }, 100);
        graph->GetCurrentPosition(paused);
        return a == paused;
    }));
    EXPECT_GE(paused, 1400 * kMs);
    EXPECT_LT(paused, 2900 * kMs);
    test::WaitUntil([] { return false; }, 300);
    ASSERT_EQ(graph->GetCurrentPosition(t), S_OK);
    EXPECT_EQ(t, paused) << "a paused graph stays where it paused";
}

}  // namespace
}  // namespace kestrova
