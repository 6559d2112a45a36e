// SPDX-License-Identifier: GPL-2.0-or-later
// Gives the window the overview of the open file: from the cache at once when it holds it, or
// computed on a worker thread and told bin by bin through queued signals, then stored in the
// cache. The worker never waits for the thread that made the runner, and is stopped and joined
// when the runner goes or a new file is started.
#pragma once

#include <QObject>
#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "overview/envelope.h"
#include "overview/envelope_cache.h"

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
};

}  // namespace kestrova
