// SPDX-License-Identifier: GPL-2.0-or-later
#include "convert/rf64.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace kestrova {
namespace {

// Finishes a WAV whose sound outgrew 32-bit sizes and shifts bytes within an open file. NeedsRf64
// makes the decision, and CompleteRf64Header then patches the header already in the sink, field by
// field through WriteAt. MoveForward works apart from that, on a file descriptor, pairing
// ReadWhole and WriteWhole block by block.
constexpr std::uint32_t kUnknownSize = 0xFFFFFFFF;
constexpr std::size_t kMoveBlock = 4 * 1024 * 1024;

// The width of T decides how many bytes are written, so the type of each argument must match its
// field: a std::uint64_t fills eight bytes, a std::uint32_t four.
template <typename T>
void PutLe(std::uint8_t* p, T v) {
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

bool WriteAt(ByteSink& sink, long offset, const std::uint8_t* data, std::size_t size) {
    return sink.SeekTo(offset) && sink.Write(data, size) == size;
}

// Loops because pread may return fewer bytes than asked.
bool ReadWhole(int fd, std::uint8_t* data, std::size_t size, std::uint64_t at) {
    while (size > 0) {
        const ssize_t n = ::pread(fd, data, size, static_cast<off_t>(at));
        if (n <= 0) {
            if (n < 0 && errno == EINTR) {
                continue;
            }
            // End of file is not an error to pread and leaves errno unset, so EIO is put there for
            // callers that report errno.
            if (n == 0) {
                errno = EIO;
            }
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
        at += static_cast<std::uint64_t>(n);
    }
    return true;
}

bool WriteWhole(int fd, const std::uint8_t* data, std::size_t size, std::uint64_t at) {
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size, static_cast<off_t>(at));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
        at += static_cast<std::uint64_t>(n);
    }
    return true;
}

}  // namespace

// For 16-bit stereo with room for ds64 the header adds 72, so 4294967223 bytes of data without a
// trailer still fit and one more does not.
bool NeedsRf64(const WaveFormat& format, std::uint64_t dataSize, std::uint64_t trailerSize) {
    return dataSize + trailerSize + RiffSizeOverData(format) > kUnknownSize;
}

// Needs format.ds64Room: the 48 bytes written at offset 0 cover the JUNK chunk, and without that
// chunk they would overwrite the format and what follows it.
CompletionResult CompleteRf64Header(ByteSink& sink, std::uint64_t dataSize,
                                    const WaveFormat& format, std::uint64_t trailerSize) {
    std::uint8_t size[4];
    PutLe(size, kUnknownSize);
    if (!WriteAt(sink, DataSizeOffset(format), size, sizeof size)) {
        return CompletionResult::kDataSizeFailed;
    }
    // "RF64" 0xFFFFFFFF "WAVE" "ds64" 28: RIFF size, data size, sample count, no table.
    std::uint8_t head[12 + kDs64ChunkSize] = {'R', 'F', '6', '4', 0,   0,   0,   0,
                                              'W', 'A', 'V', 'E', 'd', 's', '6', '4'};
    PutLe(&head[4], kUnknownSize);
    PutLe(&head[16], static_cast<std::uint32_t>(kDs64ChunkSize - 8));
    // These three values stay 64 bits wide so that PutLe fills the eight-byte fields of ds64.
    const std::uint64_t riffSize = WavHeaderSize(format) - 8 + dataSize + trailerSize;
    const std::uint16_t block = format.nBlockAlign ? format.nBlockAlign : 1;
    PutLe(&head[20], riffSize);
    PutLe(&head[28], dataSize);
    PutLe(&head[36], dataSize / block);
    PutLe(&head[44], std::uint32_t{0});
    if (!WriteAt(sink, 0, head, sizeof head)) {
        return CompletionResult::kRiffSizeFailed;
    }
    const auto fmt = FormatBytes(format);
    if (!WriteAt(sink, FormatOffset(format), fmt.data(), fmt.size())) {
        return CompletionResult::kFormatFailed;
    }
    // `size` still holds 0xFFFFFFFF from the data size; the real count is in ds64.
    if (IsFloatFormat(format) && !WriteAt(sink, FactOffset(format), size, sizeof size)) {
        return CompletionResult::kFactFailed;
    }
    return CompletionResult::kComplete;
}

// With 10 MiB to move, the blocks start at 6 MiB, 2 MiB and 0 past `from`, the last one being 2
// MiB long. A failure midway leaves the tail moved and the rest in its old place.
bool MoveForward(int fd, std::uint64_t from, std::uint64_t bytes, std::uint64_t by) {
    std::vector<std::uint8_t> block(kMoveBlock);
    std::uint64_t left = bytes;
    while (left > 0) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, kMoveBlock));
        left -= n;
        if (!ReadWhole(fd, block.data(), n, from + left) ||
            !WriteWhole(fd, block.data(), n, from + left + by)) {
            return false;
        }
    }
    return true;
}

}  // namespace kestrova
