// SPDX-License-Identifier: GPL-2.0-or-later
// The benchmarks' reading of their own memory.
#pragma once

#include <fstream>
#include <string>

namespace kestrova::bench {

// The process's resident memory in kB (its VmRSS); 0 when it cannot be read.
inline long ResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word) {
        if (word == "VmRSS:") {
            long kb = 0;
            status >> kb;
            return kb;
        }
    }
    return 0;
}

}  // namespace kestrova::bench
