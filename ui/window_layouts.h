// SPDX-License-Identifier: GPL-2.0-or-later
// The main window's controls and how Qt's layouts arrange them, the About box's arrangement, and
// the program's icon.
#pragma once

#include <QIcon>
#include <QRect>
#include <QSize>
#include <QString>
#include <span>

class QFont;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStyle;
class QWidget;

namespace kestrova {

class SeekSlider;
class WaveformOverview;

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

// A control of a box placed at a fixed spot (the About box).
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

const WindowLayout& AboutBoxLayout();

// The program icon, in all its sizes.
QIcon ProgramIcon();

// ---- the main window

// Pixels per 4 units across and per 8 units down (font_scaled_layout.h).
struct LayoutUnits;

// Every control of the main window, each a child of the widget given to
// MakeMainWindowControls, with its object name.
struct MainWindowControls {
    QPushButton* convert = nullptr;    // "convert"
    QPushButton* openMedia = nullptr;  // "openMedia"
    QLabel* info = nullptr;            // "info": name, position and duration
    SeekSlider* slider = nullptr;      // "position"
    WaveformOverview* overview = nullptr;
    QPushButton* play = nullptr;
    QPushButton* pause = nullptr;
    QPushButton* stop = nullptr;
    QPushButton* startTime = nullptr;
    QLabel* startLabel = nullptr;  // "startTimeLabel"
    QPushButton* endTime = nullptr;
    QLabel* endLabel = nullptr;       // "endTimeLabel"
    QLabel* outputCaption = nullptr;  // "outputCaption", the output field's buddy
    QLineEdit* output = nullptr;
    QPushButton* format = nullptr;   // "format": the output format's box
    QLabel* outputFormat = nullptr;  // "outputFormat": the line that tells the output's format
    QPushButton* browse = nullptr;
    QPushButton* help = nullptr;
    QPushButton* homepage = nullptr;
    QPushButton* about = nullptr;
    QProgressBar* progress = nullptr;
};

// Makes the controls in `parent`, captioned (with their mnemonics), named, and chained for Tab
// in the window's order: Convert, Open Media File, the slider, the overview, Start Time, End
// Time, Play, Pause, Stop, the output field, Format, Browse, Help, Homepage, About.
MainWindowControls MakeMainWindowControls(QWidget& parent);

// The units the window is measured in: the font's own, grown until every caption fits its
// control.
LayoutUnits MainWindowUnits(const MainWindowControls& controls, const QFont& font,
                            const QStyle& style);

// Arranges the controls in `parent` with box layouts, in rows: Open Media File and the info
// line; the slider; the overview; Play, Pause, Stop; the marks; the output's format; the output
// file with Format and Browse; Convert and
// Help; Homepage and About; the progress bar. At its minimum size, which is the window's first
// size (MainWindowFirstSize), each control has its classic place and size; beyond it the info
// line, the slider, the overview, the output field and the bar take the extra width, the
// overview the extra height, and the gaps between buttons grow in proportion.
void LayOutMainWindow(QWidget& parent, const MainWindowControls& controls,
                      const LayoutUnits& units);

// The window's first (and smallest) size.
QSize MainWindowFirstSize(const LayoutUnits& units);

}  // namespace kestrova
