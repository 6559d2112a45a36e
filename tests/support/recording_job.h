// SPDX-License-Identifier: GPL-2.0-or-later
// A job and a record of what it tells its caller.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "convert/conversion_job.h"

namespace kestrova::test {

// The word a message box of `severity` is captioned with.
inline std::string SeverityWord(Severity severity) {
    switch (severity) {
        case Severity::kWarning:
            return "Warning";
        case Severity::kError:
            return "Error";
        case Severity::kInformation:
            break;
    }
    return "Information";
}

// The job's request is the object itself; what the job tells is kept in the fields below.
class RecordingJob : public ConversionJob, public JobEvents {
  public:
    std::atomic<bool> stop{false};
    std::vector<int> progress;
    std::vector<JobResult> results;
    // The text of each result that says something, as the window shows it, and its severity's
    // word.
    std::vector<std::pair<std::string, std::string>> messages;
    // Called after each progress report, on the job's thread.
    std::function<void(int)> onProgress;

    // Marks as the window holds them: an end mark at the duration is the end of the stream.
    void SetMarks(MediaTime startMark, MediaTime endMark, MediaTime probed) {
        start = startMark;
        end = endMark == probed ? std::nullopt : std::optional<MediaTime>(endMark);
        duration = probed;
    }
    // Asks the job to stop once it has reported `count` progress steps.
    void StopAfterReports(int count) {
        onProgress = [this, count](int) {
            if (static_cast<int>(progress.size()) == count) {
                stop.store(true);
            }
        };
    }
    void Run() { RunConversion(*this, stop, *this); }
    void RunOn(AudioStream& stream) { ExtractAudioToWav(stream, *this, stop, *this); }

    void Progress(int position) override {
        progress.push_back(position);
        if (onProgress) {
            onProgress(position);
        }
    }
    void Finished(const JobResult& result) override {
        results.push_back(result);
        if (result.end != JobEnd::kCompleted) {
            messages.emplace_back(MessageText(result), SeverityWord(result.severity));
        }
    }
};

}  // namespace kestrova::test
