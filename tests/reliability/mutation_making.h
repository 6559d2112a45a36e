// SPDX-License-Identifier: GPL-2.0-or-later
// Making the mutants of a mutation run: damaged copies of seed files (bytes flipped, runs set to
// 0x00 or 0xFF, cuts, chunks doubled or taken out, the chunks found as the file's format lays
// them out; ASF data packets lost, repeated or swapped) and the start and end marks they are
// converted with. Everything is drawn from one
// seeded generator, so a mutant is the same on every run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrova::test::mutation {

using Bytes = std::vector<std::uint8_t>;

// splitmix64: the same numbers from the same seed on every system and library.
class Random {
  public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // A number in [0, n); 0 when n is 0.
    std::size_t Below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(Next() % n); }
    bool OneIn(std::size_t n) { return Below(n) == 0; }

  private:
    std::uint64_t state_;
};

// One to three mutations of `bytes`, each described in `note`.
Bytes Mutate(Bytes bytes, Random& random, std::string& note);

// Start and end marks in milliseconds, as given on the command line.
struct Marks {
    std::optional<std::int64_t> startMs;
    std::optional<std::int64_t> endMs;
    bool Any() const { return startMs || endMs; }
};

// A start only, an end only or both, within and beyond the probed duration (nullopt when none
// was found). Both given are in order.
Marks PickMarks(std::optional<std::int64_t> durationMs, Random& random);

// A time as the command line takes it: seconds with milliseconds, or HH:MM:SS.mmm.
std::string TimeText(std::int64_t ms, Random& random);

bool StartsWith(const Bytes& bytes, const char* text);

}  // namespace kestrova::test::mutation
