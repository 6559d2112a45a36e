// SPDX-License-Identifier: GPL-2.0-or-later
// The mutation run of kestrova-convert, run by `scripts/fuzz.sh mutants`:
//   kestrova_mutation_run --convert TOOL [--seeds DIR] --work DIR --count N --seed S
//                         [--from I] [--finds DIR] [--timeout SECONDS]
// Damages seed files (bytes flipped, runs set to 0x00 or 0xFF, cuts, chunks doubled or taken
// out), runs the tool on each copy, about half the time with start and end marks, and holds
// every outcome to the tool's rules: no crash, hang or sanitizer report; a refusal is one line
// naming a file; a written file is a whole WAV file and nothing else is left in its folder; a
// whole-file conversion holds at least the sound the ffmpeg tool decodes, a marked one no more
// than the marks span. Mutant I of seed S is the same on every run (--from I --count 1 replays
// it). Failing mutants are kept in the finds folder (default WORK/finds) with a note of what
// went wrong; the status is 1 when anything was found. A marked conversion is also held against
// the tool's whole conversion of the same mutant: it must be the exact slice of it between the
// marks.
//
// The parts: mutation_making (the damaged copies and their marks), mutation_child (the runs in
// child processes), mutation_judging (the rules) and mutation_report (the tally and the finds).
#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "mutation_child.h"
#include "mutation_judging.h"
#include "mutation_making.h"
#include "mutation_report.h"
#include "mutation_run.h"
#include "support/fixtures.h"

extern "C" {
#include <libavutil/log.h>
}

namespace kestrova::test::mutation {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::vector<std::string> ToolArguments(const Options& options, const Mutant& mutant,
                                       const std::string& output, Random& random) {
    std::vector<std::string> argv = {options.convert, mutant.path, output};
    if (mutant.marks.startMs) {
        argv.insert(argv.end(), {"--start", TimeText(*mutant.marks.startMs, random)});
    }
    if (mutant.marks.endMs) {
        argv.insert(argv.end(), {"--end", TimeText(*mutant.marks.endMs, random)});
    }
    return argv;
}

// The seed files, in name order so a run replays the same way.
std::vector<std::string> SeedFiles(const Options& options) {
    std::vector<std::string> files;
    if (options.seeds.empty()) {
        // A longer file too, whose ranges past its first seconds take the counted pre-roll.
        files = {WmaFixture(2, 44100, 2, 1.0), WmaFixture(1, 22050, 1, 1.0), ShortWmaFixture(),
                 VideoWithWmaFixture(), WmaFixture(2, 44100, 2, 8.0)};
    } else {
        for (const auto& entry : fs::directory_iterator(options.seeds)) {
            // Too short to be worth damaging: the empty and one-byte files.
            if (entry.is_regular_file() && entry.file_size() >= 16) {
                files.push_back(entry.path().string());
            }
        }
        std::sort(files.begin(), files.end());
    }
    return files;
}

void WriteBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

void EmptyFolder(const std::string& folder) {
    fs::create_directories(folder);
    for (const auto& entry : fs::directory_iterator(folder)) {
        fs::remove_all(entry.path());
    }
}

void RunOne(const Options& options, const std::vector<std::string>& seeds, long index,
            Summary& summary) {
    Random random(options.seed * 0x100000001B3ull ^ static_cast<std::uint64_t>(index + 1));
    Mutant mutant;
    mutant.index = index;
    mutant.seed = seeds[random.Below(seeds.size())];
    const std::string in = options.work + "/in";
    const std::string out = options.work + "/out";
    EmptyFolder(in);
    EmptyFolder(out);
    mutant.path =
        in + "/mutant-" + std::to_string(index) + fs::path(mutant.seed).extension().string();
    WriteBytes(mutant.path, Mutate(ReadFile(mutant.seed), random, mutant.note));
    const std::chrono::seconds bound(options.timeoutSeconds);
    // Marks half the time, picked around the duration the tool's probe finds.
    if (random.OneIn(2)) {
        const Probed probed = ProbeInChild(mutant.path, bound);
        mutant.durationMs = probed.durationMs;
        mutant.firstSampleMs = probed.firstSampleMs;
        mutant.firstSample = probed.firstSample;
        mutant.marks = PickMarks(mutant.durationMs, random);
    }
    const std::string output = out + "/out.wav";
    const auto argv = ToolArguments(options, mutant, output, random);

    Verdict verdict;
    verdict.run = RunProgram(argv, bound);
    JudgeEnd(verdict.run, mutant, output, verdict);
    JudgeOutput(verdict.run, mutant, output, bound, verdict);
    JudgeSlice(verdict.run, options.convert, mutant, output, bound, verdict);
    Report(options, mutant, verdict, argv, summary);
}

std::optional<Options> ParseOptions(int argc, char** argv) {
    Options options;
    int i = 1;
    if (argc > 1 && std::string(argv[1]) == "--verbose") {
        options.verbose = true;
        ++i;
    }
    for (; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        const std::string value = argv[i + 1];
        if (key == "--convert") {
            options.convert = value;
        } else if (key == "--seeds") {
            options.seeds = value;
        } else if (key == "--work") {
            options.work = value;
        } else if (key == "--finds") {
            options.finds = value;
        } else if (key == "--count") {
            options.count = std::atol(value.c_str());
        } else if (key == "--seed") {
            options.seed = std::strtoull(value.c_str(), nullptr, 10);
        } else if (key == "--from") {
            options.first = std::atol(value.c_str());
        } else if (key == "--timeout") {
            options.timeoutSeconds = std::atoi(value.c_str());
        } else {
            return std::nullopt;
        }
    }
    if (i != argc || options.convert.empty() || options.work.empty() || options.count <= 0 ||
        options.timeoutSeconds <= 0) {
        return std::nullopt;
    }
    // Absolute paths, for the replay commands kept with the finds.
    options.work = fs::absolute(options.work).string();
    if (!options.seeds.empty()) {
        options.seeds = fs::absolute(options.seeds).string();
    }
    if (options.convert.find('/') != std::string::npos) {
        options.convert = fs::absolute(options.convert).string();
    }
    options.finds =
        options.finds.empty() ? options.work + "/finds" : fs::absolute(options.finds).string();
    return options;
}

}  // namespace
}  // namespace kestrova::test::mutation

int main(int argc, char** argv) {
    using namespace kestrova::test::mutation;
    const auto options = ParseOptions(argc, argv);
    if (!options) {
        std::fprintf(
            stderr,
            "usage: %s [--verbose] --convert KESTROVA_CONVERT [--seeds DIR] --work DIR --count N "
            "--seed S [--from I] [--finds DIR] [--timeout SECONDS]\n",
            argv[0]);
        return 2;
    }
    av_log_set_level(AV_LOG_QUIET);
    // The tool's sanitizers report and go on, so one run shows all they see.
    setenv("ASAN_OPTIONS", "detect_leaks=1", 0);
    setenv("UBSAN_OPTIONS", "print_stacktrace=1", 0);
    const auto seeds = SeedFiles(*options);
    if (seeds.empty()) {
        std::fprintf(stderr, "no seed files in '%s'\n", options->seeds.c_str());
        return 2;
    }
    std::printf("mutation run: %zu seed files, mutants %ld to %ld of seed %" PRIu64 "\n",
                seeds.size(), options->first, options->first + options->count - 1, options->seed);
    std::fflush(stdout);
    Summary summary;
    const auto start = Clock::now();
    for (long i = options->first; i < options->first + options->count; ++i) {
        RunOne(*options, seeds, i, summary);
        if ((i - options->first + 1) % 100 == 0) {
            std::printf("... %ld mutants\n", i - options->first + 1);
            std::fflush(stdout);
        }
    }
    EmptyFolder(options->work + "/in");
    EmptyFolder(options->work + "/out");
    PrintSummary(summary, std::chrono::duration<double>(Clock::now() - start).count());
    return summary.failing.empty() ? 0 : 1;
}
