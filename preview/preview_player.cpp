// SPDX-License-Identifier: GPL-2.0-or-later
#include "preview/preview_player.h"

#include <QAction>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cstdio>

#include "platform/dialog_seam.h"
#include "preview/player_core.h"
#include "preview/preview_menu.h"
#include "preview/preview_window.h"
#include "preview/video_surface.h"

namespace kestrova {
namespace {

// Said when the preview finds no sound device: in its title (translated), and once on standard
// error (in English, as the program's other diagnostics there).
const char* const kSilentNote = QT_TRANSLATE_NOOP("kestrova::PreviewPlayer", "no sound device");
const char kSilentNoteInFull[] = "no sound device could be opened; the preview plays silently";

const char* const kCannotPlay =
    QT_TRANSLATE_NOOP("kestrova::PreviewPlayer",
                      "Cannot play the file.  The file is either corrupt or\n"
                      "the player does not support the format you are trying to play.\n"
                      "If you want more decoders, please visit our website.");

constexpr int kPositionPollMs = 1000;
constexpr int kPointerCheckMs = 50000;

}  // namespace

PreviewPlayer::PreviewPlayer(const PreviewInstance& instance, QWidget* owner, WindowOrder& order)
    : owner_(owner), instance_(instance), order_(order) {
    steady_.start();
    clock_ = [this] { return steady_.elapsed(); };
    positionTimer_.setInterval(kPositionPollMs);
    connect(&positionTimer_, &QTimer::timeout, this, &PreviewPlayer::PollPosition);
    pointerTimer_.setInterval(kPointerCheckMs);
    connect(&pointerTimer_, &QTimer::timeout, this, &PreviewPlayer::CheckPointerIdle);
    rangeTimer_.setInterval(kRangePollMs);
    rangeTimer_.setTimerType(Qt::PreciseTimer);
    connect(&rangeTimer_, &QTimer::timeout, this, &PreviewPlayer::CheckRangeEnd);
}

PreviewPlayer::~PreviewPlayer() {
    if (state_ != Init || window_ || core_) {
        Close();
    }
}

VideoSurface* PreviewPlayer::VideoWindow() const {
    return video_.data();
}

bool PreviewPlayer::Ready() const {
    return core_ && core_->Loaded();
}

bool PreviewPlayer::Loading() const {
    return core_ && !core_->Loaded();
}

bool PreviewPlayer::Open(const std::string& path, int audioStream) {
    if (state_ != Init || window_ || core_) {
        Close();  // the file before goes, and with it its window and any load on its way
    }
    path_ = path;
    audioStream_ = audioStream;
    CreatePreviewWindow();
    std::string error;
    core_ = PlayerCore::Create(instance_.mpvOptions, error);
    if (!core_) {
        //: %1 is libmpv's own reason, in English
        OwnerlessBox(tr("The player could not be started: %1.").arg(QString::fromStdString(error)),
                     //: the caption of a box telling why the preview could not start
                     tr("Message"));
        Close();
        return false;
    }
    connect(core_.get(), &PlayerCore::loadFinished, this, &PreviewPlayer::OnLoadFinished);
    connect(core_.get(), &PlayerCore::ended, this, &PreviewPlayer::OnEnded);
    if (!core_->Load(path_, audioStream_)) {
        OwnerlessBox(tr(kCannotPlay), tr("Error"));
        Close();
        return false;
    }
    return true;
}

void PreviewPlayer::CreatePreviewWindow() {
    const WindowRect rect = ComputeInitialRect();
    window_ = std::make_unique<PreviewWindow>(instance_.icon);
    window_->move(rect.left, rect.top);
    // A main window hard against the top of the work area leaves no height: one pixel then. A
    // window with video is sized to it before it is first shown, and one without is never shown.
    window_->resize(std::max(1, rect.Width()), std::max(1, rect.Height()));
    window_->SetPlayer(this);
}

WindowRect PreviewPlayer::ComputeInitialRect() const {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect work = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    const WindowRect workArea{work.left(), work.top(), work.right() + 1, work.bottom() + 1};
    const int ownerTop = owner_ ? owner_->frameGeometry().top() : workArea.bottom;
    return kestrova::ComputeInitialRect(workArea, ownerTop);
}

// The core's answer to Load. Told last: whoever hears opened() may delete the player.
void PreviewPlayer::OnLoadFinished(bool loaded) {
    if (!loaded) {
        OwnerlessBox(tr(kCannotPlay), tr("Error"));
        Close();
        emit opened(false);
        return;
    }
    state_ = Stopped;
    ShowLoadedMedia();
    emit opened(true);
}

void PreviewPlayer::ShowLoadedMedia() {
    // The video window exists for a file without video too, and stays hidden then.
    video_ = new VideoSurface(*core_, window_.get());
    audioOnly_ = !core_->HasVideo();
    if (!audioOnly_) {
        // The video window shows as a child of the preview window; the pointer and the keys
        // over it reach the preview window.
        video_->show();
        InitVideoWindow(1, 1);
        shown_ = true;
        window_->showNormal();
    } else {
        window_->hide();
    }
    window_->update();
    window_->activateWindow();
    window_->setFocus();

    NoteSilentPlay();
    RefreshCaption();
    positionTimer_.start();
}

void PreviewPlayer::NoteSilentPlay() {
    if (silent_ || !Ready() || !core_->PlaysWithoutSoundDevice()) {
        return;
    }
    silent_ = true;
    std::fprintf(stderr, "%s: %s: %s\n",
                 QCoreApplication::applicationName().toLocal8Bit().constData(),
                 ExtractFileName(path_).c_str(), kSilentNoteInFull);
    RefreshCaption();
}

int PreviewPlayer::PlayingAudioStream() const {
    return core_ ? core_->PlayingAudioStream() : -1;
}

MediaTime PreviewPlayer::CurrentPosition() const {
    if (Ready()) {
        if (const std::optional<MediaTime> now = core_->Position()) {
            return *now;
        }
    }
    return current_;
}

bool PreviewPlayer::InitVideoWindow(int multiplier, int divider) {
    if (fullScreen_ && shown_) {
        LeaveFullScreen();
    }
    if (!core_ || !video_ || !window_ || divider == 0) {
        return false;
    }
    const std::optional<QSize> native = core_->VideoSize();
    if (!native) {
        return false;
    }
    // The client area takes the video's size; the window manager adds its frame around it.
    window_->setFixedSize(native->width() * multiplier / divider,
                          native->height() * multiplier / divider);
    video_->setGeometry(window_->rect());
    return true;
}

void PreviewPlayer::RefreshCaption() {
    if (!window_) {
        return;
    }
    const std::string name = ExtractFileName(path_);
    QString caption = QString::fromStdString(FormatCaption(name, state_ == Paused));
    if (silent_) {
        caption += QStringLiteral(" - ") + tr(kSilentNote);
    }
    window_->setWindowTitle(caption);
}

void PreviewPlayer::Play() {
    EndRangePlay();
    if (!Ready()) {
        return;
    }
    if (state_ == Stopped || state_ == Paused) {
        if (core_->Run()) {
            state_ = Running;
        }
    }
    if (core_->SetRate(1.0)) {
        RefreshCaption();
    }
}

void PreviewPlayer::Pause() {
    EndRangePlay();
    if (!Ready()) {
        return;
    }
    if (state_ != Paused && state_ != Stopped) {
        if (core_->Pause()) {
            state_ = Paused;
        }
    }
    RefreshCaption();
}

void PreviewPlayer::Stop() {
    EndRangePlay();
    if (!Ready()) {
        return;
    }
    if (state_ == Paused || state_ == Running) {
        pointerTimer_.stop();
        core_->Stop();
        state_ = Stopped;
        core_->Seek(0);
        core_->Pause();  // cued at the start, showing its first picture
    }
    RefreshCaption();
}

bool PreviewPlayer::SeekTo(MediaTime target) {
    EndRangePlay();
    return Ready() && core_->Seek(std::max<MediaTime>(target, 0));
}

bool PreviewPlayer::PlayRange(MediaTime start, MediaTime end) {
    if (!Ready() || end <= start || !SeekTo(start)) {
        return false;
    }
    Play();
    if (state_ != Running) {
        return false;
    }
    rangeEnd_ = end;
    rangeTimer_.start();
    return true;
}

void PreviewPlayer::CheckRangeEnd() {
    if (!rangeEnd_ || !Ready()) {
        EndRangePlay();
        return;
    }
    const std::optional<MediaTime> now = core_->Position();
    if (!now || *now < *rangeEnd_) {
        return;
    }
    const MediaTime end = *rangeEnd_;
    EndRangePlay();
    if (core_->Pause()) {
        state_ = Paused;
    }
    // The player rests on the end mark itself, not where its clock had got to.
    core_->Seek(end);
    RefreshCaption();
    PollPosition();
    emit rangeEnded();
}

void PreviewPlayer::EndRangePlay() {
    rangeTimer_.stop();
    rangeEnd_.reset();
}

void PreviewPlayer::PollPosition() {
    if (!Ready()) {
        return;
    }
    const std::optional<MediaTime> stop = core_->Duration();
    if (!stop) {
        return;
    }
    stop_ = *stop;
    const std::optional<MediaTime> current = core_->Position();
    if (!current) {
        return;
    }
    current_ = *current;
    NoteSilentPlay();
    emit positionRead(current_, stop_);
}

void PreviewPlayer::OnEnded() {
    Stop();
    emit mediaEnded();
}

bool PreviewPlayer::HandleClose() {
    emit closeRequested();
    return true;
}

void PreviewPlayer::FitVideoToClient() {
    if (!video_ || !window_) {
        return;
    }
    if (fullScreen_) {
        // The window system may confirm the full-screen size after the video was fitted into
        // it: the fitted place stays.
        const VideoPlacement& v = fullVideo_;
        video_->setGeometry(v.left, v.top, v.width, v.height);
        return;
    }
    video_->setGeometry(window_->rect());
}

void PreviewPlayer::Close() {
    EndRangePlay();
    positionTimer_.stop();
    if (core_) {
        core_->Stop();
    }
    audioOnly_ = true;
    silent_ = false;
    DestroyPreviewWindow();
    ReleaseGraph();
    path_.clear();
    state_ = Init;
    if (owner_) {
        owner_->update();
    }
}

void PreviewPlayer::DestroyPreviewWindow() {
    if (!window_) {
        return;
    }
    if (video_) {
        window_->hide();
        video_->hide();
        if (fullScreen_) {
            // Leaves full screen with the window hidden, and shows the main window again.
            shown_ = false;
            LeaveFullScreen();
            window_->hide();
        }
    }
    pointerTimer_.stop();
    if (owner_) {
        owner_->update();
    }
    window_->SetPlayer(nullptr);
    window_.reset();  // the video window goes with it
}

void PreviewPlayer::ReleaseGraph() {
    if (video_) {
        video_->hide();
        delete video_.data();
    }
    video_ = nullptr;
    core_.reset();  // a load on its way is dropped with it
}

}  // namespace kestrova
