// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/main_window.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

#include "convert/audio_stream.h"
#include "convert/conversion_job.h"
#include "convert/probe.h"
#include "platform/dialog_seam.h"
#include "platform/settings_store.h"
#include "ui/about_box.h"
#include "ui/conversion_runner.h"
#include "ui/font_scaled_layout.h"
#include "ui/resource.h"
#include "ui/seek_slider.h"
#include "ui/window_layouts.h"
#include "ui/window_rules.h"
#include "web/web_actions.h"

namespace kestrova {
namespace {

const QString kProbeFailureText = QStringLiteral(
    "Cannot open the file and get the total time. You need to install appropriate "
    "decoders.\nOr the file is corrupt.");

// The media control set, in the order in which it is enabled and disabled.
constexpr int kMediaControls[] = {IDC_CONVERT, IDC_SLIDER,      IDC_PLAY,     IDC_PAUSE,
                                  IDC_STOP,    IDC_START_TIME,  IDC_END_TIME, IDC_OUTPUT,
                                  IDC_BROWSE,  IDC_START_LABEL, IDC_END_LABEL};

// The buttons kept hidden: the dialog's cancel command and the preview window's close request.
constexpr int kHiddenButtons[] = {IDC_EXIT, IDC_CLOSE_BUTTON};

// The info label's text within `width` pixels: the name loses its middle first, so that the
// position and the duration always show.
QString FittedPositionText(const QFontMetrics& metrics, int width, const QString& name,
                           std::int32_t positionSec, std::int32_t durationSec) {
    const QString times = PositionText(std::string(), positionSec, durationSec);
    const int room = std::max(0, width - metrics.horizontalAdvance(times));
    return metrics.elidedText(name, Qt::ElideMiddle, room) + times;
}

}  // namespace

MainWindow::MainWindow(const PreviewInstance& instance, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      m_hIcon(instance.icon.isNull() ? ProgramIcon() : instance.icon),
      m_hInstance(instance) {
    m_hInstance.icon = m_hIcon;
    setAcceptDrops(true);
    BuildControls();
    BindCommands();
    SetUpWindow();
}

MainWindow::~MainWindow() {
    // A job still runs only when the window is destroyed without having ended: the runner
    // stops it and lets it complete its file without the window, which is going.
    runner_.reset();
    preview_.reset();
}

int MainWindow::DoModal() {
    // Run as a window of its own, not as an application-modal dialog: the preview window is
    // another top-level window that must keep taking the mouse and the keys, and full screen
    // hides this window for a while without ending it. The window ends only through done().
    QEventLoop loop;
    connect(this, &QDialog::finished, &loop, &QEventLoop::quit);
    show();
    loop.exec();
    return result();
}

// ---- controls

void MainWindow::BuildControls() {
    const WindowLayout& layout = MainWindowLayout();
    const LayoutUnits units = FittingUnits(layout, font(), *style(), kHiddenButtons);
    for (const PlacedControl& placed : PlaceControls(*this, layout, units, m_hIcon)) {
        controls_[placed.control->id] = placed.widget;
    }
    // The data exchange's bindings.
    m_ctlProgress = qobject_cast<QProgressBar*>(Control(IDC_PROGRESS));
    m_ctlEndLabel = qobject_cast<QLabel*>(Control(IDC_END_LABEL));
    m_ctlStartLabel = qobject_cast<QLabel*>(Control(IDC_START_LABEL));
    m_ctlSlider = qobject_cast<SeekSlider*>(Control(IDC_SLIDER));
    info_ = qobject_cast<QLabel*>(Control(IDC_INFO));
    output_ = qobject_cast<QLineEdit*>(Control(IDC_OUTPUT));

    // What a screen reader says of the controls that are not buttons.
    qobject_cast<QLabel*>(Control(IDC_OUTPUT_CAPTION))->setBuddy(output_);
    output_->setAccessibleName(QStringLiteral("Output File"));
    info_->setAccessibleDescription(QStringLiteral("Media file, playing position and duration"));
    m_ctlStartLabel->setAccessibleDescription(QStringLiteral("Start Time"));
    m_ctlEndLabel->setAccessibleDescription(QStringLiteral("End Time"));
    m_ctlSlider->setAccessibleName(QStringLiteral("Playing position"));
    m_ctlProgress->setAccessibleName(QStringLiteral("Conversion progress"));
}

void MainWindow::BindCommands() {
    for (const auto& [id, widget] : controls_) {
        if (auto* button = qobject_cast<QPushButton*>(widget)) {
            const int command = id;
            connect(button, &QPushButton::clicked, this, [this, command] { OnCommand(command); });
        }
    }
    connect(m_ctlSlider, &SeekSlider::releasedCapture, this, &MainWindow::OnSliderReleased);
    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(help, &QShortcut::activated, this, &MainWindow::OnHelpButton);
}

QWidget* MainWindow::Control(int id) const {
    const auto found = controls_.find(id);
    return found == controls_.end() ? nullptr : found->second;
}

QPushButton* MainWindow::Button(int id) const {
    return qobject_cast<QPushButton*>(Control(id));
}

void MainWindow::OnCommand(int id) {
    switch (id) {
        case IDC_OK:
            done(QDialog::Accepted);
            break;
        case IDC_EXIT:
            done(QDialog::Rejected);
            break;
        case IDC_CONVERT:
            OnConvert();
            break;
        case IDC_OPEN_MEDIA:
            OnOpenMediaFile();
            break;
        case IDC_PLAY:
            OnPlay();
            break;
        case IDC_PAUSE:
            OnPause();
            break;
        case IDC_STOP:
            OnStop();
            break;
        case IDC_START_TIME:
            OnStartTime();
            break;
        case IDC_END_TIME:
            OnEndTime();
            break;
        case IDC_CLOSE_BUTTON:
            OnCloseMedia();
            break;
        case IDC_BROWSE:
            OnBrowse();
            break;
        case IDC_HELP_BUTTON:
            OnHelpButton();
            break;
        case IDC_HOMEPAGE:
            OnHomepage();
            break;
        case IDC_ABOUT:
            OnAbout();
            break;
        default:
            break;
    }
}

int MainWindow::DisableMediaControls() {
    for (int id : kMediaControls) {
        Control(id)->setEnabled(false);
    }
    return 1;
}

int MainWindow::EnableMediaControls() {
    for (int id : kMediaControls) {
        Control(id)->setEnabled(true);
    }
    return 1;
}

void MainWindow::UpdateData(bool saveAndValidate) {
    if (saveAndValidate) {
        m_strInfo = info_->text();
        m_strOutput = output_->text();
    } else {
        info_->setText(m_strInfo);
        output_->setText(m_strOutput);
    }
}

void MainWindow::ShowClock(QLabel* label, std::int32_t seconds) {
    label->setText(QString::fromStdString(ClockText(seconds)));
}

void MainWindow::ShowMarkLabels(std::int32_t startSec, std::int32_t endSec) {
    ShowClock(m_ctlStartLabel, startSec);
    ShowClock(m_ctlEndLabel, endSec);
}

// ---- the window procedure

void MainWindow::closeEvent(QCloseEvent* event) {
    // The window ends through done(), once the close sequence has run.
    event->ignore();
    if (closing_) {
        return;  // a close is already on its way
    }
    closing_ = true;
    OnClose();
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Enter presses the push button that has the focus; anywhere else it is OK.
            if (auto* button = qobject_cast<QPushButton*>(focusWidget())) {
                button->click();
            } else {
                OnCommand(IDC_OK);
            }
            return;
        case Qt::Key_Escape:
            if (preview_ && preview_->FullScreen()) {
                // While the preview fills the screen, Esc brings it back, whichever window has
                // the keys; it never ends the program then.
                preview_->LeaveFullScreen();
                return;
            }
            OnCommand(IDC_EXIT);
            return;
        default:
            QDialog::keyPressEvent(event);
    }
}

void MainWindow::done(int result) {
    if (HasWorker()) {
        // A job is running: it stops after its buffer, completes its file, and the window
        // ends when the job has (OnWorkerEnded).
        StopJob();
        pendingResult_ = result;
        return;
    }
    closing_ = false;
    QDialog::done(result);
}

// ---- opening and closing a media file

std::optional<QString> MainWindow::DroppedMediaFile(const QMimeData* data) {
    if (!data || !data->hasUrls()) {
        return std::nullopt;
    }
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile()) {
            return url.toLocalFile();
        }
    }
    return std::nullopt;
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (DroppedMediaFile(event->mimeData())) {
        event->acceptProposedAction();
    }
}

void MainWindow::dropEvent(QDropEvent* event) {
    const std::optional<QString> path = DroppedMediaFile(event->mimeData());
    if (!path) {
        return;
    }
    event->acceptProposedAction();
    // Opened once the drop has been answered: the open may stop to tell the user something.
    const QString file = *path;
    QMetaObject::invokeMethod(
        this, [this, file] { OpenMediaFile(file); }, Qt::QueuedConnection);
}

void MainWindow::OnOpenMediaFile() {
    FileDialogRequest request;
    request.owner = this;
    request.title = QStringLiteral("Select an Media file");
    request.filter = QStringLiteral("Windows Media Audio Files (*.wma);;Any Files (*)");
    const std::optional<QString> chosen = Dialogs().AskFile(request);
    if (!chosen) {
        return;
    }
    OpenMediaFile(*chosen);
}

int MainWindow::ReadDuration(const std::string& path, MediaTime& duration) {
    return ProbeDuration(path, duration);
}

void MainWindow::OpenMediaFile(const QString& path) {
    // The file open before stays open, with all its state, until the new one has passed the
    // probe and the read check.
    const std::string candidate = path.toStdString();
    MediaTime duration = 0;
    if (!ReadDuration(candidate, duration)) {
        OwnedBox(this, kProbeFailureText, QStringLiteral("Error"));
        return;
    }
    std::FILE* file = std::fopen(candidate.c_str(), "rb");
    if (!file) {
        ApplicationBox(this, QStringLiteral("Can not open the media file!"));
        return;
    }
    std::fclose(file);

    // What a conversion of this file would read: the player plays the same stream, and the user
    // is told at once when there is nothing to convert.
    const SoundCheck sound = CheckSound(candidate);
    soundStream_ = sound.streamIndex;

    m_szMediaPath = candidate;
    m_tDuration = duration;
    m_tEnd = duration;
    m_nDurationSec = WholeSeconds(duration);
    m_nEndSec = WholeSeconds(m_tEnd);
    m_nStartSec = 0;
    m_tStart = 0;

    m_strInfo = InfoText(0);
    UpdateData(false);
    ShowMarkLabels(0, m_nDurationSec);

    ReleasePreview();
    if (!CreatePreview(m_szMediaPath)) {
        // The player has told the user why; nothing of the file stays.
        ReturnToNoMedia();
        return;
    }
    // The rest waits until the player has loaded the file: OnPreviewOpened.
    openingPath_ = path;
    openingSoundProblem_ = sound.problem;
}

void MainWindow::OnPreviewOpened(bool ready) {
    EndBusy();
    if (!ready) {
        // The player has told the user why; nothing of the file stays.
        m_szMediaPath.clear();
        ReleasePreview();
        ReturnToNoMedia();
        return;
    }
    info_->setToolTip(QFileInfo(openingPath_).absoluteFilePath());
    EnableMediaControls();
    if (const std::optional<std::string> problem = std::exchange(openingSoundProblem_, {})) {
        std::string name;
        DisplayName(m_szMediaPath, name);
        OwnedBox(this,
                 QStringLiteral("The sound of %1 can not be converted: %2.")
                     .arg(QString::fromStdString(name), QString::fromStdString(*problem)),
                 QStringLiteral("Warning"), BoxButtons::kOk, BoxIcon::kWarning);
    }
}

void MainWindow::EndBusy() {
    if (opening_) {
        opening_ = false;
        unsetCursor();
    }
}

QString MainWindow::InfoText(std::int32_t positionSec) const {
    std::string name;
    DisplayName(m_szMediaPath, name);
    return FittedPositionText(info_->fontMetrics(), info_->contentsRect().width(),
                              QString::fromStdString(name), positionSec, m_nDurationSec);
}

int MainWindow::DisplayName(const std::string& path, std::string& out) {
    const std::optional<std::string> name = DisplayNameOf(path);
    if (name) {
        out = *name;
    }
    return name ? 1 : 0;
}

int MainWindow::ReleasePreview() {
    EndBusy();
    preview_.reset();
    m_nSliderPos = 0;
    m_ctlSlider->setValue(0);
    ShowSilentPlay(false);
    update();
    return 1;
}

void MainWindow::ShowSilentPlay(bool silent) {
    const QString caption = QString::fromUtf8(MainWindowLayout().title);
    setWindowTitle(silent ? caption + QStringLiteral(" - no sound device") : caption);
}

int MainWindow::CreatePreview(std::string& path) {
    preview_ = std::make_unique<PreviewPlayer>(m_hInstance, this, windowOrder_);
    connect(preview_.get(), &PreviewPlayer::opened, this, &MainWindow::OnPreviewOpened);
    connect(preview_.get(), &PreviewPlayer::positionRead, this, &MainWindow::RefreshPosition);
    // Queued: the request comes from inside the preview window's own event handling, and the
    // close deletes that window.
    connect(
        preview_.get(), &PreviewPlayer::closeRequested, this,
        [this] { OnCommand(IDC_CLOSE_BUTTON); }, Qt::QueuedConnection);
    if (preview_->Open(path, soundStream_)) {
        opening_ = true;
        setCursor(Qt::BusyCursor);
        DisableMediaControls();
        return 1;
    }
    path.clear();
    ReleasePreview();
    return 0;
}

void MainWindow::ReturnToNoMedia() {
    m_strInfo.clear();
    info_->setToolTip(QString());
    m_tStart = 0;
    m_tEnd = 0;
    m_nStartSec = 0;
    m_nEndSec = 0;
    m_szMediaPath.clear();
    ShowMarkLabels(0, 0);
    DisableMediaControls();
    UpdateData(false);
}

void MainWindow::OnCloseMedia() {
    ReleasePreview();
    ReturnToNoMedia();
}

void MainWindow::OnAbout() {
    AboutBox about(m_hIcon, this);
    about.exec();
}

void MainWindow::OnSysCommand(unsigned id) {
    if ((id & 0xFFF0u) == IDM_ABOUTBOX) {
        OnAbout();
    }
}

// ---- position, slider and marks

void MainWindow::RefreshPosition() {
    if (m_ctlSlider->dragging()) {
        return;
    }
    if (!preview_) {
        m_strInfo.clear();
        info_->setText(m_strInfo);
        return;
    }
    const MediaTime cur = preview_->LastPosition();
    const MediaTime stop = preview_->StopPosition();
    m_strInfo = InfoText(WholeSeconds(cur));
    info_->setText(m_strInfo);
    ShowSilentPlay(preview_->PlaysWithoutSound());
    m_nSliderPos = stop != 0 ? SliderPositionOf(cur, stop) : 0;
    m_ctlSlider->setValue(m_nSliderPos);
}

void MainWindow::OnSliderReleased() {
    const int pos = m_ctlSlider->value();
    m_nSliderPos = pos;
    SeekToSliderPos(pos);
}

int MainWindow::SeekToSliderPos(int pos) {
    if (!preview_) {
        return 0;
    }
    const MediaTime stop = preview_->StopPosition();
    if (stop == 0) {
        return 0;
    }
    preview_->SeekTo(SeekTargetOf(stop, pos));
    return 1;
}

void MainWindow::OnPlay() {
    if (preview_) {
        preview_->Play();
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
    m_tStart = preview_->CurrentPosition();
    m_nStartSec = WholeSeconds(m_tStart);
    ShowClock(m_ctlStartLabel, m_nStartSec);
}

void MainWindow::OnEndTime() {
    if (!preview_) {
        return;
    }
    m_tEnd = preview_->CurrentPosition();
    m_nEndSec = WholeSeconds(m_tEnd);
    ShowClock(m_ctlEndLabel, m_nEndSec);
}

// ---- output file and conversion

void MainWindow::OnBrowse() {
    FileDialogRequest request;
    request.owner = this;
    request.save = true;
    request.title = QStringLiteral("Select Output");
    request.filter = QStringLiteral("Wav file (*.wav)");
    request.initialFolder = OutputDialogFolder(m_strOutput);
    request.initialName = QStringLiteral("*.*");
    const std::optional<QString> chosen = Dialogs().AskFile(request);
    if (!chosen) {
        return;
    }
    m_strOutput = WithWavExtension(*chosen);
    Settings().SetText(QStringLiteral("Option"), QStringLiteral("output_cut_file"), m_strOutput);
    output_->setText(m_strOutput);
}

int MainWindow::FileExists(const std::string& path) {
    // Only a file can be replaced: a folder or a device opens for reading too, and must never be
    // offered for deletion; the job then says it cannot open it.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return 0;
    }
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        return 0;
    }
    std::fclose(file);
    return 1;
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
    UpdateData(true);
    if (m_szMediaPath.empty()) {
        OwnedBox(this, QStringLiteral("Please open a Media file first!"), QStringLiteral("Error"));
        return;
    }
    if (m_tStart >= m_tEnd) {
        OwnedBox(this, QStringLiteral("The Start Time is bigger than the End Time!"),
                 QStringLiteral("Error"));
        return;
    }
    // The file asked about stays until the new one is complete and takes its place; a file that
    // appears meanwhile is never replaced unasked.
    const bool replace = FileExists(m_strOutput.toStdString()) != 0;
    if (replace) {
        const int answer =
            OwnedBox(this, QStringLiteral("%1 exists. Do you want to replace it?").arg(m_strOutput),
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
        connect(runner_.get(), &ConversionRunner::progress, m_ctlProgress, &QProgressBar::setValue);
        connect(runner_.get(), &ConversionRunner::finished, this, &MainWindow::OnWorkerEnded);
    }
    ConversionJob job;
    job.input = m_szMediaPath;
    job.output = m_strOutput.toStdString();
    job.start = m_tStart;
    // An end mark at the duration is the end of the stream, however long it turns out to be.
    if (m_tEnd != m_tDuration) {
        job.end = m_tEnd;
    }
    job.duration = m_tDuration;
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

void MainWindow::OnWorkerEnded(const JobResult& ended) {
    if (ended.end != JobEnd::kCompleted) {
        const QString caption = ended.severity == Severity::kWarning ? QStringLiteral("Warning")
                                                                     : QStringLiteral("Error");
        OwnerlessBox(QString::fromStdString(MessageText(ended)), caption);
    }
    m_ctlProgress->setValue(0);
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

// ---- help and web page

void MainWindow::OnHelpButton() {
    OpenHelpIntroduction(this);
}

void MainWindow::OnHomepage() {
    OpenHomepage(this);
}

}  // namespace kestrova
