// SPDX-License-Identifier: GPL-2.0-or-later
// What the web actions need from the desktop: a way to open an address, and the time of day.
// Both go through here so that tests can put their own in place.
#pragma once

#include <cstdint>

class QUrl;

namespace kestrova {

class ShellSeam {
  public:
    virtual ~ShellSeam() = default;
    // Opens a web address or a local file in the desktop's default application. False when no
    // application could be started for it.
    virtual bool OpenUrl(const QUrl& url) = 0;
};

class ClockSeam {
  public:
    virtual ~ClockSeam() = default;
    // Whole seconds since 1970-01-01 00:00:00 UTC.
    virtual std::int64_t SecondsSince1970() = 0;
};

// The seams in use: the desktop's opener and the system clock unless a test has put its own in
// place.
ShellSeam& Shell();
ClockSeam& Clock();
// Put `seam` in place; null puts the real one back. Not owned.
void SetShell(ShellSeam* seam);
void SetClock(ClockSeam* seam);

}  // namespace kestrova
