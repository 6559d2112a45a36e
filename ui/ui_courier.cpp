// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui_courier.h"

#include <QCoreApplication>
#include <QObject>

namespace kestrova {

const QEvent::Type UiCourier::kDeliveryEvent =
    static_cast<QEvent::Type>(QEvent::registerEventType());

void UiCourier::Queue(std::function<void()> call, std::shared_ptr<Delivery> delivery) {
    queue_.push_back({std::move(call), std::move(delivery)});
    QCoreApplication::postEvent(receiver_, new QEvent(kDeliveryEvent));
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
