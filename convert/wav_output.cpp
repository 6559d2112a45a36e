// SPDX-License-Identifier: GPL-2.0-or-later
#include "convert/wav_output.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <optional>
#include <random>
#include <system_error>

#include "convert/rf64.h"

namespace kestrova {
namespace {

// Large writes keep the system calls few.
constexpr std::size_t kWriteBufferSize = 1024 * 1024;
// Room left in a file name for the temporary name's dot, suffix and ending.
constexpr std::size_t kNamePartKept = 200;

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string RandomSuffix() {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device device;
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
    std::string suffix(6, 'x');
    for (char& c : suffix) {
        c = kLetters[pick(device)];
    }
    return suffix;
}

// ".song.wav.k3x9qa.part" beside "song.wav".
std::string TemporaryNameFor(const std::string& path) {
    const std::string folder = FolderOf(path);
    const std::string name = NameOf(path).substr(0, kNamePartKept);
    return (folder == "/" ? "" : folder) + "/." + name + "." + RandomSuffix() + ".part";
}

// Makes the temporary file `temporary` and locks it before it has a name: made unnamed in its
// folder (O_TMPFILE), locked, then linked under its name, so that no other process ever sees it
// unlocked. A file system without unnamed files gets a named one locked at once; the age a
// leftover must have before it is removed covers that moment. The descriptor, or -1 with errno
// set.
int CreateLockedFile(const std::string& folder, const std::string& temporary) {
    int fd = ::open(folder.c_str(), O_WRONLY | O_TMPFILE | O_CLOEXEC, 0666);
    if (fd >= 0) {
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            errno = error;
            return -1;
        }
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            return fd;
        }
        const int error = errno;
        ::close(fd);
        if (error != ENOENT) {  // no /proc: fall back on a named file
            errno = error;
            return -1;
        }
    } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        return -1;
    }
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
        ::flock(fd, LOCK_EX | LOCK_NB);
    }
    return fd;
}

class DescriptorSink : public ByteSink {
  public:
    explicit DescriptorSink(int fd) : fd_(fd) {}
    bool SeekTo(long offset) override {
        offset_ = offset;
        return true;
    }
    std::size_t Write(const void* data, std::size_t size) override {
        const ssize_t n = ::pwrite(fd_, data, size, offset_);
        return n < 0 ? 0 : static_cast<std::size_t>(n);
    }

  private:
    int fd_;
    long offset_ = 0;
};

}  // namespace

std::string OutputErrorText(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return "the folder does not exist";
        case EACCES:
        case EPERM:
            return "there is no permission to write there";
        case EROFS:
            return "the disk is read-only";
        case ENOSPC:
        case EDQUOT:
            return "the disk is full";
        case EFBIG:
            return "the file has reached the largest size allowed here";
        case EISDIR:
            return "it is a folder";
        case ENAMETOOLONG:
            return "the name is too long";
        case EEXIST:
            return "a file of that name appeared while it was written";
        default:
            return std::system_category().message(error);
    }
}

Result<std::unique_ptr<WavOutput>> WavOutput::Create(const std::string& path) {
    if (path.empty()) {
        return Error{"the name is empty"};
    }
    struct stat existing {};
    const bool exists = ::stat(path.c_str(), &existing) == 0;
    if (NameOf(path).empty() || (exists && S_ISDIR(existing.st_mode))) {
        return Error{OutputErrorText(EISDIR)};
    }
    if (exists && !S_ISREG(existing.st_mode)) {
        // A device or a pipe is never replaced by a file.
        return Error{"it is not a regular file"};
    }
    // Said now, not at the rename after the whole conversion: the temporary name is shorter.
    const long nameMax = ::pathconf(FolderOf(path).c_str(), _PC_NAME_MAX);
    if (path.size() >= PATH_MAX ||
        NameOf(path).size() > static_cast<std::size_t>(nameMax > 0 ? nameMax : NAME_MAX)) {
        return Error{OutputErrorText(ENAMETOOLONG)};
    }
    std::unique_ptr<WavOutput> output(new WavOutput);
    output->path_ = path;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string temporary = TemporaryNameFor(path);
        const int fd = CreateLockedFile(FolderOf(path), temporary);
        if (fd >= 0) {
            output->file_.Reset(fd);
            output->temporary_ = std::move(temporary);
            output->buffer_.reserve(kWriteBufferSize);
            return output;
        }
        if (errno != EEXIST) {
            return Error{OutputErrorText(errno)};
        }
    }
    return Error{OutputErrorText(EEXIST)};
}

WavOutput::~WavOutput() {
    if (!committed_ && !temporary_.empty()) {
        ::unlink(temporary_.c_str());
    }
}

Status WavOutput::Fail(int error) {
    failed_ = true;
    failureText_ = OutputErrorText(error);
    return Error{failureText_};
}

Status WavOutput::WriteOut(const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(file_.Get(), data, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return Fail(errno);
        }
        onDisk_ += static_cast<std::uint64_t>(n);
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return Ok();
}

Status WavOutput::Append(const std::uint8_t* data, std::size_t size) {
    if (failed_) {
        return Error{failureText_};
    }
    if (buffer_.size() + size > kWriteBufferSize) {
        if (Status flushed = Flush(); !flushed) {
            return flushed;
        }
        if (size >= kWriteBufferSize) {
            return WriteOut(data, size);
        }
    }
    buffer_.insert(buffer_.end(), data, data + size);
    return Ok();
}

Status WavOutput::Flush() {
    if (failed_) {
        return Error{failureText_};
    }
    Status written = WriteOut(buffer_.data(), buffer_.size());
    buffer_.clear();
    return written;
}

Status WavOutput::Complete(const WaveFormat& format, const SourceTags& tags, bool rf64) {
    // A failed write does not stop the completion: the frames on disk before it are kept.
    const Status flushed = Flush();
    buffer_.clear();
    const std::uint64_t headerSize = WavHeaderSize(format);
    if (onDisk_ < headerSize) {
        if (!flushed) {
            return flushed;
        }
        return Error{"the header could not be written"};
    }
    const std::uint64_t block = format.nBlockAlign ? format.nBlockAlign : 1;
    const std::uint64_t data = (onDisk_ - headerSize) / block * block;
    const int fd = file_.Get();
    DescriptorSink sink(fd);
    std::vector<std::uint8_t> trailer = TagTrailer(tags, data);
    if (!rf64 && NeedsRf64(format, data, trailer.size())) {
        trailer.clear();
    }
    if (!trailer.empty()) {
        sink.SeekTo(static_cast<long>(headerSize + data));
        if (::ftruncate(fd, static_cast<off_t>(headerSize + data)) != 0 ||
            sink.Write(trailer.data(), trailer.size()) != trailer.size()) {
            tagsLeftOut_ = true;
            trailer.clear();
        }
    }
    if (::ftruncate(fd, static_cast<off_t>(headerSize + data + trailer.size())) != 0 ||
        !PatchHeader(sink, format, data, trailer.size())) {
        return Error{OutputErrorText(errno)};
    }
    // A file system may report a failed write only when the file is closed.
    if (::close(file_.Release()) != 0) {
        return Error{OutputErrorText(errno)};
    }
    completedData_ = data;
    return Ok();
}

// Completes the header: a RIFF one, or an RF64 one when the sound outgrew what RIFF can state.
// When the header kept no room for `ds64`, everything after "WAVE" moves once to make it.
bool WavOutput::PatchHeader(ByteSink& sink, const WaveFormat& format, std::uint64_t data,
                            std::uint64_t trailerSize) {
    if (!NeedsRf64(format, data, trailerSize)) {
        return CompleteWavHeader(sink, static_cast<std::uint32_t>(data), format,
                                 static_cast<std::uint32_t>(trailerSize)) ==
               CompletionResult::kComplete;
    }
    WaveFormat layout = format;
    if (!layout.ds64Room) {
        constexpr std::uint64_t kAfterWave = 12;
        const std::uint64_t moved = WavHeaderSize(format) + data + trailerSize - kAfterWave;
        if (!MoveForward(file_.Get(), kAfterWave, moved, kDs64ChunkSize)) {
            return false;
        }
        layout.ds64Room = true;
    }
    rf64_ = CompleteRf64Header(sink, data, layout, trailerSize) == CompletionResult::kComplete;
    return rf64_;
}

Status WavOutput::Commit(bool replace) {
    if (const int error = RenameTo(path_, replace); error != 0) {
        return Error{OutputErrorText(error)};
    }
    return Ok();
}

Result<bool> WavOutput::CommitBeside(const std::string& path) {
    const int error = RenameTo(path, false);
    if (error == EEXIST) {
        return false;
    }
    if (error != 0) {
        return Error{OutputErrorText(error)};
    }
    return true;
}

// Gives the temporary file the name `path`: 0, or the errno of the failure.
int WavOutput::RenameTo(const std::string& path, bool replace) {
    int result = 0;
    if (replace) {
        result = ::rename(temporary_.c_str(), path.c_str());
    } else {
        result =
            ::renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE);
        if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
            // A file system that cannot rename without replacing: a new link fails just as well
            // when the name is taken.
            result = ::link(temporary_.c_str(), path.c_str());
            if (result == 0) {
                ::unlink(temporary_.c_str());
            }
        }
    }
    if (result != 0) {
        return errno;
    }
    committed_ = true;
    return 0;
}

bool IsTemporaryName(const std::string& name) {
    // "." + at least one byte of the output's name + "." + six letters or digits + ".part"
    constexpr std::size_t kTail = 1 + 6 + 5;
    if (name.size() < 2 + kTail || name[0] != '.' || !name.ends_with(".part")) {
        return false;
    }
    const std::size_t dot = name.size() - kTail;
    if (name[dot] != '.') {
        return false;
    }
    for (std::size_t i = dot + 1; i < dot + 7; ++i) {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) {
            return false;
        }
    }
    return true;
}

namespace {

// Removes `path` when it is an old unlocked temporary file; its size when removed.
std::optional<std::uint64_t> RemoveIfLeftover(const std::string& path, std::int64_t now,
                                              std::int64_t minimumAge) {
    struct stat named {};
    if (::lstat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode) ||
        now - static_cast<std::int64_t>(named.st_mtim.tv_sec) <= minimumAge) {
        return std::nullopt;
    }
    const FileDescriptor file(
        ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat opened {};
    // A job that still writes it holds its lock; the lock is ours until the file is gone.
    if (file.Get() < 0 || ::flock(file.Get(), LOCK_EX | LOCK_NB) != 0 ||
        ::fstat(file.Get(), &opened) != 0) {
        return std::nullopt;
    }
    struct stat again {};
    if (::lstat(path.c_str(), &again) != 0 || again.st_dev != opened.st_dev ||
        again.st_ino != opened.st_ino ||
        now - static_cast<std::int64_t>(again.st_mtim.tv_sec) <= minimumAge) {
        return std::nullopt;
    }
    if (::unlink(path.c_str()) != 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(opened.st_size);
}

}  // namespace

std::vector<RemovedLeftover> RemoveLeftoverTemporaries(const std::string& folder, std::int64_t now,
                                                       std::int64_t minimumAge) {
    std::vector<RemovedLeftover> removed;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
    if (!dir) {
        return removed;
    }
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (!IsTemporaryName(name)) {
            continue;
        }
        const std::string path = (folder == "/" ? "" : folder) + "/" + name;
        if (const auto size = RemoveIfLeftover(path, now, minimumAge)) {
            removed.push_back({path, *size});
        }
    }
    std::sort(removed.begin(), removed.end(),
              [](const RemovedLeftover& a, const RemovedLeftover& b) { return a.path < b.path; });
    return removed;
}

std::string FolderOfOutput(const std::string& path) {
    return FolderOf(path);
}

}  // namespace kestrova
