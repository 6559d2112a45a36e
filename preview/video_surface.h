// SPDX-License-Identifier: GPL-2.0-or-later
// The video window of the preview: a child widget that shows the core's pictures.
#pragma once

#include <QWidget>

namespace kestrova {

class PlayerCore;

class VideoSurface : public QWidget {
    Q_OBJECT

  public:
    // Shows the pictures of `core`, which must outlive the surface, inside `owner`. Created
    // hidden.
    VideoSurface(PlayerCore& core, QWidget* owner);
    ~VideoSurface() override;

    // Pictures the core has drawn for this surface so far.
    int PicturesDrawn() const;

  protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

  private:
    // The core has finished a new picture.
    Q_INVOKABLE void ShowNewPicture();
    // Tells the core the size to draw at: the surface's, in device pixels, or none while the
    // surface is not shown.
    void UpdatePictureSize();

    PlayerCore& core_;
};

}  // namespace kestrova
