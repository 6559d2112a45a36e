// SPDX-License-Identifier: GPL-2.0-or-later
// The extraction job: the sound of a media file, or of a marked range, into a PCM WAV file.
#pragma once

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "convert/audio_stream.h"
#include "convert/media_time.h"
#include "convert/output_choice.h"

namespace kestrova {

// One job's buffer: the stream fills it, the file gets it.
inline constexpr std::size_t kJobBufferSize = 5000;

// The most data a WAV file of the plain 44-byte header can describe: its RIFF size (data + 36)
// must fit 32 bits. Without RF64 a job never writes more than its format's header can state
// (MaxWavDataSize: data + 60 for the extensible header); with it, the file becomes RF64 there.
inline constexpr std::uint64_t kMaxWavDataSize = 0xFFFFFFFFull - 36;

// Everything a job is asked to do, fixed when it starts.
struct ConversionJob {
    std::string input;
    std::string output;
    MediaTime start = 0;
    // The end mark; none for the end of the stream, however long the stream turns out to be.
    std::optional<MediaTime> end;
    // The probed duration: without an end mark it measures the progress, and nothing more.
    MediaTime duration = 0;
    // Whether the output may replace a file of its name. Without it a file that appears under
    // that name while the job runs is kept, and the job fails.
    bool replaceOutput = false;
    // The job's own limit of the data; the header's (MaxWavDataSize, or RF64's) applies as well.
    std::uint64_t maxDataSize = std::numeric_limits<std::uint64_t>::max();
    // The output format asked for; the default keeps the source's.
    OutputChoice choice;
};

enum class Severity { kInformation, kWarning, kError };

// How a job ended. Each front end words these its own way; MessageText gives the engine's.
enum class JobEnd {
    kCompleted,          // the range, or the sound up to a stop request, is in the output
    kReachedSizeLimit,   // the output holds as much as a WAV file can; the rest was left out
    kCannotOpenOutput,   // the output could not be made; nothing was written
    kCannotWriteOutput,  // writing or completing the output failed
    kCannotConvert,      // the media file, or its marked range, gives no sound to convert
    kCannotRead,         // the media file could not be read to the end of the range
};

struct JobResult {
    JobEnd end = JobEnd::kCompleted;
    Severity severity = Severity::kInformation;
    // The file the result is about: the output or the media file; empty when completed.
    std::string file;
    // Why, in words, without the file's name; empty when `end` says it all.
    std::string reason;
    // After a failure: the sound converted before it is in the output, which has its name.
    bool soundKept = false;
    // A job that was to replace a file but ended before the end of its sound (a stop, a failure
    // part-way, the size limit) replaces nothing: the old file keeps its name, and the sound
    // converted is in this file beside it ("NAME (stopped at 00h07m24s).wav"). Empty otherwise.
    std::string keptAs{};
    // The file kept under the output's name when keptAs is set.
    std::string oldFile{};
    // Temporary files of jobs killed before their end, removed from the output's folder before
    // this job began.
    std::vector<std::string> removedLeftovers{};
    // What the user should know of an output that was kept, in words ("1,234 samples clipped,
    // peak +1.9 dB; choose 32-bit float to keep them"); empty when there is nothing to say.
    std::string note{};
    // The figures behind the note, for front ends that word it their own way.
    ClipCount clipped{};
    bool rf64 = false;
};

// The name beside `output` for the sound of a stopped replace: "NAME (stopped at 00h07m24s).wav",
// NAME being the output's name without its ".wav" ending, `seconds` the source time where the
// sound stops; the `attempt`-th (from 1) adds " 2", " 3"... before ".wav". NAME is cut, never
// inside a UTF-8 letter, so that the name fits `nameMax` bytes.
std::string StoppedOutputName(const std::string& output, std::int64_t seconds, int attempt,
                              std::size_t nameMax = 255);

// Where the sound of a job stops on the source's timeline, in whole seconds (never below 0): the
// first sample not written, `firstIndex` + `frames`, of a stream whose sample k plays at
// `startTime` + k / `rate`.
std::int64_t StopSecond(MediaTime startTime, std::int64_t firstIndex, std::uint64_t frames,
                        std::uint32_t rate);

// The engine's words for a sound kept after a failure, said after the reason.
inline constexpr const char* kSoundKeptNote = "; the sound converted before it has been saved";
// The engine's words for an output that became an RF64 file.
inline constexpr const char* kRf64Words =
    "the file is RF64 (over 4 GB), which some older programs cannot read";
// The engine's words after the output's name, for kReachedSizeLimit.
inline constexpr const char* kSizeLimitWords =
    "has reached the largest size a WAV file can hold (4 GB). The sound up to that point has "
    "been saved; the rest was not converted.";

// Why the job ended as it did, in words, with the note on the sound kept; empty when the end
// says it all.
std::string ReasonText(const JobResult& result);

// The engine's words for a replace not made, after the output's name, then the kept file's name.
inline constexpr const char* kKeptAsWords =
    "was kept as it was: the conversion did not reach its end. The sound converted is in";

// The result as the window words it: the first line names the file, the next tells why; then,
// for a replace not made, the old file and the file that holds the sound (KeptAsText).
std::string MessageText(const JobResult& result);

// MessageText without the words on a replace not made; empty for a job that completed.
std::string EndText(const JobResult& result);

// "OUTPUT was kept as it was: ... The sound converted is in" and, on the next line, KEPTAS.
std::string KeptAsText(const std::string& output, const std::string& keptAs);

// What a running job tells its caller; both are called on the job's thread.
class JobEvents {
  public:
    virtual ~JobEvents() = default;
    // The share of the range written so far, 0..999 while the job runs; repeated values are not
    // reported.
    virtual void Progress(int position) = 0;
    // Exactly once, as the job's last act.
    virtual void Finished(const JobResult& result) = 0;
};

// Frames of sound from sample `first` up to, not including, sample `end`; 0 when `end` is not
// after `first`. Sample indexes may be as large as a file's claims make them.
std::uint64_t FramesBetween(std::int64_t first, std::int64_t end);

// Bytes of `frames` whole frames of `blockAlign` bytes, saturated at the largest count.
std::uint64_t BytesOfFrames(std::uint64_t frames, std::uint16_t blockAlign);

// Progress of `written` bytes toward `limit`, in 0..1000.
int ProgressOf(std::uint64_t written, std::uint64_t limit);

// Writes the header and the sound from the first sample at or after the start mark up to, not
// including, the first sample at or after the end mark (or to the end of the stream, or until
// `stop` is set), and completes the header. The file is written under a temporary name and
// takes its name once complete. After a failure the file holds the whole frames written before
// it, or is not made at all when no sound was written. Reports the result to `events`.
void ExtractAudioToWav(AudioStream& stream, const ConversionJob& job, const std::atomic<bool>& stop,
                       JobEvents& events);

// The whole job: opens the media file's sound, then as ExtractAudioToWav. A media file whose
// sound cannot be had ends the job with kCannotConvert.
void RunConversion(const ConversionJob& job, const std::atomic<bool>& stop, JobEvents& events);

}  // namespace kestrova
