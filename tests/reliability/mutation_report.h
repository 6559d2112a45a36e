// SPDX-License-Identifier: GPL-2.0-or-later
// Reporting a mutation run: its tally, a line for each find, and each failing mutant kept with
// a note of what went wrong and how to replay it.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "mutation_judging.h"
#include "mutation_run.h"

namespace kestrova::test::mutation {

struct Summary {
    long tried = 0;
    long exit0 = 0;
    long exit1 = 0;
    long marked = 0;
    long compared = 0;  // whole-file successes held against the ffmpeg tool
    long sliced = 0;    // ranges held against the whole conversion
    std::map<std::string, long> finds;
    std::vector<std::string> failing;
};

// The words of a command line, quoted for the shell.
std::string Quoted(const std::vector<std::string>& argv);

// Counts the mutant's outcome into `summary`; a failing mutant is named, with each of its
// finds, and kept in the finds folder.
void Report(const Options& options, const Mutant& mutant, const Verdict& verdict,
            const std::vector<std::string>& argv, Summary& summary);

void PrintSummary(const Summary& summary, double seconds);

}  // namespace kestrova::test::mutation
