// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/application.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>

#include "app/close_requests.h"
#include "platform/settings_store.h"
#include "ui/main_window.h"
#include "web/web_actions.h"

namespace kestrova {

StartOptions StartOptionsFrom(const QStringList& arguments) {
    StartOptions options;
    if (arguments.size() > 1) {
        options.mediaFile = arguments.at(1);
    }
    return options;
}

void NameApplication() {
    QCoreApplication::setApplicationName(
        ApplicationNameFromExecutable(QCoreApplication::applicationFilePath()));
    QCoreApplication::setOrganizationName(QString::fromLatin1(kSettingsOrganisation));
    // Lets the desktop match the window to its entry and icon.
    QGuiApplication::setDesktopFileName(ApplicationId());
}

void RunMainWindow(const StartOptions& options) {
    MainWindow window(options.player);
    // Once the window has ended, nothing is left to save: the signals end the program again.
    const CloseRequests closeRequests([&window] { window.OnEndRequest(); });
    if (!options.mediaFile.isEmpty()) {
        QTimer::singleShot(0, &window,
                           [&window, file = options.mediaFile] { window.OpenMediaFile(file); });
    }
    // The window runs as a window of its own, not as an application-modal dialog: the preview
    // window is another top-level window that must keep taking the mouse and the keys, and full
    // screen hides this window for a while without ending it. It ends only through done().
    QEventLoop loop;
    QObject::connect(&window, &QDialog::finished, &loop, &QEventLoop::quit);
    window.show();
    loop.exec();
}

}  // namespace kestrova
