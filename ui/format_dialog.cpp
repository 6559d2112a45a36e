// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/format_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "ui/format_choice.h"

namespace kestrova {
namespace {

// The combo box belongs to `parent`, which deletes it; the object name lets findChild find it.
QComboBox* MakeCombo(QWidget* parent, const char* name) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QString::fromLatin1(name));
    return combo;
}

// Shows the item whose data is `value`; the first when none has it.
void ShowItemOf(QComboBox* combo, int value) {
    combo->setCurrentIndex(std::max(0, combo->findData(value)));
}

// An item without data, or no current item, reads as 0.
int ItemData(const QComboBox* combo) {
    return combo->currentData().toInt();
}

}  // namespace

// The controls are filled before Show(), which finds their items by data. OK starts enabled, so
// the CheckRate() that ends Show() sets its first state.
FormatDialog::FormatDialog(const OutputChoice& choice, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("formatDialog"));
    setWindowTitle(tr("Output Format"));

    rate_ = MakeCombo(this, "rate");
    rate_->setEditable(true);
    // A typed rate stays in the edit field only; Enter would otherwise add it to the list as an
    // item without data.
    rate_->setInsertPolicy(QComboBox::NoInsert);
    // Must stay at index 0: Show() selects it by that index and ChosenRate() compares the text
    // with it.
    rate_->addItem(tr("Same as source"), 0);
    for (const std::uint32_t rate : kOfferedRates) {
        rate_->addItem(QString::number(rate), rate);
    }
    rateProblem_ = new QLabel(this);
    rateProblem_->setObjectName(QStringLiteral("rateProblem"));
    rateProblem_->setTextFormat(Qt::PlainText);
    rateProblem_->setWordWrap(true);
    rateProblem_->hide();

    sample_ = MakeCombo(this, "sample");
    // Each item carries its enumerator as data, so Choice() depends neither on the items' order
    // nor on their translated texts.
    sample_->addItem(tr("Same as source"), static_cast<int>(SampleChoice::kSource));
    sample_->addItem(tr("16-bit"), static_cast<int>(SampleChoice::kInt16));
    sample_->addItem(tr("24-bit"), static_cast<int>(SampleChoice::kInt24));
    sample_->addItem(tr("32-bit"), static_cast<int>(SampleChoice::kInt32));
    sample_->addItem(tr("32-bit float"), static_cast<int>(SampleChoice::kFloat32));

    channels_ = MakeCombo(this, "channels");
    channels_->addItem(tr("Same as source"), 0);
    channels_->addItem(tr("Mono"), 1);
    channels_->addItem(tr("Stereo"), 2);

    dither_ = MakeCombo(this, "dither");
    dither_->addItem(tr("Automatic (triangular when reducing to 16 bits)"),
                     static_cast<int>(DitherChoice::kAuto));
    dither_->addItem(tr("None"), static_cast<int>(DitherChoice::kNone));

    tags_ = new QCheckBox(tr("Carry &tags over (title, artist, album...)"), this);
    tags_->setObjectName(QStringLiteral("tags"));

    rf64_ = MakeCombo(this, "rf64");
    rf64_->addItem(tr("Go on as an RF64 file"), 1);
    rf64_->addItem(tr("Stop at 4 GB"), 0);

    buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons_->setObjectName(QStringLiteral("buttons"));

    auto* form = new QFormLayout(this);
    form->addRow(tr("Sample &rate (Hz):"), rate_);
    // The empty label puts the problem in the field column, right under the rate.
    form->addRow(QString(), rateProblem_);
    form->addRow(tr("Sample &format:"), sample_);
    form->addRow(tr("&Channels:"), channels_);
    form->addRow(tr("&Dither:"), dither_);
    form->addRow(tr("&Past 4 GB:"), rf64_);
    form->addRow(tags_);
    form->addRow(buttons_);

    connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(rate_, &QComboBox::editTextChanged, this, &FormatDialog::CheckRate);
    Show(choice);
}

// Rate 44100 is found at index 5 and selected; 11025 is not in the list, findData gives -1, and it
// is shown as typed text.
void FormatDialog::Show(const OutputChoice& choice) {
    const int offered = choice.rate ? rate_->findData(choice.rate) : 0;
    if (offered >= 0) {
        rate_->setCurrentIndex(offered);
    } else {
        rate_->setEditText(QString::number(choice.rate));
    }
    ShowItemOf(sample_, static_cast<int>(choice.sample));
    // A count other than 0, 1 or 2 shows as "Same as source", and Choice() then gives 0.
    ShowItemOf(channels_, choice.channels);
    ShowItemOf(dither_, static_cast<int>(choice.dither));
    tags_->setChecked(choice.tags);
    ShowItemOf(rf64_, choice.rf64 ? 1 : 0);
    // Called here too because selecting the item already current, as with rate 0 in a new box,
    // emits no editTextChanged.
    CheckRate();
}

// Goes by the text, not the current item's data, since typing can leave the current item
// unchanged. `problem` is written only when the rate is refused.
std::optional<std::uint32_t> FormatDialog::ChosenRate(QString* problem) const {
    const QString text = rate_->currentText();
    if (text == rate_->itemText(0)) {
        // An optional that holds 0, the source's rate, which callers must keep apart from nullopt,
        // a refused rate.
        return 0;
    }
    const RateReading reading = ReadTypedRate(text);
    if (!reading.problem.isEmpty()) {
        if (problem) {
            *problem = reading.problem;
        }
        return std::nullopt;
    }
    return reading.rate;
}

// Runs on every edit of the rate. A taken rate leaves `problem` empty, which also clears the
// label's old text.
void FormatDialog::CheckRate() {
    QString problem;
    const bool taken = ChosenRate(&problem).has_value();
    rateProblem_->setText(problem);
    rateProblem_->setVisible(!taken);
    buttons_->button(QDialogButtonBox::Ok)->setEnabled(taken);
}

// Reads the rate again rather than relying on OK being disabled, so it can be called at any time.
std::optional<OutputChoice> FormatDialog::Choice() const {
    const std::optional<std::uint32_t> rate = ChosenRate();
    if (!rate) {
        return std::nullopt;
    }
    OutputChoice choice;
    choice.rate = *rate;
    // Undoes the constructor's cast; the data holds only enumerators' values, so the result is one
    // of them.
    choice.sample = static_cast<SampleChoice>(ItemData(sample_));
    choice.channels = static_cast<std::uint16_t>(ItemData(channels_));
    choice.dither = static_cast<DitherChoice>(ItemData(dither_));
    choice.tags = tags_->isChecked();
    choice.rf64 = ItemData(rf64_) != 0;
    return choice;
}

}  // namespace kestrova
