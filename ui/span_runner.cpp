// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/span_runner.h"

#include <system_error>
#include <utility>

namespace kestrova {

// Reads stretches of sound on a worker thread, one job at a time, for the thread that owns the
// object. Request puts a numbered job in the single slot next_ and wakes Work, which reads it and
// hands a report through reports_ to Deliver. Deliver drops a report whose number is no longer
// asked_, so an answer to a replaced or cancelled request does not reach the view. The owning
// thread alone touches asked_ and told_; mutex_ guards next_ and quit_ between the two threads.
SpanRunner::SpanRunner(QObject* parent) : QObject(parent) {}

SpanRunner::~SpanRunner() {
    {
        // Setting stop_ along with quit_ lets a read under way end early, so that the join below
        // does not wait for a whole span.
        std::lock_guard lock(mutex_);
        quit_ = true;
        next_.reset();
        stop_.store(true);
    }
    wake_.notify_one();
    if (worker_.joinable()) {
        worker_.join();
    }
}

void SpanRunner::SetFile(const std::string& path) {
    if (path == path_) {
        return;
    }
    path_ = path;
    Cancel();
    if (path_.empty() && worker_.joinable()) {
        // The worker lets the file go.
        std::lock_guard lock(mutex_);
        next_ = Job{++asked_, {}, 0, 0, 1};
        told_ = asked_;
        wake_.notify_one();
    }
}

void SpanRunner::Request(std::int64_t first, std::int64_t count, std::int64_t samplesPerBlock) {
    if (path_.empty() || count <= 0) {
        return;
    }
    {
        std::lock_guard lock(mutex_);
        next_ = Job{++asked_, path_, first, count, samplesPerBlock};
        // Set under the same lock as next_: set after it, the worker could already have taken this
        // job and cleared stop_, and the job's own read would be stopped.
        stop_.store(true);
    }
    if (!worker_.joinable()) {
        try {
            worker_ = std::thread([this] { Work(); });
        } catch (const std::system_error&) {
            // No thread: the overview keeps its coarser picture.
            told_ = asked_;
            return;
        }
    }
    wake_.notify_one();
}

void SpanRunner::Cancel() {
    std::lock_guard lock(mutex_);
    ++asked_;
    told_ = asked_;
    next_.reset();
    stop_.store(true);
}

void SpanRunner::Work() {
    std::unique_ptr<SpanReader> reader;
    std::string open;
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return quit_ || next_.has_value(); });
            if (quit_) {
                return;
            }
            job = std::move(*next_);
            next_.reset();
            // Set again only by a newer request, which replaces this one.
            stop_.store(false);
        }
        if (job.path != open) {
            // The old reader goes before another file is opened, so a job with an empty path
            // simply closes the file.
            reader.reset();
            open = job.path;
            if (!open.empty()) {
                // A file that does not open has no reader: its requests get no detail.
                Result<std::unique_ptr<SpanReader>> opened = SpanReader::Open(open);
                if (opened) {
                    reader = std::move(*opened);
                }
            }
        }
        Report report;
        report.id = job.id;
        if (!reader || reader->Read(job.first, job.count, job.samplesPerBlock, stop_,
                                    report.detail) == SpanStatus::kStopped) {
            if (open.empty()) {
                continue;
            }
            // Nothing to show: the view keeps the bins.
            report.detail = SpanDetail{job.first, job.samplesPerBlock, {}, false};
        }
        Post(std::move(report));
    }
}

void SpanRunner::Post(Report report) {
    reports_.Hand(std::move(report), this, "Deliver");
}

void SpanRunner::Deliver() {
    while (std::optional<Report> taken = reports_.Take()) {
        // If requests 4 and 5 follow each other, report 4 is dropped here and Busy stays true
        // until report 5 arrives.
        if (taken->id != asked_) {
            continue;
        }
        told_ = asked_;
        emit spanReady(taken->detail);
    }
}

}  // namespace kestrova
