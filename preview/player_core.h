// SPDX-License-Identifier: GPL-2.0-or-later
// The player core of the preview: one libmpv player core that loads a file in the background,
// runs, pauses, stops and seeks it, tells of the end of the media, and draws its video frames for
// the video surface.
//
// The core's events are read on the user-interface thread: its wakeup callback only queues a
// call to DrainEvents there, as the core's own Qt examples do, so nothing here waits for the
// core.
#pragma once

#include <QObject>
#include <QSize>
#include <QTimer>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "convert/media_time.h"

struct mpv_handle;
struct mpv_render_context;
struct mpv_event;

namespace kestrova {

// Options handed to the player core, in order; later ones win.
using MpvOptions = std::vector<std::pair<std::string, std::string>>;

class FrameRenderer;

class PlayerCore : public QObject {
    Q_OBJECT

  public:
    ~PlayerCore() override;
    PlayerCore(const PlayerCore&) = delete;
    PlayerCore& operator=(const PlayerCore&) = delete;

    // An empty core: a player core with the preview's settings, then `options` (so a creator can
    // pass ao=null). Null, with the core's reason in `error`, when the core cannot be made or
    // refuses an option.
    static std::unique_ptr<PlayerCore> Create(const MpvOptions& options, std::string& error);

    // Starts loading the file and returns at once; loadFinished tells the outcome. The path is
    // taken as a local file. `audioStream`, when 0 or more, is the FFmpeg index of the sound
    // stream to play (the one a conversion reads); otherwise the core chooses. False when the
    // load could not even be started (then no loadFinished follows).
    bool Load(const std::string& path, int audioStream = -1);
    // True from a successful loadFinished on.
    bool Loaded() const { return load_ == LoadState::kLoaded; }

    // Positions on the file's own timeline (the timestamps of its streams, as the conversion
    // engine reads them). The duration is the stop position.
    std::optional<MediaTime> Duration() const;
    // While the core is cued (loaded, stopped or sought while not running) the position is the
    // one it was cued at; after a seek made while running, its target until the core has
    // carried the seek out; otherwise the playing position, as the core has it now.
    std::optional<MediaTime> Position() const;
    // Moves the position, exactly, to `target`.
    bool Seek(MediaTime target);
    bool SetRate(double rate);

    bool Run();
    bool Pause();
    // Halts playing; the position is left where it is (Stop, a seek to 0 and Pause cue the start).
    bool Stop();

    // The video's display size; nothing when the file plays no video.
    std::optional<QSize> VideoSize() const;
    bool HasVideo() const { return videoSize_.has_value(); }
    // True once the core has been run: the picture stays black until then.
    bool HasRun() const { return hasRun_; }

    // The FFmpeg index of the sound stream being played; -1 for none.
    int PlayingAudioStream() const;
    // True when no sound device could be opened and the core plays on a silent clock instead
    // (not when the creator asked for no sound device).
    bool PlaysWithoutSoundDevice() const;

    // The video's pictures, drawn on a thread of their own.
    FrameRenderer& Frames() { return *frames_; }

    // How long a load may take before the file is given up.
    static constexpr int kLoadLimitMs = 20000;

  signals:
    // The file given to Load is ready, cued at its start and paused (true), or has been refused
    // or took too long (false). Once per Load.
    void loadFinished(bool loaded);
    // The media has played to its end while running.
    void ended();

  private:
    enum class LoadState { kIdle, kLoading, kLoaded, kFailed };
    // What one core event means to the owner.
    enum class Outcome { kNone, kLoaded, kRefused, kEnded };

    struct CoreDeleter {
        void operator()(mpv_handle* core) const;
    };
    struct RenderDeleter {
        void operator()(mpv_render_context* renderer) const;
    };

    PlayerCore();
    // Called by the core on its own threads, under its own locks: only queues DrainEvents.
    static void WakeUp(void* opaque);
    bool Initialise(const MpvOptions& options, std::string& error);
    // Reads every queued event of the core, then tells what they came to.
    Q_INVOKABLE void DrainEvents();
    Outcome Handle(const mpv_event& event);
    Outcome HandleWhileLoading(const mpv_event& event);
    void FinishLoad(bool loaded);
    void SelectAudioStream(int ffmpegIndex);
    bool SetPaused(bool paused);
    bool AtEnd() const;
    std::optional<QSize> ReadVideoSize() const;

    // Gone in the reverse order: the drawing thread, then the renderer, then the core, as the
    // core demands.
    std::unique_ptr<mpv_handle, CoreDeleter> core_;
    std::unique_ptr<mpv_render_context, RenderDeleter> renderer_;
    std::unique_ptr<FrameRenderer> frames_;

    std::atomic<bool> drainQueued_{false};  // a DrainEvents call is on its way
    QTimer loadLimit_;
    LoadState load_ = LoadState::kIdle;
    int audioStream_ = -1;
    // What the load has seen so far.
    bool fileLoaded_ = false;
    bool videoSelected_ = false;
    bool videoSized_ = false;

    std::optional<QSize> videoSize_;  // the display size, read once the file is loaded
    bool running_ = false;
    bool hasRun_ = false;
    bool seekPending_ = false;      // a seek is on its way; the end flag may be stale until then
    bool completePending_ = false;  // run at the end: the end is due
    std::optional<MediaTime> cued_;
    std::optional<MediaTime> seekTarget_;  // where a seek made while running goes
    bool silentOutputAsked_ = false;       // the creator chose the null sound output
};

}  // namespace kestrova
