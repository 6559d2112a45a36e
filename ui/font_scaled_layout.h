// SPDX-License-Identifier: GPL-2.0-or-later
// Window layouts made into widgets at fixed places that scale with the window's font: 4 units
// across are the font's average letter width, 8 units down its line height, so that a layout
// keeps its proportions at any font size. Where a text would not fit its control, the units grow
// until it does.
#pragma once

#include <QRect>
#include <QSize>
#include <span>
#include <vector>

#include "ui/window_layouts.h"

class QFont;
class QFontMetrics;
class QIcon;
class QStyle;
class QWidget;

namespace kestrova {

// Pixels per 4 units across and per 8 units down.
struct LayoutUnits {
    int across = 0;
    int down = 0;
    friend bool operator==(const LayoutUnits&, const LayoutUnits&) = default;
};

// The font's own units: the rounded average width of the 52 Latin letters, and its height.
LayoutUnits UnitsOf(const QFontMetrics& metrics);

// A rectangle in units, in pixels (each edge rounded to the nearest pixel, so that neighbours
// never overlap).
QRect ToPixels(const LayoutUnits& units, const QRect& place);

// Pixels that `control`'s text needs across and down in a widget of its kind.
QSize TextSpaceNeeded(const ControlPlace& control, const QFontMetrics& metrics,
                      const QStyle& style);

// The font's units, widened and heightened where needed so that every text of the layout fits
// its control.
LayoutUnits FittingUnits(const WindowLayout& layout, const QFont& font, const QStyle& style);

struct PlacedControl {
    const ControlPlace* control = nullptr;
    QWidget* widget = nullptr;
};

// Titles `window` and fixes its size to the layout's, makes each control as a child of it at its
// place with its object name, and chains the tab stops in the layout's order. The slider is made
// as the program's seek slider, the overview as its sound overview; an icon control shows
// `icon`.
std::vector<PlacedControl> PlaceControls(QWidget& window, const WindowLayout& layout,
                                         const LayoutUnits& units, const QIcon& icon);

}  // namespace kestrova
