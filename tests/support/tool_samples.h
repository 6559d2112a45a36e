// SPDX-License-Identifier: GPL-2.0-or-later
// The ffmpeg tool's conversion of a file as raw samples, and raw samples as numbers: the yardstick
// of the output format tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fixtures.h"

namespace kestrova::test {

// The ffmpeg tool's conversion of `source` with `options`, as raw samples of `raw` format
// ("s16le", "s24le", "s32le" or "f32le").
inline std::vector<std::uint8_t> ToolConversion(const std::string& source,
                                                const std::string& options,
                                                const std::string& raw) {
    std::string out;
    const std::string command =
        "ffmpeg -nostdin -v error -i " + ShellQuote(source) + " " + options + " -f " + raw + " -";
    EXPECT_EQ(0, RunCommand(command, &out)) << command;
    return {out.begin(), out.end()};
}

// Raw little-endian samples of `format` (as for ToolConversion) as numbers: integers in their own
// steps, floats as they are.
inline std::vector<double> RawSamples(const std::vector<std::uint8_t>& raw,
                                      const std::string& format) {
    std::vector<double> values;
    if (format == "f32le") {
        for (std::size_t i = 0; i + 4 <= raw.size(); i += 4) {
            float f;
            std::memcpy(&f, raw.data() + i, 4);
            values.push_back(f);
        }
        return values;
    }
    const std::size_t width = format == "s16le" ? 2 : format == "s24le" ? 3 : 4;
    for (std::size_t i = 0; i + width <= raw.size(); i += width) {
        std::uint32_t word = 0;
        for (std::size_t b = 0; b < width; ++b) {
            word |= static_cast<std::uint32_t>(raw[i + b]) << (8 * b);
        }
        word <<= 8 * (4 - width);
        values.push_back(static_cast<double>(static_cast<std::int32_t>(word) >> (8 * (4 - width))));
    }
    return values;
}

// How far two runs of samples lie apart, over the length they share: the largest difference and
// the root mean square, in the samples' own steps.
struct SampleDifference {
    double worst = 0;
    double rms = 0;
};

inline SampleDifference DifferenceOf(const std::vector<double>& a, const std::vector<double>& b) {
    SampleDifference difference;
    double squares = 0;
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        difference.worst = std::max(difference.worst, std::fabs(a[i] - b[i]));
        squares += (a[i] - b[i]) * (a[i] - b[i]);
    }
    difference.rms = n > 0 ? std::sqrt(squares / static_cast<double>(n)) : 0.0;
    return difference;
}

}  // namespace kestrova::test
