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
// went wrong; the status is 1 when anything was found.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bad_corpus.h"
#include "convert/audio_stream.h"
#include "convert/probe.h"
#include "reliability_support.h"
#include "support/fixtures.h"
#include "support/wav_checks.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

namespace fs = std::filesystem;
using namespace kestrova;
using namespace kestrova::test;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

// Copies are kept below this size however often chunks are doubled.
constexpr std::size_t kMaxMutantSize = 4 << 20;

struct Options {
    std::string convert;
    std::string seeds;  // empty: short files the ffmpeg tool makes
    std::string work;
    std::string finds;
    std::uint64_t seed = 1;
    long first = 0;
    long count = 0;
    int timeoutSeconds = 60;
    bool verbose = false;  // a line for every mutant, not only the failing ones
};

// splitmix64: the same numbers from the same seed on every system and library.
class Random {
  public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // A number in [0, n); 0 when n is 0.
    std::size_t Below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(Next() % n); }
    bool OneIn(std::size_t n) { return Below(n) == 0; }

  private:
    std::uint64_t state_;
};

// ---- Mutations ----------------------------------------------------------------------------

struct Span {
    std::size_t at = 0;
    std::size_t size = 0;
};

std::uint64_t Le64At(const Bytes& b, std::size_t at) {
    return static_cast<std::uint64_t>(Le32At(b, at + 4)) << 32 | Le32At(b, at);
}

// The objects inside an ASF header, the data object's own header and its packets.
std::vector<Span> AsfSpans(const Bytes& bytes, const AsfLayout& layout) {
    std::vector<Span> spans;
    for (std::size_t at = 30; at + 24 <= layout.headerSize;) {
        const std::uint64_t size = Le64At(bytes, at + 16);
        if (size < 24 || size > layout.headerSize - at) {
            break;
        }
        spans.push_back({at, static_cast<std::size_t>(size)});
        at += static_cast<std::size_t>(size);
    }
    if (layout.dataStart <= bytes.size()) {
        spans.push_back({layout.headerSize, layout.dataStart - layout.headerSize});
    }
    for (std::size_t at = layout.dataStart; at < bytes.size() && layout.packetSize >= 16;
         at += layout.packetSize) {
        spans.push_back({at, std::min(layout.packetSize, bytes.size() - at)});
    }
    return spans;
}

// The chunks of a RIFF file after its first 12 bytes.
std::vector<Span> RiffSpans(const Bytes& bytes) {
    std::vector<Span> spans;
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::size_t size =
            std::min<std::size_t>(Le32At(bytes, at + 4), bytes.size() - at - 8);
        spans.push_back({at, 8 + size});
        at += 8 + size + (size & 1);
    }
    return spans;
}

// The metadata blocks of a FLAC file, then its frames as one span.
std::vector<Span> FlacSpans(const Bytes& bytes) {
    std::vector<Span> spans;
    std::size_t at = 4;
    while (at + 4 <= bytes.size()) {
        const std::size_t size = static_cast<std::size_t>(bytes[at + 1]) << 16 |
                                 static_cast<std::size_t>(bytes[at + 2]) << 8 | bytes[at + 3];
        const bool last = (bytes[at] & 0x80) != 0;
        spans.push_back({at, std::min(4 + size, bytes.size() - at)});
        at += 4 + size;
        if (last) {
            break;
        }
    }
    if (at < bytes.size()) {
        spans.push_back({at, bytes.size() - at});
    }
    return spans;
}

bool StartsWith(const Bytes& bytes, const char* text) {
    const std::size_t n = std::strlen(text);
    return bytes.size() >= n && std::equal(text, text + n, bytes.begin());
}

// The file's chunks as its format lays them out; a few random spans for other formats.
std::vector<Span> ChunksOf(const Bytes& bytes, Random& random) {
    std::vector<Span> spans;
    if (const auto layout = ReadAsfLayout(bytes)) {
        spans = AsfSpans(bytes, *layout);
    } else if (StartsWith(bytes, "RIFF")) {
        spans = RiffSpans(bytes);
    } else if (StartsWith(bytes, "fLaC")) {
        spans = FlacSpans(bytes);
    }
    if (spans.empty() && bytes.size() >= 2) {
        for (int i = 0; i < 4; ++i) {
            const std::size_t at = random.Below(bytes.size() - 1);
            spans.push_back({at, 1 + random.Below(std::min<std::size_t>(4096, bytes.size() - at))});
        }
    }
    return spans;
}

void FlipBytes(Bytes& bytes, Random& random, std::string& note) {
    const std::size_t count = 1 + random.Below(random.OneIn(2) ? 2 : 12);
    for (std::size_t i = 0; i < count; ++i) {
        bytes[random.Below(bytes.size())] ^= static_cast<std::uint8_t>(1 + random.Below(255));
    }
    note += "flip " + std::to_string(count) + "; ";
}

void SetRun(Bytes& bytes, Random& random, std::string& note) {
    const std::uint8_t value = random.OneIn(2) ? 0x00 : 0xFF;
    const std::size_t at = random.Below(bytes.size());
    const std::size_t longest =
        std::max<std::size_t>(1, std::min<std::size_t>(bytes.size() - at, 64 + bytes.size() / 8));
    const std::size_t size =
        1 + random.Below(random.OneIn(2) ? std::min<std::size_t>(8, longest) : longest);
    std::fill_n(bytes.begin() + static_cast<long>(at), std::min(size, bytes.size() - at), value);
    note += "run " + std::to_string(size) + "x" + (value ? "ff" : "00") + "@" + std::to_string(at) +
            "; ";
}

void Truncate(Bytes& bytes, Random& random, std::string& note) {
    bytes.resize(random.Below(bytes.size()));
    note += "cut to " + std::to_string(bytes.size()) + "; ";
}

void DuplicateChunk(Bytes& bytes, Random& random, std::string& note) {
    const auto spans = ChunksOf(bytes, random);
    if (spans.empty()) {
        return;
    }
    const Span span = spans[random.Below(spans.size())];
    if (bytes.size() + span.size > kMaxMutantSize) {
        return;
    }
    // Right after itself, or in front of another chunk.
    const std::size_t to =
        random.OneIn(2) ? span.at + span.size : spans[random.Below(spans.size())].at;
    const Bytes copy(bytes.begin() + static_cast<long>(span.at),
                     bytes.begin() + static_cast<long>(span.at + span.size));
    bytes.insert(bytes.begin() + static_cast<long>(to), copy.begin(), copy.end());
    note += "double " + std::to_string(span.size) + "@" + std::to_string(span.at) + " to " +
            std::to_string(to) + "; ";
}

void RemoveChunk(Bytes& bytes, Random& random, std::string& note) {
    const auto spans = ChunksOf(bytes, random);
    if (spans.empty()) {
        return;
    }
    const Span span = spans[random.Below(spans.size())];
    bytes.erase(bytes.begin() + static_cast<long>(span.at),
                bytes.begin() + static_cast<long>(span.at + span.size));
    note += "remove " + std::to_string(span.size) + "@" + std::to_string(span.at) + "; ";
}

// One to three mutations of the seed, one in half the copies: a file damaged in many places
// is mostly refused at the door, and the copies that convert are the ones that test the most.
// A cut comes seldom, as it leaves little for the others.
Bytes Mutate(Bytes bytes, Random& random, std::string& note) {
    const std::size_t steps = random.OneIn(2) ? 1 : 2 + random.Below(2);
    for (std::size_t i = 0; i < steps && !bytes.empty(); ++i) {
        switch (random.Below(9)) {
            case 0:
            case 1:
            case 2:
                FlipBytes(bytes, random, note);
                break;
            case 3:
            case 4:
                SetRun(bytes, random, note);
                break;
            case 5:
                Truncate(bytes, random, note);
                break;
            case 6:
            case 7:
                DuplicateChunk(bytes, random, note);
                break;
            default:
                RemoveChunk(bytes, random, note);
                break;
        }
    }
    return bytes;
}

// ---- Marks --------------------------------------------------------------------------------

// Start and end marks in milliseconds, as given on the command line.
struct Marks {
    std::optional<std::int64_t> startMs;
    std::optional<std::int64_t> endMs;
    bool Any() const { return startMs || endMs; }
};

std::string TimeText(std::int64_t ms, Random& random) {
    char text[64];
    if (random.OneIn(2)) {
        std::snprintf(text, sizeof text, "%" PRId64 ".%03" PRId64, ms / 1000, ms % 1000);
    } else {
        const std::int64_t s = ms / 1000;
        std::snprintf(text, sizeof text, "%02" PRId64 ":%02" PRId64 ":%02" PRId64 ".%03" PRId64,
                      s / 3600, s / 60 % 60, s % 60, ms % 1000);
    }
    return text;
}

// A time within, at or beyond `durationMs`.
// Times the tool takes: at most 100 years (a larger time is a usage error, whatever a damaged
// file claims of its duration).
constexpr std::int64_t kLongestTimeMs = 100LL * 365 * 24 * 3600 * 1000;

std::int64_t PickTime(std::int64_t durationMs, Random& random) {
    const auto d = static_cast<std::size_t>(std::max<std::int64_t>(durationMs, 1));
    switch (random.Below(6)) {
        case 0:
            return 0;
        case 1:
            return std::min(durationMs, kLongestTimeMs);
        case 2:
            return std::min(durationMs + 1 + static_cast<std::int64_t>(random.Below(5000)),
                            kLongestTimeMs);
        default:
            return std::min(static_cast<std::int64_t>(random.Below(d)), kLongestTimeMs);
    }
}

// A start only, an end only or both, within and beyond the probed duration (a start at or past
// it included). Both given are in order: a start at or after the end is a refusal of the
// arguments, not of the file.
Marks PickMarks(std::optional<std::int64_t> durationMs, Random& random) {
    Marks marks;
    // An unknown duration: times around that of the seeds.
    const std::int64_t d = durationMs.value_or(3000);
    switch (random.Below(3)) {
        case 0:
            marks.startMs = PickTime(d, random);
            break;
        case 1:
            marks.endMs = 1 + PickTime(d, random);
            break;
        default:
            marks.startMs = PickTime(d, random);
            marks.endMs = random.OneIn(8) ? *marks.startMs + 1
                                          : std::max(*marks.startMs + 1, PickTime(d, random));
            break;
    }
    return marks;
}

// ---- Running ------------------------------------------------------------------------------

struct RunOutcome {
    bool hung = false;
    int signal = 0;  // non-zero when a signal ended it
    int exitCode = -1;
    std::string err;
};

// Runs argv[0] with `argv`, standard output thrown away and standard error kept; killed after
// `bound` and reported as hung.
RunOutcome RunProgram(const std::vector<std::string>& argv, std::chrono::seconds bound) {
    RunOutcome outcome;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        outcome.err = "no pipe";
        return outcome;
    }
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
    while (!outcome.hung && ::waitpid(child, &status, WNOHANG) == 0) {
        if (Clock::now() >= deadline) {
            outcome.hung = true;
            ::kill(child, SIGKILL);
        } else {
            ::poll(nullptr, 0, 2);
        }
    }
    if (outcome.hung) {
        ::waitpid(child, &status, 0);
    } else if (WIFSIGNALED(status)) {
        outcome.signal = WTERMSIG(status);
    } else {
        outcome.exitCode = WEXITSTATUS(status);
    }
    return outcome;
}

// The duration the tool's own probe finds, in milliseconds; nullopt when it finds none. The
// probe runs in a child process so a damaged file cannot take the run with it.
// What the engine finds of a file before the run: the probed duration, and the time of the first
// sample of the stream a job converts (before 0 in some files), in milliseconds (the first
// sample's time rounded down).
struct Probed {
    std::optional<std::int64_t> durationMs;
    std::optional<std::int64_t> firstSampleMs;
};

Probed ProbeInChild(const std::string& path, std::chrono::seconds bound) {
    const ChildOutcome outcome = RunInChild(
        [&](std::FILE* report) {
            MediaTime duration = 0;
            const bool probed = ProbeDuration(path, duration) == 1;
            std::unique_ptr<AudioStream> stream;
            const bool opened = AudioStream::Open(path, stream) == StreamStatus::kOk;
            std::fprintf(report, "%d %lld %d %lld\n", probed ? 1 : 0,
                         static_cast<long long>(duration), opened ? 1 : 0,
                         static_cast<long long>(opened ? stream->StartTime() : 0));
            return 0;
        },
        bound);
    int probed = 0;
    int opened = 0;
    long long duration = 0;
    long long first = 0;
    Probed found;
    if (!outcome.ExitedWith(0) || std::sscanf(outcome.report.c_str(), "%d %lld %d %lld", &probed,
                                              &duration, &opened, &first) != 4) {
        return found;
    }
    constexpr long long kUnitsPerMs = kUnitsPerSecond / 1000;
    if (probed == 1 && duration >= 0) {
        found.durationMs = duration / kUnitsPerMs;
    }
    if (opened == 1) {
        found.firstSampleMs =
            first >= 0 ? first / kUnitsPerMs : -((-first + kUnitsPerMs - 1) / kUnitsPerMs);
    }
    return found;
}

// Frames and rate of a WAV file's sound, found by walking its chunks (the ffmpeg tool's files
// may carry more than our 44-byte header).
struct Sound {
    std::uint64_t frames = 0;
    std::uint32_t rate = 0;
};

std::optional<Sound> SoundOf(const std::string& path) {
    const Bytes file = ReadFile(path);
    if (!StartsWith(file, "RIFF") || file.size() < 12) {
        return std::nullopt;
    }
    std::uint16_t block = 0;
    std::uint32_t rate = 0;
    for (std::size_t at = 12; at + 8 <= file.size();) {
        const std::string id(file.begin() + static_cast<long>(at),
                             file.begin() + static_cast<long>(at + 4));
        const std::uint64_t declared = Le32At(file, at + 4);
        const std::uint64_t present = file.size() - at - 8;
        if (id == "fmt " && present >= 16) {
            rate = Le32At(file, at + 12);
            block = Le16At(file, at + 20);
        } else if (id == "data" && block > 0) {
            return Sound{std::min(declared, present) / block, rate};
        }
        at += 8 + static_cast<std::size_t>(std::min(declared, present)) + (declared & 1);
    }
    return std::nullopt;
}

// The frames the ffmpeg tool decodes from the file; nullopt when it fails or writes nothing.
std::optional<Sound> ReferenceSound(const std::string& media, const std::string& wav,
                                    std::chrono::seconds bound) {
    const RunOutcome ran = RunProgram(
        {"ffmpeg", "-nostdin", "-v", "quiet", "-y", "-i", media, "-vn", "-f", "wav", wav}, bound);
    std::optional<Sound> sound;
    if (!ran.hung && ran.signal == 0 && ran.exitCode == 0) {
        sound = SoundOf(wav);
    }
    fs::remove(wav);
    return sound;
}

// ---- Judging ------------------------------------------------------------------------------

// The kinds of find, in the order the summary names them.
const std::vector<std::string> kKinds = {
    "crash", "hang",      "sanitizer",     "header",         "short",
    "range", "exit-code", "refusal-lines", "missing-output", "leftover",
};

struct Mutant {
    long index = 0;
    std::string seed;
    std::string path;
    std::string note;
    Marks marks;
    std::optional<std::int64_t> durationMs;
    std::optional<std::int64_t> firstSampleMs;
};

struct Verdict {
    RunOutcome run;
    bool compared = false;  // held against the ffmpeg tool's decode
    std::vector<std::pair<std::string, std::string>> finds;  // kind, what
    void Find(const std::string& kind, const std::string& what) { finds.emplace_back(kind, what); }
};

bool HasSanitizerReport(const std::string& err) {
    for (const char* mark : {"ERROR: AddressSanitizer", "runtime error:", "LeakSanitizer",
                             "ERROR: UndefinedBehaviorSanitizer"}) {
        if (err.find(mark) != std::string::npos) {
            return true;
        }
    }
    return false;
}

std::size_t LineCount(const std::string& text) {
    std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    return lines + (!text.empty() && text.back() != '\n' ? 1 : 0);
}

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

void JudgeEnd(const RunOutcome& run, const Mutant& mutant, const std::string& output,
              Verdict& verdict) {
    if (run.hung) {
        verdict.Find("hang", "killed after the time bound");
        return;
    }
    if (run.signal != 0) {
        verdict.Find("crash", "ended by signal " + std::to_string(run.signal) + " (" +
                                  strsignal(run.signal) + ")");
    }
    if (HasSanitizerReport(run.err)) {
        verdict.Find("sanitizer", "a sanitizer report on standard error");
    } else if (run.exitCode == 1) {
        const bool namesFile = run.err.find(mutant.path) != std::string::npos ||
                               run.err.find(output) != std::string::npos;
        if (LineCount(run.err) != 1 || !namesFile) {
            verdict.Find("refusal-lines", "status 1 without one line naming the input or output");
        }
    }
    if (run.signal == 0 && run.exitCode != 0 && run.exitCode != 1) {
        verdict.Find("exit-code", "status " + std::to_string(run.exitCode));
    }
}

// What the output folder holds besides the output: the job's leftovers.
std::vector<std::string> Leftovers(const std::string& folder, const std::string& output) {
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().string() != output) {
            left.push_back(entry.path().filename().string());
        }
    }
    return left;
}

// The sound of a whole-file conversion against the ffmpeg tool's decode of the same file. Both
// take the first decoded frame's rate, so frames are compared as they are: no tolerance, the
// engine drops no frame the tool keeps. Should the rates differ all the same, the tool's frames
// are counted at our rate, rounded down.
void JudgeWholeFile(const Sound& ours, const Mutant& mutant, const std::string& folder,
                    std::chrono::seconds bound, Verdict& verdict) {
    const auto reference = ReferenceSound(mutant.path, folder + "/reference.wav", bound);
    if (!reference || reference->frames == 0 || reference->rate == 0) {
        return;
    }
    verdict.compared = true;
    const std::uint64_t expected = reference->rate == ours.rate
                                       ? reference->frames
                                       : reference->frames * ours.rate / reference->rate;
    if (ours.frames < expected) {
        verdict.Find("short", std::to_string(ours.frames) + " frames at " +
                                  std::to_string(ours.rate) + " Hz, the ffmpeg tool decodes " +
                                  std::to_string(reference->frames) + " at " +
                                  std::to_string(reference->rate) + " Hz");
    }
}

// A marked conversion holds no more than the span between its marks, and one frame for the
// rounding of the marks to frames. A start at or before 0 starts at the first sample, which may
// play before 0.
void JudgeMarked(const Sound& ours, const Mutant& mutant, Verdict& verdict) {
    if (!mutant.marks.endMs) {
        return;  // to the end of the stream: no bound the marks give
    }
    const std::int64_t start = mutant.marks.startMs.value_or(0);
    const std::int64_t from =
        start <= 0 ? std::min<std::int64_t>(start, mutant.firstSampleMs.value_or(0)) : start;
    const std::int64_t span = *mutant.marks.endMs - from;
    const auto bound = static_cast<std::uint64_t>(std::max<std::int64_t>(span, 0)) * ours.rate;
    if (ours.frames * 1000 > bound + 1000) {
        verdict.Find(
            "range",
            std::to_string(ours.frames) + " frames at " + std::to_string(ours.rate) +
                " Hz for a span of " + std::to_string(span) + " ms" +
                (mutant.marks.endMs == mutant.durationMs ? " (the end mark is the probed duration)"
                                                         : ""));
    }
}

void JudgeOutput(const RunOutcome& run, const Mutant& mutant, const std::string& output,
                 std::chrono::seconds bound, Verdict& verdict) {
    const std::string folder = fs::path(output).parent_path().string();
    const auto left = Leftovers(folder, output);
    if (!left.empty()) {
        verdict.Find("leftover", "'" + left.front() + "' left in the output folder");
    }
    std::error_code error;
    if (!fs::is_regular_file(output, error)) {
        if (run.exitCode == 0 && !run.hung && run.signal == 0) {
            verdict.Find("missing-output", "status 0 without an output file");
        }
        return;
    }
    if (const std::string problem = WavFileProblem(output); !problem.empty()) {
        verdict.Find("header", problem);
        return;
    }
    if (run.exitCode != 0 || run.hung || run.signal != 0) {
        return;
    }
    const Bytes header = ReadFile(output);
    const Sound ours{(header.size() - 44) / Le16At(header, 32), Le32At(header, 24)};
    if (mutant.marks.Any()) {
        JudgeMarked(ours, mutant, verdict);
    } else {
        JudgeWholeFile(ours, mutant, fs::path(mutant.path).parent_path().string(), bound, verdict);
    }
}

// ---- The run ------------------------------------------------------------------------------

std::string Quoted(const std::vector<std::string>& argv) {
    std::string text;
    for (const auto& a : argv) {
        text += (text.empty() ? "" : " ") + ShellQuote(a);
    }
    return text;
}

// Copies the mutant into the finds folder with a note beside it; returns the replay command.
std::string KeepFind(const Options& options, const Mutant& mutant, const Verdict& verdict,
                     const std::vector<std::string>& argv) {
    fs::create_directories(options.finds);
    const std::string name = "mutant-" + std::to_string(options.seed) + "-" +
                             std::to_string(mutant.index) +
                             fs::path(mutant.path).extension().string();
    const std::string kept = options.finds + "/" + name;
    fs::copy_file(mutant.path, kept, fs::copy_options::overwrite_existing);
    std::vector<std::string> replay = argv;
    replay[1] = kept;
    replay[2] = "/tmp/" + name + ".wav";
    replay.push_back("--force");
    std::ofstream note(kept + ".txt", std::ios::trunc);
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
    const std::string seeds = options.seeds.empty() ? "" : " --seeds " + ShellQuote(options.seeds);
    note << "replay: " << Quoted(replay) << "\nreplay the mutant: kestrova_mutation_run --convert "
         << ShellQuote(options.convert) << seeds << " --work " << ShellQuote(options.work)
         << " --seed " << options.seed << " --from " << mutant.index
         << " --count 1\nstandard error:\n"
         << verdict.run.err;
    return Quoted(replay);
}

// The seed files, in name order so a run replays the same way.
std::vector<std::string> SeedFiles(const Options& options) {
    std::vector<std::string> files;
    if (options.seeds.empty()) {
        files = {WmaFixture(2, 44100, 2, 1.0), WmaFixture(1, 22050, 1, 1.0), ShortWmaFixture(),
                 VideoWithWmaFixture()};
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

struct Summary {
    long tried = 0;
    long exit0 = 0;
    long exit1 = 0;
    long marked = 0;
    long compared = 0;  // whole-file successes held against the ffmpeg tool
    std::map<std::string, long> finds;
    std::vector<std::string> failing;
};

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
        mutant.marks = PickMarks(mutant.durationMs, random);
    }
    const std::string output = out + "/out.wav";
    const auto argv = ToolArguments(options, mutant, output, random);

    Verdict verdict;
    verdict.run = RunProgram(argv, bound);
    JudgeEnd(verdict.run, mutant, output, verdict);
    JudgeOutput(verdict.run, mutant, output, bound, verdict);

    ++summary.tried;
    summary.exit0 += verdict.run.exitCode == 0 ? 1 : 0;
    summary.exit1 += verdict.run.exitCode == 1 ? 1 : 0;
    summary.marked += mutant.marks.Any() ? 1 : 0;
    summary.compared += verdict.compared ? 1 : 0;
    if (options.verbose) {
        const std::string err = verdict.run.err.substr(0, verdict.run.err.find('\n'));
        std::printf("mutant %ld (%s; %s) %s %s: %s%s\n", index,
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
        ++summary.finds[kind];
        std::printf("mutant %ld (%s; %s): %s: %s\n", index,
                    fs::path(mutant.seed).filename().c_str(), mutant.note.c_str(), kind.c_str(),
                    what.c_str());
    }
    summary.failing.push_back("mutant " + std::to_string(index) + ": " +
                              KeepFind(options, mutant, verdict, argv));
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

void PrintSummary(const Summary& summary, double seconds) {
    std::printf(
        "mutants %ld in %.0f s: exit 0 %ld, exit 1 %ld, other %ld; marked %ld, "
        "whole-file successes compared with ffmpeg %ld\n",
        summary.tried, seconds, summary.exit0, summary.exit1,
        summary.tried - summary.exit0 - summary.exit1, summary.marked, summary.compared);
    const auto count = [&](const std::string& kind) {
        const auto found = summary.finds.find(kind);
        return found == summary.finds.end() ? 0L : found->second;
    };
    std::printf(
        "crashes %ld, hangs %ld, sanitizer reports %ld, header mismatches %ld, short "
        "successes %ld, beyond the marks %ld, bad exit codes %ld, bad refusals %ld, "
        "success without a file %ld, leftovers %ld\n",
        count("crash"), count("hang"), count("sanitizer"), count("header"), count("short"),
        count("range"), count("exit-code"), count("refusal-lines"), count("missing-output"),
        count("leftover"));
    for (const auto& line : summary.failing) {
        std::printf("failing %s\n", line.c_str());
    }
    std::printf("%s\n", summary.failing.empty() ? "mutation run: clean" : "mutation run: FOUND");
}

}  // namespace

int main(int argc, char** argv) {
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
