// SPDX-License-Identifier: GPL-2.0-or-later
// Reading back what the job wrote.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fixtures.h"

namespace kestrova::test {

inline std::uint32_t Le32At(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
inline std::uint16_t Le16At(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

// Where the data chunk's bytes start (after its 8-byte header), found by walking the chunks; 0
// when there is none.
inline std::size_t DataStart(const std::vector<std::uint8_t>& file) {
    std::size_t at = 12;
    while (at + 8 <= file.size()) {
        if (file[at] == 'd' && file[at + 1] == 'a' && file[at + 2] == 't' && file[at + 3] == 'a') {
            return at + 8;
        }
        const std::uint32_t size = Le32At(file, at + 4);
        at += 8 + size + (size & 1);
    }
    return 0;
}

// True when the bytes from `at` to the end are a data chunk's pad byte (when `oddData`) and
// whole chunks, as the tags after the data are.
inline bool ChunksToTheEnd(const std::vector<std::uint8_t>& file, std::size_t at, bool oddData) {
    if (at == file.size()) {
        return true;
    }
    if (oddData) {
        if (file[at] != 0) {
            return false;
        }
        ++at;
    }
    while (at + 8 <= file.size()) {
        const std::uint32_t size = Le32At(file, at + 4);
        at += 8 + size + (size & 1);
    }
    return at == file.size();
}

// The end of the data: as its size says when whole chunks follow it, else the end of the file
// (a header never completed says 0).
inline std::size_t DataEnd(const std::vector<std::uint8_t>& file, std::size_t start) {
    const std::uint32_t size = Le32At(file, start - 4);
    const std::size_t end = start + size;
    if (size != 0 && end < file.size() && ChunksToTheEnd(file, end, (size & 1) != 0)) {
        return end;
    }
    return file.size();
}

// The PCM of the data chunk, without the chunks that may follow it.
inline std::vector<std::uint8_t> WavData(const std::vector<std::uint8_t>& file) {
    const std::size_t start = file.size() < 44 ? 0 : DataStart(file);
    if (start == 0) {
        return {};
    }
    return {file.begin() + static_cast<long>(start),
            file.begin() + static_cast<long>(DataEnd(file, start))};
}

// True when the header's sizes agree with the file's length: the data size with the data, and
// the RIFF size with the whole file, the chunks after the data included.
inline bool HeaderMatchesLength(const std::vector<std::uint8_t>& file) {
    if (file.size() < 44 || Le32At(file, 4) != file.size() - 8) {
        return false;
    }
    const std::size_t start = DataStart(file);
    if (start == 0) {
        return false;
    }
    const std::uint32_t size = Le32At(file, start - 4);
    return start + size <= file.size() && ChunksToTheEnd(file, start + size, (size & 1) != 0);
}

}  // namespace kestrova::test
