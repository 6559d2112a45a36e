// SPDX-License-Identifier: GPL-2.0-or-later
// Carries calls from a worker thread to the user-interface thread, in order.
//
// Send waits until the call has run there, as a window message sent by the worker would, so a
// job's caption and progress are shown in step with it; the user-interface thread itself never
// waits for the worker. Once the window lets go (Close), nothing more runs on it and no worker
// stays waiting: the window can then wait for its worker without a deadlock.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class QObject;

namespace kestrova {

class UiCourier : public std::enable_shared_from_this<UiCourier> {
  public:
    // Calls run in the thread of `receiver`, which must outlive every call made before Close.
    static std::shared_ptr<UiCourier> Create(QObject* receiver);

    UiCourier(const UiCourier&) = delete;
    UiCourier& operator=(const UiCourier&) = delete;

    // From the worker: runs `call` on the receiver's thread and returns when it has run, or at
    // once when the receiver has let go. False when the call did not run.
    bool Send(std::function<void()> call);
    // From the worker: queues `call` and returns at once.
    void Post(std::function<void()> call);
    // From the receiver's thread: no call runs from now on and no Send waits any longer.
    void Close();
    bool IsClosed() const;

  private:
    explicit UiCourier(QObject* receiver) : receiver_(receiver) {}

    struct Delivery {
        bool finished = false;
        bool ran = false;
    };
    void Queue(std::function<void()> call, const std::shared_ptr<Delivery>& delivery);

    QObject* receiver_ = nullptr;
    mutable std::mutex mutex_;
    std::condition_variable delivered_;
    bool closed_ = false;
};

}  // namespace kestrova
