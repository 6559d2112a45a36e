// SPDX-License-Identifier: GPL-2.0-or-later
// Figures of the main window: start-up to a shown window, opening a file to a ready preview,
// and a conversion through the window against the same conversion without it.
//
//   ui_bench startup                     prints the wall-clock time when the window is shown
//   ui_bench open MEDIA RUNS             open to ready preview, against probe + player load
//   ui_bench convert MEDIA OUTPUT        one conversion through the window: seconds, and the
//                                        longest gap between two timer ticks of the window's
//                                        thread while the job runs
//   ui_bench overview MEDIA              the sound's overview in the window: open to its first
//                                        bins on screen and to its last, a reopen from the
//                                        cache, and the window thread's longest gap meanwhile
//                                        and while the user scrubs across the overview
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMouseEvent>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "app/application.h"
#include "bench_window.h"
#include "convert/probe.h"
#include "platform/dialog_seam.h"
#include "platform/settings_store.h"
#include "ui/main_window.h"
#include "ui/resource.h"
#include "ui/waveform_overview.h"
#include "ui/window_layouts.h"

namespace {

using kestrova::MainWindow;

using kestrova::bench::BenchInstance;
using kestrova::bench::SilentDialogs;

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

int Startup() {
    QElapsedTimer steps;
    steps.start();
    const kestrova::PreviewInstance instance = BenchInstance();
    const qint64 icon = steps.restart();
    MainWindow window(instance);
    const qint64 built = steps.restart();
    window.show();
    std::fprintf(stderr, "icon %lld ms, window %lld ms, show %lld ms\n", icon, built,
                 steps.elapsed());
    // Shown: the first paint has reached the screen's buffer.
    QTimer::singleShot(0, [&] {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        std::printf("%lld.%09ld\n", static_cast<long long>(now.tv_sec), now.tv_nsec);
        std::fflush(stdout);
        QApplication::quit();
    });
    return QApplication::exec();
}

int Open(const std::string& media, int runs) {
    std::vector<double> open, probe, load;
    QWidget owner;
    MainWindow window(BenchInstance());
    window.show();
    QApplication::processEvents();
    for (int i = 0; i < runs; ++i) {
        // The user's open: the file before is closed as part of it.
        QElapsedTimer clock;
        clock.start();
        window.OpenMediaFile(QString::fromStdString(media));
        while (window.OpeningMedia()) {
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        open.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        if (!window.Preview()) {
            std::fprintf(stderr, "the preview did not open\n");
            return 1;
        }
        QApplication::processEvents();

        clock.restart();
        const std::optional<kestrova::MediaTime> duration = kestrova::ProbeDuration(media);
        if (!duration) {
            std::fprintf(stderr, "ui_bench: cannot probe %s\n", media.c_str());
        }
        probe.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);

        clock.restart();
        kestrova::WindowOrder order;
        auto player = std::make_unique<kestrova::PreviewPlayer>(BenchInstance(), &owner, order);
        bool loaded = false;
        QObject::connect(player.get(), &kestrova::PreviewPlayer::opened, [&] { loaded = true; });
        if (player->Open(media)) {
            while (!loaded) {
                QApplication::processEvents(QEventLoop::WaitForMoreEvents);
            }
        }
        load.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        player.reset();
        QApplication::processEvents();
    }
    const double o = Median(open), p = Median(probe), l = Median(load);
    std::printf("open to ready preview: %.1f ms (median of %d; first %.1f ms)\n", o, runs,
                open.front());
    std::printf("probe alone: %.1f ms, player load alone: %.1f ms, sum %.1f ms\n", p, l, p + l);
    std::printf("open / (probe + load): %.2f\n", o / (p + l));
    return 0;
}

int Convert(const std::string& media, const std::string& output) {
    kestrova::Settings().SetText("Option", "output_cut_file", QString::fromStdString(output));
    MainWindow window(BenchInstance());
    window.show();
    window.OpenMediaFile(QString::fromStdString(media));
    while (window.OpeningMedia()) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    if (!window.Preview()) {
        std::fprintf(stderr, "the file did not open\n");
        return 1;
    }
    QApplication::processEvents();

    QElapsedTimer clock;
    qint64 lastTick = 0;
    qint64 longestGap = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longestGap = std::max(longestGap, now - lastTick);
        lastTick = now;
    });
    QEventLoop loop;
    QObject::connect(&window, &MainWindow::conversionEnded, &loop, &QEventLoop::quit);

    clock.start();
    tick.start();
    window.Button(kestrova::IDC_CONVERT)->click();
    loop.exec();
    const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    tick.stop();
    std::printf("%.3f %.1f\n", seconds, static_cast<double>(longestGap) / 1e6);
    return 0;
}

// The window thread's clock: ticks every 5 ms and keeps the longest gap between two ticks.
class GapWatch {
  public:
    GapWatch() {
        tick_.setTimerType(Qt::PreciseTimer);
        tick_.setInterval(5);
        QObject::connect(&tick_, &QTimer::timeout, [this] {
            const qint64 now = clock_.nsecsElapsed();
            longest_ = std::max(longest_, now - last_);
            last_ = now;
        });
    }
    void Start() {
        clock_.start();
        last_ = 0;
        longest_ = 0;
        tick_.start();
    }
    double Ms() const { return static_cast<double>(clock_.nsecsElapsed()) / 1e6; }
    double LongestGapMs() const { return static_cast<double>(longest_) / 1e6; }

  private:
    QElapsedTimer clock_;
    QTimer tick_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
};

// When the overview is next painted with bins, and with all of them.
class PaintWatch : public QObject {
  public:
    PaintWatch(const kestrova::WaveformOverview& overview, const GapWatch& clock)
        : overview_(overview), clock_(clock) {}
    void Reset() { firstBins_ = allBins_ = -1; }
    double firstBins() const { return firstBins_; }
    double allBins() const { return allBins_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && overview_.BinCount() > 0) {
            if (firstBins_ < 0) {
                firstBins_ = clock_.Ms();
            }
            if (allBins_ < 0 && overview_.EnvelopeEnded()) {
                allBins_ = clock_.Ms();
            }
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    const kestrova::WaveformOverview& overview_;
    const GapWatch& clock_;
    double firstBins_ = -1;
    double allBins_ = -1;
};

void Click(QWidget* widget, QPoint at) {
    const QPointF local(at);
    const QPointF global(widget->mapToGlobal(at));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

int Overview(const std::string& media) {
    MainWindow window(BenchInstance());
    window.show();
    QApplication::processEvents();
    auto* overview = window.findChild<kestrova::WaveformOverview*>("overview");
    if (!overview) {
        std::fprintf(stderr, "the window has no overview\n");
        return 1;
    }
    GapWatch clock;
    PaintWatch paints(*overview, clock);
    overview->installEventFilter(&paints);
    const auto openAndDraw = [&](const char* what) {
        paints.Reset();
        clock.Start();
        window.OpenMediaFile(QString::fromStdString(media));
        // The open's own checks run before it returns; the gaps after it are the overview's.
        const double opened = clock.Ms();
        clock.Start();
        while (paints.allBins() < 0 && clock.Ms() < 600000) {
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
            if (overview->EnvelopeEnded() && paints.allBins() < 0) {
                overview->repaint();  // the last bins may have been painted before the end came
            }
        }
        std::printf(
            "%s: the open's checks %.1f ms, then first bins drawn %.1f ms, all drawn "
            "%.1f ms, longest gap %.1f ms\n",
            what, opened, opened + paints.firstBins(), opened + paints.allBins(),
            clock.LongestGapMs());
        return paints.allBins() >= 0;
    };
    if (!openAndDraw("open, overview computed") ||
        !openAndDraw("reopen, overview from the cache")) {
        std::fprintf(stderr, "the overview did not complete\n");
        return 1;
    }
    // Scrubbing: a click on the overview every 15 ms for three seconds, sweeping its width.
    clock.Start();
    const kestrova::TimeAxis axis = overview->Axis();
    const int y = overview->WaveRect().center().y();
    int clicks = 0;
    while (clock.Ms() < 3000) {
        const int x = axis.left + (clicks * 37) % std::max(1, axis.right - axis.left);
        Click(overview, QPoint(x, y));
        ++clicks;
        QElapsedTimer pause;
        pause.start();
        while (pause.elapsed() < 15) {
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        }
    }
    std::printf("scrubbing: %d clicks in 3 s, longest gap %.1f ms\n", clicks, clock.LongestGapMs());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName("kestrova-bench");
    std::setlocale(LC_NUMERIC, "C");
    SilentDialogs dialogs;
    kestrova::SetDialogs(&dialogs);

    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "startup") {
        return Startup();
    }
    if (mode == "open" && argc > 3) {
        return Open(argv[2], std::atoi(argv[3]));
    }
    if (mode == "convert" && argc > 3) {
        return Convert(argv[2], argv[3]);
    }
    if (mode == "overview" && argc > 2) {
        return Overview(argv[2]);
    }
    std::fprintf(
        stderr,
        "usage: ui_bench startup | open MEDIA RUNS | convert MEDIA OUTPUT | overview MEDIA\n");
    return 2;
}
