// SPDX-License-Identifier: GPL-2.0-or-later
// kestrova-convert: the conversion engine from the command line.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_line.h"
#include "convert/conversion_job.h"
#include "convert/probe.h"

extern "C" {
#include <libavutil/log.h>
}

#ifndef KESTROVA_VERSION
#define KESTROVA_VERSION "0"
#endif

namespace {

using namespace kestrova;

// The job's stop word; a stop signal sets it, as the window's Stop button does.
std::atomic<int> g_idle{1};
// The number of the stop signal that arrived, 0 while none has.
std::atomic<int> g_stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

void OnStopSignal(int signal) {
    g_stopSignal.store(signal);
    g_idle.store(1);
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

// A file's name as a message line quotes it.
std::string Quoted(const std::string& path) {
    return "'" + Shown(path) + "'";
}

// The job's message in the tool's words: "cannot" for "Can not", and the file's name quoted, as
// in the tool's own lines, so that a name cannot be taken for the reason.
std::string ToolText(const std::string& text, const std::vector<std::string>& names) {
    std::string words = text;
    constexpr std::string_view kCanNot = "Can not ";
    if (words.compare(0, kCanNot.size(), kCanNot) == 0) {
        words = "cannot " + words.substr(kCanNot.size());
    }
    for (const std::string& name : names) {
        if (name.empty() || words.size() <= name.size()) {
            continue;
        }
        if (words.compare(words.size() - name.size(), name.size(), name) == 0) {
            return Shown(words.substr(0, words.size() - name.size())) + Quoted(name);
        }
        if (words.compare(0, name.size() + 1, name + " ") == 0) {
            return Quoted(name) + Shown(words.substr(name.size()));
        }
    }
    return Shown(words);
}

class CommandLineHost : public ConversionHost {
  public:
    CommandLineHost(const ConvertRequest& request, CutMarks marks)
        : request_(request), marks_(marks), showProgress_(isatty(STDERR_FILENO) == 1) {}

    std::string MediaPath() override { return request_.input; }
    std::string OutputPath() override { return request_.output; }
    CutMarks Marks() override { return marks_; }
    std::atomic<int>& IdleWord() override { return g_idle; }
    void SetProgress(int position) override {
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
    void SetCaption(const char*) override {}
    void ShowMessage(const std::string& text, const std::string& reason,
                     const std::string& caption) override {
        EndProgressLine();
        const std::string said = ToolText(text, {request_.output, request_.input});
        const std::string line = reason.empty() ? said : said + ": " + Shown(reason);
        std::fprintf(stderr, "kestrova-convert: %s\n", line.c_str());
        if (caption == "Error") {
            failed_ = true;
        }
    }
    void EndProgressLine() {
        if (drawn_) {
            std::fputc('\n', stderr);
            drawn_ = false;
        }
    }
    bool failed() const { return failed_; }

  private:
    const ConvertRequest& request_;
    CutMarks marks_;
    bool showProgress_ = false;
    bool drawn_ = false;
    bool failed_ = false;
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

// The marks the engine works with. Without --end the job runs to the end of the stream (an end
// mark equal to the duration); the duration the file claims then only measures the progress.
// An end given is a mark, even one equal to that claim: the stream may hold more sound.
CutMarks MarksFor(const ConvertRequest& request, MediaTime duration) {
    CutMarks marks;
    marks.start = request.start.value_or(0);
    if (request.end) {
        marks.end = *request.end;
        marks.duration = -1;  // never equal to a mark, which is 0 or more
    } else {
        marks.end = marks.duration = duration;
    }
    return marks;
}

int Convert(const ConvertRequest& request) {
    if (IsDirectory(request.input)) {
        return Fail("cannot read " + Quoted(request.input) + ": it is a folder");
    }
    // Replacing the input would destroy it before a byte of it is read.
    if (SameFile(request.input, request.output)) {
        return Fail(Quoted(request.output) + " is the input file; choose another output");
    }
    if (!request.force && PathExists(request.output)) {
        return Fail(Quoted(request.output) + " exists; use --force to replace it");
    }
    if (IsDirectory(request.output)) {
        return Fail("cannot write " + Quoted(request.output) + ": it is a folder");
    }
    std::unique_ptr<AudioStream> stream;
    std::string why;
    if (Failed(OpenAudioStream(request.input, stream, &why))) {
        return Fail("cannot convert " + Quoted(request.input) + ": " + Shown(why));
    }
    MediaTime duration = 0;
    if (!ProbeDuration(request.input, duration)) {
        duration = -1;  // unknown: no progress to measure
    }
    const CutMarks marks = MarksFor(request, duration);
    if (marks.start >= marks.end && request.end) {
        return Fail("the start time must be before the end time");
    }
    CommandLineHost host(request, marks);
    ExtractOptions options;
    options.replaceOutput = request.force;
    const int result = ExtractAudioToWav(*stream, host, options);
    host.EndProgressLine();
    if (result != kExtractCompleted || host.failed()) {
        return 1;
    }
    if (const int signal = g_stopSignal.load(); signal != 0) {
        std::fprintf(stderr, "kestrova-convert: stopped; %s holds the sound up to the stop\n",
                     Quoted(request.output).c_str());
        return 128 + signal;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Our own one-line messages say what went wrong; the decoders' chatter would bury them.
    av_log_set_level(AV_LOG_QUIET);
    // Before anything is opened, so that no stop signal is lost: from here on one asks the job
    // to stop, and the job is running as far as the word goes.
    g_idle.store(0);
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
    return Convert(*parsed.request);
}
