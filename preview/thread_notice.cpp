// SPDX-License-Identifier: GPL-2.0-or-later
#include "preview/thread_notice.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cstdint>

namespace kestrova {

// Turns raises into posted Qt events through an eventfd: Raise adds to its counter, the notifier
// sees it readable, and OnRaised empties it and posts to the current receiver.
ThreadNotice::ThreadNotice() : counterFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (counterFd_ >= 0) {
        notifier_ = std::make_unique<QSocketNotifier>(counterFd_, QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { OnRaised(); });
    }
}

ThreadNotice::~ThreadNotice() {
    // The notifier goes first, as it must not watch a descriptor already closed.
    notifier_.reset();
    if (counterFd_ >= 0) {
        ::close(counterFd_);
    }
}

void ThreadNotice::SetReceiver(QObject* receiver, QEvent::Type type) {
    receiver_ = receiver;
    type_ = type;
}

void ThreadNotice::Raise() const {
    const std::uint64_t one = 1;
    // The counter only grows until it is read; a full one still wakes the reader.
    [[maybe_unused]] const ssize_t written = ::write(counterFd_, &one, sizeof one);
}

void ThreadNotice::OnRaised() {
    std::uint64_t count = 0;
    // Reading takes the whole sum and resets it to zero: three raises read as 3 give one event.
    // Left unread, the counter would keep the notifier firing.
    [[maybe_unused]] const ssize_t read = ::read(counterFd_, &count, sizeof count);
    if (receiver_) {
        // The event queue owns and deletes the event.
        QCoreApplication::postEvent(receiver_.data(), new QEvent(type_));
    }
}

}  // namespace kestrova
