// SPDX-License-Identifier: GPL-2.0-or-later
#include "convert/wav_header.h"

namespace kestrova {
namespace {

void PutLe16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

void PutLe32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

bool WriteAt(ByteSink& sink, long offset, const std::uint8_t* data, std::size_t size) {
    return sink.SeekTo(offset) && sink.Write(data, size) == size;
}

}  // namespace

WaveFormat PcmFormat(std::uint32_t rate, std::uint16_t channels, std::uint16_t bits) {
    WaveFormat f;
    f.wFormatTag = 1;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.wBitsPerSample = bits;
    f.nBlockAlign = static_cast<std::uint16_t>(channels * (bits / 8));
    f.nAvgBytesPerSec = rate * f.nBlockAlign;
    f.cbSize = 0;
    return f;
}

std::array<std::uint8_t, 16> FormatBytes(const WaveFormat& format) {
    std::array<std::uint8_t, 16> b{};
    PutLe16(&b[0], format.wFormatTag);
    PutLe16(&b[2], format.nChannels);
    PutLe32(&b[4], format.nSamplesPerSec);
    PutLe32(&b[8], format.nAvgBytesPerSec);
    PutLe16(&b[12], format.nBlockAlign);
    PutLe16(&b[14], format.wBitsPerSample);
    return b;
}

CompletionResult CompleteWavHeader(ByteSink& sink, std::uint32_t dataSize,
                                   const WaveFormat& format) {
    std::uint8_t size[4];
    PutLe32(size, dataSize);
    if (!WriteAt(sink, kDataSizeOffset, size, sizeof size)) {
        return CompletionResult::kDataSizeFailed;
    }
    PutLe32(size, dataSize + kRiffSizeOverData);
    if (!WriteAt(sink, kRiffSizeOffset, size, sizeof size)) {
        return CompletionResult::kRiffSizeFailed;
    }
    const auto fmt = FormatBytes(format);
    if (!WriteAt(sink, kFormatOffset, fmt.data(), fmt.size())) {
        return CompletionResult::kFormatFailed;
    }
    return CompletionResult::kComplete;
}

}  // namespace kestrova
