// SPDX-License-Identifier: GPL-2.0-or-later
// Opening, reading and seeking the primary audio stream, and the duration probe.
#include "convert/audio_stream.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>

#include "convert/probe.h"
#include "support/fixtures.h"
#include "support/opened_stream.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;

class Stream : public ::testing::Test {
  protected:
    void SetUp() override { folder_ = test::MakeTempFolder("stream"); }
    void TearDown() override { fs::remove_all(folder_); }
    std::string Write(const std::string& name, const std::string& content) {
        const std::string path = folder_ + "/" + name;
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    std::string folder_;
};

// How a read of the stream stopped, in ReadUntil's words: kMore (sound still comes), kEnded, or
// the reason of the failure that ended it.
constexpr const char* kMore = "(more)";
constexpr const char* kEnded = "(ended)";

std::string HowItWent(const Result<Delivered>& delivered) {
    if (!delivered) {
        return delivered.reason();
    }
    return delivered->ended ? kEnded : kMore;
}

// Reads the stream to its end, or to `limit` bytes; `end` receives how it stopped.
std::vector<std::uint8_t> ReadUntil(AudioStream& s, std::string& end, std::size_t limit,
                                    std::size_t capacity = 5000) {
    std::vector<std::uint8_t> all;
    std::vector<std::uint8_t> buffer(capacity);
    end = kMore;
    while (all.size() < limit) {
        const Result<Delivered> delivered = s.Update(buffer.data(), buffer.size());
        end = HowItWent(delivered);
        if (end != kMore) {
            EXPECT_TRUE(!delivered || delivered->bytes == 0);
            break;
        }
        const std::size_t n = delivered->bytes;
        EXPECT_GT(n, 0u);
        EXPECT_EQ(0u, n % s.Format().nBlockAlign) << "buffers hold whole frames";
        all.insert(all.end(), buffer.begin(), buffer.begin() + static_cast<long>(n));
    }
    return all;
}

std::vector<std::uint8_t> ReadAll(AudioStream& s, std::size_t capacity = 5000) {
    std::string end;
    auto all = ReadUntil(s, end, SIZE_MAX, capacity);
    EXPECT_EQ(kEnded, end);
    return all;
}

// The whole decode of `path` from its start.
std::vector<std::uint8_t> DecodeWhole(const std::string& path) {
    std::unique_ptr<AudioStream> s = test::OpenedStream(path);
    return s ? ReadAll(*s) : std::vector<std::uint8_t>{};
}

// A copy of `source` named `path`, with `patch` applied to its bytes.
std::string PatchedCopy(const std::string& source, const std::string& path,
                        const std::function<void(std::vector<std::uint8_t>&)>& patch) {
    auto bytes = test::ReadFile(source);
    patch(bytes);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
    return path;
}

void PutLe32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes.at(at + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

std::size_t Find(const std::vector<std::uint8_t>& bytes, const std::vector<std::uint8_t>& what,
                 std::size_t from = 0) {
    const auto at =
        std::search(bytes.begin() + static_cast<long>(from), bytes.end(), what.begin(), what.end());
    if (at == bytes.end()) {
        throw std::runtime_error("pattern not found in the fixture");
    }
    return static_cast<std::size_t>(at - bytes.begin());
}

// The stream properties object of ASF, and its data object.
const std::vector<std::uint8_t> kAsfStreamProperties = {
    0x91, 0x07, 0xDC, 0xB7, 0xB7, 0xA9, 0xCF, 0x11, 0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
const std::vector<std::uint8_t> kAsfData = {0x36, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                            0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};

// Makes the `nth` stream of an ASF file (in header order, FFmpeg's stream index) claim
// `bytesPerSecond` in its WAVEFORMATEX, which the WMA decoders build their tables from.
void ClaimAsfByteRate(std::vector<std::uint8_t>& bytes, int nth, std::uint32_t bytesPerSecond) {
    std::size_t at = Find(bytes, kAsfStreamProperties);
    for (int i = 0; i < nth; ++i) {
        at = Find(bytes, kAsfStreamProperties, at + 1);
    }
    // Object header 24, stream type 16, error correction type 16, time offset 8, two lengths 8,
    // flags 2, reserved 4: the WAVEFORMATEX starts 78 bytes in; its byte rate 8 bytes further.
    PutLe32(bytes, at + 78 + 8, bytesPerSecond);
}

// Sets the rate of a canonical WAV file's format chunk (and the byte rate to match it).
void ClaimWavRate(std::vector<std::uint8_t>& bytes, std::uint32_t rate, std::uint32_t blockAlign) {
    const std::size_t fmt = Find(bytes, {'f', 'm', 't', ' '});
    PutLe32(bytes, fmt + 12, rate);
    PutLe32(bytes, fmt + 16, static_cast<std::uint32_t>(std::uint64_t{rate} * blockAlign));
}

TEST_F(Stream, FilesWithoutDecodableSoundDoNotOpenAndSayWhy) {
    const std::string wav = test::Fixture(
        "noise-s16-stereo.wav", "-f lavfi -i anoisesrc=d=1:c=pink:r=22050:a=0.3:s=4 -ac 2");
    const std::string wma = test::WmaFixture(2, 44100, 2, 1.0);
    const std::string unreadable = Write("unreadable.wma", "");
    ::chmod(unreadable.c_str(), 0);
    struct {
        std::string path;
        std::string reason;
        bool probeFails;
    } cases[] = {
        {"/nonexistent/file.wma", "No such file or directory", true},
        {Write("empty.wma", ""), "it is not a media file", true},
        {Write("text.wma", "This is not a media file, only some words.\n"),
         "it is not a media file", true},
        {Write("notes.txt", "Some text that the demuxers might take for a terminal capture.\n"),
         "it is not a media file", true},
        {folder_, "it is a folder", true},
        {"/dev/null", "it is not a regular file", true},
        {"/proc/self/mem", "Input/output error", true},  // a read fails at the start
        {test::VideoWithoutSoundFixture(), "it has no audio stream", false},
        {PatchedCopy(wav, folder_ + "/unknown-codec.wav",
                     [](auto& b) {
                         const std::size_t fmt = Find(b, {'f', 'm', 't', ' '});
                         b.at(fmt + 8) = 0x34;
                         b.at(fmt + 9) = 0x12;
                     }),
         "its sound cannot be decoded (unknown codec, tag 0x1234)", false},
        {test::Fixture("sonic-lossless.nut",
                       "-f lavfi -i anoisesrc=d=1:r=22050:s=4 -c:a sonicls -strict -2"),
         "its sound cannot be decoded (codec sonic)", false},
        {PatchedCopy(wma, folder_ + "/cut-in-header.wma", [](auto& b) { b.resize(300); }),
         "it is not a media file", true},
        {PatchedCopy(wma, folder_ + "/header-only.wma",
                     [](auto& b) { b.resize(Find(b, kAsfData) + 50); }),
         "it holds no sound", false},
        {PatchedCopy(wma, folder_ + "/wrong-byte-rate.wma",
                     [](auto& b) { ClaimAsfByteRate(b, 0, 0xFFFFFFFF); }),
         "its sound cannot be decoded (codec wmav2)", false},
        {PatchedCopy(wav, folder_ + "/rate-2^31-1.wav",
                     [](auto& b) { ClaimWavRate(b, 0x7FFFFFFF, 4); }),
         "its sample rate (2147483647 Hz) with 2 channels cannot be stored in a WAV file", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const Result<std::unique_ptr<AudioStream>> opened = AudioStream::Open(c.path);
        EXPECT_EQ(c.reason, opened.ok() ? "(opened)" : opened.reason());
        EXPECT_EQ(c.reason, test::ReasonOf(CheckSound(c.path)));
        // The window's one inspection says what the probe and the sound check say apart.
        const MediaInspection inspection = InspectMedia(c.path);
        const std::optional<MediaTime> probed = ProbeDuration(c.path);
        EXPECT_EQ(probed, inspection.duration);
        if (probed) {
            EXPECT_TRUE(inspection.readable);
            EXPECT_EQ(c.reason, test::ReasonOf(inspection.sound));
        }
        if (c.probeFails) {
            EXPECT_EQ(std::nullopt, probed);
        }
    }
    if (::geteuid() != 0) {  // the superuser reads any file
        const Result<std::unique_ptr<AudioStream>> opened = AudioStream::Open(unreadable);
        ASSERT_FALSE(opened.ok());
        EXPECT_EQ("Permission denied", opened.reason());
    }
}

TEST_F(Stream, ProtectedFilesDoNotOpen) {
    const auto folder = test::RealMediaFolder();
    if (!folder) {
        GTEST_SKIP() << "the folder of real media files is absent";
    }
    const Result<std::unique_ptr<AudioStream>> opened = AudioStream::Open(*folder + "/as_drm.wma");
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ("it is protected (DRM)", opened.reason());
}

TEST(WavFormat, RefusesWhatTheHeaderCannotState) {
    struct {
        std::int64_t rate, channels, bits;
        const char* problem;  // null when the format fits
    } cases[] = {
        {44100, 2, 16, nullptr},
        {8000, 1, 16, nullptr},
        {384000, 64, 24, nullptr},
        {2147483647, 1, 16, nullptr},  // 4294967294 bytes per second still fit
        {1073741823, 4, 8, nullptr},
        {2147483647, 2, 16,
         "its sample rate (2147483647 Hz) with 2 channels cannot be stored in a WAV file"},
        {1073741824, 2, 16,
         "its sample rate (1073741824 Hz) with 2 channels cannot be stored in a WAV file"},
        {715827883, 2, 24,
         "its sample rate (715827883 Hz) with 2 channels cannot be stored in a WAV file"},
        {4294967296, 1, 8, "its sample rate (4294967296 Hz) cannot be stored in a WAV file"},
        {0, 2, 16, "its sample rate (0 Hz) cannot be stored in a WAV file"},
        {-44100, 2, 16, "its sample rate (-44100 Hz) cannot be stored in a WAV file"},
        {44100, 0, 16, "its 0 channels cannot be stored in a WAV file"},
        {44100, 65536, 16, "its 65536 channels cannot be stored in a WAV file"},
        {44100, 32768, 16, "its 32768 channels cannot be stored in a WAV file"},  // 65536 B/frame
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.channels) + " x " +
                     std::to_string(c.bits));
        const Status fits = CheckWavFormat(c.rate, c.channels, c.bits);
        EXPECT_EQ(c.problem ? c.problem : "(fits)", fits ? "(fits)" : fits.reason());
    }
}

// The working folder of the process, restored when the test ends.
class InFolder {
  public:
    explicit InFolder(const std::string& folder) : saved_(fs::current_path()) {
        fs::current_path(folder);
    }
    ~InFolder() { fs::current_path(saved_); }

  private:
    fs::path saved_;
};

// A name given is the name of a file, however much it looks like an address FFmpeg knows.
TEST_F(Stream, NamesThatLookLikeAddressesAreFiles) {
    const std::string media = test::WmaFixture(2, 22050, 1, 1.0);
    const auto reference = test::ReferenceDecode(media, 0);
    const std::optional<MediaTime> duration = ProbeDuration(media);
    ASSERT_TRUE(duration);
    const std::string names[] = {
        "file:in.wma",
        "live:1999.wma",
        "pipe:0",
        "data:audio/x-ms-wma;base64,AAAA",
        "rtp:",
        "udp://127.0.0.1:45678",
        "http://example.com/song.wma",
        "concat:a.wma|b.wma",
        "subfile,,start,0,end,100,,:in.wma",
    };
    InFolder here(folder_);
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        const fs::path path = fs::path(folder_) / name;
        fs::create_directories(path.parent_path());
        fs::copy_file(media, path);
        const std::unique_ptr<AudioStream> s = test::OpenedStream(name);
        ASSERT_TRUE(s);
        EXPECT_TRUE(ReadAll(*s) == reference);
        EXPECT_EQ(duration, ProbeDuration(name));
        const Result<SoundFound> check = CheckSound(name);
        ASSERT_TRUE(check.ok()) << check.reason();
        EXPECT_EQ(0, check->streamIndex);
    }
    // The same kind of names with no such file fail at once, whatever they would reach.
    for (const char* name : {"udp://127.0.0.1:45679", "file:missing.wma", "pipe:1",
                             "tcp://127.0.0.1:1", "http://127.0.0.1:1/x.wma", "rtp:missing"}) {
        SCOPED_TRACE(name);
        const auto start = std::chrono::steady_clock::now();
        const Result<std::unique_ptr<AudioStream>> opened = AudioStream::Open(name);
        EXPECT_EQ("No such file or directory", opened.ok() ? "(opened)" : opened.reason());
        EXPECT_EQ(std::nullopt, ProbeDuration(name));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    }
}

TEST_F(Stream, PathOverThePlatformLimitIsRefused) {
    const Result<std::unique_ptr<AudioStream>> over =
        AudioStream::Open(std::string(kMaxPathLength + 1, 'a'));
    ASSERT_FALSE(over.ok());
    EXPECT_EQ("the path is too long", over.reason());
    const Result<std::unique_ptr<AudioStream>> at =
        AudioStream::Open("/" + std::string(kMaxPathLength - 1, 'a'));
    ASSERT_FALSE(at.ok());
    EXPECT_NE("the path is too long", at.reason()) << "a path at the limit is looked for";
    EXPECT_FALSE(at.reason().empty());
}

TEST_F(Stream, ReportsTheSourceFormatAsPcm) {
    struct {
        std::string path;
        std::uint32_t rate;
        std::uint16_t channels;
    } cases[] = {
        {test::WmaFixture(2, 44100, 2, 1.0), 44100, 2},
        {test::WmaFixture(2, 22050, 1, 1.0), 22050, 1},
        {test::WmaFixture(1, 8000, 1, 1.0), 8000, 1},
        {test::WmaFixture(2, 48000, 2, 1.0), 48000, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::unique_ptr<AudioStream> s = test::OpenedStream(c.path);
        ASSERT_TRUE(s);
        EXPECT_EQ(PcmFormat(c.rate, c.channels, 16), s->Format());
    }
}

TEST_F(Stream, ProbeGivesTheContainerDuration) {
    const std::optional<MediaTime> six = ProbeDuration(test::WmaFixture(2, 44100, 2, 6.0));
    ASSERT_TRUE(six);
    EXPECT_NEAR(6.0, static_cast<double>(*six) / kUnitsPerSecond, 0.1);
    const std::optional<MediaTime> short_ = ProbeDuration(test::ShortWmaFixture());
    ASSERT_TRUE(short_);
    EXPECT_EQ(0, WholeSeconds(*short_));
    EXPECT_GT(*short_, 0);
    EXPECT_TRUE(ProbeDuration(test::VideoWithoutSoundFixture())) << "a picture is media too";
    // One open tells the window the length, the reading and the sound of a file with sound.
    for (const std::string& media :
         {test::WmaFixture(2, 44100, 2, 6.0), test::VideoWithWmaFixture()}) {
        SCOPED_TRACE(media);
        const MediaInspection inspection = InspectMedia(media);
        const std::optional<MediaTime> d = ProbeDuration(media);
        ASSERT_TRUE(d);
        EXPECT_EQ(d, inspection.duration);
        EXPECT_TRUE(inspection.readable);
        ASSERT_TRUE(inspection.sound.ok()) << inspection.sound.reason();
        const Result<SoundFound> check = CheckSound(media);
        ASSERT_TRUE(check.ok()) << check.reason();
        EXPECT_EQ(check->streamIndex, inspection.sound->streamIndex);
        EXPECT_EQ(check->format, inspection.sound->format);
        EXPECT_GE(inspection.sound->streamIndex, 0);
    }
}

TEST_F(Stream, SmallBuffersStillHoldWholeFrames) {
    const std::string media = test::WmaFixture(2, 44100, 2, 1.0);
    const std::unique_ptr<AudioStream> a = test::OpenedStream(media);
    const std::unique_ptr<AudioStream> b = test::OpenedStream(media);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(ReadAll(*a, 5000), ReadAll(*b, 7));  // 7 bytes: one frame of 4 at a time
    std::uint8_t tiny[3];
    EXPECT_FALSE(b->Update(tiny, sizeof tiny).ok());
    std::uint8_t frame[4];
    EXPECT_EQ(kEnded, HowItWent(b->Update(frame, sizeof frame)))
        << "a buffer too small ends nothing";
}

// Seeking lands on the first sample at or after the mark, in the samples of a whole decode,
// for each kind of WMA and rate (each has its own frame length).
TEST_F(Stream, SeekIsExactToTheSample) {
    const std::string media[] = {
        test::WmaFixture(2, 44100, 2, 12.0), test::WmaFixture(1, 44100, 2, 12.0),
        test::WmaFixture(2, 22050, 1, 12.0), test::WmaFixture(1, 16000, 1, 12.0),
        test::WmaFixture(2, 8000, 2, 12.0),  test::WmaFixture(2, 48000, 2, 12.0),
    };
    const MediaTime marks[] = {0, 30'000, 920'000, 9'990'000, 20'000'001, 55'555'555, 110'000'000};
    for (const auto& path : media) {
        std::unique_ptr<AudioStream> whole = test::OpenedStream(path);
        ASSERT_TRUE(whole);
        const auto all = ReadAll(*whole);
        ASSERT_EQ(test::ReferenceDecode(path, whole->StreamIndex()), all) << path;
        const WaveFormat f = whole->Format();
        for (MediaTime mark : marks) {
            SCOPED_TRACE(path + " at " + std::to_string(mark));
            std::unique_ptr<AudioStream> s = test::OpenedStream(path);
            ASSERT_TRUE(s);
            ASSERT_TRUE(test::Succeeded(s->Seek(mark)));
            const auto part = ReadAll(*s);
            const MediaTime offset = std::max<MediaTime>(0, mark - whole->StartTime());
            const std::size_t first = static_cast<std::size_t>(
                (offset * f.nSamplesPerSec + kUnitsPerSecond - 1) / kUnitsPerSecond);
            ASSERT_EQ(all.size() - first * f.nBlockAlign, part.size());
            EXPECT_TRUE(std::equal(part.begin(), part.end(),
                                   all.begin() + static_cast<long>(first * f.nBlockAlign)));
        }
    }
}

TEST_F(Stream, SeekPastTheEndGivesTheEndOfTheStream) {
    std::unique_ptr<AudioStream> s = test::OpenedStream(test::WmaFixture(2, 44100, 2, 3.0));
    ASSERT_TRUE(s);
    EXPECT_TRUE(test::Succeeded(s->Seek(100 * kUnitsPerSecond)));
    EXPECT_TRUE(ReadAll(*s).empty());
}

TEST_F(Stream, SeekingBackAfterReadingStartsOver) {
    const std::string path = test::WmaFixture(2, 44100, 2, 6.0);
    std::unique_ptr<AudioStream> s = test::OpenedStream(path);
    ASSERT_TRUE(s);
    const auto all = ReadAll(*s);
    EXPECT_TRUE(test::Succeeded(s->Seek(0)));
    EXPECT_EQ(all, ReadAll(*s));
    EXPECT_TRUE(test::Succeeded(s->Seek(4 * kUnitsPerSecond)));
    EXPECT_TRUE(test::Succeeded(s->Seek(0)));
    EXPECT_EQ(all, ReadAll(*s));
}

// Sound timed before 0 (the encoder's delay written as negative times, or ASF payloads timed
// before the preroll) is part of the file: a conversion from the start gives it.
TEST_F(Stream, SoundTimedBeforeZeroIsKept) {
    const std::string noise = "-f lavfi -i anoisesrc=d=3:c=pink:r=44100:a=0.3:s=5 -ac 2 ";
    const std::string early = "-output_ts_offset -2 -avoid_negative_ts disabled";
    struct {
        std::string path;
        bool timedBeforeZero;
    } cases[] = {
        {test::Fixture("early-wmav2.wma", noise + "-c:a wmav2 -b:a 128k " + early), true},
        {test::Fixture("early-mp2.ts", noise + "-c:a mp2 " + early), true},
        {test::Fixture("early-ac3.ts", noise + "-c:a ac3 " + early), true},
        {test::Fixture("codec-delay-opus.mka",
                       "-f lavfi -i anoisesrc=d=3:c=pink:r=48000:a=0.3:s=5 -ac 2 -c:a libopus"),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::unique_ptr<AudioStream> s = test::OpenedStream(c.path);
        ASSERT_TRUE(s);
        if (c.timedBeforeZero) {
            EXPECT_LT(s->StartTime(), 0);
        }
        EXPECT_EQ(0, s->SampleIndexOf(0));
        EXPECT_EQ(0, s->SampleIndexOf(s->StartTime()));
        const auto reference = test::ReferenceDecode(c.path, s->StreamIndex());
        ASSERT_FALSE(reference.empty());
        for (MediaTime start : {MediaTime{0}, s->StartTime(), -kUnitsPerSecond}) {
            SCOPED_TRACE(start);
            ASSERT_TRUE(test::Succeeded(s->Seek(start)));
            const auto all = ReadAll(*s);
            EXPECT_EQ(reference.size(), all.size());
            EXPECT_TRUE(all == reference);
        }
    }
}

// The bytes of one codec frame of a 44.1 kHz stereo WMA fixture: 2048 samples of 16 bits.
constexpr std::size_t kWmaFrameBytes = 2048 * 4;

// Whether `data` is the start of `reference`, but for its last codec frame: where a file ends
// early, the decoder gives out the tail that the next frame would have overlapped.
::testing::AssertionResult IsStartOf(const std::vector<std::uint8_t>& data,
                                     const std::vector<std::uint8_t>& reference) {
    const auto differ = std::mismatch(data.begin(), data.end(), reference.begin(), reference.end());
    const auto same = static_cast<std::size_t>(differ.first - data.begin());
    if (data.size() < reference.size() && same + kWmaFrameBytes >= data.size()) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << data.size() << " bytes differ from the reference's "
                                         << reference.size() << " at byte " << same;
}

// A file that can no longer be read as it was opened ends the stream with a failure and its
// reason, after the sound decoded before. A name deleted or given to another file does not
// matter: the stream reads the file it opened, even from its start again.
TEST_F(Stream, FileChangedWhileReadEndsWithAFailure) {
    const std::string source = test::WmaFixture(2, 44100, 2, 6.0);
    const std::string other = test::WmaFixture(2, 44100, 2, 3.0);
    const auto reference = test::ReferenceDecode(source, 0);
    const std::string path = folder_ + "/song.wma";
    constexpr std::size_t kFirstPart = 100'000;
    enum class Change { kCut, kGrown, kReplaced, kDeleted };
    struct {
        Change change;
        bool seekBack;       // a seek to the start after the change
        std::string reason;  // empty: the stream reads on to its end
    } cases[] = {
        {Change::kCut, false, "the file was cut short while it was read"},
        {Change::kGrown, false, "the file was changed while it was read"},
        {Change::kReplaced, true, ""},
        {Change::kDeleted, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        fs::copy_file(source, path, fs::copy_options::overwrite_existing);
        std::unique_ptr<AudioStream> s = test::OpenedStream(path);
        ASSERT_TRUE(s);
        std::string end;
        auto data = ReadUntil(*s, end, kFirstPart);
        ASSERT_EQ(kMore, end);
        switch (c.change) {
            case Change::kCut:
                fs::resize_file(path, fs::file_size(path) / 2);
                break;
            case Change::kGrown:
                std::ofstream(path, std::ios::binary | std::ios::app) << std::string(4096, 'x');
                break;
            case Change::kReplaced:
                fs::copy_file(other, path + ".new");
                fs::rename(path + ".new", path);
                break;
            case Change::kDeleted:
                fs::remove(path);
                break;
        }
        if (c.seekBack) {
            EXPECT_TRUE(test::Succeeded(s->Seek(0)));
            data.clear();
        }
        const auto rest = ReadUntil(*s, end, SIZE_MAX);
        data.insert(data.end(), rest.begin(), rest.end());
        EXPECT_EQ(c.reason.empty() ? kEnded : c.reason, end);
        if (c.change == Change::kCut) {
            EXPECT_GT(data.size(), kFirstPart);
            EXPECT_TRUE(IsStartOf(data, reference));
        } else {
            EXPECT_TRUE(data == reference);
        }
        std::uint8_t buffer[64];
        EXPECT_EQ(end, HowItWent(s->Update(buffer, sizeof buffer))) << "the failure stays";
    }
}

// The ffmpeg tool's choice among several audio streams: most channels, then a stream with
// packets, then the default mark, then the first; not the bit rate FFmpeg's own ranking weighs.
TEST_F(Stream, ConvertsTheStreamTheToolPicks) {
    const std::string pink = "-f lavfi -i anoisesrc=d=2:c=pink:a=0.3:s=1:r=";
    const std::string white = "-f lavfi -i anoisesrc=d=2:c=white:a=0.3:s=2:r=";
    struct {
        std::string path;
        int stream;
    } cases[] = {
        {test::Fixture("mono-then-stereo-no-default.mka",
                       pink + "8000 " + white +
                           "44100 -map 0 -map 1 -ac:a:1 2 -c:a flac -sample_fmt s16 "
                           "-disposition:a:0 0"),
         1},
        // The muxer marks the first stream default, which outweighs the channels.
        {test::Fixture("default-mono-then-stereo.mka",
                       pink + "8000 " + white +
                           "44100 -map 0 -map 1 -ac:a:1 2 -c:a flac "
                           "-sample_fmt s16"),
         0},
        {test::Fixture("low-then-high-rate.wma", pink + "22050 " + white +
                                                     "44100 -map 0 -map 1 -ac 1 -c:a wmav2 "
                                                     "-b:a:0 24k -b:a:1 64k"),
         0},
        {test::Fixture("second-is-default-s16.mka",
                       pink + "22050 " + white +
                           "22050 -map 0 -map 1 -ac 2 -c:a flac -sample_fmt s16 -disposition:a:0 0 "
                           "-disposition:a:1 default"),
         1},
        {test::Fixture("with-video.wmv",
                       "-f lavfi -i testsrc=size=160x120:rate=10:duration=2 " + pink + "32000 " +
                           white + "32000 -map 0 -map 1 -map 2 -ac 2 -c:v msmpeg4 -c:a wmav2"),
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::unique_ptr<AudioStream> s = test::OpenedStream(c.path);
        ASSERT_TRUE(s);
        EXPECT_EQ(c.stream, s->StreamIndex());
        const Result<SoundFound> check = CheckSound(c.path);
        ASSERT_TRUE(check.ok()) << check.reason();
        EXPECT_EQ(c.stream, check->streamIndex);
        const auto reference = test::ToolDefaultDecode(c.path);
        ASSERT_FALSE(reference.empty());
        EXPECT_TRUE(ReadAll(*s) == reference);
    }
}

// When the tool's pick gives no sound, the next stream in the same order does.
TEST_F(Stream, StreamThatGivesNoSoundIsPassedOver) {
    const std::string pink = "-f lavfi -i anoisesrc=d=2:c=pink:a=0.3:s=1:r=22050 ";
    const std::string two = test::Fixture("two-stereo-streams.wma",
                                          pink + pink + "-map 0 -map 1 -ac 2 -c:a wmav2 -b:a 64k");
    const std::string broken = PatchedCopy(two, folder_ + "/first-broken.wma",
                                           [](auto& b) { ClaimAsfByteRate(b, 0, 0xFFFFFFFF); });
    EXPECT_TRUE(test::ToolDefaultDecode(broken).empty()) << "the tool converts the broken one";
    std::unique_ptr<AudioStream> s = test::OpenedStream(broken);
    ASSERT_TRUE(s);
    EXPECT_EQ(1, s->StreamIndex());
    const Result<SoundFound> check = CheckSound(broken);
    ASSERT_TRUE(check.ok()) << check.reason();
    EXPECT_EQ(1, check->streamIndex);
    const auto reference = test::ReferenceDecode(broken, 1);
    ASSERT_FALSE(reference.empty());
    EXPECT_TRUE(ReadAll(*s) == reference);
    // A seek opens the file again and stays on the stream chosen.
    ASSERT_TRUE(test::Succeeded(s->Seek(0)));
    EXPECT_TRUE(ReadAll(*s) == reference);
}

TEST(ToolOrder, RanksChannelsThenPacketsThenDefault) {
    FormatPtr input(avformat_alloc_context());
    ASSERT_TRUE(input);
    struct {
        AVMediaType type;
        int channels;
        bool packets;
        bool isDefault;
    } streams[] = {
        {AVMEDIA_TYPE_AUDIO, 2, true, false},  {AVMEDIA_TYPE_VIDEO, 0, true, true},
        {AVMEDIA_TYPE_AUDIO, 6, false, true},  {AVMEDIA_TYPE_AUDIO, 1, true, true},
        {AVMEDIA_TYPE_AUDIO, 2, true, true},   {AVMEDIA_TYPE_AUDIO, 2, true, false},
        {AVMEDIA_TYPE_AUDIO, 8, false, false},
    };
    for (const auto& d : streams) {
        AVStream* st = avformat_new_stream(input.get(), nullptr);
        ASSERT_NE(nullptr, st);
        st->codecpar->codec_type = d.type;
        av_channel_layout_default(&st->codecpar->ch_layout, d.channels);
        st->event_flags = d.packets ? AVSTREAM_EVENT_FLAG_NEW_PACKETS : 0;
        st->disposition = d.isDefault ? AV_DISPOSITION_DEFAULT : 0;
    }
    // Scores: 100000002, -, 5000006, 105000001, 105000002, 100000002, 8.
    EXPECT_EQ((std::vector<int>{4, 3, 0, 5, 2, 6}), AudioStreamsInToolOrder(input.get()));
}

// Chained Ogg files whose rate changes: the part at another rate passes through a rate
// converter, which holds back a few samples until it is told that no more come. The tool drains
// it at the end of the file, and so do we, and also when the rate changes again (where the tool
// drops them: its conversion of the first two links is a prefix of ours of three).
TEST_F(Stream, SoundHeldBackByTheRateConverterIsKept) {
    const auto link = [](int rate, int seed) {
        return test::Fixture("link-" + std::to_string(rate) + ".ogg",
                             "-f lavfi -i anoisesrc=d=1:c=pink:a=0.3:s=" + std::to_string(seed) +
                                 ":r=" + std::to_string(rate) + " -ac 2 -c:a libvorbis");
    };
    const auto chain = [this](const std::string& name, const std::vector<std::string>& links) {
        std::string bytes;
        for (const auto& l : links) {
            const auto b = test::ReadFile(l);
            bytes.append(b.begin(), b.end());
        }
        return Write(name, bytes);
    };
    const std::string a = link(44100, 1), b = link(22050, 2), c = link(32000, 3);
    // Two links, and a third at a rate other than the second's.
    struct {
        std::vector<std::string> links;
        std::string third;
    } cases[] = {{{a, b}, a}, {{b, a}, c}, {{a, c}, b}, {{b, c}, a}};
    for (const auto& k : cases) {
        const std::string two = chain("two.ogg", k.links);
        const std::string three = chain("three.ogg", {k.links[0], k.links[1], k.third});
        SCOPED_TRACE(k.links[0] + " + " + k.links[1]);
        const auto reference = test::ToolDefaultDecode(two);
        const auto ours = DecodeWhole(two);
        EXPECT_EQ(reference.size(), ours.size());
        EXPECT_TRUE(ours == reference);
        const auto longer = DecodeWhole(three);
        ASSERT_GT(longer.size(), reference.size());
        EXPECT_TRUE(std::equal(reference.begin(), reference.end(), longer.begin()))
            << "the second link's held-back sound is lost where the third begins";
    }
}

// For every codec whose seeks start from the demuxer's index, a range is the very slice of the
// whole decode that starts at the mark's sample, with noise-generating encoder settings too.
TEST_F(Stream, RangeIsASliceOfTheWholeDecodeForEveryCodec) {
    const std::string noise = "-f lavfi -i anoisesrc=d=12:c=pink:r=44100:a=0.3:s=9 -ac 2 ";
    const std::string media[] = {
        test::Fixture("seek-aac-pns.m4a", noise + "-c:a aac -aac_pns 1 -b:a 64k"),
        test::Fixture("seek-aac-pns.aac", noise + "-c:a aac -aac_pns 1 -b:a 48k"),
        test::Fixture("seek-mp3.mp3", noise + "-c:a libmp3lame -b:a 64k"),
        test::Fixture("seek-mp3-mono.mp3", noise + "-ac 1 -c:a libmp3lame -b:a 32k"),
        test::Fixture("seek-mp3-vbr.mp3", noise + "-c:a libmp3lame -q:a 5 -write_xing 0"),
        test::Fixture("seek-ac3.ac3", noise + "-c:a ac3 -b:a 64k"),
        test::Fixture("seek-ac3.mka", noise + "-c:a ac3 -b:a 64k"),
        test::Fixture("seek-mp2.mp2", noise + "-c:a mp2 -b:a 64k"),
        test::Fixture("seek-mp2.mka", noise + "-c:a mp2 -b:a 64k"),
        test::Fixture("seek-flac.flac", noise + "-c:a flac"),
        test::Fixture("seek-s16.wav", noise + "-c:a pcm_s16le"),
        test::Fixture("seek-s24.wav", noise + "-c:a pcm_s24le"),
        test::Fixture("seek-wmav2.wma", noise + "-c:a wmav2 -b:a 160k"),
        test::Fixture("seek-vorbis.ogg", noise + "-c:a libvorbis -q:a 0"),
    };
    const MediaTime marks[] = {25'000'000, 53'700'001, 91'234'567};
    for (const auto& path : media) {
        const auto all = DecodeWhole(path);
        std::unique_ptr<AudioStream> s = test::OpenedStream(path);
        ASSERT_TRUE(s);
        const std::size_t block = s->Format().nBlockAlign;
        ASSERT_TRUE(all == test::ReferenceDecode(
                               path, 0, s->Format().wBitsPerSample == 24 ? "s24le" : "s16le"))
            << path;
        for (MediaTime mark : marks) {
            SCOPED_TRACE(path + " from " + std::to_string(mark));
            ASSERT_TRUE(test::Succeeded(s->Seek(mark)));
            const auto part = ReadAll(*s);
            const auto first = static_cast<std::size_t>(s->SampleIndexOf(mark)) * block;
            ASSERT_LT(first, all.size());
            ASSERT_EQ(all.size() - first, part.size());
            std::size_t differing = 0;
            for (std::size_t i = 0; i < part.size(); i += block) {
                differing += std::memcmp(&part[i], &all[first + i], block) != 0;
            }
            EXPECT_EQ(0u, differing) << "of " << part.size() / block << " samples";
        }
    }
}

}  // namespace
}  // namespace kestrova
