// SPDX-License-Identifier: GPL-2.0-or-later
// The main window's output file and its conversion job: Browse, Convert, the job's start and end.
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QStringList>

#include "convert/conversion_job.h"
#include "platform/dialog_seam.h"
#include "platform/shell_seam.h"
#include "ui/conversion_runner.h"
#include "ui/format_choice.h"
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
    if (!jobRunning_ && QueueActive()) {
        OnConvertQueue();
        return;
    }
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
    job.choice = formatChoice_;
    if (!runner_->Start(job)) {
        return false;
    }
    jobOutput_ = outputPath_;
    jobRunning_ = true;
    ClearFinishedLine();
    convert_->setText(tr("Stop"));
    return true;
}

void MainWindow::StopJob() {
    runner_->RequestStop();
    convert_->setText(tr("Convert"));
    convertPending_ = false;
}

namespace {

// What the end of a job tells beyond the engine's words: the old file kept by a replace that was
// not made, and the leftovers of killed jobs removed before it; empty when there is nothing.
QString EndNotes(const JobResult& ended) {
    QStringList notes;
    if (!ended.keptAs.empty()) {
        notes << MainWindow::tr(
                     "%1 was kept as it was: the conversion did not reach its end.\n"
                     "The sound converted is in %2")
                     .arg(QString::fromStdString(ended.oldFile),
                          QString::fromStdString(ended.keptAs));
    }
    for (const std::string& removed : ended.removedLeftovers) {
        notes << MainWindow::tr("Removed %1, left by a conversion that did not end.")
                     .arg(QString::fromStdString(removed));
    }
    return notes.join(QStringLiteral("\n"));
}

}  // namespace

void MainWindow::ReportJobEnd(const JobResult& ended, bool stopped) {
    const QString notes = EndNotes(ended);
    // Clipping and RF64: what the user should know of the sound that was written.
    const QString soundNote = JobNoteText(ended);
    if (ended.end != JobEnd::kCompleted) {
        const QString caption = ended.severity == Severity::kWarning ? tr("Warning") : tr("Error");
        QStringList text{JobEndText(ended)};
        if (!soundNote.isEmpty()) {
            text << soundNote;
        }
        if (!notes.isEmpty()) {
            text << notes;
        }
        OwnerlessBox(text.join(QStringLiteral("\n")), caption);
        return;
    }
    if (!notes.isEmpty()) {
        OwnerlessBox(notes, tr("Information"), BoxButtons::kOk, BoxIcon::kInformation);
    }
    // Done: a line in the window says what was written, without a box to answer. A stopped
    // replace wrote beside the old file, which keeps the output's name.
    const QString written =
        ended.keptAs.empty() ? jobOutput_ : QString::fromStdString(ended.keptAs);
    const std::optional<WavFacts> facts = ReadWavFacts(written.toStdString());
    const QString name = QFileInfo(written).fileName();
    const QString finished =
        facts ? FinishedText(name, *facts, stopped) : tr("Written: %1").arg(name);
    //: The end line: what was written, then a note on its sound (clipping, RF64).
    ShowFinishedLine(soundNote.isEmpty() ? finished : tr("%1. %2").arg(finished, soundNote),
                     written);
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
    finishedLine_->setToolTip(writtenFile.isEmpty() ? text
                                                    : text + QStringLiteral("\n") + writtenFile);
    finishedLine_->setAccessibleName(text);
    showInFolder_->setVisible(!writtenFile.isEmpty());
    statusBar()->show();
}

// A new job: the line of the one before no longer tells the truth (the file it names may be the
// one this job replaces). The line keeps its room, so that the window does not jump.
void MainWindow::ClearFinishedLine() {
    finishedFile_.clear();
    finishedLine_->clear();
    finishedLine_->setToolTip(QString());
    finishedLine_->setAccessibleName(QString());
    showInFolder_->hide();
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
