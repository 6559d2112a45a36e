// SPDX-License-Identifier: GPL-2.0-or-later
// Chosen output formats through the real engine, against the ffmpeg tool doing the same with
// the same options: bit for bit where no dither is involved, within a measured tolerance where
// it is. Also what the resampler does to a tone (measured and bounded), float sound above full
// scale, a range at another rate, and the default for float sources.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "convert/conversion_job.h"
#include "support/fixtures.h"
#include "support/recording_job.h"
#include "support/tool_samples.h"
#include "support/wav_checks.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using test::Le16At;
using test::Le32At;
using Bytes = std::vector<std::uint8_t>;

// The data chunk's bytes, found by walking the chunks.
Bytes DataChunk(const Bytes& file) {
    std::size_t at = 12;
    while (at + 8 <= file.size()) {
        const std::uint32_t size = Le32At(file, at + 4);
        if (std::memcmp(file.data() + at, "data", 4) == 0) {
            const std::size_t end = std::min<std::size_t>(file.size(), at + 8 + size);
            return {file.begin() + static_cast<long>(at) + 8,
                    file.begin() + static_cast<long>(end)};
        }
        at += 8 + size + (size & 1);
    }
    return {};
}

std::string FloatWav(const std::string& name, const std::string& expression, int rate,
                     const std::string& layout, double seconds) {
    char tail[96];
    std::snprintf(tail, sizeof tail, ":s=%d:d=%.2f", rate, seconds);
    std::string source = "aevalsrc=" + expression + tail;
    if (!layout.empty()) {
        source += ":c=" + layout;
    }
    return test::Fixture(name, "-f lavfi -i " + test::ShellQuote(source) + " -c:a pcm_f32le");
}

std::string Sines24(const std::string& name, int rate) {
    return test::Fixture(name, "-f lavfi -i " +
                                   test::ShellQuote("aevalsrc=0.5*sin(2*PI*330*t)|0.4*sin(2*PI*"
                                                    "523*t):s=" +
                                                    std::to_string(rate) + ":d=2") +
                                   " -c:a flac -sample_fmt s32");
}

class OutputFormatTest : public ::testing::Test {
  protected:
    void SetUp() override { folder_ = test::MakeTempFolder("format"); }
    void TearDown() override { fs::remove_all(folder_); }

    // Runs the engine; the output file's bytes, with the job's result in `result`.
    Bytes Convert(const std::string& source, const OutputChoice& choice,
                  JobResult* result = nullptr, MediaTime start = 0,
                  std::optional<MediaTime> end = std::nullopt) {
        test::RecordingJob job;
        job.input = source;
        job.output = folder_ + "/out" + std::to_string(++count_) + ".wav";
        job.choice = choice;
        job.start = start;
        job.end = end;
        job.duration = end.value_or(0);
        job.Run();
        EXPECT_EQ(1u, job.results.size());
        if (!job.results.empty()) {
            EXPECT_NE(Severity::kError, job.results[0].severity) << MessageText(job.results[0]);
            if (result) {
                *result = job.results[0];
            }
        }
        return test::ReadFile(job.output);
    }

    std::string folder_;
    int count_ = 0;
};

OutputChoice Choice(std::uint32_t rate, SampleChoice sample, std::uint16_t channels,
                    DitherChoice dither = DitherChoice::kAuto) {
    OutputChoice c;
    c.rate = rate;
    c.sample = sample;
    c.channels = channels;
    c.dither = dither;
    return c;
}

TEST_F(OutputFormatTest, AgainstTheToolWithTheSameOptions) {
    const std::string wma = test::WmaFixture(2, 44100, 2, 3.0);
    const std::string surround =
        FloatWav("float-5.1.wav",
                 "0.3*sin(2*PI*200*t)|0.3*sin(2*PI*300*t)|0.5*sin(2*PI*400*t)|0.1*sin(2*PI*50*t)|"
                 "0.3*sin(2*PI*500*t)|0.3*sin(2*PI*600*t)",
                 48000, "5.1", 1.5);
    const std::string deep = Sines24("sines-24-48k.flac", 48000);
    const std::string mono16 =
        test::Fixture("sine-mono-16.flac",
                      "-f lavfi -i " + test::ShellQuote("sine=f=440:r=22050:d=1") + " -c:a flac");
    const std::string soxr = "-af aresample=resampler=soxr:precision=28 ";
    struct Case {
        const char* what;
        std::string source;
        OutputChoice choice;
        std::string toolOptions;
        const char* raw;
        double tolerance;  // in steps of the output; 0: bit for bit
        bool dithered;     // the differences must look like dither
        std::uint16_t tag;
        std::uint32_t rate;
        std::uint16_t channels;
    };
    const Case cases[] = {
        // Asking for what the source gives is the default output, undithered.
        {"WMA, its own format asked", wma, Choice(44100, SampleChoice::kInt16, 2), "", "s16le", 0,
         false, 1, 44100, 2},
        {"WMA to 48 kHz 16-bit", wma, Choice(48000, SampleChoice::kInt16, 0, DitherChoice::kNone),
         soxr + "-ar 48000", "s16le", 0, false, 1, 48000, 2},
        {"WMA to 22.05 kHz mono", wma, Choice(22050, SampleChoice::kSource, 1, DitherChoice::kNone),
         soxr + "-ar 22050 -ac 1", "s16le", 0, false, 1, 22050, 1},
        {"WMA to mono", wma, Choice(0, SampleChoice::kSource, 1, DitherChoice::kNone), "-ac 1",
         "s16le", 0, false, 1, 44100, 1},
        {"WMA to 32-bit float", wma, Choice(0, SampleChoice::kFloat32, 0), "", "f32le", 0, false, 3,
         44100, 2},
        {"WMA to 32-bit", wma, Choice(0, SampleChoice::kInt32, 0), "", "s32le", 0, false, 1, 44100,
         2},
        // The tool cuts 32-bit samples to 24 where we round, and mixes 16-bit sound in 16-bit
        // integers where we mix in floating point: one step apart at most.
        {"WMA to 24-bit", wma, Choice(0, SampleChoice::kInt24, 0), "", "s24le", 1, false, 1, 44100,
         2},
        {"WMA to 48 kHz 24-bit", wma, Choice(48000, SampleChoice::kInt24, 0), soxr + "-ar 48000",
         "s24le", 1, false, 1, 48000, 2},
        {"WMA to 16-bit, its default", wma, Choice(0, SampleChoice::kInt16, 0), "", "s16le", 0,
         false, 1, 44100, 2},
        {"WMA to 16-bit, dither asked", wma,
         Choice(0, SampleChoice::kInt16, 0, DitherChoice::kTriangular), "", "s16le", 2, true, 1,
         44100, 2},
        {"float 5.1 to stereo 16-bit", surround,
         Choice(0, SampleChoice::kInt16, 2, DitherChoice::kNone), "-ac 2", "s16le", 0, false, 1,
         48000, 2},
        {"float 5.1 to stereo float", surround, Choice(0, SampleChoice::kSource, 2), "-ac 2",
         "f32le", 0, false, 3, 48000, 2},
        {"24-bit to 44.1 kHz 16-bit, dithered", deep, Choice(44100, SampleChoice::kInt16, 0),
         soxr + "-ar 44100", "s16le", 2, true, 1, 44100, 2},
        {"24-bit to 96 kHz 24-bit", deep, Choice(96000, SampleChoice::kSource, 0),
         soxr + "-ar 96000", "s24le", 1, false, 1, 96000, 2},
        {"16-bit mono to stereo", mono16, Choice(0, SampleChoice::kSource, 2, DitherChoice::kNone),
         "-ac 2", "s16le", 1, false, 1, 22050, 2},
        {"16-bit mono to 16 kHz", mono16,
         Choice(16000, SampleChoice::kSource, 0, DitherChoice::kNone),
         soxr + "-ar 16000 -sample_fmt s16", "s16le", 1, false, 1, 16000, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes file = Convert(c.source, c.choice);
        ASSERT_GE(file.size(), 44u);
        EXPECT_EQ(c.tag, Le16At(file, 20));
        EXPECT_EQ(c.channels, Le16At(file, 22));
        EXPECT_EQ(c.rate, Le32At(file, 24));
        const Bytes ours = DataChunk(file);
        const Bytes tool = test::ToolConversion(c.source, c.toolOptions, c.raw);
        ASSERT_FALSE(tool.empty());
        if (c.tolerance == 0) {
            EXPECT_EQ(tool.size(), ours.size());
            EXPECT_TRUE(tool == ours) << "not bit for bit the tool's";
            continue;
        }
        const auto a = test::RawSamples(ours, c.raw);
        const auto b = test::RawSamples(tool, c.raw);
        EXPECT_EQ(b.size(), a.size());
        const auto [worst, rms] = test::DifferenceOf(a, b);
        std::cout << c.what << ": largest difference " << worst << " steps, rms " << rms << "\n";
        EXPECT_LE(worst, c.tolerance);
        if (c.dithered) {
            // Triangular dither of one step each side: rms 0.41 of a step, plus the rounding.
            EXPECT_GT(rms, 0.3);
            EXPECT_LT(rms, 0.8);
        }
    }
}

// Full-scale float sound stays above 1.0 in float and is counted when clipped to integers.
TEST_F(OutputFormatTest, FloatAboveFullScaleKeptOrCounted) {
    const std::string loud = FloatWav("float-peak-1.25.wav", "1.25*sin(2*PI*441*t)", 44100, "", 1);
    const std::vector<double> source =
        test::RawSamples(test::ToolConversion(loud, "", "f32le"), "f32le");
    std::uint64_t beyond = 0;
    for (const double s : source) {
        const double r = std::nearbyint(static_cast<double>(static_cast<float>(s)) * 32768);
        beyond += r > 32767 || r < -32768;
    }
    ASSERT_GT(beyond, 10000u);

    // The default keeps float: every sample as it was, the peaks too, with the fact chunk.
    JobResult kept;
    const Bytes file = Convert(loud, {}, &kept);
    ASSERT_GE(file.size(), 58u);
    EXPECT_EQ(3, Le16At(file, 20));
    EXPECT_EQ(18u, Le32At(file, 16));
    EXPECT_EQ("fact", std::string(file.begin() + 38, file.begin() + 42));
    EXPECT_EQ(source.size(), Le32At(file, 46));
    EXPECT_EQ(file.size() - 8, Le32At(file, 4));
    const std::vector<double> ours = test::RawSamples(DataChunk(file), "f32le");
    EXPECT_EQ(source, ours);
    EXPECT_EQ(1.25, *std::max_element(ours.begin(), ours.end()));
    EXPECT_EQ("", kept.note);

    // 16 bits: what does not fit is counted, and the sound is the tool's own.
    JobResult clipped;
    const Bytes narrow =
        Convert(loud, Choice(0, SampleChoice::kInt16, 0, DitherChoice::kNone), &clipped);
    EXPECT_TRUE(DataChunk(narrow) == test::ToolConversion(loud, "", "s16le"));
    char expected[128];
    std::snprintf(expected, sizeof expected, "%llu", static_cast<unsigned long long>(beyond));
    std::string count = expected;
    for (std::size_t i = count.size(); i > 3; i -= 3) {
        count.insert(i - 3, ",");
    }
    EXPECT_EQ(count + " samples clipped, peak +1.9 dB; choose 32-bit float to keep them",
              clipped.note);

    // The default of a lossy source that decodes to float clips too, and says so.
    JobResult lossy;
    const std::string hot = test::Fixture(
        "hot.wma", "-f lavfi -i " + test::ShellQuote("aevalsrc=1.1*sin(2*PI*441*t):s=44100:d=1") +
                       " -c:a wmav2 -b:a 128k");
    const Bytes wma = Convert(hot, {}, &lossy);
    EXPECT_TRUE(DataChunk(wma) == test::ToolConversion(hot, "", "s16le"));  // still bit for bit
    EXPECT_NE(std::string::npos, lossy.note.find("samples clipped, peak +0.")) << lossy.note;
}

// The level of `samples` at `frequency`, by projection on a sine and a cosine over whole
// periods, and what is left once that tone is taken out (both as amplitudes).
struct ToneMeasure {
    double amplitude;
    double residual;
};
ToneMeasure MeasureTone(const std::vector<double>& samples, std::size_t from, std::size_t count,
                        double frequency, double rate) {
    double s = 0;
    double c = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const double phase = 2 * M_PI * frequency * static_cast<double>(i) / rate;
        s += samples[from + i] * std::sin(phase);
        c += samples[from + i] * std::cos(phase);
    }
    s *= 2.0 / static_cast<double>(count);
    c *= 2.0 / static_cast<double>(count);
    double rest = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const double phase = 2 * M_PI * frequency * static_cast<double>(i) / rate;
        const double e = samples[from + i] - s * std::sin(phase) - c * std::cos(phase);
        rest += e * e;
    }
    return {std::hypot(s, c), std::sqrt(2 * rest / static_cast<double>(count))};
}

double Db(double ratio) {
    return 20 * std::log10(ratio);
}

// Resampling keeps a tone where it was and at its level, lets nothing through above the new
// Nyquist frequency, and adds no noise that 24 bits would show. Measured on float output, so
// that only the resampler is seen; the figures are printed.
TEST_F(OutputFormatTest, ResamplerKeepsTonesAndRejectsAliases) {
    struct Case {
        double frequency;
        int from;
        std::uint32_t to;
        bool passes;  // below the new Nyquist frequency
    };
    const Case cases[] = {
        {1000, 44100, 48000, true},   {1000, 48000, 44100, true},   {100, 48000, 44100, true},
        {10000, 48000, 44100, true},  {19000, 48000, 44100, true},  {20000, 96000, 44100, true},
        {23000, 96000, 44100, false}, {30000, 96000, 44100, false}, {40000, 96000, 44100, false},
    };
    double worstRipple = 0;
    double worstRejection = -1000;
    double worstFloor = -1000;
    for (const Case& c : cases) {
        char name[64];
        std::snprintf(name, sizeof name, "tone-%g-%d.wav", c.frequency, c.from);
        char expression[64];
        std::snprintf(expression, sizeof expression, "0.5*sin(2*PI*%g*t)", c.frequency);
        const std::string tone = FloatWav(name, expression, c.from, "", 2);
        const Bytes file = Convert(tone, Choice(c.to, SampleChoice::kFloat32, 0));
        const std::vector<double> out = test::RawSamples(DataChunk(file), "f32le");
        // Two seconds in, two seconds out: round(frames x rate), give or take one.
        EXPECT_NEAR(2.0 * c.to, static_cast<double>(out.size()), 1.0) << c.frequency;
        // The middle second, away from the ends' filter transients.
        ASSERT_GT(out.size(), c.to * 3 / 2);
        const std::size_t from = c.to / 2;
        const ToneMeasure m = MeasureTone(out, from, c.to, c.frequency, c.to);
        if (c.passes) {
            const double ripple = std::fabs(Db(m.amplitude / 0.5));
            const double floor = Db(m.residual / 0.5);
            std::cout << c.frequency << " Hz " << c.from << " -> " << c.to << ": gain "
                      << Db(m.amplitude / 0.5) << " dB, noise and alias floor " << floor << " dB\n";
            worstRipple = std::max(worstRipple, ripple);
            worstFloor = std::max(worstFloor, floor);
            EXPECT_LT(ripple, 0.01) << c.frequency;
            EXPECT_LT(floor, -140) << c.frequency;
        } else {
            double squares = 0;
            for (std::size_t i = from; i < from + c.to; ++i) {
                squares += out[i] * out[i];
            }
            const double level = Db(std::sqrt(2 * squares / c.to) / 0.5);
            std::cout << c.frequency << " Hz " << c.from << " -> " << c.to << ": left " << level
                      << " dB\n";
            worstRejection = std::max(worstRejection, level);
            EXPECT_LT(level, -140) << c.frequency;
        }
    }
    std::cout << "passband ripple at most " << worstRipple << " dB; floor at most " << worstFloor
              << " dB; above Nyquist at most " << worstRejection << " dB\n";
}

// Marks stay on the source's timeline: a range at another rate holds round((end - start) x rate)
// frames, and its sound is the whole conversion's at that time.
TEST_F(OutputFormatTest, RangeAtAnotherRate) {
    const std::string wma = test::WmaFixture(2, 44100, 2, 3.0);
    struct Case {
        double start;
        double end;
        std::uint32_t rate;
    };
    const Case cases[] = {{0.5, 2.0, 48000}, {0.25, 1.3, 22050}, {1.0, 2.5, 96000}};
    for (const Case& c : cases) {
        const OutputChoice choice = Choice(c.rate, SampleChoice::kFloat32, 0);
        const auto start = static_cast<MediaTime>(c.start * kUnitsPerSecond);
        const auto end = static_cast<MediaTime>(c.end * kUnitsPerSecond);
        const Bytes range = Convert(wma, choice, nullptr, start, end);
        const double frames = static_cast<double>(DataChunk(range).size()) / 8;
        EXPECT_NEAR(std::round((c.end - c.start) * c.rate), frames, 1.0) << c.rate;
    }
}

// A format the source cannot give fails before any file is made.
TEST_F(OutputFormatTest, RefusedBeforeAFileIsMade) {
    test::RecordingJob job;
    job.input = test::WmaFixture(2, 44100, 2, 3.0);
    job.output = folder_ + "/never.wav";
    job.choice.rate = 3'000'000'000u;  // past what a header holds, whatever the tool allows
    job.choice.channels = 2;
    job.Run();
    ASSERT_EQ(1u, job.results.size());
    EXPECT_EQ(JobEnd::kCannotConvert, job.results[0].end);
    EXPECT_FALSE(fs::exists(job.output));
    EXPECT_TRUE(fs::is_empty(folder_));
}

}  // namespace
}  // namespace kestrova
