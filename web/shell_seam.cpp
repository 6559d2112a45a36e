// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell_seam.h"

#include <QDesktopServices>
#include <QUrl>
#include <chrono>

namespace kestrova {
namespace {

class DesktopShell : public ShellSeam {
  public:
    // On Linux Qt hands the address to xdg-open (or the desktop portal); false means that no
    // handler could be started.
    bool OpenUrl(const QUrl& url) override { return QDesktopServices::openUrl(url); }
};

class SystemClock : public ClockSeam {
  public:
    std::int64_t SecondsSince1970() override {
        const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
        return std::chrono::duration_cast<std::chrono::seconds>(sinceEpoch).count();
    }
};

DesktopShell g_desktopShell;
SystemClock g_systemClock;
ShellSeam* g_shell = nullptr;
ClockSeam* g_clock = nullptr;

}  // namespace

ShellSeam& Shell() {
    return g_shell ? *g_shell : g_desktopShell;
}

ClockSeam& Clock() {
    return g_clock ? *g_clock : g_systemClock;
}

void SetShell(ShellSeam* seam) {
    g_shell = seam;
}

void SetClock(ClockSeam* seam) {
    g_clock = seam;
}

}  // namespace kestrova
