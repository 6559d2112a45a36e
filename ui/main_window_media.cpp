// SPDX-License-Identifier: GPL-2.0-or-later
// The main window and its media file: the open, the preview player, the position and the marks.
#include <QCoreApplication>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <algorithm>
#include <utility>

#include "convert/audio_stream.h"
#include "convert/probe.h"
#include "platform/dialog_seam.h"
#include "ui/envelope_runner.h"
#include "ui/main_window.h"
#include "ui/overview_rules.h"
#include "ui/resource.h"
#include "ui/seek_slider.h"
#include "ui/waveform_overview.h"
#include "ui/window_layouts.h"
#include "ui/window_rules.h"

namespace kestrova {
namespace {

QString ProbeFailureText() {
    return QCoreApplication::translate("kestrova::MainWindow",
                                       "Cannot open the file and get the total time. You need to "
                                       "install appropriate decoders.\nOr the file is corrupt.");
}

// The info label's text within `width` pixels: the name loses its middle first, so that the
// position and the duration always show.
QString FittedPositionText(const QFontMetrics& metrics, int width, const QString& name,
                           std::int32_t positionSec, std::int32_t durationSec) {
    const QString times = PositionText(std::string(), positionSec, durationSec);
    const int room = std::max(0, width - metrics.horizontalAdvance(times));
    return metrics.elidedText(name, Qt::ElideMiddle, room) + times;
}

QString ShownName(const std::string& path) {
    return QString::fromStdString(DisplayNameOf(path).value_or(std::string()));
}

}  // namespace

// ---- opening and closing a media file

void MainWindow::OnOpenMediaFile() {
    FileDialogRequest request;
    request.owner = this;
    request.title = tr("Select an Media file");
    request.filter = MediaFilesFilter(tr("Media Files")) + QStringLiteral(";;") +
                     tr("Windows Media Audio Files (*.wma)") + QStringLiteral(";;") +
                     tr("Any Files (*)");
    request.initialFolder = lastMediaFolder_;
    const std::optional<QStringList> chosen = Dialogs().AskFiles(request);
    if (!chosen || chosen->isEmpty()) {
        return;
    }
    // Several files, or more while there is a queue, go to the queue.
    if (chosen->size() > 1 || QueueActive()) {
        lastMediaFolder_ = QFileInfo(chosen->front()).absolutePath();
        AddToQueue(*chosen);
        return;
    }
    OpenMediaFile(chosen->front());
}

void MainWindow::OpenMediaFile(const QString& path) {
    // The file open before stays open, with all its state, until the new one has passed the
    // probe and the read check.
    const std::string candidate = path.toStdString();
    // Why a file cannot be opened is told with its name: a missing file wants other advice than
    // one without a decoder.
    if (const std::optional<QString> reason = UnopenableReason(path)) {
        OwnedBox(this, OpenFailureText(ProbeFailureText(), path, *reason), tr("Error"));
        return;
    }
    // One open of the file tells its length, that it reads, and what a conversion of it would
    // read: the player plays the same stream, and the user is told at once when there is nothing
    // to convert.
    const MediaInspection inspection = InspectMedia(candidate);
    const std::optional<MediaTime> duration = inspection.duration;
    if (!duration) {
        OwnedBox(this, OpenFailureText(ProbeFailureText(), path, NotMediaReason()), tr("Error"));
        return;
    }
    if (!inspection.readable) {
        ApplicationBox(this, tr("Can not open the media file!"));
        return;
    }
    const Result<SoundFound>& sound = inspection.sound;
    soundStream_ = sound ? sound->streamIndex : -1;
    SetSourceFormat(sound ? std::optional<WaveFormat>(sound->format) : std::nullopt);

    mediaPath_ = candidate;
    duration_ = *duration;
    startMark_ = 0;
    endMark_ = *duration;

    shownPositionSec_ = 0;
    info_->setText(InfoText(0));
    ShowOutputPath();
    ShowMarkLabels();

    ReleasePreview();
    if (!CreatePreview(mediaPath_)) {
        // The player has told the user why; nothing of the file stays.
        ReturnToNoMedia();
        return;
    }
    // The rest waits until the player has loaded the file: OnPreviewOpened. The overview is
    // made meanwhile; a file the player refuses takes it away again.
    openingPath_ = path;
    openingSoundProblem_ = sound ? std::nullopt : std::optional<std::string>(sound.reason());
    StartOverview();
}

void MainWindow::OnPreviewOpened(bool ready) {
    EndBusy();
    if (!ready) {
        // The player has told the user why; nothing of the file stays.
        mediaPath_.clear();
        ReleasePreview();
        ReturnToNoMedia();
        return;
    }
    info_->setToolTip(QFileInfo(openingPath_).absoluteFilePath());
    lastMediaFolder_ = QFileInfo(openingPath_).absolutePath();
    ProposeOutputFor(openingPath_);
    SetMediaControlsEnabled(true);
    ApplyRowMarks();
    if (const std::optional<std::string> problem = std::exchange(openingSoundProblem_, {})) {
        OwnedBox(this,
                 tr("The sound of %1 can not be converted: %2.")
                     .arg(ShownName(mediaPath_), QString::fromStdString(*problem)),
                 tr("Warning"), BoxButtons::kOk, BoxIcon::kWarning);
    }
}

void MainWindow::EndBusy() {
    if (opening_) {
        opening_ = false;
        unsetCursor();
    }
}

QString MainWindow::InfoText(std::int32_t positionSec) const {
    return FittedPositionText(info_->fontMetrics(), info_->contentsRect().width(),
                              ShownName(mediaPath_), positionSec, WholeSeconds(duration_));
}

void MainWindow::ReleasePreview() {
    EndBusy();
    followTimer_.stop();
    envelopes_->Cancel();
    overview_->Clear();
    preview_.reset();
    slider_->setValue(0);
    ShowSilentPlay(false);
    update();
}

void MainWindow::ShowSilentPlay(bool silent) {
    const QString caption = tr("Kestrova");
    //: The window's title while the sound is played without a device; %1 is "Kestrova".
    setWindowTitle(silent ? tr("%1 - no sound device").arg(caption) : caption);
}

bool MainWindow::CreatePreview(const std::string& path) {
    preview_ = std::make_unique<PreviewPlayer>(instance_, this, windowOrder_);
    connect(preview_.get(), &PreviewPlayer::opened, this, &MainWindow::OnPreviewOpened);
    connect(preview_.get(), &PreviewPlayer::positionRead, this, &MainWindow::RefreshPosition);
    connect(preview_.get(), &PreviewPlayer::rangeEnded, this, &MainWindow::FollowPlayer);
    // Queued: the request comes from inside the preview window's own event handling, and the
    // close deletes that window.
    connect(
        preview_.get(), &PreviewPlayer::closeRequested, this, [this] { CloseMedia(); },
        Qt::QueuedConnection);
    if (preview_->Open(path, soundStream_)) {
        opening_ = true;
        setCursor(Qt::BusyCursor);
        SetMediaControlsEnabled(false);
        return true;
    }
    ReleasePreview();
    return false;
}

void MainWindow::ReturnToNoMedia() {
    info_->clear();
    info_->setToolTip(QString());
    startMark_ = 0;
    endMark_ = 0;
    mediaPath_.clear();
    ShowMarkLabels();
    SetMediaControlsEnabled(false);
    ShowOutputPath();
    SetSourceFormat(std::nullopt);
}

void MainWindow::CloseMedia() {
    ReleasePreview();
    ReturnToNoMedia();
}

// ---- position, slider and marks

void MainWindow::RefreshPosition() {
    if (slider_->dragging()) {
        return;
    }
    if (!preview_) {
        info_->clear();
        return;
    }
    const MediaTime cur = preview_->LastPosition();
    const MediaTime stop = preview_->StopPosition();
    shownPositionSec_ = WholeSeconds(cur);
    info_->setText(InfoText(shownPositionSec_));
    ShowSilentPlay(preview_->PlaysWithoutSound());
    slider_->setValue(stop != 0 ? SliderPositionOf(cur, stop) : 0);
    overview_->SetPosition(cur);
    FollowWhilePlaying();
}

void MainWindow::OnSliderReleased() {
    SeekToSliderPos(slider_->value());
}

bool MainWindow::SeekToSliderPos(int pos) {
    if (!preview_) {
        return false;
    }
    const MediaTime stop = preview_->StopPosition();
    if (stop == 0) {
        return false;
    }
    preview_->SeekTo(SeekTargetOf(stop, pos));
    return true;
}

bool MainWindow::SeekToTime(MediaTime target) {
    if (!preview_ || preview_->StopPosition() == 0) {
        return false;
    }
    preview_->SeekTo(target);
    return true;
}

void MainWindow::OnPlay() {
    if (preview_) {
        preview_->Play();
        FollowWhilePlaying();
    }
}

void MainWindow::OnPause() {
    if (preview_) {
        preview_->Pause();
    }
}

void MainWindow::OnStop() {
    if (preview_) {
        preview_->Stop();
    }
}

void MainWindow::OnStartTime() {
    if (!preview_) {
        return;
    }
    SetStartMark(preview_->CurrentPosition());
}

void MainWindow::OnEndTime() {
    if (!preview_) {
        return;
    }
    SetEndMark(preview_->CurrentPosition());
}

void MainWindow::SetStartMark(MediaTime at) {
    startMark_ = at;
    ShowMark(startLabel_, startMark_);
    overview_->SetMarks(startMark_, endMark_);
    RememberRowMarks();
}

void MainWindow::SetEndMark(MediaTime at) {
    endMark_ = at;
    ShowMark(endLabel_, endMark_);
    overview_->SetMarks(startMark_, endMark_);
    RememberRowMarks();
}

void MainWindow::ShowMark(QLabel* label, MediaTime mark) {
    label->setText(QString::fromStdString(ClockText(WholeSeconds(mark))));
    label->setToolTip(mediaPath_.empty() ? QString() : PreciseTimeText(mark));
}

void MainWindow::ShowMarkLabels() {
    ShowMark(startLabel_, startMark_);
    ShowMark(endLabel_, endMark_);
    overview_->SetMarks(startMark_, endMark_);
}

// ---- the overview

void MainWindow::StartOverview() {
    overview_->Begin(duration_);
    overview_->SetMarks(startMark_, endMark_);
    if (soundStream_ < 0) {
        overview_->ShowNoSound(WaveformOverview::NoSoundNote());
        return;
    }
    envelopes_->Start(mediaPath_, duration_);
    overview_->SetSource(mediaPath_);
}

void MainWindow::OnEnvelopeStarted(const EnvelopeShape& shape) {
    overview_->SetShape(shape);
}

void MainWindow::OnEnvelopeBins(qint64 first, const std::vector<EnvelopeBin>& bins) {
    overview_->AddBins(first, bins);
}

void MainWindow::OnEnvelopeFinished(bool complete, const QString& problem) {
    if (!complete && !problem.isEmpty()) {
        overview_->ShowNoSound(WaveformOverview::NoSoundNote());
    }
    overview_->EndEnvelope();
}

void MainWindow::AlignOverviewWithSlider() {
    const auto [left, right] = SliderTravelIn(*slider_, *overview_);
    overview_->SetAxisEnds(left, right);
}

void MainWindow::OnOverviewSeek(MediaTime target) {
    if (SeekToTime(target)) {
        ShowSoughtPosition();
    }
}

void MainWindow::OnOverviewStep(int direction, bool wholeSecond) {
    if (!preview_ || !overview_->HasShape()) {
        return;
    }
    const EnvelopeShape& shape = overview_->Shape();
    const SampleGrid grid{shape.rate, shape.startTime};
    const std::int64_t samples = wholeSecond ? shape.rate : FrameStepSamples(shape.frameSize);
    const MediaTime target =
        StepOnSampleGrid(grid, preview_->CurrentPosition(), direction * samples, duration_);
    if (preview_->SeekTo(target)) {
        ShowSoughtPosition();
    }
}

void MainWindow::ShowSoughtPosition() {
    // The player answers with the seek's target until it has got there.
    preview_->PollPosition();
}

void MainWindow::OnMarkMoved(bool end, MediaTime at) {
    if (!preview_) {
        overview_->SetMarks(startMark_, endMark_);
        return;
    }
    const MediaTime mark = ClampToDuration(at, duration_);
    if (end) {
        SetEndMark(mark);
    } else {
        SetStartMark(mark);
    }
}

void MainWindow::OnOverviewPlayPause() {
    if (!preview_) {
        return;
    }
    if (preview_->State() == Running) {
        OnPause();
    } else {
        OnPlay();
    }
}

void MainWindow::OnMarksRestored(MediaTime start, MediaTime end) {
    if (!preview_) {
        return;
    }
    startMark_ = ClampToDuration(start, duration_);
    endMark_ = ClampToDuration(end, duration_);
    ShowMarkLabels();
    RememberRowMarks();
}

void MainWindow::OnPlayRange() {
    if (preview_ && preview_->PlayRange(startMark_, endMark_)) {
        FollowWhilePlaying();
    }
}

void MainWindow::FollowWhilePlaying() {
    if (preview_ && preview_->State() == Running) {
        if (!followTimer_.isActive()) {
            followTimer_.start();
        }
    }
}

void MainWindow::FollowPlayer() {
    if (!preview_ || preview_->State() != Running) {
        followTimer_.stop();
    }
    if (preview_) {
        overview_->SetPosition(preview_->CurrentPosition());
    }
}

}  // namespace kestrova
