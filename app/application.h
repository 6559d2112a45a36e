// SPDX-License-Identifier: GPL-2.0-or-later
// The application: how the program names itself and its settings, what it is started with, and
// the main window's run from its start to its end.
#pragma once

#include <QString>
#include <QStringList>

#include "app/program_arguments.h"
#include "preview/preview_player.h"

namespace kestrova {

// What the program is started with.
struct StartOptions {
    // A media file named on the command line (the desktop's "Open with"); opened as a dropped
    // file is, once the window is up. Empty: none.
    QString mediaFile;
    // Every file named; more than one go to the window's queue.
    QStringList mediaFiles;
    // What every preview player is given; the program's icon when its icon is null.
    PreviewInstance player;
};

// The start options from the program's arguments as read.
StartOptions StartOptionsFrom(const ProgramArguments& arguments);

// Names the application after the executable (its file name without the extension) and the
// organisation "Quarrymoss", which together name the settings file, and the desktop entry that
// the window belongs to. Needs the Qt application object.
void NameApplication();

// Shows the main window, as it was when it last closed, and runs the application's event loop
// until the window ends. Meanwhile a request to end from outside (the
// signals SIGINT, SIGTERM and SIGHUP, the end of the desktop session) ends the window as its
// close box does, after a running job has completed its file. Needs the Qt application object.
void RunMainWindow(const StartOptions& options);

}  // namespace kestrova
