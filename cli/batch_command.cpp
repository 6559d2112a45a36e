// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/batch_command.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "batch/batch_plan.h"
#include "batch/batch_runner.h"
#include "cli/batch_report.h"

namespace kestrova {
namespace {

// The terminal's width in columns, when standard error is one.
std::size_t TerminalWidth() {
    winsize size{};
    // A reported width under 20 columns, 0 included, is treated like a failed call and becomes 80,
    // so BatchPrinter can subtract one from the width without wrapping below zero.
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col >= 20) {
        return size.ws_col;
    }
    return 80;
}

// Shows what the runner has done until it ends: the finished files as lines, and on a terminal
// the progress line redrawn ten times a second.
void FollowBatch(BatchRunner& runner, BatchPrinter& printer,
                 std::chrono::steady_clock::time_point began) {
    bool ended = false;
    while (!ended) {
        // The end is read before the finished files are taken. The pass that sees it therefore
        // still prints the last files, and the loop is left only after that.
        ended = runner.WaitFor(std::chrono::milliseconds(100));
        for (const std::size_t index : runner.TakeFinished()) {
            const BatchOutcome& outcome = runner.OutcomeOf(index);
            // On a terminal a file converted to its end gets no line, as the progress count shows
            // it. Skipped, failed, stopped and size-limited files get one everywhere, and off a
            // terminal every finished file does.
            if (outcome.kind != BatchOutcome::Kind::kConverted ||
                outcome.result.end != JobEnd::kCompleted || isatty(STDERR_FILENO) != 1) {
                for (const std::string& removed : outcome.result.removedLeftovers) {
                    printer.Line(RemovedLine(removed));
                }
                printer.Line(OutcomeLine(runner.Items()[index], outcome));
            }
        }
        BatchProgress progress = runner.Progress();
        // Measured from the start of ConvertBatch, so the time spent planning counts too.
        progress.elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        if (!ended) {
            printer.Progress(progress);
        }
    }
    printer.EndProgress();
}

}  // namespace

// Needs `request.outputFolder` to be set, since it is dereferenced unchecked. The early returns
// come before the runner exists, so no worker has to be ended on those paths.
int ConvertBatch(const ConvertRequest& request, const std::atomic<bool>& stop,
                 const std::atomic<int>& stopSignal) {
    const auto began = std::chrono::steady_clock::now();
    std::vector<BatchItem> items =
        PlanBatch(request.inputs, *request.outputFolder, request.recursive);
    // Said before anything is written: a usage error, as the names given decide it.
    if (const auto duplicate = DuplicateOutput(items)) {
        std::fprintf(stderr, "kestrova-convert: %s\n", duplicate->c_str());
        return 2;
    }
    std::error_code error;
    std::filesystem::create_directories(*request.outputFolder, error);
    if (error) {
        std::fprintf(stderr, "kestrova-convert: cannot make the output folder '%s': %s\n",
                     Shown(*request.outputFolder).c_str(), error.message().c_str());
        return 1;
    }
    // Has to come before the runner is built, because `items` is moved into it and its size means
    // nothing afterwards.
    const unsigned workers = WorkerCount(request.jobs, items.size());
    BatchRunner runner(std::move(items), request.force, stop, request.choice);
    runner.Start(workers);
    const bool terminal = isatty(STDERR_FILENO) == 1;
    BatchPrinter printer(stderr, terminal, terminal ? TerminalWidth() : 80);
    FollowBatch(runner, printer, began);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    // Loaded once, so that the summary and the exit status speak of the same signal even if
    // another arrives between them.
    const int signal = stopSignal.load();
    std::fputs(SummaryText(runner.Items(), runner.Outcomes(), seconds, signal).c_str(), stderr);
    return BatchExitStatus(runner.Outcomes(), signal);
}

}  // namespace kestrova
