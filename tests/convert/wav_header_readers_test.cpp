// SPDX-License-Identifier: GPL-2.0-or-later
// The headers the job writes, as other readers see them: sound of one to eight channels, 16 and
// 24 bits, converted by the real engine and read back by ffprobe and sox, its samples compared
// with the ffmpeg tool's own decode of the source. Mono and stereo get the plain 44-byte header,
// more channels the extensible one with the source's speakers.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <ostream>
#include <sstream>

#include "convert/conversion_job.h"
#include "convert/probe.h"
#include "support/fixtures.h"
#include "support/recording_job.h"
#include "support/wav_checks.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using test::Le16At;
using test::Le32At;
using test::RecordingJob;
using Bytes = std::vector<std::uint8_t>;

// A source of `channels` channels, each a sine of its own pitch and loudness, so that any two
// channels differ and a change of their order shows.
std::string SinesFixture(const std::string& name, int channels, const std::string& layout, int rate,
                         double seconds, const std::string& codec) {
    std::string expression = "aevalsrc=";
    for (int c = 0; c < channels; ++c) {
        expression += (c ? "|" : "") + std::to_string(0.2 + 0.08 * c) + "*sin(2*PI*" +
                      std::to_string(110 + 97 * c) + "*t)";
    }
    char tail[96];
    std::snprintf(tail, sizeof tail, ":s=%d:d=%.1f", rate, seconds);
    expression += tail;
    if (!layout.empty()) {
        expression += ":c=" + layout;
    }
    return test::Fixture(name, "-f lavfi -i " + test::ShellQuote(expression) + " " + codec);
}

// What one kind of source gives.
struct Source {
    const char* name;
    std::string media;
    int channels;
    int bits;
    std::string layout;  // as ffprobe names it in the output; "unknown" for no speakers
    std::uint32_t mask;  // of the extensible header
    std::size_t headerSize;
};

std::vector<Source> Sources() {
    const std::string s16 = "-c:a flac -sample_fmt s16";
    const std::string s24 = "-c:a flac -sample_fmt s32";  // FLAC keeps 24 of the 32 bits
    return {
        {"5.1 16-bit", SinesFixture("sines-5.1-16.flac", 6, "5.1", 48000, 2, s16), 6, 16, "5.1",
         0x3F, 68},
        {"5.1(side) 24-bit", SinesFixture("sines-5.1side-24.flac", 6, "5.1(side)", 44100, 2, s24),
         6, 24, "5.1(side)", 0x60F, 68},
        {"7.1 16-bit", SinesFixture("sines-7.1-16.flac", 8, "7.1", 44100, 1, s16), 8, 16, "7.1",
         0x63F, 68},
        {"quad 24-bit", SinesFixture("sines-quad-24.flac", 4, "quad", 32000, 1, s24), 4, 24, "quad",
         0x33, 68},
        {"6 channels without speakers",
         SinesFixture("sines-6ch.mka", 6, "", 22050, 1, "-c:a pcm_s16le"), 6, 16, "unknown", 0, 68},
        {"stereo 24-bit", SinesFixture("sines-stereo-24.flac", 2, "stereo", 48000, 2, s24), 2, 24,
         "unknown", 0, 44},
        {"mono 16-bit", test::WmaFixture(2, 22050, 1, 2.0), 1, 16, "unknown", 0, 44},
    };
}

std::string RawFormatOf(int bits) {
    return bits == 24 ? "s24le" : "s16le";
}

// The header's size as its chunks tell it: "RIFF" size "WAVE", the fmt chunk, the data header.
std::size_t HeaderSizeOf(const Bytes& file) {
    return file.size() < 44 ? 0 : 20 + Le32At(file, 16) + 8;
}

// What is wrong with the header of a job's file; empty when it is a header of `source` whose
// sizes agree with the file's length.
std::string HeaderProblem(const Bytes& file, const Source& source) {
    const std::size_t size = HeaderSizeOf(file);
    if (size != source.headerSize || file.size() < size) {
        return "header of " + std::to_string(size) + " bytes";
    }
    const std::uint32_t block = static_cast<std::uint32_t>(source.channels * source.bits / 8);
    std::ostringstream problem;
    if (std::string(file.begin() + static_cast<long>(size) - 8,
                    file.begin() + static_cast<long>(size) - 4) != "data") {
        problem << "no data chunk after the format; ";
    }
    if (Le32At(file, size - 4) != file.size() - size || Le32At(file, 4) != file.size() - 8) {
        problem << "sizes " << Le32At(file, 4) << "/" << Le32At(file, size - 4) << " in a file of "
                << file.size() << "; ";
    }
    if (Le16At(file, 22) != source.channels || Le16At(file, 32) != block ||
        Le16At(file, 34) != source.bits) {
        problem << "format of " << Le16At(file, 22) << " channels, block " << Le16At(file, 32)
                << ", " << Le16At(file, 34) << " bits; ";
    }
    const bool extensible = source.headerSize == 68;
    if (Le16At(file, 20) != (extensible ? 0xFFFE : 1)) {
        problem << "format tag " << Le16At(file, 20) << "; ";
    }
    if (extensible && (Le16At(file, 36) != 22 || Le16At(file, 38) != source.bits ||
                       Le32At(file, 40) != source.mask)) {
        problem << "extension " << Le16At(file, 36) << ", valid bits " << Le16At(file, 38)
                << ", mask " << Le32At(file, 40) << "; ";
    }
    return problem.str();
}

Bytes DataOf(const Bytes& file) {
    const std::size_t size = HeaderSizeOf(file);
    return size == 0 || file.size() < size ? Bytes{} : Bytes(file.begin() + size, file.end());
}

// Whether every two channels of interleaved PCM differ somewhere.
bool ChannelsDiffer(const Bytes& pcm, int channels, int bits) {
    const std::size_t width = static_cast<std::size_t>(bits / 8);
    const std::size_t block = width * channels;
    for (int a = 0; a < channels; ++a) {
        for (int b = a + 1; b < channels; ++b) {
            bool differ = false;
            for (std::size_t at = 0; at + block <= pcm.size() && !differ; at += block) {
                differ =
                    !std::equal(pcm.begin() + at + a * width, pcm.begin() + at + (a + 1) * width,
                                pcm.begin() + at + b * width);
            }
            if (!differ) {
                return false;
            }
        }
    }
    return true;
}

// The first audio stream as ffprobe shows it: its key=value lines.
std::map<std::string, std::string> ProbeStream(const std::string& path) {
    std::string out;
    test::RunCommand("ffprobe -v error -select_streams a:0 -show_streams " + test::ShellQuote(path),
                     &out);
    std::map<std::string, std::string> fields;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t eq = line.find('=');
        if (eq != std::string::npos) {
            fields[line.substr(0, eq)] = line.substr(eq + 1);
        }
    }
    return fields;
}

// What sox reads from a WAV file: channels, precision in bits, samples per channel, rate.
struct SoxInfo {
    long long channels = -1, precision = -1, samples = -1, rate = -1;
    friend bool operator==(const SoxInfo&, const SoxInfo&) = default;
    friend std::ostream& operator<<(std::ostream& out, const SoxInfo& i) {
        return out << i.channels << " channels, " << i.precision << " bits, " << i.samples
                   << " samples at " << i.rate << " Hz";
    }
};

std::optional<SoxInfo> ReadWithSox(const std::string& path) {
    const std::string file = test::ShellQuote(path);
    std::string out;
    if (test::RunCommand("sox --i -c " + file + " && sox --i -p " + file + " && sox --i -s " +
                             file + " && sox --i -r " + file + " 2>/dev/null",
                         &out) != 0) {
        return std::nullopt;
    }
    SoxInfo info;
    if (std::sscanf(out.c_str(), "%lld %lld %lld %lld", &info.channels, &info.precision,
                    &info.samples, &info.rate) != 4) {
        return std::nullopt;
    }
    return info;
}

class WavReaders : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(0, test::RunCommand("sox --version >/dev/null 2>&1"))
            << "sox is needed to read the files back (scripts/install-deps.sh installs it)";
    }
    void SetUp() override { folder_ = test::MakeTempFolder("readers"); }
    void TearDown() override { fs::remove_all(folder_); }

    // A job converting all of `media` into the folder's `name`.
    void Prepare(RecordingJob& job, const std::string& media, const std::string& name) const {
        job.input = media;
        job.output = folder_ + "/" + name;
        fs::remove(job.output);
        const std::optional<MediaTime> probed = ProbeDuration(media);
        ASSERT_TRUE(probed) << media;
        const MediaTime duration = *probed;
        job.SetMarks(0, duration, duration);
    }

    std::string folder_;
};

TEST_F(WavReaders, EveryChannelLayoutIsReadBackAsTheSourceHasIt) {
    for (const Source& source : Sources()) {
        SCOPED_TRACE(source.name);
        RecordingJob job;
        Prepare(job, source.media, "out.wav");
        job.Run();
        ASSERT_TRUE(job.messages.empty()) << job.messages[0].first;
        const Bytes file = test::ReadFile(job.output);
        EXPECT_EQ("", HeaderProblem(file, source));

        // The samples, in the source's channel order, are the ffmpeg tool's decode.
        const std::string raw = RawFormatOf(source.bits);
        const Bytes reference = test::ReferenceDecode(source.media, 0, raw);
        ASSERT_FALSE(reference.empty());
        EXPECT_TRUE(ChannelsDiffer(reference, source.channels, source.bits));
        const Bytes data = DataOf(file);
        EXPECT_TRUE(data == reference)
            << "ours " << data.size() << " bytes, reference " << reference.size();
        // A reader of the header finds the same samples behind it.
        EXPECT_TRUE(test::ReferenceDecode(job.output, 0, raw) == reference);

        auto probed = ProbeStream(job.output);
        EXPECT_EQ("pcm_" + raw, probed["codec_name"]);
        EXPECT_EQ(std::to_string(source.channels), probed["channels"]);
        EXPECT_EQ(source.layout, probed["channel_layout"]);
        EXPECT_EQ(std::to_string(source.bits), probed["bits_per_sample"]);
        const std::string rate = ProbeStream(source.media)["sample_rate"];
        EXPECT_EQ(rate, probed["sample_rate"]);

        const auto sox = ReadWithSox(job.output);
        ASSERT_TRUE(sox.has_value()) << "sox cannot read it";
        const long long frames =
            static_cast<long long>(reference.size()) / (source.channels * source.bits / 8);
        EXPECT_EQ((SoxInfo{source.channels, source.bits, frames, std::stoll(rate)}), *sox);
    }
}

TEST_F(WavReaders, StoppedJobLeavesAnExtensibleHeaderThatStatesTheFile) {
    const Source source = {
        "5.1 16-bit, 12 s",
        SinesFixture("sines-5.1-16-long.flac", 6, "5.1", 48000, 12, "-c:a flac -sample_fmt s16"),
        6,
        16,
        "5.1",
        0x3F,
        68};
    const Bytes reference = test::ReferenceDecode(source.media, 0);
    for (int stopAfter : {1, 7}) {
        SCOPED_TRACE(stopAfter);
        RecordingJob job;
        Prepare(job, source.media, "stopped.wav");
        job.StopAfterReports(stopAfter);
        job.Run();
        ASSERT_EQ(1u, job.results.size());
        EXPECT_EQ(JobEnd::kCompleted, job.results[0].end);
        const Bytes file = test::ReadFile(job.output);
        EXPECT_EQ("", HeaderProblem(file, source));
        const Bytes data = DataOf(file);
        EXPECT_GT(data.size(), 0u);
        EXPECT_LT(data.size(), reference.size());
        EXPECT_TRUE(std::equal(data.begin(), data.end(), reference.begin()));
        EXPECT_EQ("5.1", ProbeStream(job.output)["channel_layout"]);
        const auto sox = ReadWithSox(job.output);
        ASSERT_TRUE(sox.has_value());
        EXPECT_EQ(static_cast<long long>(data.size() / 12), sox->samples);
    }
}

// Runs the job in a child process whose files cannot grow past `limit` bytes; the size signal is
// ignored, so the write fails as on a full disk. Returns the result's end, and whether the sound
// was kept, as the child's exit status (2 * end + kept); -1 when it did not end so.
int RunWithFileSizeLimit(RecordingJob& job, std::uint64_t limit) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit size{limit, limit};
        if (::setrlimit(RLIMIT_FSIZE, &size) != 0) {
            ::_exit(100);
        }
        job.Run();
        if (job.results.size() != 1) {
            ::_exit(101);
        }
        ::_exit(2 * static_cast<int>(job.results[0].end) + (job.results[0].soundKept ? 1 : 0));
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

TEST_F(WavReaders, FailedWriteKeepsTheWholeFramesUnderEitherHeader) {
    const auto sources = Sources();
    const Source& surround = sources[0];  // 5.1, 16 bits: 12-byte frames
    const Source& side = sources[1];      // 5.1(side), 24 bits: 18-byte frames
    const Source& stereo = sources[5];    // 24 bits: 6-byte frames, plain header
    const struct {
        const char* name;
        const Source& source;
        std::uint64_t limit;
        std::size_t frames;  // kept; none and no file when 0
    } cases[] = {
        // Past the plain header and a frame, still inside the extensible header.
        {"inside the extensible header", surround, 60, 0},
        {"right after the extensible header", surround, 68, 0},
        {"part of the second frame", surround, 68 + 12 + 5, 1},
        {"5.1, mid-way", surround, 68 + 12 * 1000 + 7, 1000},
        {"5.1(side) 24-bit, mid-way", side, 68 + 18 * 3333 + 17, 3333},
        {"stereo 24-bit, mid-way", stereo, 44 + 6 * 7777 + 5, 7777},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes reference =
            test::ReferenceDecode(c.source.media, 0, RawFormatOf(c.source.bits));
        RecordingJob job;
        Prepare(job, c.source.media, "full.wav");
        const int kept = c.frames > 0 ? 1 : 0;
        EXPECT_EQ(2 * static_cast<int>(JobEnd::kCannotWriteOutput) + kept,
                  RunWithFileSizeLimit(job, c.limit));
        if (c.frames == 0) {
            EXPECT_TRUE(fs::is_empty(folder_)) << "a file or a temporary file is left";
            continue;
        }
        const Bytes file = test::ReadFile(job.output);
        EXPECT_EQ("", HeaderProblem(file, c.source));
        const std::size_t bytes = c.frames * static_cast<std::size_t>(c.source.channels) *
                                  static_cast<std::size_t>(c.source.bits / 8);
        EXPECT_EQ(c.source.headerSize + bytes, file.size());
        const Bytes data = DataOf(file);
        ASSERT_LE(data.size(), reference.size());
        EXPECT_TRUE(std::equal(data.begin(), data.end(), reference.begin()));
        const auto sox = ReadWithSox(job.output);
        ASSERT_TRUE(sox.has_value());
        EXPECT_EQ(static_cast<long long>(c.frames), sox->samples);
    }
}

}  // namespace
}  // namespace kestrova
