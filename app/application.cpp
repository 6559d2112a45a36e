// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/application.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTimer>

#include "app/close_requests.h"
#include "platform/settings_store.h"
#include "ui/main_window.h"
#include "web/web_actions.h"

namespace kestrova {

StartOptions StartOptionsFrom(const ProgramArguments& arguments) {
    StartOptions options;
    options.mediaFile = QFile::decodeName(QByteArray::fromStdString(arguments.mediaFile));
    for (const std::string& file : arguments.mediaFiles) {
        options.mediaFiles << QFile::decodeName(QByteArray::fromStdString(file));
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
    // Several files, or a folder, make a queue; one file opens as a dropped file does.
    if (options.mediaFiles.size() > 1 ||
        (options.mediaFiles.size() == 1 && QFileInfo(options.mediaFiles.front()).isDir())) {
        QTimer::singleShot(0, &window,
                           [&window, files = options.mediaFiles] { window.AddToQueue(files); });
    } else if (!options.mediaFile.isEmpty()) {
        QTimer::singleShot(0, &window,
                           [&window, file = options.mediaFile] { window.OpenMediaFile(file); });
    }
    // The program runs as long as its main window: full screen hides the window for a while,
    // and the preview window, another top-level window, may close on its own.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    QObject::connect(&window, &MainWindow::ended, QCoreApplication::instance(),
                     &QCoreApplication::quit, Qt::QueuedConnection);
    window.ShowAsLastTime();
    QCoreApplication::exec();
}

}  // namespace kestrova
