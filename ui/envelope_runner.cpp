// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/envelope_runner.h"

#include <ctime>
#include <system_error>
#include <utility>

namespace kestrova {

// The computation's reports, each queued for the runner's thread as it comes; the bins are also
// kept, to be stored in the cache once the envelope is complete.
class EnvelopeRunner::Events : public EnvelopeEvents {
  public:
    Events(EnvelopeRunner& runner, std::uint64_t run, std::string path, bool caching)
        : runner_(runner), run_(run), path_(std::move(path)), caching_(caching) {}

    void Started(const EnvelopeShape& shape) override {
        envelope_.shape = shape;
        Report report;
        report.kind = Report::Kind::kStarted;
        report.shape = shape;
        Send(std::move(report));
    }

    void Bins(std::int64_t first, std::vector<EnvelopeBin> bins) override {
        if (caching_) {
            envelope_.bins.insert(envelope_.bins.end(), bins.begin(), bins.end());
        }
        Report report;
        report.kind = Report::Kind::kBins;
        report.first = first;
        report.bins = std::move(bins);
        Send(std::move(report));
    }

    void Counted(std::int64_t totalSamples) override { envelope_.totalSamples = totalSamples; }

    void Finished(bool complete, const std::string& problem) override {
        if (complete && caching_) {
            envelope_.complete = true;
            runner_.cache_.Store(path_, envelope_);
            // Here, on the worker's thread, the cache is kept within its bounds.
            runner_.cache_.Trim(kEnvelopeCacheCap, kEnvelopeCacheMaxAge,
                                static_cast<std::int64_t>(std::time(nullptr)));
        }
        Report report;
        report.kind = Report::Kind::kFinished;
        report.complete = complete;
        report.problem = problem;
        Send(std::move(report));
    }

  private:
    void Send(Report report) {
        report.run = run_;
        runner_.Post(std::move(report));
    }

    EnvelopeRunner& runner_;
    const std::uint64_t run_;
    const std::string path_;
    const bool caching_;
    Envelope envelope_;
};

EnvelopeRunner::EnvelopeRunner(std::string cacheFolder, QObject* parent)
    : QObject(parent), cache_(cacheFolder), caching_(!cacheFolder.empty()) {}

EnvelopeRunner::~EnvelopeRunner() {
    StopWorker();
}

void EnvelopeRunner::Start(const std::string& path, MediaTime duration) {
    Cancel();
    running_ = true;
    stop_.store(false);
    if (caching_) {
        if (std::optional<Envelope> cached = cache_.Load(path)) {
            fromCache_ = true;
            PostCached(*cached);
            return;
        }
    }
    fromCache_ = false;
    const std::uint64_t run = run_;
    try {
        worker_ = std::thread([this, run, path, duration] {
            Events events(*this, run, path, caching_);
            ComputeEnvelope(path, duration, stop_, events);
        });
    } catch (const std::system_error&) {
        Report report;
        report.kind = Report::Kind::kFinished;
        report.run = run;
        report.problem = "the system gave no thread to compute the overview";
        Post(std::move(report));
    }
}

void EnvelopeRunner::Cancel() {
    StopWorker();
    // Whatever of the dropped run is still queued, or is yet to be woken for, is not told.
    ++run_;
    running_ = false;
}

bool EnvelopeRunner::IsRunning() const {
    return running_;
}

bool EnvelopeRunner::FromCache() const {
    return fromCache_;
}

void EnvelopeRunner::StopWorker() {
    if (worker_.joinable()) {
        stop_.store(true);
        worker_.join();
    }
    reports_.Clear();
}

void EnvelopeRunner::PostCached(const Envelope& envelope) {
    Report started;
    started.kind = Report::Kind::kStarted;
    started.run = run_;
    started.shape = envelope.shape;
    Report bins;
    bins.kind = Report::Kind::kBins;
    bins.run = run_;
    bins.bins = envelope.bins;
    Report finished;
    finished.kind = Report::Kind::kFinished;
    finished.run = run_;
    finished.complete = true;
    // Three reports, one wake-up each; the first call tells all three.
    Post(std::move(started));
    Post(std::move(bins));
    Post(std::move(finished));
}

void EnvelopeRunner::Post(Report report) {
    reports_.Hand(std::move(report), this, "Deliver");
}

void EnvelopeRunner::Deliver() {
    while (std::optional<Report> taken = reports_.Take()) {
        const Report& next = *taken;
        // A slot may have started another file, or cancelled, since the report was queued.
        if (next.run != run_) {
            continue;
        }
        switch (next.kind) {
            case Report::Kind::kStarted:
                emit started(next.shape);
                break;
            case Report::Kind::kBins:
                emit binsReady(next.first, next.bins);
                break;
            case Report::Kind::kFinished:
                // The computation's last act was to queue its end: the worker is at its end.
                if (worker_.joinable()) {
                    worker_.join();
                }
                running_ = false;
                emit finished(next.complete, QString::fromStdString(next.problem));
                break;
        }
    }
}

}  // namespace kestrova
