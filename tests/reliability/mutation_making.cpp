// SPDX-License-Identifier: GPL-2.0-or-later
// Damaged copies of seed files, and the marks they are converted with.
#include "mutation_making.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "bad_corpus.h"
#include "support/wav_checks.h"

namespace kestrova::test::mutation {
namespace {

// Copies are kept below this size however often chunks are doubled.
constexpr std::size_t kMaxMutantSize = 4 << 20;

struct Span {
    std::size_t at = 0;
    std::size_t size = 0;
};

std::uint64_t Le64At(const Bytes& b, std::size_t at) {
    return static_cast<std::uint64_t>(Le32At(b, at + 4)) << 32 | Le32At(b, at);
}

// The objects inside an ASF header, the data object's own header and its packets.
std::vector<Span> AsfSpans(const Bytes& bytes, const AsfLayout& layout) {
    std::vector<Span> spans;
    for (std::size_t at = 30; at + 24 <= layout.headerSize;) {
        const std::uint64_t size = Le64At(bytes, at + 16);
        if (size < 24 || size > layout.headerSize - at) {
            break;
        }
        spans.push_back({at, static_cast<std::size_t>(size)});
        at += static_cast<std::size_t>(size);
    }
    if (layout.dataStart <= bytes.size()) {
        spans.push_back({layout.headerSize, layout.dataStart - layout.headerSize});
    }
    for (std::size_t at = layout.dataStart; at < bytes.size() && layout.packetSize >= 16;
         at += layout.packetSize) {
        spans.push_back({at, std::min(layout.packetSize, bytes.size() - at)});
    }
    return spans;
}

// The chunks of a RIFF file after its first 12 bytes.
std::vector<Span> RiffSpans(const Bytes& bytes) {
    std::vector<Span> spans;
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::size_t size =
            std::min<std::size_t>(Le32At(bytes, at + 4), bytes.size() - at - 8);
        spans.push_back({at, 8 + size});
        at += 8 + size + (size & 1);
    }
    return spans;
}

// The metadata blocks of a FLAC file, then its frames as one span.
std::vector<Span> FlacSpans(const Bytes& bytes) {
    std::vector<Span> spans;
    std::size_t at = 4;
    while (at + 4 <= bytes.size()) {
        const std::size_t size = static_cast<std::size_t>(bytes[at + 1]) << 16 |
                                 static_cast<std::size_t>(bytes[at + 2]) << 8 | bytes[at + 3];
        const bool last = (bytes[at] & 0x80) != 0;
        spans.push_back({at, std::min(4 + size, bytes.size() - at)});
        at += 4 + size;
        if (last) {
            break;
        }
    }
    if (at < bytes.size()) {
        spans.push_back({at, bytes.size() - at});
    }
    return spans;
}

}  // namespace

bool StartsWith(const Bytes& bytes, const char* text) {
    const std::size_t n = std::strlen(text);
    return bytes.size() >= n && std::equal(text, text + n, bytes.begin());
}

namespace {

// The file's chunks as its format lays them out; a few random spans for other formats.
std::vector<Span> ChunksOf(const Bytes& bytes, Random& random) {
    std::vector<Span> spans;
    if (const auto layout = ReadAsfLayout(bytes)) {
        spans = AsfSpans(bytes, *layout);
    } else if (StartsWith(bytes, "RIFF")) {
        spans = RiffSpans(bytes);
    } else if (StartsWith(bytes, "fLaC")) {
        spans = FlacSpans(bytes);
    }
    if (spans.empty() && bytes.size() >= 2) {
        for (int i = 0; i < 4; ++i) {
            const std::size_t at = random.Below(bytes.size() - 1);
            spans.push_back({at, 1 + random.Below(std::min<std::size_t>(4096, bytes.size() - at))});
        }
    }
    return spans;
}

void FlipBytes(Bytes& bytes, Random& random, std::string& note) {
    const std::size_t count = 1 + random.Below(random.OneIn(2) ? 2 : 12);
    for (std::size_t i = 0; i < count; ++i) {
        bytes[random.Below(bytes.size())] ^= static_cast<std::uint8_t>(1 + random.Below(255));
    }
    note += "flip " + std::to_string(count) + "; ";
}

void SetRun(Bytes& bytes, Random& random, std::string& note) {
    const std::uint8_t value = random.OneIn(2) ? 0x00 : 0xFF;
    const std::size_t at = random.Below(bytes.size());
    const std::size_t longest =
        std::max<std::size_t>(1, std::min<std::size_t>(bytes.size() - at, 64 + bytes.size() / 8));
    const std::size_t size =
        1 + random.Below(random.OneIn(2) ? std::min<std::size_t>(8, longest) : longest);
    std::fill_n(bytes.begin() + static_cast<long>(at), std::min(size, bytes.size() - at), value);
    note += "run " + std::to_string(size) + "x" + (value ? "ff" : "00") + "@" + std::to_string(at) +
            "; ";
}

void Truncate(Bytes& bytes, Random& random, std::string& note) {
    bytes.resize(random.Below(bytes.size()));
    note += "cut to " + std::to_string(bytes.size()) + "; ";
}

void DuplicateChunk(Bytes& bytes, Random& random, std::string& note) {
    const auto spans = ChunksOf(bytes, random);
    if (spans.empty()) {
        return;
    }
    const Span span = spans[random.Below(spans.size())];
    if (bytes.size() + span.size > kMaxMutantSize) {
        return;
    }
    // Right after itself, or in front of another chunk.
    const std::size_t to =
        random.OneIn(2) ? span.at + span.size : spans[random.Below(spans.size())].at;
    const Bytes copy(bytes.begin() + static_cast<long>(span.at),
                     bytes.begin() + static_cast<long>(span.at + span.size));
    bytes.insert(bytes.begin() + static_cast<long>(to), copy.begin(), copy.end());
    note += "double " + std::to_string(span.size) + "@" + std::to_string(span.at) + " to " +
            std::to_string(to) + "; ";
}

void RemoveChunk(Bytes& bytes, Random& random, std::string& note) {
    const auto spans = ChunksOf(bytes, random);
    if (spans.empty()) {
        return;
    }
    const Span span = spans[random.Below(spans.size())];
    bytes.erase(bytes.begin() + static_cast<long>(span.at),
                bytes.begin() + static_cast<long>(span.at + span.size));
    note += "remove " + std::to_string(span.size) + "@" + std::to_string(span.at) + "; ";
}

// The data packets of an ASF file: their first byte and their size; none for other files.
std::vector<Span> AsfDataPackets(const Bytes& bytes) {
    std::vector<Span> packets;
    const auto layout = ReadAsfLayout(bytes);
    if (!layout || layout->packetSize < 16) {
        return packets;
    }
    for (std::size_t at = layout->dataStart; at + layout->packetSize <= bytes.size();
         at += layout->packetSize) {
        packets.push_back({at, layout->packetSize});
    }
    return packets;
}

// One to three whole data packets of an ASF file taken out, as a lost packet leaves it.
void DropAsfPackets(Bytes& bytes, Random& random, std::string& note) {
    const auto packets = AsfDataPackets(bytes);
    if (packets.size() < 2) {
        return;
    }
    const Span first = packets[random.Below(packets.size())];
    const std::size_t count =
        std::min<std::size_t>(1 + random.Below(3), (bytes.size() - first.at) / first.size);
    bytes.erase(bytes.begin() + static_cast<long>(first.at),
                bytes.begin() + static_cast<long>(first.at + count * first.size));
    note += "drop " + std::to_string(count) + " packets@" + std::to_string(first.at) + "; ";
}

// A data packet of an ASF file sent twice: right after itself or a few packets later.
void RepeatAsfPacket(Bytes& bytes, Random& random, std::string& note) {
    const auto packets = AsfDataPackets(bytes);
    if (packets.size() < 2 || bytes.size() + packets[0].size > kMaxMutantSize) {
        return;
    }
    const std::size_t from = random.Below(packets.size());
    const std::size_t to = std::min(packets.size(), from + 1 + random.Below(4));
    const Bytes copy(bytes.begin() + static_cast<long>(packets[from].at),
                     bytes.begin() + static_cast<long>(packets[from].at + packets[from].size));
    const std::size_t at = to < packets.size() ? packets[to].at : bytes.size();
    bytes.insert(bytes.begin() + static_cast<long>(at), copy.begin(), copy.end());
    note +=
        "repeat packet@" + std::to_string(packets[from].at) + " at " + std::to_string(at) + "; ";
}

// Two data packets of an ASF file, near each other, swapped.
void SwapAsfPackets(Bytes& bytes, Random& random, std::string& note) {
    const auto packets = AsfDataPackets(bytes);
    if (packets.size() < 2) {
        return;
    }
    const std::size_t a = random.Below(packets.size() - 1);
    const std::size_t b = std::min(packets.size() - 1, a + 1 + random.Below(3));
    std::swap_ranges(bytes.begin() + static_cast<long>(packets[a].at),
                     bytes.begin() + static_cast<long>(packets[a].at + packets[a].size),
                     bytes.begin() + static_cast<long>(packets[b].at));
    note += "swap packets@" + std::to_string(packets[a].at) + "," + std::to_string(packets[b].at) +
            "; ";
}

using Mutation = void (*)(Bytes& bytes, Random& random, std::string& note);

// Each mutation as often as it stands here. A cut comes seldom, as it leaves little for the
// others. Lost, repeated and swapped data packets test that a range is still placed by the
// sound, not by the packets' times.
constexpr Mutation kMutations[] = {
    FlipBytes,      FlipBytes,       FlipBytes,      SetRun,      SetRun,
    Truncate,       DuplicateChunk,  DuplicateChunk, RemoveChunk, DropAsfPackets,
    DropAsfPackets, RepeatAsfPacket, SwapAsfPackets,
};

}  // namespace

// One to three mutations of the seed, one in half the copies: a file damaged in many places
// is mostly refused at the door, and the copies that convert are the ones that test the most.
Bytes Mutate(Bytes bytes, Random& random, std::string& note) {
    const std::size_t steps = random.OneIn(2) ? 1 : 2 + random.Below(2);
    for (std::size_t i = 0; i < steps && !bytes.empty(); ++i) {
        kMutations[random.Below(std::size(kMutations))](bytes, random, note);
    }
    return bytes;
}

std::string TimeText(std::int64_t ms, Random& random) {
    char text[64];
    if (random.OneIn(2)) {
        std::snprintf(text, sizeof text, "%" PRId64 ".%03" PRId64, ms / 1000, ms % 1000);
    } else {
        const std::int64_t s = ms / 1000;
        std::snprintf(text, sizeof text, "%02" PRId64 ":%02" PRId64 ":%02" PRId64 ".%03" PRId64,
                      s / 3600, s / 60 % 60, s % 60, ms % 1000);
    }
    return text;
}

namespace {

// Times the tool takes: at most 100 years (a larger time is a usage error, whatever a damaged
// file claims of its duration).
constexpr std::int64_t kLongestTimeMs = 100LL * 365 * 24 * 3600 * 1000;

// A time within, at or beyond `durationMs`.
std::int64_t PickTime(std::int64_t durationMs, Random& random) {
    const auto d = static_cast<std::size_t>(std::max<std::int64_t>(durationMs, 1));
    switch (random.Below(6)) {
        case 0:
            return 0;
        case 1:
            return std::min(durationMs, kLongestTimeMs);
        case 2:
            return std::min(durationMs + 1 + static_cast<std::int64_t>(random.Below(5000)),
                            kLongestTimeMs);
        default:
            return std::min(static_cast<std::int64_t>(random.Below(d)), kLongestTimeMs);
    }
}

}  // namespace

// A start only, an end only or both, within and beyond the probed duration (a start at or past
// it included). Both given are in order: a start at or after the end is a refusal of the
// arguments, not of the file.
Marks PickMarks(std::optional<std::int64_t> durationMs, Random& random) {
    Marks marks;
    // An unknown duration: times around that of the seeds.
    const std::int64_t d = durationMs.value_or(3000);
    switch (random.Below(3)) {
        case 0:
            marks.startMs = PickTime(d, random);
            break;
        case 1:
            marks.endMs = 1 + PickTime(d, random);
            break;
        default:
            marks.startMs = PickTime(d, random);
            marks.endMs = random.OneIn(8) ? *marks.startMs + 1
                                          : std::max(*marks.startMs + 1, PickTime(d, random));
            break;
    }
    return marks;
}

}  // namespace kestrova::test::mutation
