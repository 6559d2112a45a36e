// SPDX-License-Identifier: GPL-2.0-or-later
// What the web actions need from the desktop: a way to open an address, and the time of day.
// Both go through here so that tests can put their own in place.
#pragma once

#include <chrono>
#include <functional>

class QString;
class QUrl;

namespace kestrova {

class ShellSeam {
  public:
    // Whether the address was opened, as the opener itself tells in the end.
    using Outcome = std::function<void(bool opened)>;

    virtual ~ShellSeam() = default;
    // Opens a web address or a local file in the desktop's default application, without
    // waiting. `outcome` is called once on the user-interface thread (possibly before this
    // returns) with false when no application could be started for it.
    virtual void OpenUrl(const QUrl& url, Outcome outcome) = 0;
};

class ClockSeam {
  public:
    virtual ~ClockSeam() = default;
    // The time of day, in whole seconds.
    virtual std::chrono::sys_seconds Now() = 0;
};

// The desktop's opener, "xdg-open", run as a program: its exit status tells whether an
// application took the address (Qt's own opener reports success once the opener has merely
// started).
inline constexpr char kDesktopOpener[] = "xdg-open";

// The seams in use: the desktop's opener and the system clock unless a test has put its own in
// place.
ShellSeam& Shell();
ClockSeam& Clock();
// Shows the folder that holds `file` in the desktop's file manager, through the shell seam.
void ShowInFolder(const QString& file, ShellSeam::Outcome outcome);

// Put `seam` in place; null puts the real one back. Not owned.
void SetShell(ShellSeam* seam);
void SetClock(ClockSeam* seam);

}  // namespace kestrova
