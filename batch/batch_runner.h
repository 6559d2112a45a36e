// SPDX-License-Identifier: GPL-2.0-or-later
// A batch's workers: threads that take the files in turn and convert each with the engine, until
// none is left or the stop flag is set.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "batch/batch_outcome.h"
#include "batch/batch_plan.h"
#include "convert/output_choice.h"

namespace kestrova {

// The number of workers for a batch of `files` files: `asked`, or one per core when 0; at least
// one, and no more than the files.
unsigned WorkerCount(unsigned asked, std::size_t files);

class BatchRunner {
  public:
    // Converts `items`, replacing existing outputs when `force` is set. The workers read `stop`
    // as the engine does: once it is set each running job completes its file with the sound so
    // far, and no file is started.
    // Each output has the format `choice` asks for.
    BatchRunner(std::vector<BatchItem> items, bool force, const std::atomic<bool>& stop,
                const OutputChoice& choice = {});
    // Waits for the workers.
    ~BatchRunner();
    BatchRunner(const BatchRunner&) = delete;
    BatchRunner& operator=(const BatchRunner&) = delete;

    void Start(unsigned workers);
    // Waits at most `wait` for the last worker to end; true once all have (and are joined).
    bool WaitFor(std::chrono::milliseconds wait);

    // The indexes of the files finished since the last call, in the order they finished. Their
    // outcomes may be read from then on.
    std::vector<std::size_t> TakeFinished();
    BatchProgress Progress() const;  // without the time, which is the caller's

    const std::vector<BatchItem>& Items() const { return items_; }
    const BatchOutcome& OutcomeOf(std::size_t index) const { return outcomes_[index]; }
    // Every file's outcome; once WaitFor has returned true.
    const std::vector<BatchOutcome>& Outcomes() const { return outcomes_; }

  private:
    // What a worker is doing, read by Progress.
    struct Slot {
        std::atomic<std::int64_t> item{-1};  // the file it converts; -1 for none
        std::atomic<int> position{0};
        std::atomic<std::uint64_t> soundBytes{0};
    };

    void Work(Slot& slot);
    BatchOutcome Convert(const BatchItem& item, Slot& slot);

    const std::vector<BatchItem> items_;
    const bool force_;
    const OutputChoice choice_;
    const std::atomic<bool>& stop_;
    std::vector<BatchOutcome> outcomes_;
    std::uint64_t totalSize_ = 0;

    std::unique_ptr<Slot[]> slots_;
    std::vector<std::thread> threads_;
    std::atomic<std::size_t> next_{0};
    std::atomic<std::size_t> finishedCount_{0};
    std::atomic<std::uint64_t> finishedSize_{0};
    std::atomic<std::uint64_t> finishedSound_{0};

    mutable std::mutex mutex_;
    std::condition_variable ended_;
    std::vector<std::size_t> finished_;  // not yet taken
    unsigned working_ = 0;               // workers not yet ended
    bool joined_ = false;
};

}  // namespace kestrova
