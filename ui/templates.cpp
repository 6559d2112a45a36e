// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/templates.h"

#include <array>

#include "ui/resource.h"

// The compiled-in resources of a static library are registered by name, at global scope.
static void RegisterProgramResources() {
    // The macro declares a function named after the resource collection in the scope where it
    // stands. Inside the namespace it would name kestrova's own function, which does not exist,
    // and linking would fail.
    Q_INIT_RESOURCE(kestrova);
}

namespace kestrova {
namespace {

using K = ControlKind;

// In template order, which is also the tab order.
constexpr std::array kMainWindowControls{
    ControlTemplate{IDC_EXIT, K::kPushButton, "Exit", 234, 129, 6, 14, true},
    ControlTemplate{IDC_INFO, K::kStaticLeft, "", 83, 9, 157, 14, false},
    ControlTemplate{IDC_CONVERT, K::kPushButton, "Convert", 7, 129, 100, 14, true},
    ControlTemplate{IDC_OPEN_MEDIA, K::kPushButton, "Open Media File", 7, 7, 68, 14, true},
    ControlTemplate{IDC_SLIDER, K::kTrackbar, "Slider1", 7, 28, 224, 15, true},
    ControlTemplate{IDC_START_TIME, K::kPushButton, "Start Time", 7, 78, 50, 14, true},
    ControlTemplate{IDC_END_TIME, K::kPushButton, "End Time", 126, 78, 50, 14, true},
    ControlTemplate{IDC_PLAY, K::kPushButton, "Play", 7, 52, 50, 14, true},
    ControlTemplate{IDC_PAUSE, K::kPushButton, "Pause", 91, 52, 50, 14, true},
    ControlTemplate{IDC_STOP, K::kPushButton, "Stop", 175, 52, 50, 14, true},
    ControlTemplate{IDC_START_LABEL, K::kStaticCentredSunken, "", 60, 81, 40, 9, false},
    ControlTemplate{IDC_END_LABEL, K::kStaticCentredSunken, "", 179, 81, 40, 9, false},
    ControlTemplate{IDC_CLOSE_BUTTON, K::kPushButton, "Close ", 228, 151, 12, 14, true},
    ControlTemplate{IDC_OUTPUT_CAPTION, K::kStaticLeft, "Output File", 11, 111, 39, 8, false},
    ControlTemplate{IDC_OUTPUT, K::kEdit, "", 55, 109, 150, 13, true},
    ControlTemplate{IDC_BROWSE, K::kPushButton, "Browse", 206, 109, 34, 13, true},
    ControlTemplate{IDC_HELP_BUTTON, K::kPushButton, "Help", 174, 129, 50, 14, true},
    ControlTemplate{IDC_HOMEPAGE, K::kPushButton, "Homepage", 90, 155, 50, 14, true},
    ControlTemplate{IDC_PROGRESS, K::kProgress, "Progress1", 7, 178, 233, 9, false},
    ControlTemplate{IDC_ABOUT, K::kPushButton, "About", 174, 155, 50, 14, true},
};

// Five of these controls share IDC_STATIC, so an id does not tell them apart and their order does.
// The two texts with an empty caption are the third and fourth, which AboutWebSiteLine and
// AboutSupportLine word; moving a text within the table changes which one those lines belong to.
constexpr std::array kAboutBoxControls{
    ControlTemplate{IDC_STATIC, K::kIcon, "", 11, 17, 21, 20, false},
    ControlTemplate{IDC_STATIC, K::kStaticLeftNoPrefix, "Kestrova Version 1.0.0.1", 39, 10, 147, 8,
                    false},
    ControlTemplate{IDC_STATIC, K::kStaticLeft, "Copyright (C) 2025-2026 Quarrymoss", 39, 24, 163,
                    8, false},
    ControlTemplate{IDC_OK, K::kDefaultPushButton, "OK", 81, 70, 50, 14, true},
    ControlTemplate{IDC_STATIC, K::kStaticLeft, "", 39, 38, 159, 8, false},
    ControlTemplate{IDC_STATIC, K::kStaticLeft, "", 39, 51, 170, 8, false},
};

// The templates hold a span over the tables above, not a copy. The tables last as long as the
// program, so the references and pointers handed out below stay valid too.
const DialogTemplate kMainWindow{IDD_KESTROVA_DIALOG, "Kestrova", 8, 247, 194, kMainWindowControls};
const DialogTemplate kAboutBox{IDD_ABOUTBOX, "About Kestrova", 8, 216, 92, kAboutBoxControls};

}  // namespace

const DialogTemplate& MainWindowTemplate() {
    return kMainWindow;
}

const DialogTemplate& AboutBoxTemplate() {
    return kAboutBox;
}

// The result points to a constant of this file, which the caller must not delete.
const DialogTemplate* FindTemplate(int id) {
    switch (id) {
        case IDD_KESTROVA_DIALOG:
            return &kMainWindow;
        case IDD_ABOUTBOX:
            return &kAboutBox;
        default:
            return nullptr;
    }
}

QString LoadResourceString(int id) {
    switch (id) {
        case IDS_ABOUTBOX:
            return QStringLiteral("&About Kestrova");
        default:
            return {};
    }
}

QString AboutWebSiteLine(const QString& webSite) {
    return QStringLiteral("Web: ") + webSite;
}

QString AboutSupportLine(const QString& webSite) {
    // The page is joined on directly, so webSite has to come without a closing slash, or the line
    // shows two.
    return QStringLiteral("Support: ") + webSite + QStringLiteral("/support.html");
}

QIcon LoadProgramIcon() {
    // The ":/icons" paths below exist only once the resources are registered, so this must come
    // before the first addFile.
    RegisterProgramResources();
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        // Each picture is entered under its own size, so that Qt can pick the nearest one instead
        // of scaling a single picture: 48 gives ":/icons/kestrova-48.png" at 48 by 48.
        icon.addFile(QStringLiteral(":/icons/kestrova-%1.png").arg(size), QSize(size, size));
    }
    return icon;
}

}  // namespace kestrova
