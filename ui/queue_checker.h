// SPDX-License-Identifier: GPL-2.0-or-later
// The queue's worker: expands the paths given to the queue into files (folders as the tool's
// --recursive takes them) and reads each file's length and sound, off the window's thread, so
// that adding thousands of files leaves the window answering.
#pragma once

#include <QObject>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "batch/batch_plan.h"
#include "convert/media_time.h"
#include "ui/report_queue.h"

namespace kestrova {

// What the worker found out about one file.
struct FileCheck {
    std::uint64_t id = 0;
    std::optional<MediaTime> duration;
    std::string format;   // "WMA, 44100 Hz, 16-bit, stereo"; empty when the sound cannot be read
    std::string problem;  // why the file cannot be converted; empty when it can
};

// The check itself, on the calling thread: the length and the format of the sound a conversion
// reads.
FileCheck CheckQueuedFile(std::uint64_t id, const std::string& path);

class QueueChecker : public QObject {
    Q_OBJECT

  public:
    QueueChecker();
    // Stops the worker after the file it reads, and waits for it.
    ~QueueChecker() override;
    QueueChecker(const QueueChecker&) = delete;
    QueueChecker& operator=(const QueueChecker&) = delete;

    // Expands `paths` (files as they are, folders to their media files) and emits `found`.
    void Expand(std::vector<std::string> paths);
    // Checks the file of row `id` and emits `checked`.
    void Check(std::uint64_t id, std::string path);
    // True while work is waiting or under way.
    bool Busy() const;

  signals:
    void found(const std::vector<kestrova::BatchItem>& items);
    void checked(const kestrova::FileCheck& check);

  private:
    struct Report {
        std::vector<BatchItem> found;
        std::optional<FileCheck> check;
    };
    Q_INVOKABLE void TakeReports();
    void Work();

    std::thread thread_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::vector<std::string>> expansions_;
    std::deque<std::pair<std::uint64_t, std::string>> checks_;
    bool working_ = false;
    std::size_t handed_ = 0;  // reports handed and not yet taken
    ReportQueue<Report> reports_;
};

}  // namespace kestrova
