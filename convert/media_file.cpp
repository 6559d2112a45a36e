// SPDX-License-Identifier: GPL-2.0-or-later
#include "convert/media_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace kestrova {
namespace {

constexpr int kIoBufferSize = 32768;  // as FFmpeg's own file reader

std::optional<std::string> FileTypeProblem(const struct stat& st) {
    if (S_ISDIR(st.st_mode)) {
        return "it is a folder";
    }
    // A FIFO, a device or a socket can block the reads for ever, or never end.
    if (!S_ISREG(st.st_mode)) {
        return "it is not a regular file";
    }
    return std::nullopt;
}

bool SameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// How a file found as `now` differs from the same file found as `then`, in words.
std::optional<std::string> ChangeBetween(const struct stat& then, const struct stat& now) {
    if (now.st_size < then.st_size) {
        return "the file was cut short while it was read";
    }
    if (now.st_size != then.st_size || !SameTime(now.st_mtim, then.st_mtim)) {
        return "the file was changed while it was read";
    }
    return std::nullopt;
}

}  // namespace

std::string ErrorText(int averror) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(averror, text, sizeof text);
    return text;
}

int MediaFile::ReadPacket(void* opaque, std::uint8_t* buffer, int size) {
    auto* self = static_cast<MediaFile*>(opaque);
    for (;;) {
        const ssize_t n = ::read(self->file_.Get(), buffer, static_cast<std::size_t>(size));
        if (n > 0) {
            return static_cast<int>(n);
        }
        if (n == 0) {
            return AVERROR_EOF;
        }
        if (errno != EINTR) {
            if (self->readErrno_ == 0) {
                self->readErrno_ = errno;
            }
            return AVERROR(errno);
        }
    }
}

std::int64_t MediaFile::SeekTo(void* opaque, std::int64_t offset, int whence) {
    auto* self = static_cast<MediaFile*>(opaque);
    if (whence & AVSEEK_SIZE) {
        struct stat st {};
        return ::fstat(self->file_.Get(), &st) == 0 ? static_cast<std::int64_t>(st.st_size)
                                                    : AVERROR(errno);
    }
    const off_t at = ::lseek(self->file_.Get(), static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : static_cast<std::int64_t>(at);
}

Result<std::unique_ptr<MediaFile>> MediaFile::Open(const std::string& path) {
    const auto fail = [](const std::string& reason) { return Error{reason}; };
    std::unique_ptr<MediaFile> file(new MediaFile());
    // Non-blocking, so that opening a FIFO does not wait for a writer; it is refused below.
    file->file_.Reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (file->file_.Get() < 0) {
        return fail(ErrorText(AVERROR(errno)));
    }
    if (::fstat(file->file_.Get(), &file->opened_) != 0) {
        return fail(ErrorText(AVERROR(errno)));
    }
    if (auto problem = FileTypeProblem(file->opened_)) {
        return fail(*problem);
    }
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(kIoBufferSize));
    if (!buffer) {
        return fail(ErrorText(AVERROR(ENOMEM)));
    }
    file->io_.reset(avio_alloc_context(buffer, kIoBufferSize, 0, file.get(), &MediaFile::ReadPacket,
                                       nullptr, &MediaFile::SeekTo));
    if (!file->io_) {
        av_free(buffer);
        return fail(ErrorText(AVERROR(ENOMEM)));
    }
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw) {
        return fail(ErrorText(AVERROR(ENOMEM)));
    }
    raw->pb = file->io_.get();
    AVDictionary* options = nullptr;
    // Files a demuxer opens beside this one (playlists, references) are local files only.
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    // As the ffmpeg tool opens its inputs, so that both see the same streams.
    av_dict_set(&options, "scan_all_pmts", "1", 0);
    const int opened = avformat_open_input(&raw, path.c_str(), nullptr, &options);
    av_dict_free(&options);
    const auto openFailure = [&file](int error) {
        if (file->readErrno_ != 0) {
            return ErrorText(AVERROR(file->readErrno_));
        }
        // The reads are ours and their failures known: any other failure of the demuxer (no
        // header it knows, a file ending inside its header, a demuxer's own -1) is the data's.
        return error == AVERROR(ENOMEM) ? ErrorText(error) : std::string("it is not a media file");
    };
    if (opened < 0) {
        return fail(openFailure(opened));  // the context was freed by the failed open
    }
    file->format_.reset(raw);
    const int found = avformat_find_stream_info(raw, nullptr);
    if (found < 0) {
        return fail(openFailure(found));
    }
    return file;
}

MediaFile::~MediaFile() = default;

bool MediaFile::SameFileAs(const MediaFile& other) const {
    return opened_.st_dev == other.opened_.st_dev && opened_.st_ino == other.opened_.st_ino;
}

std::optional<std::string> MediaFile::ChangeSince(const MediaFile& earlier) const {
    return ChangeBetween(earlier.opened_, opened_);
}

std::optional<std::string> MediaFile::ReadProblem() const {
    if (readErrno_ != 0) {
        return ErrorText(AVERROR(readErrno_));
    }
    struct stat now {};
    if (::fstat(file_.Get(), &now) != 0) {
        return ErrorText(AVERROR(errno));
    }
    return ChangeBetween(opened_, now);
}

}  // namespace kestrova
