// SPDX-License-Identifier: GPL-2.0-or-later
#include "convert/wav_header.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace kestrova {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A header in memory whose writes can be made to fail from a chosen offset on.
class MemorySink : public ByteSink {
  public:
    // Starts from the plain template by default, as a file does before its header is completed.
    // Tests of the extensible form pass their own starting bytes.
    explicit MemorySink(Bytes start = Bytes(kWavHeaderTemplate.begin(), kWavHeaderTemplate.end()))
        : bytes(std::move(start)) {}
    Bytes bytes;
    // A write fails only when it starts exactly here; one that starts earlier and runs across this
    // offset goes through. The default of -1 matches no position reached by the writes, so nothing
    // fails.
    long failAt = -1;  // writes at this offset write nothing

    // Only moves the position and never fails. The buffer does not grow until something is written
    // there.
    bool SeekTo(long offset) override {
        position_ = offset;
        return true;
    }
    std::size_t Write(const void* data, std::size_t size) override {
        if (position_ == failAt) {
            // A count shorter than asked is how the sink reports failure; the bytes and the
            // position stay as they were.
            return 0;
        }
        // Grows instead of refusing, so that a write past the header shows up in the size the
        // tests check.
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

// The top byte is cast before its shift because it would otherwise be promoted to int, where a
// value of 0x80 or more reaches the sign bit. The bytes 10 B1 02 00 give 0x0002B110, which is
// 176400.
std::uint32_t Le32(const Bytes& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
std::uint16_t Le16(const Bytes& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

// The header a job leaves: the bytes written first, completed over `dataSize` bytes of sound.
Bytes CompletedHeader(const WaveFormat& format, std::uint32_t dataSize) {
    MemorySink sink(WavHeaderBytes(format));
    // An EXPECT, since the return inside ASSERT does not compile in a function that returns a
    // value. The bytes are returned even after a failure.
    EXPECT_EQ(CompletionResult::kComplete, CompleteWavHeader(sink, dataSize, format));
    return sink.bytes;
}

TEST(WavHeader, TemplateDescribesAnEmptyStereoCdFile) {
    const Bytes t(kWavHeaderTemplate.begin(), kWavHeaderTemplate.end());
    EXPECT_EQ(0, std::memcmp(t.data(), "RIFF", 4));
    EXPECT_EQ(0, std::memcmp(t.data() + 8, "WAVEfmt ", 8));
    EXPECT_EQ(0, std::memcmp(t.data() + 36, "data", 4));
    EXPECT_EQ(16u, Le32(t, 16));
    // In order: tag 1, 2 channels, 44100 as 44 AC 00 00, 44100 * 4 = 176400 bytes a second, blocks
    // of 4 bytes, 16 bits.
    EXPECT_EQ(FormatBytes(PcmFormat(44100, 2, 16)),
              (Bytes{0x01, 0x00, 0x02, 0x00, 0x44, 0xAC, 0x00, 0x00, 0x10, 0xB1, 0x02, 0x00, 0x04,
                     0x00, 0x10, 0x00}));
    // Both sizes stay 0 until the header is completed.
    EXPECT_EQ(0u, Le32(t, 4));
    EXPECT_EQ(0u, Le32(t, 40));
}

// Mono and stereo files keep the plain 44-byte header, byte for byte, at either depth: the
// template first, then exactly these bytes once the sound is in.
TEST(WavHeader, MonoAndStereoKeepThePlainHeader) {
    // The RIFF size in each expected header is the data size plus 36: 176400 + 36 = 176436, stored
    // as 34 B1 02 00. The 3 bytes of the last case give 39, with no pad byte counted.
    const struct {
        const char* name;
        WaveFormat format;
        std::uint32_t dataSize;
        Bytes header;
    } cases[] = {
        {"16-bit stereo",
         PcmFormat(44100, 2, 16),
         176400,
         {0x52, 0x49, 0x46, 0x46, 0x34, 0xB1, 0x02, 0x00, 0x57, 0x41, 0x56, 0x45, 0x66, 0x6D, 0x74,
          0x20, 0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00, 0x44, 0xAC, 0x00, 0x00, 0x10, 0xB1,
          0x02, 0x00, 0x04, 0x00, 0x10, 0x00, 0x64, 0x61, 0x74, 0x61, 0x10, 0xB1, 0x02, 0x00}},
        {"24-bit stereo",
         PcmFormat(48000, 2, 24),
         288000,
         {0x52, 0x49, 0x46, 0x46, 0x24, 0x65, 0x04, 0x00, 0x57, 0x41, 0x56, 0x45, 0x66, 0x6D, 0x74,
          0x20, 0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00, 0x80, 0xBB, 0x00, 0x00, 0x00, 0x65,
          0x04, 0x00, 0x06, 0x00, 0x18, 0x00, 0x64, 0x61, 0x74, 0x61, 0x00, 0x65, 0x04, 0x00}},
        {"16-bit mono",
         PcmFormat(22050, 1, 16),
         1000,
         {0x52, 0x49, 0x46, 0x46, 0x0C, 0x04, 0x00, 0x00, 0x57, 0x41, 0x56, 0x45, 0x66, 0x6D, 0x74,
          0x20, 0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x22, 0x56, 0x00, 0x00, 0x44, 0xAC,
          0x00, 0x00, 0x02, 0x00, 0x10, 0x00, 0x64, 0x61, 0x74, 0x61, 0xE8, 0x03, 0x00, 0x00}},
        {"24-bit mono, channel mask ignored",
         PcmFormat(96000, 1, 24, 0x4),
         3,
         {0x52, 0x49, 0x46, 0x46, 0x27, 0x00, 0x00, 0x00, 0x57, 0x41, 0x56, 0x45, 0x66, 0x6D, 0x74,
          0x20, 0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x77, 0x01, 0x00, 0x00, 0x65,
          0x04, 0x00, 0x03, 0x00, 0x18, 0x00, 0x64, 0x61, 0x74, 0x61, 0x03, 0x00, 0x00, 0x00}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(IsExtensible(c.format));
        EXPECT_EQ(kWavHeaderSize, WavHeaderSize(c.format));
        // The first bytes are the same for every plain format, whatever its rate, depth or channel
        // count, so the true format gets into the file only through completion.
        EXPECT_EQ(Bytes(kWavHeaderTemplate.begin(), kWavHeaderTemplate.end()),
                  WavHeaderBytes(c.format));
        EXPECT_EQ(c.header, CompletedHeader(c.format, c.dataSize));
        // The RIFF size counts the file without its first 8 bytes, so 44 - 8 = 36 bytes of header
        // share the 32-bit field with the sound.
        EXPECT_EQ(0xFFFFFFFFu - 36, MaxWavDataSize(c.format));
    }
}

// More channels: the 68-byte extensible header, its speakers as given, PCM as its SubFormat.
TEST(WavHeader, MoreChannelsTakeTheExtensibleHeader) {
    // The first two bytes hold the PCM format tag, 1; the rest is the fixed tail of SubFormat
    // identifiers built from a format tag.
    const Bytes kPcmGuid = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                            0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    // The block is channels * bits / 8 and the byte rate is block * rate: six channels of 24 bits
    // give 18, and 18 * 44100 = 793800.
    const struct {
        const char* name;
        WaveFormat format;
        std::uint32_t dataSize;
        // channels, rate, bytes/s, block, bits, valid bits, mask
        std::vector<std::uint32_t> fields;
    } cases[] = {
        {"5.1 16-bit", PcmFormat(48000, 6, 16, 0x3F), 12000, {6, 48000, 576000, 12, 16, 16, 0x3F}},
        {"5.1(side) 24-bit",
         PcmFormat(44100, 6, 24, 0x60F),
         18,
         {6, 44100, 793800, 18, 24, 24, 0x60F}},
        {"7.1 16-bit", PcmFormat(44100, 8, 16, 0x63F), 0, {8, 44100, 705600, 16, 16, 16, 0x63F}},
        {"quad 24-bit", PcmFormat(8000, 4, 24, 0x33), 1200, {4, 8000, 96000, 12, 24, 24, 0x33}},
        {"3 channels, no speakers", PcmFormat(22050, 3, 16), 6, {3, 22050, 132300, 6, 16, 16, 0}},
        {"largest size",
         PcmFormat(48000, 6, 16, 0x3F),
         0xFFFFFFFFu - 60,
         {6, 48000, 576000, 12, 16, 16, 0x3F}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(IsExtensible(c.format));
        EXPECT_EQ(kExtensibleWavHeaderSize, WavHeaderSize(c.format));
        // Here 68 - 8 = 60 header bytes count towards the RIFF size, so the limit is 24 bytes
        // lower than for the plain form.
        EXPECT_EQ(0xFFFFFFFFu - 60, MaxWavDataSize(c.format));
        const Bytes start = WavHeaderBytes(c.format);
        ASSERT_EQ(68u, start.size());
        EXPECT_EQ(0u, Le32(start, 4));
        EXPECT_EQ(0u, Le32(start, 64));
        const Bytes h = CompletedHeader(c.format, c.dataSize);
        ASSERT_EQ(68u, h.size());  // nothing written past the header
        EXPECT_EQ(0, std::memcmp(h.data(), "RIFF", 4));
        // The "largest size" case brings this sum to exactly 0xFFFFFFFF; one more byte of data
        // would wrap it to 0.
        EXPECT_EQ(c.dataSize + 60, Le32(h, 4));
        EXPECT_EQ(0, std::memcmp(h.data() + 8, "WAVEfmt ", 8));
        // 16 bytes of basic format, 2 for the extension's length and 22 of extension make 40.
        EXPECT_EQ(40u, Le32(h, 16));
        // This tag sends a reader to the SubFormat for the real encoding. The extension's 22 bytes
        // are 2 of valid bits, 4 of speaker mask and 16 of SubFormat.
        EXPECT_EQ(0xFFFEu, Le16(h, 20));
        EXPECT_EQ(22u, Le16(h, 36));
        const std::vector<std::uint32_t> got = {Le16(h, 22), Le32(h, 24), Le32(h, 28), Le16(h, 32),
                                                Le16(h, 34), Le16(h, 38), Le32(h, 40)};
        EXPECT_EQ(c.fields, got);
        EXPECT_EQ(kPcmGuid, Bytes(h.begin() + 44, h.begin() + 60));
        EXPECT_EQ(0, std::memcmp(h.data() + 60, "data", 4));
        EXPECT_EQ(c.dataSize, Le32(h, 64));
        // The header written first differs only in its two sizes.
        Bytes unsized = h;
        // Clearing the two sizes must give back the starting bytes, which shows that the
        // extensible header already carries its real format before any sound is written.
        std::memset(unsized.data() + 4, 0, 4);
        std::memset(unsized.data() + 64, 0, 4);
        EXPECT_EQ(start, unsized);
    }
}

struct CompletionCase {
    const char* name;
    WaveFormat format;
    std::uint32_t dataSize;
    std::vector<std::uint32_t> expectFormat;  // tag, channels, rate, bytes/s, block, bits
};

// Each case completes the stereo template, so the expected rate, depth and channel count of the
// other formats can only come from the patch. An odd size is stored as it is: 1001 bytes give a
// RIFF size of 1037.
TEST(WavHeader, CompletionPatchesSizesAndFormat) {
    const CompletionCase cases[] = {
        {"cd stereo", PcmFormat(44100, 2, 16), 176400, {1, 2, 44100, 176400, 4, 16}},
        {"8-bit mono", PcmFormat(22050, 1, 8), 22050, {1, 1, 22050, 22050, 1, 8}},
        {"odd size, no pad", PcmFormat(22050, 1, 8), 1001, {1, 1, 22050, 22050, 1, 8}},
        {"no data", PcmFormat(44100, 2, 16), 0, {1, 2, 44100, 176400, 4, 16}},
        {"24-bit stereo", PcmFormat(48000, 2, 24), 18, {1, 2, 48000, 288000, 6, 24}},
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

// Each form: the header written first for another format of its form, so that a patched format
// shows in the channel count.
TEST(WavHeader, FailedPatchLeavesTheLaterFieldsAsTheHeaderWrittenFirstHasThem) {
    // One channel against the template's 2, and six against a start of 4, make an applied format
    // patch visible in either form.
    const WaveFormat mono = PcmFormat(22050, 1, 16);
    const WaveFormat surround = PcmFormat(48000, 6, 16, 0x3F);
    struct Case {
        const char* name;
        WaveFormat format;
        Bytes start;  // the header written first; it says 2 or 4 channels
        long failAt;
        CompletionResult result;
        // The sizes expected afterwards. The data size is patched first, then the RIFF size, then
        // the format, and the first failure ends the work: a failure at offset 4 leaves data at
        // 1200 and RIFF at 0.
        std::uint32_t riff, data;
        bool formatPatched;
    } cases[] = {
        {"plain, data size", mono, WavHeaderBytes(mono), 40, CompletionResult::kDataSizeFailed, 0,
         0, false},
        {"plain, RIFF size", mono, WavHeaderBytes(mono), 4, CompletionResult::kRiffSizeFailed, 0,
         1200, false},
        {"plain, format", mono, WavHeaderBytes(mono), 20, CompletionResult::kFormatFailed, 1236,
         1200, false},
        {"plain, complete", mono, WavHeaderBytes(mono), -1, CompletionResult::kComplete, 1236, 1200,
         true},
        {"extensible, data size", surround, WavHeaderBytes(PcmFormat(48000, 4, 16, 0x33)), 64,
         CompletionResult::kDataSizeFailed, 0, 0, false},
        {"extensible, RIFF size", surround, WavHeaderBytes(PcmFormat(48000, 4, 16, 0x33)), 4,
         CompletionResult::kRiffSizeFailed, 0, 1200, false},
        {"extensible, format", surround, WavHeaderBytes(PcmFormat(48000, 4, 16, 0x33)), 20,
         CompletionResult::kFormatFailed, 1260, 1200, false},
        {"extensible, complete", surround, WavHeaderBytes(PcmFormat(48000, 4, 16, 0x33)), -1,
         CompletionResult::kComplete, 1260, 1200, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemorySink sink(c.start);
        sink.failAt = c.failAt;
        // With 1200 bytes of sound, a patched RIFF size is 1200 + 36 = 1236 in the plain form and
        // 1200 + 60 = 1260 in the extensible one.
        EXPECT_EQ(c.result, CompleteWavHeader(sink, 1200, c.format));
        ASSERT_EQ(c.start.size(), sink.bytes.size());
        EXPECT_EQ(c.riff, Le32(sink.bytes, 4));
        // The data size is the last four bytes of either header, at offset 40 or 64.
        EXPECT_EQ(c.data, Le32(sink.bytes, c.start.size() - 4));
        EXPECT_EQ(c.formatPatched ? c.format.nChannels : Le16(c.start, 22), Le16(sink.bytes, 22));
        if (c.formatPatched) {
            // The format lies between offset 20 and the 8-byte data chunk header at the end: 44 -
            // 20 - 8 = 16 bytes in the plain form, 68 - 20 - 8 = 40 in the extensible one.
            EXPECT_EQ(FormatBytes(c.format), Bytes(sink.bytes.begin() + 20, sink.bytes.end() - 8));
        }
    }
}

}  // namespace
}  // namespace kestrova
