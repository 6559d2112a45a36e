// SPDX-License-Identifier: GPL-2.0-or-later
// The figures of the sound's overview, one measurement a run, for bench/overview_bench.sh:
//
//   overview_bench compute FILE   (overview_engine_bench compute FILE: the same, without Qt)
//       The whole envelope computed on this thread: prints the time to the first batch of bins,
//       the time of the whole envelope, the bins and the samples they cover.
//   overview_bench reopen FILE CACHE_FOLDER [RUNS]
//       The window's runner, with its cache: computes and stores the envelope once, then opens
//       the file again RUNS times (default 5), each from Start to its end told on the event
//       loop's thread; prints each time in milliseconds, and the time from the first Start to
//       the first bins told.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "convert/probe.h"
#include "overview/envelope.h"

// Built twice: with the window's runner, and as overview_engine_bench with the engine alone, so
// that the engine's own process loads no Qt (the ffmpeg tool it is compared with loads none).
#ifndef KESTROVA_ENGINE_ONLY
#include <QCoreApplication>
#include <QEventLoop>

#include "ui/envelope_runner.h"
#endif

namespace {

using Clock = std::chrono::steady_clock;
using kestrova::EnvelopeBin;
using kestrova::EnvelopeShape;
using kestrova::MediaTime;

double MillisecondsSince(Clock::time_point begin) {
    return std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
}

class Timing : public kestrova::EnvelopeEvents {
  public:
    explicit Timing(Clock::time_point begin) : begin_(begin) {}
    void Started(const EnvelopeShape&) override {}
    void Bins(std::int64_t, std::vector<EnvelopeBin> bins) override {
        if (batches++ == 0) {
            firstBatchMs = MillisecondsSince(begin_);
        }
        binCount += bins.size();
    }
    void Counted(std::int64_t total) override { totalSamples = total; }
    void Finished(bool c, const std::string& p) override {
        complete = c;
        problem = p;
    }

    double firstBatchMs = 0;
    int batches = 0;
    std::size_t binCount = 0;
    std::int64_t totalSamples = 0;
    bool complete = false;
    std::string problem;

  private:
    Clock::time_point begin_;
};

MediaTime DurationOf(const std::string& path) {
    const std::optional<MediaTime> duration = kestrova::ProbeDuration(path);
    if (!duration) {
        std::fprintf(stderr, "overview_bench: cannot probe %s\n", path.c_str());
        std::exit(1);
    }
    return *duration;
}

int Compute(const std::string& path) {
    const Clock::time_point begin = Clock::now();
    const MediaTime duration = DurationOf(path);
    Timing timing(begin);
    std::atomic<bool> stop{false};
    kestrova::ComputeEnvelope(path, duration, stop, timing);
    const double wholeMs = MillisecondsSince(begin);
    if (!timing.complete) {
        std::fprintf(stderr, "overview_bench: %s\n", timing.problem.c_str());
        return 1;
    }
    std::printf("first_batch_ms %.1f\nwhole_ms %.1f\nbatches %d\nbins %zu\nsamples %lld\n",
                timing.firstBatchMs, wholeMs, timing.batches, timing.binCount,
                static_cast<long long>(timing.totalSamples));
    return 0;
}

#ifndef KESTROVA_ENGINE_ONLY
// Runs the event loop until the runner tells its end; returns the milliseconds from Start.
double TimeOneStart(kestrova::EnvelopeRunner& runner, const std::string& path, MediaTime duration,
                    bool& complete) {
    QEventLoop loop;
    const auto connection =
        QObject::connect(&runner, &kestrova::EnvelopeRunner::finished, [&](bool c, const QString&) {
            complete = c;
            loop.quit();
        });
    const Clock::time_point begin = Clock::now();
    runner.Start(path, duration);
    loop.exec();
    const double ms = MillisecondsSince(begin);
    QObject::disconnect(connection);
    return ms;
}

int Reopen(const std::string& path, const std::string& cacheFolder, int runs) {
    const MediaTime duration = DurationOf(path);
    kestrova::EnvelopeRunner runner(cacheFolder);
    bool complete = false;
    // The first bins as the window gets them: on the event loop's thread, through the queue.
    Clock::time_point firstBins{};
    const Clock::time_point begin = Clock::now();
    const auto connection =
        QObject::connect(&runner, &kestrova::EnvelopeRunner::binsReady, [&firstBins] {
            if (firstBins == Clock::time_point{}) {
                firstBins = Clock::now();
            }
        });
    const double firstMs = TimeOneStart(runner, path, duration, complete);
    QObject::disconnect(connection);
    if (!complete) {
        std::fprintf(stderr, "overview_bench: the envelope of %s did not complete\n", path.c_str());
        return 1;
    }
    std::printf("computed_ms %.1f%s\nrunner_first_bins_ms %.1f\n", firstMs,
                runner.FromCache() ? " (from the cache)" : "",
                std::chrono::duration<double, std::milli>(firstBins - begin).count());
    for (int i = 0; i < runs; ++i) {
        const double ms = TimeOneStart(runner, path, duration, complete);
        if (!runner.FromCache() || !complete) {
            std::fprintf(stderr, "overview_bench: reopen %d was not served from the cache\n", i);
            return 1;
        }
        std::printf("reopen_ms %.2f\n", ms);
    }
    return 0;
}

#endif

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "compute" && argc == 3) {
        return Compute(argv[2]);
    }
#ifndef KESTROVA_ENGINE_ONLY
    if (mode == "reopen" && (argc == 4 || argc == 5)) {
        QCoreApplication app(argc, argv);
        return Reopen(argv[2], argv[3], argc == 5 ? std::atoi(argv[4]) : 5);
    }
#endif
    std::fprintf(stderr,
                 "usage: overview_bench compute FILE\n"
                 "       overview_bench reopen FILE CACHE_FOLDER [RUNS]\n");
    return 2;
}
