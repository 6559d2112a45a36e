// SPDX-License-Identifier: GPL-2.0-or-later
// The overview's zoom, measured on the offscreen platform (run by zoom_bench.sh):
//   frames: Ctrl+wheel zooms and wheel scrolls at levels the bins of a one-hour file draw, each
//           event with its repaint timed;
//   views:  for each file given, 1-second views at random places, from the key press (Z with
//           the marks around the second) to its samples drawn, beside the ffmpeg tool decoding
//           the same second (-ss before -i), run by the script;
//   the longest the window's thread stood still between two turns of its event loop during
//   both, and the resident memory the zoomed views added.
// Usage: zoom_bench [--seed N] [--views N] FILE...   Prints one line per measure.
#include <time.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "convert/audio_stream.h"
#include "convert/probe.h"
#include "overview/envelope.h"
#include "resident_memory.h"
#include "ui/overview_rules.h"
#include "ui/waveform_overview.h"

namespace kestrova {
namespace {

using bench::ResidentKb;

// The CPU time of this thread in ms: what a frame costs whatever else the machine runs.
double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double Median(std::vector<double> v) {
    if (v.empty()) {
        return 0;
    }
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Runs the event loop until `done`, noting the longest turn.
class Loop {
  public:
    template <typename Done>
    bool RunUntil(Done done, int timeoutMs) {
        QElapsedTimer total;
        total.start();
        QElapsedTimer turn;
        turn.start();
        double cpu = ThreadCpuMs();
        while (!done()) {
            if (total.elapsed() > timeoutMs) {
                return false;
            }
            QApplication::processEvents(QEventLoop::AllEvents, 5);
            worst_ = std::max<double>(worst_, static_cast<double>(turn.nsecsElapsed()) / 1e6);
            worstCpu_ = std::max(worstCpu_, ThreadCpuMs() - cpu);
            turn.restart();
            cpu = ThreadCpuMs();
        }
        return true;
    }
    void Note(double ms, double cpuMs) {
        worst_ = std::max(worst_, ms);
        worstCpu_ = std::max(worstCpu_, cpuMs);
    }
    double Worst() const { return worst_; }
    double WorstCpu() const { return worstCpu_; }

  private:
    double worst_ = 0;
    double worstCpu_ = 0;
};

void Wheel(WaveformOverview& view, int x, int notches, Qt::KeyboardModifiers modifiers) {
    const QPointF at(x, view.height() / 2);
    QWheelEvent event(at, view.mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&view, &event);
}

// A one-hour envelope of 8192 bins, zoomed and scrolled at the levels its bins draw.
void MeasureFrames(Loop& loop, std::mt19937& random) {
    WaveformOverview view;
    view.resize(1200, 160);
    view.SetAxisEnds(10, 1190);
    view.show();
    const MediaTime hour = 3600 * kUnitsPerSecond;
    EnvelopeShape shape{44100, 2, SamplesPerBinFor(hour, 44100), 920000, 2048};
    std::vector<EnvelopeBin> bins;
    for (int i = 0; i < kEnvelopeBins; ++i) {
        const float level = 0.2f + 0.6f * static_cast<float>((i * 7919) % 100) / 100.0f;
        bins.push_back({-level, level, level / 2});
    }
    view.Begin(hour);
    view.SetShape(shape);
    view.AddBins(0, bins);
    view.EndEnvelope();
    QApplication::processEvents();
    // The closest view the bins draw: a bin a pixel.
    const double shortest =
        static_cast<double>(shape.samplesPerBin) * 1181 / 44100 * kUnitsPerSecond;
    std::vector<double> frames;
    std::vector<double> handling;
    std::vector<double> cpu;
    std::uniform_int_distribution<int> xs(10, 1190);
    for (int i = 0; i < 400; ++i) {
        QElapsedTimer clock;
        clock.start();
        const double cpuBefore = ThreadCpuMs();
        const bool canZoomIn = static_cast<double>(ViewSpan(view.Axis())) / 1.5 > shortest;
        switch (i % 4) {
            case 0:
                Wheel(view, xs(random), canZoomIn ? 1 : -1, Qt::ControlModifier);
                break;
            case 1:
            case 2:
                Wheel(view, xs(random), (i / 4) % 2 == 0 ? -1 : 1, Qt::NoModifier);
                break;
            default:
                Wheel(view, xs(random), canZoomIn && (i / 4) % 3 != 0 ? 1 : -1,
                      Qt::ControlModifier);
                break;
        }
        const double handled = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        view.repaint();
        const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        frames.push_back(ms);
        handling.push_back(handled);
        cpu.push_back(ThreadCpuMs() - cpuBefore);
        loop.Note(ms, cpu.back());
        if (view.ReadingDetail()) {
            std::printf("frames: a view below the bins' resolution was asked for\n");
        }
    }
    std::printf(
        "frames: %zu zoom/scroll frames of a one-hour envelope at 1181 columns: median "
        "%.2f ms, worst %.2f ms (the event alone: median %.2f ms, worst %.2f ms)\n",
        frames.size(), Median(frames), *std::max_element(frames.begin(), frames.end()),
        Median(handling), *std::max_element(handling.begin(), handling.end()));
    std::printf(
        "frames: CPU time of a frame on the window's thread: median %.2f ms, worst %.2f ms\n",
        Median(cpu), *std::max_element(cpu.begin(), cpu.end()));
}

// 1-second views at random places of `path`, each from its key press to its samples drawn.
void MeasureViews(const std::string& path, int count, Loop& loop, std::mt19937& random) {
    const std::optional<MediaTime> probed = ProbeDuration(path);
    Result<std::unique_ptr<AudioStream>> opened = AudioStream::Open(path);
    if (!probed || !opened) {
        std::printf("views: %s cannot be opened\n", path.c_str());
        return;
    }
    const MediaTime duration = *probed;
    std::unique_ptr<AudioStream> stream = std::move(*opened);
    EnvelopeShape shape;
    shape.rate = stream->Format().nSamplesPerSec;
    shape.channels = stream->Format().nChannels;
    shape.samplesPerBin = SamplesPerBinFor(duration, shape.rate);
    shape.startTime = stream->StartTime();
    shape.frameSize = stream->FrameSize();
    stream.reset();

    const long before = ResidentKb();
    WaveformOverview view;
    view.resize(375, 66);  // the window's first size
    view.SetAxisEnds(8, 366);
    view.show();
    view.Begin(duration);
    view.SetShape(shape);
    view.SetSource(path);
    QApplication::processEvents();
    std::uniform_int_distribution<MediaTime> places(
        0, std::max<MediaTime>(duration - 1100 * kUnitsPerSecond / 1000, 0));
    for (int i = 0; i < count; ++i) {
        const MediaTime at = places(random);
        view.ShowWholeFile();
        view.SetMarks(at, at + kUnitsPerSecond);
        QApplication::processEvents();
        QElapsedTimer clock;
        clock.start();
        QKeyEvent z(QEvent::KeyPress, Qt::Key_Z, Qt::NoModifier);
        QApplication::sendEvent(&view, &z);
        const bool drawn = loop.RunUntil([&] { return view.ShowsDetail(); }, 20000);
        view.repaint();
        const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        std::printf("view: %s at %.3f s: %s %.1f ms\n", path.c_str(),
                    static_cast<double>(at) / kUnitsPerSecond,
                    drawn ? "drawn-in" : "NOT-drawn-after", ms);
    }
    // Zoomed further, down to samples, and scrolled: what the views hold.
    for (int i = 0; i < 12; ++i) {
        QKeyEvent plus(QEvent::KeyPress, Qt::Key_Plus, Qt::NoModifier);
        QApplication::sendEvent(&view, &plus);
        loop.RunUntil([&] { return !view.ReadingDetail(); }, 20000);
    }
    std::printf("memory: %s: %ld kB more resident with the zoomed views\n", path.c_str(),
                ResidentKb() - before);
}

}  // namespace
}  // namespace kestrova

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    unsigned seed = 1;
    int views = 10;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--seed" && i + 1 < argc) {
            seed = static_cast<unsigned>(std::atoi(argv[++i]));
        } else if (arg == "--views" && i + 1 < argc) {
            views = std::atoi(argv[++i]);
        } else {
            files.push_back(arg);
        }
    }
    std::mt19937 random(seed);
    kestrova::Loop loop;
    kestrova::MeasureFrames(loop, random);
    for (const std::string& file : files) {
        kestrova::MeasureViews(file, views, loop, random);
    }
    std::printf(
        "stall: the window's thread stood still at most %.1f ms at a time (wall clock), "
        "working at most %.1f ms of CPU time at a time\n",
        loop.Worst(), loop.WorstCpu());
    return 0;
}
