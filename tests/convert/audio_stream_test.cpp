// SPDX-License-Identifier: GPL-2.0-or-later
// Opening, reading and seeking the primary audio stream, and the duration probe.
#include "audio_stream.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "fixtures.h"
#include "probe.h"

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

std::vector<std::uint8_t> ReadAll(AudioStream& s, std::size_t capacity = 5000) {
    std::vector<std::uint8_t> all;
    std::vector<std::uint8_t> buffer(capacity);
    for (;;) {
        std::size_t n = 0;
        const Result r = s.Update(buffer.data(), buffer.size(), n);
        if (r != S_OK) {
            EXPECT_EQ(MS_S_ENDOFSTREAM, r);
            break;
        }
        EXPECT_GT(n, 0u);
        EXPECT_EQ(0u, n % s.Format().nBlockAlign) << "buffers hold whole frames";
        all.insert(all.end(), buffer.begin(), buffer.begin() + static_cast<long>(n));
    }
    return all;
}

TEST_F(Stream, FilesWithoutDecodableSoundDoNotOpen) {
    const std::string cases[] = {
        "/nonexistent/file.wma",
        Write("empty.wma", ""),
        Write("text.wma", "This is not a media file, only some words.\n"),
        Write("notes.txt", "Some text that the demuxers might take for a terminal capture.\n"),
        folder_,
        test::VideoWithoutSoundFixture(),
    };
    for (const auto& path : cases) {
        SCOPED_TRACE(path);
        std::unique_ptr<AudioStream> s;
        EXPECT_TRUE(Failed(AudioStream::Open(path, s)));
        EXPECT_EQ(nullptr, s);
        MediaTime d = 12345;
        if (path != test::VideoWithoutSoundFixture()) {
            EXPECT_EQ(0, ProbeDuration(path, d));
            EXPECT_EQ(12345, d) << "a failed probe leaves the result alone";
        }
    }
}

TEST_F(Stream, PathOverThePlatformLimitIsRefused) {
    std::unique_ptr<AudioStream> s;
    EXPECT_EQ(E_INVALIDARG, AudioStream::Open(std::string(kMaxPathLength + 1, 'a'), s));
    const Result atLimit = AudioStream::Open("/" + std::string(kMaxPathLength - 1, 'a'), s);
    EXPECT_NE(E_INVALIDARG, atLimit);
    EXPECT_TRUE(Failed(atLimit));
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
        std::unique_ptr<AudioStream> s;
        ASSERT_EQ(S_OK, AudioStream::Open(c.path, s));
        EXPECT_EQ(PcmFormat(c.rate, c.channels, 16), s->Format());
    }
}

TEST_F(Stream, ProbeGivesTheContainerDuration) {
    MediaTime d = 0;
    ASSERT_EQ(1, ProbeDuration(test::WmaFixture(2, 44100, 2, 6.0), d));
    EXPECT_NEAR(6.0, static_cast<double>(d) / kUnitsPerSecond, 0.1);
    ASSERT_EQ(1, ProbeDuration(test::ShortWmaFixture(), d));
    EXPECT_EQ(0, WholeSeconds(d));
    EXPECT_GT(d, 0);
    ASSERT_EQ(1, ProbeDuration(test::VideoWithoutSoundFixture(), d)) << "a picture is media too";
}

TEST_F(Stream, SmallBuffersStillHoldWholeFrames) {
    const std::string media = test::WmaFixture(2, 44100, 2, 1.0);
    std::unique_ptr<AudioStream> a, b;
    ASSERT_EQ(S_OK, AudioStream::Open(media, a));
    ASSERT_EQ(S_OK, AudioStream::Open(media, b));
    EXPECT_EQ(ReadAll(*a, 5000), ReadAll(*b, 7));  // 7 bytes: one frame of 4 at a time
    std::uint8_t tiny[3];
    std::size_t n = 99;
    EXPECT_EQ(E_INVALIDARG, b->Update(tiny, sizeof tiny, n));
    EXPECT_EQ(0u, n);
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
        std::unique_ptr<AudioStream> whole;
        ASSERT_EQ(S_OK, AudioStream::Open(path, whole));
        const auto all = ReadAll(*whole);
        ASSERT_EQ(test::ReferenceDecode(path, whole->StreamIndex()), all) << path;
        const WaveFormat f = whole->Format();
        for (MediaTime mark : marks) {
            SCOPED_TRACE(path + " at " + std::to_string(mark));
            std::unique_ptr<AudioStream> s;
            ASSERT_EQ(S_OK, AudioStream::Open(path, s));
            ASSERT_EQ(S_OK, s->Seek(mark));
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
    std::unique_ptr<AudioStream> s;
    ASSERT_EQ(S_OK, AudioStream::Open(test::WmaFixture(2, 44100, 2, 3.0), s));
    s->Seek(100 * kUnitsPerSecond);
    EXPECT_TRUE(ReadAll(*s).empty());
}

TEST_F(Stream, SeekingBackAfterReadingStartsOver) {
    const std::string path = test::WmaFixture(2, 44100, 2, 6.0);
    std::unique_ptr<AudioStream> s;
    ASSERT_EQ(S_OK, AudioStream::Open(path, s));
    const auto all = ReadAll(*s);
    s->Seek(0);
    EXPECT_EQ(all, ReadAll(*s));
    s->Seek(4 * kUnitsPerSecond);
    s->Seek(0);
    EXPECT_EQ(all, ReadAll(*s));
}

}  // namespace
}  // namespace kestrova
