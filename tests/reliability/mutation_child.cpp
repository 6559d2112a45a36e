// SPDX-License-Identifier: GPL-2.0-or-later
// Child processes of the mutation run, each bounded in time.
#include "mutation_child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>

#include "convert/audio_stream.h"
#include "convert/probe.h"
#include "reliability_support.h"

namespace kestrova::test::mutation {

using Clock = std::chrono::steady_clock;

// Standard error comes back through a pipe: the parent reads it to its end, then reaps the child,
// both under one deadline. `exitCode` stays -1 unless the child exits by itself; a program that
// can't be started shows as 127. `argv` must not be empty.
RunOutcome RunProgram(const std::vector<std::string>& argv, std::chrono::seconds bound) {
    RunOutcome outcome;
    int fds[2];
    // The close-on-exec flag isn't passed on by dup2, so the program keeps the pipe only as its
    // standard error, and the read below ends once that is closed.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        outcome.err = "no pipe";
        return outcome;
    }
    // The pointers borrow the strings of `argv`; execvp needs the null entry at the end.
    std::vector<char*> args;
    for (const auto& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(fds[1], STDERR_FILENO);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    const auto deadline = Clock::now() + bound;
    char chunk[4096];
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd p{fds[0], POLLIN, 0};
        // With less than a whole millisecond left, `left` is 0 and the run counts as hung without
        // another poll.
        const int ready = left > 0 ? ::poll(&p, 1, static_cast<int>(left)) : 0;
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            outcome.hung = true;
            ::kill(child, SIGKILL);
            break;
        }
        const ssize_t n = ::read(fds[0], chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        outcome.err.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    // Standard error closed: the end is near; still bounded, for a child that closed it early.
    int status = 0;
    // With WNOHANG, 0 means the child still runs; the empty poll is a 2 ms sleep between looks.
    while (!outcome.hung && ::waitpid(child, &status, WNOHANG) == 0) {
        if (Clock::now() >= deadline) {
            outcome.hung = true;
            ::kill(child, SIGKILL);
        } else {
            ::poll(nullptr, 0, 2);
        }
    }
    // After the kill this wait reaps the child. Its status isn't decoded, so a hung run keeps
    // signal 0.
    if (outcome.hung) {
        ::waitpid(child, &status, 0);
    } else if (WIFSIGNALED(status)) {
        outcome.signal = WTERMSIG(status);
    } else {
        outcome.exitCode = WEXITSTATUS(status);
    }
    return outcome;
}

Probed ProbeInChild(const std::string& path, std::chrono::seconds bound) {
    const ChildOutcome outcome = RunInChild(
        [&](std::FILE* report) {
            const std::optional<MediaTime> probed = ProbeDuration(path);
            const MediaTime duration = probed.value_or(0);
            const Result<std::unique_ptr<AudioStream>> stream = AudioStream::Open(path);
            // Each value follows a flag, so that a real 0 differs from a value not found.
            std::fprintf(report, "%d %lld %d %lld\n", probed ? 1 : 0,
                         static_cast<long long>(duration), stream.ok() ? 1 : 0,
                         static_cast<long long>(stream.ok() ? (*stream)->StartTime() : 0));
            return 0;
        },
        bound);
    int probed = 0;
    int opened = 0;
    long long duration = 0;
    long long first = 0;
    Probed found;
    // A crash, a hang or an incomplete report all give an empty `Probed`.
    if (!outcome.ExitedWith(0) || std::sscanf(outcome.report.c_str(), "%d %lld %d %lld", &probed,
                                              &duration, &opened, &first) != 4) {
        return found;
    }
    constexpr long long kUnitsPerMs = kUnitsPerSecond / 1000;
    if (probed == 1 && duration >= 0) {
        found.durationMs = duration / kUnitsPerMs;
    }
    if (opened == 1) {
        found.firstSample = first;
        // Integer division rounds toward zero, so a negative time is rounded up in magnitude: at
        // 10000 units per ms, -10001 gives -(20000 / 10000) = -2, not -1.
        found.firstSampleMs =
            first >= 0 ? first / kUnitsPerMs : -((-first + kUnitsPerMs - 1) / kUnitsPerMs);
    }
    return found;
}

}  // namespace kestrova::test::mutation
