// SPDX-License-Identifier: GPL-2.0-or-later
// The preview window's side of the player: the mouse, the context menu and its commands, the
// left-click window order, full screen with its idle pointer, and the keys.
#include <QAction>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QWidget>
#include <optional>

#include "platform/dialog_seam.h"
#include "preview/player_core.h"
#include "preview/preview_menu.h"
#include "preview/preview_player.h"
#include "preview/preview_window.h"
#include "preview/video_surface.h"

namespace kestrova {

bool PreviewPlayer::HandleMouse(QEvent::Type type, Qt::MouseButton button, QPoint pos) {
    const bool release = type == QEvent::MouseButtonRelease;
    if (release && button != Qt::LeftButton && button != Qt::RightButton &&
        button != Qt::MiddleButton) {
        return false;  // not one of ours
    }
    if (fullScreen_) {
        SetPointerShown(true);
    }
    if (release && button == Qt::LeftButton) {
        ToggleOwnerOnTop();
        return true;
    }
    if (release && button == Qt::RightButton) {
        ShowContextMenu(window_.get(), pos);
        ownerShown_ = true;
        return true;
    }
    return false;  // moves and the middle button: the default path
}

void PreviewPlayer::ShowContextMenu(QWidget* widget, QPoint pos) {
    if (!widget) {
        return;
    }
    std::unique_ptr<QMenu> menu = LoadPreviewMenu(widget);
    if (!menu) {
        //: the text and caption of a box shown when the context menu could not be made
        OwnerlessBox(tr("error"), tr("error"));
        return;
    }
    UpdateMenuStates(*menu);
    // The pointer's place on the screen. The pointer over the video reaches the window in the
    // window's own coordinates, so one conversion serves the window and full screen alike.
    const QPoint screen = widget->mapToGlobal(pos);
    const int command = CommandOf(menu->exec(screen));
    menu.reset();
    // The chosen command is carried out afterwards, once the menu's own events are done.
    if (command != 0) {
        QMetaObject::invokeMethod(
            this, [this, command] { HandleCommand(command); }, Qt::QueuedConnection);
    }
}

void PreviewPlayer::UpdateMenuStates(QMenu& menu) const {
    if (QAction* item = FindMenuItem(menu, IDM_FULLSCREEN)) {
        item->setChecked(fullScreen_);
    }
    for (QAction* item : menu.actions()) {
        if (!item->isSeparator()) {
            item->setEnabled(!MenuItemGreyed(state_, CommandOf(item)));
        }
    }
}

void PreviewPlayer::HandleCommand(int command) {
    switch (command) {
        case IDM_PLAY:
            Play();
            break;
        case IDM_PAUSE:
            Pause();
            break;
        case IDM_STOP:
            Stop();
            break;
        case IDM_CLOSE:
            // The close box's way: the main window is asked to close the file.
            if (window_) {
                window_->close();
            }
            break;
        case IDM_FULLSCREEN:
            SwitchFullScreen();
            break;
        case IDM_NORMALSIZE:
            InitVideoWindow(1, 1);
            break;
        default:
            break;
    }
}

bool PreviewPlayer::ToggleOwnerOnTop() {
    if (!video_) {
        return false;
    }
    QWidget* owner = owner_.data();
    if (fullScreen_) {
        if (owner) {
            if (ownerShown_) {
                SetStaysOnTop(owner, false);
                owner->hide();
            } else {
                // Shown over the full-screen video.
                SetStaysOnTop(owner, true);
                owner->show();
                owner->raise();
            }
        }
        ownerShown_ = !ownerShown_;
        return true;
    }
    if (!order_.RaisePreviewNext()) {
        if (owner) {
            SetStaysOnTop(owner, true);
            owner->show();
            owner->raise();
        }
    } else {
        if (owner) {
            SetStaysOnTop(owner, false);
            owner->show();
        }
        if (window_) {
            window_->show();
            window_->raise();
        }
    }
    order_.Toggle();
    return true;
}

bool PreviewPlayer::SwitchFullScreen() {
    if (audioOnly_ || !video_) {
        return false;
    }
    return fullScreen_ ? LeaveFullScreen() : EnterFullScreen();
}

QRect PreviewPlayer::PrimaryScreen() const {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
}

bool PreviewPlayer::FullScreenPlacement(VideoPlacement& placement) const {
    const std::optional<QSize> native = core_ ? core_->VideoSize() : std::nullopt;
    if (!native) {
        return false;
    }
    const QRect screen = PrimaryScreen();
    placement =
        FitVideoToScreen(screen.width(), screen.height(), native->width(), native->height());
    return true;
}

bool PreviewPlayer::EnterFullScreen() {
    if (!video_ || !window_) {
        return false;
    }
    const QRect screen = PrimaryScreen();
    restoreRect_ = window_->geometry();
    // Shown again when the style comes back (while the window shows video).
    restoreFlags_ = window_->windowFlags();

    // A borderless window over the whole primary screen, not kept on top.
    window_->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    window_->setMinimumSize(0, 0);
    window_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    window_->setGeometry(screen);
    window_->show();
    window_->raise();

    VideoPlacement placement;
    if (!FullScreenPlacement(placement)) {
        return false;  // restyled and resized, but not in full screen: a new try saves again
    }
    fullVideo_ = placement;
    video_->setGeometry(placement.left, placement.top, placement.width, placement.height);

    lastActivity_ = clock_();
    pointerTimer_.start();
    fullScreen_ = true;
    ownerShown_ = true;
    return true;
}

bool PreviewPlayer::LeaveFullScreen() {
    if (!video_ || !window_) {
        return false;
    }
    window_->setWindowFlags(restoreFlags_);
    window_->setGeometry(restoreRect_);
    window_->setFixedSize(restoreRect_.size());
    if (shown_) {
        window_->show();
    } else {
        window_->hide();
    }
    pointerTimer_.stop();
    SetPointerShown(true);
    fullScreen_ = false;
    // The video fills the restored client area.
    if (shown_) {
        FitVideoToClient();
    }
    // The main window is shown and raised, also when a left click had hidden it; the preview
    // window comes in front of it.
    if (owner_) {
        owner_->show();
        owner_->raise();
    }
    if (shown_) {
        window_->raise();
    }
    return true;
}

void PreviewPlayer::SetPointerShown(bool show) {
    pointerHidden_ = !show;
    if (show) {
        lastActivity_ = clock_();
    }
    if (window_) {
        window_->setCursor(show ? Qt::ArrowCursor : Qt::BlankCursor);
    }
}

void PreviewPlayer::CheckPointerIdle() {
    if (fullScreen_ && PointerIdleTooLong(clock_(), lastActivity_)) {
        SetPointerShown(false);
    }
}

bool PreviewPlayer::HandleKeyUp(int key) {
    if (key != Qt::Key_Escape) {
        return false;
    }
    if (fullScreen_) {
        LeaveFullScreen();
    }
    return true;  // Esc outside full screen does nothing at all
}

}  // namespace kestrova
