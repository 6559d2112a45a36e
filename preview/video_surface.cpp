// SPDX-License-Identifier: GPL-2.0-or-later
#include "preview/video_surface.h"

#include <QPaintEvent>
#include <QPainter>

#include "preview/frame_renderer.h"
#include "preview/player_core.h"

namespace kestrova {

VideoSurface::VideoSurface(PlayerCore& core, QWidget* owner) : QWidget(owner), core_(core) {
    hide();
    // The preview window handles the pointer and the keys over the video (its message drain).
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    core_.Frames().SetReceiver(this, "ShowNewPicture");
}

VideoSurface::~VideoSurface() {
    core_.Frames().SetReceiver(nullptr, nullptr);
    core_.Frames().SetSize(0, 0);
}

int VideoSurface::PicturesDrawn() const {
    return core_.Frames().PicturesDrawn();
}

void VideoSurface::ShowNewPicture() {
    core_.Frames().TakeNotice();
    update();
}

void VideoSurface::UpdatePictureSize() {
    if (!isVisible()) {
        core_.Frames().SetSize(0, 0);
        return;
    }
    const qreal ratio = devicePixelRatioF();
    core_.Frames().SetSize(qRound(width() * ratio), qRound(height() * ratio));
}

bool VideoSurface::event(QEvent* e) {
    switch (e->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::Resize:
        case QEvent::ScreenChangeInternal:
            UpdatePictureSize();
            break;
        default:
            break;
    }
    return QWidget::event(e);
}

void VideoSurface::paintEvent(QPaintEvent* e) {
    QPainter painter(this);
    // Black until the core first runs, as a cued core shows no picture yet.
    const QImage picture = core_.HasRun() ? core_.Frames().Picture() : QImage();
    if (picture.isNull()) {
        painter.fillRect(e->rect(), Qt::black);
        return;
    }
    // Just after a resize the last picture may still have the old size: it is stretched until
    // the next one comes.
    painter.drawImage(rect(), picture);
}

}  // namespace kestrova
