// SPDX-License-Identifier: GPL-2.0-or-later
#include "soak.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "convert/conversion_job.h"
#include "convert/probe.h"
#include "reliability_support.h"
#include "support/recording_job.h"

namespace kestrova::test {
namespace {

namespace fs = std::filesystem;

// Goes through the error_code overloads, so a folder that cannot be opened gives 0 and a read
// failing midway ends the count early instead of throwing.
int CountEntries(const char* folder) {
    int n = 0;
    std::error_code error;
    for (auto it = fs::directory_iterator(folder, error); !error && it != fs::directory_iterator();
         it.increment(error)) {
        ++n;
    }
    return n;
}

long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            // The prefix is six characters long; stol skips the blanks after it and stops at the
            // unit, so "VmRSS:   5120 kB" gives 5120.
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

}  // namespace

ProcessCounts CountThisProcess() {
    ProcessCounts counts;
    counts.residentKiB = ResidentKiB();
    // The iterator's own descriptor is open while it counts: one less.
    counts.fileDescriptors = CountEntries("/proc/self/fd") - 1;
    // One entry per thread, the calling one included: a process with a single thread counts 1.
    counts.threads = CountEntries("/proc/self/task");
    return counts;
}

SoakResult SoakJobs(const std::string& media, const std::string& output, int runs) {
    SoakResult result;
    // A failed probe gives 0, and the jobs still run, with both marks at 0.
    const MediaTime duration = ProbeDuration(media).value_or(0);
    result.initial = CountThisProcess();
    const auto start = std::chrono::steady_clock::now();
    std::uintmax_t firstSize = 0;
    for (int run = 1; run <= runs; ++run) {
        // Each job makes its file anew: a job does not replace a file it did not make.
        fs::remove(output);
        RecordingJob job;
        job.input = media;
        job.output = output;
        job.SetMarks(0, duration, duration);
        std::thread worker([&job] { job.Run(); });
        // The job is borrowed by reference and its file is judged below, so the thread must have
        // ended first.
        worker.join();
        // Only the header is read: a whole file read here would be this loop's memory.
        const std::string problem = WavFileProblem(output);
        std::error_code error;
        const auto size = fs::file_size(output, error);
        if (run == 1) {
            firstSize = size;
        }
        const auto temporary = TemporaryFilesOf(output);
        // The first job's size always equals firstSize, so only the other conditions can fail it;
        // later jobs are held to that size.
        if (!problem.empty() || size != firstSize || size <= 44 || !job.messages.empty() ||
            !temporary.empty()) {
            result.problems.push_back(
                "job " + std::to_string(run) + ": " + problem + " " + std::to_string(size) +
                " bytes" + (job.messages.empty() ? "" : ", said: " + job.messages.front().first) +
                (temporary.empty() ? "" : ", left " + temporary.front()));
        }
        // Added for failed jobs too, so that entry run - 1 belongs to job `run`, as GrowthKiB
        // expects.
        result.residentKiB.push_back(ResidentKiB());
        if (run == 1) {
            result.before = CountThisProcess();
        }
    }
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.after = CountThisProcess();
    return result;
}

// With 12 jobs and `settled` 4 this is entry 11 minus entry 3, negative if memory fell. Fewer jobs
// than `settled` give 0; `settled` must be at least 1.
long GrowthKiB(const SoakResult& result, int settled) {
    if (result.residentKiB.size() < static_cast<std::size_t>(settled)) {
        return 0;
    }
    return result.residentKiB.back() - result.residentKiB[static_cast<std::size_t>(settled - 1)];
}

// GCC defines the macros, while Clang answers through __has_feature, tested in a nested #if
// because other preprocessors cannot parse that call.
bool MemoryIsHeldBack() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

}  // namespace kestrova::test
