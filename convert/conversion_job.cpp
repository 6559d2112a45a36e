// SPDX-License-Identifier: GPL-2.0-or-later
#include "convert/conversion_job.h"

#include <algorithm>
#include <limits>
#include <new>

#include "convert/wav_header.h"
#include "convert/wav_output.h"

namespace kestrova {
namespace {

// Said after a failure when the sound written before it stays in the file.
constexpr const char* kKeptNote = "; the sound converted before it has been saved";

// The largest whole-frame byte count that keeps the file describable.
std::uint64_t DataCeiling(const ExtractOptions& options, std::uint16_t blockAlign) {
    const std::uint64_t block = blockAlign ? blockAlign : 1;
    return options.maxDataSize / block * block;
}

// How one run of the streaming loop ended.
enum class StreamEnd { kEndOfSound, kLimit, kStopped, kSizeCeiling, kReadFailed, kWriteFailed };

}  // namespace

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

Result OpenAudioStream(const std::string& path, std::unique_ptr<AudioStream>& stream,
                       std::string* why) {
    return AudioStream::Open(path, stream, why);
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
};

// Moves the sound from the stream to the file, buffer after buffer, until the end of the sound,
// the end of the range, the size ceiling, a stop request or a failure; reports the progress.
Streamed StreamSound(AudioStream& stream, std::uint8_t* buffer, WavOutput& file,
                     ConversionHost& host, const StreamLimits& limits) {
    std::atomic<int>& idle = host.IdleWord();
    Streamed done;
    int shownProgress = -1;
    for (;;) {
        std::size_t count = 0;
        const Result r = stream.Update(buffer, kJobBufferSize, count);
        if (r == MS_S_ENDOFSTREAM) {
            return done;
        }
        if (Failed(r)) {
            done.end = StreamEnd::kReadFailed;
            return done;
        }
        // Buffers hold whole frames, and both limits are whole frames: a cut keeps them whole.
        if (!limits.toEnd && done.dataCount + count >= limits.rangeBytes) {
            count = static_cast<std::size_t>(limits.rangeBytes - done.dataCount);
            done.end = StreamEnd::kLimit;
        }
        if (done.dataCount + count > limits.ceiling) {
            count = static_cast<std::size_t>(limits.ceiling - done.dataCount);
            done.end = StreamEnd::kSizeCeiling;
        }
        if (!file.Append(buffer, count)) {
            done.end = StreamEnd::kWriteFailed;
            return done;
        }
        done.dataCount += count;
        if (done.end != StreamEnd::kEndOfSound) {
            return done;
        }
        if (idle.load() == 1) {
            done.end = StreamEnd::kStopped;
            return done;
        }
        // Only while the count is below the limit: 0..999 while running.
        const int progress = std::min(ProgressOf(done.dataCount, limits.rangeBytes), 999);
        if (progress != shownProgress) {
            host.SetProgress(progress);
            shownProgress = progress;
        }
    }
}

// The two files of a job, as the host named them when the job read them.
struct JobFiles {
    std::string media;
    std::string output;
};

// Completes the file over the whole frames on disk and gives it its name, or keeps nothing when
// no frame reached the disk; tells the host how the job ended.
int FinishOutput(WavOutput& file, StreamEnd end, const WaveFormat& format,
                 const AudioStream& stream, const JobFiles& names, ConversionHost& host,
                 const ExtractOptions& options) {
    const std::string& output = names.output;
    if (end != StreamEnd::kWriteFailed && !file.Flush()) {
        end = StreamEnd::kWriteFailed;
    }
    const bool writeFailed = end == StreamEnd::kWriteFailed;
    const std::string writeFailure = file.FailureText();
    const bool completed = file.Complete(format);
    if (writeFailed && (!completed || file.CompletedDataSize() == 0)) {
        // Nothing of the sound reached the disk: nothing is kept.
        host.ShowMessage("Can not write " + output, writeFailure, "Error");
        return kExtractFileFailed;
    }
    if (!completed || !file.Commit(options.replaceOutput)) {
        host.ShowMessage("Can not write " + output, writeFailed ? writeFailure : file.FailureText(),
                         "Error");
        return kExtractFileFailed;
    }
    if (writeFailed) {
        host.ShowMessage("Can not write " + output, writeFailure + kKeptNote, "Error");
        return kExtractFileFailed;
    }
    if (end == StreamEnd::kReadFailed) {
        host.ShowMessage("Can not read " + names.media, stream.FailureText() + kKeptNote, "Error");
        return kExtractFileFailed;
    }
    if (end == StreamEnd::kSizeCeiling) {
        host.ShowMessage(output +
                             " has reached the largest size a WAV file can hold (4 GB). "
                             "The sound up to that point has been saved; the rest was not "
                             "converted.",
                         "", "Warning");
    }
    return kExtractCompleted;
}

}  // namespace

int ExtractAudioToWav(AudioStream& stream, ConversionHost& host, const ExtractOptions& options) {
    const WaveFormat format = stream.Format();
    std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[kJobBufferSize]);
    const std::string output = host.OutputPath();
    if (!buffer) {
        host.ShowMessage("Can not open " + output, "there is not enough memory", "Error");
        return kExtractFileFailed;
    }

    // Output file, under its temporary name until it is complete.
    std::string why;
    std::unique_ptr<WavOutput> file = WavOutput::Create(output, why);
    if (!file) {
        host.ShowMessage("Can not open " + output, why, "Error");
        return kExtractFileFailed;
    }
    file->Append(kWavHeaderTemplate.data(), kWavHeaderSize);

    // The range in whole samples: from the first at or after the start mark up to the first at
    // or after the end mark. An end mark equal to the duration means the end of the stream.
    const CutMarks marks = host.Marks();
    StreamLimits limits;
    limits.toEnd = marks.end == marks.duration;
    limits.rangeBytes = BytesOfFrames(
        FramesBetween(stream.SampleIndexOf(marks.start), stream.SampleIndexOf(marks.end)),
        format.nBlockAlign);
    limits.ceiling = DataCeiling(options, format.nBlockAlign);
    const std::string media = host.MediaPath();
    if (!limits.toEnd && limits.rangeBytes == 0) {
        host.ShowMessage("Can not convert " + media, "the marked range holds no sound", "Error");
        return kExtractFileFailed;
    }
    stream.Seek(marks.start);

    const Streamed streamed = StreamSound(stream, buffer.get(), *file, host, limits);

    // No sound at all is no file: the job says why and keeps nothing.
    if (streamed.dataCount == 0 && streamed.end != StreamEnd::kStopped &&
        streamed.end != StreamEnd::kWriteFailed) {
        std::string reason = stream.FailureText();
        if (reason.empty()) {
            reason = limits.toEnd && marks.start <= 0 ? "it holds no sound"
                                                      : "the marked range holds no sound";
        }
        host.ShowMessage("Can not convert " + media, reason, "Error");
        return kExtractFileFailed;
    }
    return FinishOutput(*file, streamed.end, format, stream, {media, output}, host, options);
}

void RunConversion(ConversionHost& host, const ExtractOptions& options) {
    std::atomic<int>& idle = host.IdleWord();
    int expected = 1;
    if (idle.compare_exchange_strong(expected, 0)) {
        host.SetCaption("Stop");
    }
    const std::string mediaPath = host.MediaPath();
    std::unique_ptr<AudioStream> stream;
    std::string why;
    if (Failed(OpenAudioStream(mediaPath, stream, &why))) {
        host.ShowMessage("Can not convert " + mediaPath, why, "Error");
    } else {
        ExtractAudioToWav(*stream, host, options);
        stream.reset();
    }
    host.SetProgress(0);
    idle.store(1);
    host.SetCaption("Convert");
}

}  // namespace kestrova
