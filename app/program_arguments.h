// SPDX-License-Identifier: GPL-2.0-or-later
// The program's command line, read before the Qt application object exists (which needs a
// display): --help and --version answer without a window; Qt's own options are handed on to Qt;
// what is left are the media files to open: one is opened, more make a queue.
#pragma once

#include <string>
#include <vector>

namespace kestrova {

struct ProgramArguments {
    enum class Action { kRun, kHelp, kVersion, kUsageError };
    Action action = Action::kRun;
    // For kUsageError: why, in words.
    std::string error;
    // The program's name and Qt's own options with their values, in their order: what the Qt
    // application object is made with.
    std::vector<std::string> qtArguments;
    // The first media file named; empty for none.
    std::string mediaFile;
    // Every media file named, in order.
    std::vector<std::string> mediaFiles;
};

// Reads `arguments` (the program's name first). "--" ends the options: the argument after it is
// a file even when it starts with '-'.
ProgramArguments ParseProgramArguments(const std::vector<std::string>& arguments);

// The text --help prints.
std::string ProgramUsageText();

}  // namespace kestrova
