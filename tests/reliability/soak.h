// SPDX-License-Identifier: GPL-2.0-or-later
// Many jobs in a row in one process, and what the process holds before, between and after them.
#pragma once

#include <string>
#include <vector>

namespace kestrova::test {

// What this process holds now: resident memory, open file descriptors and threads.
struct ProcessCounts {
    long residentKiB = 0;
    int fileDescriptors = 0;
    int threads = 0;
};
ProcessCounts CountThisProcess();

struct SoakResult {
    ProcessCounts initial;  // before the first job
    // After the first job: what a process that has converted once holds for good (a sanitizer's
    // own thread, the decoders' tables); later jobs must hold no more.
    ProcessCounts before;
    ProcessCounts after;                // after the last job's thread has ended
    std::vector<long> residentKiB;      // after each job
    std::vector<std::string> problems;  // jobs that did not write the whole file
    double seconds = 0;
};

// Converts the whole of `media` into `output` `runs` times, each job on a thread of its own
// as the window runs it (the file of the job before removed first), and checks that every file
// is the same whole WAV file, with nothing said and no temporary file left beside it.
SoakResult SoakJobs(const std::string& media, const std::string& output, int runs);

// Resident memory added from job `settled` (1-based, once caches are warm) to the last job.
long GrowthKiB(const SoakResult& result, int settled);

// True when built with a sanitizer that holds freed memory back: resident sizes mean little.
bool MemoryIsHeldBack();

}  // namespace kestrova::test
