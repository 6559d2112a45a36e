// SPDX-License-Identifier: GPL-2.0-or-later
// Runs one conversion job at a time on a worker thread and tells the thread that made it, through
// queued signals, what the job reports. The worker never waits for that thread.
#pragma once

#include <QObject>
#include <atomic>
#include <thread>

#include "convert/conversion_job.h"

namespace kestrova {

class ConversionRunner : public QObject {
    Q_OBJECT

  public:
    explicit ConversionRunner(QObject* parent = nullptr);
    // A job still running is asked to stop, and its file completed, before the runner goes.
    ~ConversionRunner() override;
    ConversionRunner(const ConversionRunner&) = delete;
    ConversionRunner& operator=(const ConversionRunner&) = delete;

    // Starts `job` on a worker thread. False when a job is running, or no thread could be made.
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
    void Deliver(const JobResult& result);

    std::atomic<bool> stop_{false};
    std::thread worker_;
};

}  // namespace kestrova
