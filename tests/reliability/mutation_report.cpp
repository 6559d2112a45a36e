// SPDX-License-Identifier: GPL-2.0-or-later
// The mutation run's tally and the notes kept with its finds.
#include "mutation_report.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "support/fixtures.h"

namespace kestrova::test::mutation {
namespace {

namespace fs = std::filesystem;

// Copies the mutant into the finds folder with a note beside it; returns the replay command.
std::string KeepFind(const Options& options, const Mutant& mutant, const Verdict& verdict,
                     const std::vector<std::string>& argv) {
    fs::create_directories(options.finds);
    // The name is built from the run's seed and the mutant's index, so seed 7, index 42 of a .wma
    // file gives mutant-7-42.wma. Reporting the same mutant again overwrites its earlier copy and
    // note instead of adding a second pair.
    const std::string name = "mutant-" + std::to_string(options.seed) + "-" +
                             std::to_string(mutant.index) +
                             fs::path(mutant.path).extension().string();
    const std::string kept = options.finds + "/" + name;
    fs::copy_file(mutant.path, kept, fs::copy_options::overwrite_existing);
    std::vector<std::string> replay = argv;
    // argv is laid out by ToolArguments as tool, input, output, then marks. The input must be
    // swapped for the kept copy because RunOne empties the work folder's "in" before each mutant,
    // and the original path would soon name nothing.
    replay[1] = kept;
    replay[2] = "/tmp/" + name + ".wav";
    replay.push_back("--force");
    std::ofstream note(kept + ".txt", std::ios::trunc);
    // A missing duration has two readings. RunOne picks marks only after probing, so marks without
    // a duration mean the probe ran and found none.
    note << "seed file: " << mutant.seed << "\nmutations: " << mutant.note << "\nprobed duration: "
         << (mutant.durationMs    ? std::to_string(*mutant.durationMs) + " ms"
             : mutant.marks.Any() ? "none"
                                  : "not asked (no marks)")
         << "\nstatus: "
         << (verdict.run.hung     ? std::string("hung")
             : verdict.run.signal ? "signal " + std::to_string(verdict.run.signal)
                                  : std::to_string(verdict.run.exitCode))
         << "\n";
    for (const auto& [kind, what] : verdict.finds) {
        note << "find: " << kind << ": " << what << "\n";
    }
    // The seed file is drawn by position from the list of seed files, so the replay needs the same
    // --seeds folder as well as the same seed and index to make the same mutant.
    const std::string seeds = options.seeds.empty() ? "" : " --seeds " + ShellQuote(options.seeds);
    note << "replay: " << Quoted(replay) << "\nreplay the mutant: kestrova_mutation_run --convert "
         << ShellQuote(options.convert) << seeds << " --work " << ShellQuote(options.work)
         << " --seed " << options.seed << " --from " << mutant.index
         << " --count 1\nstandard error:\n"
         << verdict.run.err;
    return Quoted(replay);
}

}  // namespace

std::string Quoted(const std::vector<std::string>& argv) {
    std::string text;
    for (const auto& a : argv) {
        // The separator depends on the text so far, which leaves no space before the first word.
        text += (text.empty() ? "" : " ") + ShellQuote(a);
    }
    return text;
}

// argv must hold at least the tool, input and output, because the verbose line prints what follows
// the third entry, which is the marks. The tally is updated for each mutant, but only one with
// finds goes on to KeepFind.
void Report(const Options& options, const Mutant& mutant, const Verdict& verdict,
            const std::vector<std::string>& argv, Summary& summary) {
    ++summary.tried;
    summary.exit0 += verdict.run.exitCode == 0 ? 1 : 0;
    summary.exit1 += verdict.run.exitCode == 1 ? 1 : 0;
    summary.marked += mutant.marks.Any() ? 1 : 0;
    summary.compared += verdict.compared ? 1 : 0;
    summary.sliced += verdict.sliced ? 1 : 0;
    if (options.verbose) {
        // When standard error has no line break, find gives npos and substr takes the whole text.
        const std::string err = verdict.run.err.substr(0, verdict.run.err.find('\n'));
        std::printf("mutant %ld (%s; %s) %s %s: %s%s\n", mutant.index,
                    fs::path(mutant.seed).filename().c_str(), mutant.note.c_str(),
                    Quoted({argv.begin() + 3, argv.end()}).c_str(),
                    mutant.durationMs ? std::to_string(*mutant.durationMs).c_str() : "?",
                    verdict.run.hung ? "hung" : std::to_string(verdict.run.exitCode).c_str(),
                    err.empty() ? "" : (" " + err).c_str());
    }
    if (verdict.finds.empty()) {
        return;
    }
    for (const auto& [kind, what] : verdict.finds) {
        // One mutant can have several finds, so the totals by kind can add up to more than the
        // number of failing mutants.
        ++summary.finds[kind];
        std::printf("mutant %ld (%s; %s): %s: %s\n", mutant.index,
                    fs::path(mutant.seed).filename().c_str(), mutant.note.c_str(), kind.c_str(),
                    what.c_str());
    }
    // This list also decides the verdict line in PrintSummary and the exit status of main, so a
    // mutant with finds has to end up here.
    summary.failing.push_back("mutant " + std::to_string(mutant.index) + ": " +
                              KeepFind(options, mutant, verdict, argv));
}

void PrintSummary(const Summary& summary, double seconds) {
    std::printf(
        "mutants %ld in %.0f s: exit 0 %ld, exit 1 %ld, other %ld; marked %ld, "
        "whole-file successes compared with ffmpeg %ld, ranges held against the whole "
        "conversion %ld\n",
        summary.tried, seconds, summary.exit0, summary.exit1,
        summary.tried - summary.exit0 - summary.exit1, summary.marked, summary.compared,
        summary.sliced);
    // The summary is const, so operator[] is not available; a kind that was not found counts as 0.
    const auto count = [&](const std::string& kind) {
        const auto found = summary.finds.find(kind);
        return found == summary.finds.end() ? 0L : found->second;
    };
    // These strings must match the kinds put into Verdict::finds letter for letter. A kind without
    // an entry here is still printed by Report and still fails the run, but is absent from these
    // totals.
    std::printf(
        "crashes %ld, hangs %ld, sanitizer reports %ld, header mismatches %ld, short "
        "successes %ld, beyond the marks %ld, bad exit codes %ld, bad refusals %ld, "
        "success without a file %ld, leftovers %ld, ranges that are not exact slices %ld\n",
        count("crash"), count("hang"), count("sanitizer"), count("header"), count("short"),
        count("range"), count("exit-code"), count("refusal-lines"), count("missing-output"),
        count("leftover"), count("slice"));
    for (const auto& line : summary.failing) {
        std::printf("failing %s\n", line.c_str());
    }
    std::printf("%s\n", summary.failing.empty() ? "mutation run: clean" : "mutation run: FOUND");
}

}  // namespace kestrova::test::mutation
