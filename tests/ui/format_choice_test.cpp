// SPDX-License-Identifier: GPL-2.0-or-later
// The window's output format rules: the settings' texts and what a damaged one falls back to,
// typed rates, the line that tells the output's format (against what the engine really writes),
// and the end line's notes.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "convert/audio_stream.h"
#include "support/fixtures.h"
#include "support/opened_stream.h"
#include "ui/format_choice.h"

namespace kestrova {
namespace {

// A rate or channel count of 0 means that of the source. The defaulted arguments match those of a
// default OutputChoice, so a call names just the parts it changes.
OutputChoice Choice(std::uint32_t rate, SampleChoice sample, std::uint16_t channels,
                    DitherChoice dither = DitherChoice::kAuto, bool tags = true, bool rf64 = true) {
    return {rate, sample, channels, dither, tags, rf64};
}

TEST(FormatChoiceTest, TheStoredTextsGiveTheChoiceBack) {
    const OutputChoice choices[] = {
        {},
        Choice(16000, SampleChoice::kInt16, 1, DitherChoice::kNone),
        Choice(384000, SampleChoice::kFloat32, 2, DitherChoice::kAuto, false, false),
        Choice(8000, SampleChoice::kInt24, 0, DitherChoice::kTriangular),
        Choice(0, SampleChoice::kInt32, 2),
    };
    // Each choice goes to texts and back and must come out equal, which covers zero values, both
    // ends of the rate range and switched-off flags.
    for (const OutputChoice& choice : choices) {
        const StoredFormat stored = StoredTextsOf(choice);
        SCOPED_TRACE((stored.rate + " " + stored.sample + " " + stored.channels).toStdString());
        EXPECT_EQ(choice, ChoiceFromStored(stored));
    }
    // The texts themselves are pinned as well. A round trip alone would still pass if a word were
    // changed on both sides, while settings already stored would no longer be understood.
    EXPECT_EQ(StoredTextsOf({}),
              (StoredFormat{"source", "source", "source", "auto", "yes", "auto"}));
    // Here all six parts differ from their defaults, so each text other than the default one is
    // seen in its own field.
    EXPECT_EQ(
        StoredTextsOf(Choice(16000, SampleChoice::kFloat32, 1, DitherChoice::kNone, false, false)),
        (StoredFormat{"16000", "32f", "1", "none", "no", "never"}));
}

// A text not understood keeps its part at "Same as source" (or the default) and spoils nothing
// else; nothing stored at all is the default.
TEST(FormatChoiceTest, ADamagedStoredValueFallsBackToTheDefault) {
    // No part of the good settings is a default. A damaged field that falls back is therefore
    // visible, and so is a neighbour that is reset along with it.
    const StoredFormat good{"48000", "24", "2", "none", "no", "never"};
    const OutputChoice chosen =
        Choice(48000, SampleChoice::kInt24, 2, DitherChoice::kNone, false, false);
    struct Case {
        const char* what;
        // A pointer to member lets one loop damage any single field by name.
        QString StoredFormat::*field;
        QString text;
        OutputChoice expected;
    };
    // Builds the expected result from a copy of the good choice with one part changed, so each
    // case states just what the damage may cost.
    const auto with = [&chosen](auto change) {
        OutputChoice c = chosen;
        change(c);
        return c;
    };
    // The rates 7999 and 384001 lie just outside the range, and the 20-digit one does not fit in
    // 64 bits, so it must fail to parse and not wrap into some valid rate. The dither text is a
    // word that the tags field does accept, which shows that each field has its own vocabulary.
    const Case cases[] = {
        {"rate below the range", &StoredFormat::rate, "7999",
         with([](OutputChoice& c) { c.rate = 0; })},
        {"rate above the range", &StoredFormat::rate, "384001",
         with([](OutputChoice& c) { c.rate = 0; })},
        {"rate not a number", &StoredFormat::rate, "fast",
         with([](OutputChoice& c) { c.rate = 0; })},
        {"rate negative", &StoredFormat::rate, "-48000", with([](OutputChoice& c) { c.rate = 0; })},
        {"rate huge", &StoredFormat::rate, "99999999999999999999",
         with([](OutputChoice& c) { c.rate = 0; })},
        {"sample format unknown", &StoredFormat::sample, "12",
         with([](OutputChoice& c) { c.sample = SampleChoice::kSource; })},
        {"channels unknown", &StoredFormat::channels, "7",
         with([](OutputChoice& c) { c.channels = 0; })},
        {"channels empty", &StoredFormat::channels, "",
         with([](OutputChoice& c) { c.channels = 0; })},
        {"dither unknown", &StoredFormat::dither, "yes",
         with([](OutputChoice& c) { c.dither = DitherChoice::kAuto; })},
        {"RF64 unknown", &StoredFormat::rf64, "sometimes",
         with([](OutputChoice& c) { c.rf64 = true; })},
        {"tags unknown", &StoredFormat::tags, "\xff", with([](OutputChoice& c) { c.tags = true; })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StoredFormat stored = good;
        stored.*c.field = c.text;
        EXPECT_EQ(c.expected, ChoiceFromStored(stored));
    }
    // Empty texts in all fields, as on a first run, must give the plain default.
    EXPECT_EQ(OutputChoice{}, ChoiceFromStored({}));
}

TEST(FormatChoiceTest, ATypedRateIsTakenOnlyFrom8000To384000Hz) {
    // An expected 0 means refused. Spaces around the number and a unit of Hz in either case are
    // taken, but kHz is not, so 44100 kHz cannot pass as 44100. The text 1e5 would be 100000, well
    // within the range, yet is refused because just plain digits count.
    const std::pair<const char*, std::uint32_t> cases[] = {
        {"16000", 16000},
        {" 44100 Hz ", 44100},
        {"11025hz", 11025},
        {"8000", 8000},
        {"384000", 384000},
        {"7999", 0},
        {"384001", 0},
        {"0", 0},
        {"", 0},
        {"-8000", 0},
        {"1e5", 0},
        {"44.1", 0},
        {"44100 kHz", 0},
        {"99999999", 0},
    };
    for (const auto& [text, rate] : cases) {
        SCOPED_TRACE(text);
        const RateReading reading = ReadTypedRate(QString::fromLatin1(text));
        EXPECT_EQ(rate, reading.rate);
        // A rate and a problem exclude each other: exactly one of them is given for every text, so
        // a caller may test either.
        EXPECT_EQ(rate == 0, !reading.problem.isEmpty());
        if (rate == 0) {
            EXPECT_EQ(reading.problem, "Type a rate from 8000 to 384000 Hz.");
        }
    }
}

TEST(FormatChoiceTest, TheLineTellsTheOutputsFormat) {
    const WaveFormat wma = PcmFormat(44100, 2, 16);
    const WaveFormat floating = FloatFormat(48000, 6, 0x3F);
    struct Case {
        std::optional<WaveFormat> source;
        OutputChoice choice;
        const char* line;
    };
    // With no source known, an untouched choice gives the short line; once any part of the format
    // is chosen, the other parts are named as the source's. Dither, tags and RF64 do not count as
    // format, as the second row shows. With a source known, each part left open is filled in from
    // it: 48000 Hz float with 6 channels, asked for 32-bit stereo, keeps just its rate.
    const Case cases[] = {
        {std::nullopt, {}, "Output: same as source"},
        {std::nullopt, Choice(0, SampleChoice::kSource, 0, DitherChoice::kNone, false, false),
         "Output: same as source"},
        {std::nullopt, Choice(16000, SampleChoice::kInt16, 1), "Output: 16000 Hz, 16-bit, mono"},
        {std::nullopt, Choice(48000, SampleChoice::kSource, 0),
         "Output: 48000 Hz, the source's sample format, the source's channels"},
        {std::nullopt, Choice(0, SampleChoice::kFloat32, 2),
         "Output: the source's rate, 32-bit float, stereo"},
        {wma, {}, "Output: 44100 Hz, 16-bit, stereo"},
        {wma, Choice(48000, SampleChoice::kInt24, 0), "Output: 48000 Hz, 24-bit, stereo"},
        {wma, Choice(16000, SampleChoice::kInt16, 1), "Output: 16000 Hz, 16-bit, mono"},
        {floating, {}, "Output: 48000 Hz, 32-bit float, 6 channels"},
        {floating, Choice(0, SampleChoice::kInt32, 2), "Output: 48000 Hz, 32-bit, stereo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(OutputFormatLine(c.source, c.choice), c.line);
    }
}

// What the line says is what the engine writes: the probed source's own format with the choice
// applied is the format of the stream a job opens with that choice.
TEST(FormatChoiceTest, TheLineAgreesWithTheEngine) {
    // The sources differ in rate, sample format and channel count, so that a part taken over from
    // the source is tested with more than one value. With seven choices each, that makes 21
    // streams, which is why the sounds last a second or less.
    const std::string sources[] = {
        test::WmaFixture(2, 44100, 2, 1.0),
        test::Fixture("format-line-5.1.wav",
                      "-f lavfi -i " +
                          test::ShellQuote("aevalsrc=0.1*sin(2*PI*300*t):s=48000:d=0.5:c=5.1") +
                          " -c:a pcm_f32le"),
        test::Fixture("format-line-24.flac", "-f lavfi -i " +
                                                 test::ShellQuote("sine=f=440:r=96000:d=0.5") +
                                                 " -c:a flac -sample_fmt s32"),
    };
    const OutputChoice choices[] = {
        {},
        Choice(16000, SampleChoice::kInt16, 1),
        Choice(48000, SampleChoice::kSource, 0),
        Choice(0, SampleChoice::kFloat32, 2),
        Choice(22050, SampleChoice::kInt24, 0, DitherChoice::kNone),
        Choice(0, SampleChoice::kInt32, 0),
        Choice(0, SampleChoice::kSource, 2),
    };
    for (const std::string& source : sources) {
        // The format comes from the same check of the file whose result is compared below, and the
        // assertion guards the uses of its value inside the loop.
        const Result<SoundFound> check = CheckSound(source);
        ASSERT_TRUE(check.ok()) << source << ": " << check.reason();
        for (const OutputChoice& choice : choices) {
            SCOPED_TRACE(source + " " + StoredTextsOf(choice).rate.toStdString() + " " +
                         StoredTextsOf(choice).sample.toStdString() + " " +
                         StoredTextsOf(choice).channels.toStdString());
            const std::unique_ptr<AudioStream> stream = test::OpenedStream(source, choice);
            ASSERT_TRUE(stream);
            // Two paths must meet here: the choice applied to the probed format by ChosenFormat,
            // and the format of the stream that the engine opens with that choice.
            EXPECT_EQ(stream->Format(), ChosenFormat(check->format, choice));
            EXPECT_EQ(OutputFormatLine(check->format, choice),
                      "Output: " + QString::fromStdString(FormatSummary(stream->Format())));
        }
    }
}

// The end line's notes say what the engine says, with the numbers written the user's way.
TEST(FormatChoiceTest, TheNotesSayWhatWasClippedAndThatTheFileIsRf64) {
    // The counts lie on both sides of the thousands separator, with one of two separators, and the
    // last peak is exactly 1.0, which is 0 dB over full scale.
    const ClipCount counts[] = {{1, 1.01}, {999, 1.25}, {18080, 1.25}, {1234567, 3.9}, {5, 1.0}};
    for (const ClipCount& clipped : counts) {
        SCOPED_TRACE(clipped.samples);
        EXPECT_EQ(ClipNoteText(clipped), QString::fromStdString(ClipText(clipped)));
    }
    // The peak is a ratio to full scale, told in decibels: 20 * log10(1.25) is 1.94, written as
    // +1.9. The text is spelled out here because the loop above would pass if both sides were
    // wrong alike.
    EXPECT_EQ(ClipNoteText({18080, 1.25}),
              "18,080 samples clipped, peak +1.9 dB; choose 32-bit float to keep them");
    // With no clipped samples there is no note, so the end line stays as it is.
    EXPECT_EQ(ClipNoteText({}), "");

    JobResult result;
    EXPECT_EQ(JobNoteText(result), "");
    result.rf64 = true;
    EXPECT_EQ(JobNoteText(result),
              "the file is RF64 (over 4 GB), which some older programs cannot read");
    // The earlier rf64 flag is still set, so both notes are due: clipping comes first, then the
    // RF64 note after a semicolon. A peak of 1.5 is 3.52 dB, written as +3.5.
    result.clipped = {2, 1.5};
    EXPECT_EQ(JobNoteText(result),
              "2 samples clipped, peak +3.5 dB; choose 32-bit float to keep them; the file is RF64 "
              "(over 4 GB), which some older programs cannot read");
}

}  // namespace
}  // namespace kestrova
