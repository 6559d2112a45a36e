// SPDX-License-Identifier: GPL-2.0-or-later
// The seek slider: holds the position display while the mouse button is down on it, and reports
// the release, after which the window seeks.
#pragma once

#include <QSlider>

namespace kestrova {

class CSeekSlider : public QSlider {
    Q_OBJECT

  public:
    explicit CSeekSlider(QWidget* parent = nullptr);
    ~CSeekSlider() override;

  signals:
    // The left mouse button has let go of the slider (after a drag or a page click).
    void releasedCapture();

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    void OnLButtonDown(QMouseEvent* event);
    void OnLButtonUp(QMouseEvent* event);
};

}  // namespace kestrova
