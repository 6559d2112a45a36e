// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/thread_waker.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cstdint>

namespace kestrova {

ThreadWaker::ThreadWaker(QObject* parent)
    : QObject(parent), counter_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    // Without a counter no notifier is made, which is what IsReady reports.
    if (counter_.Get() < 0) {
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(counter_.Get(), QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &ThreadWaker::OnCounter);
}

ThreadWaker::~ThreadWaker() {
    notifier_.reset();
}

void ThreadWaker::Wake() const {
    // The counter only grows; a full counter still wakes the reader.
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(counter_.Get(), &one, sizeof one);
}

void ThreadWaker::OnCounter() {
    std::uint64_t count = 0;
    // Reading sets the counter back to zero, or the notifier would fire again at once. After three
    // wake-ups one read takes 3. It comes before the signal, so that a Wake during the receiver's
    // work brings another woken().
    [[maybe_unused]] const ssize_t read = ::read(counter_.Get(), &count, sizeof count);
    emit woken();
}

}  // namespace kestrova
