// SPDX-License-Identifier: GPL-2.0-or-later
// The application object: names the settings store, runs the main window and ends with it.
#pragma once

#include <QString>
#include <cstdint>

#include "preview/preview_player.h"

namespace kestrova {

class MainWindow;

class Application {
  public:
    Application() = default;
    ~Application() = default;
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Runs the main window modally. Always false: the program ends with the window, it has no
    // message loop of its own. Needs the Qt application object.
    bool InitInstance();

    // 1 while the left mouse button is held down on the seek slider.
    std::int32_t m_bDragging = 0;
    // The main window while it runs.
    MainWindow* m_pMainWnd = nullptr;
    // What every preview player is given: the program icon and the player's options.
    PreviewInstance m_hInstance;
    // A media file named when the program was started (by the desktop's "Open with"); opened
    // as the Open button opens a file, once the window is up. Empty: none.
    QString m_strStartupFile;
};

// The one application object.
Application& App();

// Names the application after the executable (its file name without the extension), which
// also names the folder of its settings.
void NameApplicationAfterExecutable();

}  // namespace kestrova
