// SPDX-License-Identifier: GPL-2.0-or-later
// Gives the window the overview of the open file: from the cache at once when it holds it, or
// computed on a worker thread and told bin by bin through queued signals, then stored in the
// cache. The worker never waits for the thread that made the runner, and is stopped and joined
// when the runner goes or a new file is started.
#pragma once

#include <QObject>
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "overview/envelope.h"
#include "overview/envelope_cache.h"
#include "ui/report_queue.h"

namespace kestrova {

class EnvelopeRunner : public QObject {
    Q_OBJECT

  public:
    // `cacheFolder` empty: nothing is cached.
    explicit EnvelopeRunner(std::string cacheFolder, QObject* parent = nullptr);
    ~EnvelopeRunner() override;
    EnvelopeRunner(const EnvelopeRunner&) = delete;
    EnvelopeRunner& operator=(const EnvelopeRunner&) = delete;

    // Drops the overview being made, if any, and starts the one of `path`: a cached one is told
    // at once (its signals arrive on the next turn of the event loop), otherwise a worker
    // computes it and tells it as it goes.
    void Start(const std::string& path, MediaTime duration);
    // Drops the overview being made; nothing more of it is told.
    void Cancel();
    bool IsRunning() const;
    // Whether the last Start was served from the cache.
    bool FromCache() const;

  signals:
    void started(const kestrova::EnvelopeShape& shape);
    void binsReady(qint64 first, const std::vector<kestrova::EnvelopeBin>& bins);
    // complete: the bins reach the end of the stream; otherwise `problem` says why (empty when
    // cancelled, which is never told).
    void finished(bool complete, const QString& problem);

  private:
    class Events;
    // One thing to tell, of the run numbered `run`.
    struct Report {
        enum class Kind { kStarted, kBins, kFinished } kind = Kind::kStarted;
        std::uint64_t run = 0;
        EnvelopeShape shape;
        std::int64_t first = 0;
        std::vector<EnvelopeBin> bins;
        bool complete = false;
        std::string problem;
    };
    // Stops the worker, if any, and waits for it; drops what it queued.
    void StopWorker();
    // From any thread: queues a report and wakes this object's thread.
    void Post(Report report);
    // The cached envelope's reports, told on the next turn of the event loop.
    void PostCached(const Envelope& envelope);
    // On this object's thread, when woken: tells the reports of the current run queued so far.
    Q_INVOKABLE void Deliver();

    EnvelopeCache cache_;
    bool caching_ = false;
    std::uint64_t run_ = 0;  // the current run; reports of any other are dropped
    bool running_ = false;
    bool fromCache_ = false;
    std::atomic<bool> stop_{false};
    std::thread worker_;
    ReportQueue<Report> reports_;
};

}  // namespace kestrova
