// SPDX-License-Identifier: GPL-2.0-or-later
// The window templates: every control with its kind, caption, id and place in dialog units, in
// tab order, and the program's strings.
#pragma once

#include <QIcon>
#include <QString>
#include <span>

namespace kestrova {

enum class ControlKind {
    kPushButton,
    kDefaultPushButton,
    kStaticLeft,           // left-aligned text
    kStaticLeftNoPrefix,   // left-aligned text, '&' shown as it is
    kStaticCentredSunken,  // centred text in a sunken frame
    kIcon,                 // the program icon
    kTrackbar,             // horizontal, rectangular thumb, no tick marks
    kEdit,                 // bordered, scrolls horizontally
    kProgress,             // smooth
};

struct ControlTemplate {
    int id;
    ControlKind kind;
    const char* caption;
    int x;
    int y;
    int width;
    int height;
    bool tabStop;
};

struct DialogTemplate {
    int id;
    const char* caption;
    int pointSize;  // of the dialog font
    int width;
    int height;
    std::span<const ControlTemplate> controls;
};

// Dialog 102, the main window.
const DialogTemplate& MainWindowTemplate();
// Dialog 100, the About box.
const DialogTemplate& AboutBoxTemplate();
// A template by its id; null for an unknown id.
const DialogTemplate* FindTemplate(int id);

// String resources by id; empty for an unknown id.
QString LoadResourceString(int id);

// The About box's two address lines (its third and fourth texts), for the maker's web site.
QString AboutWebSiteLine(const QString& webSite);
QString AboutSupportLine(const QString& webSite);

// Icon 128, the program icon, in all its sizes.
QIcon LoadProgramIcon();

}  // namespace kestrova
