// SPDX-License-Identifier: GPL-2.0-or-later
#include <vector>

#include "cli/command_line.h"
#include "text_input.h"

namespace kestrova::fuzz {
namespace {

// The largest time the parser accepts: 100 years of seconds and a fraction below one second.
constexpr MediaTime kLatest = (100LL * 365 * 24 * 3600 + 1) * kUnitsPerSecond;

// Gives the broken rule in words, or an empty string. Text the parser refuses breaks none.
std::string CheckTime(const std::string& text) {
    const auto time = ParseTimeText(text);
    if (!time) {
        return {};
    }
    if (*time < 0 || *time >= kLatest) {
        return "time '" + text + "' read as " + std::to_string(*time);
    }
    // Whole seconds shown as a clock read back as the same seconds.
    const std::int32_t seconds = WholeSeconds(*time);
    if (seconds >= 0 && seconds / 3600 < 10'000'000) {
        const auto again = ParseTimeText(ClockText(seconds));
        // An empty `again` compares unequal to any time, so clock text that the parser refuses is
        // reported too.
        if (again != MediaTime{seconds} * kUnitsPerSecond) {
            return "clock text " + ClockText(seconds) + " does not read back";
        }
    }
    return {};
}

std::string CheckArguments(const std::vector<std::string>& args) {
    const ParseOutcome outcome = ParseCommandLine(args);
    if (!outcome.request) {
        // A refusal must carry a reason, and one without a line break.
        if (outcome.error.empty() || outcome.error.find('\n') != std::string::npos) {
            return "refusal without a one-line reason: '" + outcome.error + "'";
        }
        return {};
    }
    const ConvertRequest& r = *outcome.request;
    // Equal marks count as wrong too, since the range would be empty. A request for help or the
    // version is exempt from the order of its marks.
    if (r.start && r.end && !r.help && !r.version && *r.start >= *r.end) {
        return "accepted a start mark not before the end mark";
    }
    if ((r.start && *r.start < 0) || (r.end && *r.end < 0)) {
        return "accepted a negative time";
    }
    return {};
}

}  // namespace

std::string RunCommandLineText(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string problem = CheckTime(text);
    if (!problem.empty()) {
        return problem;
    }
    std::vector<std::string> args;
    std::size_t from = 0;
    // Runs one step past the last byte so that the last argument needs no NUL after it: "a\0b"
    // gives "a" and "b", and empty input gives one empty argument.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '\0') {
            args.push_back(text.substr(from, i - from));
            from = i + 1;
        }
    }
    return CheckArguments(args);
}

}  // namespace kestrova::fuzz
