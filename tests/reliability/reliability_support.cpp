// SPDX-License-Identifier: GPL-2.0-or-later
#include "reliability_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "convert/conversion_job.h"
#include "convert/probe.h"
#include "support/opened_stream.h"
#include "support/recording_job.h"
#include "support/wav_checks.h"

namespace kestrova::test {
namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Reads the child's report until the child closes it or the deadline passes; false on timeout.
bool ReadUntilClosed(int fd, Clock::time_point deadline, std::string& into) {
    char chunk[4096];
    for (;;) {
        // The time left is worked out anew on each round, so interrupted calls and a child that
        // writes in small pieces cannot stretch the deadline.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // The count is cut to whole milliseconds, so less than one millisecond left already counts
        // as a timeout.
        if (left.count() <= 0) {
            return false;
        }
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return false;
        }
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Zero bytes means that every copy of the write end is closed, which also happens when the
        // child crashes. A read error ends the loop the same way, and the caller then learns the
        // child's fate from WaitUntil.
        if (n <= 0) {
            return true;
        }
        into.append(chunk, static_cast<std::size_t>(n));
    }
}

// Waits for the child to end, up to the deadline; false when it is still running then.
bool WaitUntil(pid_t child, Clock::time_point deadline, int& status) {
    for (;;) {
        // The child is checked before the clock, so one that has already ended is reaped and
        // reported even when the deadline has just passed.
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child) {
            return true;
        }
        if (Clock::now() >= deadline) {
            return false;
        }
        // The report is closed, so the child is on its way out: a short poll interval.
        ::poll(nullptr, 0, 2);
    }
}

// The escaped form of a text on one line of a report.
std::string OneLine(const std::string& text) {
    // WriteEngineRun puts one record on each line, so a line break inside a message would split
    // it. Backslashes are doubled so that FromOneLine can tell a real line break from a backslash
    // followed by the letter n.
    std::string out;
    for (char c : text) {
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\\') {
            out += "\\\\";
        } else {
            out += c;
        }
    }
    return out;
}

// Undoes OneLine by reading each backslash together with the character after it. A backslash and
// an n in the original arrive as two backslashes and an n: the first two become one backslash and
// the n is copied as it is. A lone backslash at the very end is kept.
std::string FromOneLine(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            out += text[i + 1] == 'n' ? '\n' : text[i + 1];
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Writes the report that ReadEngineRun parses in the parent, so a change to a key or to the order
// of values has to be made in both. The caption goes before the text, although the job's message
// pairs hold the text first.
void WriteEngineRun(std::FILE* report, const EngineRun& run, const RecordingJob& job) {
    std::fprintf(report, "probe %d %lld\n", run.probed, static_cast<long long>(run.duration));
    for (const auto& [text, caption] : job.messages) {
        std::fprintf(report, "message %s\t%s\n", OneLine(caption).c_str(), OneLine(text).c_str());
    }
    std::fprintf(report, "results %zu\n", job.results.size());
    // -1 stands for a job that reported no progress at all, as distinct from one that stopped at
    // 0.
    std::fprintf(report, "progress %d\n", job.progress.empty() ? -1 : job.progress.back());
    // Written last, so its presence shows that the report was not cut short.
    std::fprintf(report, "end\n");
}

// Fills the run from whatever the child managed to write. After a crash the report can be empty or
// partial; the fields without a line keep their values, and parsed is set only by the closing
// "end" line. Lines with other keys are skipped.
void ReadEngineRun(const std::string& report, EngineRun& run) {
    std::istringstream in(report);
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t space = line.find(' ');
        const std::string key = line.substr(0, space);
        const std::string value = space == std::string::npos ? "" : line.substr(space + 1);
        if (key == "probe") {
            // The %lld conversion needs a long long, so the value is read into one and then
            // assigned to the run's own type.
            long long duration = 0;
            std::sscanf(value.c_str(), "%d %lld", &run.probed, &duration);
            run.duration = duration;
        } else if (key == "message") {
            const std::size_t tab = value.find('\t');
            run.messages.emplace_back(FromOneLine(value.substr(tab + 1)),
                                      FromOneLine(value.substr(0, tab)));
        } else if (key == "results") {
            run.results = std::stoi(value);
        } else if (key == "progress") {
            run.lastProgress = std::stoi(value);
        } else if (key == "end") {
            run.parsed = true;
        }
    }
}

}  // namespace

std::string ChildOutcome::Describe() const {
    std::ostringstream text;
    switch (end) {
        case End::kExited:
            text << "exited with " << exitCode;
            break;
        case End::kCrashed:
            text << "ended by signal " << signal << " (" << strsignal(signal) << ")";
            break;
        case End::kHung:
            text << "still running when the time bound ran out";
            break;
    }
    text << " after " << seconds << " s";
    return text.str();
}

// Forks and runs the work in the child, with its return value as the exit code, so a crash or hang
// there cannot take the test down. The parent first reads the report until the pipe closes and
// then reaps the child; both steps share one deadline. Reading first matters, since a child with a
// long report would block on a full pipe if nobody emptied it.
ChildOutcome RunInChild(const std::function<int(std::FILE*)>& work,
                        std::chrono::milliseconds bound) {
    ChildOutcome outcome;
    int fds[2];
    // Close-on-exec keeps the write end out of programs that the work may start; one that outlived
    // the child would otherwise hold the pipe open and make the parent wait for the deadline.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        outcome.end = ChildOutcome::End::kCrashed;
        outcome.report = "no pipe";
        return outcome;
    }
    // Text still buffered at the fork would be copied into the child and written out twice, once
    // by each process.
    std::fflush(nullptr);
    const auto start = Clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        std::FILE* report = ::fdopen(fds[1], "w");
        const int code = work(report);
        // Closing the report sends out its buffered text and gives the parent its end of file.
        std::fclose(report);
        // _exit does not flush the standard streams, so this is done by hand. Leaving that way
        // also skips the exit handlers and static destructors inherited from the test program.
        std::fflush(nullptr);
        ::_exit(code);
    }
    ::close(fds[1]);
    const auto deadline = start + bound;
    int status = 0;
    const bool closed = ReadUntilClosed(fds[0], deadline, outcome.report);
    ::close(fds[0]);
    // A child that closes its report but does not end in time counts as hung too. It is killed and
    // then waited for without a bound, so that no zombie stays behind.
    if (!closed || !WaitUntil(child, deadline, status)) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        outcome.end = ChildOutcome::End::kHung;
    } else if (WIFSIGNALED(status)) {
        outcome.end = ChildOutcome::End::kCrashed;
        outcome.signal = WTERMSIG(status);
    } else {
        outcome.exitCode = WEXITSTATUS(status);
    }
    outcome.seconds = SecondsSince(start);
    return outcome;
}

// Starts the program with its standard error going into a pipe that Wait reads. argv must not be
// empty, and its first word must be a path, since execv does not search PATH.
BackgroundRun::BackgroundRun(const std::vector<std::string>& argv) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return;
    }
    std::vector<char*> args;
    for (const auto& a : argv) {
        // execv takes pointers to non-const characters but does not change them. The pointers
        // reach into argv's strings, which stay alive through the fork, and the list has to end
        // with a null.
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    std::fflush(nullptr);
    child_ = ::fork();
    // The copy made by dup2 loses the close-on-exec flag, so standard error survives the exec
    // while the original descriptors close. If the exec fails, the child ends with 127, which is
    // then what Wait returns.
    if (child_ == 0) {
        ::dup2(fds[1], STDERR_FILENO);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    errFd_ = fds[0];
}

// Stops a program that was not waited for. Wait sets child_ to -1 once it has reaped the child, so
// the kill here cannot hit another process that has since been given the same id.
BackgroundRun::~BackgroundRun() {
    if (child_ > 0) {
        ::kill(child_, SIGKILL);
        ::waitpid(child_, nullptr, 0);
    }
    if (errFd_ >= 0) {
        ::close(errFd_);
    }
}

// Returns the exit code, or -1 when there was no child, the time ran out or a signal ended it.
// Standard error is drained before waiting, so a program that writes a lot does not block on a
// full pipe. The bound applies to each of the two steps: with 5 s, a program that closes its
// standard error late can take nearly 10 s.
int BackgroundRun::Wait(std::chrono::milliseconds bound, std::string* err) {
    if (child_ <= 0) {
        return -1;
    }
    std::string text;
    const bool ended = ReadUntilClosed(errFd_, Clock::now() + bound, text);
    int status = 0;
    if (!ended || !WaitUntil(child_, Clock::now() + bound, status)) {
        ::kill(child_, SIGKILL);
        ::waitpid(child_, &status, 0);
        // Overwrites the status left by the kill, so that the return below gives -1.
        status = -1;
    }
    // The child is reaped by now, so a second call returns -1 and the destructor leaves the
    // process id alone.
    child_ = -1;
    if (err) {
        *err = text;
    }
    return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Checks about once a millisecond. A file that does not exist yet is treated like one that is
// still too small, and with a bound of zero the file is not looked at.
bool WaitForFileSize(const std::string& path, std::uintmax_t size,
                     std::chrono::milliseconds bound) {
    const auto deadline = Clock::now() + bound;
    while (Clock::now() < deadline) {
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0 && static_cast<std::uintmax_t>(st.st_size) >= size) {
            return true;
        }
        ::poll(nullptr, 0, 1);
    }
    return false;
}

// Returns bare names, not paths. For /tmp/a/out.wav it matches names such as .out.wav.x1.part in
// /tmp/a.
std::vector<std::string> TemporaryFilesOf(const std::string& output) {
    const std::filesystem::path path(output);
    const std::string prefix = "." + path.filename().string() + ".";
    const std::string suffix = ".part";
    std::vector<std::string> names;
    // With an error code the iterator does not throw on a folder that is missing or cannot be
    // read; the list just ends there.
    std::error_code error;
    const auto folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    for (auto it = std::filesystem::directory_iterator(folder, error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        const std::string name = it->path().filename().string();
        // The length test keeps prefix and suffix from sharing a dot. For out.wav they have 9 and
        // 5 characters, so .out.wav.part, with 13, is refused although it passes both of the other
        // tests.
        if (name.size() >= prefix.size() + suffix.size() && name.rfind(prefix, 0) == 0 &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
            names.push_back(name);
        }
    }
    // A directory is listed in no particular order, so the names are sorted to give the same
    // result each time.
    std::sort(names.begin(), names.end());
    return names;
}

// Unlike TemporaryFilesOf, this looks for the temporary file of any output and returns the first
// name it meets, or an empty string.
std::string TemporaryLeftIn(const std::string& folder) {
    std::error_code error;
    for (auto it = std::filesystem::directory_iterator(folder, error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        const std::string name = it->path().filename().string();
        // The shortest name accepted has seven characters, such as .a.part.
        if (name.size() > 6 && name.front() == '.' && name.ends_with(".part")) {
            return name;
        }
    }
    return {};
}

std::string WaitForTemporaryFile(const std::string& output, std::uintmax_t size,
                                 std::chrono::milliseconds bound) {
    const auto deadline = Clock::now() + bound;
    // For a bare file name the parent is empty and the joined path is just the name, which again
    // means the current folder that TemporaryFilesOf searched.
    const std::filesystem::path folder = std::filesystem::path(output).parent_path();
    while (Clock::now() < deadline) {
        for (const auto& name : TemporaryFilesOf(output)) {
            const std::string path = (folder / name).string();
            struct stat st {};
            // The file can be renamed or removed between the listing and this call; stat then
            // fails and the search goes on.
            if (::stat(path.c_str(), &st) == 0 && static_cast<std::uintmax_t>(st.st_size) >= size) {
                return path;
            }
        }
        ::poll(nullptr, 0, 1);
    }
    return "";
}

// Returns true when the process is not root at the end, including when it never was. The change
// cannot be undone, because setuid as root replaces the real, effective and saved ids together, so
// it belongs in a child process such as the prepare step of RunEngineInChild.
bool DropRootPrivileges() {
    if (::geteuid() != 0) {
        return true;
    }
    const passwd* nobody = ::getpwnam("nobody");
    const uid_t uid = nobody ? nobody->pw_uid : 65534;
    const gid_t gid = nobody ? nobody->pw_gid : 65534;
    // The order matters: the groups and the group id can only be changed while the process is
    // still root, so the user id goes last.
    return ::setgroups(0, nullptr) == 0 && ::setgid(gid) == 0 && ::setuid(uid) == 0 &&
           ::geteuid() != 0;
}

// Probes and converts in a child and brings the results back through the report. The callbacks run
// in the child as well, so what they change in memory is not seen by the caller.
ChildOutcome RunEngineInChild(const std::string& media, const std::string& output,
                              std::chrono::milliseconds bound, EngineRun& run,
                              const std::function<bool()>& prepare,
                              const std::function<void()>& after) {
    const auto work = [&](std::FILE* report) {
        // Exit code 3 tells a failed preparation apart from a finished run. Nothing has been
        // written then, so run.parsed is not set.
        if (prepare && !prepare()) {
            return 3;
        }
        // The fork gives the child its own copy of memory, so writing to run here would be lost to
        // the parent.
        EngineRun mine;
        const std::optional<MediaTime> duration = ProbeDuration(media);
        mine.probed = duration ? 1 : 0;
        mine.duration = duration.value_or(0);
        RecordingJob job;
        job.input = media;
        job.output = output;
        // The marks cover the whole file, from 0 to the probed duration; when the probe finds
        // none, both ends are 0.
        job.SetMarks(0, mine.duration, mine.duration);
        job.Run();
        if (after) {
            after();
        }
        WriteEngineRun(report, mine, job);
        return 0;
    };
    ChildOutcome outcome = RunInChild(work, bound);
    // Parsed whatever the outcome, so the messages sent before a failure are not lost.
    ReadEngineRun(outcome.report, run);
    return outcome;
}

std::string WavProblem(const std::vector<std::uint8_t>& file) {
    return WavHeaderProblem(file, file.size());
}

// Takes the size from the file system and the bytes from a read. If the file cannot be opened or
// the read comes up short, the buffer shrinks to what was got, and WavHeaderProblem sees that the
// two lengths differ.
std::string WavFileProblem(const std::string& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error) {
        return "no file";
    }
    std::vector<std::uint8_t> file(static_cast<std::size_t>(size));
    std::FILE* f = std::fopen(path.c_str(), "rb");
    const std::size_t got = f ? std::fread(file.data(), 1, file.size(), f) : 0;
    if (f) {
        std::fclose(f);
    }
    file.resize(got);
    return WavHeaderProblem(file, size);
}

// Returns an empty string when nothing is wrong. A file that is too short or lacks its chunks is
// reported at once, since the later fields could not be read; after that the problems are
// collected, so one text can name several.
std::string WavHeaderProblem(const std::vector<std::uint8_t>& file, std::uint64_t size) {
    // 44 bytes is the smallest complete header: 12 for RIFF, size and WAVE, 24 for a format chunk
    // with 16 bytes of content and 8 for the head of the data chunk.
    if (size < 44 || file.size() < 44) {
        return "shorter than a header: " + std::to_string(size) + " bytes";
    }
    const auto id = [&](std::size_t at) {
        return std::string(file.begin() + at, file.begin() + at + 4);
    };
    // The format and the data chunks, wherever they are (a JUNK chunk kept for RF64 may come
    // first, a fact chunk with float samples).
    std::size_t fmtAt = 0;
    std::size_t dataAt = 0;
    // Starts behind the 12-byte RIFF head and stops at the data chunk, so sound bytes are not
    // taken for chunks.
    for (std::size_t at = 12; at + 8 <= file.size() && dataAt == 0;) {
        const std::uint32_t chunk = Le32At(file, at + 4);
        if (id(at) == "fmt ") {
            fmtAt = at + 8;
        } else if (id(at) == "data") {
            dataAt = at + 8;
        }
        // Chunks are padded to an even length and the pad byte is not part of their size: a chunk
        // of 5 bytes moves the position by 8 + 5 + 1 = 14.
        at += 8 + std::size_t{chunk} + (chunk & 1);
    }
    // 0 can stand for "not found" because the content of the first chunk begins at byte 20 at the
    // earliest.
    if (id(0) != "RIFF" || id(8) != "WAVE" || fmtAt == 0 || dataAt == 0 ||
        fmtAt + 16 > file.size()) {
        return "chunk ids are not RIFF/WAVE/fmt /data";
    }
    const std::uint32_t fmtSize = Le32At(file, fmtAt - 4);
    const std::uint16_t tag = Le16At(file, fmtAt);
    const std::uint16_t channels = Le16At(file, fmtAt + 2);
    const std::uint32_t rate = Le32At(file, fmtAt + 4);
    const std::uint32_t byteRate = Le32At(file, fmtAt + 8);
    const std::uint16_t block = Le16At(file, fmtAt + 12);
    const std::uint16_t bits = Le16At(file, fmtAt + 14);
    std::ostringstream problem;
    // Plain PCM has a 16-byte format chunk with tag 1; float samples have tag 3 and two more bytes
    // for the size of an extension.
    const bool pcm = fmtSize == 16 && tag == 1 && (bits == 16 || bits == 24);
    const bool floats = fmtSize == 18 && tag == 3 && bits == 32;
    if (!pcm && !floats) {
        problem << "format chunk of " << fmtSize << " bytes, tag " << tag << ", " << bits
                << " bits; ";
    }
    if (channels == 0 || channels > 64 || rate == 0) {
        problem << channels << " channels, " << rate << " Hz; ";
    }
    // Stereo at 24 bits and 48000 Hz, for example, needs a block of 2 * 3 = 6 bytes and a byte
    // rate of 288000.
    if (block != channels * (bits / 8) || byteRate != rate * block) {
        problem << "block " << block << " and byte rate " << byteRate << " disagree; ";
    }
    const std::uint64_t data = Le32At(file, dataAt - 4);
    if (file.size() != size || !HeaderMatchesLength(file)) {
        problem << "sizes " << Le32At(file, 4) << "/" << data << " in a file of " << size
                << " bytes; ";
    }
    // A zero block has been reported above if there are channels, and is skipped here to avoid
    // dividing by it. With a block of 6, 100 data bytes leave 4 over and are reported.
    if (block != 0 && data % block != 0) {
        problem << data << " data bytes are not whole frames of " << block << "; ";
    }
    return problem.str();
}

// Reads the files with Python's wave module, so the check does not lean on this project's own WAV
// code. The result has one entry for each path in the same order, empty where the file could not
// be read.
std::vector<std::optional<WavInfo>> ReadWavsIndependently(const std::vector<std::string>& paths) {
    std::vector<std::optional<WavInfo>> infos(paths.size());
    if (paths.empty()) {
        return infos;
    }
    const std::string script =
        "import sys, wave\n"
        "for path in sys.argv[1:]:\n"
        "    try:\n"
        "        with wave.open(path, 'rb') as w:\n"
        "            n = w.getnframes()\n"
        "            data = w.readframes(n)\n"
        "            assert len(data) == n * w.getnchannels() * w.getsampwidth()\n"
        "            print(w.getnchannels(), w.getsampwidth(), w.getframerate(), n)\n"
        "    except Exception:\n"
        "        print('unreadable')\n";
    // Chunks keep the command line well inside the system's limit.
    constexpr std::size_t kChunk = 200;
    for (std::size_t first = 0; first < paths.size(); first += kChunk) {
        std::string command = "python3 -c " + ShellQuote(script);
        const std::size_t last = std::min(paths.size(), first + kChunk);
        for (std::size_t i = first; i < last; ++i) {
            command += " " + ShellQuote(paths[i]);
        }
        std::string out;
        RunCommand(command + " 2>/dev/null", &out);
        std::istringstream lines(out);
        std::string line;
        // The script prints one line for each path, even for a file it cannot read, and that keeps
        // lines and paths in step. "unreadable" does not scan as four numbers, so its entry stays
        // empty; so do all entries of a chunk when Python does not start.
        for (std::size_t i = first; i < last && std::getline(lines, line); ++i) {
            WavInfo info;
            if (std::sscanf(line.c_str(), "%d %d %d %lld", &info.channels, &info.sampleWidth,
                            &info.rate, &info.frames) == 4) {
                infos[i] = info;
            }
        }
    }
    return infos;
}

void Tally::Count(const std::string& kind, bool passed) {
    // A kind seen for the first time gets a new pair of zeros.
    auto& [tried, good] = counts_[kind];
    ++tried;
    good += passed ? 1 : 0;
}

std::string Tally::Lines(const std::string& title) const {
    std::ostringstream text;
    for (const auto& [kind, count] : counts_) {
        text << "[ figures ] " << title << " | " << kind << " | tried " << count.first
             << " | passed " << count.second << "\n";
    }
    return text.str();
}

// Turns a mark into a byte offset in the decoded sound, rounding up to the first sample that does
// not lie before the mark. Half a second into 22050 Hz mono at 16 bits is sample 11025, byte
// 22050; any time past that gives the next sample. A mark at or before the stream's start gives 0.
std::size_t OffsetOfMark(MediaTime mark, MediaTime startTime, const WaveFormat& format) {
    const MediaTime offset = mark - startTime;
    if (offset <= 0) {
        return 0;
    }
    const auto sample = static_cast<std::size_t>(
        (offset * static_cast<std::int64_t>(format.nSamplesPerSec) + kUnitsPerSecond - 1) /
        kUnitsPerSecond);
    return sample * format.nBlockAlign;
}

namespace {

// The raw format must have the sample layout of the stream's own format, or offsets counted in its
// blocks would not fit the reference bytes.
StopSource StopSourceOf(const std::string& path, const std::string& rawFormat) {
    StopSource s;
    s.path = path;
    std::unique_ptr<AudioStream> stream = test::OpenedStream(path);
    s.format = stream->Format();
    s.startTime = stream->StartTime();
    s.reference = test::ReferenceDecode(path, stream->StreamIndex(), rawFormat);
    const std::optional<MediaTime> duration = ProbeDuration(path);
    // EXPECT records the failure without leaving the function, so the source is still returned,
    // with a duration of 0.
    EXPECT_TRUE(duration);
    s.duration = duration.value_or(0);
    return s;
}

}  // namespace

std::vector<StopSource> StopSources() {
    return {
        StopSourceOf(test::WmaFixture(2, 44100, 2, 6.0), "s16le"),
        StopSourceOf(test::WmaFixture(1, 22050, 1, 2.0), "s16le"),
        StopSourceOf(test::Fixture("noise-24bit.flac",
                                   "-f lavfi -i anoisesrc=d=2:c=white:r=48000:a=0.5:s=11 -ac 2 "
                                   "-c:a flac -sample_fmt s32 -bits_per_raw_sample 24"),
                     "s24le"),
    };
}

void FolderTest::SetUp() {
    folder_ = MakeTempFolder("reliability");
}

void FolderTest::TearDown() {
    std::filesystem::remove_all(folder_);
}

// Sorted, so a test can compare the whole list with the names it expects.
std::vector<std::string> FolderTest::Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace kestrova::test
