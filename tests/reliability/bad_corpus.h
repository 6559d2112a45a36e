// SPDX-License-Identifier: GPL-2.0-or-later
// Bad input, made on the spot from good media files: cut short, with bytes flipped, and the
// things a file dialog or a command line can hand over that are no media files at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrova::test {

struct BadInput {
    std::string kind;  // what was done to it, one word: "cut-header", "flip-data", "fifo", ...
    std::string path;
};

// Where an ASF file's parts begin: the header object, the data object's packets, and the size
// of one packet.
struct AsfLayout {
    std::size_t headerSize = 0;
    std::size_t dataStart = 0;  // the first packet
    std::size_t packetSize = 0;
};

// The layout read from the start of an ASF file; nullopt when it is not one.
std::optional<AsfLayout> ReadAsfLayout(const std::vector<std::uint8_t>& bytes);

// Lengths to cut a file of `size` bytes to: many inside the header, around and inside the first
// packet, and in the middle of the stream. Sorted, each below `size`.
std::vector<std::size_t> CutLengths(const AsfLayout& layout, std::size_t size);

// Damaged copies of the ASF file `source`, written into `folder` under names starting with
// `tag`: cut at each of CutLengths, and `flips` copies each with a few bytes flipped in the
// header and in the packets. The same seed gives the same copies.
std::vector<BadInput> DamagedCopies(const std::string& source, const std::string& folder,
                                    const std::string& tag, unsigned seed, int flips);

// Things that are not media files, in `folder`: an empty file, words named .wma, a folder named
// .wma, a FIFO without a writer, random bytes, a dangling link, links to /dev/zero and
// /dev/urandom, and a video file without sound.
std::vector<BadInput> NotMediaFiles(const std::string& folder, unsigned seed);

// The whole corpus: damaged copies of the generated WMA and WMV fixtures, and of a few real
// files of other encoders (WMA Pro, Lossless and Voice) when the real media folder is there,
// and the things that are not media files.
std::vector<BadInput> MakeBadCorpus(const std::string& folder, unsigned seed, int flips);

}  // namespace kestrova::test
