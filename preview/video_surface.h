// SPDX-License-Identifier: GPL-2.0-or-later
// The video window of the preview: a child widget that shows the graph's pictures.
#pragma once

#include <QWidget>

#include "convert/media_time.h"

namespace kestrova {

class MediaGraph;

class VideoSurface : public QWidget {
  public:
    // Shows the pictures of `graph`, which must outlive the surface, inside `owner`. Created
    // hidden.
    VideoSurface(MediaGraph& graph, QWidget* owner);
    ~VideoSurface() override;

    // Whether the video window is shown; E_NOINTERFACE when the graph plays no video.
    Result GetVisible(bool& visible) const;
    // Places the video in its owner's client coordinates; E_INVALIDARG for a negative size.
    Result SetWindowPosition(int left, int top, int width, int height);
    Result GetWindowPosition(int& left, int& top, int& width, int& height) const;

    // Pictures the graph has drawn for this surface so far.
    int PicturesDrawn() const;

  protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

  private:
    // Tells the graph the size to draw at: the surface's, in device pixels, or none while the
    // surface is not shown.
    void UpdatePictureSize();

    MediaGraph& graph_;
};

}  // namespace kestrova
