// SPDX-License-Identifier: GPL-2.0-or-later
#include "engine_input.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "convert/audio_stream.h"
#include "convert/conversion_job.h"
#include "convert/probe.h"
#include "convert/wav_header.h"

namespace kestrova::fuzz {
namespace {

// The most sound one input may make: enough for many buffers, small enough for fast runs.
constexpr std::uint64_t kMaxOutput = 2 * 1024 * 1024;

// A file in memory, reachable by a path as FFmpeg wants one.
class MemoryFile {
  public:
    // A failed memfd_create leaves -1 here, which ok() reports and the destructor skips.
    MemoryFile() : fd_(::memfd_create("kestrova-fuzz", MFD_CLOEXEC)) {}
    ~MemoryFile() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    // A copy would close the same descriptor a second time.
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    bool Fill(const std::uint8_t* data, std::size_t size) {
        std::size_t done = 0;
        while (done < size) {
            // A write may take only part of the bytes, so the loop goes on from where it stopped;
            // an error or a write of nothing gives up.
            const ssize_t n = ::write(fd_, data + done, size - done);
            if (n <= 0) {
                return false;
            }
            done += static_cast<std::size_t>(n);
        }
        return true;
    }
    bool ok() const { return fd_ >= 0; }
    // Opening this path gives a new descriptor with its own offset at 0, so readers start at the
    // first byte although Fill left `fd_` at the end.
    std::string Path() const { return "/proc/self/fd/" + std::to_string(fd_); }

  private:
    int fd_ = -1;
};

// Where the job writes: a file in a folder of this process's own, made at the first run.
std::string OutputPath() {
    static const std::string folder = [] {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/kestrova-fuzz-XXXXXX";
        // mkdtemp puts the real name into `pattern` in place. When it fails the folder stays empty
        // for the life of the process, and each run then ends before it tests anything.
        return ::mkdtemp(pattern.data()) ? pattern : std::string();
    }();
    return folder.empty() ? folder : folder + "/out.wav";
}

// The contents of the file at `path`, which is removed; nullopt when there is none.
std::optional<std::vector<std::uint8_t>> TakeFile(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[65536];
    std::size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    std::fclose(file);
    // A file left here would pass for the output of the next run, which uses the same path.
    std::remove(path.c_str());
    return bytes;
}

// What steers one run, read from the input's last four bytes.
struct Steering {
    std::uint8_t start = 0;      // start mark, in 1/8 s
    std::uint8_t length = 0;     // 0: to the end of the stream, else the range in 1/8 s
    std::uint8_t stopAfter = 0;  // 0: never, else a stop after this many buffers
    std::uint8_t capacity = 0;   // buffer size asked of the stream in the direct reads
};

Steering SteeringOf(const std::uint8_t* data, std::size_t size) {
    // Too short to steer: all zeros, which means from the start to the end of the stream, no stop,
    // and direct reads into a one-byte buffer.
    if (size < 4) {
        return {};
    }
    // These four bytes also stay in the media file, as Fill writes the whole input.
    const std::uint8_t* t = data + size - 4;
    return {t[0], t[1], t[2], t[3]};
}

// Plays the job's listener: it asks for a stop from inside a progress call and keeps each result,
// so that a job reporting twice or not at all is noticed.
class FuzzEvents : public JobEvents {
  public:
    int stopAfter = 0;
    int progressCalls = 0;
    std::atomic<bool> stop{false};
    std::vector<JobResult> results;

    void Progress(int) override {
        // Calls are counted only when a stop is wanted; with `stopAfter` 3 the third call sets the
        // flag.
        if (stopAfter > 0 && ++progressCalls == stopAfter) {
            stop.store(true);
        }
    }
    void Finished(const JobResult& result) override { results.push_back(result); }
};

std::uint32_t Le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    // The caller makes sure that four bytes are there. The last one is made unsigned before the
    // shift, as its top bit would otherwise land in the sign of an int.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// What is wrong with a WAV file the job reports complete; empty when nothing is.
std::string WavFileProblem(const std::vector<std::uint8_t>& file, const WaveFormat& format) {
    const std::size_t headerSize = WavHeaderSize(format);
    if (file.size() < headerSize) {
        return "completed file shorter than its header";
    }
    // The data, then the chunks that may follow it (the tags), each padded to an even size.
    const std::uint64_t data = Le32(file, static_cast<std::size_t>(DataSizeOffset(format)));
    std::uint64_t at = headerSize + data + (data & 1);
    // Data that ends the file may go without its pad byte: 5 bytes of data end at header + 5,
    // while `at` stands at header + 6.
    if (headerSize + data == file.size()) {
        at = file.size();
    }
    // Hops from chunk to chunk by their stated sizes. A size that is wrong leaves `at` past the
    // end or a few bytes short of it, and the check after the loop catches both. `at` has 64 bits,
    // so a huge size cannot wrap it.
    while (at + 8 <= file.size()) {
        const std::uint64_t chunk = Le32(file, static_cast<std::size_t>(at + 4));
        at += 8 + chunk + (chunk & 1);
    }
    // The RIFF size at offset 4 leaves out the eight bytes of the id and the size itself.
    if (at != file.size() || Le32(file, 4) != file.size() - 8) {
        return "header sizes disagree with the file's length";
    }
    const auto fmt = FormatBytes(format);
    if (!std::equal(fmt.begin(), fmt.end(), file.begin() + kFormatOffset)) {
        return "header format differs from the stream's";
    }
    // Zero is tested first because the remainder would divide by it.
    if (format.nBlockAlign == 0 || data % format.nBlockAlign != 0) {
        return "data of part frames";
    }
    if (data > kMaxOutput) {
        return "more data than the size ceiling";
    }
    return {};
}

// The stream read directly: a seek, then updates into a buffer of an odd size.
std::string ReadDirectly(const std::string& path, MediaTime position, std::size_t capacity) {
    Result<std::unique_ptr<AudioStream>> opened = AudioStream::Open(path);
    if (!opened) {
        return {};
    }
    const std::unique_ptr<AudioStream> stream = std::move(*opened);
    const WaveFormat format = stream->Format();
    if (format.nBlockAlign == 0 || format.nChannels == 0 || format.nSamplesPerSec == 0) {
        return "opened stream without a format";
    }
    const Status sought = stream->Seek(position);
    if (!sought && sought.reason().empty()) {
        return "a failed seek without a reason";
    }
    std::vector<std::uint8_t> buffer(capacity);
    std::uint64_t total = 0;
    // Ends even on a stream without an end: an update that gives 0 bytes is reported below, so
    // `total` grows on each pass.
    while (total < kMaxOutput) {
        const Result<Delivered> delivered = stream->Update(buffer.data(), buffer.size());
        // After a failed seek the position is unknown, so each update must fail; even a plain end
        // of stream would be wrong.
        if (!sought && delivered) {
            return "sound or an end after a failed seek";
        }
        if (!delivered) {
            // The reason may be missing only when the buffer cannot hold one frame.
            if (capacity >= format.nBlockAlign && delivered.reason().empty()) {
                return "a failed update without a reason";
            }
            break;
        }
        if (delivered->ended) {
            if (delivered->bytes != 0) {
                return "bytes handed out with the end";
            }
            break;
        }
        if (capacity < format.nBlockAlign) {
            return "update succeeded into a buffer smaller than a frame";
        }
        const std::size_t count = delivered->bytes;
        // Whole frames only: with frames of 4 bytes and a buffer of 38, 36 bytes are fine and 38
        // are not.
        if (count == 0 || count > capacity || count % format.nBlockAlign != 0) {
            return "update gave " + std::to_string(count) + " bytes for a buffer of " +
                   std::to_string(capacity);
        }
        total += count;
    }
    return {};
}

}  // namespace

std::string RunEngineInput(const std::uint8_t* data, std::size_t size) {
    MemoryFile media;
    const std::string output = OutputPath();
    // A setup that fails says nothing about the engine, so it is not reported as a problem.
    if (!media.ok() || output.empty() || !media.Fill(data, size)) {
        return {};
    }
    const Steering steer = SteeringOf(data, size);

    const std::optional<MediaTime> duration = ProbeDuration(media.Path());
    if (duration && *duration < 0) {
        return "negative duration";
    }

    Result<std::unique_ptr<AudioStream>> opened = AudioStream::Open(media.Path());
    if (!opened) {
        return {};
    }
    std::unique_ptr<AudioStream> stream = std::move(*opened);
    const WaveFormat format = stream->Format();
    const MediaTime eighth = kUnitsPerSecond / 8;
    // Marks count from the stream's own start time, which need not be 0: a start byte of 12 means
    // 1.5 s after it.
    const MediaTime start = stream->StartTime() + steer.start * eighth;
    ConversionJob job;
    job.input = media.Path();
    job.output = output;
    job.start = start;
    if (steer.length != 0) {
        job.end = start + steer.length * eighth;
    }
    // -1 stands for a duration the probe could not tell.
    job.duration = duration.value_or(-1);
    job.maxDataSize = kMaxOutput;
    job.replaceOutput = true;
    FuzzEvents events;
    events.stopAfter = steer.stopAfter;
    // `events.stop` is the flag the job watches, and Progress sets it from within this call.
    ExtractAudioToWav(*stream, job, events.stop, events);
    stream.reset();
    // Taken before the checks, so that a return from any of them leaves no file behind.
    const std::optional<std::vector<std::uint8_t>> written = TakeFile(output);
    if (events.results.size() != 1) {
        return "the job told " + std::to_string(events.results.size()) + " results";
    }
    const JobResult& result = events.results[0];
    const bool failed = result.severity == Severity::kError;
    // Reaching the size limit counts as success; any other end but completion must carry the error
    // severity, and these two must not.
    const bool failure =
        result.end != JobEnd::kCompleted && result.end != JobEnd::kReachedSizeLimit;
    if (failed != failure) {
        return "result \"" + MessageText(result) + "\" of the wrong severity";
    }
    if (!failed && !written) {
        return "completed job left no file";
    }
    if (failed && result.file.empty()) {
        return "failed job did not name its file";
    }
    // A failed job may leave a file too, and that file must be just as well formed.
    if (written) {
        std::string problem = WavFileProblem(*written, format);
        if (!problem.empty()) {
            return problem;
        }
    }
    // Sizes run from 1 to 9436 bytes in steps of 37, so many of them are no multiple of the frame
    // size.
    return ReadDirectly(media.Path(), start, 1 + steer.capacity * 37u);
}

}  // namespace kestrova::fuzz
