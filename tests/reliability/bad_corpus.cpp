// SPDX-License-Identifier: GPL-2.0-or-later
#include "bad_corpus.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <random>

#include "support/fixtures.h"

namespace kestrova::test {
namespace {

namespace fs = std::filesystem;

// The GUIDs of the ASF header object and of its file properties object, as stored.
constexpr std::array<std::uint8_t, 16> kHeaderObject = {
    0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11, 0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
constexpr std::array<std::uint8_t, 16> kFileProperties = {
    0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11, 0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
// The data object's own header: GUID, size, file id, packet count, reserved.
constexpr std::size_t kDataObjectHeader = 16 + 8 + 16 + 8 + 2;
// Offset of the minimum packet size inside the file properties object.
constexpr std::size_t kMinPacketSizeOffset = 92;

// Folds in the highest byte first, so the byte at `at` ends up lowest: 1E 00 00 00 00 00 00 00
// gives 30. The caller must see to it that eight bytes are there.
std::uint64_t Le64(const std::vector<std::uint8_t>& b, std::size_t at) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) {
        v = v << 8 | b[at + static_cast<std::size_t>(i)];
    }
    return v;
}

std::uint32_t Le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint32_t>(Le64(b, at) & 0xFFFFFFFFu);
}

bool GuidAt(const std::vector<std::uint8_t>& b, std::size_t at,
            const std::array<std::uint8_t, 16>& guid) {
    // The bounds test comes first and short-circuits, so a GUID that would run past the end
    // compares as false without being read.
    return at + guid.size() <= b.size() &&
           std::equal(guid.begin(), guid.end(), b.begin() + static_cast<long>(at));
}

// The stream closes when the function returns, so the bytes have left its buffer before a caller
// uses the path. Size 0 still creates the file, empty.
void WriteBytes(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void WriteText(const std::string& path, const std::string& text) {
    WriteBytes(path, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// A copy with `count` bytes in [from, to) changed to other values.
std::vector<std::uint8_t> Flipped(std::vector<std::uint8_t> bytes, std::size_t from, std::size_t to,
                                  int count, std::mt19937& random) {
    // An empty range must return here: the distribution below needs from <= to - 1, and to - 1
    // would wrap for to = 0.
    if (to <= from) {
        return bytes;
    }
    std::uniform_int_distribution<std::size_t> where(from, to - 1);
    // The mask is never 0, so each XOR really alters its byte. Positions are drawn independently
    // and may repeat, so `count` is the most bytes that can differ.
    std::uniform_int_distribution<int> mask(1, 255);
    for (int i = 0; i < count; ++i) {
        bytes[where(random)] ^= static_cast<std::uint8_t>(mask(random));
    }
    return bytes;
}

}  // namespace

std::optional<AsfLayout> ReadAsfLayout(const std::vector<std::uint8_t>& bytes) {
    // 30 bytes is the fixed start of the header object, ahead of the objects inside it; having
    // them also covers the size read at offset 16.
    if (bytes.size() < 30 || !GuidAt(bytes, 0, kHeaderObject)) {
        return std::nullopt;
    }
    AsfLayout layout;
    layout.headerSize = static_cast<std::size_t>(Le64(bytes, 16));
    // CutLengths subtracts 30 from this size, and Flipped indexes the file up to it, so both
    // limits matter later.
    if (layout.headerSize < 30 || layout.headerSize > bytes.size()) {
        return std::nullopt;
    }
    // Not checked against the file's length: a header of 5000 bytes gives 5050 even if the file
    // ends sooner. CutLengths drops what lies beyond the end.
    layout.dataStart = layout.headerSize + kDataObjectHeader;
    // Searches byte by byte instead of hopping from object to object, so it needs no object sizes.
    // The sum stays on the left because subtracting 96 from a shorter header would wrap.
    for (std::size_t at = 30; at + kMinPacketSizeOffset + 4 <= layout.headerSize; ++at) {
        if (GuidAt(bytes, at, kFileProperties)) {
            layout.packetSize = Le32(bytes, at + kMinPacketSizeOffset);
            break;
        }
    }
    // Still zero when no file properties object was found, and also when one stores zero; either
    // way there is no packet to place cuts around.
    if (layout.packetSize == 0) {
        return std::nullopt;
    }
    return layout;
}

std::vector<std::size_t> CutLengths(const AsfLayout& layout, std::size_t size) {
    const std::size_t h = layout.headerSize;
    const std::size_t d = layout.dataStart;
    const std::size_t p = layout.packetSize;
    // Inside the header: its first fields byte by byte, then spread over the objects.
    std::vector<std::size_t> cuts = {1, 16, 24, 30, 31, 54};
    // Six evenly spaced points: a header of 730 bytes gives 130, 230 and so on up to 630.
    for (int i = 1; i < 7; ++i) {
        cuts.push_back(30 + (h - 30) * static_cast<std::size_t>(i) / 7);
    }
    // The header's end, the data object's header, and the first packet.
    for (std::size_t at :
         {h - 1, h, h + 24, d - 1, d, d + 1, d + p / 2, d + p - 1, d + p, d + p + 1}) {
        cuts.push_back(at);
    }
    // The middle of the stream, and one byte short of the end.
    for (int i = 1; i < 6; ++i) {
        // For 6000 bytes these are 1007, 2007, 3007, 4007 and 5007.
        cuts.push_back(size * static_cast<std::size_t>(i) / 6 + 7);
    }
    cuts.push_back(size - 1);
    // The points above are computed without regard to the file's length, so in a short file some
    // fall at or past its end; such a cut would shorten nothing.
    cuts.erase(std::remove_if(cuts.begin(), cuts.end(),
                              [&](std::size_t c) { return c == 0 || c >= size; }),
               cuts.end());
    std::sort(cuts.begin(), cuts.end());
    // unique drops only neighbouring equals, hence the sort before it. Repeats do occur: with a
    // packet size of 1, d, d + p / 2 and d + p - 1 coincide.
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    return cuts;
}

std::vector<BadInput> DamagedCopies(const std::string& source, const std::string& folder,
                                    const std::string& tag, unsigned seed, int flips) {
    const auto bytes = ReadFile(source);
    const auto layout = ReadAsfLayout(bytes);
    // A source that is not recognised as ASF adds nothing to the corpus and raises no error.
    if (!layout) {
        return {};
    }
    std::vector<BadInput> made;
    for (std::size_t cut : CutLengths(*layout, bytes.size())) {
        // The data object's header counts as header, and a cut right after the first packet still
        // counts as that packet. With dataStart 5050 and packetSize 1000, 5049 is "cut-header",
        // 6050 "cut-first-packet" and 6051 "cut-mid-stream".
        const char* where = cut < layout->dataStart                         ? "cut-header"
                            : cut <= layout->dataStart + layout->packetSize ? "cut-first-packet"
                                                                            : "cut-mid-stream";
        const std::string path = folder + "/" + tag + "-cut-" + std::to_string(cut) + ".wma";
        WriteBytes(path, bytes.data(), cut);
        made.push_back({where, path});
    }
    // One generator serves both loops below, so an extra draw or a changed order alters the copies
    // that follow. Another standard library may also turn the same seed into other bytes, as the
    // distributions are not fixed by the standard.
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> fewBytes(1, 4);
    for (int i = 0; i < flips; ++i) {
        const std::string path = folder + "/" + tag + "-flip-header-" + std::to_string(i) + ".wma";
        const auto changed = Flipped(bytes, 0, layout->headerSize, fewBytes(random), random);
        WriteBytes(path, changed.data(), changed.size());
        made.push_back({"flip-header", path});
    }
    for (int i = 0; i < flips; ++i) {
        const std::string path = folder + "/" + tag + "-flip-data-" + std::to_string(i) + ".wma";
        // Flips 2, 4, 6 or 8 times, against 1 to 4 in the header.
        const auto changed =
            Flipped(bytes, layout->dataStart, bytes.size(), 2 * fewBytes(random), random);
        WriteBytes(path, changed.data(), changed.size());
        made.push_back({"flip-data", path});
    }
    return made;
}

std::vector<BadInput> NotMediaFiles(const std::string& folder, unsigned seed) {
    std::vector<BadInput> made;
    // Records the entry first and returns the path, so that each call can sit inside the call that
    // creates the thing.
    const auto add = [&](const std::string& kind, const std::string& name) {
        made.push_back({kind, folder + "/" + name});
        return folder + "/" + name;
    };
    WriteText(add("empty", "empty.wma"), "");
    WriteText(add("text", "words.wma"), "These are words, not sound.\nA second line.\n");
    fs::create_directory(add("folder", "folder.wma"));
    ::mkfifo(add("fifo", "pipe.wma").c_str(), 0644);
    std::mt19937 random(seed);
    std::vector<std::uint8_t> noise(64 * 1024);
    for (auto& b : noise) {
        b = static_cast<std::uint8_t>(random());
    }
    WriteBytes(add("random-bytes", "random.wma"), noise.data(), noise.size());
    // A link may name a target that does not exist. create_symlink throws if the link's own name
    // is taken, so `folder` must not hold an earlier corpus.
    fs::create_symlink(folder + "/nowhere/gone.wma", add("dangling-link", "dangling.wma"));
    // Reading either device never reaches an end, so a reader that waits for end of file would not
    // finish.
    fs::create_symlink("/dev/zero", add("device", "zero.wma"));
    fs::create_symlink("/dev/urandom", add("device", "urandom.wma"));
    fs::copy_file(VideoWithoutSoundFixture(), add("no-audio-stream", "video-only.wmv"));
    return made;
}

std::vector<BadInput> MakeBadCorpus(const std::string& folder, unsigned seed, int flips) {
    std::vector<std::pair<std::string, std::string>> sources = {
        {"wma2", WmaFixture(2, 44100, 2, 3.0)},
        {"wma1", WmaFixture(1, 22050, 1, 2.0)},
        {"wmv", VideoWithWmaFixture()},
    };
    if (const auto real = RealMediaFolder()) {
        for (const char* name : {"as_wma92-48k-pro.wma", "mutagen_silence-3.wma",
                                 "as_wma92-voice.wma", "ms_CrystalFree.wma"}) {
            const std::string path = *real + "/" + name;
            // Each real file is optional by itself; one that is absent is skipped.
            if (fs::exists(path)) {
                sources.emplace_back(fs::path(name).stem().string(), path);
            }
        }
    }
    std::vector<BadInput> corpus;
    unsigned n = 0;
    for (const auto& [tag, source] : sources) {
        // Each source has its own seed: 7 gives 7, 8, 9 and onwards. The generated fixtures come
        // first, so their copies stay the same whether or not real files follow. Tags must differ,
        // or copies would overwrite each other.
        auto copies = DamagedCopies(source, folder, tag, seed + n++, flips);
        corpus.insert(corpus.end(), copies.begin(), copies.end());
    }
    auto others = NotMediaFiles(folder, seed);
    corpus.insert(corpus.end(), others.begin(), others.end());
    return corpus;
}

}  // namespace kestrova::test
