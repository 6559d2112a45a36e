// SPDX-License-Identifier: GPL-2.0-or-later
// Figures of the window's queue.
//
//   queue_bench convert FOLDER OUTDIR   the media files of FOLDER put in the queue and converted
//                                       into OUTDIR: seconds from Convert to the run's end, and
//                                       the longest gap between two timer ticks of the window's
//                                       thread meanwhile
//   queue_bench add FOLDER              the files of FOLDER (thousands) added to the queue: the
//                                       time until their rows are listed and until all are
//                                       checked, the window thread's longest gap meanwhile, and
//                                       the resident memory the rows take, per row
// Any box is answered (Replace all for existing outputs) and printed to standard error.
#include <QApplication>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <string>

#include "bench_window.h"
#include "platform/dialog_seam.h"
#include "resident_memory.h"
#include "ui/main_window.h"
#include "ui/queue_model.h"
#include "ui/queue_store.h"
#include "ui/resource.h"
#include "ui/window_layouts.h"

namespace {

using kestrova::MainWindow;

using kestrova::bench::BenchInstance;
using kestrova::bench::SilentDialogs;

// The longest gap between two ticks of a 5 ms timer on the window's thread.
class GapWatch {
  public:
    GapWatch() {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout,
                         [this] { longest_ = std::max(longest_, clock_.restart()); });
        clock_.start();
        timer_.start();
    }
    qint64 Longest() const { return longest_; }

  private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 longest_ = 0;
};

// Processor time of the calling thread.
double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

using kestrova::bench::ResidentKb;

// Runs the window's event loop until `done`, sleeping between events as exec() does (the
// overload with a time limit would spin instead).
void WaitUntil(const std::function<bool()>& done) {
    QTimer wake;
    wake.start(50);
    while (!done()) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

int Convert(const std::string& folder, const std::string& outFolder) {
    MainWindow window(BenchInstance());
    window.show();
    window.AddToQueue({QString::fromStdString(folder)});
    WaitUntil([&] { return window.Queue().rowCount() > 0 && !window.CheckingQueue(); });
    qobject_cast<QLineEdit*>(window.Control(kestrova::IDC_OUTPUT))
        ->setText(QString::fromStdString(outFolder + "/x.wav"));
    GapWatch gaps;
    QElapsedTimer clock;
    clock.start();
    if (qEnvironmentVariableIsSet("QUEUE_BENCH_HIDE")) {
        window.QueueDock()->hide();
    }
    const double cpuBefore = ThreadCpuSeconds();
    window.Button(kestrova::IDC_CONVERT)->click();
    const double clickMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    WaitUntil([&] { return !window.QueueRunning(); });
    const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    std::printf(
        "the press of Convert took %.1f ms; the window's thread used %.3f s of processor "
        "time during the run\n",
        clickMs, ThreadCpuSeconds() - cpuBefore);
    int done = 0;
    for (const kestrova::QueueRow& row : window.Queue().Rows()) {
        done += row.state == kestrova::RowState::kDone;
    }
    std::printf("%.3f s for %d files (%d done), longest gap of the window's thread %lld ms\n",
                seconds, window.Queue().rowCount(), done, gaps.Longest());
    return done == window.Queue().rowCount() ? 0 : 1;
}

int Add(const std::string& folder) {
    MainWindow window(BenchInstance());
    window.show();
    QApplication::processEvents();
    const long before = ResidentKb();
    GapWatch gaps;
    QElapsedTimer clock;
    clock.start();
    window.AddToQueue({QString::fromStdString(folder)});
    WaitUntil([&] { return window.Queue().rowCount() > 0; });
    const qint64 listed = clock.elapsed();
    WaitUntil([&] { return !window.CheckingQueue(); });
    const qint64 checked = clock.elapsed();
    const long after = ResidentKb();
    const int rows = window.Queue().rowCount();
    std::printf(
        "%d rows: listed after %lld ms, all checked after %lld ms; longest gap of the "
        "window's thread %lld ms; resident memory +%ld kB (%.0f bytes a row)\n",
        rows, listed, checked, gaps.Longest(), after - before,
        rows > 0 ? static_cast<double>(after - before) * 1024.0 / rows : 0.0);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName("kestrova-bench");
    std::setlocale(LC_NUMERIC, "C");
    SilentDialogs dialogs;
    kestrova::SetDialogs(&dialogs);
    // A queue left by a run before is not taken up again.
    QFile::remove(kestrova::QueueFilePath());
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "convert" && argc > 3) {
        return Convert(argv[2], argv[3]);
    }
    if (mode == "add" && argc > 2) {
        return Add(argv[2]);
    }
    std::fprintf(stderr, "usage: queue_bench convert FOLDER OUTDIR | add FOLDER\n");
    return 2;
}
