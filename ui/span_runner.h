// SPDX-License-Identifier: GPL-2.0-or-later
// Reads spans of the open file's sound for the overview's close views, on one worker thread of
// its own: the newest request replaces any not yet begun and stops the one being read, so the
// worker always works for the view on screen. The thread that made the runner never waits for
// the worker but when the runner goes.
#pragma once

#include <QObject>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "overview/span_reader.h"
#include "ui/report_queue.h"

namespace kestrova {

class SpanRunner : public QObject {
    Q_OBJECT

  public:
    explicit SpanRunner(QObject* parent = nullptr);
    ~SpanRunner() override;
    SpanRunner(const SpanRunner&) = delete;
    SpanRunner& operator=(const SpanRunner&) = delete;

    // The file whose spans are read from now on; empty: none (the file is let go).
    void SetFile(const std::string& path);
    // Asks for `count` samples from sample `first` in blocks of `samplesPerBlock`; what was asked
    // before and is not told yet never will be.
    void Request(std::int64_t first, std::int64_t count, std::int64_t samplesPerBlock);
    // Drops what was asked.
    void Cancel();
    // Whether a request has not been answered yet.
    bool Busy() const { return asked_ != told_; }

  signals:
    // The span last asked for, read (no blocks and not at the end of the stream when it could
    // not be read).
    void spanReady(const kestrova::SpanDetail& detail);

  private:
    struct Job {
        std::uint64_t id = 0;
        std::string path;
        std::int64_t first = 0;
        std::int64_t count = 0;
        std::int64_t samplesPerBlock = 1;
    };
    struct Report {
        std::uint64_t id = 0;
        SpanDetail detail;
    };
    void Work();
    void Post(Report report);
    Q_INVOKABLE void Deliver();

    std::string path_;
    std::uint64_t asked_ = 0;  // the newest request's number
    std::uint64_t told_ = 0;   // the last one answered or dropped
    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<Job> next_;  // under mutex_
    bool quit_ = false;        // under mutex_
    std::atomic<bool> stop_{false};
    ReportQueue<Report> reports_;
    std::thread worker_;
};

}  // namespace kestrova
