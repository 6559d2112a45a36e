// SPDX-License-Identifier: GPL-2.0-or-later
// A job's output file: written under a hidden temporary name in the output's folder, completed
// there, and given its final name only once its header agrees with its data. Whatever the job
// does not keep is removed, so no half-written file is ever left under either name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "convert/file_descriptor.h"
#include "convert/result.h"
#include "convert/wav_header.h"
#include "convert/wav_tags.h"

namespace kestrova {

class WavOutput {
  public:
    // Creates the temporary file beside `path`; on failure the reason in words ("the folder does
    // not exist").
    static Result<std::unique_ptr<WavOutput>> Create(const std::string& path);
    // Removes the temporary file unless it was given its final name.
    ~WavOutput();
    WavOutput(const WavOutput&) = delete;
    WavOutput& operator=(const WavOutput&) = delete;

    // Appends bytes after those appended before; the reason instead once a write has failed
    // (this one or one before). The first bytes appended are the header: WavHeaderBytes of the
    // format later given to Complete.
    Status Append(const std::uint8_t* data, std::size_t size);
    // Writes out what is buffered; the reason on failure, as Append.
    Status Flush();

    // Makes the file a complete WAV file of the whole frames of sound on disk after the header of
    // `format` (WavHeaderSize bytes): a partly written frame is cut away and the header's sizes
    // and format are patched in place. The bytes it patches are on disk already, so this works on
    // a full disk too. The reason when the header itself never reached the disk or cannot be
    // patched.
    // `tags`, when there are any, follow the data (TagTrailer); when they cannot be written the
    // file is completed without them and TagsLeftOut() says so.
    // With `rf64`, sound that outgrew 4 GiB makes an RF64 file (IsRf64()); without it the tags
    // are left out rather than go past what a RIFF header can state.
    Status Complete(const WaveFormat& format, const SourceTags& tags, bool rf64);
    bool IsRf64() const { return rf64_; }
    bool TagsLeftOut() const { return tagsLeftOut_; }
    // Bytes of sound in the completed file.
    std::uint64_t CompletedDataSize() const { return completedData_; }

    // Gives the completed file its final name. Without `replace`, a file of that name that
    // appeared meanwhile is kept and this fails.
    Status Commit(bool replace);
    // Gives the completed file the name `path` instead, in the same folder, never replacing a
    // file of that name: true when it has the name, false when a file of that name is there (the
    // caller may try another), the reason for any other failure.
    Result<bool> CommitBeside(const std::string& path);

    // The name it is written under until Commit.
    const std::string& TemporaryPath() const { return temporary_; }

  private:
    WavOutput() = default;
    int RenameTo(const std::string& path, bool replace);
    Status WriteOut(const std::uint8_t* data, std::size_t size);
    Status Fail(int error);
    bool PatchHeader(ByteSink& sink, const WaveFormat& format, std::uint64_t data,
                     std::uint64_t trailerSize);

    std::string path_;
    std::string temporary_;
    FileDescriptor file_;
    std::vector<std::uint8_t> buffer_;
    std::uint64_t onDisk_ = 0;  // bytes known to be written
    std::uint64_t completedData_ = 0;
    bool failed_ = false;
    bool committed_ = false;
    bool tagsLeftOut_ = false;
    bool rf64_ = false;
    std::string failureText_;  // why the first failed write failed
};

// Why writing `path` failed with `error` (an errno value), in words a user acts on.
std::string OutputErrorText(int error);

// Whether `name` is a job's temporary file name, ".NAME.XXXXXX.part" (six lower-case letters or
// digits).
bool IsTemporaryName(const std::string& name);

// A temporary file removed by RemoveLeftoverTemporaries: its path and its size in bytes.
struct RemovedLeftover {
    std::string path;
    std::uint64_t size = 0;
};

// Removes from `folder` the temporary files that jobs killed before their end left behind: files
// of our own naming pattern, not links, last written more than `minimumAge` seconds before `now`,
// and locked by no process (a running job holds a lock on its temporary file from the moment it
// exists). Says what it removed.
std::vector<RemovedLeftover> RemoveLeftoverTemporaries(const std::string& folder, std::int64_t now,
                                                       std::int64_t minimumAge);

// How old a leftover must be before it is removed: locks are not seen across machines on some
// network file systems, so a lock alone does not prove that no job writes the file.
inline constexpr std::int64_t kLeftoverAge = 3600;

// The folder a file of `path` is in ("." for a bare name).
std::string FolderOfOutput(const std::string& path);

}  // namespace kestrova
