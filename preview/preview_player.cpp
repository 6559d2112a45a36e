// SPDX-License-Identifier: GPL-2.0-or-later
#include "preview/preview_player.h"

#include <QAction>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/dialog_seam.h"
#include "preview/media_graph.h"
#include "preview/preview_events.h"
#include "preview/preview_menu.h"
#include "preview/preview_window.h"
#include "preview/video_surface.h"

namespace kestrova {

PreviewPlayer* g_pPreview = nullptr;
int g_bRaisePreview = 1;

namespace {

// Said when the preview finds no sound device: in its title, and once on standard error.
const char kSilentNote[] = "no sound device";
const char kSilentNoteInFull[] = "no sound device could be opened; the preview plays silently";

const char kCannotPlay[] =
    "Cannot play the file.  The file is either corrupt or\n"
    "the player does not support the format you are trying to play.\n"
    "If you want more decoders, please visit our website.";

// A result code as the failure texts print it.
unsigned Hex(Result r) {
    return static_cast<std::uint32_t>(r);
}

// The position notice. Qt owns a posted event and deletes it once it is delivered; the notices
// live in a few recycled slots so that the poll allocates nothing. Posted, delivered and deleted
// on the user-interface thread only.
class PositionEvent final : public QEvent {
  public:
    PositionEvent() : QEvent(WM_PREVIEW_POSITION) {}

    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size) noexcept;
};

constexpr int kPositionSlots = 8;
alignas(PositionEvent) unsigned char g_positionSlots[kPositionSlots][sizeof(PositionEvent)];
bool g_positionSlotUsed[kPositionSlots] = {};

void* PositionEvent::operator new(std::size_t size) {
    if (size == sizeof(PositionEvent)) {
        for (int i = 0; i < kPositionSlots; ++i) {
            if (!g_positionSlotUsed[i]) {
                g_positionSlotUsed[i] = true;
                return g_positionSlots[i];
            }
        }
    }
    return ::operator new(size);  // more notices waiting than slots: the owner is not reading
}

void PositionEvent::operator delete(void* p, std::size_t size) noexcept {
    for (int i = 0; i < kPositionSlots; ++i) {
        if (p == g_positionSlots[i]) {
            g_positionSlotUsed[i] = false;
            return;
        }
    }
    ::operator delete(p, size);
}

}  // namespace

PreviewPlayer::PreviewPlayer(const PreviewInstance& hInst, QWidget* hOwner)
    : m_hOwner(hOwner), m_hInst(hInst), m_clock(&TimeGetTime) {}

PreviewPlayer::~PreviewPlayer() {
    if (m_nPlayState != Init || m_hWnd || pGB) {
        CloseMedia();
    }
}

VideoSurface* PreviewPlayer::VideoWindow() const {
    return pVW.data();
}

std::string PreviewPlayer::FilePath() const {
    // Read up to the terminator, or the whole buffer should the owner have filled it.
    return std::string(m_szFileName.data(), strnlen(m_szFileName.data(), m_szFileName.size()));
}

int PreviewPlayer::OpenMedia() {
    if (m_nPlayState != Init) {
        // A second open on the same player: the first file goes before its window is replaced.
        const std::string path = FilePath();
        CloseMedia();
        std::strncpy(m_szFileName.data(), path.c_str(), m_szFileName.size() - 1);
    }
    m_nPlayState = Stopped;
    CreatePreviewWindow();
    if (!Failed(BuildGraph(FilePath().c_str()))) {
        return 1;
    }
    CloseMedia();
    return 0;
}

void PreviewPlayer::CreatePreviewWindow() {
    const WindowRect rect = ComputeInitialRect();
    m_hWnd = std::make_unique<PreviewWindow>(m_hInst.icon);
    m_hWnd->move(rect.left, rect.top);
    // A main window hard against the top of the work area leaves no height: one pixel then. A
    // window with video is sized to it before it is first shown, and one without is never shown.
    m_hWnd->resize(std::max(1, rect.Width()), std::max(1, rect.Height()));
    m_hWnd->SetPlayer(this);
    m_bWindowCreated = true;
}

WindowRect PreviewPlayer::ComputeInitialRect() const {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect work = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    const WindowRect workArea{work.left(), work.top(), work.right() + 1, work.bottom() + 1};
    const int ownerTop = m_hOwner ? m_hOwner->frameGeometry().top() : workArea.bottom;
    return kestrova::ComputeInitialRect(workArea, ownerTop);
}

Result PreviewPlayer::BuildGraph(const char* path) {
    Result hr = MediaGraph::Create(m_hInst.mpvOptions, pGB);
    if (Failed(hr)) {
        ShowFailure(
            "FAILED(hr=0x%x) in CoCreateInstance(CLSID_FilterGraph, NULL, CLSCTX_INPROC_SERVER, "
            "IID_IGraphBuilder, (void **)&pGB)\n",
            Hex(hr));
        return hr;
    }
    hr = pGB->RenderFile(path, m_nAudioStream);
    if (Failed(hr)) {
        OwnerlessBox(kCannotPlay, "Error");
        return hr;
    }
    // The graph itself answers for control, events, seeking and the video's size; the video
    // window exists for a file without video too, and stays hidden then.
    pMC = pGB.get();
    pME = pGB.get();
    pMS = pGB.get();
    pBV = pGB.get();
    pVW = new VideoSurface(*pGB, m_hWnd.get());

    DetectVideo();

    hr = pME->SetNotifyWindow(m_hWnd.get(), WM_GRAPHNOTIFY);
    if (Failed(hr)) {
        ShowFailure(
            "FAILED(hr=0x%x) in pME->SetNotifyWindow(reinterpret_cast<OAHWND>(m_hWnd), "
            "WM_GRAPHNOTIFY, 0)\n",
            Hex(hr));
        return hr;
    }

    if (!m_bAudioOnly) {
        // The video window shows as a child of the preview window; the pointer and the keys
        // over it reach the preview window.
        pVW->show();
        const Result r = InitVideoWindow(1, 1);
        if (Failed(r)) {
            ShowFailure("FAILED(hr=0x%x) in InitVideoWindow(1, 1)\n", Hex(r));
            return r;
        }
    }

    if (!m_bAudioOnly) {
        m_bShown = 1;
        m_hWnd->showNormal();
    } else {
        m_hWnd->hide();
    }
    m_hWnd->update();
    m_hWnd->activateWindow();
    m_hWnd->setFocus();

    NoteSilentPlay();
    RefreshCaption();
    m_hWnd->SetTimer(IDT_POSITION, 1000);
    return hr;
}

void PreviewPlayer::NoteSilentPlay() {
    if (m_bSilent || !pGB || !pGB->PlaysWithoutSoundDevice()) {
        return;
    }
    m_bSilent = 1;
    std::fprintf(stderr, "%s: %s: %s\n",
                 QCoreApplication::applicationName().toLocal8Bit().constData(),
                 ExtractFileName(FilePath()).c_str(), kSilentNoteInFull);
    RefreshCaption();
}

int PreviewPlayer::PlayingAudioStream() const {
    return pGB ? pGB->PlayingAudioStream() : -1;
}

MediaTime PreviewPlayer::CurrentPosition() {
    MediaTime now = m_tCurrent;
    if (pMS && !Failed(pMS->GetCurrentPosition(now))) {
        return now;
    }
    return m_tCurrent;
}

void PreviewPlayer::DetectVideo() {
    if (!pVW || !pBV) {
        m_bAudioOnly = 1;
        return;
    }
    m_bAudioOnly = 0;
    bool visible = false;
    const Result hr = pVW->GetVisible(visible);
    if (hr == E_NOINTERFACE) {
        m_bAudioOnly = 1;
    } else if (Failed(hr)) {
        ShowFailure("Failed(%08lx) in pVW->get_Visible()!\r\n",
                    static_cast<unsigned long>(Hex(hr)));
    }
}

Result PreviewPlayer::InitVideoWindow(int nMultiplier, int nDivider) {
    if (m_bFullscreen && m_bShown) {
        LeaveFullScreen();
    }
    if (!pBV || !pVW || !m_hWnd || nDivider == 0) {
        return 0;
    }
    int width = 0;
    int height = 0;
    Result hr = pBV->GetVideoSize(width, height);
    if (hr == E_NOINTERFACE) {
        return 0;
    }
    if (Failed(hr)) {
        return hr;  // the size is unknown: nothing is changed
    }
    width = width * nMultiplier / nDivider;
    height = height * nMultiplier / nDivider;

    // The client area takes the video's size; the window manager adds its frame around it.
    m_hWnd->setFixedSize(width, height);

    const QRect client = m_hWnd->rect();
    hr = pVW->SetWindowPosition(client.left(), client.top(), client.width(), client.height());
    if (Failed(hr)) {
        ShowFailure(
            "FAILED(hr=0x%x) in pVW->SetWindowPosition(rect.left, rect.top, rect.right, "
            "rect.bottom)\n",
            Hex(hr));
    }
    return hr;
}

void PreviewPlayer::RefreshCaption() {
    if (!m_hWnd) {
        return;
    }
    const std::string name = ExtractFileName(FilePath());
    QString caption = QString::fromStdString(FormatCaption(name, m_nPlayState == Paused));
    if (m_bSilent) {
        caption += QStringLiteral(" - ") + QString::fromLatin1(kSilentNote);
    }
    m_hWnd->setWindowTitle(caption);
}

void PreviewPlayer::Play() {
    if (!pMC || !pMS) {
        return;
    }
    if (m_nPlayState == Stopped || m_nPlayState == Paused) {
        if (!Failed(pMC->Run())) {
            m_nPlayState = Running;
        }
    }
    if (!Failed(pMS->SetRate(1.0))) {
        RefreshCaption();
    }
}

void PreviewPlayer::Pause() {
    if (!pMC) {
        return;
    }
    if (m_nPlayState != Paused && m_nPlayState != Stopped) {
        if (!Failed(pMC->Pause())) {
            m_nPlayState = Paused;
        }
    }
    RefreshCaption();
}

void PreviewPlayer::Stop() {
    if (!pMC || !pMS) {
        return;
    }
    if (m_nPlayState == Paused || m_nPlayState == Running) {
        if (m_hWnd) {
            m_hWnd->KillTimer(IDT_HIDECURSOR);
        }
        pMC->Stop();
        m_nPlayState = Stopped;
        pMS->SetPositions(0);
        pMC->Pause();  // cued at the start, showing its first picture
    }
    RefreshCaption();
}

Result PreviewPlayer::UseMediaTime(TimeFormat& saved) {
    if (pMS->IsFormatSupported(TimeFormat::kMediaTime) != S_OK) {
        return E_NOINTERFACE;
    }
    const Result hr = pMS->GetTimeFormat(saved);
    if (Failed(hr)) {
        return hr;
    }
    return pMS->SetTimeFormat(TimeFormat::kMediaTime);
}

Result PreviewPlayer::RestoreTimeFormat(TimeFormat saved) {
    return saved != TimeFormat::kMediaTime ? pMS->SetTimeFormat(saved) : S_OK;
}

Result PreviewPlayer::SeekTo(MediaTime target) {
    if (!pMS) {
        return 0;
    }
    TimeFormat saved = TimeFormat::kMediaTime;
    Result hr = UseMediaTime(saved);
    if (Failed(hr)) {
        return hr;
    }
    if (target < 0) {
        target = 0;
    }
    hr = pMS->SetPositions(target);
    if (Failed(hr)) {
        return hr;
    }
    if (saved != TimeFormat::kMediaTime) {
        return RestoreTimeFormat(saved);
    }
    return hr;
}

Result PreviewPlayer::PollPosition() {
    if (!pMS) {
        return 0;
    }
    TimeFormat saved = TimeFormat::kMediaTime;
    Result hr = UseMediaTime(saved);
    if (Failed(hr)) {
        return hr;
    }
    hr = pMS->GetStopPosition(m_tStop);
    if (Failed(hr)) {
        return hr;
    }
    hr = pMS->GetCurrentPosition(m_tCurrent);
    if (Failed(hr)) {
        return hr;
    }
    hr = RestoreTimeFormat(saved);
    if (Failed(hr)) {
        return hr;
    }
    NoteSilentPlay();
    PostPosition();
    return 0;
}

void PreviewPlayer::PostPosition() {
    if (m_hOwner) {
        QCoreApplication::postEvent(m_hOwner.data(), new PositionEvent());
    }
}

Result PreviewPlayer::HandleTimer(int id) {
    switch (id) {
        case IDT_POSITION:
            return PollPosition();
        case IDT_HIDECURSOR:
            CheckPointerIdle();
            return 0;
        default:
            return S_FALSE;
    }
}

Result PreviewPlayer::DrainGraphEvents() {
    if (!pME) {
        return 0;
    }
    Result hr = 0;
    long code = 0;
    while (pME && !Failed(pME->GetEvent(code))) {
        hr = S_OK;  // an event carries nothing that needs freeing
        if (code == EC_COMPLETE) {
            Stop();
        }
    }
    return hr;
}

bool PreviewPlayer::HandleClose() {
    if (!m_hOwner) {
        return false;
    }
    QCoreApplication::postEvent(m_hOwner.data(), new CommandEvent(IDC_CLOSE_MEDIA));
    return true;
}

Result PreviewPlayer::FitVideoToClient() {
    if (!pVW || !m_hWnd) {
        return 0;
    }
    if (m_bFullscreen) {
        // The window system may confirm the full-screen size after the video was fitted into
        // it: the fitted place stays.
        const VideoPlacement& v = m_rcFullVideo;
        pVW->SetWindowPosition(v.left, v.top, v.width, v.height);
        return 0;
    }
    const QRect client = m_hWnd->rect();
    pVW->SetWindowPosition(0, 0, client.width(), client.height());
    return 0;
}

void PreviewPlayer::CloseMedia() {
    if (pMC) {
        pMC->Stop();
    }
    m_nPlayState = Stopped;
    m_bAudioOnly = 1;
    m_bSilent = 0;
    if (m_bWindowCreated) {
        DestroyPreviewWindow();
    }
    ReleaseInterfaces();
    m_szFileName[0] = '\0';
    m_nPlayState = Init;
    if (m_hOwner) {
        m_hOwner->update();
    }
}

void PreviewPlayer::DestroyPreviewWindow() {
    if (!m_hWnd) {
        return;
    }
    if (pVW) {
        m_hWnd->hide();
        pVW->hide();
        if (m_bFullscreen) {
            // Leaves full screen with the window hidden, and shows the main window again.
            m_bShown = 0;
            LeaveFullScreen();
            m_hWnd->hide();
        }
    }
    if (m_hOwner) {
        m_hOwner->update();
    }
    // The graph stops posting to the window before the window goes.
    if (pME) {
        pME->SetNotifyWindow(nullptr, QEvent::None);
    }
    m_hWnd->SetPlayer(nullptr);
    m_hWnd.reset();  // its timers and the video window go with it
}

void PreviewPlayer::ReleaseInterfaces() {
    if (pVW) {
        pVW->hide();
        delete pVW.data();
    }
    if (pME) {
        pME->SetNotifyWindow(nullptr, QEvent::None);
    }
    pME = nullptr;
    pMS = nullptr;
    pMC = nullptr;
    pBV = nullptr;
    pVW = nullptr;
    pGB.reset();
}

bool PreviewPlayer::HandleMouse(QEvent::Type type, Qt::MouseButton button, QPoint pos) {
    const bool release = type == QEvent::MouseButtonRelease;
    if (release && button != Qt::LeftButton && button != Qt::RightButton &&
        button != Qt::MiddleButton) {
        return false;  // not one of ours
    }
    if (m_bFullscreen) {
        SetCursorVisible(true);
    }
    if (release && button == Qt::LeftButton) {
        ToggleOwnerOnTop();
        return true;
    }
    if (release && button == Qt::RightButton) {
        ShowContextMenu(m_hWnd.get(), pos);
        m_bOwnerShown = 1;
        return true;
    }
    return false;  // moves and the middle button: the default path
}

void PreviewPlayer::ShowContextMenu(QWidget* hwnd, QPoint pos) {
    if (!hwnd) {
        return;
    }
    std::unique_ptr<QMenu> menu = LoadPreviewMenu(hwnd);
    if (!menu) {
        OwnerlessBox("error", "error");
        return;
    }
    UpdateMenuStates(*menu);
    // The pointer's place on the screen. The pointer over the video reaches the window in the
    // window's own coordinates, so one conversion serves the window and full screen alike.
    const QPoint screen = hwnd->mapToGlobal(pos);
    QPointer<QWidget> target(hwnd);
    const int command = CommandOf(menu->exec(screen));
    menu.reset();
    // The chosen command comes to the window afterwards, as an ordinary command.
    if (command != 0 && target) {
        QCoreApplication::postEvent(target.data(), new CommandEvent(command));
    }
}

int PreviewPlayer::UpdateMenuStates(QMenu& menu) const {
    if (QAction* item = FindMenuItem(menu, IDM_FULLSCREEN)) {
        item->setChecked(m_bFullscreen != 0);
    }
    for (QAction* item : menu.actions()) {
        if (!item->isSeparator()) {
            item->setEnabled(!MenuItemGreyed(m_nPlayState, CommandOf(item)));
        }
    }
    return 1;
}

int PreviewPlayer::HandleCommand(int command) {
    switch (command) {
        case IDM_PLAY:
            Play();
            break;
        case IDM_PAUSE:
            Pause();
            break;
        case IDM_STOP:
            Stop();
            break;
        case IDM_CLOSE:
            // The close box's way: the main window is asked to close the file.
            if (m_hWnd) {
                m_hWnd->close();
            }
            break;
        case IDM_FULLSCREEN:
            SwitchFullScreen();
            break;
        case IDM_NORMALSIZE:
            InitVideoWindow(1, 1);
            break;
        default:
            break;
    }
    return 0;
}

int PreviewPlayer::ToggleOwnerOnTop() {
    if (!pVW) {
        return 0;
    }
    QWidget* owner = m_hOwner.data();
    if (m_bFullscreen) {
        if (owner) {
            if (m_bOwnerShown) {
                SetStaysOnTop(owner, false);
                owner->hide();
            } else {
                // Shown over the full-screen video.
                SetStaysOnTop(owner, true);
                owner->show();
                owner->raise();
            }
        }
        m_bOwnerShown = !m_bOwnerShown;
        return 1;
    }
    if (!g_bRaisePreview) {
        if (owner) {
            SetStaysOnTop(owner, true);
            owner->show();
            owner->raise();
        }
    } else {
        if (owner) {
            SetStaysOnTop(owner, false);
            owner->show();
        }
        if (m_hWnd) {
            m_hWnd->show();
            m_hWnd->raise();
        }
    }
    g_bRaisePreview = !g_bRaisePreview;
    return 1;
}

bool PreviewPlayer::SwitchFullScreen() {
    if (m_bAudioOnly || !pVW) {
        return false;
    }
    return m_bFullscreen ? LeaveFullScreen() : EnterFullScreen();
}

QRect PreviewPlayer::PrimaryScreen() const {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
}

bool PreviewPlayer::FullScreenPlacement(VideoPlacement& placement) const {
    int w = 0;
    int h = 0;
    if (!pBV || Failed(pBV->GetVideoSize(w, h))) {
        return false;
    }
    const QRect screen = PrimaryScreen();
    placement = FitVideoToScreen(screen.width(), screen.height(), w, h);
    return true;
}

bool PreviewPlayer::EnterFullScreen() {
    if (!pVW || !m_hWnd) {
        return false;
    }
    const QRect screen = PrimaryScreen();
    m_rcRestore = m_hWnd->geometry();
    // Shown again when the style comes back (while the window shows video).
    m_dwRestoreStyle = m_hWnd->windowFlags();

    // A borderless window over the whole primary screen, not kept on top.
    m_hWnd->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    m_hWnd->setMinimumSize(0, 0);
    m_hWnd->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    m_hWnd->setGeometry(screen);
    m_hWnd->show();
    m_hWnd->raise();

    VideoPlacement placement;
    if (!FullScreenPlacement(placement)) {
        return false;  // restyled and resized, but not in full screen: a new try saves again
    }
    m_rcFullVideo = placement;
    pVW->SetWindowPosition(placement.left, placement.top, placement.width, placement.height);

    m_dwLastActivity = m_clock();
    m_hWnd->SetTimer(IDT_HIDECURSOR, 50000);
    m_bFullscreen = 1;
    m_bOwnerShown = 1;
    return true;
}

bool PreviewPlayer::LeaveFullScreen() {
    if (!pVW || !m_hWnd) {
        return false;
    }
    m_hWnd->setWindowFlags(m_dwRestoreStyle);
    m_hWnd->setGeometry(m_rcRestore);
    m_hWnd->setFixedSize(m_rcRestore.size());
    if (m_bShown) {
        m_hWnd->show();
    } else {
        m_hWnd->hide();
    }
    m_hWnd->KillTimer(IDT_HIDECURSOR);
    SetCursorVisible(true);
    m_bFullscreen = 0;
    // The video fills the restored client area.
    if (m_bShown) {
        FitVideoToClient();
    }
    // The main window is shown and raised, also when a left click had hidden it; the preview
    // window comes in front of it.
    if (m_hOwner) {
        m_hOwner->show();
        m_hOwner->raise();
    }
    if (m_bShown) {
        m_hWnd->raise();
    }
    return true;
}

void PreviewPlayer::SetCursorVisible(bool show) {
    if (show) {
        while (m_nCursorCount < 0) {
            m_nCursorCount = ShowCursor(true);
        }
        m_dwLastActivity = m_clock();
    } else {
        while (m_nCursorCount >= 0) {
            m_nCursorCount = ShowCursor(false);
        }
    }
    if (m_hWnd) {
        m_hWnd->setCursor(m_nCursorCount < 0 ? Qt::BlankCursor : Qt::ArrowCursor);
    }
}

void PreviewPlayer::CheckPointerIdle() {
    if (m_bFullscreen && PointerIdleTooLong(m_clock(), m_dwLastActivity)) {
        SetCursorVisible(false);
    }
}

bool PreviewPlayer::HandleKeyUp(int key) {
    if (key != Qt::Key_Escape) {
        return false;
    }
    if (m_bFullscreen) {
        LeaveFullScreen();
    }
    return true;  // Esc outside full screen does nothing at all
}

void PreviewPlayer::ShowFailure(const char* format, ...) {
    std::array<char, 512> text{};
    va_list args;
    va_start(args, format);
    std::vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    OwnerlessBox(QString::fromUtf8(text.data()), "Message");
}

}  // namespace kestrova
