// SPDX-License-Identifier: GPL-2.0-or-later
// What the parts of the mutation run share: its settings and the mutants it makes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "mutation_making.h"

namespace kestrova::test::mutation {

// The run's settings, from its command line.
struct Options {
    std::string convert;
    std::string seeds;  // empty: short files the ffmpeg tool makes
    std::string work;
    std::string finds;
    std::uint64_t seed = 1;
    long first = 0;
    long count = 0;
    int timeoutSeconds = 60;
    bool verbose = false;  // a line for every mutant, not only the failing ones
};

// One damaged copy of a seed file and what it is converted with; the probed times only when
// it has marks.
struct Mutant {
    long index = 0;
    std::string seed;
    std::string path;
    std::string note;
    Marks marks;
    std::optional<std::int64_t> durationMs;
    std::optional<std::int64_t> firstSampleMs;
    std::optional<std::int64_t> firstSample;  // 100-ns units
};

}  // namespace kestrova::test::mutation
