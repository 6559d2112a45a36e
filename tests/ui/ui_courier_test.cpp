// SPDX-License-Identifier: GPL-2.0-or-later
// The courier between a worker and the window's thread: order, waiting, and letting go.
#include <gtest/gtest.h>

#include <QObject>
#include <QTest>
#include <atomic>
#include <thread>
#include <vector>

#include "ui_courier.h"

namespace kestrova {
namespace {

// Stands in for the window: delivers what its courier carries.
class Receiver : public QObject {
  public:
    bool event(QEvent* e) override {
        if (e->type() == UiCourier::kDeliveryEvent) {
            if (courier) {
                courier->Deliver();
            }
            return true;
        }
        return QObject::event(e);
    }
    std::shared_ptr<UiCourier> courier;
};

TEST(UiCourierTest, CallsRunOnTheReceiversThreadInOrderAndSendWaitsForEach) {
    Receiver receiver;
    receiver.courier = std::make_shared<UiCourier>(&receiver);
    const std::thread::id uiThread = std::this_thread::get_id();
    std::vector<int> ran;  // touched on the receiver's thread only
    std::atomic<int> sentAndSeen{0};
    std::atomic<bool> wrongThread{false};
    std::atomic<bool> done{false};

    std::thread worker([&, courier = receiver.courier] {
        for (int i = 0; i < 200; ++i) {
            if (i % 3 == 0) {
                courier->Post([&, i] { ran.push_back(i); });
                continue;
            }
            const bool delivered = courier->Send([&, i] {
                wrongThread = wrongThread || std::this_thread::get_id() != uiThread;
                ran.push_back(i);
            });
            // A sent call has run by the time Send returns.
            if (delivered) {
                ++sentAndSeen;
            }
        }
        done = true;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 20000));
    worker.join();
    QCoreApplication::sendPostedEvents(&receiver, UiCourier::kDeliveryEvent);
    EXPECT_FALSE(wrongThread);
    EXPECT_EQ(sentAndSeen.load(), 133);
    ASSERT_EQ(ran.size(), 200u);
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(ran[static_cast<std::size_t>(i)], i);
    }
}

TEST(UiCourierTest, ClosingReleasesAWaitingWorkerAndRunsNothingMore) {
    Receiver receiver;
    receiver.courier = std::make_shared<UiCourier>(&receiver);
    std::atomic<bool> sendReturned{false};
    std::atomic<bool> result{true};
    std::atomic<int> calls{0};
    std::thread worker([&, courier = receiver.courier] {
        result = courier->Send([&] { ++calls; });
        sendReturned = true;
        courier->Post([&] { ++calls; });
        result = result || courier->Send([&] { ++calls; });
    });
    // The window lets go without ever handling the delivery: the worker must not wait for it,
    // and the window may now wait for the worker.
    while (!sendReturned) {
        receiver.courier->Close();
        std::this_thread::yield();
    }
    worker.join();
    QCoreApplication::sendPostedEvents(&receiver, UiCourier::kDeliveryEvent);
    EXPECT_FALSE(result.load());
    EXPECT_EQ(calls.load(), 0);
}

}  // namespace
}  // namespace kestrova
