// SPDX-License-Identifier: GPL-2.0-or-later
// The main window's set-up and its close sequence.
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include "platform/dialog_seam.h"
#include "platform/settings_store.h"
#include "ui/default_output.h"
#include "ui/main_window.h"
#include "ui/resource.h"
#include "ui/seek_slider.h"
#include "web/web_actions.h"

namespace kestrova {
namespace {

const QString kOptionGroup = QStringLiteral("Option");
const QString kOutputKey = QStringLiteral("output_cut_file");

}  // namespace

void MainWindow::SetUpWindow() {
    setWindowIcon(instance_.icon);

    startLabel_->setText(QStringLiteral("00:00:00"));
    endLabel_->setText(QStringLiteral("00:00:00"));

    slider_->setRange(0, kSliderSteps);
    slider_->setValue(0);

    Control(IDC_CLOSE_BUTTON)->hide();
    Control(IDC_EXIT)->hide();

    SetMediaControlsEnabled(false);

    const DefaultOutput fallback = ChooseDefaultOutput(ExistingMusicFolder(), QDir::homePath());
    if (fallback.musicFolderMissing) {
        OwnedBox(this, QString::fromLatin1(kNoMusicFolderText), QStringLiteral("Error"));
    }
    outputPath_ = Settings().Text(kOptionGroup, kOutputKey, fallback.path);
    ShowOutputPath();

    progress_->setRange(0, kProgressSteps);
    progress_->setValue(0);

    AlignOverviewWithSlider();
}

void MainWindow::OnClose() {
    ReleasePreviewAndSaveOutput();
    UpdateReminder(HomepageAddress());
    done(QDialog::Rejected);
}

void MainWindow::OnEndRequest() {
    // Nobody may be there to answer a box that is open now: it is answered as its close box
    // answers it, so that the window can end.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QDialog*>(widget);
        if (box && box != this && box->isVisible() && box->isModal()) {
            box->reject();
        }
    }
    if (closing_) {
        return;  // a close is already on its way
    }
    closing_ = true;
    // Nobody may be there to answer a question: the reminder waits for the next close.
    ReleasePreviewAndSaveOutput();
    done(QDialog::Rejected);
}

void MainWindow::ReleasePreviewAndSaveOutput() {
    ReleasePreview();
    Settings().SetText(kOptionGroup, kOutputKey, outputPath_);
    ShowOutputPath();
}

}  // namespace kestrova
