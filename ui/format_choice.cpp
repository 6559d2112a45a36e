// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/format_choice.h"

#include <QCoreApplication>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>
#include <cmath>
#include <limits>

#include "platform/settings_store.h"

namespace kestrova {
namespace {

// Keeps the user's choice of output format in the settings as short words, and puts formats and
// job results into words for the window. Saving turns an OutputChoice into a StoredFormat and
// writes it key by key; loading reads the same keys and passes each text through its parser, so an
// unknown word costs only its own part. Text typed as a rate is checked here too. The remaining
// functions build translated lines: the output format, with or without a known source, and the
// notes after a job.
const QString kFormatGroup = QStringLiteral("Format");
// The word stored for a part that follows the source file. ChoiceFromStored compares with it
// before any parsing, so both directions must share this one constant.
const QString kSource = QStringLiteral("source");

// These words are read back through ParseSampleChoice, so a changed word must be one that the
// parser takes; otherwise the saved choice is dropped on loading. kSource leaves the switch and
// gets the shared word.
QString SampleTextOf(SampleChoice sample) {
    switch (sample) {
        case SampleChoice::kInt16:
            return QStringLiteral("16");
        case SampleChoice::kInt24:
            return QStringLiteral("24");
        case SampleChoice::kInt32:
            return QStringLiteral("32");
        case SampleChoice::kFloat32:
            return QStringLiteral("32f");
        case SampleChoice::kSource:
            break;
    }
    return kSource;
}

QString DitherTextOf(DitherChoice dither) {
    switch (dither) {
        case DitherChoice::kNone:
            return QStringLiteral("none");
        case DitherChoice::kTriangular:
            return QStringLiteral("tpdf");
        case DitherChoice::kAuto:
            break;
    }
    // ChoiceFromStored passes over this word and keeps the default dither.
    return QStringLiteral("auto");
}

// The user's way of writing numbers; the C locale of a bare system writes them as English does,
// with thousands grouped.
QLocale NumberLocale() {
    const QLocale locale;
    return locale.language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates)
                                           : locale;
}

QString RateText(std::uint32_t rate) {
    //: A sample rate; %1 is the number of samples per second.
    return QCoreApplication::translate("kestrova::MainWindow", "%1 Hz").arg(rate);
}

// `bits` plays no part when `floating` is set, since the text for float samples is fixed.
QString BitsText(std::uint16_t bits, bool floating) {
    //: 32-bit floating-point samples.
    return floating ? QCoreApplication::translate("kestrova::MainWindow", "32-bit float")
                    : QCoreApplication::translate("kestrova::MainWindow", "%1-bit").arg(bits);
}

QString ChannelsText(std::uint16_t channels) {
    switch (channels) {
        case 1:
            return QCoreApplication::translate("kestrova::MainWindow", "mono");
        case 2:
            return QCoreApplication::translate("kestrova::MainWindow", "stereo");
        default:
            return QCoreApplication::translate("kestrova::MainWindow", "%1 channels").arg(channels);
    }
}

QString OutputLine(const QString& parts) {
    //: The line under the marks that tells the format of the file Convert writes.
    return QCoreApplication::translate("kestrova::MainWindow", "Output: %1").arg(parts);
}

}  // namespace

// A rate or channel count of 0 means "as the source" and is stored as that word, not as the digit.
StoredFormat StoredTextsOf(const OutputChoice& choice) {
    StoredFormat stored;
    stored.rate = choice.rate ? QString::number(choice.rate) : kSource;
    stored.sample = SampleTextOf(choice.sample);
    stored.channels = choice.channels ? QString::number(choice.channels) : kSource;
    stored.dither = DitherTextOf(choice.dither);
    stored.tags = choice.tags ? QStringLiteral("yes") : QStringLiteral("no");
    stored.rf64 = choice.rf64 ? QStringLiteral("auto") : QStringLiteral("never");
    return stored;
}

// Begins with a default OutputChoice and lets each text replace only its own part. With rate
// "48000" and sample "abc", a sample text the parser refuses, the rate is taken and the sample
// format stays at its default.
OutputChoice ChoiceFromStored(const StoredFormat& stored) {
    OutputChoice choice;
    // Each reader leaves its part as it was when it does not take the text.
    const auto read = [&choice](const QString& text, auto parse) {
        // Both words stand for leaving the part at its default, so they are not handed to a
        // parser.
        if (text != kSource && text != QStringLiteral("auto")) {
            // The parser works on a copy, so one that fails after changing something leaves
            // `choice` untouched.
            OutputChoice attempt = choice;
            if (parse(text.toStdString(), attempt)) {
                choice = attempt;
            }
        }
    };
    read(stored.rate, ParseRateChoice);
    read(stored.sample, ParseSampleChoice);
    read(stored.channels, ParseChannelChoice);
    read(stored.dither, ParseDitherChoice);
    read(stored.rf64, ParseRf64Choice);
    // Only an exact "no" turns tags off; a missing or unknown text leaves them on.
    choice.tags = stored.tags != QStringLiteral("no");
    return choice;
}

OutputChoice LoadFormatChoice() {
    const SettingsStore& settings = Settings();
    const auto text = [&settings](const char* key) {
        return settings.Text(kFormatGroup, QString::fromLatin1(key), QString());
    };
    // The texts go in by position, so their order must stay that of StoredFormat's members; all
    // are strings, and the compiler would not notice a swap.
    return ChoiceFromStored({text("rate"), text("sample"), text("channels"), text("dither"),
                             text("tags"), text("rf64")});
}

bool SaveFormatChoice(const OutputChoice& choice) {
    const StoredFormat stored = StoredTextsOf(choice);
    SettingsStore& settings = Settings();
    bool saved = true;
    const auto store = [&](const char* key, const QString& value) {
        // SetText stands before `&& saved` so that it still runs after an earlier failure. The
        // other way round, the first failed key would keep the later ones from being written.
        saved = settings.SetText(kFormatGroup, QString::fromLatin1(key), value) && saved;
    };
    store("rate", stored.rate);
    store("sample", stored.sample);
    store("channels", stored.channels);
    store("dither", stored.dither);
    store("tags", stored.tags);
    store("rf64", stored.rf64);
    return saved;
}

// Takes up to seven digits, with spaces around them and "Hz" in any case, so "48000 hz" reads as
// 48000 while "48 kHz" and "44.1" do not match. Seven digits always fit 32 bits. Text that does
// not match counts as 0 and goes through the same range check; a refusal returns rate 0 with a
// message, a success the rate with an empty one.
RateReading ReadTypedRate(const QString& text) {
    static const QRegularExpression kRate(QStringLiteral("^\\s*(\\d{1,7})\\s*(hz)?\\s*$"),
                                          QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = kRate.match(text);
    const std::uint32_t rate = match.hasMatch() ? match.captured(1).toUInt() : 0;
    if (rate < kMinChosenRate || rate > kMaxChosenRate) {
        //: %1 and %2 are the lowest and the highest sample rate.
        return {0,
                QCoreApplication::translate("kestrova::MainWindow", "Type a rate from %1 to %2 Hz.")
                    .arg(kMinChosenRate)
                    .arg(kMaxChosenRate)};
    }
    return {rate, {}};
}

// Untranslated, 16-bit stereo at 44100 samples per second reads "44100 Hz, 16-bit, stereo".
QString FormatText(const WaveFormat& format) {
    return QStringList{RateText(format.nSamplesPerSec),
                       BitsText(format.wBitsPerSample, IsFloatFormat(format)),
                       ChannelsText(format.nChannels)}
        .join(QStringLiteral(", "));
}

QString OutputFormatLine(const std::optional<WaveFormat>& source, const OutputChoice& choice) {
    // With a source open, the choice is resolved against it and the line shows the real values;
    // the rest of the function handles a choice made before any file is known.
    if (source) {
        return OutputLine(FormatText(ChosenFormat(*source, choice)));
    }
    if (choice.rate == 0 && choice.sample == SampleChoice::kSource && choice.channels == 0) {
        return OutputLine(QCoreApplication::translate("kestrova::MainWindow", "same as source"));
    }
    const int bits = ChosenBits(choice.sample);
    // Each part left to the source is named as such: a choice of only 48000 Hz reads "48000 Hz,
    // the source's sample format, the source's channels" after the prefix.
    return OutputLine(QStringList{
        choice.rate ? RateText(choice.rate)
                    : QCoreApplication::translate("kestrova::MainWindow", "the source's rate"),
        bits ? BitsText(static_cast<std::uint16_t>(bits), choice.sample == SampleChoice::kFloat32)
             : QCoreApplication::translate("kestrova::MainWindow", "the source's sample format"),
        choice.channels
            ? ChannelsText(choice.channels)
            : QCoreApplication::translate("kestrova::MainWindow", "the source's channels")}
                          .join(QStringLiteral(", ")));
}

QString ClipNoteText(const ClipCount& clipped) {
    // Returning here also keeps the logarithm away from the peak of a count that has nothing to
    // report.
    if (clipped.samples == 0) {
        return {};
    }
    const QLocale locale = NumberLocale();
    // The peak is a ratio to full scale: 2.0 gives about 6.02 and is shown as "+6.0" in an English
    // locale. The plus is added by hand because the locale writes a sign only for negative
    // numbers.
    const double decibels = 20.0 * std::log10(clipped.peak);
    const QString peak =
        (decibels >= 0 ? QStringLiteral("+") : QString()) + locale.toString(decibels, 'f', 1);
    const QString count = locale.toString(static_cast<qulonglong>(clipped.samples));
    // One sample has a sentence of its own, as the noun changes; both sentences take the count and
    // the peak in the same order.
    if (clipped.samples == 1) {
        //: %1 is the number of samples (1), %2 the peak in decibels above full scale.
        return QCoreApplication::translate(
                   "kestrova::MainWindow",
                   "%1 sample clipped, peak %2 dB; choose 32-bit float to keep them")
            .arg(count, peak);
    }
    //: %1 is the number of samples, %2 the peak in decibels above full scale.
    return QCoreApplication::translate(
               "kestrova::MainWindow",
               "%1 samples clipped, peak %2 dB; choose 32-bit float to keep them")
        .arg(count, peak);
}

QString JobNoteText(const JobResult& result) {
    QStringList notes;
    // Without this test an empty note would enter the list, and the joined text would begin with
    // "; " when the RF64 note follows. With neither note the result is an empty string.
    if (result.clipped.samples > 0) {
        notes << ClipNoteText(result.clipped);
    }
    if (result.rf64) {
        notes << QCoreApplication::translate(
            "kestrova::MainWindow",
            "the file is RF64 (over 4 GB), which some older programs cannot read");
    }
    return notes.join(QStringLiteral("; "));
}

}  // namespace kestrova
