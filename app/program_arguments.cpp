// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/program_arguments.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace kestrova {
namespace {

// Qt's own options (QGuiApplication, QApplication and the X11 platform), with or without a value
// in the next argument. Qt takes each with one dash or two.
constexpr std::array<std::string_view, 17> kQtOptionsWithValue{"platform",
                                                               "platformpluginpath",
                                                               "platformtheme",
                                                               "plugin",
                                                               "qwindowgeometry",
                                                               "geometry",
                                                               "qwindowtitle",
                                                               "title",
                                                               "qwindowicon",
                                                               "icon",
                                                               "session",
                                                               "style",
                                                               "stylesheet",
                                                               "display",
                                                               "name",
                                                               "dialogs",
                                                               "qmljsdebugger"};
// These stand alone: the parser passes one on without touching the next argument, and one written
// with "=value" ends as an unknown option.
constexpr std::array<std::string_view, 8> kQtFlags{
    "reverse", "widgetcount", "nograb", "dograb", "sync", "visual", "testability", "nocursor"};

// The option's name without its dashes and without "=value"; empty when it is not an option.
std::string_view OptionName(std::string_view arg) {
    if (arg.size() < 2 || arg[0] != '-') {
        return {};
    }
    // "--style=x" and "-style=x" both give "style". Without '=' the search yields npos and the
    // whole rest is the name. The result is a view into the caller's string, which must outlive
    // it.
    arg.remove_prefix(arg[1] == '-' ? 2 : 1);
    return arg.substr(0, arg.find('='));
}

// A template because the two tables differ in length. The match is exact, so case counts and an
// abbreviated option is not found.
template <std::size_t N>
bool IsOneOf(std::string_view name, const std::array<std::string_view, N>& names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Starts from a fresh result, so files and Qt options gathered before the mistake are dropped with
// it.
ProgramArguments UsageError(std::string error) {
    ProgramArguments parsed;
    parsed.action = ProgramArguments::Action::kUsageError;
    parsed.error = std::move(error);
    return parsed;
}

}  // namespace

// Makes one pass from left to right, and the first argument that settles the matter ends it:
// "--help --bogus" shows the help, "--bogus --help" is a usage error.
ProgramArguments ParseProgramArguments(const std::vector<std::string>& arguments) {
    ProgramArguments parsed;
    if (!arguments.empty()) {
        // Qt expects the program's name in front of its options, as in argv, so it goes in before
        // the loop, which starts at 1.
        parsed.qtArguments.push_back(arguments.front());
    }
    std::vector<std::string> files;
    bool optionsEnded = false;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& arg = arguments[i];
        // The ended flag is tested first, so a second "--" is a file name. A lone "-" and an empty
        // argument count as files too.
        if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
            files.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // Compared with the whole argument, so "--help=x" is not help and falls through to the
        // unknown options.
        if (arg == "--help" || arg == "-h") {
            parsed.action = ProgramArguments::Action::kHelp;
            return parsed;
        }
        if (arg == "--version") {
            parsed.action = ProgramArguments::Action::kVersion;
            return parsed;
        }
        const std::string_view name = OptionName(arg);
        const bool hasInlineValue = arg.find('=') != std::string::npos;
        if (IsOneOf(name, kQtOptionsWithValue)) {
            parsed.qtArguments.push_back(arg);
            if (!hasInlineValue) {
                // Checked before the index moves on, so the read below stays inside the vector:
                // with three arguments and i at 2 there is no value left.
                if (i + 1 >= arguments.size()) {
                    return UsageError("option '" + arg + "' needs a value");
                }
                // Taken as the value whatever it looks like: "-title --help" gives Qt a title and
                // shows no help. Stepping i keeps the value from being read again as a file.
                parsed.qtArguments.push_back(arguments[++i]);
            }
            continue;
        }
        if (IsOneOf(name, kQtFlags) && !hasInlineValue) {
            parsed.qtArguments.push_back(arg);
            continue;
        }
        return UsageError("unknown option '" + arg + "'");
    }
    if (!files.empty()) {
        // The first file appears in both fields: "a.wma b.wma" gives mediaFile "a.wma" and
        // mediaFiles with both names.
        parsed.mediaFile = files.front();
    }
    parsed.mediaFiles = files;
    return parsed;
}

// Ends in a newline of its own, since main prints it with fputs, which adds none.
std::string ProgramUsageText() {
    return "Usage: kestrova [OPTION]... [--] [FILE]...\n"
           "Opens a window that converts the sound of a media file (chiefly .wma) into a PCM\n"
           "WAV file, the whole of it or a marked range. FILE is opened at the start; several\n"
           "files (or folders) make a queue that converts them all.\n"
           "\n"
           "  --help, -h     show this help\n"
           "  --version      show the version\n"
           "  --             end of the options: FILE may start with '-'\n"
           "\n"
           "Qt's own options are taken as well, among them -platform NAME, -style NAME,\n"
           "-stylesheet FILE, -display DISPLAY, -session ID and -reverse.\n"
           "The same conversion without a window: kestrova-convert(1).\n";
}

}  // namespace kestrova
