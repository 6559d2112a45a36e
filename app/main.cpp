// SPDX-License-Identifier: GPL-2.0-or-later
// Kestrova: converts the sound of a media file into a PCM WAV file.
#include <QApplication>
#include <chrono>
#include <clocale>

#include "app/application.h"
#include "app/translations.h"
#include "web/web_actions.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    kestrova::NameApplication();
    kestrova::LoadSystemTranslations();
    // libmpv refuses to start unless numbers are read the C way; Qt has just set the locale.
    std::setlocale(LC_NUMERIC, "C");
    kestrova::RunMainWindow(kestrova::StartOptionsFrom(QApplication::arguments()));
    // A browser that failed to start at the last moment (the update reminder) is still told.
    kestrova::WaitForOpeners(std::chrono::seconds(3));
    return 0;
}
