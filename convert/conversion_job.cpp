// SPDX-License-Identifier: GPL-2.0-or-later
#include "convert/conversion_job.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <limits>
#include <new>
#include <utility>
#include <vector>

#include "convert/rf64.h"
#include "convert/wav_header.h"
#include "convert/wav_output.h"

namespace kestrova {
namespace {

// The largest whole-frame byte count that keeps the file describable: the job's limit, and no
// more than the header of the format can state.
std::uint64_t DataCeiling(const ConversionJob& job, const WaveFormat& format) {
    const std::uint64_t block = format.nBlockAlign ? format.nBlockAlign : 1;
    const std::uint64_t header = job.choice.rf64 ? kMaxRf64DataSize : MaxWavDataSize(format);
    return std::min(job.maxDataSize, header) / block * block;
}

// How one run of the streaming loop ended.
enum class StreamEnd { kEndOfSound, kLimit, kStopped, kSizeCeiling, kReadFailed, kWriteFailed };

JobResult Failure(JobEnd end, std::string file, std::string reason, bool soundKept = false) {
    return {end, Severity::kError, std::move(file), std::move(reason), soundKept, {}};
}

}  // namespace

std::string StoppedOutputName(const std::string& output, std::int64_t seconds, int attempt,
                              std::size_t nameMax) {
    const std::size_t slash = output.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : output.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? output : output.substr(slash + 1);
    if (name.size() > 4) {
        std::string ending = name.substr(name.size() - 4);
        std::transform(ending.begin(), ending.end(), ending.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (ending == ".wav") {
            name.resize(name.size() - 4);
        }
    }
    const std::int64_t s = std::max<std::int64_t>(0, seconds);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, " (stopped at %02lldh%02lldm%02llds)",
                  static_cast<long long>(s / 3600), static_cast<long long>(s / 60 % 60),
                  static_cast<long long>(s % 60));
    std::string tail = stamp;
    if (attempt > 1) {
        tail += " " + std::to_string(attempt);
    }
    tail += ".wav";
    if (name.size() + tail.size() > nameMax) {
        std::size_t keep = nameMax > tail.size() ? nameMax - tail.size() : 0;
        while (keep > 0 && keep < name.size() &&
               (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) {
            --keep;
        }
        name.resize(std::min(keep, name.size()));
    }
    return folder + name + tail;
}

std::int64_t StopSecond(MediaTime startTime, std::int64_t firstIndex, std::uint64_t frames,
                        std::uint32_t rate) {
    if (rate == 0) {
        return std::max<std::int64_t>(0, startTime / kUnitsPerSecond);
    }
    const double seconds = static_cast<double>(startTime) / kUnitsPerSecond +
                           (static_cast<double>(firstIndex) + static_cast<double>(frames)) / rate;
    return seconds <= 0 ? 0 : static_cast<std::int64_t>(seconds);
}

std::string ReasonText(const JobResult& result) {
    return result.reason + (result.soundKept ? kSoundKeptNote : "");
}

std::string MessageText(const JobResult& result) {
    std::string text = EndText(result);
    if (!result.keptAs.empty()) {
        text += (text.empty() ? "" : "\n") + KeptAsText(result.oldFile, result.keptAs);
    }
    return text;
}

std::string EndText(const JobResult& result) {
    std::string text;
    switch (result.end) {
        case JobEnd::kCompleted:
            return text;
        case JobEnd::kReachedSizeLimit:
            text = result.file + " " + kSizeLimitWords;
            break;
        case JobEnd::kCannotOpenOutput:
            text = "Can not open " + result.file;
            break;
        case JobEnd::kCannotWriteOutput:
            text = "Can not write " + result.file;
            break;
        case JobEnd::kCannotConvert:
            text = "Can not convert " + result.file;
            break;
        case JobEnd::kCannotRead:
            text = "Can not read " + result.file;
            break;
    }
    // The reason goes on a line of its own under the file's name.
    const std::string reason = ReasonText(result);
    return reason.empty() ? text : text + "\n" + reason;
}

std::string KeptAsText(const std::string& output, const std::string& keptAs) {
    return output + " " + kKeptAsWords + "\n" + keptAs;
}

std::uint64_t FramesBetween(std::int64_t first, std::int64_t end) {
    if (end <= first) {
        return 0;
    }
    return static_cast<std::uint64_t>(end) - static_cast<std::uint64_t>(first);
}

std::uint64_t BytesOfFrames(std::uint64_t frames, std::uint16_t blockAlign) {
    const std::uint64_t block = blockAlign ? blockAlign : 1;
    if (frames > std::numeric_limits<std::uint64_t>::max() / block) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    return frames * block;
}

int ProgressOf(std::uint64_t written, std::uint64_t limit) {
    if (limit == 0) {
        return 1000;
    }
    const int p =
        static_cast<int>(static_cast<double>(written) / static_cast<double>(limit) * 1000.0);
    return p > 1000 ? 1000 : p;
}

namespace {

// What the streaming loop was asked for: the bytes of the range (all the sound when toEnd, then
// only the measure of the progress), and the largest size of the data.
struct StreamLimits {
    bool toEnd = true;
    std::uint64_t rangeBytes = 0;
    std::uint64_t ceiling = 0;
};

struct Streamed {
    StreamEnd end = StreamEnd::kEndOfSound;
    std::uint64_t dataCount = 0;
    std::string failure;  // kReadFailed, kWriteFailed: why, in words
};

// Moves the sound from the stream to the file, buffer after buffer, until the end of the sound,
// the end of the range, the size ceiling, a stop request or a failure; reports the progress.
Streamed StreamSound(AudioStream& stream, std::uint8_t* buffer, WavOutput& file,
                     const std::atomic<bool>& stop, JobEvents& events, const StreamLimits& limits) {
    Streamed done;
    int shownProgress = -1;
    for (;;) {
        const Result<Delivered> delivered = stream.Update(buffer, kJobBufferSize);
        if (!delivered) {
            done.end = StreamEnd::kReadFailed;
            done.failure = delivered.reason();
            return done;
        }
        if (delivered->ended) {
            // A stop request may end the way to the range's start before any sound.
            if (stream.StopRequested()) {
                done.end = StreamEnd::kStopped;
            }
            return done;
        }
        std::size_t count = delivered->bytes;
        // Buffers hold whole frames, and both limits are whole frames: a cut keeps them whole.
        if (!limits.toEnd && done.dataCount + count >= limits.rangeBytes) {
            count = static_cast<std::size_t>(limits.rangeBytes - done.dataCount);
            done.end = StreamEnd::kLimit;
        }
        if (done.dataCount + count > limits.ceiling) {
            count = static_cast<std::size_t>(limits.ceiling - done.dataCount);
            done.end = StreamEnd::kSizeCeiling;
        }
        if (Status appended = file.Append(buffer, count); !appended) {
            done.end = StreamEnd::kWriteFailed;
            done.failure = appended.reason();
            return done;
        }
        done.dataCount += count;
        if (done.end != StreamEnd::kEndOfSound) {
            return done;
        }
        if (stop.load()) {
            done.end = StreamEnd::kStopped;
            return done;
        }
        // Only while the count is below the limit: 0..999 while running.
        const int progress = std::min(ProgressOf(done.dataCount, limits.rangeBytes), 999);
        if (progress != shownProgress) {
            events.Progress(progress);
            shownProgress = progress;
        }
    }
}

// Whether the job was to replace a file that is still there and ended before the end of its
// sound or range: it then replaces nothing.
bool ReplacesBeforeItsEnd(const ConversionJob& job, StreamEnd end) {
    if (!job.replaceOutput || end == StreamEnd::kEndOfSound || end == StreamEnd::kLimit) {
        return false;
    }
    struct stat existing {};
    return ::lstat(job.output.c_str(), &existing) == 0;
}

// Gives the completed file a free name beside the output that says where its sound stops; that
// name, or the reason none could be given.
Result<std::string> CommitBesideOutput(WavOutput& file, const ConversionJob& job,
                                       const AudioStream& stream) {
    const WaveFormat format = stream.Format();
    const std::uint64_t block = format.nBlockAlign ? format.nBlockAlign : 1;
    const std::int64_t second = StopSecond(stream.StartTime(), stream.SampleIndexOf(job.start),
                                           file.CompletedDataSize() / block, format.nSamplesPerSec);
    const long nameMax = ::pathconf(FolderOfOutput(job.output).c_str(), _PC_NAME_MAX);
    for (int attempt = 1; attempt <= 100; ++attempt) {
        const std::string name = StoppedOutputName(
            job.output, second, attempt, nameMax > 0 ? static_cast<std::size_t>(nameMax) : 255);
        const Result<bool> given = file.CommitBeside(name);
        if (!given) {
            return given.error();
        }
        if (*given) {
            return name;
        }
    }
    return Error{OutputErrorText(EEXIST)};
}

// Completes the file over the whole frames on disk and gives it its name, or keeps nothing when
// no frame reached the disk; says how the job ended.
JobResult FinishOutput(WavOutput& file, const Streamed& streamed, const WaveFormat& format,
                       const AudioStream& stream, const ConversionJob& job) {
    StreamEnd end = streamed.end;
    std::string writeFailure = end == StreamEnd::kWriteFailed ? streamed.failure : std::string();
    const std::string& output = job.output;
    if (end != StreamEnd::kWriteFailed) {
        if (Status flushed = file.Flush(); !flushed) {
            end = StreamEnd::kWriteFailed;
            writeFailure = flushed.reason();
        }
    }
    const bool writeFailed = end == StreamEnd::kWriteFailed;
    const Status completed =
        file.Complete(format, job.choice.tags ? stream.Tags() : SourceTags{}, job.choice.rf64);
    if (writeFailed && (!completed || file.CompletedDataSize() == 0)) {
        // Nothing of the sound reached the disk: nothing is kept.
        return Failure(JobEnd::kCannotWriteOutput, output, writeFailure);
    }
    std::string keptAs;
    if (completed && ReplacesBeforeItsEnd(job, end)) {
        Result<std::string> beside = CommitBesideOutput(file, job, stream);
        if (!beside) {
            return Failure(JobEnd::kCannotWriteOutput, output, beside.reason());
        }
        keptAs = std::move(*beside);
    } else if (!completed) {
        return Failure(JobEnd::kCannotWriteOutput, output,
                       writeFailed ? writeFailure : completed.reason());
    } else if (Status committed = file.Commit(job.replaceOutput); !committed) {
        return Failure(JobEnd::kCannotWriteOutput, output,
                       writeFailed ? writeFailure : committed.reason());
    }
    JobResult result;
    if (writeFailed) {
        result = Failure(JobEnd::kCannotWriteOutput, output, writeFailure, true);
    } else if (end == StreamEnd::kReadFailed) {
        result = Failure(JobEnd::kCannotRead, job.input, streamed.failure, true);
    } else if (end == StreamEnd::kSizeCeiling) {
        result = {JobEnd::kReachedSizeLimit, Severity::kWarning, output, {}, false};
    }
    if (!keptAs.empty()) {
        result.keptAs = keptAs;
        result.oldFile = output;
    }
    result.clipped = stream.Clipped();
    result.rf64 = file.IsRf64();
    result.note = ClipText(result.clipped);
    if (result.rf64) {
        result.note += (result.note.empty() ? "" : "; ") + std::string(kRf64Words);
    }
    return result;
}

// The range in whole samples: from the first at or after the start mark up to the first at or
// after the end mark. Without an end mark the duration only measures the progress.
StreamLimits LimitsOf(const AudioStream& stream, const ConversionJob& job) {
    StreamLimits limits;
    limits.toEnd = !job.end.has_value();
    const MediaTime end = job.end.value_or(job.duration);
    limits.rangeBytes =
        BytesOfFrames(stream.OutputFrames(FramesBetween(stream.SampleIndexOf(job.start),
                                                        stream.SampleIndexOf(end))),
                      stream.Format().nBlockAlign);
    limits.ceiling = DataCeiling(job, stream.Format());
    return limits;
}

JobResult Extract(AudioStream& stream, const ConversionJob& job, const std::atomic<bool>& stop,
                  JobEvents& events) {
    const WaveFormat format = stream.Format();
    std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[kJobBufferSize]);
    if (!buffer) {
        return Failure(JobEnd::kCannotOpenOutput, job.output, "there is not enough memory");
    }

    // Output file, under its temporary name until it is complete.
    Result<std::unique_ptr<WavOutput>> created = WavOutput::Create(job.output);
    if (!created) {
        return Failure(JobEnd::kCannotOpenOutput, job.output, created.reason());
    }
    const std::unique_ptr<WavOutput> file = std::move(*created);
    const StreamLimits limits = LimitsOf(stream, job);
    // Sound that may outgrow what RIFF can state gets room for RF64's ds64 chunk up front.
    WaveFormat layout = format;
    layout.ds64Room = job.choice.rf64 && limits.rangeBytes >= kDs64RoomThreshold;
    const std::vector<std::uint8_t> header = WavHeaderBytes(layout);
    if (Status appended = file->Append(header.data(), header.size()); !appended) {
        return Failure(JobEnd::kCannotWriteOutput, job.output, appended.reason());
    }

    if (!limits.toEnd && limits.rangeBytes == 0) {
        return Failure(JobEnd::kCannotConvert, job.input, "the marked range holds no sound");
    }
    // The way to the start and the sound are both given up at a stop request.
    stream.SetStopFlag(&stop);
    // A failed move is reported below as any failure before the first sample.
    const Status moved = stream.Seek(job.start);
    const Streamed streamed = moved ? StreamSound(stream, buffer.get(), *file, stop, events, limits)
                                    : Streamed{StreamEnd::kReadFailed, 0, moved.reason()};
    stream.SetStopFlag(nullptr);

    // No sound at all is no file: the job says why and keeps nothing.
    if (streamed.dataCount == 0 && streamed.end != StreamEnd::kStopped &&
        streamed.end != StreamEnd::kWriteFailed) {
        std::string reason = streamed.end == StreamEnd::kReadFailed ? streamed.failure : "";
        if (reason.empty()) {
            reason = limits.toEnd && job.start <= 0 ? "it holds no sound"
                                                    : "the marked range holds no sound";
        }
        return Failure(JobEnd::kCannotConvert, job.input, reason);
    }
    return FinishOutput(*file, streamed, layout, stream, job);
}

}  // namespace

namespace {

// As Extract, after removing the leftovers of killed jobs from the output's folder, which the
// result names.
JobResult TidyAndExtract(AudioStream& stream, const ConversionJob& job,
                         const std::atomic<bool>& stop, JobEvents& events) {
    const auto now = static_cast<std::int64_t>(std::time(nullptr));
    std::vector<std::string> removed;
    for (const RemovedLeftover& leftover :
         RemoveLeftoverTemporaries(FolderOfOutput(job.output), now, kLeftoverAge)) {
        removed.push_back(leftover.path);
    }
    JobResult result = Extract(stream, job, stop, events);
    result.removedLeftovers = std::move(removed);
    return result;
}

}  // namespace

void ExtractAudioToWav(AudioStream& stream, const ConversionJob& job, const std::atomic<bool>& stop,
                       JobEvents& events) {
    events.Finished(TidyAndExtract(stream, job, stop, events));
}

void RunConversion(const ConversionJob& job, const std::atomic<bool>& stop, JobEvents& events) {
    Result<std::unique_ptr<AudioStream>> opened = AudioStream::Open(job.input, job.choice);
    if (!opened) {
        events.Finished(Failure(JobEnd::kCannotConvert, job.input, opened.reason()));
        return;
    }
    std::unique_ptr<AudioStream> stream = std::move(*opened);
    JobResult result = TidyAndExtract(*stream, job, stop, events);
    // The media file is let go before the caller hears of the end.
    stream.reset();
    events.Finished(result);
}

}  // namespace kestrova
