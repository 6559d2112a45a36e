// SPDX-License-Identifier: GPL-2.0-or-later
// Positioning: the count of WMA superframes and MP3 frames without decoding, ranges that stay exact
// slices of the whole decode when data packets are lost, repeated or moved, the counted pre-roll
// where the decoder converges and the decode from the start where it does not, and stop requests on
// the way to a range.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fcntl.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <variant>

#include "convert/asf_scan.h"
#include "convert/audio_stream.h"
#include "support/fixtures.h"
#include "support/opened_stream.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

std::vector<std::uint8_t> ReadAll(AudioStream& s) {
    return test::ReadStream(s).sound;
}

std::vector<std::uint8_t> DecodeWhole(const std::string& path) {
    std::unique_ptr<AudioStream> s = test::OpenedStream(path);
    return s ? ReadAll(*s) : std::vector<std::uint8_t>{};
}

// Seeks a fresh stream of `path` to `mark` and reads to the end; `path` receives the way taken.
std::vector<std::uint8_t> ReadFrom(const std::string& file, MediaTime mark, SeekPath& path,
                                   std::int64_t& first) {
    std::unique_ptr<AudioStream> s = test::OpenedStream(file);
    if (!s) {
        return {};
    }
    EXPECT_TRUE(test::Succeeded(s->Seek(mark)));
    path = s->LastSeekPath();
    first = s->SampleIndexOf(mark);
    return ReadAll(*s);
}

// Whether `part` is the whole decode from sample `first` on, with the reason when not.
::testing::AssertionResult IsSliceFrom(const Bytes& part, const Bytes& all, std::int64_t first,
                                       std::size_t block) {
    const std::size_t at = static_cast<std::size_t>(first) * block;
    if (at > all.size() || part.size() != all.size() - at) {
        return ::testing::AssertionFailure()
               << part.size() / block << " frames from sample " << first << ", the whole decode "
               << (all.size() >= at ? (all.size() - at) / block : 0) << " from there";
    }
    const auto differ =
        std::mismatch(part.begin(), part.end(), all.begin() + static_cast<long>(at));
    if (differ.first != part.end()) {
        return ::testing::AssertionFailure()
               << "differs from the whole decode at frame "
               << (differ.first - part.begin()) / static_cast<long>(block) << " after sample "
               << first;
    }
    return ::testing::AssertionSuccess();
}

// The frames the decoder gives for the whole stream, their sizes in samples, and the counting
// inputs of the stream, read with FFmpeg alone.
struct DecoderFrames {
    std::vector<std::int64_t> sizes;
    int streamNumber = 0;
    AsfFraming framing;
    int frameLength = 0;
};

DecoderFrames FramesOf(const std::string& path) {
    DecoderFrames out;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
        return out;
    }
    avformat_find_stream_info(format, nullptr);
    const int index = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    const AVCodecParameters* p = format->streams[index]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(p->codec_id);
    AVCodecContext* decoder = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(decoder, p);
    avcodec_open2(decoder, codec, nullptr);
    const int version = p->codec_id == AV_CODEC_ID_WMAV1 ? 1 : 2;
    const int rate = p->sample_rate;
    out.streamNumber = format->streams[index]->id;
    if (p->codec_id == AV_CODEC_ID_MP3) {
        out.frameLength = rate < 32000 ? 576 : 1152;
        out.framing = Mp3Framing{rate, p->ch_layout.nb_channels, out.frameLength};
    } else {
        out.frameLength = rate <= 16000                                      ? 512
                          : rate <= 22050 || (rate <= 32000 && version == 1) ? 1024
                                                                             : 2048;
        out.framing = WmaFraming{
            static_cast<std::uint32_t>(p->block_align), out.frameLength,
            WmaUsesBitReservoir(version, p->extradata, static_cast<std::size_t>(p->extradata_size))
                .value_or(false)};
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    const auto drain = [&] {
        while (avcodec_receive_frame(decoder, frame) == 0) {
            out.sizes.push_back(frame->nb_samples);
        }
    };
    while (av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == index) {
            avcodec_send_packet(decoder, packet);
            drain();
        }
        av_packet_unref(packet);
    }
    avcodec_send_packet(decoder, nullptr);
    drain();
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    avformat_close_input(&format);
    return out;
}

// The count of the stream `frames` describes, up to `until` (to the end by default), keeping
// what `kept` says.
Result<AsfCount> CountOf(const std::string& path, const DecoderFrames& frames,
                         std::int64_t until = INT64_MAX / 2, CountKept kept = {},
                         const std::atomic<bool>* stop = nullptr) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    auto count = CountAsfStreamOfFile(fd, frames.streamNumber, frames.framing, until, kept, stop);
    ::close(fd);
    return count;
}

// Generated WMA files of each version, frame length and layout, at byte rates without noise fill
// (below 22050 Hz WMA always fills with noise), and MP3 in ASF: MPEG-1 stereo, whose frames
// alternate in size, and MPEG-2 mono.
std::vector<std::string> CountableFixtures() {
    const std::string noise = "-f lavfi -i anoisesrc=d=12:c=pink:r=44100:a=0.3:s=6 ";
    return {
        test::WmaFixture(2, 44100, 2, 12.0),
        test::WmaFixture(1, 44100, 2, 12.0),
        test::WmaFixture(2, 22050, 1, 12.0),
        test::WmaFixture(1, 32000, 2, 12.0),
        test::WmaFixture(2, 48000, 2, 12.0),
        test::WmaFixture(2, 32000, 2, 12.0),
        test::Fixture("positioning-mp3.asf", noise + "-ac 2 -c:a libmp3lame -b:a 96k -f asf"),
        test::Fixture("positioning-mp3-22k-mono.asf",
                      noise + "-ac 1 -ar 22050 -c:a libmp3lame -b:a 32k -f asf"),
    };
}

// The real files whose streams are counted (WMA of encoders that use the bit reservoir, and MP3
// in ASF) that are long enough for ranges past their first two seconds, when the folder is there.
std::vector<std::string> RealCountedFiles() {
    std::vector<std::string> files;
    if (const auto folder = test::RealMediaFolder()) {
        for (const char* name : {"dx_becky.wma", "ms_jeanne.wma", "ms_CrystalFree.wma",
                                 "ms_Sire.wma", "ms_multilang.wma", "mm_13_Thirty_Dirty_Birds.wma",
                                 "ms_laure.wma", "ms_rendering.asf"}) {
            if (fs::exists(*folder + "/" + name)) {
                files.push_back(*folder + "/" + name);
            }
        }
    }
    return files;
}

// Whether the file holds streams besides its sound, so that some data packets hold none of it.
bool HasOtherStreams(const std::string& path) {
    return path.find("multilang") != std::string::npos ||
           path.find("rendering") != std::string::npos;
}

// Each counted superframe that gives sound is, in order, one frame of the decoder's whole
// decode, of the counted size and at the counted place; the decoder may add one frame at the
// end (the sound it held back to overlap).
TEST(AsfCount, CountsTheSuperframesAsTheDecoderGivesThem) {
    auto files = CountableFixtures();
    const auto real = RealCountedFiles();
    files.insert(files.end(), real.begin(), real.end());
    for (const auto& path : files) {
        SCOPED_TRACE(path);
        const DecoderFrames frames = FramesOf(path);
        const auto count = CountOf(path, frames);
        ASSERT_TRUE(count.ok()) << count.reason();
        std::size_t next = 0;
        std::int64_t at = 0;
        for (const auto& superframe : count->superframes) {
            if (superframe.frames == 0) {
                continue;
            }
            ASSERT_LT(next, frames.sizes.size());
            EXPECT_EQ(at, superframe.firstSample);
            EXPECT_EQ(frames.sizes[next], superframe.frames * frames.frameLength)
                << "superframe at sample " << superframe.firstSample;
            at += frames.sizes[next++];
        }
        EXPECT_EQ(count->samples, at);
        EXPECT_LE(frames.sizes.size() - next, 1u) << "frames the count does not know";
        // The frame the overview steps by is the codec's, not the superframe's.
        std::unique_ptr<AudioStream> stream = test::OpenedStream(path);
        ASSERT_TRUE(stream);
        EXPECT_EQ(frames.frameLength, stream->FrameSize());
    }
}

// An MP3 frame's size, samples, rate and channels as its header states them, and the headers
// that are not counted: another layer, a free or bad bit rate, a reserved rate or version.
TEST(AsfCount, ReadsMp3FrameHeaders) {
    const struct {
        std::uint8_t header[4];
        int bytes;  // 0: not a countable header
        int samples;
        int rate;
        int channels;
    } cases[] = {
        {{0xFF, 0xFB, 0x90, 0x44}, 417, 1152, 44100, 2},  // MPEG-1, 128 kbit/s
        {{0xFF, 0xFB, 0x92, 0x44}, 418, 1152, 44100, 2},  // the same, padded
        {{0xFF, 0xFA, 0xB4, 0xC4}, 576, 1152, 48000, 1},  // MPEG-1, 192 kbit/s, CRC, mono
        {{0xFF, 0xF3, 0x70, 0xC4}, 182, 576, 22050, 1},   // MPEG-2, 56 kbit/s
        {{0xFF, 0xF3, 0x28, 0x44}, 72, 576, 16000, 2},    // MPEG-2, 16 kbit/s
        {{0xFF, 0xE3, 0x18, 0xC4}, 72, 576, 8000, 1},     // MPEG-2.5, 8 kbit/s
        {{0xFF, 0xFD, 0x90, 0x44}, 0, 0, 0, 0},           // layer II
        {{0xFF, 0xFB, 0x00, 0x44}, 0, 0, 0, 0},           // free bit rate
        {{0xFF, 0xFB, 0xF0, 0x44}, 0, 0, 0, 0},           // bad bit rate
        {{0xFF, 0xFB, 0x9C, 0x44}, 0, 0, 0, 0},           // reserved rate
        {{0xFF, 0xEB, 0x90, 0x44}, 0, 0, 0, 0},           // reserved version
        {{0xFE, 0xFB, 0x90, 0x44}, 0, 0, 0, 0},           // no frame sync
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::vector<int>(c.header, c.header + 4)));
        const auto header = ReadMp3FrameHeader(c.header);
        ASSERT_EQ(c.bytes != 0, header.has_value());
        if (header) {
            EXPECT_EQ(c.bytes, header->bytes);
            EXPECT_EQ(c.samples, header->samples);
            EXPECT_EQ(c.rate, header->sampleRate);
            EXPECT_EQ(c.channels, header->channels);
        }
    }
}

// Four-minute recordings, long enough for a count to let go of thousands of objects between the
// start and a place near the end: WMA v2 (one superframe an object) and MP3 in ASF.
std::vector<std::string> LongCountableFixtures() {
    const std::string noise = "-f lavfi -i anoisesrc=d=240:c=pink:r=44100:a=0.3:s=8 ";
    return {
        test::WmaFixture(2, 44100, 2, 240.0),
        test::Fixture("positioning-long-mp3.asf", noise + "-ac 2 -c:a libmp3lame -b:a 96k -f asf"),
    };
}

// A count that keeps only the start and the places before a target counts as far as the whole
// count, and what it keeps is the whole count's own: each object and superframe as the whole
// count has it at the same place in the stream, every object of the start and from the target's
// place on, and the object that holds that place with the two before it (where a seek lands).
TEST(AsfCount, KeepsTheStartAndThePlacesBeforeTheTarget) {
    for (const auto& path : LongCountableFixtures()) {
        const DecoderFrames frames = FramesOf(path);
        const auto whole = CountOf(path, frames);
        ASSERT_TRUE(whole.ok()) << whole.reason();
        const std::int64_t rate = 44100;
        const struct {
            std::size_t headObjects;
            std::int64_t headSpan;
            std::int64_t from;
            std::int64_t until;
        } cases[] = {
            {6, rate * 4, rate * 170, rate * 236},  // the first seek near the end
            {0, 0, rate * 170, rate * 236},         // a later one: the start is not needed
            {6, rate * 4, rate * 2, rate * 60},     // a target within the start: nothing let go
            {300, rate, rate * 100, rate * 101},    // a head longer than its span
            {0, 0, rate * 100, rate * 101},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(path + " keeping from " + std::to_string(c.from));
            const auto kept = CountOf(path, frames, c.until, {c.headObjects, c.headSpan, c.from});
            ASSERT_TRUE(kept.ok()) << kept.reason();
            ASSERT_FALSE(kept->objects.empty());
            const auto byOrdinal = [&](std::int64_t ordinal) -> const CountedObject& {
                return whole->objects.at(static_cast<std::size_t>(ordinal));
            };
            std::set<std::int64_t> keptOrdinals;
            for (const CountedObject& o : kept->objects) {
                const CountedObject& w = byOrdinal(o.ordinal);
                EXPECT_EQ(w.firstSample, o.firstSample);
                EXPECT_EQ(w.timeMs, o.timeMs);
                EXPECT_EQ(w.packetPos, o.packetPos);
                ASSERT_EQ(w.superframeCount, o.superframeCount);
                for (std::size_t i = 0; i < o.superframeCount; ++i) {
                    const CountedSuperframe& a = kept->superframes.at(o.firstSuperframe + i);
                    const CountedSuperframe& b = whole->superframes.at(w.firstSuperframe + i);
                    EXPECT_EQ(b.ordinal, a.ordinal);
                    EXPECT_EQ(b.firstSample, a.firstSample);
                    EXPECT_EQ(b.frames, a.frames);
                    EXPECT_EQ(b.filePos, a.filePos);
                }
                keptOrdinals.insert(o.ordinal);
            }
            // The count reached as far as the whole count's objects to the same sample.
            const std::int64_t last = kept->objects.back().ordinal;
            EXPECT_EQ(whole->objects.at(static_cast<std::size_t>(last + 1)).firstSample,
                      kept->samples);
            const std::int64_t headEnd =
                c.headObjects == 0 ? 0
                                   : whole->objects.at(c.headObjects - 1).firstSample + c.headSpan;
            std::int64_t holding = 0;
            for (const CountedObject& w : whole->objects) {
                if (w.ordinal > last) {
                    break;
                }
                if (w.firstSample <= c.from) {
                    holding = w.ordinal;
                }
                const bool head =
                    w.ordinal < static_cast<std::int64_t>(c.headObjects) || w.firstSample < headEnd;
                if (head || w.firstSample >= c.from) {
                    EXPECT_TRUE(keptOrdinals.count(w.ordinal)) << "object " << w.ordinal;
                }
            }
            for (std::int64_t o = std::max<std::int64_t>(holding - 2, 0); o <= holding; ++o) {
                EXPECT_TRUE(keptOrdinals.count(o)) << "object " << o << " before the target";
            }
            // Far from the start, most of the count is let go.
            if (c.from - headEnd > rate * 120) {
                EXPECT_LT(kept->objects.size() * 2, static_cast<std::size_t>(last + 1));
            }
        }
        // Each object far into the recording taken in turn for the target's place, so that
        // the count lets go at every distance from it: the object and the two before it stay.
        const std::size_t firstTarget = whole->objects.size() / 2;
        for (std::size_t i = firstTarget; i < firstTarget + 1100; ++i) {
            // A place inside the object: the one that starts there is the next.
            const std::int64_t from = whole->objects.at(i).firstSample + 1;
            const auto kept = CountOf(path, frames, from + rate, {0, 0, from});
            ASSERT_TRUE(kept.ok()) << kept.reason();
            const auto holding = std::find_if(
                kept->objects.begin(), kept->objects.end(),
                [&](const CountedObject& o) { return o.ordinal == static_cast<std::int64_t>(i); });
            ASSERT_NE(kept->objects.end(), holding) << "target at object " << i;
            ASSERT_GE(holding - kept->objects.begin(), 2) << "target at object " << i;
            EXPECT_EQ(static_cast<std::int64_t>(i) - 2, (holding - 2)->ordinal)
                << "target at object " << i;
        }
    }
}

// A count asked to stop ends at once with the reason, and counts again when asked without it.
TEST(AsfCount, EndsAtAStopRequest) {
    const std::string path = LongCountableFixtures().front();
    const DecoderFrames frames = FramesOf(path);
    for (const bool stopped : {true, false}) {
        const std::atomic<bool> stop{stopped};
        const auto count = CountOf(path, frames, INT64_MAX / 2, {}, &stop);
        EXPECT_EQ(!stopped, count.ok());
        if (stopped) {
            EXPECT_NE(std::string::npos, count.reason().find("stopped")) << count.reason();
        }
    }
}

// Where an ASF file's data packets lie, read from its header (file properties and data object).
struct Packets {
    std::size_t first = 0;
    std::size_t size = 0;
};

Packets PacketsOf(const Bytes& bytes) {
    const std::uint8_t fileProperties[] = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                           0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
    const auto props = std::search(bytes.begin(), bytes.end(), std::begin(fileProperties),
                                   std::end(fileProperties));
    Packets p;
    std::uint64_t header = 0;
    for (int i = 0; i < 8; ++i) {
        header |= static_cast<std::uint64_t>(bytes[16 + static_cast<std::size_t>(i)]) << (8 * i);
    }
    p.first = static_cast<std::size_t>(header) + 50;
    const auto at = static_cast<std::size_t>(props - bytes.begin()) + 92;
    p.size = bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16;
    return p;
}

// The ways a data packet goes astray, each applied to packet `n` of a copy.
struct PacketFault {
    const char* name;
    std::function<void(Bytes&, const Packets&, std::size_t n)> apply;
};

const std::vector<PacketFault>& PacketFaults() {
    static const std::vector<PacketFault> faults = {
        {"lost",
         [](Bytes& b, const Packets& p, std::size_t n) {
             const auto at = b.begin() + static_cast<long>(p.first + n * p.size);
             b.erase(at, at + static_cast<long>(p.size));
         }},
        {"repeated",
         [](Bytes& b, const Packets& p, std::size_t n) {
             const auto at = b.begin() + static_cast<long>(p.first + n * p.size);
             const Bytes copy(at, at + static_cast<long>(p.size));
             b.insert(b.begin() + static_cast<long>(p.first + (n + 1) * p.size), copy.begin(),
                      copy.end());
         }},
        {"swapped",
         [](Bytes& b, const Packets& p, std::size_t n) {
             const auto at = b.begin() + static_cast<long>(p.first + n * p.size);
             std::swap_ranges(at, at + static_cast<long>(p.size), at + static_cast<long>(p.size));
         }},
        {"two lost",
         [](Bytes& b, const Packets& p, std::size_t n) {
             const auto at = b.begin() + static_cast<long>(p.first + n * p.size);
             b.erase(at, at + static_cast<long>(2 * p.size));
         }},
    };
    return faults;
}

class Positioning : public ::testing::Test {
  protected:
    void SetUp() override { folder_ = test::MakeTempFolder("positioning"); }
    void TearDown() override { fs::remove_all(folder_); }
    std::string WithFault(const std::string& source, const PacketFault& fault, double at) {
        Bytes bytes = test::ReadFile(source);
        const Packets p = PacketsOf(bytes);
        const std::size_t count = (bytes.size() - p.first) / p.size;
        fault.apply(bytes, p, static_cast<std::size_t>(static_cast<double>(count) * at));
        const std::string path = folder_ + "/" + std::string(fault.name) + "-" +
                                 std::to_string(at) + "-" + fs::path(source).filename().string();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
        return path;
    }
    std::string folder_;
};

// A count that meets a lost, repeated or swapped data packet is not taken; the stream is
// positioned by a decode from the start instead, and each range is still the exact slice of the
// whole decode of the damaged file (the packets' times would place it a packet off).
TEST_F(Positioning, RangesStayExactWhenDataPacketsGoAstray) {
    std::vector<std::string> sources = {test::WmaFixture(2, 44100, 2, 12.0),
                                        test::WmaFixture(1, 22050, 1, 12.0)};
    for (const auto& real : RealCountedFiles()) {
        // Files of one stream: each data packet holds some of it.
        if (!HasOtherStreams(real)) {
            sources.push_back(real);
        }
    }
    for (const auto& source : sources) {
        for (const auto& fault : PacketFaults()) {
            for (double at : {0.2, 0.5}) {
                const std::string path = WithFault(source, fault, at);
                SCOPED_TRACE(path);
                const DecoderFrames frames = FramesOf(path);
                EXPECT_FALSE(CountOf(path, frames).ok());
                const auto all = DecodeWhole(path);
                std::unique_ptr<AudioStream> probe = test::OpenedStream(path);
                ASSERT_TRUE(probe);
                const std::size_t block = probe->Format().nBlockAlign;
                const MediaTime length = static_cast<MediaTime>(all.size() / block) *
                                         kUnitsPerSecond / probe->Format().nSamplesPerSec;
                for (double share : {0.6, 0.9}) {
                    const MediaTime mark =
                        probe->StartTime() +
                        static_cast<MediaTime>(static_cast<double>(length) * share);
                    SeekPath way;
                    std::int64_t first = 0;
                    const auto part = ReadFrom(path, mark, way, first);
                    EXPECT_TRUE(IsSliceFrom(part, all, first, block)) << "at " << share;
                    EXPECT_EQ(SeekPath::Method::kFromStart, way.method);
                    EXPECT_NE(std::string::npos, way.reason.find("cannot be counted"))
                        << way.reason;
                }
            }
        }
    }
}

// The samples the decoder alone gives for the whole stream.
std::int64_t DecoderSamples(const std::string& path) {
    std::int64_t total = 0;
    for (const std::int64_t size : FramesOf(path).sizes) {
        total += size;
    }
    return total;
}

// A superframe the decoder refuses (a damaged header, in a packet that lies in its place): the
// whole conversion keeps every later sample where the packets place it, with silence for what
// was refused, so it is as long as the undamaged file's and the same from a second after the
// damage on; and ranges found by counting stay exact slices of it, by the same way the undamaged
// file takes.
TEST_F(Positioning, RefusedSuperframeKeepsTheSoundInItsPlace) {
    std::vector<std::string> sources = CountableFixtures();
    for (const auto& real : RealCountedFiles()) {
        if (real.find("multilang") == std::string::npos) {
            sources.push_back(real);
        }
    }
    // One superframe, and forty in a row (more silence than is handed out at once).
    for (const std::size_t run : {1, 40}) {
        for (const auto& source : sources) {
            SCOPED_TRACE(source + ", superframes damaged in a row: " + std::to_string(run));
            const DecoderFrames frames = FramesOf(source);
            const auto count = CountOf(source, frames);
            ASSERT_TRUE(count.ok()) << count.reason();
            const std::size_t damaged = count->superframes.size() * 2 / 5;
            if (damaged + run >= count->superframes.size()) {
                continue;  // too short a file for the run
            }
            const CountedSuperframe& superframe = count->superframes[damaged];
            const CountedSuperframe& lastDamaged = count->superframes[damaged + run - 1];
            // The first of a few damages to its first bytes that the decoder refuses (a bit offset
            // past the superframe's end, block sizes out of range; an MP3 frame's side
            // information); the first byte of a superframe, which says how many frames it gives,
            // and an MP3 frame's four-byte header, which says how long it is, are left as they are.
            const std::string path = folder_ + "/refused-" + fs::path(source).filename().string();
            const std::int64_t whole = DecoderSamples(source);
            const std::size_t kept = std::holds_alternative<Mp3Framing>(frames.framing) ? 4 : 1;
            bool refused = false;
            for (std::size_t from = kept; from < kept + 4 && !refused; ++from) {
                for (const std::uint8_t fill : {std::uint8_t{0xFF}, std::uint8_t{0x00}}) {
                    Bytes bytes = test::ReadFile(source);
                    for (std::size_t k = damaged; k < damaged + run; ++k) {
                        const auto at = static_cast<std::size_t>(count->superframes[k].filePos);
                        std::fill_n(bytes.begin() + static_cast<long>(at + from), 6, fill);
                    }
                    std::ofstream(path, std::ios::binary)
                        .write(reinterpret_cast<const char*>(bytes.data()),
                               static_cast<long>(bytes.size()));
                    if (DecoderSamples(path) < whole) {
                        refused = true;
                        break;
                    }
                }
            }
            ASSERT_TRUE(refused) << "no damage the decoder refuses";

            const auto clean = DecodeWhole(source);
            const auto all = DecodeWhole(path);
            std::unique_ptr<AudioStream> probe = test::OpenedStream(path);
            ASSERT_TRUE(probe);
            const std::size_t block = probe->Format().nBlockAlign;
            const std::int64_t rate = probe->Format().nSamplesPerSec;
            const MediaTime length =
                static_cast<MediaTime>(clean.size() / block) * kUnitsPerSecond / rate;
            SeekPath cleanWay;
            std::int64_t first = 0;
            ReadFrom(source, probe->StartTime() + length * 6 / 10, cleanWay, first);
            // A stream whose decoder fills with noise is never counted: its ranges are decoded from
            // the start, and its whole conversion drops what was refused, as the ffmpeg tool does.
            if (cleanWay.reason.find("noise") == std::string::npos) {
                ASSERT_EQ(clean.size(), all.size());
            }
            // Where the decoder converges after a jump, a second after the damage its sound is the
            // undamaged file's again (v2 at 32 kHz's state runs on for longer).
            if (cleanWay.method == SeekPath::Method::kPreroll) {
                const auto healed = static_cast<long>((lastDamaged.firstSample + rate) * block);
                const auto differ =
                    std::mismatch(all.begin() + healed, all.end(), clean.begin() + healed);
                EXPECT_TRUE(differ.first == all.end())
                    << "differs from the undamaged decode at frame "
                    << (differ.first - all.begin()) / static_cast<long>(block) << ", damaged at "
                    << superframe.firstSample;
            }
            // Ranges after the damage; one that starts a fifth of a second before it, so that
            // the refusal comes right after the pre-roll; and one at the end of the damage, whose
            // pre-rolls decode through it (two decodes whose first sound comes after the same
            // refusals agree without having converged): that one is decoded from the start.
            const struct {
                MediaTime mark;
                bool wayOfTheUndamaged;  // with one superframe damaged
            } ranges[] = {
                {probe->StartTime() + length * 6 / 10, true},
                {probe->StartTime() + length * 9 / 10, true},
                {probe->StartTime() + (superframe.firstSample - rate / 5) * kUnitsPerSecond / rate,
                 true},
                {probe->StartTime() + lastDamaged.firstSample * kUnitsPerSecond / rate, false},
            };
            for (const auto& range : ranges) {
                SeekPath way;
                const auto part = ReadFrom(path, range.mark, way, first);
                EXPECT_TRUE(IsSliceFrom(part, all, first, block)) << "at " << range.mark;
                // A long run of damage may reach into the pre-roll, which then decodes from the
                // start: still exact, only slower.
                ReadFrom(source, range.mark, cleanWay, first);
                if (run == 1 && range.wayOfTheUndamaged) {
                    EXPECT_EQ(cleanWay.method, way.method) << way.reason << " at " << range.mark;
                }
            }
        }
    }
}

// The way each kind of file takes to a mark in its middle and near its end, and the range is
// the exact slice either way: a counted pre-roll where the decoder's sound converges, the decode
// from the start, with its reason, where it cannot.
TEST_F(Positioning, PrerollWhereTheDecoderConvergesFromTheStartElsewhere) {
    const std::string noise = "-f lavfi -i anoisesrc=d=12:c=pink:r=44100:a=0.3:s=6 ";
    struct Case {
        std::string path;
        SeekPath::Method method;
        const char* reason;  // part of the reason for a decode from the start
    };
    std::vector<Case> cases;
    for (const auto& path : CountableFixtures()) {
        // WMA v1 at 32 kHz fills quiet bands with noise whatever its byte rate. With v2 at
        // 32 kHz the decoder's sound after a jump or a refusal differs again seconds later. Both
        // are decoded from the start.
        const bool v1At32k = path.find("v1-32000-") != std::string::npos;
        const bool v2At32k = path.find("v2-32000-") != std::string::npos;
        cases.push_back(
            {path, v1At32k || v2At32k ? SeekPath::Method::kFromStart : SeekPath::Method::kPreroll,
             v1At32k   ? "fills quiet bands with noise"
             : v2At32k ? "does not settle at this rate"
                       : ""});
    }
    for (const auto& path : RealCountedFiles()) {
        cases.push_back({path, SeekPath::Method::kPreroll, ""});
    }
    const Case others[] = {
        // The noise of quiet bands comes from a table read on from the start: never the same
        // after a jump.
        {test::Fixture("positioning-noisefill.wma", noise + "-ac 2 -c:a wmav2 -b:a 32k"),
         SeekPath::Method::kFromStart, "noise"},
        // MP3 outside ASF: no media objects to count the frames of.
        {test::Fixture("positioning-mp3.mp3", noise + "-ac 2 -c:a libmp3lame -b:a 96k"),
         SeekPath::Method::kFromStart, "cannot be counted in this container"},
        {test::Fixture("positioning-flac.flac", noise + "-ac 2 -c:a flac"),
         SeekPath::Method::kFromStart, "cannot be counted"},
        {test::Fixture("positioning-s16.wav", noise + "-ac 2 -c:a pcm_s16le"),
         SeekPath::Method::kByteExact, ""},
    };
    cases.insert(cases.end(), std::begin(others), std::end(others));
    for (const auto& c : cases) {
        const auto all = DecodeWhole(c.path);
        std::unique_ptr<AudioStream> probe = test::OpenedStream(c.path);
        ASSERT_TRUE(probe);
        const std::size_t block = probe->Format().nBlockAlign;
        const MediaTime length = static_cast<MediaTime>(all.size() / block) * kUnitsPerSecond /
                                 probe->Format().nSamplesPerSec;
        for (double share : {0.5, 0.93}) {
            SCOPED_TRACE(c.path + " at " + std::to_string(share));
            const MediaTime mark =
                probe->StartTime() + static_cast<MediaTime>(static_cast<double>(length) * share);
            SeekPath way;
            std::int64_t first = 0;
            const auto part = ReadFrom(c.path, mark, way, first);
            EXPECT_TRUE(IsSliceFrom(part, all, first, block));
            EXPECT_EQ(c.method, way.method) << way.reason;
            if (c.method == SeekPath::Method::kFromStart) {
                EXPECT_NE(std::string::npos, way.reason.find(c.reason)) << way.reason;
            }
            if (c.method == SeekPath::Method::kPreroll) {
                EXPECT_EQ(kUnitsPerSecond, way.preroll);
            }
        }
    }
}

// A mark within two seconds of the start is decoded from the start (it costs no more), and a
// second seek of the same stream is as exact as the first.
TEST_F(Positioning, NearTheStartAndSeekingAgain) {
    const std::string path = test::WmaFixture(2, 44100, 2, 12.0);
    const auto all = DecodeWhole(path);
    std::unique_ptr<AudioStream> s = test::OpenedStream(path);
    ASSERT_TRUE(s);
    const std::size_t block = s->Format().nBlockAlign;
    for (MediaTime mark : {MediaTime{15'000'000}, MediaTime{80'000'001}, MediaTime{30'000'000},
                           MediaTime{110'000'000}}) {
        SCOPED_TRACE(mark);
        ASSERT_TRUE(test::Succeeded(s->Seek(mark)));
        EXPECT_EQ(mark < 20'000'000 ? SeekPath::Method::kFromStart : SeekPath::Method::kPreroll,
                  s->LastSeekPath().method)
            << s->LastSeekPath().reason;
        EXPECT_TRUE(IsSliceFrom(ReadAll(*s), all, s->SampleIndexOf(mark), block));
    }
}

// Far into a long recording, where the count keeps only the start and the places before the
// mark: ranges at several places are exact slices by the counted pre-roll, from a fresh stream
// (which learns the landing rule at the start) and from one that has seeked before.
TEST_F(Positioning, RangesFarIntoALongRecordingAreExact) {
    for (const auto& path : LongCountableFixtures()) {
        const auto all = DecodeWhole(path);
        std::unique_ptr<AudioStream> again = test::OpenedStream(path);
        ASSERT_TRUE(again);
        const std::size_t block = again->Format().nBlockAlign;
        for (const MediaTime mark :
             {MediaTime{1'000'000'000}, MediaTime{1'710'000'000}, MediaTime{2'360'000'003}}) {
            SCOPED_TRACE(path + " at " + std::to_string(mark));
            SeekPath way;
            std::int64_t first = 0;
            const auto part = ReadFrom(path, mark, way, first);
            EXPECT_TRUE(IsSliceFrom(part, all, first, block));
            EXPECT_EQ(SeekPath::Method::kPreroll, way.method) << way.reason;
            ASSERT_TRUE(test::Succeeded(again->Seek(mark)));
            EXPECT_EQ(SeekPath::Method::kPreroll, again->LastSeekPath().method)
                << again->LastSeekPath().reason;
            EXPECT_TRUE(IsSliceFrom(ReadAll(*again), all, again->SampleIndexOf(mark), block));
        }
    }
}

// One stream moved from mark to mark, as the window's marks and frame steps move it: each seek
// past the first two seconds takes the one-second pre-roll and is exact, whatever the decode
// before it left in the demuxer, up to the last frames (whose sound the decoder gives out only
// when the stream ends).
TEST_F(Positioning, EveryMarkOfAStreamTakesThePreroll) {
    for (const auto& path : CountableFixtures()) {
        if (path.find("-32000-") != std::string::npos) {
            continue;  // decoded from the start by rule (see above)
        }
        SCOPED_TRACE(path);
        const auto all = DecodeWhole(path);
        std::unique_ptr<AudioStream> s = test::OpenedStream(path);
        ASSERT_TRUE(s);
        const std::size_t block = s->Format().nBlockAlign;
        const std::int64_t rate = s->Format().nSamplesPerSec;
        const auto frames = static_cast<std::int64_t>(all.size() / block);
        std::vector<int> percents;
        for (int percent = 20; percent < 100; percent += 3) {
            percents.push_back(percent);
        }
        percents.push_back(99);
        for (const int percent : percents) {
            const MediaTime mark = s->StartTime() + frames * percent / 100 * kUnitsPerSecond / rate;
            ASSERT_TRUE(test::Succeeded(s->Seek(mark)));
            EXPECT_EQ(SeekPath::Method::kPreroll, s->LastSeekPath().method)
                << "at " << percent << " %: " << s->LastSeekPath().reason;
            // Only a little of the sound from the mark: the decode stops inside a data packet.
            std::vector<std::uint8_t> part(4096 * block);
            std::size_t got = 0;
            while (got < part.size()) {
                const Result<Delivered> d = s->Update(part.data() + got, part.size() - got);
                ASSERT_TRUE(d.ok()) << d.reason();
                if (d->ended) {
                    break;
                }
                got += d->bytes;
            }
            part.resize(got);
            const std::size_t at = static_cast<std::size_t>(s->SampleIndexOf(mark)) * block;
            ASSERT_LE(at + part.size(), all.size()) << "at " << percent << " %";
            EXPECT_TRUE(std::equal(part.begin(), part.end(), all.begin() + static_cast<long>(at)))
                << "at " << percent << " %";
        }
    }
}

// A stop request on the way to a range is seen within a frame, whichever way the seek takes:
// Update gives nothing and says so; the stream, asked again without the request, goes on to
// the exact slice.
TEST_F(Positioning, StopRequestIsSeenOnTheWayToTheRange) {
    const std::string noise = "-f lavfi -i anoisesrc=d=90:c=pink:r=44100:a=0.3:s=8 -ac 2 ";
    // The decode from the start is timed against the stop; the counted way is short anyway.
    const struct {
        std::string path;
        bool timed;
    } files[] = {
        {test::Fixture("positioning-noisefill-90s.wma", noise + "-c:a wmav2 -b:a 32k"), true},
        {test::Fixture("positioning-90s.wma", noise + "-c:a wmav2 -b:a 128k"), false},
    };
    for (const auto& [path, timed] : files) {
        SCOPED_TRACE(path);
        const auto all = DecodeWhole(path);
        const MediaTime mark = 85 * kUnitsPerSecond;
        using Clock = std::chrono::steady_clock;
        // The time of the way to the mark without a stop.
        std::unique_ptr<AudioStream> s = test::OpenedStream(path);
        ASSERT_TRUE(s);
        std::vector<std::uint8_t> buffer(5000);
        auto begin = Clock::now();
        ASSERT_TRUE(test::Succeeded(s->Seek(mark)));
        const Result<Delivered> first = s->Update(buffer.data(), buffer.size());
        ASSERT_TRUE(first && !first->ended);
        const auto whole = Clock::now() - begin;

        s = test::OpenedStream(path);
        ASSERT_TRUE(s);
        std::atomic<bool> stop{true};
        s->SetStopFlag(&stop);
        begin = Clock::now();
        EXPECT_TRUE(test::Succeeded(s->Seek(mark)));
        const Result<Delivered> none = s->Update(buffer.data(), buffer.size());
        const auto stopped = Clock::now() - begin;
        ASSERT_TRUE(none.ok()) << none.reason();
        EXPECT_TRUE(none->ended);
        EXPECT_EQ(0u, none->bytes);
        EXPECT_TRUE(s->StopRequested());
        if (timed) {
            EXPECT_LT(stopped * 4, whole) << "the stop waited for the way to the mark";
        }

        stop = false;
        EXPECT_TRUE(test::Succeeded(s->Seek(mark)));
        EXPECT_TRUE(IsSliceFrom(ReadAll(*s), all, s->SampleIndexOf(mark), s->Format().nBlockAlign));
    }
}

}  // namespace
}  // namespace kestrova
