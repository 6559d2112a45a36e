// SPDX-License-Identifier: GPL-2.0-or-later
// The preview player: opens a file in the background, plays it in a window of its own and reports
// its position once a second.
//
// The first part of the class is what its owner (the main window) uses; the rest is the window's
// and the tests' way in.
#pragma once

#include <QElapsedTimer>
#include <QEvent>
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "convert/media_time.h"
#include "preview/preview_geometry.h"

class QMenu;
class QWidget;

namespace kestrova {

class PlayerCore;
class PreviewWindow;
class VideoSurface;

enum PlayState { Stopped = 0, Paused = 1, Running = 2, Init = 3 };

// What the program hands each player: its icon and the options for mpv (tests pass ao=null).
struct PreviewInstance {
    QIcon icon;
    std::vector<std::pair<std::string, std::string>> mpvOptions;
};

// Which window a left click on the windowed preview brings to the front. It goes on from one
// player to the next, so it belongs to whoever makes the players: the preview window first at
// program start, then the two by turns, never reset.
class WindowOrder {
  public:
    bool RaisePreviewNext() const { return raisePreview_; }
    void Toggle() { raisePreview_ = !raisePreview_; }

  private:
    bool raisePreview_ = true;
};

class PreviewPlayer : public QObject {
    Q_OBJECT

  public:
    // `owner` is the main window, which the player keeps above or below its own window and
    // hides and shows in full screen; `order` must outlive the player.
    PreviewPlayer(const PreviewInstance& instance, QWidget* owner, WindowOrder& order);
    // Closes the media if the owner has not (so nothing outlives the player).
    ~PreviewPlayer() override;
    PreviewPlayer(const PreviewPlayer&) = delete;
    PreviewPlayer& operator=(const PreviewPlayer&) = delete;

    // Starts opening `path`, closing any file open before, and returns at once: opened() follows.
    // `audioStream` is the FFmpeg index of the sound stream to play, the one a conversion reads
    // (-1: the player's own choice). False when the open could not even start: the user has
    // been told and the player is closed, and no opened() follows.
    bool Open(const std::string& path, int audioStream = -1);
    // True from Open until opened().
    bool Loading() const;
    void Play();
    void Pause();
    void Stop();
    // Asks for the position `target`; false when no file is ready.
    bool SeekTo(MediaTime target);
    // Plays from `start` and pauses as soon as the position has reached `end`: a fast poll runs
    // while the range plays, so the pause comes within kRangePollMs of the end; the player then
    // rests at `end`. Play, Pause,
    // Stop, a seek, the end of the media and Close end the range's play. False when no file is
    // ready or the range is empty.
    bool PlayRange(MediaTime start, MediaTime end);
    // True while a range plays.
    bool PlayingRange() const { return rangeEnd_.has_value(); }
    static constexpr int kRangePollMs = 20;
    void Close();

    PlayState State() const { return state_; }
    // The file opened or being opened; empty when closed.
    const std::string& FileName() const { return path_; }
    // The last reading of the once-a-second poll.
    MediaTime LastPosition() const { return current_; }
    MediaTime StopPosition() const { return stop_; }
    // Where the player is now: the live position, or the target of a seek still on its way. The
    // last reading when the player cannot tell.
    MediaTime CurrentPosition() const;
    // True once the player has found no sound device and plays on a silent clock.
    bool PlaysWithoutSound() const { return silent_; }
    // The FFmpeg index of the sound stream being played; -1 for none.
    int PlayingAudioStream() const;

    // Reads the position now and reports it, as the once-a-second poll does.
    void PollPosition();

  signals:
    // The file of the last Open is ready, stopped at its start (true), or was refused, the user
    // told and the player closed (false).
    void opened(bool ready);
    // A reading of the position poll; also kept as LastPosition and StopPosition.
    void positionRead(MediaTime current, MediaTime stop);
    // The media played to its end; the player has stopped at the start.
    void mediaEnded();
    // A range of PlayRange has played to its end; the player is paused at its end.
    void rangeEnded();
    // The user asked, from the preview window, for the file to be closed. Emitted from the
    // window's own event handling: a receiver that deletes the player connects queued.
    void closeRequested();

  public:
    // ---- the preview window's and the tests' way in

    // The preview window's first place, above the owner.
    WindowRect ComputeInitialRect() const;

    // The close box: asks the owner to close the file; the window stays.
    bool HandleClose();
    // Move and resize while shown: the video fills the client area (in full screen it keeps its
    // fitted place).
    void FitVideoToClient();
    // Pointer moves and the release of the left, right and middle buttons, at `pos` in the
    // window's client coordinates; false sends the event down the default path.
    bool HandleMouse(QEvent::Type type, Qt::MouseButton button, QPoint pos);
    // A released key; false sends it down the default path.
    bool HandleKeyUp(int key);
    // A command of the context menu.
    void HandleCommand(int command);

    // The context menu, loaded afresh, at `pos` of `widget`'s client area; the chosen command
    // comes afterwards, queued.
    void ShowContextMenu(QWidget* widget, QPoint pos);
    void UpdateMenuStates(QMenu& menu) const;
    // A left click: which of the two windows stays in front. False without video.
    bool ToggleOwnerOnTop();
    bool SwitchFullScreen();
    bool EnterFullScreen();
    bool LeaveFullScreen();
    // Full screen: hides the pointer once it has been idle too long (the pointer timer's check).
    void CheckPointerIdle();

    // The steady millisecond clock of the pointer hiding; tests set their own.
    using MillisecondClock = std::function<std::int64_t()>;
    void SetClock(MillisecondClock clock) { clock_ = std::move(clock); }

    PreviewWindow* Window() const { return window_.get(); }
    VideoSurface* VideoWindow() const;
    bool AudioOnly() const { return audioOnly_; }
    bool Shown() const { return shown_; }
    bool FullScreen() const { return fullScreen_; }
    bool OwnerShown() const { return ownerShown_; }
    bool PointerHidden() const { return pointerHidden_; }
    QRect RestoreRect() const { return restoreRect_; }
    bool PositionPollActive() const { return positionTimer_.isActive(); }
    bool PointerCheckActive() const { return pointerTimer_.isActive(); }

  private:
    bool Ready() const;
    void CreatePreviewWindow();
    void OnLoadFinished(bool loaded);
    void ShowLoadedMedia();
    void OnEnded();
    bool InitVideoWindow(int multiplier, int divider);
    void RefreshCaption();
    void DestroyPreviewWindow();
    void ReleaseGraph();
    void SetPointerShown(bool show);
    QRect PrimaryScreen() const;
    // Where the video goes in full screen, for the native size; false without video.
    bool FullScreenPlacement(VideoPlacement& placement) const;
    // Tells the user, once, that there is no sound device.
    void NoteSilentPlay();
    // The range poll: pauses once the position has reached the range's end.
    void CheckRangeEnd();
    // Forgets the range being played, if any; the player goes on as it is.
    void EndRangePlay();

    QPointer<QWidget> owner_;  // null once the owner is gone
    PreviewInstance instance_;
    WindowOrder& order_;
    std::string path_;
    int audioStream_ = -1;
    PlayState state_ = Init;
    MediaTime current_ = 0;
    MediaTime stop_ = 0;
    bool audioOnly_ = false;
    bool fullScreen_ = false;
    bool shown_ = false;
    bool silent_ = false;  // no sound device: plays on a silent clock
    std::unique_ptr<PlayerCore> core_;
    // The video window, a child of the preview window (it goes with it).
    QPointer<VideoSurface> video_;
    // The preview window; destroyed before the core (member order), whose pictures it shows.
    std::unique_ptr<PreviewWindow> window_;
    QTimer positionTimer_;  // the position poll, every second while a file is open
    QTimer pointerTimer_;   // the pointer check of full screen
    QTimer rangeTimer_;     // the range poll, only while a range plays
    std::optional<MediaTime> rangeEnd_;
    std::int64_t lastActivity_ = 0;  // last mouse activity in full screen, by clock_
    bool pointerHidden_ = false;
    QRect restoreRect_;             // the window's place before full screen
    bool ownerShown_ = true;        // full screen: the next left click hides the owner
    Qt::WindowFlags restoreFlags_;  // the window's style before full screen
    VideoPlacement fullVideo_;      // the video's place in full screen
    QElapsedTimer steady_;
    MillisecondClock clock_;
};

}  // namespace kestrova
