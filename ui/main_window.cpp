// SPDX-License-Identifier: GPL-2.0-or-later
// The main window's construction, its controls and commands, its keys, drops and end.
#include "ui/main_window.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QUrl>

#include "overview/envelope_cache.h"
#include "ui/about_box.h"
#include "ui/conversion_runner.h"
#include "ui/envelope_runner.h"
#include "ui/font_scaled_layout.h"
#include "ui/resource.h"
#include "ui/seek_slider.h"
#include "ui/waveform_overview.h"
#include "ui/window_layouts.h"
#include "web/web_actions.h"

namespace kestrova {
namespace {

// The media control set, in the order in which it is enabled and disabled.
constexpr int kMediaControls[] = {IDC_CONVERT, IDC_SLIDER,      IDC_PLAY,      IDC_PAUSE,
                                  IDC_STOP,    IDC_START_TIME,  IDC_END_TIME,  IDC_OUTPUT,
                                  IDC_BROWSE,  IDC_START_LABEL, IDC_END_LABEL, IDC_OVERVIEW};

// The buttons kept hidden: the dialog's cancel command and the preview window's close request.
constexpr int kHiddenButtons[] = {IDC_EXIT, IDC_CLOSE_BUTTON};

}  // namespace

MainWindow::MainWindow(const PreviewInstance& instance, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      instance_(instance) {
    if (instance_.icon.isNull()) {
        instance_.icon = ProgramIcon();
    }
    setAcceptDrops(true);
    envelopes_ = std::make_unique<EnvelopeRunner>(DefaultEnvelopeCacheFolder());
    BuildControls();
    BindCommands();
    SetUpWindow();
}

MainWindow::~MainWindow() {
    // A job still runs only when the window is destroyed without having ended: the runner
    // stops it and lets it complete its file without the window, which is going.
    runner_.reset();
    envelopes_.reset();
    preview_.reset();
}

// ---- controls

void MainWindow::BuildControls() {
    const WindowLayout& layout = MainWindowLayout();
    const LayoutUnits units = FittingUnits(layout, font(), *style(), kHiddenButtons);
    for (const PlacedControl& placed : PlaceControls(*this, layout, units, instance_.icon)) {
        controls_[placed.control->id] = placed.widget;
    }
    progress_ = qobject_cast<QProgressBar*>(Control(IDC_PROGRESS));
    endLabel_ = qobject_cast<QLabel*>(Control(IDC_END_LABEL));
    startLabel_ = qobject_cast<QLabel*>(Control(IDC_START_LABEL));
    slider_ = qobject_cast<SeekSlider*>(Control(IDC_SLIDER));
    info_ = qobject_cast<QLabel*>(Control(IDC_INFO));
    outputField_ = qobject_cast<QLineEdit*>(Control(IDC_OUTPUT));
    overview_ = qobject_cast<WaveformOverview*>(Control(IDC_OVERVIEW));

    // What a screen reader says of the controls that are not buttons.
    qobject_cast<QLabel*>(Control(IDC_OUTPUT_CAPTION))->setBuddy(outputField_);
    outputField_->setAccessibleName(QStringLiteral("Output File"));
    info_->setAccessibleDescription(QStringLiteral("Media file, playing position and duration"));
    startLabel_->setAccessibleDescription(QStringLiteral("Start Time"));
    endLabel_->setAccessibleDescription(QStringLiteral("End Time"));
    slider_->setAccessibleName(QStringLiteral("Playing position"));
    progress_->setAccessibleName(QStringLiteral("Conversion progress"));
}

void MainWindow::BindCommands() {
    for (const auto& [id, widget] : controls_) {
        if (auto* button = qobject_cast<QPushButton*>(widget)) {
            const int command = id;
            connect(button, &QPushButton::clicked, this, [this, command] { OnCommand(command); });
        }
    }
    connect(slider_, &SeekSlider::releasedCapture, this, &MainWindow::OnSliderReleased);
    connect(overview_, &WaveformOverview::seekRequested, this, &MainWindow::OnOverviewSeek);
    connect(overview_, &WaveformOverview::stepRequested, this, &MainWindow::OnOverviewStep);
    connect(overview_, &WaveformOverview::markMoved, this, &MainWindow::OnMarkMoved);
    connect(overview_, &WaveformOverview::markAtPositionRequested, this,
            [this](bool end) { OnCommand(end ? IDC_END_TIME : IDC_START_TIME); });
    connect(overview_, &WaveformOverview::playRangeRequested, this, &MainWindow::OnPlayRange);
    connect(overview_, &WaveformOverview::playPauseRequested, this,
            &MainWindow::OnOverviewPlayPause);
    connect(overview_, &WaveformOverview::marksRestored, this, &MainWindow::OnMarksRestored);
    overview_->EditMarkTimeOnDoubleClickOf(startLabel_, endLabel_);
    connect(envelopes_.get(), &EnvelopeRunner::started, this, &MainWindow::OnEnvelopeStarted);
    connect(envelopes_.get(), &EnvelopeRunner::binsReady, this, &MainWindow::OnEnvelopeBins);
    connect(envelopes_.get(), &EnvelopeRunner::finished, this, &MainWindow::OnEnvelopeFinished);
    followTimer_.setInterval(kFollowMs);
    connect(&followTimer_, &QTimer::timeout, this, &MainWindow::FollowPlayer);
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

void MainWindow::SetMediaControlsEnabled(bool enabled) {
    for (int id : kMediaControls) {
        Control(id)->setEnabled(enabled);
    }
}

void MainWindow::ShowOutputPath() {
    outputField_->setText(outputPath_);
}

// ---- keys, closing and the end of the window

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

// ---- dropped files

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

// ---- About, help and web page

void MainWindow::OnAbout() {
    AboutBox about(instance_.icon, this);
    about.exec();
}

void MainWindow::OnHelpButton() {
    OpenHelpIntroduction(this);
}

void MainWindow::OnHomepage() {
    OpenHomepage(this);
}

}  // namespace kestrova
