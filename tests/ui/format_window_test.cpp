// SPDX-License-Identifier: GPL-2.0-or-later
// The output format from the window, the way a user chooses it: the Format box's own controls,
// the line that tells the output's format before Convert, the choice kept across starts, and the
// end line's note on clipping. The real engine and real files, checked against the ffmpeg tool.
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>

#include "platform/settings_store.h"
#include "support/fixtures.h"
#include "support/tool_samples.h"
#include "support/wav_checks.h"
#include "ui/format_choice.h"
#include "ui/format_dialog.h"
#include "ui/resource.h"
#include "ui/window_rules.h"
#include "window_test_support.h"

namespace kestrova {
namespace {

using Bytes = std::vector<std::uint8_t>;

// What a user sets in the box; an empty text leaves that control as it is.
struct Setting {
    QString rate;  // typed into the rate's field
    QString sample;
    QString channels;
    QString dither;
};

std::string FloatSource(const std::string& name, const std::string& expression, int rate,
                        double seconds) {
    return test::Fixture(
        name, "-f lavfi -i " +
                  test::ShellQuote("aevalsrc=" + expression + ":s=" + std::to_string(rate) +
                                   ":d=" + std::to_string(seconds)) +
                  " -c:a pcm_f32le");
}

class FormatWindowTest : public test::WindowTest {
  protected:
    void SetUp() override {
        test::WindowTest::SetUp();
        // Each test starts from "Same as source", whatever the one before chose.
        ASSERT_TRUE(SaveFormatChoice({}));
    }

    // Presses Format; the box it opens.
    FormatDialog* OpenBox(MainWindow& window) {
        // A box closed before is gone first.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        window.Button(IDC_FORMAT)->click();
        auto* box = window.findChild<FormatDialog*>("formatDialog");
        EXPECT_NE(box, nullptr);
        EXPECT_TRUE(box && box->isVisible());
        return box;
    }

    template <typename T>
    static T& Part(const FormatDialog& box, const char* name) {
        auto* part = box.findChild<T*>(name);
        EXPECT_NE(part, nullptr) << name;
        return *part;
    }

    static void Pick(QComboBox& combo, const QString& text) {
        if (text.isEmpty()) {
            return;
        }
        const int index = combo.findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        combo.setCurrentIndex(index);
    }

    static void TypeRate(const FormatDialog& box, const QString& text) {
        QLineEdit* field = Part<QComboBox>(box, "rate").lineEdit();
        ASSERT_NE(field, nullptr);
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, text);
    }

    static QPushButton* Ok(const FormatDialog& box) {
        return Part<QDialogButtonBox>(box, "buttons").button(QDialogButtonBox::Ok);
    }

    // Sets the box's controls and presses OK.
    void Choose(MainWindow& window, const Setting& setting) {
        FormatDialog* box = OpenBox(window);
        ASSERT_NE(box, nullptr);
        if (!setting.rate.isEmpty()) {
            TypeRate(*box, setting.rate);
        }
        Pick(Part<QComboBox>(*box, "sample"), setting.sample);
        Pick(Part<QComboBox>(*box, "channels"), setting.channels);
        Pick(Part<QComboBox>(*box, "dither"), setting.dither);
        ASSERT_TRUE(Ok(*box)->isEnabled());
        QTest::mouseClick(Ok(*box), Qt::LeftButton);
        EXPECT_FALSE(box->isVisible());
    }

    static QString Line(const MainWindow& window) {
        return qobject_cast<QLabel*>(window.Control(IDC_OUTPUT_FORMAT))->text();
    }
    static QString EndLine(const MainWindow& window) {
        return window.findChild<QLabel*>("finishedLine")->text();
    }

    Bytes ConvertWith(const std::string& media, const std::string& output, const Setting& setting,
                      QString* line = nullptr) {
        auto window = Ready(media, output);
        Choose(*window, setting);
        if (line) {
            *line = Line(*window);
        }
        window->Button(IDC_CONVERT)->click();
        EXPECT_TRUE(test::WaitUntilEnded(*window));
        EXPECT_TRUE(dialogs_->boxes().empty());
        return test::ReadFile(output);
    }
};

// The chosen format is what Convert writes: bit for bit the tool's where nothing is dithered,
// within the dither's reach where it is.
TEST_F(FormatWindowTest, TheChosenFormatIsWhatConvertWrites) {
    const std::string wma = test::WmaFixture(2, 44100, 2, 3.0);
    const std::string soxr = "-af aresample=resampler=soxr:precision=28 ";
    struct Case {
        const char* what;
        Setting setting;
        const char* line;
        std::string toolOptions;
        const char* raw;
        std::uint16_t bits;
        std::uint32_t rate;
        std::uint16_t channels;
        double tolerance;  // in steps of the output; 0: bit for bit
    };
    const Case cases[] = {
        {"16 kHz mono 16-bit, no dither",
         {"16000", "16-bit", "Mono", "None"},
         "Output: 16000 Hz, 16-bit, mono",
         soxr + "-ar 16000 -ac 1",
         "s16le",
         16,
         16000,
         1,
         0},
        {"16 kHz mono 16-bit, dithered",
         {"16000", "16-bit", "Mono", "Automatic (triangular when reducing to 16 bits)"},
         "Output: 16000 Hz, 16-bit, mono",
         soxr + "-ar 16000 -ac 1",
         "s16le",
         16,
         16000,
         1,
         2},
        // A rate not offered, typed; the tool cuts to 24 bits where the engine rounds.
        {"11025 Hz stereo 24-bit, typed",
         {"11025", "24-bit", "Stereo", "None"},
         "Output: 11025 Hz, 24-bit, stereo",
         soxr + "-ar 11025",
         "s24le",
         24,
         11025,
         2,
         1},
    };
    int count = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QString line;
        const Bytes file =
            ConvertWith(wma, Out("chosen" + std::to_string(++count) + ".wav"), c.setting, &line);
        EXPECT_EQ(line, c.line) << "shown before Convert";
        ASSERT_GE(file.size(), 44u);
        EXPECT_EQ(c.channels, test::Le16At(file, 22));
        EXPECT_EQ(c.rate, test::Le32At(file, 24));
        EXPECT_EQ(c.bits, test::Le16At(file, 34));
        const Bytes ours = test::WavData(file);
        const Bytes tool = test::ToolConversion(wma, c.toolOptions, c.raw);
        ASSERT_FALSE(tool.empty());
        EXPECT_EQ(tool.size(), ours.size());
        if (c.tolerance == 0) {
            EXPECT_TRUE(tool == ours) << "not bit for bit the tool's";
            continue;
        }
        const auto a = test::RawSamples(ours, c.raw);
        const auto b = test::RawSamples(tool, c.raw);
        ASSERT_GT(std::min(a.size(), b.size()), 0u);
        const auto [worst, rms] = test::DifferenceOf(a, b);
        std::cout << c.what << ": largest difference " << worst << " steps, rms " << rms << "\n";
        EXPECT_LE(worst, c.tolerance);
        if (c.bits == 16) {
            // Triangular dither of one step each side: rms 0.41 of a step, plus the rounding.
            EXPECT_GT(rms, 0.3);
            EXPECT_LT(rms, 0.8);
        }
    }
}

// The line tells the output's format before Convert, as the choice and the open file change.
TEST_F(FormatWindowTest, TheLineFollowsTheChoiceAndTheFile) {
    const std::string wma = test::WmaFixture(2, 44100, 2, 1.0);
    const std::string floatMono =
        FloatSource("format-float-mono.wav", "0.5*sin(2*PI*440*t)", 22050, 1.0);
    auto window = MakeWindow();
    EXPECT_EQ(Line(*window), "Output: same as source");
    EXPECT_TRUE(window->Control(IDC_OUTPUT_FORMAT)->isVisible());
    EXPECT_TRUE(window->Button(IDC_FORMAT)->isEnabled()) << "chosen before a file is open";

    Choose(*window, {"48000", "", "", ""});
    EXPECT_EQ(Line(*window), "Output: 48000 Hz, the source's sample format, the source's channels");
    OpenThroughButton(*window, wma);
    EXPECT_EQ(Line(*window), "Output: 48000 Hz, 16-bit, stereo");
    OpenThroughButton(*window, floatMono);
    EXPECT_EQ(Line(*window), "Output: 48000 Hz, 32-bit float, mono");
    Choose(*window, {"Same as source", "", "Stereo", ""});
    EXPECT_EQ(Line(*window), "Output: 22050 Hz, 32-bit float, stereo");
    Choose(*window, {"", "16-bit", "Same as source", ""});
    EXPECT_EQ(Line(*window), "Output: 22050 Hz, 16-bit, mono");
    window->CloseMedia();
    EXPECT_EQ(Line(*window), "Output: the source's rate, 16-bit, the source's channels");
    EXPECT_TRUE(dialogs_->boxes().empty());
}

// A typed rate outside 8000 to 384000 Hz is not taken: the box says why and OK waits; Cancel
// keeps the choice there was.
TEST_F(FormatWindowTest, ARateOutOfRangeIsRefusedWithTheReason) {
    auto window = MakeWindow();
    Choose(*window, {"32000", "", "", ""});
    const OutputChoice before = window->ChosenOutput();
    FormatDialog* box = OpenBox(*window);
    ASSERT_NE(box, nullptr);
    const auto& problem = Part<QLabel>(*box, "rateProblem");
    EXPECT_FALSE(problem.isVisible());
    for (const char* typed : {"7999", "400000", "fast", "0", ""}) {
        SCOPED_TRACE(typed);
        TypeRate(*box, QString::fromLatin1(typed));
        EXPECT_TRUE(problem.isVisible());
        EXPECT_EQ(problem.text(), "Type a rate from 8000 to 384000 Hz.");
        EXPECT_FALSE(Ok(*box)->isEnabled());
        EXPECT_FALSE(box->Choice().has_value());
    }
    TypeRate(*box, "12000");
    EXPECT_FALSE(problem.isVisible());
    EXPECT_TRUE(Ok(*box)->isEnabled());
    QTest::mouseClick(Part<QDialogButtonBox>(*box, "buttons").button(QDialogButtonBox::Cancel),
                      Qt::LeftButton);
    EXPECT_EQ(window->ChosenOutput(), before);
    EXPECT_EQ(Line(*window), "Output: 32000 Hz, the source's sample format, the source's channels");
}

// The choice is kept in the settings for the next start; a stored value that is not understood
// falls back to "Same as source" and spoils neither the rest nor the start.
TEST_F(FormatWindowTest, TheChoiceSurvivesARestartAndADamagedValueFallsBack) {
    OutputChoice chosen;
    {
        auto window = MakeWindow();
        FormatDialog* box = OpenBox(*window);
        ASSERT_NE(box, nullptr);
        TypeRate(*box, "22050");
        Pick(Part<QComboBox>(*box, "sample"), "32-bit float");
        Pick(Part<QComboBox>(*box, "channels"), "Mono");
        Pick(Part<QComboBox>(*box, "dither"), "None");
        Pick(Part<QComboBox>(*box, "rf64"), "Stop at 4 GB");
        Part<QCheckBox>(*box, "tags").setChecked(false);
        QTest::mouseClick(Ok(*box), Qt::LeftButton);
        chosen = window->ChosenOutput();
    }
    EXPECT_EQ(chosen,
              (OutputChoice{22050, SampleChoice::kFloat32, 1, DitherChoice::kNone, false, false}));
    {
        auto window = MakeWindow();
        EXPECT_EQ(window->ChosenOutput(), chosen);
        EXPECT_EQ(Line(*window), "Output: 22050 Hz, 32-bit float, mono");
        // The box shows it back.
        FormatDialog* box = OpenBox(*window);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(Part<QComboBox>(*box, "rate").currentText(), "22050");
        EXPECT_EQ(Part<QComboBox>(*box, "sample").currentText(), "32-bit float");
        EXPECT_EQ(Part<QComboBox>(*box, "channels").currentText(), "Mono");
        EXPECT_EQ(Part<QComboBox>(*box, "dither").currentText(), "None");
        EXPECT_EQ(Part<QComboBox>(*box, "rf64").currentText(), "Stop at 4 GB");
        EXPECT_FALSE(Part<QCheckBox>(*box, "tags").isChecked());
        EXPECT_EQ(box->Choice(), chosen);
        box->reject();
    }
    ASSERT_TRUE(Settings().SetText("Format", "rate", "fast"));
    ASSERT_TRUE(Settings().SetText("Format", "sample", "12"));
    auto window = MakeWindow();
    EXPECT_TRUE(dialogs_->boxes().empty());
    OutputChoice expected = chosen;
    expected.rate = 0;
    expected.sample = SampleChoice::kSource;
    EXPECT_EQ(window->ChosenOutput(), expected);
    EXPECT_EQ(Line(*window), "Output: the source's rate, the source's sample format, mono");
}

// A float source beyond full scale, converted to 16 bits: the end line says how many samples
// were clipped and the peak, after what was written.
TEST_F(FormatWindowTest, TheEndLineTellsWhatWasClipped) {
    const std::string loud =
        FloatSource("format-float-peak-1.25.wav", "1.25*sin(2*PI*441*t)", 44100, 1.0);
    // The samples beyond the 16-bit range, counted here from the tool's decode.
    std::string decoded;
    ASSERT_EQ(
        0, test::RunCommand("ffmpeg -nostdin -v error -i " + test::ShellQuote(loud) + " -f f32le -",
                            &decoded));
    std::uint64_t beyond = 0;
    for (std::size_t i = 0; i + 4 <= decoded.size(); i += 4) {
        float sample;
        std::memcpy(&sample, decoded.data() + i, 4);
        const double step = std::nearbyint(static_cast<double>(sample) * 32768);
        beyond += step > 32767 || step < -32768;
    }
    ASSERT_GT(beyond, 10000u);

    struct Case {
        Setting setting;
        bool clips;
    };
    const Case cases[] = {
        {{"", "16-bit", "", "None"}, true},
        {{"", "Same as source", "", ""}, false},  // kept in float: nothing is lost
    };
    int count = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting.sample.toStdString());
        const std::string output = Out("loud" + std::to_string(++count) + ".wav");
        auto window = Ready(loud, output);
        Choose(*window, c.setting);
        window->Button(IDC_CONVERT)->click();
        ASSERT_TRUE(test::WaitUntilEnded(*window));
        EXPECT_TRUE(dialogs_->boxes().empty()) << "no box for a success";
        const std::optional<WavFacts> facts = ReadWavFacts(output);
        ASSERT_TRUE(facts);
        const QString written =
            FinishedText(QString::fromStdString(output).section('/', -1), *facts, false);
        const QString note = QLocale(QLocale::English, QLocale::UnitedStates)
                                 .toString(static_cast<qulonglong>(beyond)) +
                             " samples clipped, peak +1.9 dB; choose 32-bit float to keep them";
        EXPECT_EQ(EndLine(*window), c.clips ? written + ". " + note : written);
    }
}

}  // namespace
}  // namespace kestrova
