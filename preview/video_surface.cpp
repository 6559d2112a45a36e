// SPDX-License-Identifier: GPL-2.0-or-later
#include "preview/video_surface.h"

#include <QPaintEvent>
#include <QPainter>

#include "preview/frame_renderer.h"
#include "preview/media_graph.h"

namespace kestrova {

VideoSurface::VideoSurface(MediaGraph& graph, QWidget* owner) : QWidget(owner), graph_(graph) {
    hide();
    // The preview window handles the pointer and the keys over the video (its message drain).
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    graph_.Frames().SetReceiver(this, "ShowNewPicture");
}

VideoSurface::~VideoSurface() {
    graph_.Frames().SetReceiver(nullptr, nullptr);
    graph_.Frames().SetSize(0, 0);
}

int VideoSurface::PicturesDrawn() const {
    return graph_.Frames().PicturesDrawn();
}

void VideoSurface::ShowNewPicture() {
    graph_.Frames().TakeNotice();
    update();
}

void VideoSurface::UpdatePictureSize() {
    if (!isVisible()) {
        graph_.Frames().SetSize(0, 0);
        return;
    }
    const qreal ratio = devicePixelRatioF();
    graph_.Frames().SetSize(qRound(width() * ratio), qRound(height() * ratio));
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
    // Black until the graph first runs, as a cued graph shows no picture yet.
    const QImage picture = graph_.HasRun() ? graph_.Frames().Picture() : QImage();
    if (picture.isNull()) {
        painter.fillRect(e->rect(), Qt::black);
        return;
    }
    // Just after a resize the last picture may still have the old size: it is stretched until
    // the next one comes.
    painter.drawImage(rect(), picture);
}

}  // namespace kestrova
