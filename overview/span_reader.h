// SPDX-License-Identifier: GPL-2.0-or-later
// A span of a file's sound read on demand for a close view: blocks of a few samples (or single
// samples) with their extremes and RMS, from a demuxer seek a little before the span. What it
// gives is for looking at: in the few codecs whose output depends on everything decoded before
// (noise filled bands) it may differ slightly from a conversion, which positions exactly.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "convert/ffmpeg_ptr.h"
#include "convert/media_file.h"
#include "convert/media_time.h"
#include "overview/envelope.h"

namespace kestrova {

// The blocks of a span: block i covers samples firstSample + i * samplesPerBlock onwards (the
// last may be shorter where the stream ends).
struct SpanDetail {
    std::int64_t firstSample = 0;
    std::int64_t samplesPerBlock = 1;
    std::vector<EnvelopeBin> blocks;
    // The stream ended before the span did: nothing more to show after the blocks.
    bool endOfStream = false;
};

// How a read of a span ended.
enum class SpanStatus { kRead, kStopped, kFailed };

class SpanReader {
  public:
    // The stream a conversion of `path` reads, ready to read spans of; the reason in words on
    // failure.
    static Result<std::unique_ptr<SpanReader>> Open(const std::string& path);
    ~SpanReader();
    SpanReader(const SpanReader&) = delete;
    SpanReader& operator=(const SpanReader&) = delete;

    std::uint32_t Rate() const { return rate_; }
    int Channels() const { return channels_; }
    // Sample k of the stream plays at StartTime() + k / Rate(), as AudioStream counts it.
    MediaTime StartTime() const { return startTime_; }

    // Reads `count` samples from sample `first` on into blocks of `samplesPerBlock` samples.
    // Stops early, with kStopped, once `stop` is set (checked after each decoded frame); a span
    // past the end of the stream is cut there.
    SpanStatus Read(std::int64_t first, std::int64_t count, std::int64_t samplesPerBlock,
                    const std::atomic<bool>& stop, SpanDetail& out);

  private:
    SpanReader() = default;
    Status OpenDecoder();
    // One try at the span, from `preroll` before it (0: from the start of the stream); kFailed
    // when the demuxer landed after the span's start.
    SpanStatus ReadFrom(std::int64_t first, std::int64_t count, MediaTime preroll,
                        const std::atomic<bool>& stop, SpanDetail& out);
    // Moves the demuxer `preroll` before sample `first`, or to the start for 0; returns the index
    // of the first sample the next decoded frame holds when it is known (a read from the start),
    // else -1.
    std::int64_t SeekBefore(std::int64_t first, MediaTime preroll);
    // The index of the decoded frame's first sample from its time; -1 when it has none.
    std::int64_t IndexOfFrame() const;
    // Decodes the next frame into frame_; false at the end of the stream or a failure.
    bool NextFrame();

    std::string path_;
    std::unique_ptr<MediaFile> file_;
    int streamIndex_ = -1;
    CodecPtr decoder_;
    FramePtr frame_;
    PacketPtr packet_;
    std::uint32_t rate_ = 0;
    int channels_ = 0;
    MediaTime startTime_ = 0;
    int frameGrid_ = 0;  // samples per codec frame when they are all alike, else 0
    bool draining_ = false;
};

}  // namespace kestrova
