// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/window_layouts.h"

#include <array>

#include "ui/resource.h"

// The compiled-in resources of a static library are registered by name, at global scope.
static void RegisterProgramResources() {
    Q_INIT_RESOURCE(kestrova);
}

namespace kestrova {
namespace {

using K = ControlKind;

// In tab order.
constexpr std::array kMainWindowControls{
    ControlPlace{IDC_EXIT, "exit", K::kPushButton, "Exit", {234, 169, 6, 14}, true},
    ControlPlace{IDC_INFO, "info", K::kLabel, "", {83, 9, 157, 14}, false},
    ControlPlace{IDC_CONVERT, "convert", K::kPushButton, "Convert", {7, 169, 100, 14}, true},
    ControlPlace{
        IDC_OPEN_MEDIA, "openMedia", K::kPushButton, "Open Media File", {7, 7, 68, 14}, true},
    ControlPlace{IDC_SLIDER, "position", K::kSlider, "", {7, 28, 224, 15}, true},
    // Under the slider, as wide: the same time is at the same x on both.
    ControlPlace{IDC_OVERVIEW, "overview", K::kOverview, "", {7, 45, 224, 40}, true},
    ControlPlace{IDC_START_TIME, "startTime", K::kPushButton, "Start Time", {7, 118, 50, 14}, true},
    ControlPlace{IDC_END_TIME, "endTime", K::kPushButton, "End Time", {126, 118, 50, 14}, true},
    ControlPlace{IDC_PLAY, "play", K::kPushButton, "Play", {7, 92, 50, 14}, true},
    ControlPlace{IDC_PAUSE, "pause", K::kPushButton, "Pause", {91, 92, 50, 14}, true},
    ControlPlace{IDC_STOP, "stop", K::kPushButton, "Stop", {175, 92, 50, 14}, true},
    ControlPlace{IDC_START_LABEL, "startTimeLabel", K::kSunkenLabel, "", {60, 121, 40, 9}, false},
    ControlPlace{IDC_END_LABEL, "endTimeLabel", K::kSunkenLabel, "", {179, 121, 40, 9}, false},
    ControlPlace{
        IDC_CLOSE_BUTTON, "closeMedia", K::kPushButton, "Close ", {228, 191, 12, 14}, true},
    ControlPlace{
        IDC_OUTPUT_CAPTION, "outputCaption", K::kLabel, "Output File", {11, 151, 39, 8}, false},
    ControlPlace{IDC_OUTPUT, "output", K::kLineEdit, "", {55, 149, 150, 13}, true},
    ControlPlace{IDC_BROWSE, "browse", K::kPushButton, "Browse", {206, 149, 34, 13}, true},
    ControlPlace{IDC_HELP_BUTTON, "help", K::kPushButton, "Help", {174, 169, 50, 14}, true},
    ControlPlace{IDC_HOMEPAGE, "homepage", K::kPushButton, "Homepage", {90, 195, 50, 14}, true},
    ControlPlace{IDC_PROGRESS, "progress", K::kProgressBar, "", {7, 218, 233, 9}, false},
    ControlPlace{IDC_ABOUT, "about", K::kPushButton, "About", {174, 195, 50, 14}, true},
};

constexpr int kNoId = -1;

constexpr std::array kAboutBoxControls{
    ControlPlace{kNoId, "icon", K::kIcon, "", {11, 17, 21, 20}, false},
    ControlPlace{kNoId, "version", K::kLabel, "Kestrova Version 1.0.0.1", {39, 10, 147, 8}, false},
    ControlPlace{kNoId,
                 "copyright",
                 K::kLabel,
                 "Copyright (C) 2025-2026 Quarrymoss",
                 {39, 24, 163, 8},
                 false},
    ControlPlace{IDC_OK, "ok", K::kDefaultPushButton, "OK", {81, 70, 50, 14}, true},
    ControlPlace{kNoId, "webSite", K::kLabel, "", {39, 38, 159, 8}, false},
    ControlPlace{kNoId, "support", K::kLabel, "", {39, 51, 170, 8}, false},
};

const WindowLayout kMainWindow{"Kestrova", {247, 234}, kMainWindowControls};
const WindowLayout kAboutBox{"About Kestrova", {216, 92}, kAboutBoxControls};

}  // namespace

const WindowLayout& MainWindowLayout() {
    return kMainWindow;
}

const WindowLayout& AboutBoxLayout() {
    return kAboutBox;
}

QString AboutWebSiteLine(const QString& webSite) {
    return QStringLiteral("Web: ") + webSite;
}

QString AboutSupportLine(const QString& bugReportAddress) {
    return QStringLiteral("Support: ") + bugReportAddress;
}

QIcon ProgramIcon() {
    RegisterProgramResources();
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        icon.addFile(QStringLiteral(":/icons/kestrova-%1.png").arg(size), QSize(size, size));
    }
    return icon;
}

}  // namespace kestrova
