// SPDX-License-Identifier: GPL-2.0-or-later
// libFuzzer target: outside text through the command line's parsing and the window's rules.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "text_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    for (const std::string& problem : {kestrova::fuzz::RunCommandLineText(data, size),
                                       kestrova::fuzz::RunWindowText(data, size)}) {
        if (!problem.empty()) {
            std::fprintf(stderr, "text rule broken: %s\n", problem.c_str());
            std::abort();
        }
    }
    return 0;
}
