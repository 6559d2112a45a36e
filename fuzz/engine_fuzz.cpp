// SPDX-License-Identifier: GPL-2.0-or-later
// libFuzzer target: media files through the probe, the stream and the conversion job.
#include <cstdio>
#include <cstdlib>

#include "engine_input.h"

extern "C" {
#include <libavutil/log.h>
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    av_log_set_level(AV_LOG_QUIET);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string problem = kestrova::fuzz::RunEngineInput(data, size);
    if (!problem.empty()) {
        std::fprintf(stderr, "engine rule broken: %s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
