// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/command_line.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

extern "C" {
#include <libavutil/parseutils.h>
}

namespace kestrova {
namespace {

// Largest count of seconds we accept: far beyond any media, far from MediaTime overflow.
constexpr std::int64_t kMaxSeconds = 100LL * 365 * 24 * 3600;
constexpr std::int64_t kUnitsPerMicrosecond = kUnitsPerSecond / 1'000'000;

}  // namespace

std::string Shown(std::string_view text) {
    std::string shown;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n') {
            shown += "\\n";
        } else if (c == '\t') {
            shown += "\\t";
        } else if (byte < 0x20 || byte == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", byte);
            shown += escape;
        } else {
            shown += c;
        }
    }
    return shown;
}

std::optional<MediaTime> ParseTimeText(std::string_view text) {
    // FFmpeg's reader of durations, as its tools take them; it wants a terminated string.
    const std::string terminated(text);
    std::int64_t microseconds = 0;
    if (terminated.size() != std::strlen(terminated.c_str()) ||
        av_parse_time(&microseconds, terminated.c_str(), 1) < 0 || microseconds < 0 ||
        microseconds > kMaxSeconds * 1'000'000) {
        return std::nullopt;
    }
    return microseconds * kUnitsPerMicrosecond;
}

ParseOutcome ParseCommandLine(const std::vector<std::string>& args) {
    ConvertRequest request;
    std::vector<std::string> positional;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--help" || arg == "-h") {
            request.help = true;
        } else if (arg == "--version") {
            request.version = true;
        } else if (arg == "--force" || arg == "-f") {
            request.force = true;
        } else if (arg == "--start" || arg == "--end") {
            if (i + 1 >= args.size()) {
                return {std::nullopt, arg + " needs a time"};
            }
            const std::string& value = args[++i];
            auto t = ParseTimeText(value);
            if (!t) {
                return {std::nullopt, "bad time '" + Shown(value) + "' for " + arg +
                                          " (use seconds or [HH:]MM:SS[.fff])"};
            }
            (arg == "--start" ? request.start : request.end) = *t;
        } else {
            return {std::nullopt, "unknown option '" + Shown(arg) + "'"};
        }
    }
    if (request.help || request.version) {
        return {request, {}};
    }
    if (positional.size() != 2) {
        return {std::nullopt, "expected an input file and an output file"};
    }
    request.input = positional[0];
    request.output = positional[1];
    if (request.input.empty()) {
        return {std::nullopt, "the input name is empty"};
    }
    if (request.output.empty()) {
        return {std::nullopt, "the output name is empty"};
    }
    if (request.start && request.end && *request.start >= *request.end) {
        return {std::nullopt, "the start time must be before the end time"};
    }
    return {request, {}};
}

std::string UsageText() {
    return "Usage: kestrova-convert INPUT OUTPUT.wav [--start TIME] [--end TIME] [--force]\n"
           "Writes the sound of INPUT, or of the range from --start to --end, to a PCM WAV "
           "file.\n"
           "\n"
           "  --start TIME   where the output begins (default: the beginning)\n"
           "  --end TIME     where the output ends (default: the end of the sound)\n"
           "  --force, -f    replace OUTPUT if it exists\n"
           "  --help, -h     show this help\n"
           "  --version      show the version\n"
           "\n"
           "TIME is seconds (90, 90.5, 1500ms) or [HH:]MM:SS[.fff] (00:01:30.5).\n"
           "Ctrl-C (or SIGTERM, SIGHUP, SIGQUIT) stops the conversion and leaves a complete\n"
           "WAV file of the sound so far. OUTPUT is written under a hidden temporary name in\n"
           "its folder and appears only when complete.\n"
           "Exit status: 0 on success, 1 on a failed conversion (nothing is left when no\n"
           "sound was converted), 2 on a usage error, 128 + the signal's number when stopped\n"
           "by a signal (130 for Ctrl-C).\n";
}

}  // namespace kestrova
