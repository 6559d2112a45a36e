// SPDX-License-Identifier: GPL-2.0-or-later
// The media graph of the preview: one libmpv player core that loads a file, runs, pauses, stops
// and seeks it, tells its events through a posted Qt event, and draws its video frames for the
// video surface.
#pragma once

#include <QEvent>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "convert/media_time.h"

struct mpv_handle;
struct mpv_render_context;
struct mpv_event;
class QObject;

namespace kestrova {

// Event codes of the graph. The end of the media is EC_COMPLETE; every other event of the player
// core is EC_USER plus the core's own event number.
inline constexpr long EC_COMPLETE = 1;
inline constexpr long EC_USER = 0x8000;

// GetEvent's answer when no event is queued.
inline constexpr Result E_ABORT = static_cast<Result>(0x80004004u);

// The units positions are given in. Only media time (100-ns units) is offered.
enum class TimeFormat { kMediaTime, kFrame, kSample };

// Options handed to the player core, in order; later ones win.
using MpvOptions = std::vector<std::pair<std::string, std::string>>;

class FrameRenderer;
class ThreadNotice;

class MediaGraph {
  public:
    ~MediaGraph();
    MediaGraph(const MediaGraph&) = delete;
    MediaGraph& operator=(const MediaGraph&) = delete;

    // An empty graph: a player core with the preview's settings, then `options` (so a creator can
    // pass ao=null). A failure when the core cannot be made or refuses an option.
    static Result Create(const MpvOptions& options, std::unique_ptr<MediaGraph>& out);

    // Loads the file and waits until it is cued at its start, paused, or has failed. The path is
    // taken as a local file. `audioStream`, when 0 or more, is the FFmpeg index of the sound
    // stream to play (the one a conversion reads); otherwise the core chooses.
    Result RenderFile(const std::string& path, int audioStream = -1);

    // Positions on the file's own timeline (the timestamps of its streams, as the conversion
    // engine reads them). The stop position is the media's duration.
    Result GetStopPosition(MediaTime& stop) const;
    // While the graph is cued (loaded, stopped or sought while not running) the current position
    // is the one it was cued at; after a seek made while running, its target until the seek's
    // restart event has been read (GetEvent); otherwise the playing position, as the core has it
    // now.
    Result GetCurrentPosition(MediaTime& current) const;
    Result IsFormatSupported(TimeFormat format) const;
    Result GetTimeFormat(TimeFormat& format) const;
    Result SetTimeFormat(TimeFormat format);
    // Moves the current position, exactly, to `current`; the stop stays.
    Result SetPositions(MediaTime current);
    Result SetRate(double rate);

    Result Run();
    Result Pause();
    // Halts playing; the position is left where it is (Stop, a seek to 0 and Pause cue the start).
    Result Stop();

    // From now on a `type` event is posted to `window` whenever events are queued, and one
    // now for those queued before; null stops the posts, and once this returns no post is under
    // way. The posts come from the user-interface thread, on which this is called.
    Result SetNotifyWindow(QObject* window, QEvent::Type type);
    // The next queued event, without waiting; E_ABORT when none is queued.
    Result GetEvent(long& code);

    // The video's display size; E_NOINTERFACE when the file plays no video.
    Result GetVideoSize(int& width, int& height) const;
    // S_OK when the file plays video, E_NOINTERFACE when it does not.
    Result HasVideo() const;
    // 1 once the graph has been run: the picture stays black until then.
    bool HasRun() const { return hasRun_; }

    // The FFmpeg index of the sound stream being played; -1 for none.
    int PlayingAudioStream() const;
    // True when no sound device could be opened and the core plays on a silent clock instead
    // (not when the creator asked for no sound device).
    bool PlaysWithoutSoundDevice() const;

    // The video's pictures, drawn on a thread of their own.
    FrameRenderer& Frames() { return *frames_; }

  private:
    struct CoreDeleter {
        void operator()(mpv_handle* core) const;
    };
    struct RenderDeleter {
        void operator()(mpv_render_context* renderer) const;
    };

    MediaGraph();
    // Called by the core on its own threads, possibly under its own locks: only raises the
    // notice.
    static void WakeUp(void* notice);
    Result Initialise(const MpvOptions& options);
    Result WaitUntilLoaded();
    void SelectAudioStream(int ffmpegIndex);
    // Returns the graph's code for a core event; EC_COMPLETE at the end while running.
    long Translate(const mpv_event& event);
    Result SetPaused(bool paused);
    bool AtEnd() const;
    bool ReadVideoSize(int& width, int& height) const;

    // Gone in the reverse order: the drawing thread, then the renderer, then the core, as the
    // core demands, and last the notice, which so outlives every thread of the core.
    std::unique_ptr<ThreadNotice> notice_;
    std::unique_ptr<mpv_handle, CoreDeleter> core_;
    std::unique_ptr<mpv_render_context, RenderDeleter> renderer_;
    std::unique_ptr<FrameRenderer> frames_;

    bool loaded_ = false;
    bool hasVideo_ = false;
    int videoWidth_ = 0;  // the display size, read once the file is loaded
    int videoHeight_ = 0;
    bool running_ = false;
    bool hasRun_ = false;
    bool seekPending_ = false;      // a seek is on its way; the end flag may be stale until then
    bool completePending_ = false;  // run at the end: EC_COMPLETE is due
    std::optional<MediaTime> cued_;
    std::optional<MediaTime> seekTarget_;  // where a seek made while running goes
    bool silentOutputAsked_ = false;       // the creator chose the null sound output
    TimeFormat timeFormat_ = TimeFormat::kMediaTime;
};

}  // namespace kestrova
