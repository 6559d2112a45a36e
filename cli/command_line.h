// SPDX-License-Identifier: GPL-2.0-or-later
// What kestrova-convert is asked to do, read from its arguments.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/shown_text.h"  // Shown, QuotedName
#include "convert/media_time.h"
#include "convert/output_choice.h"
#include "convert/time_text.h"  // ParseTimeText, the tool's reader of --start and --end

namespace kestrova {

// The most worker threads --jobs takes.
inline constexpr unsigned kMaxJobs = 256;

struct ConvertRequest {
    // One file: INPUT OUTPUT.
    std::string input;
    std::string output;
    std::optional<MediaTime> start;
    std::optional<MediaTime> end;
    // Many files: -o OUTDIR INPUT...; set when -o was given.
    std::optional<std::string> outputFolder;
    std::vector<std::string> inputs;
    unsigned jobs = 0;  // worker threads; 0 for one per core
    bool recursive = false;
    bool force = false;
    // --rate, --bits, --channels, --dither, --no-tags: the outputs' format.
    OutputChoice choice;
    bool help = false;
    bool version = false;
};

struct ParseOutcome {
    std::optional<ConvertRequest> request;
    std::string error;  // one line, set when request is empty
};

ParseOutcome ParseCommandLine(const std::vector<std::string>& args);

// A count of worker threads as --jobs takes it: 1 to kMaxJobs in decimal digits.
std::optional<unsigned> ParseJobCount(std::string_view text);

std::string UsageText();

}  // namespace kestrova
