// SPDX-License-Identifier: GPL-2.0-or-later
// The main window's output format: the Format box, the choice kept in the settings, and the line
// that tells the output's format before Convert.
#include <QLabel>

#include "ui/format_choice.h"
#include "ui/format_dialog.h"
#include "ui/main_window.h"

namespace kestrova {

void MainWindow::LoadOutputFormat() {
    formatChoice_ = LoadFormatChoice();
    ShowOutputFormat();
}

void MainWindow::OnFormat() {
    // One box at a time: a second press brings the open one forward.
    for (FormatDialog* open : findChildren<FormatDialog*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (open->isVisible()) {
            open->raise();
            open->activateWindow();
            return;
        }
    }
    auto* box = new FormatDialog(formatChoice_, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QDialog::accepted, this, [this, box] {
        if (const std::optional<OutputChoice> chosen = box->Choice()) {
            ApplyOutputFormat(*chosen);
        }
    });
    // Window-modal without a loop of its own: the window's events go on.
    box->open();
}

void MainWindow::ApplyOutputFormat(const OutputChoice& choice) {
    formatChoice_ = choice;
    // A choice the settings cannot keep still applies until the window ends.
    static_cast<void>(SaveFormatChoice(choice));
    ShowOutputFormat();
}

void MainWindow::SetSourceFormat(const std::optional<WaveFormat>& format) {
    sourceFormat_ = format;
    ShowOutputFormat();
}

void MainWindow::ShowOutputFormat() {
    const QString line = OutputFormatLine(sourceFormat_, formatChoice_);
    outputFormat_->setText(line);
    outputFormat_->setToolTip(line);
}

}  // namespace kestrova
