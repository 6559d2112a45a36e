// SPDX-License-Identifier: GPL-2.0-or-later
#include "preview/preview_window.h"

#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPalette>
#include <QTimerEvent>
#include <QWindow>
#include <chrono>

#include "preview/preview_events.h"
#include "preview/preview_player.h"

namespace kestrova {
namespace {

int g_cursorCount = 0;

}  // namespace

std::uint32_t TimeGetTime() {
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    return static_cast<std::uint32_t>(ms);
}

int ShowCursor(bool show) {
    g_cursorCount += show ? 1 : -1;
    return g_cursorCount;
}

void SetStaysOnTop(QWidget* window, bool onTop) {
    Qt::WindowFlags flags = window->windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, onTop);
    if (flags == window->windowFlags()) {
        return;
    }
    // setWindowFlags would re-create the native window and hide it (and a hidden dialog ends its
    // modal loop): the widget's flags are set alone and handed to the existing native window.
    window->overrideWindowFlags(flags);
    if (QWindow* handle = window->windowHandle()) {
        handle->setFlags(flags);
    }
}

PreviewWindow::PreviewWindow(const QIcon& icon)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint) {
    setObjectName("PreviewWindow");
    setWindowTitle("Video Window");
    setWindowIcon(icon);
    setCursor(Qt::ArrowCursor);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);
    // The pointer's moves count as activity even without a button held.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
}

PreviewWindow::~PreviewWindow() {
    player_ = nullptr;
}

QBasicTimer* PreviewWindow::TimerById(int id) {
    switch (id) {
        case IDT_HIDECURSOR:
            return &hideCursorTimer_;
        case IDT_POSITION:
            return &positionTimer_;
        default:
            return nullptr;
    }
}

const QBasicTimer* PreviewWindow::TimerById(int id) const {
    return const_cast<PreviewWindow*>(this)->TimerById(id);
}

int PreviewWindow::IdOfTimer(int timerId) const {
    if (hideCursorTimer_.isActive() && hideCursorTimer_.timerId() == timerId) {
        return IDT_HIDECURSOR;
    }
    if (positionTimer_.isActive() && positionTimer_.timerId() == timerId) {
        return IDT_POSITION;
    }
    return 0;
}

void PreviewWindow::SetTimer(int id, int milliseconds) {
    if (QBasicTimer* timer = TimerById(id)) {
        timer->start(milliseconds, this);
    }
}

void PreviewWindow::KillTimer(int id) {
    if (QBasicTimer* timer = TimerById(id)) {
        timer->stop();
    }
}

bool PreviewWindow::IsTimerActive(int id) const {
    const QBasicTimer* timer = TimerById(id);
    return timer && timer->isActive();
}

bool PreviewWindow::event(QEvent* e) {
    PreviewPlayer* player = player_;
    if (!player) {
        return QWidget::event(e);
    }
    switch (e->type()) {
        case QEvent::Move:
        case QEvent::Resize:
            if (player->Shown()) {
                player->FitVideoToClient();
            }
            return QWidget::event(e);
        case QEvent::Close:
            player->HandleClose();
            e->ignore();  // the owner closes the file, and with it this window
            return true;
        case QEvent::KeyRelease: {
            const auto* key = static_cast<QKeyEvent*>(e);
            // A key held down repeats its release too; only the real one counts.
            if (!key->isAutoRepeat() && player->HandleKeyUp(key->key())) {
                return true;
            }
            return QWidget::event(e);
        }
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease: {
            const auto* mouse = static_cast<QMouseEvent*>(e);
            if (player->HandleMouse(e->type(), mouse->button(), mouse->position().toPoint())) {
                return true;
            }
            return QWidget::event(e);
        }
        case QEvent::Timer: {
            const int id = IdOfTimer(static_cast<QTimerEvent*>(e)->timerId());
            if (id == 0) {
                return QWidget::event(e);
            }
            player->HandleTimer(id);
            return true;
        }
        default:
            break;
    }
    if (e->type() == WM_GRAPHNOTIFY) {
        player->DrainGraphEvents();
        return true;
    }
    if (e->type() == WM_COMMAND) {
        player->HandleCommand(static_cast<CommandEvent*>(e)->id());
    }
    return QWidget::event(e);
}

}  // namespace kestrova
