// SPDX-License-Identifier: GPL-2.0-or-later
// The one hand-off from a worker thread to the thread of the object it reports to: the worker
// puts its reports in under a standard mutex, held only to put one in or take one out, and then
// wakes the receiver with a queued call of its method by name, which takes them out in order.
#pragma once

#include <QMetaObject>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace kestrova {

template <typename Report>
class ReportQueue {
  public:
    // From the worker: queues `report` and has `method` of `receiver` called on its own thread.
    // The call is queued by name, so Qt builds it: the worker writes nothing the receiver's
    // thread reads but the report, under the lock. A call that finds the queue empty does
    // nothing.
    void Hand(Report report, QObject* receiver, const char* method) {
        {
            std::lock_guard lock(mutex_);
            reports_.push_back(std::move(report));
        }
        QMetaObject::invokeMethod(receiver, method, Qt::QueuedConnection);
    }
    // On the receiver's thread: the oldest report not yet taken.
    std::optional<Report> Take() {
        std::lock_guard lock(mutex_);
        if (reports_.empty()) {
            return std::nullopt;
        }
        std::optional<Report> next(std::move(reports_.front()));
        reports_.pop_front();
        return next;
    }
    void Clear() {
        std::lock_guard lock(mutex_);
        reports_.clear();
    }

  private:
    std::mutex mutex_;
    std::deque<Report> reports_;
};

}  // namespace kestrova
