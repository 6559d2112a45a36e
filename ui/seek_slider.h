// SPDX-License-Identifier: GPL-2.0-or-later
// The seek slider: holds the position display while the mouse button is down on it, and reports
// the release, after which the window seeks.
#pragma once

#include <QSlider>

namespace kestrova {

class SeekSlider : public QSlider {
    Q_OBJECT

  public:
    explicit SeekSlider(QWidget* parent = nullptr);
    ~SeekSlider() override;

    // True while the left mouse button holds the slider: the position display waits.
    bool dragging() const { return dragging_; }

  signals:
    // The left mouse button has let go of the slider (after a drag or a page click).
    void releasedCapture();

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    void OnLButtonDown(QMouseEvent* event);
    void OnLButtonUp(QMouseEvent* event);

    bool dragging_ = false;
};

}  // namespace kestrova
