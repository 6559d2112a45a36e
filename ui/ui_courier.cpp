// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui_courier.h"

#include <QMetaObject>
#include <QObject>

namespace kestrova {

std::shared_ptr<UiCourier> UiCourier::Create(QObject* receiver) {
    return std::shared_ptr<UiCourier>(new UiCourier(receiver));
}

// Called with mutex_ held: Close cannot slip between the test of closed_ and the posting, so
// nothing is ever posted to a receiver that has gone.
void UiCourier::Queue(std::function<void()> call, const std::shared_ptr<Delivery>& delivery) {
    auto self = shared_from_this();
    QMetaObject::invokeMethod(
        receiver_,
        [self, delivery, call = std::move(call)] {
            bool open = false;
            {
                std::lock_guard lock(self->mutex_);
                open = !self->closed_;
            }
            if (open) {
                call();
            }
            {
                std::lock_guard lock(self->mutex_);
                delivery->finished = true;
                delivery->ran = open;
            }
            self->delivered_.notify_all();
        },
        Qt::QueuedConnection);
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
        Queue(std::move(call), std::make_shared<Delivery>());
    }
}

void UiCourier::Close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    delivered_.notify_all();
}

bool UiCourier::IsClosed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

}  // namespace kestrova
