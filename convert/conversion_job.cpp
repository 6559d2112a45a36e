// SPDX-License-Identifier: GPL-2.0-or-later
#include "conversion_job.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "wav_header.h"

namespace kestrova {
namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Large writes keep the system calls few; the buffer lives as long as the file is open.
constexpr std::size_t kFileBufferSize = 1024 * 1024;

class FileSink : public ByteSink {
  public:
    explicit FileSink(std::FILE* file) : file_(file) {}
    bool SeekTo(long offset) override { return std::fseek(file_, offset, SEEK_SET) == 0; }
    std::size_t Write(const void* data, std::size_t size) override {
        return std::fwrite(data, 1, size, file_);
    }

  private:
    std::FILE* file_ = nullptr;
};

std::string WithPath(const char* format, const std::string& path) {
    const int n = std::snprintf(nullptr, 0, format, path.c_str());
    std::string text(static_cast<std::size_t>(n), '\0');
    std::snprintf(text.data(), text.size() + 1, format, path.c_str());
    return text;
}

// Closes the output and tells whether everything written really reached the file.
bool CloseOutput(FilePtr& file) {
    return std::fclose(file.release()) == 0;
}

// The largest whole-frame byte count that keeps the file describable.
std::uint64_t DataCeiling(const ExtractOptions& options, std::uint16_t blockAlign) {
    const std::uint64_t block = blockAlign ? blockAlign : 1;
    return options.maxDataSize / block * block;
}

}  // namespace

std::int64_t ByteLimit(MediaTime start, MediaTime end, std::uint32_t avgBytesPerSec) {
    const double seconds = static_cast<double>(end - start) * 1e-7;
    return static_cast<std::int64_t>(seconds * static_cast<double>(avgBytesPerSec));
}

int ProgressOf(std::uint64_t written, std::int64_t limit) {
    if (limit <= 0) {
        return 1000;
    }
    const int p =
        static_cast<int>(static_cast<double>(written) / static_cast<double>(limit) * 1000.0);
    return p > 1000 ? 1000 : p;
}

Result OpenAudioStream(const std::string& path, std::unique_ptr<AudioStream>& stream) {
    return AudioStream::Open(path, stream);
}

int ExtractAudioToWav(AudioStream& stream, ConversionHost& host, const ExtractOptions& options) {
    // Set-up: nothing touches the output file before this succeeds.
    const WaveFormat format = stream.Format();
    std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[kJobBufferSize]);
    if (!buffer) {
        return E_OUTOFMEMORY;
    }

    // Output file.
    std::unique_ptr<char[]> fileBuffer(new (std::nothrow) char[kFileBufferSize]);
    const std::string output = host.OutputPath();
    FilePtr file(std::fopen(output.c_str(), "wb"));
    if (!file) {
        host.ShowMessage(WithPath("Can not open %s", output), "Error");
        return kExtractFileFailed;
    }
    if (fileBuffer) {
        std::setvbuf(file.get(), fileBuffer.get(), _IOFBF, kFileBufferSize);
    }
    const auto reportWriteFailure = [&] {
        std::fclose(file.release());
        host.ShowMessage(WithPath("Can not write %s", output), "Error");
        return kExtractFileFailed;
    };
    if (std::fwrite(kWavHeaderTemplate.data(), kWavHeaderSize, 1, file.get()) != 1) {
        return reportWriteFailure();
    }

    // Start position and byte limit.
    const CutMarks marks = host.Marks();
    std::uint64_t dataCount = 0;
    stream.Seek(marks.start);
    const std::int64_t limit = ByteLimit(marks.start, marks.end, format.nAvgBytesPerSec);
    const bool toEndOfStream = marks.end == marks.duration;
    const std::uint64_t ceiling = DataCeiling(options, format.nBlockAlign);
    bool sizeLimitReached = false;
    int shownProgress = -1;

    // Streaming loop.
    std::atomic<int>& idle = host.IdleWord();
    for (;;) {
        std::size_t count = 0;
        const Result r = stream.Update(buffer.get(), kJobBufferSize, count);
        if (Failed(r) || r == MS_S_ENDOFSTREAM) {
            break;
        }
        if (dataCount + count > ceiling) {
            count = static_cast<std::size_t>(ceiling - dataCount);
            sizeLimitReached = true;
        }
        if (std::fwrite(buffer.get(), 1, count, file.get()) != count) {
            return reportWriteFailure();
        }
        dataCount += count;
        if (sizeLimitReached) {
            break;
        }
        if (!toEndOfStream && static_cast<std::int64_t>(dataCount) >= limit) {
            break;
        }
        if (idle.load() == 1) {
            break;
        }
        // Only while the count is below the limit: 0..999 while running.
        const int progress = std::min(ProgressOf(dataCount, limit), 999);
        if (progress != shownProgress) {
            host.SetProgress(progress);
            shownProgress = progress;
        }
    }

    // Completion.
    FileSink sink(file.get());
    if (CompleteWavHeader(sink, static_cast<std::uint32_t>(dataCount), format) !=
        CompletionResult::kComplete) {
        return reportWriteFailure();
    }
    if (!CloseOutput(file)) {
        host.ShowMessage(WithPath("Can not write %s", output), "Error");
        return kExtractFileFailed;
    }
    if (sizeLimitReached) {
        host.ShowMessage(WithPath("%s has reached the largest size a WAV file can hold (4 GB). "
                                  "The sound up to that point has been saved; the rest was not "
                                  "converted.",
                                  output),
                         "Warning");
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
    if (!Failed(OpenAudioStream(mediaPath, stream))) {
        ExtractAudioToWav(*stream, host, options);
        stream.reset();
    }
    host.SetProgress(0);
    idle.store(1);
    host.SetCaption("Convert");
}

}  // namespace kestrova
