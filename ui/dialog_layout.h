// SPDX-License-Identifier: GPL-2.0-or-later
// Window templates made into widgets: dialog units converted with the dialog font, as the
// template's numbers mean them, so that the layout keeps its proportions at any font size.
#pragma once

#include <QRect>
#include <QString>
#include <span>
#include <vector>

#include "ui/templates.h"

class QFont;
class QFontMetrics;
class QIcon;
class QStyle;
class QWidget;

namespace kestrova {

// Pixels per 4 horizontal and per 8 vertical dialog units.
struct DialogBaseUnits {
    int cx = 0;
    int cy = 0;
    friend bool operator==(const DialogBaseUnits&, const DialogBaseUnits&) = default;
};

// The font's own base units: the rounded average width of the 52 Latin letters, and its height.
DialogBaseUnits BaseUnitsOf(const QFontMetrics& metrics);

// A rectangle in dialog units, in pixels (each edge rounded to the nearest pixel).
QRect MapDialogRect(const DialogBaseUnits& units, const QRect& dialogUnits);

// Pixels that `control`'s caption needs across and down in a widget of its kind.
QSize CaptionSpaceNeeded(const ControlTemplate& control, const QFontMetrics& metrics,
                         const QStyle& style);

// The font's base units, widened and heightened where needed so that every caption of the
// template fits its control. Controls in `hiddenIds` stay hidden and are not measured.
DialogBaseUnits FittingBaseUnits(const DialogTemplate& dialog, const QFont& font,
                                 const QStyle& style, std::span<const int> hiddenIds = {});

struct BuiltControl {
    const ControlTemplate* control = nullptr;
    QWidget* widget = nullptr;
};

// Sizes `dialog` to the template, makes each control as a child of it at its place, and chains
// the tab stops in template order. The trackbar is made as the program's seek slider; an icon
// control shows `icon`.
std::vector<BuiltControl> BuildFromTemplate(QWidget& dialog, const DialogTemplate& tpl,
                                            const DialogBaseUnits& units, const QIcon& icon);

}  // namespace kestrova
