// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/queue_checker.h"

#include <QFileInfo>
#include <QString>

#include "convert/audio_stream.h"
#include "convert/output_choice.h"
#include "convert/probe.h"

namespace kestrova {

// Probes queued files and expands dropped paths on one worker thread, returning the results as
// signals. Expand and Check put jobs into two deques under mutex_, and the first job starts the
// thread. Work takes one job at a time, runs it with the lock released and hands a Report to
// reports_, which TakeReports drains, emitting found or checked for each.
FileCheck CheckQueuedFile(std::uint64_t id, const std::string& path) {
    FileCheck check;
    check.id = id;
    if (const std::optional<MediaTime> duration = ProbeDuration(path)) {
        check.duration = *duration;
    }
    // The length is already stored here, so a file whose sound fails to open still reports it,
    // with an empty format and a problem text.
    const Result<std::unique_ptr<AudioStream>> stream = AudioStream::Open(path, OutputChoice{});
    if (!stream) {
        check.problem =
            stream.reason().empty() ? std::string("its sound cannot be read") : stream.reason();
        return check;
    }
    const QString ending = QFileInfo(QString::fromStdString(path)).suffix().toUpper();
    check.format = FormatSummary((*stream)->Format());
    if (!ending.isEmpty()) {
        check.format = ending.toStdString() + ", " + check.format;
    }
    return check;
}

QueueChecker::QueueChecker() = default;

QueueChecker::~QueueChecker() {
    stop_.store(true);
    {
        // stop_ is set without the mutex, so the notification takes it: the worker cannot then be
        // between testing stop_ and falling asleep, where it would miss the wake and leave join()
        // waiting.
        const std::lock_guard lock(mutex_);
        wake_.notify_all();
    }
    if (thread_.joinable()) {
        thread_.join();
    }
}

void QueueChecker::Expand(std::vector<std::string> paths) {
    const std::lock_guard lock(mutex_);
    expansions_.push_back(std::move(paths));
    // Joinable stays true from the first job until the destructor, so one thread serves both
    // deques. A new thread blocks on mutex_ until this call returns.
    if (!thread_.joinable()) {
        thread_ = std::thread([this] { Work(); });
    }
    wake_.notify_all();
}

void QueueChecker::Check(std::uint64_t id, std::string path) {
    const std::lock_guard lock(mutex_);
    checks_.emplace_back(id, std::move(path));
    if (!thread_.joinable()) {
        thread_ = std::thread([this] { Work(); });
    }
    wake_.notify_all();
}

bool QueueChecker::Busy() const {
    const std::lock_guard lock(mutex_);
    return working_ || handed_ > 0 || !expansions_.empty() || !checks_.empty();
}

void QueueChecker::Work() {
    for (;;) {
        std::vector<std::string> expansion;
        std::optional<std::pair<std::uint64_t, std::string>> check;
        {
            std::unique_lock lock(mutex_);
            working_ = false;
            wake_.wait(lock,
                       [this] { return stop_.load() || !expansions_.empty() || !checks_.empty(); });
            if (stop_.load()) {
                return;
            }
            // New paths first: their rows appear before the older rows' checks go on.
            if (!expansions_.empty()) {
                expansion = std::move(expansions_.front());
                expansions_.pop_front();
            } else {
                check = std::move(checks_.front());
                checks_.pop_front();
            }
            working_ = true;
            // Counted when the job is taken, not when its report is handed, so Busy() stays true
            // without a gap until TakeReports has the result.
            ++handed_;
        }
        Report report;
        if (check) {
            report.check = CheckQueuedFile(check->first, check->second);
        } else {
            // Output names relative to the run's folder, which is chosen when the run starts.
            report.found = PlanBatch(expansion, std::string(), true);
        }
        reports_.Hand(std::move(report), this, "TakeReports");
    }
}

void QueueChecker::TakeReports() {
    while (std::optional<Report> report = reports_.Take()) {
        {
            const std::lock_guard lock(mutex_);
            --handed_;
        }
        if (report->check) {
            emit checked(*report->check);
        } else {
            emit found(report->found);
        }
    }
}

}  // namespace kestrova
