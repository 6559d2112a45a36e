// SPDX-License-Identifier: GPL-2.0-or-later
// How the files of a batch end, and where a running batch is.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "convert/conversion_job.h"

namespace kestrova {

// How one file of a batch ended.
struct BatchOutcome {
    enum class Kind {
        kNotStarted,  // the batch was stopped before its turn
        kConverted,   // the whole sound is in the output
        kStopped,     // the output holds the sound up to a stop request
        kSkipped,     // its output exists
        kFailed,
    };
    Kind kind = Kind::kNotStarted;
    // The engine's result, when the engine ran.
    JobResult result;
    // The skip's note, or the reason of a failure found before the engine ran; the engine's
    // result says why otherwise.
    std::string note;
    // Bytes of sound in the output.
    std::uint64_t soundBytes = 0;
};

// A file being converted: its name and its progress, 0..999.
struct RunningFile {
    std::string name;
    int position = 0;
    std::size_t index = 0;  // its place in the batch
};

// Where a running batch is.
struct BatchProgress {
    std::size_t finished = 0;
    std::size_t total = 0;
    std::uint64_t soundBytes = 0;  // bytes of sound written so far
    double workDone = 0;           // the share of the work done, 0..1
    double elapsed = 0;            // seconds since the batch began
    std::vector<RunningFile> running;
};

}  // namespace kestrova
