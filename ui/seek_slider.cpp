// SPDX-License-Identifier: GPL-2.0-or-later
#include "seek_slider.h"

#include <QMouseEvent>

#include "converter_app.h"

namespace kestrova {

CSeekSlider::CSeekSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {}

CSeekSlider::~CSeekSlider() = default;

void CSeekSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        OnLButtonDown(event);
    } else {
        QSlider::mousePressEvent(event);
    }
}

void CSeekSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        OnLButtonUp(event);
    } else {
        QSlider::mouseReleaseEvent(event);
    }
}

void CSeekSlider::OnLButtonDown(QMouseEvent* event) {
    App().m_bDragging = 1;
    QSlider::mousePressEvent(event);
    update();
}

void CSeekSlider::OnLButtonUp(QMouseEvent* event) {
    App().m_bDragging = 0;
    QSlider::mouseReleaseEvent(event);
    emit releasedCapture();
    update();
}

}  // namespace kestrova
