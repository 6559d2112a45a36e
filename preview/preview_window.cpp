// SPDX-License-Identifier: GPL-2.0-or-later
#include "preview/preview_window.h"

#include <QCoreApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPalette>
#include <QWindow>

#include "preview/preview_player.h"

namespace kestrova {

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
    //: the preview window's title until a file's name replaces it
    setWindowTitle(QCoreApplication::translate("kestrova::PreviewWindow", "Video Window"));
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
        default:
            return QWidget::event(e);
    }
}

}  // namespace kestrova
