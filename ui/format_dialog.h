// SPDX-License-Identifier: GPL-2.0-or-later
// The Format box: the output's sample rate, sample format, channels and dither, whether the
// source's tags are carried over, and what happens past 4 GB. "Same as source" first in each.
#pragma once

#include <QDialog>
#include <optional>

#include "convert/output_choice.h"

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QLabel;

namespace kestrova {

class FormatDialog : public QDialog {
    Q_OBJECT

  public:
    // The rates offered besides the source's; any other from 8000 to 384000 Hz may be typed.
    static constexpr std::uint32_t kOfferedRates[] = {8000,  16000, 22050, 32000,  44100,
                                                      48000, 88200, 96000, 176400, 192000};

    // The box shows `choice`.
    explicit FormatDialog(const OutputChoice& choice, QWidget* parent = nullptr);

    // The choice the controls show; nothing while the typed rate is not one that can be taken.
    std::optional<OutputChoice> Choice() const;

  private:
    void Show(const OutputChoice& choice);
    // The typed rate's problem under the rate, and OK only for a rate that can be taken.
    void CheckRate();
    // The rate the rate control shows: 0 for the source's; the problem in words otherwise.
    std::optional<std::uint32_t> ChosenRate(QString* problem = nullptr) const;

    QComboBox* rate_ = nullptr;
    QLabel* rateProblem_ = nullptr;
    QComboBox* sample_ = nullptr;
    QComboBox* channels_ = nullptr;
    QComboBox* dither_ = nullptr;
    QCheckBox* tags_ = nullptr;
    QComboBox* rf64_ = nullptr;
    QDialogButtonBox* buttons_ = nullptr;
};

}  // namespace kestrova
