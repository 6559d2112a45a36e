// SPDX-License-Identifier: GPL-2.0-or-later
// Runs one conversion job at a time on a worker thread and tells the thread that made it, through
// queued signals, what the job reports. The worker never waits for that thread.
//
// The reports pass through a queue of the runner's own under a standard mutex, held only to put a
// report in or take one out; the receiving thread is woken by a queued call.
#pragma once

#include <QObject>
#include <atomic>
#include <memory>
#include <optional>
#include <thread>

#include "convert/conversion_job.h"
#include "ui/report_queue.h"

namespace kestrova {

class ConversionRunner : public QObject {
    Q_OBJECT

  public:
    explicit ConversionRunner(QObject* parent = nullptr);
    // A job still running is asked to stop, and its file completed, before the runner goes; its
    // reports not yet told are dropped.
    ~ConversionRunner() override;
    ConversionRunner(const ConversionRunner&) = delete;
    ConversionRunner& operator=(const ConversionRunner&) = delete;

    // Starts `job` on a worker thread. False when a job is running, or the system gave no thread.
    bool Start(const ConversionJob& job);
    // Asks the running job to stop after the buffer in flight; it completes its file all the same.
    void RequestStop();
    // From Start until `finished` is emitted.
    bool IsRunning() const { return worker_.joinable(); }
    // Whether the running job has been asked to stop.
    bool StopRequested() const { return stop_.load(); }

  signals:
    // The job's progress, 0..999, in the order the job reported it.
    void progress(int position);
    // The job's end, after every progress report; the worker has ended by then.
    void finished(const kestrova::JobResult& result);

  private:
    class Events;
    // One report of the job: a progress position, or its result.
    struct Report {
        int position = 0;
        std::optional<JobResult> result;
    };
    // From the worker.
    void Post(Report report);
    // On this thread, when woken: tells the reports queued so far, in order.
    Q_INVOKABLE void Deliver();

    std::atomic<bool> stop_{false};
    std::thread worker_;
    ReportQueue<Report> reports_;
};

}  // namespace kestrova
