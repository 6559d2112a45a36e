// SPDX-License-Identifier: GPL-2.0-or-later
// Writes the bad input corpus into a folder, for runs by hand and as seeds of the engine fuzzer:
//   kestrova_make_bad_corpus FOLDER [SEED] [FLIPS]
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>

#include "bad_corpus.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: %s FOLDER [SEED] [FLIPS]\n", argv[0]);
        return 2;
    }
    const unsigned seed = argc > 2 ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)) : 1;
    const int flips = argc > 3 ? std::atoi(argv[3]) : 8;
    try {
        std::filesystem::create_directories(argv[1]);
        const auto corpus = kestrova::test::MakeBadCorpus(argv[1], seed, flips);
        for (const auto& input : corpus) {
            std::printf("%s\t%s\n", input.kind.c_str(), input.path.c_str());
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
