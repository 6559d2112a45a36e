// SPDX-License-Identifier: GPL-2.0-or-later
// Carries calls from a worker thread to the user-interface thread, in order.
//
// Send waits until the call has run there, as a window message sent by the worker would, so a
// job's caption and progress are shown in step with it; the user-interface thread itself never
// waits for the worker. Once the window lets go (Close), nothing more runs on it and no worker
// stays waiting: the window can then wait for its worker without a deadlock.
//
// The calls themselves pass through a queue of our own under a standard mutex; the receiver is
// only told, by a posted event that carries nothing, that there is something to deliver.
#pragma once

#include <QEvent>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class QObject;

namespace kestrova {

class UiCourier {
  public:
    // Posted to the receiver when calls wait; the receiver answers it with Deliver().
    static const QEvent::Type kDeliveryEvent;

    explicit UiCourier(QObject* receiver) : receiver_(receiver) {}
    UiCourier(const UiCourier&) = delete;
    UiCourier& operator=(const UiCourier&) = delete;

    // From the worker: runs `call` on the receiver's thread and returns when it has run, or at
    // once when the receiver has let go. False when the call did not run.
    bool Send(std::function<void()> call);
    // From the worker: queues `call` and returns at once.
    void Post(std::function<void()> call);
    // From the receiver's thread: runs the calls queued so far, in order.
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
    // With mutex_ held, so that Close cannot slip between the test of closed_ and the posting.
    void Queue(std::function<void()> call, std::shared_ptr<Delivery> delivery);

    QObject* receiver_ = nullptr;
    std::mutex mutex_;
    std::condition_variable delivered_;
    std::deque<Pending> queue_;
    bool closed_ = false;
};

}  // namespace kestrova
