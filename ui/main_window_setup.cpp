// SPDX-License-Identifier: GPL-2.0-or-later
// The main window's set-up, its close sequence and the output path it keeps.
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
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
#include "ui/window_rules.h"
#include "web/web_actions.h"

namespace kestrova {
namespace {

const QString kOptionGroup = QStringLiteral("Option");
const QString kOutputKey = QStringLiteral("output_cut_file");
// Beside the output path: "1" when the program proposed its name for the file opened.
const QString kProposedKey = QStringLiteral("output_name_proposed");
const QString kMediaFolderKey = QStringLiteral("last_media_folder");

}  // namespace

void MainWindow::SetUpWindow() {
    setWindowTitle(tr("Kestrova"));
    setWindowIcon(instance_.icon);

    startLabel_->setText(QStringLiteral("00:00:00"));
    endLabel_->setText(QStringLiteral("00:00:00"));

    slider_->setRange(0, kSliderSteps);
    slider_->setValue(0);

    SetMediaControlsEnabled(false);

    const DefaultOutput fallback = ChooseDefaultOutput(ExistingMusicFolder(), QDir::homePath());
    if (fallback.musicFolderMissing) {
        OwnedBox(this, tr(kNoMusicFolderText), tr("Error"));
    }
    outputPath_ = Settings().Text(kOptionGroup, kOutputKey, fallback.path);
    outputProposed_ = Settings().Text(kOptionGroup, kProposedKey, QString()) == QStringLiteral("1");
    lastMediaFolder_ = Settings().Text(kOptionGroup, kMediaFolderKey, QString());
    ShowOutputPath();
    LoadOutputFormat();

    progress_->setRange(0, kProgressSteps);
    progress_->setValue(0);

    AlignOverviewWithSlider();
}

void MainWindow::OnClose() {
    ReleasePreviewAndSaveOutput();
    UpdateReminder(HomepageAddress());
    EndWindow();
}

void MainWindow::OnEndRequest() {
    // Nobody may be there to answer a box that is open now: it is answered as its close box
    // answers it, so that the window can end.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QDialog*>(widget);
        if (box && box->isVisible() && box->isModal()) {
            box->reject();
        }
    }
    if (closing_ || ended_) {
        return;  // a close is already on its way
    }
    closing_ = true;
    // Nobody may be there to answer a question: the reminder waits for the next close.
    ReleasePreviewAndSaveOutput();
    EndWindow();
}

void MainWindow::ReleasePreviewAndSaveOutput() {
    ReleasePreview();
    Settings().SetText(kOptionGroup, kOutputKey, outputPath_);
    Settings().SetText(kOptionGroup, kProposedKey,
                       outputProposed_ ? QStringLiteral("1") : QStringLiteral("0"));
    if (!lastMediaFolder_.isEmpty()) {
        Settings().SetText(kOptionGroup, kMediaFolderKey, lastMediaFolder_);
    }
    SaveGeometry();
    ShowOutputPath();
}

// ---- the output path

void MainWindow::SetOutputPath(const QString& path, bool proposed) {
    outputPath_ = path;
    outputProposed_ = proposed;
    ShowOutputPath();
}

void MainWindow::TakeOutputField() {
    const QString typed = outputField_->text();
    if (typed == outputPath_) {
        return;  // nothing typed: a proposed name stays proposed
    }
    SetOutputPath(ResolveTypedOutput(typed, outputPath_), false);
}

void MainWindow::ApplyOutputField() {
    TakeOutputField();
}

void MainWindow::ProposeOutputFor(const QString& mediaPath) {
    if (!MayProposeOver(outputPath_, outputProposed_)) {
        return;
    }
    SetOutputPath(ProposedOutput(outputPath_, mediaPath), true);
}

void MainWindow::StoreChosenOutput() {
    Settings().SetText(kOptionGroup, kOutputKey, outputPath_);
    Settings().SetText(kOptionGroup, kProposedKey, QStringLiteral("0"));
}

}  // namespace kestrova
