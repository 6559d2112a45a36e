// SPDX-License-Identifier: GPL-2.0-or-later
#include "preview/media_graph.h"

#include <mpv/client.h>
#include <mpv/render.h>

#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <string_view>

#include "preview/frame_renderer.h"
#include "preview/thread_notice.h"

namespace kestrova {
namespace {

// Reply number of the observed pause property: at the end of the media the core pauses itself.
constexpr std::uint64_t kPauseReply = 1;

// How long a load may take before the file is given up.
constexpr double kLoadLimitSeconds = 20.0;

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

Result FromCore(int error) {
    switch (error) {
        case MPV_ERROR_SUCCESS:
            return S_OK;
        case MPV_ERROR_NOMEM:
            return E_OUTOFMEMORY;
        case MPV_ERROR_OPTION_NOT_FOUND:
        case MPV_ERROR_OPTION_FORMAT:
        case MPV_ERROR_OPTION_ERROR:
        case MPV_ERROR_INVALID_PARAMETER:
            return E_INVALIDARG;
        default:
            return E_FAIL;
    }
}

MediaTime FromSeconds(double seconds) {
    return static_cast<MediaTime>(std::llround(seconds * static_cast<double>(kUnitsPerSecond)));
}

double ToSeconds(MediaTime t) {
    return static_cast<double>(t) / static_cast<double>(kUnitsPerSecond);
}

}  // namespace

void MediaGraph::CoreDeleter::operator()(mpv_handle* core) const {
    mpv_terminate_destroy(core);
}

void MediaGraph::RenderDeleter::operator()(mpv_render_context* renderer) const {
    mpv_render_context_free(renderer);
}

MediaGraph::MediaGraph() : notice_(std::make_unique<ThreadNotice>()) {}

MediaGraph::~MediaGraph() {
    if (core_) {
        mpv_set_wakeup_callback(core_.get(), nullptr, nullptr);
    }
}

void MediaGraph::WakeUp(void* notice) {
    static_cast<const ThreadNotice*>(notice)->Raise();
}

Result MediaGraph::Create(const MpvOptions& options, std::unique_ptr<MediaGraph>& out) {
    std::unique_ptr<MediaGraph> graph(new MediaGraph());
    const Result r = graph->Initialise(options);
    if (Failed(r)) {
        return r;
    }
    out = std::move(graph);
    return S_OK;
}

Result MediaGraph::Initialise(const MpvOptions& options) {
    if (!notice_->IsReady()) {
        return E_FAIL;
    }
    core_.reset(mpv_create());
    if (!core_) {
        return E_OUTOFMEMORY;
    }
    for (const auto& [name, value] : kPreviewSettings) {
        const int e = mpv_set_option_string(core_.get(), name, value);
        if (e < 0) {
            return FromCore(e);
        }
    }
    for (const auto& [name, value] : options) {
        const int e = mpv_set_option_string(core_.get(), name.c_str(), value.c_str());
        if (e < 0) {
            return FromCore(e);
        }
        if (name == "ao") {
            silentOutputAsked_ = value.rfind("null", 0) == 0;
        }
    }
    int e = mpv_initialize(core_.get());
    if (e < 0) {
        return FromCore(e);
    }
    e = mpv_observe_property(core_.get(), kPauseReply, "pause", MPV_FORMAT_FLAG);
    if (e < 0) {
        return FromCore(e);
    }
    // Set once for the life of the core: a change of receiver never involves the core.
    mpv_set_wakeup_callback(core_.get(), &MediaGraph::WakeUp, notice_.get());
    // The renderer must exist before a file is loaded, or the core finds no video output.
    char softwareApi[] = MPV_RENDER_API_TYPE_SW;
    std::array<mpv_render_param, 2> params{
        {{MPV_RENDER_PARAM_API_TYPE, softwareApi}, {MPV_RENDER_PARAM_INVALID, nullptr}}};
    mpv_render_context* renderer = nullptr;
    e = mpv_render_context_create(&renderer, core_.get(), params.data());
    if (e < 0) {
        return FromCore(e);
    }
    renderer_.reset(renderer);
    // From here on every frame is taken as soon as the core hands it over; the core would
    // otherwise wait for it, and with it anyone asking the core anything.
    frames_ = std::make_unique<FrameRenderer>(renderer_.get());
    return frames_->IsReady() ? S_OK : E_FAIL;
}

Result MediaGraph::RenderFile(const std::string& path, int audioStream) {
    if (loaded_) {
        return E_FAIL;  // one file per graph
    }
    std::error_code error;
    // An absolute path is never taken for a protocol or an option.
    const std::string local = std::filesystem::absolute(path, error).string();
    if (error) {
        return E_INVALIDARG;
    }
    std::array<const char*, 3> command{"loadfile", local.c_str(), nullptr};
    const int e = mpv_command(core_.get(), command.data());
    if (e < 0) {
        return FromCore(e);
    }
    const Result r = WaitUntilLoaded();
    if (Failed(r)) {
        return r;
    }
    loaded_ = true;
    hasVideo_ = ReadVideoSize(videoWidth_, videoHeight_);
    cued_ = 0;
    if (audioStream >= 0) {
        SelectAudioStream(audioStream);
    }
    return S_OK;
}

// The core numbers tracks its own way; the stream is found by its FFmpeg index.
void MediaGraph::SelectAudioStream(int ffmpegIndex) {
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

int MediaGraph::PlayingAudioStream() const {
    std::int64_t index = -1;
    if (!loaded_ || mpv_get_property(core_.get(), "current-tracks/audio/ff-index", MPV_FORMAT_INT64,
                                     &index) < 0) {
        return -1;
    }
    return static_cast<int>(index);
}

bool MediaGraph::PlaysWithoutSoundDevice() const {
    if (!loaded_ || silentOutputAsked_) {
        return false;
    }
    char* output = mpv_get_property_string(core_.get(), "current-ao");
    const bool silent = output && std::string_view(output) == "null";
    mpv_free(output);
    return silent;
}

// The file is ready once it is loaded and, when it plays video, its first picture has given the
// video's size (or the core has started without one).
Result MediaGraph::WaitUntilLoaded() {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::duration<double>(kLoadLimitSeconds);
    bool fileLoaded = false;
    bool videoSized = false;
    bool videoSelected = false;
    for (;;) {
        const double left = std::chrono::duration<double>(deadline - Clock::now()).count();
        if (left <= 0) {
            return E_FAIL;
        }
        const mpv_event* event = mpv_wait_event(core_.get(), left);
        switch (event->event_id) {
            case MPV_EVENT_FILE_LOADED: {
                fileLoaded = true;
                std::int64_t id = 0;
                videoSelected = mpv_get_property(core_.get(), "current-tracks/video/id",
                                                 MPV_FORMAT_INT64, &id) >= 0;
                break;
            }
            case MPV_EVENT_VIDEO_RECONFIG:
                // The size of the file's video is known from its load on; an earlier
                // reconfiguration is the output's own, and the restart below covers the rest.
                videoSized = fileLoaded;
                break;
            case MPV_EVENT_PLAYBACK_RESTART:
                // Cued; a video that gave no picture by now has failed to decode.
                return fileLoaded ? S_OK : E_FAIL;
            case MPV_EVENT_END_FILE: {
                const auto* end = static_cast<const mpv_event_end_file*>(event->data);
                return end->reason == MPV_END_FILE_REASON_ERROR ? FromCore(end->error) : E_FAIL;
            }
            case MPV_EVENT_PROPERTY_CHANGE:
                Translate(*event);
                break;
            case MPV_EVENT_SHUTDOWN:
                return E_FAIL;
            default:
                break;
        }
        if (fileLoaded && (!videoSelected || videoSized)) {
            return S_OK;
        }
    }
}

Result MediaGraph::GetStopPosition(MediaTime& stop) const {
    double seconds = 0;
    const int e = mpv_get_property(core_.get(), "duration", MPV_FORMAT_DOUBLE, &seconds);
    if (e < 0) {
        return FromCore(e);
    }
    stop = FromSeconds(seconds);
    return S_OK;
}

Result MediaGraph::GetCurrentPosition(MediaTime& current) const {
    if (!loaded_) {
        return E_FAIL;
    }
    if (cued_) {
        current = *cued_;
        return S_OK;
    }
    if (seekTarget_ && seekPending_) {
        // Sought while running: the core may still report where it was until it has carried
        // the seek out.
        current = *seekTarget_;
        return S_OK;
    }
    double seconds = 0;
    const int e = mpv_get_property(core_.get(), "time-pos", MPV_FORMAT_DOUBLE, &seconds);
    if (e < 0) {
        return FromCore(e);
    }
    current = FromSeconds(seconds);
    return S_OK;
}

Result MediaGraph::IsFormatSupported(TimeFormat format) const {
    return format == TimeFormat::kMediaTime ? S_OK : S_FALSE;
}

Result MediaGraph::GetTimeFormat(TimeFormat& format) const {
    format = timeFormat_;
    return S_OK;
}

Result MediaGraph::SetTimeFormat(TimeFormat format) {
    if (IsFormatSupported(format) != S_OK) {
        return E_INVALIDARG;
    }
    timeFormat_ = format;
    return S_OK;
}

Result MediaGraph::SetPositions(MediaTime current) {
    if (!loaded_) {
        return E_FAIL;
    }
    // Written by hand: the command's text must not depend on the locale, and nothing is
    // allocated.
    std::array<char, 32> target{};
    const auto written =
        std::to_chars(target.data(), target.data() + target.size() - 1, ToSeconds(current));
    if (written.ec != std::errc()) {
        return E_INVALIDARG;
    }
    std::array<const char*, 4> command{"seek", target.data(), "absolute+exact", nullptr};
    const int e = mpv_command(core_.get(), command.data());
    if (e < 0) {
        return FromCore(e);
    }
    seekPending_ = true;
    if (running_) {
        cued_.reset();
        seekTarget_ = current;
    } else {
        cued_ = current;
        seekTarget_.reset();
    }
    return S_OK;
}

Result MediaGraph::SetRate(double rate) {
    if (!loaded_) {
        return E_FAIL;
    }
    return FromCore(mpv_set_property(core_.get(), "speed", MPV_FORMAT_DOUBLE, &rate));
}

Result MediaGraph::SetPaused(bool paused) {
    if (!loaded_) {
        return E_FAIL;
    }
    int flag = paused ? 1 : 0;
    return FromCore(mpv_set_property(core_.get(), "pause", MPV_FORMAT_FLAG, &flag));
}

Result MediaGraph::Run() {
    const Result r = SetPaused(false);
    if (Failed(r)) {
        return r;
    }
    running_ = true;
    hasRun_ = true;
    cued_.reset();
    if (!seekPending_ && AtEnd()) {
        // Run at the end: the media is complete at once (the core may not even unpause).
        completePending_ = true;
        mpv_wakeup(core_.get());
    }
    return S_OK;
}

Result MediaGraph::Pause() {
    const Result r = SetPaused(true);
    if (!Failed(r)) {
        running_ = false;
    }
    return r;
}

Result MediaGraph::Stop() {
    return Pause();
}

Result MediaGraph::SetNotifyWindow(QObject* window, QEvent::Type type) {
    if (!core_) {
        return E_FAIL;
    }
    notice_->SetReceiver(window, type);
    if (window) {
        // Events queued before now are announced too; the core wakes us only once until they
        // are read.
        notice_->Raise();
    }
    return S_OK;
}

Result MediaGraph::GetEvent(long& code) {
    if (completePending_) {
        completePending_ = false;
        if (running_) {
            running_ = false;
            code = EC_COMPLETE;
            return S_OK;
        }
    }
    const mpv_event* event = mpv_wait_event(core_.get(), 0);
    if (event->event_id == MPV_EVENT_NONE) {
        return E_ABORT;
    }
    code = Translate(*event);
    return S_OK;
}

bool MediaGraph::AtEnd() const {
    int reached = 0;
    return mpv_get_property(core_.get(), "eof-reached", MPV_FORMAT_FLAG, &reached) >= 0 &&
           reached != 0;
}

// The core tells of the end of the media by pausing itself there (its end flag itself is not
// announced), or, after a seek past the end, by a restart at the end.
long MediaGraph::Translate(const mpv_event& event) {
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
        return EC_COMPLETE;
    }
    return EC_USER + static_cast<long>(event.event_id);
}

bool MediaGraph::ReadVideoSize(int& width, int& height) const {
    std::int64_t w = 0;
    std::int64_t h = 0;
    if (mpv_get_property(core_.get(), "dwidth", MPV_FORMAT_INT64, &w) < 0 ||
        mpv_get_property(core_.get(), "dheight", MPV_FORMAT_INT64, &h) < 0 || w <= 0 || h <= 0) {
        return false;
    }
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

Result MediaGraph::GetVideoSize(int& width, int& height) const {
    if (!hasVideo_) {
        return E_NOINTERFACE;
    }
    width = videoWidth_;
    height = videoHeight_;
    return S_OK;
}

Result MediaGraph::HasVideo() const {
    return hasVideo_ ? S_OK : E_NOINTERFACE;
}

}  // namespace kestrova
