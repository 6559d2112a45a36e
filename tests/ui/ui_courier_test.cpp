// SPDX-License-Identifier: GPL-2.0-or-later
// The courier between a worker and the window's thread: order, waiting, and letting go.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <atomic>
#include <thread>
#include <vector>

#include "ui/ui_courier.h"

namespace kestrova {
namespace {

TEST(UiCourierTest, CallsRunOnTheEventLoopsThreadInOrderAndSendWaitsForEach) {
    auto courier = std::make_shared<UiCourier>();
    ASSERT_TRUE(courier->IsReady());
    const std::thread::id uiThread = std::this_thread::get_id();
    std::vector<int> ran;  // touched on this thread only
    std::atomic<int> seenWhenSent{0};
    std::atomic<bool> wrongThread{false};
    std::atomic<bool> done{false};

    std::thread worker([&, courier] {
        for (int i = 0; i < 200; ++i) {
            if (i % 3 == 0) {
                courier->Post([&, i] { ran.push_back(i); });
                continue;
            }
            std::atomic<bool> ranYet{false};
            const bool delivered = courier->Send([&, i] {
                wrongThread = wrongThread || std::this_thread::get_id() != uiThread;
                ran.push_back(i);
                ranYet = true;
            });
            // A sent call has run by the time Send returns.
            if (delivered && ranYet) {
                ++seenWhenSent;
            }
        }
        done = true;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 20000));
    worker.join();
    courier->Deliver();  // the last posts
    EXPECT_FALSE(wrongThread);
    EXPECT_EQ(seenWhenSent.load(), 133);
    ASSERT_EQ(ran.size(), 200u);
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(ran[static_cast<std::size_t>(i)], i);
    }
}

TEST(UiCourierTest, ClosingReleasesAWaitingWorkerAndRunsNothingMore) {
    auto courier = std::make_shared<UiCourier>();
    std::atomic<bool> sendReturned{false};
    std::atomic<bool> result{true};
    std::atomic<int> calls{0};
    std::thread worker([&, courier] {
        result = courier->Send([&] { ++calls; });
        sendReturned = true;
        courier->Post([&] { ++calls; });
        result = result || courier->Send([&] { ++calls; });
    });
    // The receiving thread lets go without ever delivering: the worker must not wait for it,
    // and this thread may now wait for the worker.
    while (!sendReturned) {
        courier->Close();
        std::this_thread::yield();
    }
    worker.join();
    QCoreApplication::processEvents();
    courier->Deliver();
    EXPECT_FALSE(result.load());
    EXPECT_EQ(calls.load(), 0);
}

}  // namespace
}  // namespace kestrova
