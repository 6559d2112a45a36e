// SPDX-License-Identifier: GPL-2.0-or-later
// The main window's construction, its controls and commands, its keys, drops and end.
#include "ui/main_window.h"

#include <QAccessible>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QStyle>
#include <QUrl>

#include "batch/batch_runner.h"
#include "overview/envelope_cache.h"
#include "platform/dialog_seam.h"
#include "platform/settings_store.h"
#include "platform/shell_seam.h"
#include "ui/about_box.h"
#include "ui/conversion_runner.h"
#include "ui/envelope_runner.h"
#include "ui/font_scaled_layout.h"
#include "ui/queue_checker.h"
#include "ui/queue_model.h"
#include "ui/queue_store.h"
#include "ui/resource.h"
#include "ui/seek_slider.h"
#include "ui/waveform_overview.h"
#include "ui/window_layouts.h"
#include "ui/window_rules.h"
#include "web/web_actions.h"

namespace kestrova {
namespace {

// The line that tells the end of a job: never wider than the window leaves it, its text cut
// with an ellipsis where it does not fit (the whole text is its tooltip and accessible name).
class EndLine : public QLabel {
  public:
    using QLabel::QLabel;
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QRect room = contentsRect();
        style()->drawItemText(&painter, room, static_cast<int>(alignment()), palette(), isEnabled(),
                              fontMetrics().elidedText(text(), Qt::ElideRight, room.width()),
                              foregroundRole());
    }
};

const QString kWindowGroup = QStringLiteral("Window");
const QString kGeometryKey = QStringLiteral("geometry");

// Local files of a drop, in its order.
QStringList DroppedFiles(const QMimeData* data) {
    QStringList files;
    if (!data || !data->hasUrls()) {
        return files;
    }
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile()) {
            files << url.toLocalFile();
        }
    }
    return files;
}

std::vector<QRect> AvailableScreens() {
    std::vector<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens()) {
        screens.push_back(screen->availableGeometry());
    }
    return screens;
}

}  // namespace

MainWindow::MainWindow(const PreviewInstance& instance, QWidget* parent)
    : QMainWindow(parent), instance_(instance) {
    if (instance_.icon.isNull()) {
        instance_.icon = ProgramIcon();
    }
    setAcceptDrops(true);
    envelopes_ = std::make_unique<EnvelopeRunner>(DefaultEnvelopeCacheFolder());
    BuildControls();
    BuildFinishedLine();
    BindCommands();
    BuildQueue();
    SetUpWindow();
}

MainWindow::~MainWindow() {
    // A job still runs only when the window is destroyed without having ended: the runner
    // stops it and lets it complete its file without the window, which is going.
    runner_.reset();
    // A run of the queue: its conversions complete their files, and none starts.
    queueStop_.store(true);
    queueRun_.reset();
    checker_.reset();
    // The last state of the queue is written before the window goes.
    saver_.reset();
    envelopes_.reset();
    preview_.reset();
}

// ---- controls

void MainWindow::BuildControls() {
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("controls"));
    const MainWindowControls c = MakeMainWindowControls(*central);
    const LayoutUnits units = MainWindowUnits(c, font(), *style());
    LayOutMainWindow(*central, c, units);
    setCentralWidget(central);

    controls_ = {
        {IDC_CONVERT, c.convert},
        {IDC_OPEN_MEDIA, c.openMedia},
        {IDC_INFO, c.info},
        {IDC_SLIDER, c.slider},
        {IDC_OVERVIEW, c.overview},
        {IDC_START_TIME, c.startTime},
        {IDC_END_TIME, c.endTime},
        {IDC_PLAY, c.play},
        {IDC_PAUSE, c.pause},
        {IDC_STOP, c.stop},
        {IDC_START_LABEL, c.startLabel},
        {IDC_END_LABEL, c.endLabel},
        {IDC_OUTPUT_CAPTION, c.outputCaption},
        {IDC_OUTPUT, c.output},
        {IDC_BROWSE, c.browse},
        {IDC_FORMAT, c.format},
        {IDC_OUTPUT_FORMAT, c.outputFormat},
        {IDC_HELP_BUTTON, c.help},
        {IDC_HOMEPAGE, c.homepage},
        {IDC_PROGRESS, c.progress},
        {IDC_ABOUT, c.about},
    };
    convert_ = c.convert;
    progress_ = c.progress;
    endLabel_ = c.endLabel;
    startLabel_ = c.startLabel;
    slider_ = c.slider;
    info_ = c.info;
    outputField_ = c.output;
    outputFormat_ = c.outputFormat;
    overview_ = c.overview;

    // What a screen reader says: the buttons' captions without their mnemonic markers, as Qt
    // reads them; for the controls that are not buttons, these.
    outputField_->setAccessibleName(tr("Output File"));
    info_->setAccessibleDescription(tr("Media file, playing position and duration"));
    startLabel_->setAccessibleDescription(tr("Start Time"));
    endLabel_->setAccessibleDescription(tr("End Time"));
    slider_->setAccessibleName(tr("Playing position"));
    progress_->setAccessibleName(tr("Conversion progress"));

    // The overview's time axis follows the slider's, and the info line its width.
    slider_->installEventFilter(this);
    overview_->installEventFilter(this);
    info_->installEventFilter(this);

    resize(MainWindowFirstSize(units));
}

void MainWindow::BuildFinishedLine() {
    finishedLine_ = new EndLine(this);
    finishedLine_->setObjectName(QStringLiteral("finishedLine"));
    finishedLine_->setTextFormat(Qt::PlainText);
    showInFolder_ = new QPushButton(tr("Show &in folder"), this);
    showInFolder_->setObjectName(QStringLiteral("showInFolder"));
    showInFolder_->setAutoDefault(false);
    statusBar()->addWidget(finishedLine_, 1);
    statusBar()->addPermanentWidget(showInFolder_);
    statusBar()->setSizeGripEnabled(false);
    // Until a job has finished, the window keeps its classic size: the line is not there.
    statusBar()->hide();
}

void MainWindow::BindCommands() {
    connect(convert_, &QPushButton::clicked, this, &MainWindow::OnConvert);
    connect(Button(IDC_OPEN_MEDIA), &QPushButton::clicked, this, &MainWindow::OnOpenMediaFile);
    connect(Button(IDC_PLAY), &QPushButton::clicked, this, &MainWindow::OnPlay);
    connect(Button(IDC_PAUSE), &QPushButton::clicked, this, &MainWindow::OnPause);
    connect(Button(IDC_STOP), &QPushButton::clicked, this, &MainWindow::OnStop);
    connect(Button(IDC_START_TIME), &QPushButton::clicked, this, &MainWindow::OnStartTime);
    connect(Button(IDC_END_TIME), &QPushButton::clicked, this, &MainWindow::OnEndTime);
    connect(Button(IDC_BROWSE), &QPushButton::clicked, this, &MainWindow::OnBrowse);
    connect(Button(IDC_FORMAT), &QPushButton::clicked, this, &MainWindow::OnFormat);
    connect(Button(IDC_HELP_BUTTON), &QPushButton::clicked, this, &MainWindow::OnHelpButton);
    connect(Button(IDC_HOMEPAGE), &QPushButton::clicked, this, &MainWindow::OnHomepage);
    connect(Button(IDC_ABOUT), &QPushButton::clicked, this, &MainWindow::OnAbout);
    connect(showInFolder_, &QPushButton::clicked, this, &MainWindow::OnShowInFolder);
    connect(outputField_, &QLineEdit::returnPressed, this, &MainWindow::ApplyOutputField);
    connect(slider_, &SeekSlider::releasedCapture, this, &MainWindow::OnSliderReleased);
    connect(overview_, &WaveformOverview::seekRequested, this, &MainWindow::OnOverviewSeek);
    connect(overview_, &WaveformOverview::stepRequested, this, &MainWindow::OnOverviewStep);
    connect(overview_, &WaveformOverview::markMoved, this, &MainWindow::OnMarkMoved);
    connect(overview_, &WaveformOverview::markAtPositionRequested, this,
            [this](bool end) { end ? OnEndTime() : OnStartTime(); });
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
    auto* open = new QShortcut(QKeySequence::Open, this);
    connect(open, &QShortcut::activated, this, &MainWindow::OnOpenMediaFile);
}

QWidget* MainWindow::Control(int id) const {
    const auto found = controls_.find(id);
    return found == controls_.end() ? nullptr : found->second;
}

QPushButton* MainWindow::Button(int id) const {
    return qobject_cast<QPushButton*>(Control(id));
}

void MainWindow::SetMediaControlsEnabled(bool enabled) {
    // The media control set, in the order in which it is enabled and disabled.
    for (int id :
         {IDC_CONVERT, IDC_SLIDER, IDC_PLAY, IDC_PAUSE, IDC_STOP, IDC_START_TIME, IDC_END_TIME,
          IDC_OUTPUT, IDC_BROWSE, IDC_START_LABEL, IDC_END_LABEL, IDC_OVERVIEW}) {
        Control(id)->setEnabled(enabled);
    }
    if (queue_ != nullptr && !enabled) {
        UpdateQueueControls();
    }
}

void MainWindow::ShowOutputPath() {
    outputField_->setText(outputPath_);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    const bool moved = event->type() == QEvent::Resize || event->type() == QEvent::Move;
    if (moved && (watched == slider_ || watched == overview_)) {
        AlignOverviewWithSlider();
    } else if (event->type() == QEvent::Resize && watched == info_) {
        RefitInfo();
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::RefitInfo() {
    if (preview_ && !mediaPath_.empty()) {
        info_->setText(InfoText(shownPositionSec_));
    }
}

// ---- the window's size and place

void MainWindow::ShowAsLastTime() {
    const std::optional<SavedGeometry> saved =
        ParseGeometryText(Settings().Text(kWindowGroup, kGeometryKey, QString()));
    if (saved) {
        if (const std::optional<QRect> place =
                FittingPlace(saved->normal, minimumSize(), AvailableScreens())) {
            setGeometry(*place);
        }
        if (saved->maximized) {
            showMaximized();
            return;
        }
    }
    show();
}

void MainWindow::SaveGeometry() {
    Settings().SetText(kWindowGroup, kGeometryKey, GeometryText({normalGeometry(), isMaximized()}));
}

// ---- keys, closing and the end of the window

void MainWindow::closeEvent(QCloseEvent* event) {
    // The window ends through EndWindow(), once the close sequence has run.
    event->ignore();
    if (closing_ || ended_) {
        return;  // a close is already on its way
    }
    if (!MayQuitWhileConverting()) {
        return;
    }
    closing_ = true;
    OnClose();
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Enter presses the push button that has the focus; elsewhere the control with the
            // focus has had its say (the output field applies its text), and the window never
            // ends on it.
            if (auto* button = qobject_cast<QPushButton*>(focusWidget())) {
                button->click();
            }
            return;
        case Qt::Key_Escape:
            if (preview_ && preview_->FullScreen()) {
                // While the preview fills the screen, Esc brings it back, whichever window has
                // the keys; it never ends the program then.
                preview_->LeaveFullScreen();
                return;
            }
            OnEscape();
            return;
        default:
            QMainWindow::keyPressEvent(event);
    }
}

void MainWindow::OnEscape() {
    if (closing_ || ended_ || !MayQuitWhileConverting()) {
        return;
    }
    closing_ = true;
    EndWindow();
}

bool MainWindow::MayQuitWhileConverting() {
    const bool jobGoesOn = jobRunning_ && !runner_->StopRequested();
    const bool runGoesOn = queueRun_ && !queueStop_.load();
    if (!jobGoesOn && !runGoesOn) {
        return true;
    }
    BoxRequest question;
    question.owner = this;
    question.text = tr("A conversion is running. Stop it and quit?");
    question.caption = windowTitle();
    question.buttons = BoxButtons::kYesNo;
    question.icon = BoxIcon::kWarning;
    question.yesText = tr("Stop and quit");
    question.noText = tr("Keep converting");
    return Dialogs().ShowBox(question) == IDYES;
}

void MainWindow::EndWindow() {
    if (queueRun_) {
        // A run of the queue: its conversions complete their files, and the window ends when
        // the run has (EndQueueRun).
        queueStop_.store(true);
        endPending_ = true;
        return;
    }
    if (HasWorker()) {
        // A job is running: it stops after its buffer, completes its file, and the window
        // ends when the job has (OnWorkerEnded).
        StopJob();
        endPending_ = true;
        return;
    }
    closing_ = false;
    ended_ = true;
    hide();
    emit ended();
}

// ---- dropped files

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (!DroppedFiles(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
    }
}

void MainWindow::dropEvent(QDropEvent* event) {
    const QStringList files = DroppedFiles(event->mimeData());
    if (files.isEmpty()) {
        return;
    }
    event->acceptProposedAction();
    // Opened once the drop has been answered: the open may stop to tell the user something.
    QMetaObject::invokeMethod(
        this,
        [this, files] {
            // More than one path, a folder, or a drop while there is a queue: the queue.
            if (files.size() > 1 || QFileInfo(files.front()).isDir() || QueueActive()) {
                AddToQueue(files);
                return;
            }
            const DropPlan plan = PlanDrop(files);
            const QString report = DropReport(plan);
            if (plan.open.isEmpty()) {
                // Nothing could be taken: the one path is told as an open tells it.
                if (files.size() == 1) {
                    OpenMediaFile(files.front());
                } else {
                    OwnedBox(this, report, tr("Error"));
                }
                return;
            }
            if (!report.isEmpty()) {
                OwnedBox(this, report, tr("Warning"), BoxButtons::kOk, BoxIcon::kWarning);
            }
            OpenMediaFile(plan.open);
        },
        Qt::QueuedConnection);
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
