// SPDX-License-Identifier: GPL-2.0-or-later
// The preview player: plays the opened file in a window of its own and reports its position to
// the main window once a second.
//
// PUBLIC SURFACE (used by the main window). The rest of this class is the player's own.
#pragma once

#include <QEvent>
#include <QIcon>
#include <QPointer>
#include <QRect>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "convert/media_time.h"
#include "preview/preview_geometry.h"

class QMenu;
class QWidget;

namespace kestrova {

class MediaGraph;
enum class TimeFormat;
class PreviewWindow;
class VideoSurface;

enum PlayState { Stopped = 0, Paused = 1, Running = 2, Init = 3 };

// What the program hands each player: its icon and the options for mpv (tests pass ao=null).
struct PreviewInstance {
    QIcon icon;
    std::vector<std::pair<std::string, std::string>> mpvOptions;
};

class PreviewPlayer {
  public:
    // `hOwner` receives WM_PREVIEW_POSITION and the command IDC_CLOSE_MEDIA (posted events).
    PreviewPlayer(const PreviewInstance& hInst, QWidget* hOwner);
    // Closes the media if the owner has not (so nothing outlives the player).
    virtual ~PreviewPlayer();
    PreviewPlayer(const PreviewPlayer&) = delete;
    PreviewPlayer& operator=(const PreviewPlayer&) = delete;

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

    // The FFmpeg index of the sound stream to play, the one a conversion reads; set before
    // OpenMedia. -1: the player's own choice.
    int m_nAudioStream = -1;
    // Where the player is now: the live position, or the target of a seek still on its way
    // (m_tCurrent is the last once-a-second reading). The last reading when the graph cannot
    // tell.
    MediaTime CurrentPosition();
    // True once the player has found no sound device and plays on a silent clock.
    bool PlaysWithoutSound() const { return m_bSilent != 0; }

    // ... the player's own members and operations follow.

    // The steps of opening and closing.
    void CreatePreviewWindow();
    WindowRect ComputeInitialRect() const;
    Result BuildGraph(const char* path);
    void DetectVideo();
    Result InitVideoWindow(int nMultiplier, int nDivider);
    void RefreshCaption();
    void DestroyPreviewWindow();
    void ReleaseInterfaces();
    // A modal box without owner, caption "Message", with the text formatted as printf does.
    static void ShowFailure(const char* format, ...) __attribute__((format(printf, 1, 2)));

    // The window's event handlers (its dispatch calls them).
    // Graph events: an end of the media stops the player. Never waits.
    Result DrainGraphEvents();
    // IDT_POSITION: the position poll; IDT_HIDECURSOR: the pointer check of full screen. Other
    // ids are not the player's (S_FALSE).
    Result HandleTimer(int id);
    // The close box: asks the owner to close the file; the window stays.
    bool HandleClose();
    // Move and resize while shown: the video fills the client area (in full screen it keeps its
    // fitted place).
    Result FitVideoToClient();
    // Pointer moves and the release of the left, right and middle buttons, at `pos` in the
    // window's client coordinates; false sends the event down the default path.
    bool HandleMouse(QEvent::Type type, Qt::MouseButton button, QPoint pos);
    // A released key; false sends it down the default path.
    bool HandleKeyUp(int key);
    // A command of the context menu.
    int HandleCommand(int command);

    // The context menu, loaded afresh, at `pos` of `hwnd`'s client area.
    void ShowContextMenu(QWidget* hwnd, QPoint pos);
    int UpdateMenuStates(QMenu& menu) const;
    // A left click: which of the two windows stays in front.
    int ToggleOwnerOnTop();
    bool SwitchFullScreen();
    bool EnterFullScreen();
    bool LeaveFullScreen();
    void SetCursorVisible(bool show);

    // The millisecond clock of the pointer hiding (unsigned, wrapping at 2^32); tests set their
    // own.
    using MillisecondClock = std::function<std::uint32_t()>;
    void SetClock(MillisecondClock clock) { m_clock = std::move(clock); }

    // Read by the window and by tests.
    PreviewWindow* Window() const { return m_hWnd.get(); }
    VideoSurface* VideoWindow() const;
    bool AudioOnly() const { return m_bAudioOnly != 0; }
    // The FFmpeg index of the sound stream being played; -1 for none.
    int PlayingAudioStream() const;
    bool Shown() const { return m_bShown != 0; }
    bool FullScreen() const { return m_bFullscreen != 0; }
    bool OwnerShown() const { return m_bOwnerShown != 0; }
    int CursorCount() const { return m_nCursorCount; }
    QRect RestoreRect() const { return m_rcRestore; }

  private:
    std::string FilePath() const;
    Result PollPosition();
    void CheckPointerIdle();
    QRect PrimaryScreen() const;
    // Where the video goes in full screen, for the native size; false without video.
    bool FullScreenPlacement(VideoPlacement& placement) const;
    // Steps of SeekTo shared with the poll: media time is made the format, the old one saved.
    Result UseMediaTime(TimeFormat& saved);
    Result RestoreTimeFormat(TimeFormat saved);
    void PostPosition();
    // Tells the user, once, that there is no sound device.
    void NoteSilentPlay();

    QPointer<QWidget> m_hOwner;  // null once the owner is gone: then nothing is posted
    PreviewInstance m_hInst;
    int m_bAudioOnly = 0;
    int m_bFullscreen = 0;
    int m_bShown = 0;
    int m_bSilent = 0;  // no sound device: plays on a silent clock
    // The graph, and the views of it that exist once its file is loaded: control (pMC), events
    // (pME), seeking (pMS) and the video's size (pBV). Null when not held.
    std::unique_ptr<MediaGraph> pGB;
    MediaGraph* pMC = nullptr;
    MediaGraph* pME = nullptr;
    MediaGraph* pMS = nullptr;
    MediaGraph* pBV = nullptr;
    // The video window, a child of the preview window (it goes with it).
    QPointer<VideoSurface> pVW;
    // The preview window; destroyed before the graph (member order).
    std::unique_ptr<PreviewWindow> m_hWnd;
    bool m_bWindowCreated = false;
    std::uint32_t m_dwLastActivity = 0;  // last mouse activity in full screen, by m_clock
    int m_nCursorCount = 0;              // the pointer display counter, as last changed
    QRect m_rcRestore;                   // the window's place before full screen
    int m_bOwnerShown = 1;               // full screen: the next left click hides the owner
    Qt::WindowFlags m_dwRestoreStyle;    // the window's style before full screen
    VideoPlacement m_rcFullVideo;        // the video's place in full screen
    MillisecondClock m_clock;
};

// Carries the windowed left-click toggle from one player to the next: 1 raises the preview
// window, 0 keeps the main window on top. 1 at program start, never reset.
extern int g_bRaisePreview;

// The current preview player, null when no file is open. Only the main window's CreatePreview
// and ReleasePreview change it.
extern PreviewPlayer* g_pPreview;

}  // namespace kestrova
