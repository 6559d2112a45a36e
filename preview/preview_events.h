// SPDX-License-Identifier: GPL-2.0-or-later
// The private messages between the preview player, its window and the main window, as posted
// Qt events.
#pragma once

#include <QEvent>

namespace kestrova {

// Posted by the player to the main window after each position poll; carries nothing.
inline constexpr QEvent::Type WM_PREVIEW_POSITION = static_cast<QEvent::Type>(QEvent::User + 3);
// Posted by the media graph to the preview window when events are queued; carries nothing.
inline constexpr QEvent::Type WM_GRAPHNOTIFY = static_cast<QEvent::Type>(QEvent::User + 13);
// A command (a button id) posted to a window, as a click of that button.
inline constexpr QEvent::Type WM_COMMAND = static_cast<QEvent::Type>(QEvent::User + 0x111);

// The main window's hidden "Close " button: the preview window asks for the file to be closed.
inline constexpr int IDC_CLOSE_MEDIA = 1015;

class CommandEvent : public QEvent {
  public:
    explicit CommandEvent(int id) : QEvent(WM_COMMAND), id_(id) {}
    int id() const { return id_; }

  private:
    int id_ = 0;
};

}  // namespace kestrova
