// SPDX-License-Identifier: GPL-2.0-or-later
// The sound's overview: the peak and RMS envelope of a file's sound, bin by bin, computed from the
// stream a conversion reads, with the conversion's decoder, so that bin and sample indexes agree
// with what a job writes.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "convert/media_time.h"

namespace kestrova {

// One bin: the extremes and the RMS of its samples over all channels, as shares of full scale
// (min and max in -1..1, rms in 0..1).
struct EnvelopeBin {
    float min = 0;
    float max = 0;
    float rms = 0;

    friend bool operator==(const EnvelopeBin&, const EnvelopeBin&) = default;
};

// What is known of the stream before its first bin.
struct EnvelopeShape {
    std::uint32_t rate = 0;  // samples per second
    std::uint16_t channels = 0;
    // Every bin but the last covers this many samples; bin i starts at sample i * samplesPerBin.
    std::int64_t samplesPerBin = 0;
    // Sample k of the stream plays at startTime + k / rate (AudioStream::StartTime()).
    MediaTime startTime = 0;
    // Samples per codec frame; 0 when the codec's frames vary in size.
    int frameSize = 0;

    friend bool operator==(const EnvelopeShape&, const EnvelopeShape&) = default;
};

struct Envelope {
    EnvelopeShape shape;
    std::vector<EnvelopeBin> bins;
    std::int64_t totalSamples = 0;  // samples of the stream the bins cover
    bool complete = false;          // the bins reach the end of the stream
};

// The bins of an overview of about kEnvelopeBins bins for a stream of `duration` at `rate`; never
// fewer than kMinSamplesPerBin samples a bin.
inline constexpr std::int64_t kEnvelopeBins = 8192;
inline constexpr std::int64_t kMinSamplesPerBin = 64;
std::int64_t SamplesPerBinFor(MediaTime duration, std::uint32_t rate);

// What an envelope computation tells its caller, all on the computing thread.
class EnvelopeEvents {
  public:
    virtual ~EnvelopeEvents() = default;
    // Once, before any bins.
    virtual void Started(const EnvelopeShape& shape) = 0;
    // The next bins, in order from bin `first` on, as they are computed (a few times a second at
    // most, and at the end).
    virtual void Bins(std::int64_t first, std::vector<EnvelopeBin> bins) = 0;
    // Once after the last bins unless stopped, when any were computed: the samples they cover
    // (the last bin may be shorter than the others).
    virtual void Counted(std::int64_t totalSamples) { static_cast<void>(totalSamples); }
    // Once, as the last call: whether the bins reach the end of the stream, and otherwise why not
    // in words (empty for a stop request).
    virtual void Finished(bool complete, const std::string& problem) = 0;
};

// Computes the envelope of the sound of `path` (the stream a conversion of it reads) from the
// start to the end of the stream, until `stop` is set. `duration` is the probed duration, which
// sizes the bins; the stream's true length decides how many there are. Memory does not grow with
// the file's length beyond the bins themselves.
void ComputeEnvelope(const std::string& path, MediaTime duration, const std::atomic<bool>& stop,
                     EnvelopeEvents& events);

}  // namespace kestrova
