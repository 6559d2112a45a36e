// SPDX-License-Identifier: GPL-2.0-or-later
// Every real file made by other people's encoders, good and broken: each converts to exactly
// what the ffmpeg tool converts from it by default (the same stream, the same sound), or ends
// as a file without sound must.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "convert/conversion_job.h"
#include "convert/probe.h"
#include "support/fixtures.h"
#include "support/opened_stream.h"
#include "support/recording_job.h"
#include "support/wav_checks.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;

// Runs the files of the real media folder through the converter and holds the WAV output against
// what ffmpeg decodes from the same input. The sorted file names become the parameters of the
// RealMedia tests; each test opens the media, lets a RecordingJob write into a temporary folder,
// and compares the sound read back with the reference, whole or as a half-second slice. An absent
// folder gives one empty parameter, which ends as a skipped test. A separate test damages a copy
// of one file to check which stream is chosen.
std::vector<std::string> RealFiles() {
    std::vector<std::string> files;
    if (auto folder = test::RealMediaFolder()) {
        for (const auto& entry : fs::directory_iterator(*folder)) {
            if (entry.path().extension() != ".tsv") {
                files.push_back(entry.path().string());
            }
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

class RealMedia : public ::testing::TestWithParam<std::string> {
  protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, so the bodies can rely on a real path
        // and an existing folder_.
        if (GetParam().empty()) {
            GTEST_SKIP() << "the folder of real media files is absent";
        }
        folder_ = test::MakeTempFolder("real");
    }
    void TearDown() override {
        // TearDown also runs after a skipped SetUp, when folder_ is still empty and there is
        // nothing to remove.
        if (!folder_.empty()) {
            fs::remove_all(folder_);
        }
    }
    std::string folder_;
};

// Names ffmpeg's raw little-endian sample format, the byte order of PCM in a WAV file. Every depth
// other than 24 is compared as 16 bits.
std::string RawFormatOf(const WaveFormat& f) {
    return f.wBitsPerSample == 24 ? "s24le" : "s16le";
}

// What the ffmpeg tool decodes from all the audio streams of a file.
std::size_t ReferenceBytesOfAnyAudio(const std::string& path) {
    std::string out;
    // The "?" makes the audio map optional. The exit status is dropped, so an input from which
    // ffmpeg writes nothing simply counts as 0 bytes.
    test::RunCommand("ffmpeg -nostdin -v quiet -i " + test::ShellQuote(path) +
                         " -map 0:a? -f s16le - 2>/dev/null",
                     &out);
    return out.size();
}

TEST_P(RealMedia, ConvertsToTheReferenceDecodeOrMakesNoFile) {
    const std::string& media = GetParam();
    const std::string output = folder_ + "/out.wav";
    test::RecordingJob job;
    job.input = media;
    job.output = output;
    const std::optional<MediaTime> probed = ProbeDuration(media);
    // A file without a known duration gets marks of 0, and its whole sound is still expected
    // below.
    const MediaTime duration = probed.value_or(0);
    job.SetMarks(0, duration, duration);

    Result<std::unique_ptr<AudioStream>> opened = AudioStream::Open(media);
    if (!opened) {
        // There is no opened stream to hand over here, so the job has to open the media itself and
        // meet the same refusal.
        job.Run();
        EXPECT_TRUE(fs::is_empty(folder_)) << "no audio stream, no file";
        EXPECT_EQ(0u, ReferenceBytesOfAnyAudio(media)) << "the reference decodes sound we refused";
        const Result<SoundFound> check = CheckSound(media);
        ASSERT_FALSE(check.ok());
        const std::string& problem = check.reason();
        EXPECT_FALSE(problem.empty());
        EXPECT_EQ(problem, opened.reason());
        // The job says so, with the same reason the open-time check gives.
        const decltype(job.messages) said = {
            {"Can not convert " + media + "\n" + problem, "Error"}};
        EXPECT_EQ(said, job.messages);
        return;
    }
    const std::unique_ptr<AudioStream> stream = std::move(*opened);
    const WaveFormat format = stream->Format();
    job.RunOn(*stream);
    ASSERT_EQ(1u, job.results.size());
    EXPECT_NE(Severity::kError, job.results[0].severity) << MessageText(job.results[0]);
    const auto file = test::ReadFile(output);
    // Asserted before the fields are read. The channel count at 22 and the rate at 24 have the
    // same place in the plain and the extensible header.
    ASSERT_TRUE(test::HeaderMatchesLength(file));
    EXPECT_EQ(format.nChannels, test::Le16At(file, 22));
    EXPECT_EQ(format.nSamplesPerSec, test::Le32At(file, 24));
    const auto reference = test::ToolDefaultDecode(media, RawFormatOf(format));
    const auto data = test::WavData(file);
    EXPECT_EQ(reference.size(), data.size()) << (probed ? "" : "(no duration) ");
    // Compared inside EXPECT_TRUE so that a mismatch does not print both buffers.
    EXPECT_TRUE(reference == data) << "decoded sound differs from the reference";
    EXPECT_TRUE(test::ReadWavIndependently(output).has_value());
}

TEST_P(RealMedia, RangeIsAnExactSliceOfTheWholeFile) {
    const std::string& media = GetParam();
    Result<std::unique_ptr<AudioStream>> opened = AudioStream::Open(media);
    if (!opened) {
        GTEST_SKIP() << "no audio stream";
    }
    const std::unique_ptr<AudioStream> whole = std::move(*opened);
    const WaveFormat f = whole->Format();
    // The reference comes from the stream that Open chose, which need not be the one the tool
    // picks by default.
    const auto reference = test::ReferenceDecode(media, whole->StreamIndex(), RawFormatOf(f));
    // The length is taken from the decoded frames and not from the probed duration. At 44100 Hz,
    // 16-bit stereo, 529200 bytes are 132300 frames, or three seconds, just enough to pass the
    // check below.
    const MediaTime decoded = static_cast<MediaTime>(reference.size() / f.nBlockAlign) *
                              kUnitsPerSecond / f.nSamplesPerSec;
    if (decoded < 3 * kUnitsPerSecond) {
        GTEST_SKIP() << "too little sound for ranges";
    }
    const MediaTime t0 = whole->StartTime();
    for (MediaTime start : {t0 + 1'234'567, t0 + decoded / 2 + 77, t0 + decoded - 15'000'000}) {
        // The frame index computed below could be negative for such a start and would wrap in the
        // cast to size_t.
        if (start < t0) {
            continue;
        }
        SCOPED_TRACE(start);
        test::RecordingJob job;
        job.input = media;
        job.output = folder_ + "/range.wav";
        // The ranges share one output name, so a file left by the previous range must not pass for
        // this one's.
        fs::remove(job.output);
        const MediaTime duration = ProbeDuration(media).value_or(0);
        job.SetMarks(start, start + kUnitsPerSecond / 2, duration + 1);
        job.Run();
        const auto data = test::WavData(test::ReadFile(job.output));
        // Rounds up to the first frame at or after the mark. A mark at t0 gives frame 0; one unit
        // later gives frame 1, as long as a second has more units than frames.
        const auto first = static_cast<std::size_t>(
            ((start - t0) * f.nSamplesPerSec + kUnitsPerSecond - 1) / kUnitsPerSecond);
        const std::size_t at = first * f.nBlockAlign;
        // The end is rounded the same way and is exclusive, so adjoining ranges would neither
        // repeat nor lose a frame.
        const auto end = static_cast<std::size_t>(
            ((start + kUnitsPerSecond / 2 - t0) * f.nSamplesPerSec + kUnitsPerSecond - 1) /
            kUnitsPerSecond);
        ASSERT_TRUE(job.messages.empty()) << job.messages[0].first;
        EXPECT_EQ((end - first) * f.nBlockAlign, data.size());
        // Keeps std::equal from reading past the end of the reference.
        ASSERT_LE(at + data.size(), reference.size());
        EXPECT_TRUE(std::equal(data.begin(), data.end(), reference.begin() + static_cast<long>(at)))
            << "range does not match the whole decode from sample " << first;
    }
}

// A file of five stereo streams whose first claims 32 Mb/s, so that its decoder cannot work: the
// tool still picks it, and converts nothing; we pass on to the next stream.
TEST(RealMediaStreams, StreamThatGivesNoSoundIsPassedOver) {
    const auto folder = test::RealMediaFolder();
    if (!folder) {
        GTEST_SKIP() << "the folder of real media files is absent";
    }
    const std::string temp = test::MakeTempFolder("real-streams");
    auto bytes = test::ReadFile(*folder + "/ms_multilang.wma");
    // The first stream properties object; its WAVEFORMATEX byte rate is 86 bytes in.
    const std::uint8_t properties[] = {0x91, 0x07, 0xDC, 0xB7, 0xB7, 0xA9, 0xCF, 0x11,
                                       0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
    const auto at =
        std::search(bytes.begin(), bytes.end(), std::begin(properties), std::end(properties));
    ASSERT_NE(bytes.end(), at);
    const std::size_t rate = static_cast<std::size_t>(at - bytes.begin()) + 86;
    const std::uint32_t claimed = 4'000'000;
    // Stored little-endian: 4'000'000 is 0x003D0900, written as 00 09 3D 00.
    for (int i = 0; i < 4; ++i) {
        bytes.at(rate + static_cast<std::size_t>(i)) =
            static_cast<std::uint8_t>(claimed >> (8 * i));
    }
    const std::string media = temp + "/multilang-broken-first.wma";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the tool and the opener read it.
    std::ofstream(media, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));

    EXPECT_TRUE(test::ToolDefaultDecode(media).empty());
    std::unique_ptr<AudioStream> stream = test::OpenedStream(media);
    ASSERT_TRUE(stream);
    EXPECT_EQ(1, stream->StreamIndex());
    const Result<SoundFound> check = CheckSound(media);
    ASSERT_TRUE(check.ok()) << check.reason();
    EXPECT_EQ(1, check->streamIndex);
    const auto reference = test::ReferenceDecode(media, 1);
    ASSERT_FALSE(reference.empty());
    const std::vector<std::uint8_t> all = test::ReadStream(*stream).sound;
    EXPECT_TRUE(all == reference) << all.size() << " bytes, reference " << reference.size();
    fs::remove_all(temp);
}

// GoogleTest takes only letters, digits and underscores here, and the names must be unique:
// "ms_multilang.wma" becomes "ms_multilang_wma", so no second file may reduce to the same name.
std::string NameOf(const ::testing::TestParamInfo<std::string>& info) {
    if (info.param.empty()) {
        return "absent";
    }
    std::string name = fs::path(info.param).filename().string();
    std::replace_if(
        name.begin(), name.end(),
        [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
}

// An empty list would give no tests at all, while the one empty name gives tests that report
// themselves as skipped.
std::vector<std::string> FilesOrPlaceholder() {
    auto files = RealFiles();
    return files.empty() ? std::vector<std::string>{""} : files;
}

INSTANTIATE_TEST_SUITE_P(Files, RealMedia, ::testing::ValuesIn(FilesOrPlaceholder()), NameOf);

}  // namespace
}  // namespace kestrova
