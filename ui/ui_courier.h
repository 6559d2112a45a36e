// SPDX-License-Identifier: GPL-2.0-or-later
// Carries calls from a worker thread to the user-interface thread, in order.
//
// Send waits until the call has run there, as a window message sent by the worker would, so a
// job's caption and progress are shown in step with it; the user-interface thread itself never
// waits for the worker. Once the window lets go (Close), nothing more runs on it and no worker
// stays waiting: the window can then wait for its worker without a deadlock.
//
// The calls themselves pass through a queue of our own under a standard mutex; the receiving
// thread is only woken, through an event counter its event loop watches, to deliver them. No
// object made on the worker is ever handed to the event loop.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class QSocketNotifier;

namespace kestrova {

class UiCourier {
  public:
    // Made on the receiving thread, which runs the calls; destroyed there too.
    UiCourier();
    ~UiCourier();
    UiCourier(const UiCourier&) = delete;
    UiCourier& operator=(const UiCourier&) = delete;

    // False when the system gave no means to wake the receiving thread.
    bool IsReady() const { return notifier_ != nullptr; }

    // From the worker: runs `call` on the receiver's thread and returns when it has run, or at
    // once when the receiver has let go. False when the call did not run.
    bool Send(std::function<void()> call);
    // From the worker: queues `call` and returns at once.
    void Post(std::function<void()> call);
    // From the receiver's thread: runs the calls queued so far, in order. The event loop calls
    // it when woken; tests may call it themselves.
    void Deliver();
    // From the receiver's thread: no call runs from now on and no Send waits any longer.
    void Close();

  private:
    struct Delivery {
        bool finished = false;
        bool ran = false;
    };
    struct Pending {
        std::function<void()> call;
        std::shared_ptr<Delivery> delivery;
    };
    // With mutex_ held, so that Close cannot slip between the test of closed_ and the wake-up.
    void Queue(std::function<void()> call, std::shared_ptr<Delivery> delivery);
    void Wake();
    void OnWoken();

    int wakeFd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::mutex mutex_;
    std::condition_variable delivered_;
    std::deque<Pending> queue_;
    bool closed_ = false;
};

}  // namespace kestrova
