// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/close_requests.h"

#include <fcntl.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QSessionManager>
#include <atomic>
#include <cerrno>

namespace kestrova {
namespace {

// Where the signal handler writes; -1 while no object catches the signals. Lock-free, so that
// the handler may read it on any thread.
std::atomic<int> requestPipe{-1};
static_assert(std::atomic<int>::is_always_lock_free);

// Runs in whatever the signal interrupted: only async-signal-safe calls. A full pipe already
// holds a request, so a byte that does not fit is not missed.
extern "C" void OnCloseSignal(int) {
    const int savedErrno = errno;
    const int fd = requestPipe.load();
    if (fd >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = write(fd, &byte, 1);
    }
    errno = savedErrno;
}

}  // namespace

CloseRequests::CloseRequests(std::function<void()> onRequest) : onRequest_(std::move(onRequest)) {
    std::array<int, 2> ends{-1, -1};
    if (pipe2(ends.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    readEnd_.Reset(ends[0]);
    writeEnd_.Reset(ends[1]);
    notifier_ = std::make_unique<QSocketNotifier>(readEnd_.Get(), QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &CloseRequests::ReadRequests);
    requestPipe.store(writeEnd_.Get());
    struct sigaction action {};
    action.sa_handler = &OnCloseSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ready_ = true;
    for (std::size_t i = 0; i < kCloseSignals.size(); ++i) {
        ready_ = sigaction(kCloseSignals[i], &action, &previous_[i]) == 0 && ready_;
    }
    // The desktop asks its programs to save their work before the session ends; the request is
    // answered after this call has returned, as the session manager expects.
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(application, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) {
            QMetaObject::invokeMethod(
                this, [this] { onRequest_(); }, Qt::QueuedConnection);
        });
    }
}

CloseRequests::~CloseRequests() {
    if (writeEnd_.Get() < 0) {
        return;
    }
    for (std::size_t i = 0; i < kCloseSignals.size(); ++i) {
        sigaction(kCloseSignals[i], &previous_[i], nullptr);
    }
    requestPipe.store(-1);
}

void CloseRequests::ReadRequests() {
    // Several signals before the loop came round are one request.
    char bytes[64];
    bool requested = false;
    while (read(readEnd_.Get(), bytes, sizeof bytes) > 0) {
        requested = true;
    }
    if (requested) {
        onRequest_();
    }
}

}  // namespace kestrova
