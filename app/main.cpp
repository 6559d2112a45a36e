// SPDX-License-Identifier: GPL-2.0-or-later
// Kestrova: converts the sound of a media file into a PCM WAV file.
#include <QApplication>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/program_arguments.h"
#include "app/translations.h"
#include "web/web_actions.h"

int main(int argc, char** argv) {
    // Read before the application object exists: --help and --version need no display.
    const kestrova::ProgramArguments parsed =
        kestrova::ParseProgramArguments(std::vector<std::string>(argv, argv + argc));
    switch (parsed.action) {
        case kestrova::ProgramArguments::Action::kHelp:
            std::fputs(kestrova::ProgramUsageText().c_str(), stdout);
            return 0;
        case kestrova::ProgramArguments::Action::kVersion:
            std::printf("kestrova %s\n", KESTROVA_VERSION);
            return 0;
        case kestrova::ProgramArguments::Action::kUsageError:
            std::fprintf(stderr, "kestrova: %s\nTry 'kestrova --help'.\n", parsed.error.c_str());
            return 2;
        case kestrova::ProgramArguments::Action::kRun:
            break;
    }
    // Qt is given its own options only: the file after "--" must not be taken for one of them.
    std::vector<std::string> qtArguments = parsed.qtArguments;
    std::vector<char*> qtArgv;
    for (std::string& argument : qtArguments) {
        qtArgv.push_back(argument.data());
    }
    qtArgv.push_back(nullptr);
    int qtArgc = static_cast<int>(qtArguments.size());
    QApplication application(qtArgc, qtArgv.data());
    kestrova::NameApplication();
    kestrova::LoadSystemTranslations();
    // libmpv refuses to start unless numbers are read the C way; Qt has just set the locale.
    std::setlocale(LC_NUMERIC, "C");
    kestrova::StartOptions options = kestrova::StartOptionsFrom(parsed);
    kestrova::RunMainWindow(options);
    // A browser that failed to start at the last moment (the update reminder) is still told.
    kestrova::WaitForOpeners(std::chrono::seconds(3));
    return 0;
}
