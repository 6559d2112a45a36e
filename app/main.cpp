// SPDX-License-Identifier: GPL-2.0-or-later
// Kestrova: converts the sound of a media file into a PCM WAV file.
#include <QApplication>
#include <QGuiApplication>
#include <QStringList>
#include <clocale>

#include "app/application.h"
#include "app/close_requests.h"
#include "ui/main_window.h"
#include "web/web_actions.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    kestrova::NameApplicationAfterExecutable();
    // Lets the desktop match the window to its entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.example.Kestrova"));
    // libmpv refuses to start unless numbers are read the C way; Qt has just set the locale.
    std::setlocale(LC_NUMERIC, "C");
    // A file handed over by the desktop ("Open with Kestrova") opens as a dropped file does.
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() > 1) {
        kestrova::App().m_strStartupFile = arguments.at(1);
    }
    {
        // Asked to end from outside (Ctrl+C, kill, a closed terminal, the session's end): the
        // window ends as its close box ends it, after a running job has completed its file.
        // Once the window has ended, nothing is left to save: the signals end the program.
        const kestrova::CloseRequests closeRequests([] {
            if (kestrova::MainWindow* window = kestrova::App().m_pMainWnd) {
                window->OnEndRequest();
            }
        });
        kestrova::App().InitInstance();
    }
    // A browser that failed to start at the last moment (the update reminder) is still told.
    kestrova::WaitForOpeners(3000);
    return 0;
}
