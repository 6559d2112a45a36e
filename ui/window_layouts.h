// SPDX-License-Identifier: GPL-2.0-or-later
// The arrangements of the main window and the About box: every control with its object name,
// kind, text and place in font-scaled units (font_scaled_layout.h), in tab order; and the
// program's icon.
#pragma once

#include <QIcon>
#include <QRect>
#include <QSize>
#include <QString>
#include <span>

namespace kestrova {

enum class ControlKind {
    kPushButton,
    kDefaultPushButton,
    kLabel,        // left-aligned plain text
    kSunkenLabel,  // centred plain text in a sunken frame
    kIcon,         // the program icon
    kSlider,       // the seek slider: horizontal, no tick marks
    kLineEdit,     // framed, scrolls sideways
    kProgressBar,  // without text
    kOverview,     // the sound overview, its time axis aligned with the seek slider's
};

struct ControlPlace {
    int id;                  // the window's id for it (ui/resource.h); -1 for none
    const char* objectName;  // the widget's object name
    ControlKind kind;
    const char* text;  // "" for none
    QRect place;       // in font-scaled units
    bool tabStop;
};

struct WindowLayout {
    const char* title;
    QSize size;  // in font-scaled units
    std::span<const ControlPlace> controls;
};

const WindowLayout& MainWindowLayout();
const WindowLayout& AboutBoxLayout();

// The About box's two address lines, the maker's web site and where to report bugs (build
// settings); shown by its controls "webSite" and "support".
QString AboutWebSiteLine(const QString& webSite);
QString AboutSupportLine(const QString& bugReportAddress);

// The program icon, in all its sizes.
QIcon ProgramIcon();

}  // namespace kestrova
