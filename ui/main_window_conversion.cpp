// SPDX-License-Identifier: GPL-2.0-or-later
// The main window's output file and its conversion job: Browse, Convert, the job's start and end.
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>

#include "convert/conversion_job.h"
#include "platform/dialog_seam.h"
#include "platform/shell_seam.h"
#include "ui/conversion_runner.h"
#include "ui/main_window.h"
#include "ui/resource.h"
#include "ui/window_rules.h"

namespace kestrova {

void MainWindow::OnBrowse() {
    FileDialogRequest request;
    request.owner = this;
    request.save = true;
    request.title = tr("Select Output");
    request.filter = tr("Wav file (*.wav)");
    request.initialFolder = OutputDialogFolder(outputPath_);
    request.initialName = QFileInfo(outputPath_).fileName();
    const std::optional<QString> chosen = Dialogs().AskFile(request);
    if (!chosen) {
        return;
    }
    SetOutputPath(WithWavExtension(*chosen), false);
    StoreChosenOutput();
}

void MainWindow::OnConvert() {
    if (HasWorker() && !runner_->StopRequested()) {
        // The stop request: the job sees it after its buffer and completes its file.
        StopJob();
        return;
    }
    if (HasWorker()) {
        // The job before is still finishing its file: this press starts the next one when it
        // has, so that two jobs never run at once.
        convertPending_ = true;
        return;
    }
    TakeOutputField();
    if (mediaPath_.empty()) {
        OwnedBox(this, tr("Please open a Media file first!"), tr("Error"));
        return;
    }
    if (startMark_ >= endMark_) {
        OwnedBox(this, tr("The Start Time is bigger than the End Time!"), tr("Error"));
        return;
    }
    // The file asked about stays until the new one is complete and takes its place; a file that
    // appears meanwhile is never replaced unasked.
    const bool replace = IsReadableFile(outputPath_.toStdString());
    if (replace) {
        const int answer =
            OwnedBox(this, tr("%1 exists. Do you want to replace it?").arg(outputPath_),
                     tr("Warning"), BoxButtons::kYesNo, BoxIcon::kWarning);
        if (answer != IDYES) {
            return;
        }
    }
    if (!StartWorker(replace)) {
        ApplicationBox(this, tr("can not begin thread!"));
    }
}

bool MainWindow::StartWorker(bool replaceOutput) {
    if (!runner_) {
        runner_ = std::make_unique<ConversionRunner>();
        connect(runner_.get(), &ConversionRunner::progress, progress_, &QProgressBar::setValue);
        connect(runner_.get(), &ConversionRunner::finished, this, &MainWindow::OnWorkerEnded);
    }
    ConversionJob job;
    job.input = mediaPath_;
    job.output = outputPath_.toStdString();
    job.start = startMark_;
    // An end mark at the duration is the end of the stream, however long it turns out to be.
    if (endMark_ != duration_) {
        job.end = endMark_;
    }
    job.duration = duration_;
    job.replaceOutput = replaceOutput;
    if (!runner_->Start(job)) {
        return false;
    }
    jobOutput_ = outputPath_;
    jobRunning_ = true;
    convert_->setText(tr("Stop"));
    return true;
}

void MainWindow::StopJob() {
    runner_->RequestStop();
    convert_->setText(tr("Convert"));
    convertPending_ = false;
}

void MainWindow::ReportJobEnd(const JobResult& ended, bool stopped) {
    if (ended.end != JobEnd::kCompleted) {
        const QString caption = ended.severity == Severity::kWarning ? tr("Warning") : tr("Error");
        OwnerlessBox(JobEndText(ended), caption);
        return;
    }
    // Done: a line in the window says what was written, without a box to answer.
    const std::optional<WavFacts> facts = ReadWavFacts(jobOutput_.toStdString());
    const QString name = QFileInfo(jobOutput_).fileName();
    ShowFinishedLine(facts ? FinishedText(name, *facts, stopped) : tr("Written: %1").arg(name),
                     jobOutput_);
}

void MainWindow::OnWorkerEnded(const JobResult& ended) {
    ReportJobEnd(ended, runner_->StopRequested());
    progress_->setValue(0);
    convert_->setText(tr("Convert"));
    jobRunning_ = false;
    emit conversionEnded();
    if (endPending_) {
        endPending_ = false;
        EndWindow();
        return;
    }
    if (convertPending_) {
        convertPending_ = false;
        OnConvert();
    }
}

void MainWindow::ShowFinishedLine(const QString& text, const QString& writtenFile) {
    finishedFile_ = writtenFile;
    finishedLine_->setText(text);
    finishedLine_->setToolTip(writtenFile);
    finishedLine_->setAccessibleName(text);
    showInFolder_->setVisible(!writtenFile.isEmpty());
    statusBar()->show();
}

void MainWindow::OnShowInFolder() {
    if (finishedFile_.isEmpty()) {
        return;
    }
    const QString file = finishedFile_;
    QPointer<MainWindow> self(this);
    ShowInFolder(file, [self, file](bool shown) {
        if (!shown && self) {
            OwnedBox(self, tr("The folder of %1 could not be shown.").arg(file), tr("Error"));
        }
    });
}

}  // namespace kestrova
