// SPDX-License-Identifier: GPL-2.0-or-later
// The primary audio stream of a media file, decoded to interleaved signed PCM.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "convert/asf_scan.h"
#include "convert/counted_timeline.h"
#include "convert/ffmpeg_ptr.h"
#include "convert/media_file.h"
#include "convert/media_time.h"
#include "convert/output_choice.h"
#include "convert/result.h"
#include "convert/wav_header.h"
#include "convert/wav_tags.h"

namespace kestrova {

// The longest path accepted, in bytes without the terminator (the platform's PATH_MAX).
inline constexpr std::size_t kMaxPathLength = 4096;

// How a step of the decoding and positioning inside the stream went; the reason of a failure is
// kept beside it. The stream's callers get a Result instead (Seek, Update).
enum class [[nodiscard]] StreamStatus{kOk, kEndOfStream, kFailed};

// What one Update delivered.
struct Delivered {
    std::size_t bytes = 0;  // whole frames put in the buffer; 0 only at the end
    bool ended = false;     // the sound is at its end, or a stop request ended the way to it
};

// How the last Seek got to its sample, and why it went that way.
struct SeekPath {
    enum class Method {
        kFromStart,  // decoded from the start of the stream up to the sample
        kPreroll,    // from a counted place before it, the decoder's sound shown converged
        kByteExact,  // PCM in a WAV file: the demuxer's place is the sample's
    };
    Method method = Method::kFromStart;
    MediaTime preroll = 0;  // kPreroll: how long before the sample decoding started
    std::string reason;     // kFromStart: why no faster way was exact
};
class SampleConverter;

class AudioStream {
  public:
    ~AudioStream();
    AudioStream(const AudioStream&) = delete;
    AudioStream& operator=(const AudioStream&) = delete;

    // Opens the file's primary audio stream: the one the ffmpeg tool converts by default, or when
    // that one gives no sound, the next in the same order that does. The reason in words instead
    // ("it is not a media file") for a path over the platform limit ("the path is too long"), and
    // when no audio stream of the file gives sound or its format cannot be written to a WAV
    // file. `choice` is the output format asked for; a format the source cannot give fails the
    // open.
    static Result<std::unique_ptr<AudioStream>> Open(const std::string& path,
                                                     const OutputChoice& choice = {});
    // The same on `file`, already open as `path`: the stream reads it and opens nothing more
    // while its first choice of stream gives sound.
    static Result<std::unique_ptr<AudioStream>> Open(std::unique_ptr<MediaFile> file,
                                                     const std::string& path,
                                                     const OutputChoice& choice = {});

    // The file's length as its header states it; nullopt when it is not known.
    std::optional<MediaTime> Duration() const;

    // What Update delivers. Without a choice: PCM at the source's rate and channel count, 16 bits,
    // 24 for a lossless integer source deeper than 16 bits, 32-bit float for a lossless float
    // source. With one: the chosen rate, channels and samples.
    const WaveFormat& Format() const { return converter_ ? outputFormat_ : format_; }
    // The samples clipped so far to fit an integer output.
    ClipCount Clipped() const;
    // The file's title, artist... as FFmpeg read them.
    SourceTags Tags() const;
    // Frames of output that `sourceFrames` frames of the source become.
    std::uint64_t OutputFrames(std::uint64_t sourceFrames) const;
    // Index of the decoded stream within the file.
    int StreamIndex() const { return streamIndex_; }
    // Time of the first decoded sample: sample k plays at StartTime() + k / rate.
    MediaTime StartTime() const { return startTime_; }
    int FrameSize() const { return frameGrid_ > 1 ? frameGrid_ : 0; }  // 0: no fixed frame size

    // Index in the whole decoded stream of the first sample at or after `time`; 0 for a time at
    // or before the first sample, and for any time at or before 0 (the start of the file, even
    // when its first sample is timed before it).
    std::int64_t SampleIndexOf(MediaTime time) const;

    // Moves to the first sample at or after `position`. The samples delivered from there on are
    // exactly those a decode of the whole stream delivers from that sample. The reason instead
    // when the file can no longer be read from its start; the stream has then ended with that
    // failure, and Update gives it again.
    Status Seek(MediaTime position);
    // How the last Seek got there.
    const SeekPath& LastSeekPath() const { return seekPath_; }

    // A flag that, once set, makes Seek and Update give up positioning within a frame: Update then
    // says the sound ended, and StopRequested() says why. Null: none. The flag must outlive its
    // use.
    void SetStopFlag(const std::atomic<bool>* stop) { stop_ = stop; }
    bool StopRequested() const { return stop_ && stop_->load(std::memory_order_relaxed); }

    // Fills `buffer` with as many whole frames as fit and says how many bytes that is while sound
    // comes, then that the sound ended. The reason instead when the file can no longer be read (a
    // read error; the file cut short, changed, replaced or deleted while it was read), after the
    // sound decoded before it; every later Update gives it again. A damaged packet is skipped, as
    // the reference decoder does. For a buffer smaller than a frame, the reason too, with nothing
    // filled and the stream unchanged.
    Result<Delivered> Update(std::uint8_t* buffer, std::size_t capacity);

  private:
    AudioStream() = default;

    // Choosing the stream and opening its decoder (audio_stream.cpp).
    // OpenFile and OpenDecoder keep the status and reason beside it of the positioning code,
    // which reopens through them.
    Status OpenFirstGoodStream();
    Status OpenFile();
    Status StartStream(int index);
    Status OpenDecoder();
    void ResetDecodeState();
    Status ReadStartTime();
    Status ChooseOutputFormat();
    std::string CodecText() const;

    // Decoding and resampling to the output format (audio_stream_decode.cpp).
    MediaTime FrameTime() const;
    StreamStatus DecodeFrame();
    bool FeedDecoder();
    StreamStatus RecordFailure(const std::string& why);
    void NoteReadFailure(const std::string& why);
    void EndWith(StreamStatus status, const std::string& why);
    bool ResamplerTakesFrame() const;
    ResamplerPtr MakeResampler() const;
    bool ConfigureResampler();
    StreamStatus ConvertFrame();
    StreamStatus AppendConverted(const std::uint8_t** input, int inputSamples);
    void DrainResampler();
    void PackTo24Bits(std::size_t from);
    std::int64_t RefusedSoundBefore();
    StreamStatus AppendSilence(int samples);
    StreamStatus UpdateDecoded(std::uint8_t* buffer, std::size_t capacity, std::size_t& count);
    StreamStatus UpdateConverted(std::uint8_t* buffer, std::size_t capacity, std::size_t& count);

    // The chosen output format (audio_stream_convert.cpp).
    Status SetUpConverter();
    void ResetConverter();
    void CountFrameClipping();
    void DropBeforeTarget(std::int64_t firstSample);
    StreamStatus FillPending();

    // Exact positioning (audio_stream_seek.cpp).
    Result<AsfFraming> CountableFraming() const;
    StreamStatus SeekTo(MediaTime position);
    StreamStatus SeekByTimes(MediaTime position, std::int64_t target);
    Result<StreamStatus> PrerolledSeek(std::int64_t target, const AsfFraming& framing);
    bool LandingsMatchTheStart(const AsfCount& count, std::int64_t frames);
    bool ForgetDemuxedPacket();
    bool RefusedBeforeTheLanding() const;
    void AdvanceTargetTo(std::int64_t target);
    std::optional<std::vector<std::uint8_t>> DecodeCountedFrom(const AsfCount& count,
                                                               std::int64_t from,
                                                               std::int64_t target,
                                                               std::int64_t frames);
    long CountedObjectOf(std::int64_t packetTime) const;
    void NoteCountedPacket(const AVPacket& packet);
    long CountedSuperframeOfFrame() const;
    void NoteRefused();
    bool PlaceCountedFrame();
    std::optional<std::vector<std::uint8_t>> TakeAhead(std::int64_t frames);
    std::int64_t GridIndexOf(MediaTime time) const;
    bool TimesPlaceFrames();
    bool PlaceAfterSeek();
    StreamStatus Rewind();
    bool RewindInPlace();
    Status ReopenUnchanged();
    StreamStatus DecodeFromStartTo(std::int64_t target);

    std::string path_;
    std::unique_ptr<MediaFile> file_;
    AVFormatContext* input_ = nullptr;  // the demuxer of file_
    CodecPtr decoder_;
    FramePtr frame_;
    PacketPtr packet_;
    PacketPtr firstPacket_;  // the first packet of the stream the open gave the decoder
    PacketPtr heldPacket_;   // read by a rewind, given to the decoder before any other
    ResamplerPtr resampler_;
    int streamIndex_ = -1;
    WaveFormat format_;
    int outputSampleFormat_ = -1;  // AVSampleFormat of the resampler's output
    int resamplerInputFormat_ = -1;
    int resamplerInputRate_ = 0;
    ChannelLayout resamplerInputLayout_;
    MediaTime startTime_ = 0;
    std::optional<bool> timesPlaceFrames_;  // learnt at the first seek that needs it
    std::optional<bool> landingsMatch_;     // learnt at the first counted seek
    SeekPath seekPath_;
    const std::atomic<bool>* stop_ = nullptr;
    bool stopped_ = false;  // positioning gave up for a stop request

    // While a counted pre-roll is decoded: each frame is placed by the count of its packet.
    const AsfCount* counted_ = nullptr;
    int countedFrameLength_ = 0;
    // Packets reach the decoder as single frames cut out of the media objects (MP3), rather
    // than as whole objects (WMA).
    bool countedByFrame_ = false;
    int countedShift_ = 0;           // packets between a frame's packet and its sound's, learnt
    long countedPacketObject_ = -1;  // the counted object of the last packet given to the decoder
    std::size_t countedPacketPart_ = 0;  // which of its frames that packet is (MP3)
    bool countedFirst_ = false;          // the next frame is the first after the jump
    std::int64_t countedNext_ = 0;       // where the next frame must start
    bool countedBroken_ = false;         // a frame did not follow the count
    std::int64_t countedLanding_ = 0;    // the landing object's place in the stream
    // Counted streams (WMA v1/v2 and MP3 in ASF): refused sound becomes silence of its counted
    // length.
    std::optional<CountedTimeline> timeline_;
    std::int64_t silenceOwed_ = 0;  // silence still to come before the frame held in frame_
    int frameGrid_ = 1;  // samples per codec frame, when the codec has a fixed frame size

    // Decoded, converted sound not yet handed out; always whole frames.
    std::vector<std::uint8_t> pending_;
    std::size_t pendingPos_ = 0;

    std::int64_t nextSample_ = 0;    // index of the next decoded sample in the whole stream
    std::int64_t targetSample_ = 0;  // samples before this one are not delivered
    int warmupFrames_ = 0;           // frames decoded after a seek that are thrown away
    bool positionKnown_ = true;
    bool flushing_ = false;
    std::int64_t packetsSent_ = 0;  // packets of the stream given to the decoder since the open
    bool ended_ = false;
    StreamStatus endStatus_ = StreamStatus::kEndOfStream;
    bool readFailed_ = false;
    std::string readErrorText_;  // why the file could not be read to its end
    std::string failureText_;    // why the stream ended with a failure; empty while it has not

    // The chosen output format, when one was chosen: the sound decoded as above in floating
    // point (format_) goes through the converter to outputFormat_.
    OutputChoice choice_;
    std::unique_ptr<SampleConverter> converter_;
    WaveFormat outputFormat_;
    std::vector<std::uint8_t> decoded_;    // one buffer of format_'s sound
    std::vector<std::uint8_t> converted_;  // converted sound not yet handed out
    std::size_t convertedPos_ = 0;
    bool convertedEnded_ = false;
    StreamStatus convertedEnd_ = StreamStatus::kEndOfStream;
    ClipCount clipped_;  // counted on the decoded sound when no converter quantizes it
};

// The sound a job of a file would convert.
struct SoundFound {
    int streamIndex = -1;  // the FFmpeg index of the stream a job converts
    WaveFormat format;     // what a job without a format choice writes
};
// Whether the sound of `path` can be converted, and from which stream: the stream a job would
// convert opens and gives sound; the reason in words when it cannot. Decodes at most the first
// frames of the file.
Result<SoundFound> CheckSound(const std::string& path);
// The same on `file`, already open as `path`.
Result<SoundFound> CheckSound(std::unique_ptr<MediaFile> file, const std::string& path);

// Whether PCM of this shape can be described by a WAV header; the reason in words when it cannot.
// The header states the rate, and the bytes per second (rate times channels times bytes per
// sample), in 32 bits each, and the channels and the bytes per frame in 16.
Status CheckWavFormat(std::int64_t rate, std::int64_t channels, std::int64_t bitsPerSample);

// The order in which the ffmpeg tool prefers the audio streams of a file when it picks one by
// default: streams whose packets were seen while probing first, then streams marked default,
// then those with more channels; the file's order among equals. (Not FFmpeg's own best stream,
// which also weighs the bit rate.)
std::vector<int> AudioStreamsInToolOrder(const AVFormatContext* input);

}  // namespace kestrova
