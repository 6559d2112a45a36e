// SPDX-License-Identifier: GPL-2.0-or-later
// Plays a file in the preview window above a stand-in main window, for looking at it (the
// screenshot scripts run it under Xvfb); with --fullscreen, in full screen. Prints "ready" once
// the picture is playing, and where the video stands.
//
//   preview_demo [--sound] [--fullscreen] [--seconds N] FILE
#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "preview/preview_player.h"
#include "preview/video_surface.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("kestrova");
    // libmpv reads numbers the C way only.
    std::setlocale(LC_NUMERIC, "C");

    bool sound = false;
    bool fullScreen = false;
    int seconds = 10;
    std::string file;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--sound") == 0) {
            sound = true;
        } else if (std::strcmp(argv[i], "--fullscreen") == 0) {
            fullScreen = true;
        } else if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            seconds = std::atoi(argv[++i]);
        } else {
            file = argv[i];
        }
    }
    if (file.empty()) {
        std::fprintf(stderr, "usage: %s [--sound] [--fullscreen] [--seconds N] FILE\n", argv[0]);
        return 2;
    }

    QWidget owner;
    owner.setWindowTitle("Kestrova");
    auto* layout = new QVBoxLayout(&owner);
    layout->addWidget(new QLabel("The main window stands here; the preview plays above it."));
    owner.setGeometry(100, 620, 520, 160);
    owner.show();

    kestrova::PreviewInstance instance;
    if (!sound) {
        instance.mpvOptions = {{"ao", "null"}};
    }
    kestrova::WindowOrder order;
    kestrova::PreviewPlayer player(instance, &owner, order);
    QTimer watch;
    int drawnBefore = 0;
    // Plays once the file has loaded; the program ends with 1 when it is refused.
    QObject::connect(&player, &kestrova::PreviewPlayer::opened, [&](bool ready) {
        if (!ready) {
            QCoreApplication::exit(1);
            return;
        }
        drawnBefore = player.VideoWindow() ? player.VideoWindow()->PicturesDrawn() : 0;
        player.Play();
        if (fullScreen && !player.SwitchFullScreen()) {
            std::fprintf(stderr, "no full screen for %s\n", file.c_str());
            QCoreApplication::exit(1);
            return;
        }
        watch.start(50);
    });
    if (!player.Open(file)) {
        return 1;
    }

    QObject::connect(&watch, &QTimer::timeout, [&] {
        const kestrova::VideoSurface* video = player.VideoWindow();
        if (video && video->PicturesDrawn() > drawnBefore + 10) {
            const QRect r = video->geometry();
            std::printf("ready: video at (%d, %d) size %d x %d\n", r.x(), r.y(), r.width(),
                        r.height());
            std::fflush(stdout);
            watch.stop();
        }
    });
    QTimer::singleShot(seconds * 1000, &app, &QApplication::quit);
    const int status = QApplication::exec();
    player.Close();
    return status;
}
