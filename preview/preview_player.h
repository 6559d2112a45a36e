// SPDX-License-Identifier: GPL-2.0-or-later
// The preview player: plays the opened file in a window of its own and reports its position to
// the main window once a second.
//
// PUBLIC SURFACE (used by the main window). The rest of this class is the player's own.
#pragma once

#include <QIcon>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "media_time.h"

class QWidget;

namespace kestrova {

enum PlayState { Stopped = 0, Paused = 1, Running = 2, Init = 3 };

// What the program hands each player: its icon and the options for mpv (tests pass ao=null).
struct PreviewInstance {
    QIcon icon;
    std::vector<std::pair<std::string, std::string>> mpvOptions;
};

class CPreviewPlayer {
public:
    // `hOwner` receives WM_PREVIEW_POSITION and the command IDC_CLOSE_MEDIA (posted events).
    CPreviewPlayer(const PreviewInstance& hInst, QWidget* hOwner);
    virtual ~CPreviewPlayer();

    // The media path; the owner copies it in before OpenMedia.
    std::array<char, 4096> m_szFileName{};

    // 1 when the window and the graph are ready (stopped); 0 after telling the user of the
    // failure and closing (state Init, no window).
    int OpenMedia();
    void Play();
    void Pause();
    void Stop();
    Result SeekTo(MediaTime target);
    void CloseMedia();

    int m_nPlayState = Init;
    MediaTime m_tCurrent = 0;
    MediaTime m_tStop = 0;

    // ... the player's own members and operations follow.
};

// The current preview player, null when no file is open. Only the main window's CreatePreview
// and ReleasePreview change it.
extern CPreviewPlayer* g_pPreview;

}  // namespace kestrova
