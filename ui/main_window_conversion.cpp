// SPDX-License-Identifier: GPL-2.0-or-later
// The main window's output file and its conversion job: Browse, Convert, the job's start and end.
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStringList>

#include "convert/conversion_job.h"
#include "platform/dialog_seam.h"
#include "platform/settings_store.h"
#include "ui/conversion_runner.h"
#include "ui/main_window.h"
#include "ui/resource.h"
#include "ui/window_rules.h"

namespace kestrova {

void MainWindow::OnBrowse() {
    FileDialogRequest request;
    request.owner = this;
    request.save = true;
    request.title = QStringLiteral("Select Output");
    request.filter = QStringLiteral("Wav file (*.wav)");
    request.initialFolder = OutputDialogFolder(outputPath_);
    request.initialName = QStringLiteral("*.*");
    const std::optional<QString> chosen = Dialogs().AskFile(request);
    if (!chosen) {
        return;
    }
    outputPath_ = WithWavExtension(*chosen);
    Settings().SetText(QStringLiteral("Option"), QStringLiteral("output_cut_file"), outputPath_);
    ShowOutputPath();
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
    outputPath_ = outputField_->text();
    if (mediaPath_.empty()) {
        OwnedBox(this, QStringLiteral("Please open a Media file first!"), QStringLiteral("Error"));
        return;
    }
    if (startMark_ >= endMark_) {
        OwnedBox(this, QStringLiteral("The Start Time is bigger than the End Time!"),
                 QStringLiteral("Error"));
        return;
    }
    // The file asked about stays until the new one is complete and takes its place; a file that
    // appears meanwhile is never replaced unasked.
    const bool replace = IsReadableFile(outputPath_.toStdString());
    if (replace) {
        const int answer =
            OwnedBox(this, QStringLiteral("%1 exists. Do you want to replace it?").arg(outputPath_),
                     QStringLiteral("Warning"), BoxButtons::kYesNo, BoxIcon::kWarning);
        if (answer != IDYES) {
            return;
        }
    }
    if (!StartWorker(replace)) {
        ApplicationBox(this, QStringLiteral("can not begin thread!"));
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
    jobRunning_ = true;
    Button(IDC_CONVERT)->setText(QStringLiteral("Stop"));
    return true;
}

void MainWindow::StopJob() {
    runner_->RequestStop();
    Button(IDC_CONVERT)->setText(QStringLiteral("Convert"));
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

void MainWindow::OnWorkerEnded(const JobResult& ended) {
    const QString notes = EndNotes(ended);
    if (ended.end != JobEnd::kCompleted) {
        const QString caption = ended.severity == Severity::kWarning ? QStringLiteral("Warning")
                                                                     : QStringLiteral("Error");
        const QString text = QString::fromStdString(EndText(ended));
        OwnerlessBox(notes.isEmpty() ? text : text + QStringLiteral("\n") + notes, caption);
    } else if (!notes.isEmpty()) {
        OwnerlessBox(notes, tr("Information"), BoxButtons::kOk, BoxIcon::kInformation);
    }
    progress_->setValue(0);
    Button(IDC_CONVERT)->setText(QStringLiteral("Convert"));
    jobRunning_ = false;
    emit conversionEnded();
    if (pendingResult_) {
        const int result = *pendingResult_;
        pendingResult_.reset();
        done(result);
        return;
    }
    if (convertPending_) {
        convertPending_ = false;
        OnConvert();
    }
}

}  // namespace kestrova
