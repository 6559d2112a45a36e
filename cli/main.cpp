// SPDX-License-Identifier: GPL-2.0-or-later
// kestrova-convert: the conversion engine from the command line.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/batch_command.h"
#include "cli/batch_report.h"
#include "cli/command_line.h"
#include "convert/conversion_job.h"

extern "C" {
#include <libavutil/log.h>
}

#ifndef KESTROVA_VERSION
#define KESTROVA_VERSION "0"
#endif

namespace {

using namespace kestrova;

// The job's stop request; a stop signal sets it, as the window's Stop button does.
std::atomic<bool> g_stop{false};
// The number of the stop signal that arrived, 0 while none has.
std::atomic<int> g_stopSignal{0};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

void OnStopSignal(int signal) {
    g_stopSignal.store(signal);
    g_stop.store(true);
}

// Ctrl-C, a closed terminal, kill and the quit key all stop the job, which completes its file.
void InstallStopHandler() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        sigaction(signal, &action, nullptr);
    }
}

// Draws the progress on a terminal, and says how the job ended.
class TerminalEvents : public JobEvents {
  public:
    TerminalEvents() : showProgress_(isatty(STDERR_FILENO) == 1) {}

    void Progress(int position) override {
        if (!showProgress_) {
            return;
        }
        constexpr int kWidth = 40;
        const int filled = position * kWidth / 1000;
        std::fprintf(stderr, "\r[%-*.*s] %3d%%", kWidth, filled,
                     "########################################", position / 10);
        std::fflush(stderr);
        drawn_ = true;
    }
    void Finished(const JobResult& result) override {
        EndProgressLine();
        for (const std::string& removed : result.removedLeftovers) {
            std::fprintf(stderr, "kestrova-convert: %s\n", RemovedLine(removed).c_str());
        }
        if (result.end != JobEnd::kCompleted) {
            std::string line = ResultLine(result);
            if (!result.keptAs.empty()) {
                line += "; " + KeptLine(result);
            }
            std::fprintf(stderr, "kestrova-convert: %s\n", line.c_str());
        }
        if (!result.note.empty()) {
            std::fprintf(stderr, "kestrova-convert: %s\n", result.note.c_str());
        }
        failed_ = LeavesSoundOut(result);
        keptAs_ = result.keptAs;
    }
    bool failed() const { return failed_; }
    // The file holding the sound when the old output was kept; empty otherwise.
    const std::string& keptAs() const { return keptAs_; }

  private:
    void EndProgressLine() {
        if (drawn_) {
            std::fputc('\n', stderr);
            drawn_ = false;
        }
    }

    bool showProgress_ = false;
    bool drawn_ = false;
    bool failed_ = false;
    std::string keptAs_;
};

int Fail(const std::string& message) {
    std::fprintf(stderr, "kestrova-convert: %s\n", message.c_str());
    return 1;
}

bool PathExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// True when both paths name one existing file, through links or not.
bool SameFile(const std::string& a, const std::string& b) {
    struct stat first {};
    struct stat second {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool IsDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The job for the request. Without --end the job runs to the end of the stream; the duration
// the file claims then only measures the progress. An end given is a mark, even one equal to that
// claim: the stream may hold more sound.
ConversionJob JobFor(const ConvertRequest& request, MediaTime duration) {
    ConversionJob job;
    job.input = request.input;
    job.output = request.output;
    job.start = request.start.value_or(0);
    job.end = request.end;
    job.duration = duration;
    job.replaceOutput = request.force;
    job.choice = request.choice;
    return job;
}

int Convert(const ConvertRequest& request) {
    if (IsDirectory(request.input)) {
        return Fail("cannot read " + QuotedName(request.input) + ": it is a folder");
    }
    // Replacing the input would destroy it before a byte of it is read.
    if (SameFile(request.input, request.output)) {
        return Fail(QuotedName(request.output) + " is the input file; choose another output");
    }
    if (!request.force && PathExists(request.output)) {
        return Fail(QuotedName(request.output) + " exists; use --force to replace it");
    }
    if (IsDirectory(request.output)) {
        return Fail("cannot write " + QuotedName(request.output) + ": it is a folder");
    }
    Result<std::unique_ptr<AudioStream>> opened = AudioStream::Open(request.input, request.choice);
    if (!opened) {
        return Fail("cannot convert " + QuotedName(request.input) + ": " + Shown(opened.reason()));
    }
    std::unique_ptr<AudioStream> stream = std::move(*opened);
    // Unknown: no progress to measure.
    const MediaTime duration = stream->Duration().value_or(-1);
    const ConversionJob job = JobFor(request, duration);
    if (job.end && job.start >= *job.end) {
        return Fail("the start time must be before the end time");
    }
    TerminalEvents events;
    ExtractAudioToWav(*stream, job, g_stop, events);
    if (events.failed()) {
        return 1;
    }
    if (const int signal = g_stopSignal.load(); signal != 0) {
        if (!events.keptAs().empty()) {
            std::fprintf(stderr,
                         "kestrova-convert: stopped; %s was kept as it was, and %s holds the "
                         "sound up to the stop\n",
                         QuotedName(request.output).c_str(), QuotedName(events.keptAs()).c_str());
        } else {
            std::fprintf(stderr, "kestrova-convert: stopped; %s holds the sound up to the stop\n",
                         QuotedName(request.output).c_str());
        }
        return 128 + signal;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Our own one-line messages say what went wrong; the decoders' chatter would bury them.
    av_log_set_level(AV_LOG_QUIET);
    // Before anything is opened, so that no stop signal is lost: from here on one asks the job
    // to stop.
    InstallStopHandler();
    const std::vector<std::string> args(argv + 1, argv + argc);
    const ParseOutcome parsed = ParseCommandLine(args);
    if (!parsed.request) {
        std::fprintf(stderr, "kestrova-convert: %s\nTry 'kestrova-convert --help'.\n",
                     parsed.error.c_str());
        return 2;
    }
    if (parsed.request->help) {
        std::fputs(UsageText().c_str(), stdout);
        return 0;
    }
    if (parsed.request->version) {
        std::printf("kestrova-convert %s\n", KESTROVA_VERSION);
        return 0;
    }
    return parsed.request->outputFolder ? ConvertBatch(*parsed.request, g_stop, g_stopSignal)
                                        : Convert(*parsed.request);
}
