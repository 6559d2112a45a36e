// SPDX-License-Identifier: GPL-2.0-or-later
#include "preview/frame_renderer.h"

#include <mpv/render.h>

#include <QObject>

#include <array>
#include <cstdlib>

namespace kestrova {
namespace {

// The software renderer works fastest on lines and buffers aligned to 64 bytes.
constexpr std::size_t kAlignment = 64;

std::size_t AlignedStride(int width) {
    const std::size_t bytes = static_cast<std::size_t>(width) * 4;
    return (bytes + kAlignment - 1) / kAlignment * kAlignment;
}

void FreeAligned(void* pixels) {
    std::free(pixels);
}

// A picture over a buffer of its own, aligned for the renderer; null when memory is short.
QImage AlignedImage(int width, int height) {
    const std::size_t stride = AlignedStride(width);
    void* pixels = std::aligned_alloc(kAlignment, stride * static_cast<std::size_t>(height));
    if (!pixels) {
        return QImage();
    }
    // Memory order B, G, R, X: the renderer's "bgr0", Qt's RGB32 on a little-endian machine.
    return QImage(static_cast<uchar*>(pixels), width, height, static_cast<qsizetype>(stride),
                  QImage::Format_RGB32, FreeAligned, pixels);
}

}  // namespace

FrameRenderer::FrameRenderer(mpv_render_context* renderer) : renderer_(renderer) {
    thread_ = std::thread(&FrameRenderer::Run, this);
    mpv_render_context_set_update_callback(renderer_, &FrameRenderer::Wake, this);
}

FrameRenderer::~FrameRenderer() {
    // After this the core calls nothing of ours.
    mpv_render_context_set_update_callback(renderer_, nullptr, nullptr);
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
    // A frame handed over and not yet taken holds the core's video output until it times out.
    Draw(true, 0, 0);
}

void FrameRenderer::Wake(void* self) {
    auto* me = static_cast<FrameRenderer*>(self);
    {
        std::lock_guard lock(me->mutex_);
        me->updatePending_ = true;
    }
    me->wake_.notify_one();
}

void FrameRenderer::SetReceiver(QObject* receiver, const char* member) {
    std::lock_guard lock(mutex_);
    receiver_ = receiver;
    member_ = receiver ? member : nullptr;
    noticePending_ = false;
}

void FrameRenderer::TakeNotice() {
    std::lock_guard lock(mutex_);
    noticePending_ = false;
}

void FrameRenderer::SetSize(int width, int height) {
    {
        std::lock_guard lock(mutex_);
        if (width == width_ && height == height_) {
            return;
        }
        width_ = width;
        height_ = height;
        redrawWanted_ = true;
    }
    wake_.notify_one();
}

QImage FrameRenderer::Picture() const {
    std::lock_guard lock(mutex_);
    return front_;
}

void FrameRenderer::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || updatePending_ || redrawWanted_; });
        if (stopping_) {
            return;
        }
        const bool update = updatePending_;
        const bool redraw = redrawWanted_;
        updatePending_ = false;
        redrawWanted_ = false;
        const int width = width_;
        const int height = height_;
        lock.unlock();

        // The core is asked only without our lock held: it may call Wake meanwhile.
        const bool newFrame =
            update && (mpv_render_context_update(renderer_) & MPV_RENDER_UPDATE_FRAME) != 0;
        const bool drawn = (newFrame || redraw) && Draw(newFrame, width, height);

        lock.lock();
        if (!drawn) {
            continue;
        }
        std::swap(front_, back_);
        if (receiver_ && !noticePending_) {
            // Queued under the lock, so that a receiver being removed is never called; by name, so
            // that Qt builds the call and this thread writes nothing the receiver's thread reads.
            noticePending_ = true;
            QMetaObject::invokeMethod(receiver_, member_, Qt::QueuedConnection);
        }
    }
}

QImage& FrameRenderer::FreeBackBuffer(int width, int height) {
    // A buffer the user-interface thread still holds is left to it; a new one is made.
    if (back_.size() != QSize(width, height) || !back_.isDetached()) {
        back_ = AlignedImage(width, height);
    }
    return back_;
}

bool FrameRenderer::Draw(bool newFrame, int width, int height) {
    int block = 0;  // the frame is already due: the core hands it over at its display time
    if (width <= 0 || height <= 0) {
        if (newFrame) {
            int skip = 1;
            std::array<mpv_render_param, 3> params{{
                {MPV_RENDER_PARAM_SKIP_RENDERING, &skip},
                {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
                {MPV_RENDER_PARAM_INVALID, nullptr},
            }};
            mpv_render_context_render(renderer_, params.data());
        }
        return false;
    }
    QImage& target = FreeBackBuffer(width, height);
    if (target.isNull()) {
        return false;
    }
    std::array<int, 2> size{width, height};
    char format[] = "bgr0";
    std::size_t stride = static_cast<std::size_t>(target.bytesPerLine());
    // bits() would copy a shared picture; this one is ours alone (FreeBackBuffer saw to it).
    void* pixels = const_cast<uchar*>(target.constBits());
    std::array<mpv_render_param, 6> params{{
        {MPV_RENDER_PARAM_SW_SIZE, size.data()},
        {MPV_RENDER_PARAM_SW_FORMAT, format},
        {MPV_RENDER_PARAM_SW_STRIDE, &stride},
        {MPV_RENDER_PARAM_SW_POINTER, pixels},
        {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    }};
    if (mpv_render_context_render(renderer_, params.data()) < 0) {
        return false;
    }
    ++drawn_;
    return true;
}

}  // namespace kestrova
