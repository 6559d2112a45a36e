// SPDX-License-Identifier: GPL-2.0-or-later
#include "convert/wav_header.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace kestrova {
namespace {

// A header in memory whose writes can be made to fail from a chosen offset on.
class MemorySink : public ByteSink {
  public:
    MemorySink() : bytes(kWavHeaderTemplate.begin(), kWavHeaderTemplate.end()) {}
    std::vector<std::uint8_t> bytes;
    long failAt = -1;  // writes at this offset write nothing

    bool SeekTo(long offset) override {
        position_ = offset;
        return true;
    }
    std::size_t Write(const void* data, std::size_t size) override {
        if (position_ == failAt) {
            return 0;
        }
        if (bytes.size() < static_cast<std::size_t>(position_) + size) {
            bytes.resize(static_cast<std::size_t>(position_) + size);
        }
        std::memcpy(bytes.data() + position_, data, size);
        position_ += static_cast<long>(size);
        return size;
    }

  private:
    long position_ = 0;
};

std::uint32_t Le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
std::uint16_t Le16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

TEST(WavHeader, TemplateDescribesAnEmptyStereoCdFile) {
    const std::vector<std::uint8_t> t(kWavHeaderTemplate.begin(), kWavHeaderTemplate.end());
    EXPECT_EQ(0, std::memcmp(t.data(), "RIFF", 4));
    EXPECT_EQ(0, std::memcmp(t.data() + 8, "WAVEfmt ", 8));
    EXPECT_EQ(0, std::memcmp(t.data() + 36, "data", 4));
    EXPECT_EQ(16u, Le32(t, 16));
    EXPECT_EQ(FormatBytes(PcmFormat(44100, 2, 16)),
              (std::array<std::uint8_t, 16>{0x01, 0x00, 0x02, 0x00, 0x44, 0xAC, 0x00, 0x00, 0x10,
                                            0xB1, 0x02, 0x00, 0x04, 0x00, 0x10, 0x00}));
    EXPECT_EQ(0u, Le32(t, 4));
    EXPECT_EQ(0u, Le32(t, 40));
}

struct CompletionCase {
    const char* name;
    WaveFormat format;
    std::uint32_t dataSize;
    std::vector<std::uint32_t> expectFormat;  // tag, channels, rate, bytes/s, block, bits
};

TEST(WavHeader, CompletionPatchesSizesAndFormat) {
    const CompletionCase cases[] = {
        {"cd stereo", PcmFormat(44100, 2, 16), 176400, {1, 2, 44100, 176400, 4, 16}},
        {"8-bit mono", PcmFormat(22050, 1, 8), 22050, {1, 1, 22050, 22050, 1, 8}},
        {"odd size, no pad", PcmFormat(22050, 1, 8), 1001, {1, 1, 22050, 22050, 1, 8}},
        {"no data", PcmFormat(44100, 2, 16), 0, {1, 2, 44100, 176400, 4, 16}},
        {"24-bit 6 channels", PcmFormat(48000, 6, 24), 18, {1, 6, 48000, 864000, 18, 24}},
        {"largest size", PcmFormat(44100, 2, 16), 0xFFFFFFFFu - 36, {1, 2, 44100, 176400, 4, 16}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemorySink sink;
        ASSERT_EQ(CompletionResult::kComplete, CompleteWavHeader(sink, c.dataSize, c.format));
        ASSERT_EQ(kWavHeaderSize, sink.bytes.size());  // nothing written past the header
        EXPECT_EQ(c.dataSize, Le32(sink.bytes, 40));
        EXPECT_EQ(c.dataSize + 36, Le32(sink.bytes, 4));
        const std::vector<std::uint32_t> got = {Le16(sink.bytes, 20), Le16(sink.bytes, 22),
                                                Le32(sink.bytes, 24), Le32(sink.bytes, 28),
                                                Le16(sink.bytes, 32), Le16(sink.bytes, 34)};
        EXPECT_EQ(c.expectFormat, got);
    }
}

TEST(WavHeader, FailedPatchLeavesTheLaterFieldsAsTheTemplateHasThem) {
    const WaveFormat mono = PcmFormat(22050, 1, 16);
    struct Case {
        long failAt;
        CompletionResult result;
        std::uint32_t riff, data;
        bool formatPatched;
    } cases[] = {
        {40, CompletionResult::kDataSizeFailed, 0, 0, false},
        {4, CompletionResult::kRiffSizeFailed, 0, 1000, false},
        {20, CompletionResult::kFormatFailed, 1036, 1000, false},
        {-1, CompletionResult::kComplete, 1036, 1000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failAt);
        MemorySink sink;
        sink.failAt = c.failAt;
        EXPECT_EQ(c.result, CompleteWavHeader(sink, 1000, mono));
        EXPECT_EQ(c.riff, Le32(sink.bytes, 4));
        EXPECT_EQ(c.data, Le32(sink.bytes, 40));
        EXPECT_EQ(c.formatPatched ? 1 : 2, Le16(sink.bytes, 22));
    }
}

}  // namespace
}  // namespace kestrova
