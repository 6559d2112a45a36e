// SPDX-License-Identifier: GPL-2.0-or-later
// One owner for each FFmpeg object: every way out of a function releases what it took.
#pragma once

#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

namespace kestrova {

struct FormatCloser {
    void operator()(AVFormatContext* p) const { avformat_close_input(&p); }
};
struct CodecFreer {
    void operator()(AVCodecContext* p) const { avcodec_free_context(&p); }
};
struct FrameFreer {
    void operator()(AVFrame* p) const { av_frame_free(&p); }
};
struct PacketFreer {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct ResamplerFreer {
    void operator()(SwrContext* p) const { swr_free(&p); }
};
struct IoContextFreer {
    void operator()(AVIOContext* p) const {
        if (p) {
            av_freep(&p->buffer);
        }
        avio_context_free(&p);
    }
};

using FormatPtr = std::unique_ptr<AVFormatContext, FormatCloser>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecFreer>;
using FramePtr = std::unique_ptr<AVFrame, FrameFreer>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFreer>;
using ResamplerPtr = std::unique_ptr<SwrContext, ResamplerFreer>;
using IoContextPtr = std::unique_ptr<AVIOContext, IoContextFreer>;

// A channel layout that releases what it holds (the map of a custom order) when it goes.
class ChannelLayout {
  public:
    ChannelLayout() = default;
    ~ChannelLayout() { av_channel_layout_uninit(&layout_); }
    ChannelLayout(const ChannelLayout&) = delete;
    ChannelLayout& operator=(const ChannelLayout&) = delete;

    AVChannelLayout* get() { return &layout_; }
    const AVChannelLayout* get() const { return &layout_; }
    // Becomes a copy of `other`; false when there was no memory for it.
    [[nodiscard]] bool CopyFrom(const AVChannelLayout& other) {
        av_channel_layout_uninit(&layout_);
        return av_channel_layout_copy(&layout_, &other) >= 0;
    }
    // The default order of `channels` channels.
    void SetDefault(int channels) {
        av_channel_layout_uninit(&layout_);
        av_channel_layout_default(&layout_, channels);
    }

  private:
    AVChannelLayout layout_{};
};

}  // namespace kestrova
