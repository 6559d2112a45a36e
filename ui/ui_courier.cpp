// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/ui_courier.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cstdint>

namespace kestrova {

// Moves calls from a worker to the thread whose event loop watches an eventfd. Send and Post put a
// call in queue_ and write to the eventfd; the notifier then runs OnWoken, which resets the
// counter and has Deliver run the calls one by one. Send sleeps on delivered_ until its Delivery
// is finished or Close is called. mutex_ guards queue_, closed_ and the flags of each Delivery.
UiCourier::UiCourier() : wakeFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (wakeFd_ >= 0) {
        notifier_ = std::make_unique<QSocketNotifier>(wakeFd_, QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { OnWoken(); });
    }
}

UiCourier::~UiCourier() {
    // The notifier goes before its descriptor is closed, so that the event loop is not left
    // watching a closed one.
    notifier_.reset();
    if (wakeFd_ >= 0) {
        ::close(wakeFd_);
    }
}

void UiCourier::Wake() {
    const std::uint64_t one = 1;
    // The counter only grows; a full counter still wakes the reader.
    [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof one);
}

void UiCourier::OnWoken() {
    std::uint64_t count = 0;
    // One read resets the counter, so three wakes may give a single OnWoken; Deliver therefore
    // runs until the queue is empty. Left unread, the counter would wake the loop again and again.
    [[maybe_unused]] const ssize_t read = ::read(wakeFd_, &count, sizeof count);
    Deliver();
}

void UiCourier::Queue(std::function<void()> call, std::shared_ptr<Delivery> delivery) {
    queue_.push_back({std::move(call), std::move(delivery)});
    Wake();
}

bool UiCourier::Send(std::function<void()> call) {
    auto delivery = std::make_shared<Delivery>();
    std::unique_lock lock(mutex_);
    if (closed_) {
        return false;
    }
    Queue(std::move(call), delivery);
    delivered_.wait(lock, [&] { return delivery->finished || closed_; });
    return delivery->ran;
}

void UiCourier::Post(std::function<void()> call) {
    std::lock_guard lock(mutex_);
    if (!closed_) {
        Queue(std::move(call), nullptr);
    }
}

void UiCourier::Deliver() {
    for (;;) {
        Pending next;
        bool open = false;
        {
            std::lock_guard lock(mutex_);
            if (queue_.empty()) {
                return;
            }
            next = std::move(queue_.front());
            queue_.pop_front();
            open = !closed_;
        }
        if (open) {
            // Run without the lock, so that the call may itself Post and the worker can queue more
            // meanwhile.
            next.call();
        }
        if (next.delivery) {
            {
                std::lock_guard lock(mutex_);
                next.delivery->finished = true;
                next.delivery->ran = open;
            }
            delivered_.notify_all();
        }
    }
}

void UiCourier::Close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        queue_.clear();
    }
    delivered_.notify_all();
}

}  // namespace kestrova
