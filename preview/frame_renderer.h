// SPDX-License-Identifier: GPL-2.0-or-later
// Draws the player core's video frames on a thread of its own, as the core's render interface
// asks: the thread that draws never calls into the core, so the core never waits for a thread
// that waits for it. Finished pictures are announced to the user-interface thread by a queued
// call.
#pragma once

#include <QImage>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

struct mpv_render_context;
class QObject;

namespace kestrova {

class FrameRenderer {
  public:
    // Starts drawing the frames of `renderer`, which must outlive this object. Until a size is
    // set, frames are taken and thrown away (the core waits for each frame to be taken). Made on
    // the user-interface thread.
    explicit FrameRenderer(mpv_render_context* renderer);
    // Stops the thread and waits for it.
    ~FrameRenderer();
    FrameRenderer(const FrameRenderer&) = delete;
    FrameRenderer& operator=(const FrameRenderer&) = delete;

    // `receiver`'s invokable method `member` (a name without arguments, which must outlive the
    // receiver's use) is called on the receiver's thread, queued, when a new picture is finished,
    // at most one unanswered at a time; a null receiver stops the calls, and once this returns
    // none is being queued (calls already queued go with the receiver). From the user-interface
    // thread, as are TakeNotice, SetSize and Picture.
    void SetReceiver(QObject* receiver, const char* member);
    // The receiver answers a notice before it takes the picture.
    void TakeNotice();
    // The picture size in pixels; an empty size throws frames away. A new size draws the current
    // frame again.
    void SetSize(int width, int height);
    // The last finished picture (shared, not copied); null before the first.
    QImage Picture() const;
    // Pictures finished so far.
    int PicturesDrawn() const { return drawn_.load(); }

  private:
    static void Wake(void* self);
    void Run();
    // Renders into a picture of the size wanted; false when the frame was thrown away.
    bool Draw(bool newFrame, int width, int height);
    QImage& FreeBackBuffer(int width, int height);

    mpv_render_context* renderer_ = nullptr;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    // Guarded by mutex_.
    bool updatePending_ = false;
    bool redrawWanted_ = false;
    bool stopping_ = false;
    int width_ = 0;
    int height_ = 0;
    QImage front_;                 // the last finished picture
    QObject* receiver_ = nullptr;  // null: nobody is told of pictures
    const char* member_ = nullptr;
    bool noticePending_ = false;

    // The drawing thread's own.
    QImage back_;
    std::atomic<int> drawn_{0};

    std::thread thread_;  // last: started when everything above exists
};

}  // namespace kestrova
