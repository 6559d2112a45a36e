// SPDX-License-Identifier: GPL-2.0-or-later
// Spans read for close views, against the ffmpeg tool's decode of the whole file: sample for
// sample where the codec decodes alike after a seek with pre-roll, at the start, in the middle,
// near and past the end, single samples and blocks; a stop request ends a read.
#include "overview/span_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "convert/audio_stream.h"
#include "support/fixtures.h"
#include "support/opened_stream.h"

namespace kestrova {
namespace {

// The blocks the reference decode (16-bit interleaved) gives for the same span.
std::vector<EnvelopeBin> ReferenceBlocks(const std::vector<std::uint8_t>& pcm, int channels,
                                         std::int64_t first, std::int64_t count,
                                         std::int64_t perBlock) {
    // The bytes hold two per sample and channel, so 4000 bytes of stereo make 1000 sample frames;
    // the division drops an incomplete frame at the end.
    const std::int64_t total =
        static_cast<std::int64_t>(pcm.size()) / (2 * static_cast<std::int64_t>(channels));
    std::vector<EnvelopeBin> blocks;
    // Blocks are counted from `first`, not from multiples of `perBlock`, and the last may be
    // short: 100 samples from 10 in threes give 34 blocks, the last holding sample 109 alone.
    // Samples past the end of the decode add no blocks.
    for (std::int64_t b = first; b < std::min(first + count, total); b += perBlock) {
        // Opposite extremes, so the first sample sets both. The outer condition leaves at least
        // one sample in each block, so neither extreme survives into the result.
        float lo = std::numeric_limits<float>::max();
        float hi = std::numeric_limits<float>::lowest();
        for (std::int64_t i = b; i < std::min({b + perBlock, first + count, total}); ++i) {
            // One pair of extremes covers all the channels together.
            for (int c = 0; c < channels; ++c) {
                std::int16_t v;
                std::memcpy(&v, pcm.data() + 2 * (i * channels + c), 2);
                // Full scale is 32768, so -32768 becomes exactly -1.0 and 32767 stays just below
                // 1.0.
                lo = std::min(lo, static_cast<float>(v / 32768.0));
                hi = std::max(hi, static_cast<float>(v / 32768.0));
            }
        }
        blocks.push_back({lo, hi, 0});
    }
    return blocks;
}

TEST(SpanReaderTest, SpansAreTheSamplesOfTheWholeDecode) {
    const std::string files[] = {
        test::WmaFixture(2, 44100, 2, 20.0),
        test::Fixture("tones.flac",
                      "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=12 -ac 2 "
                      "-c:a flac"),
    };
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        std::unique_ptr<AudioStream> stream = test::OpenedStream(file);
        ASSERT_TRUE(stream);
        // Decoding the stream that the opened file reports keeps both sides on the same audio.
        const auto pcm = test::ReferenceDecode(file, stream->StreamIndex());
        Result<std::unique_ptr<SpanReader>> opened = SpanReader::Open(file);
        ASSERT_TRUE(opened.ok()) << opened.reason();
        const std::unique_ptr<SpanReader> reader = std::move(*opened);
        EXPECT_EQ(reader->Rate(), stream->Format().nSamplesPerSec);
        EXPECT_EQ(reader->StartTime(), stream->StartTime());
        const std::int64_t rate = reader->Rate();
        const std::int64_t total = static_cast<std::int64_t>(pcm.size()) / (2 * reader->Channels());
        struct Case {
            const char* name;
            std::int64_t first, count, perBlock;
        };
        // One reader serves the cases in turn, so their order matters: the third goes back from
        // past second 8 to just before second 5, and the last returns from the end almost to the
        // start.
        const Case cases[] = {
            {"the first samples", 0, 500, 1},
            {"a second in the middle", 7 * rate + 123, rate, 1},
            {"blocks in the middle", 5 * rate - 77, 3 * rate, 64},
            {"a few samples later on", 9 * rate + 4001, 37, 1},
            {"across the end", total - 300, 1000, 1},
            {"back to the start", 10, 100, 3},
        };
        std::atomic<bool> stop{false};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            SpanDetail detail;
            ASSERT_EQ(reader->Read(c.first, c.count, c.perBlock, stop, detail), SpanStatus::kRead);
            EXPECT_EQ(detail.firstSample, c.first);
            EXPECT_EQ(detail.samplesPerBlock, c.perBlock);
            // Only a span reaching beyond the last sample reports the end: `total - 300` plus 1000
            // passes it by 700, leaving 300 blocks of one sample.
            EXPECT_EQ(detail.endOfStream, c.first + c.count > total);
            const auto expected =
                ReferenceBlocks(pcm, reader->Channels(), c.first, c.count, c.perBlock);
            // A fatal check, because the loop below indexes both lists by the expected size.
            ASSERT_EQ(detail.blocks.size(), expected.size());
            // The reference is rounded to 16 bits; a decoder of floats gives them unrounded.
            constexpr double kStep = 1.0 / 32768;
            for (std::size_t i = 0; i < expected.size(); ++i) {
                ASSERT_NEAR(detail.blocks[i].min, expected[i].min, kStep) << "block " << i;
                ASSERT_NEAR(detail.blocks[i].max, expected[i].max, kStep) << "block " << i;
            }
        }
        // The flag is raised before the call and the span, seconds 1 to 6, lies inside both files,
        // so the stop request and not the end of the file must decide the status.
        stop = true;
        SpanDetail stopped;
        EXPECT_EQ(reader->Read(rate, 5 * rate, 1, stop, stopped), SpanStatus::kStopped);
    }
}

TEST(SpanReaderTest, AFileThatCannotBeReadSaysWhy) {
    const Result<std::unique_ptr<SpanReader>> opened =
        SpanReader::Open(test::FixtureFolder() + "/no such file.wma");
    ASSERT_FALSE(opened.ok());
    // The wording is left open; it just must not be empty.
    EXPECT_FALSE(opened.reason().empty());
}

}  // namespace
}  // namespace kestrova
