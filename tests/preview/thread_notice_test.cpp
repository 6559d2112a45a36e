// SPDX-License-Identifier: GPL-2.0-or-later
// The notice that carries other threads' news to the user-interface thread, raised from real
// threads, with real receivers on the offscreen platform. Run under ThreadSanitizer too.
#include "preview/thread_notice.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "preview_test_support.h"

namespace kestrova {
namespace {

const QEvent::Type kNotice = static_cast<QEvent::Type>(QEvent::registerEventType());

class Counter : public QObject {
  public:
    int events = 0;
    QThread* deliveredOn = nullptr;

  protected:
    bool event(QEvent* e) override {
        if (e->type() == kNotice) {
            ++events;
            deliveredOn = QThread::currentThread();
            return true;
        }
        return QObject::event(e);
    }
};

// Threads that raise the notice every millisecond until they are stopped.
class Raisers {
  public:
    Raisers(const ThreadNotice& notice, int count) {
        for (int i = 0; i < count; ++i) {
            threads_.emplace_back([this, &notice] {
                while (!stop_.load()) {
                    notice.Raise();
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            });
        }
    }
    ~Raisers() {
        stop_.store(true);
        for (std::thread& t : threads_) {
            t.join();
        }
    }
    Raisers(const Raisers&) = delete;
    Raisers& operator=(const Raisers&) = delete;

  private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

TEST(ThreadNotice, CarriesRaisesFromOtherThreadsToTheReceiverOfTheMoment) {
    ThreadNotice notice;
    ASSERT_TRUE(notice.IsReady());
    Counter first;
    Counter second;
    notice.SetReceiver(&first, kNotice);
    Raisers raisers(notice, 3);

    ASSERT_TRUE(test::WaitUntil([&] { return first.events >= 5; }));
    EXPECT_EQ(first.deliveredOn, QCoreApplication::instance()->thread());

    notice.SetReceiver(&second, kNotice);
    QCoreApplication::sendPostedEvents(&first, kNotice);  // posted before the change
    const int firstEvents = first.events;
    ASSERT_TRUE(test::WaitUntil([&] { return second.events >= 5; }));
    EXPECT_EQ(first.events, firstEvents) << "the former receiver hears nothing more";

    notice.SetReceiver(nullptr, QEvent::None);
    QCoreApplication::sendPostedEvents(&second, kNotice);
    const int secondEvents = second.events;
    test::WaitUntil([] { return false; }, 200);
    EXPECT_EQ(second.events, secondEvents) << "no receiver: the raises are dropped";
}

TEST(ThreadNotice, MakesOneEventOfTheRaisesBeforeItLooksAndNoneForAReceiverGone) {
    ThreadNotice notice;
    Counter counter;
    notice.SetReceiver(&counter, kNotice);
    for (int i = 0; i < 5; ++i) {
        notice.Raise();
    }
    ASSERT_TRUE(test::WaitUntil([&] { return counter.events > 0; }));
    test::WaitUntil([] { return false; }, 100);
    EXPECT_EQ(counter.events, 1);

    // Raised for a receiver that is gone before the event loop looks: nothing is posted to it.
    auto gone = std::make_unique<Counter>();
    notice.SetReceiver(gone.get(), kNotice);
    notice.Raise();
    gone.reset();
    test::WaitUntil([] { return false; }, 100);
    notice.SetReceiver(&counter, kNotice);
    notice.Raise();
    ASSERT_TRUE(test::WaitUntil([&] { return counter.events == 2; }));
}

}  // namespace
}  // namespace kestrova
