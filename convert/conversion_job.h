// SPDX-License-Identifier: GPL-2.0-or-later
// The extraction job: the sound of a media file, or of a marked range, into a PCM WAV file.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "convert/audio_stream.h"
#include "convert/media_time.h"

namespace kestrova {

// One job's buffer: the stream fills it, the file gets it.
inline constexpr std::size_t kJobBufferSize = 5000;

// The most data a WAV file can describe: its RIFF size (data + 36) must fit 32 bits.
inline constexpr std::uint64_t kMaxWavDataSize = 0xFFFFFFFFull - 36;

struct CutMarks {
    MediaTime start = 0;
    MediaTime end = 0;
    // The probed duration. An end mark equal to it means "to the end of the stream".
    MediaTime duration = 0;
};

// What the job needs from the window that runs it. Every call is made on the worker thread; the
// host passes them on to its own thread as it sees fit.
class ConversionHost {
  public:
    virtual ~ConversionHost() = default;
    // Read once each, at the moments the job needs them.
    virtual std::string MediaPath() = 0;
    virtual std::string OutputPath() = 0;
    virtual CutMarks Marks() = 0;
    // 1 when no job runs or a stop is requested, 0 while a job runs.
    virtual std::atomic<int>& IdleWord() = 0;
    // Progress bar position, 0..1000.
    virtual void SetProgress(int position) = 0;
    // Caption of the Convert/Stop button.
    virtual void SetCaption(const char* caption) = 0;
    // A message box with no owner window and an OK button: `text` names the file, `reason`
    // (empty when the text says it all) tells why in words.
    virtual void ShowMessage(const std::string& text, const std::string& reason,
                             const std::string& caption) = 0;
};

// Result of ExtractAudioToWav when the file was completed, and when it failed.
inline constexpr int kExtractCompleted = 0;
inline constexpr int kExtractFileFailed = 1;

struct ExtractOptions {
    std::uint64_t maxDataSize = kMaxWavDataSize;
    // Whether the output may replace a file of its name. Without it a file that appears under
    // that name while the job runs is kept, and the job fails.
    bool replaceOutput = false;
};

// Frames of sound from sample `first` up to, not including, sample `end`; 0 when `end` is not
// after `first`. Sample indexes may be as large as a file's claims make them.
std::uint64_t FramesBetween(std::int64_t first, std::int64_t end);

// Bytes of `frames` whole frames of `blockAlign` bytes, saturated at the largest count.
std::uint64_t BytesOfFrames(std::uint64_t frames, std::uint16_t blockAlign);

// Progress of `written` bytes toward `limit`, in 0..1000.
int ProgressOf(std::uint64_t written, std::uint64_t limit);

// Opens the primary audio stream of `path` for the job.
Result OpenAudioStream(const std::string& path, std::unique_ptr<AudioStream>& stream,
                       std::string* why = nullptr);

// Writes the header and the sound from the first sample at or after the start mark up to, not
// including, the first sample at or after the end mark (or to the end of the stream, or a stop
// request), and completes the header. The file is written under a temporary name and takes its
// name once complete. kExtractCompleted; kExtractFileFailed after a failure, reported to the
// host with its reason: the file then holds the whole frames written before it, or is not made
// at all when no sound was written.
int ExtractAudioToWav(AudioStream& stream, ConversionHost& host,
                      const ExtractOptions& options = {});

// The whole job, from the caption "Stop" to the caption "Convert". A media file whose sound
// cannot be had is reported to the host.
void RunConversion(ConversionHost& host, const ExtractOptions& options = {});

}  // namespace kestrova
