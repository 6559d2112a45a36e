// SPDX-License-Identifier: GPL-2.0-or-later
// Menu 129: the preview window's context menu.
#pragma once

#include <memory>

class QAction;
class QMenu;
class QWidget;

namespace kestrova {

// The menu's commands.
inline constexpr int IDM_PLAY = 32771;
inline constexpr int IDM_PAUSE = 32772;
inline constexpr int IDM_STOP = 32773;
inline constexpr int IDM_CLOSE = 32774;
inline constexpr int IDM_FULLSCREEN = 32775;
inline constexpr int IDM_NORMALSIZE = 32776;

// A fresh copy of the popup "PREVIEW": "Full screen", "Normal size", a separator, "Play",
// "pause", "Stop", a separator, "Close"; every item enabled and unchecked ("Full screen" can be
// checked). Each item's data is its command.
std::unique_ptr<QMenu> LoadPreviewMenu(QWidget* parent);

// The item of `menu` that gives `command`; null when there is none.
QAction* FindMenuItem(const QMenu& menu, int command);

// The command of a chosen item; 0 for none.
int CommandOf(const QAction* item);

// Whether the item for `command` is greyed while the player is in `playState`: "pause" and "Stop"
// while stopped, "pause" while paused, "Play" while running. "Full screen", "Normal size" and
// "Close" never are.
bool MenuItemGreyed(int playState, int command);

}  // namespace kestrova
