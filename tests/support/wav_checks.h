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

// The PCM after the 44-byte header.
inline std::vector<std::uint8_t> WavData(const std::vector<std::uint8_t>& file) {
    if (file.size() < 44) {
        return {};
    }
    return {file.begin() + 44, file.end()};
}

// True when the header's sizes agree with the file's length.
inline bool HeaderMatchesLength(const std::vector<std::uint8_t>& file) {
    return file.size() >= 44 && Le32At(file, 40) == file.size() - 44 &&
           Le32At(file, 4) == file.size() - 8;
}

}  // namespace kestrova::test
