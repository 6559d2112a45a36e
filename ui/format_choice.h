// SPDX-License-Identifier: GPL-2.0-or-later
// The output format chosen in the window: kept in the settings (group [Format]), and told in the
// window's words (the line that shows the output's format before Convert, and the notes of the
// end line).
#pragma once

#include <QString>
#include <cstdint>
#include <optional>

#include "convert/conversion_job.h"
#include "convert/output_choice.h"
#include "convert/wav_header.h"

namespace kestrova {

// The settings' texts of a choice, each as the tool's option takes it ("source" for the source's).
struct StoredFormat {
    QString rate;      // "source" or the rate in Hz
    QString sample;    // "source", "16", "24", "32", "32f"
    QString channels;  // "source", "1", "2"
    QString dither;    // "auto", "none"
    QString tags;      // "yes", "no"
    QString rf64;      // "auto", "never"
    friend bool operator==(const StoredFormat&, const StoredFormat&) = default;
};

StoredFormat StoredTextsOf(const OutputChoice& choice);
// Each text read on its own: one not understood (a damaged file, a hand edit) keeps its part of
// the choice at the default, "Same as source", and never stops the rest.
OutputChoice ChoiceFromStored(const StoredFormat& stored);

// The choice stored in the settings; the default when none is stored.
OutputChoice LoadFormatChoice();
// Stores the choice; false when the settings could not be written.
bool SaveFormatChoice(const OutputChoice& choice);

// A typed rate in Hz ("16000", "16000 Hz"); the reason in words when it is not one from 8000 to
// 384000 Hz.
struct RateReading {
    std::uint32_t rate = 0;
    QString problem;  // empty when the rate is taken
};
RateReading ReadTypedRate(const QString& text);

// "48000 Hz, 24-bit, stereo" in the user's language.
QString FormatText(const WaveFormat& format);
// The line shown before Convert: "Output: 48000 Hz, 24-bit, stereo" for the open file's sound
// (`source`, its output without a choice) and the choice; without a file, the choice's parts
// ("Output: 16000 Hz, 16-bit, mono"), or "Output: same as source" when nothing is chosen.
QString OutputFormatLine(const std::optional<WaveFormat>& source, const OutputChoice& choice);

// "1,234 samples clipped, peak +1.9 dB; choose 32-bit float to keep them" with the numbers in
// the user's way of writing them; empty when nothing was clipped.
QString ClipNoteText(const ClipCount& clipped);
// What the end line adds for a job's output: the clipping and the RF64 file; empty for none.
QString JobNoteText(const JobResult& result);

}  // namespace kestrova
