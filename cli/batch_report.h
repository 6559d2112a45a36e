// SPDX-License-Identifier: GPL-2.0-or-later
// The words of a batch: how each file ended, the progress line and the summary, as functions of
// the batch's state, and the one place that prints them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "batch/batch_outcome.h"
#include "batch/batch_plan.h"
#include "convert/conversion_job.h"

namespace kestrova {

// A job's result as one message line: the file's name quoted, so that a name cannot be taken for
// the reason, and the reason after a colon ("cannot convert 'a.wma': it is not a media file").
std::string ResultLine(const JobResult& result);

// For a replace not made: "'out.wav' was kept as it was; the sound converted is in
// 'out (stopped at 00h07m24s).wav'"; empty when the result has no kept file.
std::string KeptLine(const JobResult& result);

// For a temporary file removed before a job: "removed 'DIR/.a.wav.k3x9qa.part', left by a
// conversion that did not end".
std::string RemovedLine(const std::string& path);

// One finished file as a message line, "converted 'a.wma' to 'out/a.wav'", "skipped ...",
// "cannot convert ...".
std::string OutcomeLine(const BatchItem& item, const BatchOutcome& outcome);

// A count of bytes for people: "812 B", "4.1 kB", "15.3 MB", "2.0 GB" (powers of 1000).
std::string ByteText(std::uint64_t bytes);

// Seconds as a clock: "0:07", "12:34", "1:02:03".
std::string ClockText(double seconds);

// The progress as one line at most `width` columns wide (each byte taken for a column; a
// multibyte letter is never cut): files done of all, sound written, time left, and the running
// files' names with their progress.
std::string ProgressLine(const BatchProgress& progress, std::size_t width);

// The summary, one line each: the counts and the time taken, then each failure with its reason.
// `signal` is the stop signal that ended the batch, 0 for none.
std::string SummaryText(const std::vector<BatchItem>& items,
                        const std::vector<BatchOutcome>& outcomes, double seconds, int signal);

// Whether a job's result leaves the tool's work unfinished, so that its exit status is 1: a
// failure, or a conversion that stopped at the largest size a WAV file can hold (its file is
// complete, but the rest of the sound is missing).
bool LeavesSoundOut(const JobResult& result);

// The exit status of a batch: 128 + the signal when stopped by one, 1 when a file failed or
// stopped at the size limit, else 0.
int BatchExitStatus(const std::vector<BatchOutcome>& outcomes, int signal);

// The only writer of a batch's messages: on a terminal the progress line drawn in place over
// itself, and message lines above it; elsewhere message lines only.
class BatchPrinter {
  public:
    BatchPrinter(std::FILE* out, bool terminal, std::size_t width);
    void Line(const std::string& message);  // "kestrova-convert: " and the message
    void Progress(const BatchProgress& progress);
    void EndProgress();  // clears the progress line

  private:
    void ClearProgress();

    std::mutex mutex_;
    std::FILE* out_;
    bool terminal_;
    std::size_t width_;
    bool drawn_ = false;
};

}  // namespace kestrova
