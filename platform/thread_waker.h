// SPDX-License-Identifier: GPL-2.0-or-later
// The program's one way of handing work to the user-interface thread: a worker (the conversion
// job, the player core's threads, the picture renderer) puts what it has in a queue of its own
// under a standard mutex, then wakes the thread that made the waker, whose event loop emits
// woken(). The receiver then takes what is queued.
//
// The wake-up is an event counter (eventfd) the event loop watches. Its write and read are a
// hand-off the thread sanitizer sees; a queued call through Qt's own event queue is not, in a Qt
// built without the sanitizer, and every such call is reported as a data race.
#pragma once

#include <QObject>
#include <memory>

#include "convert/file_descriptor.h"

class QSocketNotifier;

namespace kestrova {

class ThreadWaker : public QObject {
    Q_OBJECT

  public:
    // Made on the thread to be woken, which must run an event loop.
    explicit ThreadWaker(QObject* parent = nullptr);
    ~ThreadWaker() override;
    ThreadWaker(const ThreadWaker&) = delete;
    ThreadWaker& operator=(const ThreadWaker&) = delete;

    // False when the system gave no event counter: nothing can wake the thread then.
    bool IsReady() const { return notifier_ != nullptr; }

    // From any thread, at any time (also from a signal handler): woken() follows on the thread
    // that made the waker. Several wake-ups before it runs make one. Never blocks.
    void Wake() const;

  signals:
    void woken();

  private:
    void OnCounter();

    FileDescriptor counter_;
    // Goes before the descriptor it watches.
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace kestrova
