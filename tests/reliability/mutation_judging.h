// SPDX-License-Identifier: GPL-2.0-or-later
// Judging a mutant's conversion against the tool's rules: no crash, hang or sanitizer report; a
// refusal is one line naming a file; a written file is a whole WAV file and nothing else is left
// in its folder; a whole-file conversion holds at least the sound the ffmpeg tool decodes, a
// marked one no more than the marks span.
#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "mutation_child.h"
#include "mutation_run.h"

namespace kestrova::test::mutation {

struct Verdict {
    RunOutcome run;
    bool compared = false;  // held against the ffmpeg tool's decode
    bool sliced = false;    // a range held against the whole conversion
    std::vector<std::pair<std::string, std::string>> finds;  // kind, what
    void Find(const std::string& kind, const std::string& what) { finds.emplace_back(kind, what); }
};

// The way the tool ended: its status, signal or hang, and its standard error.
void JudgeEnd(const RunOutcome& run, const Mutant& mutant, const std::string& output,
              Verdict& verdict);

// What the tool left in the output's folder, and the sound of the output it wrote.
void JudgeOutput(const RunOutcome& run, const Mutant& mutant, const std::string& output,
                 std::chrono::seconds bound, Verdict& verdict);

// A marked conversion that succeeded against the tool's conversion of the whole mutant: the
// exact slice of it from the first sample at or after the start mark up to, not including, the
// first at or after the end mark (the end of the sound without an end mark).
void JudgeSlice(const RunOutcome& run, const std::string& convert, const Mutant& mutant,
                const std::string& output, std::chrono::seconds bound, Verdict& verdict);

}  // namespace kestrova::test::mutation
