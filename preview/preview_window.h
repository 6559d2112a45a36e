// SPDX-License-Identifier: GPL-2.0-or-later
// The preview window (window class "PreviewWindow"): a top-level window whose events are handed
// to the player that owns it.
#pragma once

#include <QBasicTimer>
#include <QWidget>
#include <cstdint>

class QIcon;

namespace kestrova {

class PreviewPlayer;

// Timers of the preview window.
inline constexpr int IDT_HIDECURSOR = 1;  // pointer-hiding check in full screen, 50000 ms
inline constexpr int IDT_POSITION = 2;    // position poll, 1000 ms

// A steady millisecond clock read as unsigned 32 bits: it wraps after about 49.7 days.
std::uint32_t TimeGetTime();

// The pointer's display counter, one for the program, starting at 0: the pointer shows over the
// preview window while the counter is 0 or more. Returns the new counter.
int ShowCursor(bool show);

// Sets or clears "always on top" on a top-level window without re-creating it (which would hide
// it).
void SetStaysOnTop(QWidget* window, bool onTop);

class PreviewWindow : public QWidget {
  public:
    // Hidden, titled "Video Window", with a black background and `icon`.
    explicit PreviewWindow(const QIcon& icon);
    ~PreviewWindow() override;

    // The player that gets this window's events; until it is set, every event takes the default
    // path.
    void SetPlayer(PreviewPlayer* player) { player_ = player; }
    PreviewPlayer* Player() const { return player_; }

    // Timers by their ids; starting a running timer restarts it.
    void SetTimer(int id, int milliseconds);
    void KillTimer(int id);
    bool IsTimerActive(int id) const;

    // The default handling of an event.
    bool DefaultEvent(QEvent* e) { return QWidget::event(e); }

  protected:
    // The dispatch of the window's events to the player.
    bool event(QEvent* e) override;

  private:
    QBasicTimer* TimerById(int id);
    const QBasicTimer* TimerById(int id) const;
    int IdOfTimer(int timerId) const;

    PreviewPlayer* player_ = nullptr;
    QBasicTimer hideCursorTimer_;
    QBasicTimer positionTimer_;
};

}  // namespace kestrova
