// SPDX-License-Identifier: GPL-2.0-or-later
// The mutation run's child processes: the tool and the ffmpeg tool run with a time bound, and the
// engine's probe of a mutant, which a damaged file must not be able to take the run down with.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrova::test::mutation {

// How a program run ended.
struct RunOutcome {
    bool hung = false;
    int signal = 0;  // non-zero when a signal ended it
    int exitCode = -1;
    std::string err;
};

// Runs argv[0] with `argv`, standard output thrown away and standard error kept; killed after
// `bound` and reported as hung.
RunOutcome RunProgram(const std::vector<std::string>& argv, std::chrono::seconds bound);

// What the engine finds of a file before the run: the probed duration, and the time of the first
// sample of the stream a job converts (before 0 in some files), in milliseconds (the first
// sample's time rounded down).
struct Probed {
    std::optional<std::int64_t> durationMs;
    std::optional<std::int64_t> firstSampleMs;
    // The first sample's time in 100-ns units, as the engine has it.
    std::optional<std::int64_t> firstSample;
};

// The probe runs in a child process so a damaged file cannot take the run with it.
Probed ProbeInChild(const std::string& path, std::chrono::seconds bound);

}  // namespace kestrova::test::mutation
