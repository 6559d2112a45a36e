// SPDX-License-Identifier: GPL-2.0-or-later
// How long the preview takes from Open to a ready, stopped player, side by side with plain
// loads of the same file: by the mpv program (`mpv --pause --frames=0`, which includes starting a
// process) and by a bare libmpv core in this process (created, loaded until it is ready to play
// at its start); how long Close takes; and how many heap allocations one position poll makes on
// the user-interface thread. With --gap: the longest time the user-interface thread goes without
// running its event loop while the player opens FILE.
//
//   preview_open_bench [--runs N] FILE...
//   preview_open_bench [--runs N] --gap FILE
//
// Run under a display (or QT_QPA_PLATFORM=offscreen). Every side gets ao=null; the mpv program
// and the bare core also get vo=null, so they do the least a load can do.
#include <spawn.h>
#include <sys/wait.h>

#include <mpv/client.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "preview/preview_player.h"
#include "preview/preview_window.h"

extern "C" void* __libc_malloc(std::size_t size);
extern "C" void* __libc_calloc(std::size_t count, std::size_t size);
extern "C" void* __libc_realloc(void* p, std::size_t size);

extern char** environ;

namespace {

// Heap allocations counted on the thread that asked for them.
thread_local bool t_counting = false;
thread_local long t_allocations = 0;

}  // namespace

extern "C" void* malloc(std::size_t size) {
    if (t_counting) {
        ++t_allocations;
    }
    return __libc_malloc(size);
}

extern "C" void* calloc(std::size_t count, std::size_t size) {
    if (t_counting) {
        ++t_allocations;
    }
    return __libc_calloc(count, size);
}

extern "C" void* realloc(void* p, std::size_t size) {
    if (t_counting) {
        ++t_allocations;
    }
    return __libc_realloc(p, size);
}

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

kestrova::PreviewInstance BenchInstance() {
    kestrova::PreviewInstance instance;
    instance.mpvOptions = {{"ao", "null"}};
    return instance;
}

// The owner: takes the position readings.
class Owner : public QWidget {
  public:
    long readings = 0;
    kestrova::WindowOrder order;

    void Watch(kestrova::PreviewPlayer& player) {
        QObject::connect(&player, &kestrova::PreviewPlayer::positionRead, this,
                         [this] { ++readings; });
    }
};

// Opens `path` and runs the event loop until the player has told how that went.
bool OpenAndWait(kestrova::PreviewPlayer& player, const std::string& path) {
    bool told = false;
    bool ready = false;
    const QMetaObject::Connection connection =
        QObject::connect(&player, &kestrova::PreviewPlayer::opened, [&](bool opened) {
            told = true;
            ready = opened;
        });
    if (player.Open(path)) {
        while (!told) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
    }
    QObject::disconnect(connection);
    return ready;
}

struct PreviewTimes {
    double open = 0;
    double close = 0;
};

PreviewTimes TimePreview(Owner& owner, const std::string& path) {
    kestrova::PreviewPlayer player(BenchInstance(), &owner, owner.order);
    const auto start = Clock::now();
    const bool opened = OpenAndWait(player, path);
    const auto ready = Clock::now();
    if (!opened || player.State() != kestrova::Stopped) {
        std::fprintf(stderr, "the preview could not open %s\n", path.c_str());
        std::exit(1);
    }
    QCoreApplication::processEvents();
    const auto closing = Clock::now();
    player.Close();
    const auto closed = Clock::now();
    QCoreApplication::processEvents();
    return {Milliseconds(ready - start), Milliseconds(closed - closing)};
}

double TimeBareCoreLoad(const std::string& path) {
    const auto start = Clock::now();
    mpv_handle* core = mpv_create();
    mpv_set_option_string(core, "ao", "null");
    mpv_set_option_string(core, "vo", "null");
    mpv_set_option_string(core, "pause", "yes");
    mpv_initialize(core);
    const char* command[] = {"loadfile", path.c_str(), nullptr};
    mpv_command(core, command);
    for (;;) {
        const mpv_event* e = mpv_wait_event(core, 20);
        if (e->event_id == MPV_EVENT_PLAYBACK_RESTART || e->event_id == MPV_EVENT_END_FILE ||
            e->event_id == MPV_EVENT_NONE) {
            break;
        }
    }
    const double ms = Milliseconds(Clock::now() - start);
    mpv_terminate_destroy(core);
    return ms;
}

double TimeMpvLoad(const std::string& path) {
    std::vector<std::string> args = {"mpv",        "--no-config", "--really-quiet", "--pause",
                                     "--frames=0", "--ao=null",   "--vo=null",      path};
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, "mpv", nullptr, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "cannot start mpv\n");
        std::exit(1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return Milliseconds(Clock::now() - start);
}

// Allocations on this thread per position poll of a playing preview, delivery included.
double AllocationsPerPoll(Owner& owner, const std::string& path, int ticks) {
    kestrova::PreviewPlayer player(BenchInstance(), &owner, owner.order);
    owner.Watch(player);
    OpenAndWait(player, path);
    player.Play();
    QCoreApplication::processEvents();
    long total = 0;
    for (int i = 0; i < ticks; ++i) {
        t_allocations = 0;
        t_counting = true;
        player.PollPosition();
        t_counting = false;
        total += t_allocations;
    }
    player.Close();
    return static_cast<double>(total) / ticks;
}

// The longest time the user-interface thread went without running its event loop while the
// player opened `path`: a timer ticks every 10 ms from before the open until 100 ms after the
// player is ready, and the longest time between two ticks is taken.
struct OpenGap {
    double gap = 0;
    double open = 0;
};

OpenGap LongestGapWhileOpening(Owner& owner, const std::string& path) {
    kestrova::PreviewPlayer player(BenchInstance(), &owner, owner.order);
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longest = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    tick.start(10);
    bool ready = false;
    QObject::connect(&player, &kestrova::PreviewPlayer::opened, [&](bool opened) {
        ready = opened;
        if (!opened) {
            std::fprintf(stderr, "the preview could not open %s\n", path.c_str());
            std::exit(1);
        }
    });
    qint64 openAt = 0;
    QTimer::singleShot(50, [&] {
        openAt = clock.nsecsElapsed();
        player.Open(path);
    });
    const auto waitUntil = [](const std::function<bool()>& done) {
        while (!done()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
    };
    waitUntil([&] { return ready; });
    const qint64 readyAt = clock.nsecsElapsed();
    const double openMs = static_cast<double>(readyAt - openAt) / 1e6;
    waitUntil([&] { return clock.nsecsElapsed() - readyAt > 100'000'000; });
    player.Close();
    return {static_cast<double>(longest) / 1e6, openMs};
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    int runs = 15;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else {
            files.emplace_back(argv[i]);
        }
    }
    if (files.size() == 2 && files[0] == "--gap") {
        Owner owner;
        owner.show();
        std::vector<double> gaps;
        std::vector<double> opens;
        for (int r = 0; r < runs; ++r) {
            const OpenGap measured = LongestGapWhileOpening(owner, files[1]);
            gaps.push_back(measured.gap);
            opens.push_back(measured.open);
        }
        std::printf(
            "%s: open to ready %.1f ms; longest event-loop gap median %.1f ms, max %.1f ms "
            "(%d runs, a tick every 10 ms)\n",
            files[1].c_str(), Median(opens), Median(gaps),
            *std::max_element(gaps.begin(), gaps.end()), runs);
        return 0;
    }
    if (files.empty()) {
        std::fprintf(stderr, "usage: %s [--runs N] FILE...\n", argv[0]);
        return 2;
    }
    Owner owner;
    owner.setGeometry(100, 700, 500, 150);
    owner.show();

    std::printf("median of %d runs, milliseconds\n", runs);
    std::printf("%-30s %8s %8s %6s %8s %6s %8s\n", "file", "preview", "mpv", "ratio", "core",
                "ratio", "close");
    for (const std::string& path : files) {
        TimePreview(owner, path);  // warm the caches
        TimeMpvLoad(path);
        TimeBareCoreLoad(path);
        std::vector<double> open;
        std::vector<double> close;
        std::vector<double> mpv;
        std::vector<double> core;
        for (int r = 0; r < runs; ++r) {  // interleaved, so that all see the same machine load
            const PreviewTimes t = TimePreview(owner, path);
            open.push_back(t.open);
            close.push_back(t.close);
            mpv.push_back(TimeMpvLoad(path));
            core.push_back(TimeBareCoreLoad(path));
        }
        const double p = Median(open);
        const double m = Median(mpv);
        const double c = Median(core);
        const std::string name = path.substr(path.find_last_of('/') + 1);
        std::printf("%-30s %8.1f %8.1f %6.2f %8.1f %6.2f %8.1f\n", name.c_str(), p, m, p / m, c,
                    p / c, Median(close));
    }
    std::printf("allocations per position poll (this thread): %.2f\n",
                AllocationsPerPoll(owner, files.front(), 1000));
    return 0;
}
