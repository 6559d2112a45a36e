// SPDX-License-Identifier: GPL-2.0-or-later
// The preview window (window class "PreviewWindow"): a top-level window whose events are handed
// to the player that owns it.
#pragma once

#include <QWidget>

class QIcon;

namespace kestrova {

class PreviewPlayer;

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

  protected:
    // The dispatch of the window's events to the player.
    bool event(QEvent* e) override;

  private:
    PreviewPlayer* player_ = nullptr;
};

}  // namespace kestrova
