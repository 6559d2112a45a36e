// SPDX-License-Identifier: GPL-2.0-or-later
// A media file as the engine reads it: opened by the program itself, demuxed through its own
// descriptor, and watched for changes while it is read.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "convert/ffmpeg_ptr.h"
#include "convert/file_descriptor.h"
#include "convert/result.h"

namespace kestrova {

// A media file opened for demuxing. The path always names a file on disk: it is opened by the
// program itself and FFmpeg reads it through the descriptor, so no name is taken for an address
// ("udp://...", "pipe:0", "http://..."), and files the demuxer opens beside it may only be local
// files. The file's identity at the open tells later whether it was cut short or changed.
class MediaFile {
  public:
    // The open file with its stream information read; on failure the reason in words ("No such
    // file or directory", "it is not a media file").
    static Result<std::unique_ptr<MediaFile>> Open(const std::string& path);
    ~MediaFile();
    MediaFile(const MediaFile&) = delete;
    MediaFile& operator=(const MediaFile&) = delete;

    AVFormatContext* Format() const { return format_.get(); }
    // The descriptor the file is read through, for reads of its own (it stays open and owned).
    int Descriptor() const { return file_.Get(); }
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
