// SPDX-License-Identifier: GPL-2.0-or-later
#include "preview/player_core.h"

#include <mpv/client.h>
#include <mpv/render.h>

#include <QPointer>

#include <array>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <string>
#include <string_view>

#include "preview/frame_renderer.h"

namespace kestrova {
namespace {

// Reply number of the observed pause property: at the end of the media the core pauses itself.
constexpr std::uint64_t kPauseReply = 1;

// Reply number of the load command.
constexpr std::uint64_t kLoadReply = 2;

// The core's settings for the preview. The creator's options come after these and may override
// any of them.
constexpr std::array<std::pair<const char*, const char*>, 21> kPreviewSettings{{
    {"vo", "libmpv"},  // video through our render context
    // Without a usable sound device the file still plays, on a silent clock, so that positions
    // move and marks can be taken.
    {"audio-fallback-to-null", "yes"},
    {"pause", "yes"},      // a loaded file waits, cued at its start
    {"keep-open", "yes"},  // the end of the media leaves the file loaded, paused at the end
    {"idle", "yes"},       // the core outlives a file that fails to load
    // Positions on the file's own timeline, as the conversion engine reads them: a mark taken
    // from the player then cuts the sound the user heard.
    {"rebase-start-time", "no"},
    // Seeks land on the exact position; ASF indexes are coarse, so the demuxer starts a second
    // early and the decoder runs forward to the target.
    {"hr-seek", "yes"},
    {"hr-seek-demuxer-offset", "1"},
    {"audio-display", "no"},  // a cover picture is not video
    {"cover-art-auto", "no"},
    {"sub-auto", "no"},
    {"resume-playback", "no"},
    {"osd-level", "0"},
    {"osd-bar", "no"},
    {"input-default-bindings", "no"},
    {"input-vo-keyboard", "no"},
    {"ytdl", "no"},
    {"load-scripts", "no"},
    {"load-stats-overlay", "no"},
    {"load-osd-console", "no"},
    {"load-auto-profiles", "no"},
}};

MediaTime FromSeconds(double seconds) {
    return static_cast<MediaTime>(std::llround(seconds * static_cast<double>(kUnitsPerSecond)));
}

double ToSeconds(MediaTime t) {
    return static_cast<double>(t) / static_cast<double>(kUnitsPerSecond);
}

}  // namespace

void PlayerCore::CoreDeleter::operator()(mpv_handle* core) const {
    mpv_terminate_destroy(core);
}

void PlayerCore::RenderDeleter::operator()(mpv_render_context* renderer) const {
    mpv_render_context_free(renderer);
}

PlayerCore::PlayerCore() {
    loadLimit_.setSingleShot(true);
    loadLimit_.setInterval(kLoadLimitMs);
    connect(&loadLimit_, &QTimer::timeout, this, [this] {
        if (load_ == LoadState::kLoading) {
            FinishLoad(false);
            emit loadFinished(false);
        }
    });
}

PlayerCore::~PlayerCore() {
    if (core_) {
        // Once this returns the core is not inside the callback and never calls it again; a
        // drain already queued goes with this object.
        mpv_set_wakeup_callback(core_.get(), nullptr, nullptr);
    }
}

void PlayerCore::WakeUp(void* opaque) {
    auto* self = static_cast<PlayerCore*>(opaque);
    if (!self->drainQueued_.exchange(true)) {
        // By name, as in the core's Qt examples: Qt then builds the queued call itself, and this
        // thread writes nothing of ours that the user-interface thread reads.
        QMetaObject::invokeMethod(self, "DrainEvents", Qt::QueuedConnection);
    }
}

std::unique_ptr<PlayerCore> PlayerCore::Create(const MpvOptions& options, std::string& error) {
    std::unique_ptr<PlayerCore> core(new PlayerCore());
    if (!core->Initialise(options, error)) {
        return nullptr;
    }
    return core;
}

bool PlayerCore::Initialise(const MpvOptions& options, std::string& error) {
    const auto failed = [&error](int e) {
        error = mpv_error_string(e);
        return false;
    };
    core_.reset(mpv_create());
    if (!core_) {
        return failed(MPV_ERROR_NOMEM);
    }
    for (const auto& [name, value] : kPreviewSettings) {
        if (const int e = mpv_set_option_string(core_.get(), name, value); e < 0) {
            return failed(e);
        }
    }
    for (const auto& [name, value] : options) {
        if (const int e = mpv_set_option_string(core_.get(), name.c_str(), value.c_str()); e < 0) {
            return failed(e);
        }
        if (name == "ao") {
            silentOutputAsked_ = value.rfind("null", 0) == 0;
        }
    }
    if (const int e = mpv_initialize(core_.get()); e < 0) {
        return failed(e);
    }
    if (const int e = mpv_observe_property(core_.get(), kPauseReply, "pause", MPV_FORMAT_FLAG);
        e < 0) {
        return failed(e);
    }
    mpv_set_wakeup_callback(core_.get(), &PlayerCore::WakeUp, this);
    // The renderer must exist before a file is loaded, or the core finds no video output.
    char softwareApi[] = MPV_RENDER_API_TYPE_SW;
    std::array<mpv_render_param, 2> params{
        {{MPV_RENDER_PARAM_API_TYPE, softwareApi}, {MPV_RENDER_PARAM_INVALID, nullptr}}};
    mpv_render_context* renderer = nullptr;
    if (const int e = mpv_render_context_create(&renderer, core_.get(), params.data()); e < 0) {
        return failed(e);
    }
    renderer_.reset(renderer);
    // From here on every frame is taken as soon as the core hands it over; the core would
    // otherwise wait for it, and with it anyone asking the core anything.
    frames_ = std::make_unique<FrameRenderer>(renderer_.get());
    return true;
}

bool PlayerCore::Load(const std::string& path, int audioStream) {
    if (load_ != LoadState::kIdle) {
        return false;  // one file per core
    }
    std::error_code error;
    // An absolute path is never taken for a protocol or an option.
    const std::string local = std::filesystem::absolute(path, error).string();
    if (error) {
        return false;
    }
    std::array<const char*, 3> command{"loadfile", local.c_str(), nullptr};
    if (mpv_command_async(core_.get(), kLoadReply, command.data()) < 0) {
        return false;
    }
    audioStream_ = audioStream;
    load_ = LoadState::kLoading;
    loadLimit_.start();
    return true;
}

void PlayerCore::DrainEvents() {
    drainQueued_.store(false);
    std::optional<bool> loaded;
    bool ended = false;
    if (completePending_) {
        completePending_ = false;
        if (running_) {
            running_ = false;
            ended = true;
        }
    }
    for (;;) {
        const mpv_event* event = mpv_wait_event(core_.get(), 0);
        if (event->event_id == MPV_EVENT_NONE) {
            break;
        }
        switch (Handle(*event)) {
            case Outcome::kLoaded:
            case Outcome::kRefused:
                loaded = Loaded();
                break;
            case Outcome::kEnded:
                ended = true;
                break;
            case Outcome::kNone:
                break;
        }
    }
    // Told last: the owner may close the core when it hears.
    const QPointer<PlayerCore> alive(this);
    if (loaded) {
        emit loadFinished(*loaded);
        if (!alive) {
            return;
        }
    }
    if (ended) {
        emit this->ended();
    }
}

PlayerCore::Outcome PlayerCore::Handle(const mpv_event& event) {
    switch (load_) {
        case LoadState::kLoading:
            return HandleWhileLoading(event);
        case LoadState::kLoaded:
            break;
        case LoadState::kIdle:
        case LoadState::kFailed:
            return Outcome::kNone;
    }
    // The core tells of the end of the media by pausing itself there (its end flag itself is not
    // announced), or, after a seek past the end, by a restart at the end.
    bool mayHaveEnded = false;
    if (event.event_id == MPV_EVENT_PLAYBACK_RESTART) {
        seekPending_ = false;
        mayHaveEnded = true;
    } else if (event.event_id == MPV_EVENT_PROPERTY_CHANGE && event.reply_userdata == kPauseReply) {
        const auto* property = static_cast<const mpv_event_property*>(event.data);
        mayHaveEnded =
            property->format == MPV_FORMAT_FLAG && *static_cast<const int*>(property->data) != 0;
    }
    if (mayHaveEnded && running_ && AtEnd()) {
        running_ = false;
        return Outcome::kEnded;
    }
    return Outcome::kNone;
}

// The file is ready once it is loaded and, when it plays video, its first picture has given the
// video's size (or the core has started without one).
PlayerCore::Outcome PlayerCore::HandleWhileLoading(const mpv_event& event) {
    Outcome outcome = Outcome::kNone;
    switch (event.event_id) {
        case MPV_EVENT_COMMAND_REPLY:
            if (event.reply_userdata == kLoadReply && event.error < 0) {
                outcome = Outcome::kRefused;
            }
            break;
        case MPV_EVENT_FILE_LOADED: {
            fileLoaded_ = true;
            std::int64_t id = 0;
            videoSelected_ = mpv_get_property(core_.get(), "current-tracks/video/id",
                                              MPV_FORMAT_INT64, &id) >= 0;
            break;
        }
        case MPV_EVENT_VIDEO_RECONFIG:
            // The size of the file's video is known from its load on; an earlier
            // reconfiguration is the output's own, and the restart below covers the rest.
            videoSized_ = fileLoaded_;
            break;
        case MPV_EVENT_PLAYBACK_RESTART:
            // Cued; a video that gave no picture by now has failed to decode.
            outcome = fileLoaded_ ? Outcome::kLoaded : Outcome::kRefused;
            break;
        case MPV_EVENT_END_FILE:
        case MPV_EVENT_SHUTDOWN:
            outcome = Outcome::kRefused;
            break;
        default:
            break;
    }
    if (outcome == Outcome::kNone && fileLoaded_ && (!videoSelected_ || videoSized_)) {
        outcome = Outcome::kLoaded;
    }
    if (outcome != Outcome::kNone) {
        FinishLoad(outcome == Outcome::kLoaded);
    }
    return outcome;
}

void PlayerCore::FinishLoad(bool loaded) {
    loadLimit_.stop();
    if (!loaded) {
        load_ = LoadState::kFailed;
        return;
    }
    load_ = LoadState::kLoaded;
    videoSize_ = ReadVideoSize();
    cued_ = 0;
    if (audioStream_ >= 0) {
        SelectAudioStream(audioStream_);
    }
}

// The core numbers tracks its own way; the stream is found by its FFmpeg index.
void PlayerCore::SelectAudioStream(int ffmpegIndex) {
    std::int64_t count = 0;
    if (mpv_get_property(core_.get(), "track-list/count", MPV_FORMAT_INT64, &count) < 0) {
        return;
    }
    for (std::int64_t n = 0; n < count; ++n) {
        const std::string track = "track-list/" + std::to_string(n) + "/";
        char* type = mpv_get_property_string(core_.get(), (track + "type").c_str());
        const bool audio = type && std::string_view(type) == "audio";
        mpv_free(type);
        std::int64_t index = -1;
        std::int64_t id = 0;
        if (audio &&
            mpv_get_property(core_.get(), (track + "ff-index").c_str(), MPV_FORMAT_INT64, &index) >=
                0 &&
            index == ffmpegIndex &&
            mpv_get_property(core_.get(), (track + "id").c_str(), MPV_FORMAT_INT64, &id) >= 0) {
            mpv_set_property(core_.get(), "aid", MPV_FORMAT_INT64, &id);
            return;
        }
    }
}

int PlayerCore::PlayingAudioStream() const {
    std::int64_t index = -1;
    if (!Loaded() || mpv_get_property(core_.get(), "current-tracks/audio/ff-index",
                                      MPV_FORMAT_INT64, &index) < 0) {
        return -1;
    }
    return static_cast<int>(index);
}

bool PlayerCore::PlaysWithoutSoundDevice() const {
    if (!Loaded() || silentOutputAsked_) {
        return false;
    }
    char* output = mpv_get_property_string(core_.get(), "current-ao");
    const bool silent = output && std::string_view(output) == "null";
    mpv_free(output);
    return silent;
}

std::optional<MediaTime> PlayerCore::Duration() const {
    double seconds = 0;
    if (!Loaded() || mpv_get_property(core_.get(), "duration", MPV_FORMAT_DOUBLE, &seconds) < 0) {
        return std::nullopt;
    }
    return FromSeconds(seconds);
}

std::optional<MediaTime> PlayerCore::Position() const {
    if (!Loaded()) {
        return std::nullopt;
    }
    if (cued_) {
        return cued_;
    }
    if (seekTarget_ && seekPending_) {
        // Sought while running: the core may still report where it was until it has carried
        // the seek out.
        return seekTarget_;
    }
    double seconds = 0;
    if (mpv_get_property(core_.get(), "time-pos", MPV_FORMAT_DOUBLE, &seconds) < 0) {
        return std::nullopt;
    }
    return FromSeconds(seconds);
}

bool PlayerCore::Seek(MediaTime target) {
    if (!Loaded()) {
        return false;
    }
    // Written by hand: the command's text must not depend on the locale, and nothing is
    // allocated.
    std::array<char, 32> text{};
    const auto written =
        std::to_chars(text.data(), text.data() + text.size() - 1, ToSeconds(target));
    if (written.ec != std::errc()) {
        return false;
    }
    std::array<const char*, 4> command{"seek", text.data(), "absolute+exact", nullptr};
    if (mpv_command(core_.get(), command.data()) < 0) {
        return false;
    }
    seekPending_ = true;
    if (running_) {
        cued_.reset();
        seekTarget_ = target;
    } else {
        cued_ = target;
        seekTarget_.reset();
    }
    return true;
}

bool PlayerCore::SetRate(double rate) {
    return Loaded() && mpv_set_property(core_.get(), "speed", MPV_FORMAT_DOUBLE, &rate) >= 0;
}

bool PlayerCore::SetPaused(bool paused) {
    int flag = paused ? 1 : 0;
    return Loaded() && mpv_set_property(core_.get(), "pause", MPV_FORMAT_FLAG, &flag) >= 0;
}

bool PlayerCore::Run() {
    if (!SetPaused(false)) {
        return false;
    }
    running_ = true;
    hasRun_ = true;
    if (seekPending_ && cued_) {
        // Sought while cued and run before the core has carried the seek out: until it has, the
        // core may still report where it was, and the position is the seek's target.
        seekTarget_ = cued_;
    }
    cued_.reset();
    if (!seekPending_ && AtEnd()) {
        // Run at the end: the media is complete at once (the core may not even unpause); told
        // from the next drain, as every end is.
        completePending_ = true;
        mpv_wakeup(core_.get());
    }
    return true;
}

bool PlayerCore::Pause() {
    if (!SetPaused(true)) {
        return false;
    }
    running_ = false;
    return true;
}

bool PlayerCore::Stop() {
    return Pause();
}

bool PlayerCore::AtEnd() const {
    int reached = 0;
    return mpv_get_property(core_.get(), "eof-reached", MPV_FORMAT_FLAG, &reached) >= 0 &&
           reached != 0;
}

std::optional<QSize> PlayerCore::ReadVideoSize() const {
    std::int64_t w = 0;
    std::int64_t h = 0;
    if (mpv_get_property(core_.get(), "dwidth", MPV_FORMAT_INT64, &w) < 0 ||
        mpv_get_property(core_.get(), "dheight", MPV_FORMAT_INT64, &h) < 0 || w <= 0 || h <= 0) {
        return std::nullopt;
    }
    return QSize(static_cast<int>(w), static_cast<int>(h));
}

std::optional<QSize> PlayerCore::VideoSize() const {
    return videoSize_;
}

}  // namespace kestrova
