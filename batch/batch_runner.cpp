// SPDX-License-Identifier: GPL-2.0-or-later
#include "batch/batch_runner.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "batch/shown_text.h"
#include "convert/wav_header.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using Kind = BatchOutcome::Kind;

// What the engine tells of one job: its progress into a worker's slot, its result kept.
class SlotEvents : public JobEvents {
  public:
    SlotEvents(std::atomic<int>& position, std::atomic<std::uint64_t>& soundBytes,
               std::uint64_t expectedBytes)
        : position_(position), soundBytes_(soundBytes), expected_(expectedBytes) {}
    void Progress(int position) override {
        position_.store(position, std::memory_order_relaxed);
        // Positions are in thousandths of the job. Multiplying before dividing keeps the integer
        // result from falling to 0: with 2,000,000 bytes expected, position 250 gives 500,000.
        soundBytes_.store(expected_ * static_cast<std::uint64_t>(position) / 1000,
                          std::memory_order_relaxed);
    }
    void Finished(const JobResult& result) override { result_ = result; }
    const JobResult& result() const { return result_; }

  private:
    std::atomic<int>& position_;
    std::atomic<std::uint64_t>& soundBytes_;
    const std::uint64_t expected_;
    JobResult result_;
};

BatchOutcome Failed(std::string why) {
    BatchOutcome outcome;
    outcome.kind = Kind::kFailed;
    outcome.note = std::move(why);
    return outcome;
}

// Bytes of sound in a finished WAV file of `format`; 0 when there is none.
std::uint64_t SoundBytesIn(const std::string& path, const WaveFormat& format) {
    struct stat st {};
    const auto header = static_cast<off_t>(WavHeaderSize(format));
    // The size must exceed the header's before the subtraction, or a shorter file would give a
    // negative number that wraps to a huge unsigned one. A missing path or one that is not a
    // regular file counts as 0.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > header
               ? static_cast<std::uint64_t>(st.st_size - header)
               : 0;
}

}  // namespace

unsigned WorkerCount(unsigned asked, std::size_t files) {
    // hardware_concurrency may return 0 when the count is unknown, so at least 1 is taken; clamp
    // also needs its upper bound to be no lower than 1.
    const unsigned wanted = asked != 0 ? asked : std::max(1u, std::thread::hardware_concurrency());
    // Asked for 8 with 3 files gives 3; with no files it gives 1, whose worker finds nothing to
    // take and ends.
    return static_cast<unsigned>(std::clamp<std::size_t>(files, 1, wanted));
}

// `stop` is kept by reference, so the flag must outlive the runner. outcomes_ gets its full size
// here from items_, which the class declares first, and is not resized later: each worker can
// write its own element without a lock.
BatchRunner::BatchRunner(std::vector<BatchItem> items, bool force, const std::atomic<bool>& stop,
                         const OutputChoice& choice)
    : items_(std::move(items)),
      force_(force),
      choice_(choice),
      stop_(stop),
      outcomes_(items_.size()) {
    for (const BatchItem& item : items_) {
        totalSize_ += item.size;
    }
}

BatchRunner::~BatchRunner() {
    for (std::thread& thread : threads_) {
        // Threads that WaitFor has joined are no longer joinable, and joining them again would
        // throw. The stop flag is not set here, so without it the wait lasts until the whole batch
        // is done.
        if (thread.joinable()) {
            thread.join();
        }
    }
}

void BatchRunner::Start(unsigned workers) {
    // The slots and the count of workers must be in place before the first thread starts, since a
    // worker uses its slot at once and may lower working_ before the loop has started the others.
    slots_ = std::make_unique<Slot[]>(workers);
    working_ = workers;
    for (unsigned i = 0; i < workers; ++i) {
        threads_.emplace_back([this, i] { Work(slots_[i]); });
    }
}

void BatchRunner::Work(Slot& slot) {
    while (!stop_.load()) {
        // The atomic add hands each index to one worker only. At the end next_ passes the number
        // of items, as each worker may draw one index too many.
        const std::size_t index = next_.fetch_add(1);
        if (index >= items_.size()) {
            break;
        }
        // Reset before the index is published, so that a progress read that sees the new file does
        // not pair it with the last file's position.
        slot.position.store(0);
        slot.soundBytes.store(0);
        slot.item.store(static_cast<std::int64_t>(index));
        outcomes_[index] = Convert(items_[index], slot);
        // Stopped before it began: the file is neither counted as finished nor listed for
        // TakeFinished.
        if (outcomes_[index].kind == Kind::kNotStarted) {
            slot.item.store(-1);
            break;
        }
        // Counted before the slot lets go: a progress read may count the file twice for a
        // moment, but never miss it.
        finishedSound_ += outcomes_[index].soundBytes;
        finishedSize_ += items_[index].size;
        ++finishedCount_;
        slot.item.store(-1);
        // The index is listed only after its outcome is written; taking the same mutex in
        // TakeFinished makes that outcome visible to the reader.
        const std::lock_guard lock(mutex_);
        finished_.push_back(index);
    }
    const std::lock_guard lock(mutex_);
    --working_;
    ended_.notify_all();
}

BatchOutcome BatchRunner::Convert(const BatchItem& item, Slot& slot) {
    if (!item.problem.empty()) {
        return Failed(item.problem);
    }
    std::error_code error;
    const fs::path folder = fs::path(item.output).parent_path();
    // A bare file name has no folder part, so there is nothing to make.
    if (!folder.empty()) {
        fs::create_directories(folder, error);
        if (error) {
            return Failed("cannot make the folder '" + Shown(folder.string()) +
                          "': " + error.message());
        }
    }
    const OutputDecision decision = DecideOutput(item, force_);
    if (decision.action != OutputAction::kConvert) {
        BatchOutcome outcome = Failed(decision.why);
        if (decision.action == OutputAction::kSkip) {
            outcome.kind = Kind::kSkipped;
        }
        return outcome;
    }

    // As RunConversion, with the stream's format at hand to count the bytes written.
    ConversionJob job;
    job.input = item.input;
    job.output = item.output;
    job.replaceOutput = force_;
    job.choice = choice_;
    job.start = item.start;
    job.end = item.end;
    BatchOutcome outcome;
    Result<std::unique_ptr<AudioStream>> opened = AudioStream::Open(item.input, choice_);
    if (!opened) {
        outcome.kind = Kind::kFailed;
        outcome.result = {
            JobEnd::kCannotConvert, Severity::kError, item.input, opened.reason(), false, {}};
        return outcome;
    }
    std::unique_ptr<AudioStream> stream = std::move(*opened);
    job.duration = stream->Duration().value_or(-1);  // unknown: no progress to measure
    if (stop_.load()) {
        return {};  // stopped before its first byte: not started, no output made
    }
    const std::uint64_t expected = BytesOfFrames(
        stream->OutputFrames(FramesBetween(stream->SampleIndexOf(job.start),
                                           stream->SampleIndexOf(job.end.value_or(job.duration)))),
        stream->Format().nBlockAlign);
    SlotEvents events(slot.position, slot.soundBytes, expected);
    ExtractAudioToWav(*stream, job, stop_, events);
    // Copied out because the stream is released before the header's size is needed below.
    const WaveFormat format = stream->Format();
    stream.reset();

    outcome.result = events.result();
    if (outcome.result.severity == Severity::kError) {
        outcome.kind = Kind::kFailed;
    } else {
        outcome.kind = stop_.load() ? Kind::kStopped : Kind::kConverted;
    }
    // A failed job may still have kept its sound, possibly under another name, which keptAs then
    // gives.
    if (outcome.result.severity != Severity::kError || outcome.result.soundKept) {
        outcome.soundBytes = SoundBytesIn(
            outcome.result.keptAs.empty() ? item.output : outcome.result.keptAs, format);
    }
    return outcome;
}

bool BatchRunner::WaitFor(std::chrono::milliseconds wait) {
    {
        std::unique_lock lock(mutex_);
        // Call this after Start: until then working_ is 0 and the wait would succeed at once.
        if (!ended_.wait_for(lock, wait, [this] { return working_ == 0; })) {
            return false;
        }
        if (joined_) {
            return true;
        }
        joined_ = true;
    }
    for (std::thread& thread : threads_) {
        thread.join();
    }
    return true;
}

std::vector<std::size_t> BatchRunner::TakeFinished() {
    const std::lock_guard lock(mutex_);
    std::vector<std::size_t> taken;
    taken.swap(finished_);
    return taken;
}

BatchProgress BatchRunner::Progress() const {
    BatchProgress progress;
    progress.total = items_.size();
    progress.finished = finishedCount_.load();
    progress.soundBytes = finishedSound_.load();
    double done = static_cast<double>(finishedSize_.load());
    const unsigned workers = static_cast<unsigned>(threads_.size());
    for (unsigned i = 0; i < workers; ++i) {
        const Slot& slot = slots_[i];
        const std::int64_t item = slot.item.load();
        if (item < 0) {
            continue;
        }
        const int position = slot.position.load();
        progress.soundBytes += slot.soundBytes.load();
        // Files weigh by size: with one of 100 finished and one of 300 at position 500, 100 + 150
        // of 400 gives 0.625.
        done += static_cast<double>(items_[static_cast<std::size_t>(item)].size) * position / 1000;
        progress.running.push_back(
            {fs::path(items_[static_cast<std::size_t>(item)].input).filename().string(), position,
             static_cast<std::size_t>(item)});
    }
    if (totalSize_ > 0) {
        // Capped because a file just finished may be counted both in finishedSize_ and through its
        // slot.
        progress.workDone = std::min(1.0, done / static_cast<double>(totalSize_));
    } else if (progress.total > 0) {
        progress.workDone =
            static_cast<double>(progress.finished) / static_cast<double>(progress.total);
    }
    return progress;
}

}  // namespace kestrova
