// SPDX-License-Identifier: GPL-2.0-or-later
// Running work where a crash or a hang is seen as such, and judging the WAV files it leaves.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "convert/media_time.h"
#include "convert/wav_header.h"
#include "support/fixtures.h"

namespace kestrova::test {

// How a child process ended.
struct ChildOutcome {
    enum class End { kExited, kCrashed, kHung };
    End end = End::kExited;
    int exitCode = 0;    // when it exited
    int signal = 0;      // when a signal ended it
    std::string report;  // what the work wrote to its report stream
    double seconds = 0;  // from the fork to the end (or to the kill)

    bool ExitedWith(int code) const { return end == End::kExited && exitCode == code; }
    std::string Describe() const;
};

// Runs `work` in a forked child process, which exits with what `work` returns. Whatever `work`
// writes to the stream it is given comes back in the outcome's report. A child still running
// after `bound` is killed and reported as hung.
ChildOutcome RunInChild(const std::function<int(std::FILE* report)>& work,
                        std::chrono::milliseconds bound);

// A program running in the background, its standard error kept; killed if still running when
// the object goes.
class BackgroundRun {
  public:
    explicit BackgroundRun(const std::vector<std::string>& argv);
    ~BackgroundRun();
    BackgroundRun(const BackgroundRun&) = delete;
    BackgroundRun& operator=(const BackgroundRun&) = delete;

    // Waits up to `bound` for the end. The exit status, or -1 after a signal or when the bound
    // ran out (the program is killed then). What it wrote to its standard error goes to `err`.
    int Wait(std::chrono::milliseconds bound, std::string* err = nullptr);

  private:
    int child_ = -1;
    int errFd_ = -1;
};

// Waits until the file at `path` holds at least `size` bytes; false when `bound` ran out first.
bool WaitForFileSize(const std::string& path, std::uintmax_t size, std::chrono::milliseconds bound);

// The names of the temporary files a job writes `output` under (".NAME.XXXXXX.part" in its
// folder), sorted.
std::vector<std::string> TemporaryFilesOf(const std::string& output);

// The name of a job's temporary file (".NAME.XXXXXX.part") left in `folder`; empty when there is
// none.
std::string TemporaryLeftIn(const std::string& folder);

// Said after a failure when the sound converted before it stays in the file.
inline constexpr const char* kKeptNote = "; the sound converted before it has been saved";

// Waits until a temporary file of `output` holds at least `size` bytes: the job is then well
// into its loop. Its path, or empty when `bound` ran out first.
std::string WaitForTemporaryFile(const std::string& output, std::uintmax_t size,
                                 std::chrono::milliseconds bound);

// Becomes the unprivileged user "nobody" when running as root (a child's business only: there
// is no way back). True when the process runs unprivileged afterwards.
bool DropRootPrivileges();

// What one run of the engine on a media file did, as its caller saw it.
struct EngineRun {
    int probed = -1;  // ProbeDuration's answer
    MediaTime duration = 0;
    std::vector<std::pair<std::string, std::string>> messages;  // text, severity's word
    int results = 0;                                            // results the job told
    int lastProgress = -1;
    bool parsed = false;
};

// Probes `media` and runs the whole job on it into `output`, as the window does after a probe
// (the marks are 0 and the duration, or 0 and 0 when the probe fails), in a child process. The
// child first runs `prepare` (limits, a change of user), which returns false to give up, and
// after the job `after` (to keep what only the child sees, such as a file on its own mount).
ChildOutcome RunEngineInChild(const std::string& media, const std::string& output,
                              std::chrono::milliseconds bound, EngineRun& run,
                              const std::function<bool()>& prepare = {},
                              const std::function<void()>& after = {});

// Why `file` is not a whole, self-consistent PCM WAV file of ours; empty when it is. Checks the
// chunk ids, a PCM format whose numbers agree with each other, sizes that agree with the length,
// and data of whole frames.
std::string WavProblem(const std::vector<std::uint8_t>& file);
// The same for the file at `path`, reading only its header.
std::string WavFileProblem(const std::string& path);
// The same for a file of `size` bytes that starts with `header`.
std::string WavHeaderProblem(const std::vector<std::uint8_t>& header, std::uint64_t size);

// Python's wave module reading each file to its end, in one run for all of them.
std::vector<std::optional<WavInfo>> ReadWavsIndependently(const std::vector<std::string>& paths);

// Kind -> (tried, passed), printed as one line per kind for the reliability report.
class Tally {
  public:
    void Count(const std::string& kind, bool passed);
    std::string Lines(const std::string& title) const;

  private:
    std::map<std::string, std::pair<int, int>> counts_;
};

// The byte offset in a whole-stream decode of the first sample at or after `mark`.
std::size_t OffsetOfMark(MediaTime mark, MediaTime startTime, const WaveFormat& format);

// A source for the stop tests, with what the job writes for it from the start of the stream.
struct StopSource {
    std::string path;
    std::vector<std::uint8_t> reference;
    WaveFormat format;
    MediaTime startTime = 0;
    MediaTime duration = 0;
};

// Three sources: WMA v2 stereo, WMA v1 mono at 22050 Hz, and 24-bit FLAC.
std::vector<StopSource> StopSources();

// The time a single case may take, generous enough for the sanitizer builds.
inline constexpr std::chrono::milliseconds kCaseBound{30'000};

// A test with a folder of its own, removed after it.
class FolderTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    std::string Path(const std::string& name) const { return folder_ + "/" + name; }
    // The names in the test's folder, sorted.
    std::vector<std::string> Names() const;
    std::string folder_;
};

}  // namespace kestrova::test
