// SPDX-License-Identifier: GPL-2.0-or-later
#include "convert/asf_scan.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kestrova {
namespace {

constexpr std::uint8_t kHeaderGuid[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                          0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
constexpr std::uint8_t kFilePropertiesGuid[16] = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                                  0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
constexpr std::uint8_t kDataGuid[16] = {0x36, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                        0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
// The data object's own header: GUID, size, file id, packet count, reserved.
constexpr std::size_t kDataHeaderSize = 50;

// Reads little-endian fields from a span, remembering when one ran past its end.
class Reader {
  public:
    Reader(const std::uint8_t* bytes, std::size_t size) : bytes_(bytes), size_(size) {}
    bool Ok() const { return ok_; }
    std::size_t Pos() const { return pos_; }
    const std::uint8_t* Here() const { return bytes_ + pos_; }
    std::size_t Left() const { return ok_ ? size_ - pos_ : 0; }
    std::uint64_t Le(std::size_t n) {
        if (!ok_ || size_ - pos_ < n) {
            ok_ = false;
            return 0;
        }
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < n; ++i) {
            v |= static_cast<std::uint64_t>(bytes_[pos_ + i]) << (8 * i);
        }
        pos_ += n;
        return v;
    }
    // A field whose width is given by a 2-bit length type: none, byte, word, double word.
    std::uint64_t Typed(unsigned type) {
        static constexpr std::size_t kWidth[4] = {0, 1, 2, 4};
        return Le(kWidth[type & 3]);
    }
    void Skip(std::size_t n) {
        if (!ok_ || size_ - pos_ < n) {
            ok_ = false;
            return;
        }
        pos_ += n;
    }

  private:
    const std::uint8_t* bytes_;
    std::size_t size_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

bool IsGuid(const std::uint8_t* at, const std::uint8_t (&guid)[16]) {
    return std::memcmp(at, guid, 16) == 0;
}

// Where the data packets lie, their size and the preroll the demuxer takes off the times.
struct Layout {
    std::size_t dataStart = 0;
    std::size_t dataEnd = 0;
    std::size_t packetSize = 0;
    std::int64_t prerollMs = 0;
};

// The layout from the file's first `size` bytes (its header and the data object's own header)
// of a file of `fileSize` bytes.
Result<Layout> ReadLayout(const std::uint8_t* bytes, std::size_t size, std::size_t fileSize) {
    const Error unparsed{"its header does not parse"};
    if (size < 30 || !IsGuid(bytes, kHeaderGuid)) {
        return unparsed;
    }
    Reader header(bytes, size);
    header.Skip(16);
    const std::uint64_t headerSize = header.Le(8);
    if (!header.Ok() || headerSize < 30 || headerSize > size - kDataHeaderSize || fileSize < size) {
        return unparsed;
    }
    Layout layout;
    bool found = false;
    for (std::size_t at = 30; at + 24 <= headerSize;) {
        Reader object(bytes + at, static_cast<std::size_t>(headerSize) - at);
        object.Skip(16);
        const std::uint64_t objectSize = object.Le(8);
        if (objectSize < 24 || objectSize > headerSize - at) {
            return unparsed;
        }
        if (IsGuid(bytes + at, kFilePropertiesGuid) && objectSize >= 104) {
            Reader props(bytes + at + 80, 24);
            const std::uint64_t preroll = props.Le(8);
            props.Skip(4);
            const std::uint64_t minPacket = props.Le(4);
            const std::uint64_t maxPacket = props.Le(4);
            if (minPacket != maxPacket || minPacket < 16 || preroll > (1u << 30)) {
                return Error{"its data packets are not of one size"};
            }
            layout.packetSize = static_cast<std::size_t>(minPacket);
            layout.prerollMs = static_cast<std::int64_t>(preroll);
            found = true;
        }
        at += static_cast<std::size_t>(objectSize);
    }
    const auto data = static_cast<std::size_t>(headerSize);
    if (!found || !IsGuid(bytes + data, kDataGuid)) {
        return unparsed;
    }
    Reader dataHeader(bytes + data + 16, 8);
    const std::uint64_t dataSize = dataHeader.Le(8);
    layout.dataStart = data + kDataHeaderSize;
    // A data object that claims 0 or more than the file runs to the end of the file, as the
    // demuxer reads it.
    layout.dataEnd = dataSize > kDataHeaderSize && dataSize <= fileSize - data
                         ? data + static_cast<std::size_t>(dataSize)
                         : fileSize;
    return layout;
}

// The stream's media objects as they come, each checked against the one before.
class Counter {
  public:
    Counter(int streamNumber, const AsfFraming& framing, std::int64_t prerollMs, CountKept kept)
        : stream_(streamNumber),
          framing_(framing),
          frameLength_(FrameLengthOf(framing)),
          prerollMs_(prerollMs),
          kept_(kept) {}

    bool Counts(int stream) const { return stream == stream_; }
    bool Done(std::int64_t untilSample) const { return !inObject_ && count_.samples > untilSample; }
    // Room for the superframes kept up to `untilSample` and the objects that hold them, at most
    // as many as `dataBytes` can hold (and about 13 hours at 44.1 kHz): a long count does not
    // copy its lists as they grow.
    void Reserve(std::int64_t untilSample, std::size_t dataBytes) {
        constexpr std::size_t kMostReserved = 1 << 20;
        // The smallest frame: a WMA superframe, or 24 bytes of MP3 (8 kbit/s at 24 kHz).
        const std::size_t smallest = Wma() ? Wma()->blockAlign : 24;
        const std::size_t byBytes = dataBytes / smallest + 1;
        const std::int64_t keptSound =
            kept_.from <= 0 ? untilSample
                            : std::max<std::int64_t>(kept_.headSpan, 0) +
                                  std::max<std::int64_t>(untilSample - kept_.from, 0);
        const auto bySound =
            static_cast<std::size_t>(std::max<std::int64_t>(keptSound / frameLength_, 0)) +
            kept_.headObjects + kLetGoBatch + 16;
        const std::size_t superframes = std::min({byBytes, bySound, kMostReserved});
        count_.superframes.reserve(superframes);
        count_.objects.reserve(superframes);
    }
    AsfCount Take() { return std::move(count_); }
    Status Finish() const {
        if (inObject_) {
            return Error{"the stream ends inside a media object"};
        }
        return Ok();
    }

    // One payload of a data packet: a fragment of a media object.
    Status Payload(int stream, std::uint32_t number, std::uint32_t offset, std::uint32_t objectSize,
                   std::int64_t presentationMs, const std::uint8_t* data, std::size_t size,
                   std::int64_t packetPos, std::int64_t dataPos) {
        if (stream != stream_) {
            return Ok();
        }
        if (offset == 0) {
            if (inObject_) {
                return Error{"a media object is cut short"};
            }
            if (Status started = StartObject(number, objectSize, presentationMs, packetPos);
                !started) {
                return started;
            }
        } else if (!inObject_ || number != number_ || offset != received_) {
            return Error{"a media object's parts are missing or out of order"};
        }
        if (size > objectSize_ - received_) {
            return Error{"a media object is longer than it says"};
        }
        if (Wma()) {
            CountSuperframes(data, size, dataPos);
        } else {
            objectBytes_.insert(objectBytes_.end(), data, data + size);
            fragments_.push_back({received_, dataPos});
        }
        received_ += static_cast<std::uint32_t>(size);
        if (received_ == objectSize_) {
            inObject_ = false;
            if (!Wma()) {
                return CountMp3Frames();
            }
        }
        return Ok();
    }

  private:
    // The WMA framing; null for MP3.
    const WmaFraming* Wma() const { return std::get_if<WmaFraming>(&framing_); }

    // Where a fragment of the object being read starts, in the object and in the file.
    struct Fragment {
        std::uint32_t offset = 0;
        std::int64_t filePos = 0;
    };

    Status StartObject(std::uint32_t number, std::uint32_t objectSize, std::int64_t presentationMs,
                       std::int64_t packetPos) {
        // An MP3 object larger than this is not a few frames of sound, and is not copied.
        constexpr std::uint32_t kLargestMp3Object = 1 << 20;
        if (mp3CutShort_) {
            return Error{"an MP3 frame is cut short inside the stream"};
        }
        if (!count_.objects.empty() && number != ((number_ + 1) & 0xFF)) {
            return Error{"a media object is missing, repeated or out of order"};
        }
        const std::int64_t time = presentationMs - prerollMs_;
        if (!count_.objects.empty() && time <= count_.objects.back().timeMs) {
            return Error{"the media objects' times do not rise"};
        }
        const WmaFraming* wma = Wma();
        if (objectSize == 0 || (wma && objectSize % wma->blockAlign != 0)) {
            return Error{"a media object is not whole superframes"};
        }
        if (!wma && objectSize > kLargestMp3Object) {
            return Error{"a media object is larger than a few MP3 frames"};
        }
        number_ = number;
        objectSize_ = objectSize;
        received_ = 0;
        inObject_ = true;
        objectBytes_.clear();
        fragments_.clear();
        LetGoOfTheMiddle();
        if (InHead()) {
            headSize_ = count_.objects.size() + 1;
        }
        if (objectsCounted_ + 1 == static_cast<std::int64_t>(kept_.headObjects)) {
            headEnd_ = count_.samples + kept_.headSpan;
        }
        count_.objects.push_back({count_.samples, time, packetPos, count_.superframes.size(),
                                  wma ? objectSize / wma->blockAlign : 0, objectsCounted_++});
        return Ok();
    }

    // Whether the object that starts now (at count_.samples) is one of the head's.
    bool InHead() const {
        return objectsCounted_ < static_cast<std::int64_t>(kept_.headObjects) ||
               count_.samples < headEnd_;
    }

    // Lets go of the objects (and their superframes) after the head that start before the kept
    // ones, but for the last few, once there are enough of them to be worth it; called as an
    // object starts at count_.samples, with the one before it whole.
    void LetGoOfTheMiddle() {
        auto& objects = count_.objects;
        if (count_.samples >= kept_.from || objects.size() < headSize_ + kLetGoBatch) {
            return;
        }
        const std::size_t first = headSize_;
        // Kept from the first object that starts in the same data packet: a seek there is given
        // every object that starts in it.
        std::size_t end = objects.size() - kKeptBefore;
        while (end > first && objects[end - 1].packetPos == objects[end].packetPos) {
            --end;
        }
        if (end == first) {
            return;
        }
        auto& superframes = count_.superframes;
        const std::size_t firstSuperframe = objects[first].firstSuperframe;
        const std::size_t endSuperframe = objects[end].firstSuperframe;
        superframes.erase(superframes.begin() + static_cast<long>(firstSuperframe),
                          superframes.begin() + static_cast<long>(endSuperframe));
        objects.erase(objects.begin() + static_cast<long>(first),
                      objects.begin() + static_cast<long>(end));
        for (std::size_t i = first; i < objects.size(); ++i) {
            objects[i].firstSuperframe -= endSuperframe - firstSuperframe;
        }
    }

    // The superframes that start in this fragment, each counted from its first byte.
    void CountSuperframes(const std::uint8_t* data, std::size_t size, std::int64_t dataPos) {
        const WmaFraming& wma = *Wma();
        const std::uint32_t block = wma.blockAlign;
        std::uint32_t next = (received_ + block - 1) / block * block;
        for (; next < received_ + size; next += block) {
            const int frames =
                WmaSuperframeFrames(data[next - received_], superframesCounted_ == 0, wma);
            count_.superframes.push_back({count_.samples, frames,
                                          dataPos + static_cast<std::int64_t>(next - received_),
                                          superframesCounted_++});
            count_.samples += static_cast<std::int64_t>(frames) * frameLength_;
        }
    }

    // The MP3 frames of the object just read whole: one after another from its first byte to
    // its last, each of the stream's rate, channels and length.
    Status CountMp3Frames() {
        const Mp3Framing& mp3 = std::get<Mp3Framing>(framing_);
        const Error unframed{"a media object is not whole MP3 frames of the stream"};
        CountedObject& object = count_.objects.back();
        std::size_t at = 0;
        std::size_t fragment = 0;
        while (at < objectBytes_.size()) {
            if (objectBytes_.size() - at < 4) {
                return unframed;
            }
            const auto header = ReadMp3FrameHeader(objectBytes_.data() + at);
            if (!header || header->sampleRate != mp3.sampleRate ||
                header->channels != mp3.channels || header->samples != mp3.frameLength) {
                return unframed;
            }
            if (static_cast<std::size_t>(header->bytes) > objectBytes_.size() - at) {
                // A frame cut short by the end of the recording: not counted, as what the
                // decoder makes of it is not known; nothing may follow it.
                mp3CutShort_ = true;
                return Ok();
            }
            while (fragment + 1 < fragments_.size() && fragments_[fragment + 1].offset <= at) {
                ++fragment;
            }
            const std::int64_t filePos =
                fragments_[fragment].filePos +
                static_cast<std::int64_t>(at - fragments_[fragment].offset);
            count_.superframes.push_back({count_.samples, 1, filePos, superframesCounted_++});
            count_.samples += frameLength_;
            ++object.superframeCount;
            at += static_cast<std::size_t>(header->bytes);
        }
        return Ok();
    }

    // Objects let go of at a time, and the last ones before the kept ones that are not: the
    // object that holds a kept place and the two before it, which a seek may land on (with the
    // others that start in the data packet of the first of them).
    static constexpr std::size_t kLetGoBatch = 1024;
    static constexpr std::size_t kKeptBefore = 4;

    int stream_;
    AsfFraming framing_;
    int frameLength_;
    std::int64_t prerollMs_;
    CountKept kept_;
    AsfCount count_;
    std::size_t headSize_ = 0;  // the objects kept at the front
    std::int64_t headEnd_ = 0;  // the head's objects start before this sample
    std::int64_t objectsCounted_ = 0;
    std::int64_t superframesCounted_ = 0;
    bool inObject_ = false;
    std::uint32_t number_ = 0;
    std::uint32_t objectSize_ = 0;
    std::uint32_t received_ = 0;
    // MP3: the object being read, whole, and where its fragments lie in the file.
    std::vector<std::uint8_t> objectBytes_;
    std::vector<Fragment> fragments_;
    bool mp3CutShort_ = false;  // the last object ended in a frame cut short
};

// One data packet, each of its payloads handed to the counter; the reason when it does not parse
// or its payloads do not follow.
Status ReadPacket(const std::uint8_t* packet, std::size_t packetSize, std::int64_t packetPos,
                  Counter& counter) {
    const Error unparsed{"a data packet does not parse"};
    Reader r(packet, packetSize);
    std::uint64_t flags = r.Le(1);
    if (flags & 0x80) {
        // Error correction data: its length in the low bits, no other length type allowed.
        if (flags & 0x60) {
            return unparsed;
        }
        r.Skip(flags & 0x0F);
        flags = r.Le(1);
    }
    const std::uint64_t properties = r.Le(1);
    if (!r.Ok() || ((properties >> 6) & 3) != 1) {
        return unparsed;  // the stream number is always one byte
    }
    std::uint64_t packetLength = r.Typed(static_cast<unsigned>(flags >> 5));
    r.Typed(static_cast<unsigned>(flags >> 1));  // sequence
    const std::uint64_t padding = r.Typed(static_cast<unsigned>(flags >> 3));
    r.Skip(6);  // send time and duration
    if (((flags >> 5) & 3) == 0) {
        packetLength = packetSize;
    }
    if (!r.Ok() || packetLength > packetSize || padding > packetLength) {
        return unparsed;
    }
    const bool multiple = (flags & 1) != 0;
    std::uint64_t payloads = 1;
    unsigned lengthType = 0;
    if (multiple) {
        const std::uint64_t payloadFlags = r.Le(1);
        payloads = payloadFlags & 0x3F;
        lengthType = static_cast<unsigned>(payloadFlags >> 6);
        if (payloads == 0 || lengthType == 0) {
            return unparsed;
        }
    }
    const std::size_t end = static_cast<std::size_t>(packetLength - padding);
    for (std::uint64_t i = 0; i < payloads; ++i) {
        const int stream = static_cast<int>(r.Le(1) & 0x7F);
        const std::uint64_t number = r.Typed(static_cast<unsigned>(properties >> 4));
        const std::uint64_t offset = r.Typed(static_cast<unsigned>(properties >> 2));
        const std::uint64_t replicated = r.Typed(static_cast<unsigned>(properties));
        if (!r.Ok() || (replicated < 8 && (replicated != 1 || counter.Counts(stream)))) {
            // Compressed payloads (replicated data of one byte) are only passed over, and only
            // those of other streams; objects without their size are not counted.
            return unparsed;
        }
        const bool compressed = replicated == 1;
        const std::uint64_t objectSize = compressed ? 0 : r.Le(4);
        const std::uint64_t presentation = compressed ? 0 : r.Le(4);
        r.Skip(static_cast<std::size_t>(compressed ? 1 : replicated - 8));
        std::uint64_t length = 0;
        if (multiple) {
            length = r.Typed(lengthType);
        } else {
            length = r.Pos() <= end ? end - r.Pos() : ~std::uint64_t{0};
        }
        if (!r.Ok() || r.Pos() > end || length > end - r.Pos() || length == 0) {
            return unparsed;
        }
        const std::uint8_t* data = r.Here();
        r.Skip(static_cast<std::size_t>(length));
        if (compressed) {
            continue;
        }
        Status taken = counter.Payload(
            stream, static_cast<std::uint32_t>(number & 0xFF), static_cast<std::uint32_t>(offset),
            static_cast<std::uint32_t>(objectSize), static_cast<std::int64_t>(presentation), data,
            static_cast<std::size_t>(length), packetPos, packetPos + (data - packet));
        if (!taken) {
            return taken;
        }
    }
    return Ok();
}

// Reads `size` bytes at `at` whole; the reason when they cannot be had.
Status ReadAt(int fd, std::uint8_t* to, std::size_t size, std::size_t at) {
    while (size > 0) {
        const ssize_t n = ::pread(fd, to, size, static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return Error{"the file cannot be read"};
        }
        to += n;
        at += static_cast<std::size_t>(n);
        size -= static_cast<std::size_t>(n);
    }
    return Ok();
}

}  // namespace

int WmaSuperframeFrames(std::uint8_t firstByte, bool firstOfStream, const WmaFraming& framing) {
    // The decoder gives nothing of the stream's first superframe without the reservoir, and
    // three frames less than its header states with it (the frame it has no start of, the one
    // that runs on into the next superframe, and the one it holds back to overlap); every later
    // one gives what its header states, or one frame.
    if (!framing.bitReservoir) {
        return firstOfStream ? 0 : 1;
    }
    return std::max((firstByte & 0x0F) - (firstOfStream ? 3 : 0), 0);
}

int WmaFrameLength(int version, int rate) {
    if (rate <= 16000) {
        return 512;
    }
    if (rate <= 22050 || (rate <= 32000 && version == 1)) {
        return 1024;
    }
    return 2048;
}

std::optional<bool> WmaUsesBitReservoir(int version, const std::uint8_t* extra, std::size_t size) {
    // The decoder's flags: a word 2 bytes in for v1, 4 bytes in for v2; 0x0002 is the reservoir.
    const std::size_t at = version == 1 ? 2 : 4;
    if (!extra || size < at + 2) {
        return std::nullopt;
    }
    return (extra[at] & 0x02) != 0;
}

int FrameLengthOf(const AsfFraming& framing) {
    if (const auto* wma = std::get_if<WmaFraming>(&framing)) {
        return wma->frameLength;
    }
    return std::get<Mp3Framing>(framing).frameLength;
}

std::optional<Mp3FrameHeader> ReadMp3FrameHeader(const std::uint8_t* h) {
    // Bit rates in kbit/s by index, for MPEG-1 and for MPEG-2 and 2.5; rates by index for MPEG-1
    // (halved for MPEG-2, quartered for 2.5).
    static constexpr int kMpeg1Rates[15] = {0,   32,  40,  48,  56,  64,  80, 96,
                                            112, 128, 160, 192, 224, 256, 320};
    static constexpr int kMpeg2Rates[15] = {0,  8,  16, 24,  32,  40,  48, 56,
                                            64, 80, 96, 112, 128, 144, 160};
    static constexpr int kSampleRates[3] = {44100, 48000, 32000};
    if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0) {
        return std::nullopt;
    }
    const int version = (h[1] >> 3) & 3;  // 0: MPEG-2.5, 1: reserved, 2: MPEG-2, 3: MPEG-1
    const int layer = (h[1] >> 1) & 3;    // 1: layer III
    const int bitRateIndex = h[2] >> 4;
    const int rateIndex = (h[2] >> 2) & 3;
    if (version == 1 || layer != 1 || bitRateIndex == 0 || bitRateIndex == 15 || rateIndex == 3) {
        return std::nullopt;
    }
    const bool mpeg1 = version == 3;
    Mp3FrameHeader header;
    header.sampleRate = kSampleRates[rateIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
    header.samples = mpeg1 ? 1152 : 576;
    const int kbps = (mpeg1 ? kMpeg1Rates : kMpeg2Rates)[bitRateIndex];
    const int padding = (h[2] >> 1) & 1;
    header.bytes = (mpeg1 ? 144000 : 72000) * kbps / header.sampleRate + padding;
    header.channels = (h[3] >> 6) == 3 ? 1 : 2;
    return header;
}

namespace {

// Whether the framing gives its frames a size and a length.
bool HasSize(const AsfFraming& framing) {
    if (const auto* wma = std::get_if<WmaFraming>(&framing); wma && wma->blockAlign == 0) {
        return false;
    }
    return FrameLengthOf(framing) > 0;
}

}  // namespace

Result<AsfCount> CountAsfStreamOfFile(int fd, int streamNumber, const AsfFraming& framing,
                                      std::int64_t untilSample, CountKept kept,
                                      const std::atomic<bool>* stop) {
    constexpr std::size_t kLargestHeader = 64 << 20;
    // Read in pieces that stay in the processor's cache while they are parsed: the kernel's copy
    // of the file is most of the count's time.
    constexpr std::size_t kChunk = 256 << 10;
    const Error unreadable{"the file cannot be read"};
    struct stat st {};
    std::uint8_t start[30];
    if (!HasSize(framing)) {
        return Error{"its superframes have no size"};
    }
    if (::fstat(fd, &st) != 0 || st.st_size < 30) {
        return unreadable;
    }
    if (Status read = ReadAt(fd, start, sizeof start, 0); !read) {
        return read.error();
    }
    const auto fileSize = static_cast<std::size_t>(st.st_size);
    // The header and the data object's own header, then the packets a chunk at a time.
    std::uint64_t headerSize = 0;
    for (int i = 0; i < 8; ++i) {
        headerSize |= static_cast<std::uint64_t>(start[16 + i]) << (8 * i);
    }
    if (headerSize < 30 || headerSize > kLargestHeader || headerSize + kDataHeaderSize > fileSize) {
        return Error{"its header does not parse"};
    }
    std::vector<std::uint8_t> header(static_cast<std::size_t>(headerSize) + kDataHeaderSize);
    if (Status read = ReadAt(fd, header.data(), header.size(), 0); !read) {
        return read.error();
    }
    const Result<Layout> layout = ReadLayout(header.data(), header.size(), fileSize);
    if (!layout) {
        return layout.error();
    }
    Counter counter(streamNumber, framing, layout->prerollMs, kept);
    counter.Reserve(untilSample, layout->dataEnd - layout->dataStart);
    const std::size_t packet = layout->packetSize;
    std::vector<std::uint8_t> chunk(std::max<std::size_t>(1, kChunk / packet) * packet);
    for (std::size_t at = layout->dataStart;
         at + packet <= layout->dataEnd && !counter.Done(untilSample);) {
        if (stop && stop->load(std::memory_order_relaxed)) {
            return Error{"the count was stopped"};
        }
        const std::size_t n = std::min(chunk.size(), (layout->dataEnd - at) / packet * packet);
        if (Status read = ReadAt(fd, chunk.data(), n, at); !read) {
            return read.error();
        }
        for (std::size_t off = 0; off < n && !counter.Done(untilSample); off += packet) {
            Status taken = ReadPacket(chunk.data() + off, packet,
                                      static_cast<std::int64_t>(at + off), counter);
            if (!taken) {
                return taken.error();
            }
        }
        at += n;
    }
    if (!counter.Done(untilSample)) {
        if (Status finished = counter.Finish(); !finished) {
            return finished.error();
        }
    }
    return counter.Take();
}

}  // namespace kestrova
