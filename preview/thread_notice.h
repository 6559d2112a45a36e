// SPDX-License-Identifier: GPL-2.0-or-later
// A notice from any thread to an object on the user-interface thread, delivered there as a posted
// Qt event.
//
// The raising thread only adds one to an event counter: it never blocks, allocates nothing and
// touches no Qt object, so a library's callback may raise it from under the library's own locks.
// The user-interface thread's event loop watches the counter and posts the event itself: the
// event, its receiver and the choice of receiver all belong to that thread alone, and no object
// made on another thread is ever handed to the event loop.
#pragma once

#include <QEvent>
#include <QPointer>
#include <memory>

class QObject;
class QSocketNotifier;

namespace kestrova {

class ThreadNotice {
  public:
    // Made on the user-interface thread, which receives the notices. Destroyed there too, once
    // no other thread can raise it any more.
    ThreadNotice();
    ~ThreadNotice();
    ThreadNotice(const ThreadNotice&) = delete;
    ThreadNotice& operator=(const ThreadNotice&) = delete;

    // False when the system gave no counter to wake the user-interface thread with.
    bool IsReady() const { return notifier_ != nullptr; }

    // User-interface thread: from now on a raise ends in a `type` event posted to `receiver`;
    // null drops them. Raises the event loop has not seen yet go to the new receiver.
    void SetReceiver(QObject* receiver, QEvent::Type type);

    // Any thread: asks for one event. Raises that come before the user-interface thread looks
    // make a single event.
    void Raise() const;

  private:
    // User-interface thread: the counter has been raised.
    void OnRaised();

    int counterFd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    // The user-interface thread's own.
    QPointer<QObject> receiver_;
    QEvent::Type type_ = QEvent::None;
};

}  // namespace kestrova
