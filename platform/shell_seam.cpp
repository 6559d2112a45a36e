// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/shell_seam.h"

#include <QFileInfo>
#include <QProcess>
#include <QUrl>
#include <chrono>
#include <memory>
#include <utility>

namespace kestrova {
namespace {

class DesktopShell : public ShellSeam {
  public:
    // The opener runs on its own; its messages go to our standard error. It has no parent: an
    // opener still running when the program ends (one that waits for the browser it started)
    // is left to run, never killed with the program.
    void OpenUrl(const QUrl& url, Outcome outcome) override {
        auto* opener = new QProcess();
        opener->setProcessChannelMode(QProcess::ForwardedChannels);
        opener->setInputChannelMode(QProcess::ForwardedInputChannel);
        auto told = std::make_shared<Outcome>(std::move(outcome));
        const auto tell = [opener, told](bool opened) {
            if (*told) {
                const Outcome once = std::exchange(*told, nullptr);
                once(opened);
            }
            opener->deleteLater();
        };
        QObject::connect(opener, &QProcess::finished, opener,
                         [tell](int code, QProcess::ExitStatus status) {
                             tell(status == QProcess::NormalExit && code == 0);
                         });
        QObject::connect(opener, &QProcess::errorOccurred, opener,
                         [tell](QProcess::ProcessError error) {
                             if (error == QProcess::FailedToStart) {
                                 tell(false);
                             }
                         });
        opener->start(QString::fromLatin1(kDesktopOpener), {url.toString(QUrl::FullyEncoded)});
    }
};

class SystemClock : public ClockSeam {
  public:
    std::chrono::sys_seconds Now() override {
        return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    }
};

DesktopShell desktopShell;
SystemClock systemClock;
ShellSeam* shellInPlace = nullptr;
ClockSeam* clockInPlace = nullptr;

}  // namespace

ShellSeam& Shell() {
    return shellInPlace ? *shellInPlace : desktopShell;
}

ClockSeam& Clock() {
    return clockInPlace ? *clockInPlace : systemClock;
}

void ShowInFolder(const QString& file, ShellSeam::Outcome outcome) {
    Shell().OpenUrl(QUrl::fromLocalFile(QFileInfo(file).absolutePath()), std::move(outcome));
}

void SetShell(ShellSeam* seam) {
    shellInPlace = seam;
}

void SetClock(ClockSeam* seam) {
    clockInPlace = seam;
}

}  // namespace kestrova
