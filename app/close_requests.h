// SPDX-License-Identifier: GPL-2.0-or-later
// Requests to end the program that come from outside its windows: the signals SIGINT, SIGTERM
// and SIGHUP, and the end of the desktop session. Each reaches the user-interface thread as a
// call of the handler given, which ends the main window as its close box does.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <array>
#include <csignal>
#include <functional>
#include <memory>

#include "convert/file_descriptor.h"

namespace kestrova {

// The signals taken as close requests.
inline constexpr std::array<int, 3> kCloseSignals{SIGINT, SIGTERM, SIGHUP};

class CloseRequests : public QObject {
  public:
    // Catches the signals and the session's end from now on; `onRequest` runs on the thread
    // that makes this object, once for each request. Needs the application object; one at a
    // time.
    explicit CloseRequests(std::function<void()> onRequest);
    // Puts the signals' previous handling back.
    ~CloseRequests() override;
    CloseRequests(const CloseRequests&) = delete;
    CloseRequests& operator=(const CloseRequests&) = delete;

    // False when the signals could not be caught (they then keep their default handling).
    bool IsReady() const { return ready_; }

  private:
    void ReadRequests();

    std::function<void()> onRequest_;
    // The signal handler writes a byte to the pipe's writing end; the notifier watches the
    // reading end. The notifier goes before the descriptors it watches.
    FileDescriptor readEnd_;
    FileDescriptor writeEnd_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::array<struct sigaction, kCloseSignals.size()> previous_{};
    bool ready_ = false;
};

}  // namespace kestrova
