// SPDX-License-Identifier: GPL-2.0-or-later
// The pieces of a chosen output format taken alone: the readers of the tool's values, the
// quantizer and its clipping count, the words that show them, the float header and the chunks
// that carry the tags after the data.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "convert/output_choice.h"
#include "convert/wav_header.h"
#include "convert/wav_tags.h"
#include "support/wav_checks.h"

namespace kestrova {
namespace {

using test::Le16At;
using test::Le32At;
using Bytes = std::vector<std::uint8_t>;

// Each parser fills one field of an OutputChoice, so a single table can drive all four through a
// shared function pointer type.
TEST(OutputChoice, ValuesTakenAndRefused) {
    using Parser = Status (*)(std::string_view, OutputChoice&);
    struct Case {
        Parser parse;
        const char* text;
        bool taken;
        OutputChoice expected;   // when taken
        const char* reasonPart;  // when refused
    };
    // Builds the expected value from a default OutputChoice with one field set, so the comparison
    // below also shows that the parser left the other fields alone.
    const auto with = [](auto set) {
        OutputChoice c;
        set(c);
        return c;
    };
    // The rate rows sit on both ends of the range and one step outside them. A number that is
    // merely out of range gets the range as its reason, while "0", a leading zero, a sign, a
    // suffix, an empty text or a value too big for 64 bits is reported as a bad rate.
    const Case cases[] = {
        {ParseRateChoice, "8000", true, with([](auto& c) { c.rate = 8000; }), ""},
        {ParseRateChoice, "384000", true, with([](auto& c) { c.rate = 384000; }), ""},
        {ParseRateChoice, "44100", true, with([](auto& c) { c.rate = 44100; }), ""},
        {ParseRateChoice, "7999", false, {}, "8000 to 384000 Hz"},
        {ParseRateChoice, "384001", false, {}, "8000 to 384000 Hz"},
        {ParseRateChoice, "0", false, {}, "bad rate '0'"},
        {ParseRateChoice, "048000", false, {}, "bad rate"},
        {ParseRateChoice, "48k", false, {}, "bad rate '48k'"},
        {ParseRateChoice, "-48000", false, {}, "bad rate"},
        {ParseRateChoice, "99999999999999999999", false, {}, "bad rate"},
        {ParseRateChoice, "", false, {}, "bad rate ''"},
        {ParseSampleChoice, "16", true, with([](auto& c) { c.sample = SampleChoice::kInt16; }), ""},
        {ParseSampleChoice, "24", true, with([](auto& c) { c.sample = SampleChoice::kInt24; }), ""},
        {ParseSampleChoice, "32", true, with([](auto& c) { c.sample = SampleChoice::kInt32; }), ""},
        {ParseSampleChoice, "32f", true, with([](auto& c) { c.sample = SampleChoice::kFloat32; }),
         ""},
        {ParseSampleChoice, "f32", true, with([](auto& c) { c.sample = SampleChoice::kFloat32; }),
         ""},
        {ParseSampleChoice, "8", false, {}, "use 16, 24, 32 or 32f"},
        {ParseSampleChoice, "64f", false, {}, "bad sample format '64f'"},
        {ParseChannelChoice, "1", true, with([](auto& c) { c.channels = 1; }), ""},
        {ParseChannelChoice, "stereo", true, with([](auto& c) { c.channels = 2; }), ""},
        {ParseChannelChoice, "0", false, {}, "use 1 or 2"},
        {ParseChannelChoice, "6", false, {}, "bad channel count '6'"},
        {ParseDitherChoice, "tpdf", true,
         with([](auto& c) { c.dither = DitherChoice::kTriangular; }), ""},
        {ParseDitherChoice, "none", true, with([](auto& c) { c.dither = DitherChoice::kNone; }),
         ""},
        {ParseDitherChoice, "shaped", false, {}, "use tpdf or none"},
    };
    for (const Case& c : cases) {
        OutputChoice choice;
        const Status taken = c.parse(c.text, choice);
        if (c.taken) {
            EXPECT_TRUE(taken) << c.text << ": " << taken.reason();
            EXPECT_TRUE(choice == c.expected) << c.text;
        } else {
            ASSERT_FALSE(taken) << c.text;
            // The expected reason is matched as a part of the message, so the wording around it
            // may change without breaking the row.
            EXPECT_NE(std::string::npos, taken.reason().find(c.reasonPart)) << taken.reason();
            // A refusal must leave the caller's choice as it was; here that is the default value
            // it started from.
            EXPECT_TRUE(choice == OutputChoice{}) << c.text << " changed the choice";
        }
    }
}

// One sample goes through the quantizer per row, without dither, so the rounding, the clip count
// and the peak can each be tied to that sample.
TEST(OutputChoice, QuantizerRoundsClipsAndCounts) {
    struct Case {
        double sample;
        int bits;
        std::int32_t expected;
        bool clipped;
    };
    // Full scale is 2^(bits - 1) steps, so 0.5 gives 16384 in 16 bits and 4194304 in 24. The
    // positive side ends one step earlier than the negative one, which is why 1.0 clips and -1.0
    // does not. Clipping is judged after rounding: 32767.4 steps rounds back into range and is not
    // counted.
    const Case cases[] = {
        {0.0, 16, 0, false},
        {0.5, 16, 16384, false},
        {-1.0, 16, -32768, false},
        {32766.5 / 32768, 16, 32766, false},  // to the even neighbour
        {32767.4 / 32768, 16, 32767, false},
        {32767.5 / 32768, 16, 32767, true},  // rounds to 32768: clipped
        {1.0, 16, 32767, true},
        {1.25, 16, 32767, true},
        {-32768.5 / 32768, 16, -32768, false},  // rounds to the even -32768
        {-32768.6 / 32768, 16, -32768, true},
        {-1.25, 16, -32768, true},
        {0.5, 24, 4194304, false},
        {1.0, 24, 8388607, true},
        {-1.0, 24, -8388608, false},
        {1.0, 32, 2147483647, true},
        {-1.0, 32, -2147483647 - 1, false},
        {0.25, 32, 536870912, false},
    };
    for (const Case& c : cases) {
        ClipCount clipped;
        std::uint8_t out[4] = {};
        QuantizeSamples(&c.sample, 1, c.bits, nullptr, out, clipped);
        std::int32_t value = 0;
        const int width = c.bits / 8;
        // The quantizer writes the low byte first, in as many bytes as the width needs.
        for (int b = 0; b < width; ++b) {
            value |= static_cast<std::int32_t>(out[b]) << (8 * b);
        }
        // Extends the sign from the sample's top bit. For -32768 in 16 bits the bytes give 0x8000;
        // shifted up it is 0x80000000, and the signed shift back down yields 0xFFFF8000. At 32
        // bits both shifts are by zero. The left shift is done unsigned because a signed one could
        // overflow.
        value = static_cast<std::int32_t>(static_cast<std::uint32_t>(value) << (32 - c.bits)) >>
                (32 - c.bits);
        EXPECT_EQ(c.expected, value) << c.sample << " in " << c.bits << " bits";
        EXPECT_EQ(c.clipped ? 1u : 0u, clipped.samples) << c.sample << " in " << c.bits;
        // The peak is the magnitude before clipping, and it is kept for samples that do not clip
        // too.
        EXPECT_DOUBLE_EQ(std::fabs(c.sample), clipped.peak);

        // The counter alone, on float samples, agrees with the quantizer.
        ClipCount counted;
        const float narrow = static_cast<float>(c.sample);
        // Values that change when narrowed to float, such as 32767.4 / 32768, are passed over:
        // they would no longer be the sample that was quantized, and near an edge could count
        // differently.
        if (static_cast<double>(narrow) == c.sample) {
            CountClipped(&narrow, 1, c.bits, counted);
            EXPECT_EQ(clipped.samples, counted.samples) << c.sample;
        }
    }
}

// Single-precision samples take a faster path than double ones; both give the same words, the
// same clip count and the same peak, at the edges of the range too.
TEST(OutputChoice, SingleAndDoublePrecisionQuantizeAlike) {
    // Halfway values at the 16-bit and 24-bit steps test rounding to even, and the infinities and
    // NaN test input that has no place in the range.
    std::vector<float> samples = {0.0f,
                                  1.0f,
                                  -1.0f,
                                  32767.5f / 32768,
                                  -32768.5f / 32768,
                                  8388607.5f / 8388608,
                                  -8388608.5f / 8388608,
                                  0.5f / 8388608,
                                  1.5f / 8388608,
                                  -2.5f / 32768,
                                  std::numeric_limits<float>::infinity(),
                                  -std::numeric_limits<float>::infinity(),
                                  std::numeric_limits<float>::quiet_NaN()};
    // A fixed seed keeps the samples the same from run to run, so a failure can be repeated.
    std::mt19937 random(7);
    // The spread goes past full scale on both sides, so a good part of the random samples clips as
    // well.
    std::uniform_real_distribution<float> spread(-1.3f, 1.3f);
    while (samples.size() < 1003) {  // not a multiple of four: the tail goes the scalar way
        samples.push_back(spread(random));
    }
    // Widening a float to double is exact, so a difference in the output can come from the two
    // paths but not from their input.
    const std::vector<double> wide(samples.begin(), samples.end());
    for (const int bits : {16, 24, 32}) {
        SCOPED_TRACE(bits);
        const std::size_t bytes = samples.size() * static_cast<std::size_t>(bits / 8);
        std::vector<std::uint8_t> single(bytes), twice(bytes);
        ClipCount singleClips, doubleClips;
        QuantizeSamples(samples.data(), samples.size(), bits, nullptr, single.data(), singleClips);
        QuantizeSamples(wide.data(), wide.size(), bits, nullptr, twice.data(), doubleClips);
        EXPECT_TRUE(single == twice);
        EXPECT_EQ(singleClips, doubleClips);
        // Guards against both paths agreeing merely because neither counts anything.
        EXPECT_GT(singleClips.samples, 2u);
    }
}

TEST(OutputChoice, TriangularDitherStaysWithinOneStepAndAveragesOut) {
    TriangularDither dither;
    double sum = 0;
    double squares = 0;
    constexpr int kCount = 200000;
    for (int i = 0; i < kCount; ++i) {
        const double d = dither.Next();
        // The bounds are exclusive: a full step of noise in either direction must not occur.
        ASSERT_GT(d, -1.0);
        ASSERT_LT(d, 1.0);
        sum += d;
        squares += d * d;
    }
    // Triangular on (-1, 1): mean 0, variance 1/6.
    EXPECT_NEAR(0.0, sum / kCount, 0.01);
    // With 200,000 draws the standard error is about 0.001 for the mean and 0.0004 for the
    // variance, so both tolerances leave wide room for chance while still catching a wrong shape;
    // uniform noise on the same interval would give 1/3.
    EXPECT_NEAR(1.0 / 6, squares / kCount, 0.005);

    // A level between two steps comes out as both, in proportion: the dither keeps what the
    // rounding would lose.
    const double level = 0.3 / 32768;
    std::vector<double> samples(kCount, level);
    std::vector<std::uint8_t> out(kCount * 2);
    ClipCount clipped;
    TriangularDither noise;
    QuantizeSamples(samples.data(), samples.size(), 16, &noise, out.data(), clipped);
    double mean = 0;
    for (int i = 0; i < kCount; ++i) {
        // Joins the low and high byte; the cast to 16 bits restores the sign, so 0xFF 0xFF counts
        // as -1 and not 65535.
        mean += static_cast<std::int16_t>(out[2 * i] | out[2 * i + 1] << 8);
    }
    EXPECT_NEAR(0.3, mean / kCount, 0.01);
    EXPECT_EQ(0u, clipped.samples);
}

TEST(OutputChoice, Words) {
    struct ClipCase {
        ClipCount clipped;
        const char* text;
    };
    // The count decides whether there is a text at all: with none clipped it is empty, even at a
    // peak of 1.5. The decibels are 20 * log10(peak), so 1.25 gives 1.94, shown as +1.9, and 2.0
    // gives 6.02, shown as +6.0.
    const ClipCase clips[] = {
        {{0, 1.5}, ""},
        {{1, 1.0}, "1 sample clipped, peak +0.0 dB; choose 32-bit float to keep them"},
        {{1234, 1.2445}, "1,234 samples clipped, peak +1.9 dB; choose 32-bit float to keep them"},
        {{18080, 1.25}, "18,080 samples clipped, peak +1.9 dB; choose 32-bit float to keep them"},
        {{1234567, 2.0},
         "1,234,567 samples clipped, peak +6.0 dB; choose 32-bit float to keep "
         "them"},
    };
    for (const ClipCase& c : clips) {
        EXPECT_EQ(c.text, ClipText(c.clipped));
    }
    struct FormatCase {
        WaveFormat format;
        const char* text;
    };
    // One and two channels are given by word, six by number. The mask 0x3F has six bits set, one
    // for each channel of that format.
    const FormatCase formats[] = {
        {PcmFormat(48000, 2, 24), "48000 Hz, 24-bit, stereo"},
        {PcmFormat(16000, 1, 16), "16000 Hz, 16-bit, mono"},
        {FloatFormat(44100, 6, 0x3F), "44100 Hz, 32-bit float, 6 channels"},
    };
    for (const FormatCase& c : formats) {
        EXPECT_EQ(c.text, FormatSummary(c.format));
    }
}

// The float header: tag 3 with an 18-byte format and a fact chunk, or the extensible form with
// the float GUID; completion patches the sample count and counts the trailer in the RIFF size.
TEST(FloatHeader, LayoutAndCompletion) {
    // Stands in for the output file while the header is completed. It starts out holding the
    // header alone, since completion is told the data size and the sample data need not exist.
    class MemorySink : public ByteSink {
      public:
        explicit MemorySink(Bytes initial) : bytes(std::move(initial)) {}
        bool SeekTo(long offset) override {
            at = static_cast<std::size_t>(offset);
            return true;
        }
        // Overwrites at the current position and grows the buffer just when a write runs past its
        // end, so patching a field leaves the bytes around it in place.
        std::size_t Write(const void* data, std::size_t size) override {
            if (at + size > bytes.size()) {
                bytes.resize(at + size);
            }
            std::memcpy(bytes.data() + at, data, size);
            at += size;
            return size;
        }
        Bytes bytes;
        std::size_t at = 0;
    };
    struct Case {
        WaveFormat format;
        std::size_t headerSize;
        std::uint16_t fmtSize;
        std::uint16_t tag;
    };
    // The sizes add up from the chunks: 12 bytes of RIFF and WAVE, 8 plus the format's size, 12
    // for the fact chunk and 8 for the data chunk's header. That is 58 with an 18-byte format and
    // 80 with a 40-byte one.
    const Case cases[] = {
        {FloatFormat(44100, 1), 58, 18, 3},
        {FloatFormat(96000, 2), 58, 18, 3},
        {FloatFormat(48000, 6, 0x3F), 80, 40, 0xFFFE},
    };
    for (const Case& c : cases) {
        const Bytes header = WavHeaderBytes(c.format);
        ASSERT_EQ(c.headerSize, header.size());
        ASSERT_EQ(c.headerSize, WavHeaderSize(c.format));
        EXPECT_EQ(c.fmtSize, Le32At(header, 16));
        EXPECT_EQ(c.tag, Le16At(header, 20));
        EXPECT_EQ(32, Le16At(header, 34));
        // The format's content starts at byte 20, after 12 bytes of RIFF and WAVE and its own
        // 8-byte chunk header, so the fact chunk follows at 38 or 60.
        const std::size_t fact = 20 + c.fmtSize;
        EXPECT_EQ("fact", std::string(header.begin() + static_cast<long>(fact),
                                      header.begin() + static_cast<long>(fact) + 4));
        EXPECT_EQ(4u, Le32At(header, fact + 4));
        // The header ends with the data chunk's id and size, so the samples follow directly and
        // the size field is the last four bytes.
        EXPECT_EQ("data", std::string(header.end() - 8, header.end() - 4));
        if (c.tag == 0xFFFE) {
            EXPECT_EQ(3, Le16At(header, 44));  // SubFormat: IEEE float
            EXPECT_EQ(0x3Fu, Le32At(header, 40));
        } else {
            EXPECT_EQ(0, Le16At(header, 36));  // cbSize
        }
        const std::uint32_t frames = 1001;
        const std::uint32_t data = frames * c.format.nBlockAlign;
        MemorySink sink(header);
        // The last argument is the size of the trailer that follows the data.
        ASSERT_EQ(CompletionResult::kComplete, CompleteWavHeader(sink, data, c.format, 50));
        EXPECT_EQ(frames, Le32At(sink.bytes, fact + 8));
        EXPECT_EQ(data, Le32At(sink.bytes, c.headerSize - 4));
        // The RIFF size leaves out its own id and size field, 8 bytes. For the stereo row 1001
        // frames of 8 bytes make 8008, and 58 - 8 + 8008 + 50 gives 8108.
        EXPECT_EQ(c.headerSize - 8 + data + 50, Le32At(sink.bytes, 4));
    }
}

// Fills the seven fields that the chunk tests look for. Several values take more than one byte per
// character, so a size counted in characters instead of bytes would show up.
SourceTags FullTags() {
    SourceTags tags;
    tags.title = "Ünïcødé 日本語";
    tags.artist = "Ελληνικά";
    tags.album = "Альбом";
    tags.date = "2021";
    tags.genre = "Jazz";
    tags.comment = "odd";
    tags.track = "3/12";
    return tags;
}

// Walks a RIFF chunk list; the chunks' ids, or "bad" where a size runs past the end.
std::vector<std::string> ChunkIds(const Bytes& b, std::size_t from, std::size_t to) {
    std::vector<std::string> ids;
    // A chunk needs at least its 8-byte header; fewer bytes left over at the end are not reported.
    while (from + 8 <= to) {
        const std::uint32_t size = Le32At(b, from + 4);
        if (from + 8 + size > to) {
            ids.push_back("bad");
            break;
        }
        ids.emplace_back(b.begin() + static_cast<long>(from),
                         b.begin() + static_cast<long>(from) + 4);
        // The size field does not include the pad byte that follows an odd size, so a chunk of 5
        // bytes moves the position on by 14.
        from += 8 + size + (size & 1);
    }
    return ids;
}

TEST(Tags, InfoChunkValuesAreTerminatedAndPadded) {
    const Bytes list = InfoListChunk(FullTags());
    // Stops the test before the fixed offsets below could read past a list too short for its id,
    // size and "INFO".
    ASSERT_GE(list.size(), 12u);
    EXPECT_EQ("LIST", std::string(list.begin(), list.begin() + 4));
    EXPECT_EQ(list.size() - 8, Le32At(list, 4));
    EXPECT_EQ(0u, list.size() % 2);
    EXPECT_EQ("INFO", std::string(list.begin() + 8, list.begin() + 12));
    const std::vector<std::string> expected = {"INAM", "IART", "IPRD", "ICRD",
                                               "IGNR", "ICMT", "ITRK"};
    // The values' chunks start after the 12 bytes of list header, and their order is part of what
    // is checked.
    EXPECT_EQ(expected, ChunkIds(list, 12, list.size()));
    // "odd" + NUL is 4 bytes; "2021" + NUL is 5, padded to 6.
    std::size_t at = 12;
    const SourceTags tags = FullTags();
    // The fields are in the order of the first four ids above, since the position simply advances
    // from chunk to chunk.
    for (const std::string* value : {&tags.title, &tags.artist, &tags.album, &tags.date}) {
        const std::uint32_t size = Le32At(list, at + 4);
        // The stored size counts the terminating NUL but not the pad.
        EXPECT_EQ(value->size() + 1, size);
        EXPECT_EQ(*value, std::string(list.begin() + static_cast<long>(at) + 8,
                                      list.begin() + static_cast<long>(at) + 8 + size - 1));
        EXPECT_EQ(0, list[at + 8 + size - 1]);
        at += 8 + size + (size & 1);
    }
    // Without tags there are no bytes at all, not an empty chunk.
    EXPECT_TRUE(InfoListChunk({}).empty());
    EXPECT_TRUE(Id3Chunk({}).empty());
}

TEST(Tags, Id3ChunkHoldsAVersion4TagInUtf8) {
    const Bytes chunk = Id3Chunk(FullTags());
    // 18 bytes are the chunk's 8-byte header and the tag's own 10-byte header; the first frame
    // starts after them.
    ASSERT_GT(chunk.size(), 18u);
    EXPECT_EQ("id3 ", std::string(chunk.begin(), chunk.begin() + 4));
    EXPECT_EQ(0u, chunk.size() % 2);
    EXPECT_EQ("ID3", std::string(chunk.begin() + 8, chunk.begin() + 11));
    EXPECT_EQ(4, chunk[11]);
    // ID3 stores this size with seven bits to a byte, high byte first, so bytes 0, 0, 2, 1 mean 2
    // * 128 + 1 = 257.
    const std::uint32_t tagSize =
        static_cast<std::uint32_t>(chunk[14] << 21 | chunk[15] << 14 | chunk[16] << 7 | chunk[17]);
    // The tag's size leaves out its own 10-byte header, which the chunk's size has to include.
    EXPECT_EQ(Le32At(chunk, 4), tagSize + 10);
    // The title frame: its size, then the UTF-8 encoding byte, then the text.
    const std::string title = FullTags().title;
    EXPECT_EQ("TIT2", std::string(chunk.begin() + 18, chunk.begin() + 22));
    // This is the lowest byte of the frame's four-byte size. It is enough alone because the title
    // is far shorter than 128 bytes; the extra one is the encoding byte.
    EXPECT_EQ(title.size() + 1, chunk[25]);
    EXPECT_EQ(3, chunk[28]);
    EXPECT_EQ(title, std::string(chunk.begin() + 29,
                                 chunk.begin() + 29 + static_cast<long>(title.size())));
}

TEST(Tags, TrailerPadsOddData) {
    const SourceTags tags = FullTags();
    const std::size_t chunks = InfoListChunk(tags).size() + Id3Chunk(tags).size();
    // After an even data size the trailer is the two chunks and nothing more.
    EXPECT_EQ(chunks, TagTrailer(tags, 1000).size());
    const Bytes odd = TagTrailer(tags, 1001);
    ASSERT_EQ(chunks + 1, odd.size());
    // The pad comes first because it belongs to the data chunk: it brings the list to an even
    // offset, where RIFF chunks have to start.
    EXPECT_EQ(0, odd[0]);
    EXPECT_EQ("LIST", std::string(odd.begin() + 1, odd.begin() + 5));
    EXPECT_TRUE(TagTrailer({}, 1001).empty());  // no tags: no pad, as before
}

}  // namespace
}  // namespace kestrova
