// SPDX-License-Identifier: GPL-2.0-or-later
// One owner for each FFmpeg object: every way out of a function releases what it took.
#pragma once

#include <sys/stat.h>

#include <memory>
#include <optional>
#include <string>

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

// A file descriptor closed with its owner.
class FileDescriptor {
  public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor();
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const { return fd_; }
    void Reset(int fd);
    // Gives the descriptor up to the caller, who closes it.
    int Release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

  private:
    int fd_ = -1;
};

// A media file opened for demuxing. The path always names a file on disk: it is opened by the
// program itself and FFmpeg reads it through the descriptor, so no name is taken for an address
// ("udp://...", "pipe:0", "http://..."), and files the demuxer opens beside it may only be local
// files. The file's identity at the open tells later whether it was cut short or changed.
class MediaFile {
  public:
    // The open file with its stream information read; null on failure, with the reason in words
    // in `why` ("No such file or directory", "it is not a media file").
    static std::unique_ptr<MediaFile> Open(const std::string& path, std::string* why);
    ~MediaFile();
    MediaFile(const MediaFile&) = delete;
    MediaFile& operator=(const MediaFile&) = delete;

    AVFormatContext* Format() const { return format_.get(); }
    // Whether `other` is the same file (device and inode) as this one.
    bool SameFileAs(const MediaFile& other) const;
    // How the file had changed at this open since `earlier` opened it; nullopt when it had not.
    std::optional<std::string> ChangeSince(const MediaFile& earlier) const;
    // Why reading stopped short of the file's end, in words, once the demuxer has stopped: a
    // read error, or the file cut short or changed since it was opened. Nullopt when the file
    // was read as it was.
    std::optional<std::string> ReadProblem() const;

  private:
    MediaFile() = default;
    static int ReadPacket(void* opaque, std::uint8_t* buffer, int size);
    static std::int64_t SeekTo(void* opaque, std::int64_t offset, int whence);

    // Destroyed in reverse order: the demuxer first, then its reader, then the descriptor.
    FileDescriptor file_;
    IoContextPtr io_;
    FormatPtr format_;
    struct stat opened_ {};
    int readErrno_ = 0;
};

// The text FFmpeg gives for an error code ("No such file or directory").
std::string ErrorText(int averror);

}  // namespace kestrova
