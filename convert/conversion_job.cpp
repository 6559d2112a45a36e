// SPDX-License-Identifier: GPL-2.0-or-later
#include "conversion_job.h"

#include <algorithm>
#include <limits>
#include <new>

#include "wav_header.h"
#include "wav_output.h"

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
    const bool toEndOfStream = marks.end == marks.duration;
    const std::int64_t firstSample = stream.SampleIndexOf(marks.start);
    const std::uint64_t rangeBytes = BytesOfFrames(
        FramesBetween(firstSample, stream.SampleIndexOf(marks.end)), format.nBlockAlign);
    const std::string media = host.MediaPath();
    if (!toEndOfStream && rangeBytes == 0) {
        host.ShowMessage("Can not convert " + media, "the marked range holds no sound", "Error");
        return kExtractFileFailed;
    }
    stream.Seek(marks.start);
    const std::uint64_t ceiling = DataCeiling(options, format.nBlockAlign);

    // Streaming loop.
    std::atomic<int>& idle = host.IdleWord();
    std::uint64_t dataCount = 0;
    int shownProgress = -1;
    StreamEnd end = StreamEnd::kEndOfSound;
    for (;;) {
        std::size_t count = 0;
        const Result r = stream.Update(buffer.get(), kJobBufferSize, count);
        if (r == MS_S_ENDOFSTREAM) {
            break;
        }
        if (Failed(r)) {
            end = StreamEnd::kReadFailed;
            break;
        }
        // Buffers hold whole frames, and both limits are whole frames: a cut keeps them whole.
        if (!toEndOfStream && dataCount + count >= rangeBytes) {
            count = static_cast<std::size_t>(rangeBytes - dataCount);
            end = StreamEnd::kLimit;
        }
        if (dataCount + count > ceiling) {
            count = static_cast<std::size_t>(ceiling - dataCount);
            end = StreamEnd::kSizeCeiling;
        }
        if (!file->Append(buffer.get(), count)) {
            end = StreamEnd::kWriteFailed;
            break;
        }
        dataCount += count;
        if (end != StreamEnd::kEndOfSound) {
            break;
        }
        if (idle.load() == 1) {
            end = StreamEnd::kStopped;
            break;
        }
        // Only while the count is below the limit: 0..999 while running.
        const int progress = std::min(ProgressOf(dataCount, rangeBytes), 999);
        if (progress != shownProgress) {
            host.SetProgress(progress);
            shownProgress = progress;
        }
    }

    // No sound at all is no file: the job says why and keeps nothing.
    if (dataCount == 0 && end != StreamEnd::kStopped && end != StreamEnd::kWriteFailed) {
        std::string reason = stream.FailureText();
        if (reason.empty()) {
            reason = toEndOfStream && marks.start <= 0 ? "it holds no sound"
                                                       : "the marked range holds no sound";
        }
        host.ShowMessage("Can not convert " + media, reason, "Error");
        return kExtractFileFailed;
    }

    // Completion: the header states the whole frames on disk, then the file takes its name.
    if (end != StreamEnd::kWriteFailed && !file->Flush()) {
        end = StreamEnd::kWriteFailed;
    }
    const bool writeFailed = end == StreamEnd::kWriteFailed;
    const std::string writeFailure = file->FailureText();
    const bool completed = file->Complete(format);
    if (writeFailed && (!completed || file->CompletedDataSize() == 0)) {
        // Nothing of the sound reached the disk: nothing is kept.
        host.ShowMessage("Can not write " + output, writeFailure, "Error");
        return kExtractFileFailed;
    }
    if (!completed || !file->Commit(options.replaceOutput)) {
        host.ShowMessage("Can not write " + output,
                         writeFailed ? writeFailure : file->FailureText(), "Error");
        return kExtractFileFailed;
    }
    if (writeFailed) {
        host.ShowMessage("Can not write " + output, writeFailure + kKeptNote, "Error");
        return kExtractFileFailed;
    }
    if (end == StreamEnd::kReadFailed) {
        host.ShowMessage("Can not read " + media, stream.FailureText() + kKeptNote, "Error");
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
