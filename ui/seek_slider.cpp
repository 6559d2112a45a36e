// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/seek_slider.h"

#include <QMouseEvent>

namespace kestrova {

// Tracks whether the left button holds the slider, around QSlider's own mouse handling. The press
// sets dragging_ before QSlider moves the handle, and the release clears it before QSlider's
// handler and releasedCapture run, so their slots already see the new state. Other buttons go
// straight to QSlider.
SeekSlider::SeekSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {}

SeekSlider::~SeekSlider() = default;

void SeekSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        OnLButtonDown(event);
    } else {
        QSlider::mousePressEvent(event);
    }
}

void SeekSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        OnLButtonUp(event);
    } else {
        QSlider::mouseReleaseEvent(event);
    }
}

void SeekSlider::OnLButtonDown(QMouseEvent* event) {
    dragging_ = true;
    QSlider::mousePressEvent(event);
    update();
}

void SeekSlider::OnLButtonUp(QMouseEvent* event) {
    dragging_ = false;
    QSlider::mouseReleaseEvent(event);
    emit releasedCapture();
    update();
}

}  // namespace kestrova
