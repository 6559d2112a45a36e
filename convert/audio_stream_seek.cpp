// SPDX-License-Identifier: GPL-2.0-or-later
// Positioning an audio stream exactly: a seek delivers from the first sample at or after its
// position the very samples a decode of the whole stream delivers there. Two things are proven
// before a sample is given out: where the samples are, and that they are the whole decode's.
//
// Where: WMA v1/v2 in ASF is counted without decoding. The data packets are read as they lie in
// the file, each media object checked to follow the one before (none missing, repeated or out of
// order) and its superframes counted from their headers; the decoder then starts at a counted
// object, and each frame it gives must start where the count says, or the count is not trusted.
// The packets' times are never taken for places: real encoders' times are only good to about a
// frame, and a lost packet shifts every sample after it.
// What: the decoder's state has converged when decoding the same sample from two different
// earlier places gives the same sound; the pre-roll grows until it does.
// Everything else is decoded from the start up to the target (PCM in a WAV file excepted, whose
// places are its bytes').
#include "convert/audio_stream.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <variant>

namespace kestrova {
namespace {

// How far before a seek target the demuxer-timed seek of PCM starts.
constexpr MediaTime kSeekPreroll = kUnitsPerSecond;
// Frames decoded after a demuxer seek that are discarded before positions are trusted.
constexpr int kWarmupFrames = 2;
// The counted pre-roll: first one second, doubled while two pre-rolls disagree, up to this many.
constexpr int kPrerollDoublings = 5;
// Where the first counted seek learns how a jump's frames fall: decodes from these objects,
// each up to a second after it (and the sound compared, and the objects a shifted frame may
// name), all within this many seconds of the last one's start.
constexpr std::array<std::size_t, 2> kLandingObjects = {2, 5};
constexpr std::int64_t kLandingSpan = 4;

// WMA v1/v2 fill quiet high bands with noise from a table read on from frame to frame, so below
// certain byte rates a frame's output depends on everything decoded before it. The decision is
// the decoder's own, in its own arithmetic (single precision, per channel and sample): v2 puts
// the rate in one of five classes first, v1 knows only those five rates and fills at any other
// (32 or 48 kHz) whatever its byte rate.
// The rates WMA v2 sorts a stream's rate into: the first at or below it.
constexpr int kWmaV2RateClasses[] = {44100, 22050, 16000, 11025, 8000};

bool WmaUsesNoiseFill(const AVCodecParameters* p) {
    const int channels = p->ch_layout.nb_channels;
    if (p->bit_rate <= 0 || channels <= 0 || p->sample_rate <= 0) {
        return true;
    }
    const float bps =
        static_cast<float>(p->bit_rate) / static_cast<float>(channels * p->sample_rate);
    const float bpsStereo = channels == 2 ? static_cast<float>(bps * 1.6) : bps;
    int rate = p->sample_rate;
    if (p->codec_id == AV_CODEC_ID_WMAV2) {
        for (const int rateClass : kWmaV2RateClasses) {
            if (rate >= rateClass) {
                rate = rateClass;
                break;
            }
        }
    }
    switch (rate) {
        case 44100:
            return !(bpsStereo >= 0.61);
        case 22050:
            return !(bpsStereo >= 1.16);
        case 8000:
            return !(bps > 0.75);
        default:
            return true;
    }
}

// WMA v2 at a rate other than the five of its rate classes and 48 kHz (such as 32 kHz): after a
// jump, or after a superframe it refused, its decoder's sound differs again from the decode from
// the start in stretches seconds later, so two pre-rolls that agree at the mark do not show that
// the sound after it is the whole decode's.
bool WmaV2BetweenRateClasses(const AVCodecParameters* p) {
    if (p->codec_id != AV_CODEC_ID_WMAV2) {
        return false;
    }
    const auto& classes = kWmaV2RateClasses;
    return p->sample_rate != 48000 &&
           std::find(std::begin(classes), std::end(classes), p->sample_rate) == std::end(classes);
}

// PCM in a WAV file: the demuxer finds a sample's place from its bytes, so its times are exact.
bool PlacedByBytes(const AVFormatContext* input, const AVCodecParameters* p) {
    const bool pcm = p->codec_id == AV_CODEC_ID_PCM_S16LE || p->codec_id == AV_CODEC_ID_PCM_S24LE;
    return pcm && input->iformat && std::strcmp(input->iformat->name, "wav") == 0;
}

// Whether `a` and `b` are the same packet of the file: place, times, flags and bytes.
bool SamePacketData(const AVPacket& a, const AVPacket& b) {
    return a.pos == b.pos && a.pts == b.pts && a.dts == b.dts && a.duration == b.duration &&
           a.flags == b.flags && a.size == b.size &&
           (a.size == 0 || std::memcmp(a.data, b.data, static_cast<std::size_t>(a.size)) == 0);
}

// Whether the side data of `a` and `b` are the same.
bool SameSideData(const AVPacket& a, const AVPacket& b) {
    if (a.side_data_elems != b.side_data_elems) {
        return false;
    }
    for (int i = 0; i < a.side_data_elems; ++i) {
        const AVPacketSideData& x = a.side_data[i];
        const AVPacketSideData& y = b.side_data[i];
        if (x.type != y.type || x.size != y.size ||
            (x.size > 0 && std::memcmp(x.data, y.data, x.size) != 0)) {
            return false;
        }
    }
    return true;
}

// Side data the demuxer adds to the stream's first packet at the open only: the samples a
// decoder skips at the start (the encoder's delay), marked while the times are still relative,
// which they no longer are after a seek; the file's tags as a metadata update.
bool OnlyOpeningSideData(const AVPacket& atOpen, const AVPacket& rewound) {
    if (rewound.side_data_elems != 0) {
        return false;
    }
    for (int i = 0; i < atOpen.side_data_elems; ++i) {
        const AVPacketSideDataType type = atOpen.side_data[i].type;
        if (type != AV_PKT_DATA_SKIP_SAMPLES && type != AV_PKT_DATA_METADATA_UPDATE) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::int64_t AudioStream::SampleIndexOf(MediaTime time) const {
    return FirstSampleAtOrAfter(time, format_.nSamplesPerSec, startTime_);
}

// The sample index that a frame's time stands for, when the time lies on the codec's frame grid
// (within the millisecond rounding of the container); -1 otherwise.
std::int64_t AudioStream::GridIndexOf(MediaTime time) const {
    if (time == AV_NOPTS_VALUE) {
        return -1;
    }
    const double exact = static_cast<double>(time - startTime_) * format_.nSamplesPerSec /
                         static_cast<double>(kUnitsPerSecond);
    const std::int64_t index = std::llround(exact / frameGrid_) * frameGrid_;
    const bool onGrid =
        std::abs(static_cast<double>(index) - exact) <= format_.nSamplesPerSec * 0.002;
    return onGrid && index >= 0 ? index : -1;
}

// Whether the frames' times tell their place in the stream: each frame one grid step long, and
// its time on the grid at the place its samples have in a decode from the start. Files that
// pack several frames into one timed packet fail this, and are decoded from the start instead.
bool AudioStream::TimesPlaceFrames() {
    constexpr int kFramesChecked = 24;
    if (Rewind() == StreamStatus::kFailed) {
        return false;
    }
    std::int64_t index = 0;
    for (int i = 0; i < kFramesChecked; ++i) {
        if (DecodeFrame() != StreamStatus::kOk) {
            return i > 0;
        }
        const bool placed = (frameGrid_ == 1 || frame_->nb_samples == frameGrid_) &&
                            GridIndexOf(FrameTime()) == index;
        index += frame_->nb_samples;
        av_frame_unref(frame_.get());
        if (!placed) {
            return false;
        }
    }
    return true;
}

// After a demuxer seek the decoder's first frames lack their history and are thrown away; the
// next frame's place in the stream follows from its time. Returns false when that frame is past
// the target or its time is off the grid, so the seek cannot be exact.
bool AudioStream::PlaceAfterSeek() {
    const std::int64_t index = GridIndexOf(FrameTime());
    if (index < 0 || index > targetSample_) {
        return false;
    }
    nextSample_ = index;
    positionKnown_ = true;
    return true;
}

// Goes back to the start of the stream to decode it from there: on the demuxer already open when
// that is shown to give the very packets of the open, else by opening the file again. When that
// fails (the file has been deleted or replaced since the stream was opened) the stream ends with
// the failure.
StreamStatus AudioStream::Rewind() {
    const std::int64_t target = targetSample_;
    resampler_.reset();
    Status ready = RewindInPlace() ? Ok() : ReopenUnchanged();
    if (ready && !heldPacket_) {
        ready = OpenDecoder();
    }
    if (!ready) {
        file_.reset();
        input_ = nullptr;
        decoder_.reset();
        pending_.clear();
        pendingPos_ = 0;
        EndWith(StreamStatus::kFailed, ready.reason());
        return StreamStatus::kFailed;
    }
    targetSample_ = target;
    return StreamStatus::kOk;
}

// Seeks the demuxer to the start of the stream and starts a new decoder, as a fresh open would
// have it. True only when the first packet of the stream read there is the one the open gave
// first (place, times, bytes and side data): the demuxer reads on from it as it did then. That
// packet is held for the decoder.
bool AudioStream::RewindInPlace() {
    if (!firstPacket_) {
        return false;
    }
    // To the first packet's time, or without one to its place.
    const std::int64_t time =
        firstPacket_->pts != AV_NOPTS_VALUE ? firstPacket_->pts : firstPacket_->dts;
    const int sought = time != AV_NOPTS_VALUE
                           ? avformat_seek_file(input_, streamIndex_, INT64_MIN, time, time, 0)
                           : av_seek_frame(input_, -1, firstPacket_->pos, AVSEEK_FLAG_BYTE);
    if (sought < 0) {
        return false;
    }
    if (!OpenDecoder()) {
        return false;
    }
    PacketPtr first(av_packet_alloc());
    if (!first) {
        return false;
    }
    for (;;) {
        if (av_read_frame(input_, first.get()) < 0) {
            return false;
        }
        if (first->stream_index == streamIndex_) {
            break;
        }
        av_packet_unref(first.get());
    }
    if (!SamePacketData(*first, *firstPacket_)) {
        return false;
    }
    if (!SameSideData(*first, *firstPacket_)) {
        if (!OnlyOpeningSideData(*firstPacket_, *first) ||
            av_packet_copy_props(first.get(), firstPacket_.get()) < 0) {
            return false;
        }
    }
    heldPacket_ = std::move(first);
    return true;
}

// Opens the file again, and makes sure it is the file first opened, unchanged, with the stream
// still there. The file as it was first opened stays the measure: a change between two opens is
// a change while it was read.
Status AudioStream::ReopenUnchanged() {
    const AVCodecID codec = input_->streams[streamIndex_]->codecpar->codec_id;
    const std::unique_ptr<MediaFile> opened = std::move(file_);
    if (Status reopened = OpenFile(); !reopened) {
        return reopened;
    }
    if (!file_->SameFileAs(*opened)) {
        return Error{"the file was replaced while it was read"};
    }
    if (auto change = file_->ChangeSince(*opened)) {
        return Error{*change};
    }
    if (static_cast<unsigned>(streamIndex_) >= input_->nb_streams ||
        input_->streams[streamIndex_]->codecpar->codec_id != codec) {
        return Error{"the file was changed while it was read"};
    }
    return Ok();
}

// The framing of a stream whose samples can be counted without decoding: WMA v1/v2 without noise
// fill, or MP3, in ASF; the reason otherwise.
Result<AsfFraming> AudioStream::CountableFraming() const {
    const AVStream* st = input_->streams[streamIndex_];
    const AVCodecParameters* p = st->codecpar;
    const bool wma = p->codec_id == AV_CODEC_ID_WMAV1 || p->codec_id == AV_CODEC_ID_WMAV2;
    if (!wma && p->codec_id != AV_CODEC_ID_MP3) {
        return Error{"its packets (codec " + std::string(avcodec_get_name(p->codec_id)) +
                     ") cannot be counted without decoding them"};
    }
    if (std::strcmp(input_->iformat->name, "asf") != 0) {
        return Error{"its packets cannot be counted in this container"};
    }
    if (st->time_base.num != 1 || st->time_base.den != 1000) {
        return Error{"its stream does not say how its packets are framed"};
    }
    if (!wma) {
        // The demuxer's parser has learnt the frames' length from the first ones.
        if (p->frame_size != 576 && p->frame_size != 1152) {
            return Error{"its stream does not say how its packets are framed"};
        }
        return AsfFraming{Mp3Framing{p->sample_rate, p->ch_layout.nb_channels, p->frame_size}};
    }
    if (WmaUsesNoiseFill(p)) {
        return Error{"its decoder fills quiet bands with noise that runs on from the start"};
    }
    const int version = p->codec_id == AV_CODEC_ID_WMAV1 ? 1 : 2;
    const auto reservoir = WmaUsesBitReservoir(
        version, p->extradata, p->extradata ? static_cast<std::size_t>(p->extradata_size) : 0);
    if (!reservoir || p->block_align <= 0) {
        return Error{"its stream does not say how its packets are framed"};
    }
    return AsfFraming{WmaFraming{static_cast<std::uint32_t>(p->block_align),
                                 WmaFrameLength(version, p->sample_rate), *reservoir}};
}

StreamStatus AudioStream::SeekTo(MediaTime position) {
    ResetConverter();
    if (!input_) {
        return endStatus_;
    }
    stopped_ = false;
    seekPath_ = {};
    const std::int64_t target = SampleIndexOf(position);
    const AVCodecParameters* p = input_->streams[streamIndex_]->codecpar;
    if (PlacedByBytes(input_, p) && position - startTime_ > kSeekPreroll) {
        return SeekByTimes(position, target);
    }
    Result<AsfFraming> framing = CountableFraming();
    if (!framing) {
        seekPath_.reason = framing.reason();
        return DecodeFromStartTo(target);
    }
    if (WmaV2BetweenRateClasses(p)) {
        seekPath_.reason = "its decoder's sound after a jump does not settle at this rate";
        return DecodeFromStartTo(target);
    }
    const Result<StreamStatus> counted = PrerolledSeek(target, *framing);
    if (counted) {
        return *counted;
    }
    if (!input_) {
        return endStatus_;
    }
    seekPath_.reason = counted.reason();
    return DecodeFromStartTo(target);
}

// PCM in a WAV file: the demuxer's place, a second early, and the frames' times.
StreamStatus AudioStream::SeekByTimes(MediaTime position, std::int64_t target) {
    if (!timesPlaceFrames_.has_value()) {
        timesPlaceFrames_ = TimesPlaceFrames();
        if (!input_) {
            return endStatus_;
        }
    }
    const AVStream* st = input_->streams[streamIndex_];
    const std::int64_t ts =
        av_rescale_q(position - kSeekPreroll, {1, kUnitsPerSecond}, st->time_base);
    if (!*timesPlaceFrames_ || av_seek_frame(input_, streamIndex_, ts, AVSEEK_FLAG_BACKWARD) < 0) {
        seekPath_.reason = "its frames' times do not place them";
        return DecodeFromStartTo(target);
    }
    avcodec_flush_buffers(decoder_.get());
    resampler_.reset();
    ResetDecodeState();
    targetSample_ = target;
    positionKnown_ = false;
    warmupFrames_ = kWarmupFrames;
    seekPath_.method = SeekPath::Method::kByteExact;
    return StreamStatus::kOk;
}

// The counted pre-roll: the count up to the target, then the same target decoded from two counted
// places before it, one twice as far as the other, until they give the same sound. The reason
// when the target is to be decoded from the start instead.
Result<StreamStatus> AudioStream::PrerolledSeek(std::int64_t target, const AsfFraming& framing) {
    const std::int64_t rate = format_.nSamplesPerSec;
    const int frameLength = FrameLengthOf(framing);
    // The sound compared: two frames, and at least 50 ms.
    const std::int64_t compared = std::max<std::int64_t>(2 * frameLength, rate / 20);
    if (target - 2 * rate <= 0) {
        return Error{"the mark is near the start"};
    }
    // The count reaches past the compared sound, and past the places the first seek checks
    // the count's rule at (see LandingsMatchTheStart).
    const std::int64_t reach = std::max(target, rate * 8) + compared + 4 * frameLength;
    // Kept of the count: what the pre-rolls may land on, from the longest on, and, while the
    // landing rule is still to be learnt, the start it is learnt at.
    CountKept kept;
    kept.from = target - 2 * (rate << kPrerollDoublings);
    if (!landingsMatch_.has_value()) {
        kept.headObjects = kLandingObjects.back() + 1;
        kept.headSpan = kLandingSpan * rate;
    }
    const Result<AsfCount> count = CountAsfStreamOfFile(
        file_->Descriptor(), input_->streams[streamIndex_]->id, framing, reach, kept, stop_);
    if (!count) {
        if (StopRequested()) {
            return Error{"the positioning was stopped"};
        }
        return Error{"its packets cannot be counted: " + count.reason()};
    }
    if (target + compared > count->samples) {
        return Error{"the mark is within the last frames of the sound"};
    }
    countedFrameLength_ = frameLength;
    countedByFrame_ = std::holds_alternative<Mp3Framing>(framing);
    if (!landingsMatch_.has_value()) {
        const bool match = LandingsMatchTheStart(*count, compared);
        if (!input_ || StopRequested()) {
            return Error{"the positioning was stopped"};  // learnt at the next seek
        }
        landingsMatch_ = match;
    }
    if (!*landingsMatch_) {
        return Error{"a decode from a counted place does not match the decode from the start"};
    }
    std::int64_t preroll = rate;
    for (int i = 0; i <= kPrerollDoublings; ++i, preroll *= 2) {
        if (target - 2 * preroll <= 0) {
            break;
        }
        const auto longer = DecodeCountedFrom(*count, target - 2 * preroll, target, compared);
        const auto shorter =
            longer ? DecodeCountedFrom(*count, target - preroll, target, compared) : std::nullopt;
        if (!shorter) {
            if (!input_ || StopRequested()) {
                return Error{"the positioning was stopped"};
            }
            return Error{"the packets did not decode as they were counted"};
        }
        if (*longer == *shorter) {
            seekPath_.method = SeekPath::Method::kPreroll;
            seekPath_.preroll = preroll * kUnitsPerSecond / rate;
            return StreamStatus::kOk;
        }
    }
    return Error{"the decoder's sound did not converge"};
}

// Learns where a decoder's frames fall after a jump: the frame it gives with a packet holds the
// sound of that packet's superframe, or of one a little before (the decoder holds sound back
// after a jump). Each rule is tried on decodes from two counted places near the start, a second
// before a sample, against the decode from the start (taken once, in one pass); the one both
// match is kept. False when none does.
bool AudioStream::LandingsMatchTheStart(const AsfCount& count, std::int64_t frames) {
    constexpr int kShifts[] = {0, -1, -2, 1};
    if (count.objects.size() <= kLandingObjects.back() + 1 || Rewind() == StreamStatus::kFailed) {
        return false;
    }
    struct Landing {
        std::int64_t from = 0;
        std::int64_t target = 0;
        std::vector<std::uint8_t> reference;  // the decode from the start at the target
    };
    std::vector<Landing> landings;
    for (const std::size_t object : kLandingObjects) {
        Landing landing;
        if (count.objects[object].ordinal != static_cast<std::int64_t>(object)) {
            return false;
        }
        landing.from = count.objects[object].firstSample;
        landing.target = landing.from + format_.nSamplesPerSec;
        if (landing.target + frames > count.samples) {
            return false;
        }
        AdvanceTargetTo(landing.target);
        auto reference = TakeAhead(frames);
        if (!reference ||
            static_cast<std::int64_t>(reference->size()) < frames * format_.nBlockAlign) {
            return false;
        }
        landing.reference = std::move(*reference);
        landings.push_back(std::move(landing));
    }
    for (const int shift : kShifts) {
        countedShift_ = shift;
        const bool all = std::all_of(landings.begin(), landings.end(), [&](const Landing& l) {
            const auto landed = DecodeCountedFrom(count, l.from, l.target, frames);
            return landed && *landed == l.reference;
        });
        if (all) {
            return true;
        }
        if (!input_ || StopRequested()) {
            return false;
        }
    }
    return false;
}

// Makes `target`, a later place of the decode under way, the next sound given out: the pending
// sound before it is dropped, and so is the sound decoded from here up to it.
void AudioStream::AdvanceTargetTo(std::int64_t target) {
    const std::size_t block = format_.nBlockAlign;
    const auto pendingFrames = static_cast<std::int64_t>((pending_.size() - pendingPos_) / block);
    const std::int64_t pendingStart = nextSample_ - pendingFrames;
    const std::int64_t drop = std::clamp<std::int64_t>(target - pendingStart, 0, pendingFrames);
    pendingPos_ += static_cast<std::size_t>(drop) * block;
    targetSample_ = target;
}

// Jumps to the last counted object that starts at or before sample `from` and decodes up to
// `target`; the sound from the target on, `frames` of it or what there is, stays pending and is
// returned. nullopt when a frame does not start where the count says (a packet that does not
// decode, or one the demuxer gives other than the count read it), or for a stop request.
std::optional<std::vector<std::uint8_t>> AudioStream::DecodeCountedFrom(const AsfCount& count,
                                                                        std::int64_t from,
                                                                        std::int64_t target,
                                                                        std::int64_t frames) {
    const auto after = std::upper_bound(
        count.objects.begin(), count.objects.end(), from,
        [](std::int64_t sample, const CountedObject& o) { return sample < o.firstSample; });
    if (after == count.objects.begin()) {
        return std::nullopt;
    }
    const CountedObject& landing = *(after - 1);
    // A new decoder at each jump: what it gives depends on the packets from the landing on, not
    // on what an earlier decode left in it. The same for the demuxer: a seek by bytes leaves it
    // the rest of the data packet it was reading, which it would go on parsing at the new place
    // (losing objects there, or worse); a seek to the start empties it first.
    if (!ForgetDemuxedPacket() ||
        av_seek_frame(input_, -1, landing.packetPos, AVSEEK_FLAG_BYTE) < 0 || !OpenDecoder()) {
        return std::nullopt;  // OpenDecoder resets the decoding state too
    }
    resampler_.reset();
    targetSample_ = target;
    positionKnown_ = false;
    counted_ = &count;
    countedPacketObject_ = -1;  // until the first packet from the landing says which it is
    countedFirst_ = true;
    countedBroken_ = false;
    countedLanding_ = landing.ordinal;
    if (timeline_) {
        timeline_->AfterJump();
    }
    auto sound = TakeAhead(frames);
    counted_ = nullptr;
    positionKnown_ = true;
    if (countedBroken_ || stopped_) {
        return std::nullopt;
    }
    return sound;
}

// Empties the ASF demuxer of the data packet it was reading: its seek to the very start sets
// its reading state back (a seek by bytes does not). False when it cannot seek.
bool AudioStream::ForgetDemuxedPacket() {
    return av_seek_frame(input_, streamIndex_, 0, 0) >= 0;
}

// The counted object a packet of the stream is, found by its time; -1 when the count has none.
long AudioStream::CountedObjectOf(std::int64_t packetTime) const {
    const auto& objects = counted_->objects;
    const auto at =
        std::lower_bound(objects.begin(), objects.end(), packetTime,
                         [](const CountedObject& o, std::int64_t time) { return o.timeMs < time; });
    if (packetTime == AV_NOPTS_VALUE || at == objects.end() || at->timeMs != packetTime) {
        return -1;
    }
    return at - objects.begin();
}

// Notes which counted object (and which of its frames) a packet given to the decoder is. WMA
// packets are whole objects, found by their time. MP3 packets are the frames the demuxer's parser
// cuts out of the objects: the first of each object carries the object's place and time, the
// others neither (their times are reckoned, and may equal a later object's).
void AudioStream::NoteCountedPacket(const AVPacket& packet) {
    if (!countedByFrame_ || packet.pos >= 0) {
        countedPacketObject_ = CountedObjectOf(packet.pts);
        countedPacketPart_ = 0;
    } else {
        ++countedPacketPart_;
    }
}

// Whether the packet last given to the decoder lies before the landing object, or is the first
// of the landing object's own.
bool AudioStream::RefusedBeforeTheLanding() const {
    if (countedPacketObject_ < 0) {
        return false;
    }
    const std::int64_t ordinal =
        counted_->objects[static_cast<std::size_t>(countedPacketObject_)].ordinal;
    return ordinal < countedLanding_ || (ordinal == countedLanding_ && countedPacketPart_ == 0);
}

// The counted superframe (or MP3 frame) whose sound the frame the decoder just gave holds: that of
// the last packet given to it, moved by the shift learnt at the first seek; -1 when the count has
// none. A WMA object must be one superframe, which the decoder gives as one frame.
long AudioStream::CountedSuperframeOfFrame() const {
    const auto& objects = counted_->objects;
    if (countedPacketObject_ < 0) {
        return -1;
    }
    // The count may have let go of objects between those it kept: a shifted index must name
    // the object (or frame) that many places on in the stream, not one across such a gap.
    const CountedObject& object = objects[static_cast<std::size_t>(countedPacketObject_)];
    if (!countedByFrame_) {
        const long index = countedPacketObject_ + countedShift_;
        if (index < 0 || index >= static_cast<long>(objects.size())) {
            return -1;
        }
        const CountedObject& shifted = objects[static_cast<std::size_t>(index)];
        if (shifted.superframeCount != 1 || shifted.ordinal != object.ordinal + countedShift_) {
            return -1;
        }
        return static_cast<long>(shifted.firstSuperframe);
    }
    const auto& superframes = counted_->superframes;
    const std::size_t own = object.firstSuperframe + countedPacketPart_;
    const long index = static_cast<long>(own) + countedShift_;
    if (countedPacketPart_ >= object.superframeCount || index < 0 ||
        index >= static_cast<long>(superframes.size()) ||
        superframes[static_cast<std::size_t>(index)].ordinal !=
            superframes[own].ordinal + countedShift_) {
        return -1;
    }
    return index;
}

// Places the frame in frame_ by the count of the packet that gave it (the decoder gives at most
// one frame for each packet of one superframe or MP3 frame): the frame holds the last samples of
// a superframe's sound in a decode of the whole stream, and after the first frame each one starts
// where the one before ended. False when it does not.
bool AudioStream::PlaceCountedFrame() {
    // After the last packet the decoder gives out the sound it held back, which follows the
    // frame before it as in a decode of the whole stream.
    if (flushing_ && !countedFirst_) {
        nextSample_ = countedNext_;
        countedNext_ += frame_->nb_samples;
        return true;
    }
    const long index = CountedSuperframeOfFrame();
    if (index < 0) {
        return false;
    }
    const CountedSuperframe& superframe = counted_->superframes[static_cast<std::size_t>(index)];
    const std::int64_t samples = static_cast<std::int64_t>(superframe.frames) * countedFrameLength_;
    const std::int64_t got = frame_->nb_samples;
    const std::int64_t start = superframe.firstSample + samples - got;
    if (got > samples || (!countedFirst_ && (got != samples || start != countedNext_))) {
        return false;
    }
    countedFirst_ = false;
    countedNext_ = start + got;
    nextSample_ = start;
    return true;
}

// Decodes until `frames` samples from the target on are pending, or the stream ends; returns a
// copy of them. nullopt for a failure or a stop request.
std::optional<std::vector<std::uint8_t>> AudioStream::TakeAhead(std::int64_t frames) {
    const std::size_t wanted = static_cast<std::size_t>(frames) * format_.nBlockAlign;
    while (pending_.size() - pendingPos_ < wanted && !ended_) {
        const StreamStatus r = FillPending();
        if (stopped_ || countedBroken_ || r == StreamStatus::kFailed) {
            return std::nullopt;
        }
        if (r == StreamStatus::kEndOfStream) {
            break;
        }
    }
    const std::size_t have = std::min(wanted, pending_.size() - pendingPos_);
    return std::vector<std::uint8_t>(pending_.begin() + static_cast<long>(pendingPos_),
                                     pending_.begin() + static_cast<long>(pendingPos_ + have));
}

StreamStatus AudioStream::DecodeFromStartTo(std::int64_t target) {
    const StreamStatus r = Rewind();
    targetSample_ = target;
    return r;
}

}  // namespace kestrova
