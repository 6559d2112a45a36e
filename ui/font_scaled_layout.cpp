// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/font_scaled_layout.h"

#include <QFont>
#include <QFontMetrics>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "ui/seek_slider.h"
#include "ui/waveform_overview.h"

namespace kestrova {
namespace {

// number * numerator / denominator, rounded to the nearest integer, halves away from zero.
int ScaledRounded(int number, int numerator, int denominator) {
    // Dividing in double keeps the fraction that lround needs: 5 * 7 / 4 is 8.75 and becomes 9,
    // where integer division would give 8.
    const double exact = static_cast<double>(number) * numerator / denominator;
    return static_cast<int>(std::lround(exact));
}

QString TextOf(const ControlPlace& control) {
    return QString::fromUtf8(control.text);
}

// Builds a control's widget with its fixed look only; PlaceControls then gives it name, geometry
// and focus. The null at the end is for a kind without a case, and PlaceControls does not test for
// it, so each kind used in a layout must be handled here.
QWidget* MakeControl(const ControlPlace& control, QWidget& parent) {
    const QString text = TextOf(control);
    switch (control.kind) {
        case ControlKind::kPushButton:
        case ControlKind::kDefaultPushButton: {
            auto* button = new QPushButton(text, &parent);
            // Enter is the window's own business (see MainWindow::keyPressEvent); only the
            // layout's default button is one.
            button->setAutoDefault(false);
            button->setDefault(control.kind == ControlKind::kDefaultPushButton);
            return button;
        }
        case ControlKind::kLabel: {
            auto* label = new QLabel(text, &parent);
            // Keeps a text that looks like markup from being rendered as rich text, which would
            // take a different space from the one TextSpaceNeeded measured.
            label->setTextFormat(Qt::PlainText);
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            return label;
        }
        case ControlKind::kSunkenLabel: {
            auto* label = new QLabel(text, &parent);
            label->setTextFormat(Qt::PlainText);
            label->setAlignment(Qt::AlignCenter);
            label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            // TextSpaceNeeded counts this line once on each side, so a thicker line needs a larger
            // allowance there.
            label->setLineWidth(1);
            return label;
        }
        // Left empty here: the pixmap depends on the label's size, which PlaceControls sets first.
        case ControlKind::kIcon: {
            auto* label = new QLabel(&parent);
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            return label;
        }
        case ControlKind::kSlider: {
            auto* slider = new SeekSlider(&parent);
            slider->setTickPosition(QSlider::NoTicks);
            return slider;
        }
        case ControlKind::kLineEdit:
            return new QLineEdit(text, &parent);
        case ControlKind::kProgressBar: {
            auto* bar = new QProgressBar(&parent);
            bar->setTextVisible(false);
            return bar;
        }
        case ControlKind::kOverview:
            return new WaveformOverview(&parent);
    }
    return nullptr;
}

}  // namespace

// Dividing by 26 instead of 52 keeps one more binary digit, which the + 1 and the halving then use
// for rounding. A total of 400 pixels gives 15, then 16 / 2 = 8, for a true average of about 7.7.
LayoutUnits UnitsOf(const QFontMetrics& metrics) {
    static const QString kLetters =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const int width = metrics.horizontalAdvance(kLetters);
    return {(width / 26 + 1) / 2, metrics.height()};
}

// Left and right are each scaled from the window's origin, and the width is what lies between
// them. With across 7, a place from 0 to 10 ends at 17.5, so at 18, and a neighbour starting at 10
// also starts at 18. Widths rounded on their own could leave gaps or overlaps.
QRect ToPixels(const LayoutUnits& units, const QRect& place) {
    const int left = ScaledRounded(place.x(), units.across, 4);
    const int top = ScaledRounded(place.y(), units.down, 8);
    const int right = ScaledRounded(place.x() + place.width(), units.across, 4);
    const int bottom = ScaledRounded(place.y() + place.height(), units.down, 8);
    return {left, top, right - left, bottom - top};
}

QSize TextSpaceNeeded(const ControlPlace& control, const QFontMetrics& metrics,
                      const QStyle& style) {
    const QString text = TextOf(control);
    // Nothing to show means nothing to fit; without this an empty button would still ask for its
    // margin and frame.
    if (text.isEmpty()) {
        return {0, 0};
    }
    const int frame = style.pixelMetric(QStyle::PM_DefaultFrameWidth);
    switch (control.kind) {
        case ControlKind::kPushButton:
        case ControlKind::kDefaultPushButton: {
            const int margin = style.pixelMetric(QStyle::PM_ButtonMargin);
            return {metrics.horizontalAdvance(text) + margin + 2 * frame,
                    metrics.height() + 2 * frame};
        }
        case ControlKind::kLabel:
            return {metrics.horizontalAdvance(text), metrics.height()};
        case ControlKind::kSunkenLabel:
            // Two pixels each way for the one-pixel sunken line that MakeControl draws around the
            // label.
            return {metrics.horizontalAdvance(text) + 2, metrics.height() + 2};
        case ControlKind::kIcon:
        case ControlKind::kSlider:
        case ControlKind::kLineEdit:
        case ControlKind::kProgressBar:
        case ControlKind::kOverview:
            // Shows no text of the layout's.
            break;
    }
    return {0, 0};
}

// Measures with the same font the window is meant to show, so the units hold only for that font
// and style and must be worked out again when either changes.
LayoutUnits FittingUnits(const WindowLayout& layout, const QFont& font, const QStyle& style) {
    const QFontMetrics metrics(font);
    LayoutUnits units = UnitsOf(metrics);
    for (const ControlPlace& control : layout.controls) {
        const QSize needed = TextSpaceNeeded(control, metrics, style);
        // Growing `across` scales every place in the layout, not only this one. A text on a
        // control of zero width or height would keep one of these loops running, so a place with
        // text needs both above zero.
        while (ToPixels(units, control.place).width() < needed.width()) {
            ++units.across;
        }
        // A control at y 0 and 12 units high has 24 pixels with `down` 16; if it needs 26, 17
        // gives 25.5, rounded to 26, and the loop ends.
        while (ToPixels(units, control.place).height() < needed.height()) {
            ++units.down;
        }
    }
    return units;
}

// The result keeps the layout's order, and its `control` pointers refer to the layout's own
// entries, so those must stay alive as long as the result is used. `window` owns the widgets.
std::vector<PlacedControl> PlaceControls(QWidget& window, const WindowLayout& layout,
                                         const LayoutUnits& units, const QIcon& icon) {
    window.setWindowTitle(QString::fromUtf8(layout.title));
    window.setFixedSize(ToPixels(units, QRect(QPoint(0, 0), layout.size)).size());

    std::vector<PlacedControl> placed;
    QWidget* previousTabStop = nullptr;
    for (const ControlPlace& control : layout.controls) {
        QWidget* widget = MakeControl(control, window);
        // Object names are read as Latin-1, unlike the shown texts, which are UTF-8; a name should
        // stay within ASCII to mean the same in both.
        widget->setObjectName(QString::fromLatin1(control.objectName));
        widget->setGeometry(ToPixels(units, control.place));
        if (control.kind == ControlKind::kIcon) {
            auto* label = static_cast<QLabel*>(widget);
            // Uses the size given by setGeometry just above, and takes the smaller side so that a
            // square icon is not cut off in an oblong place.
            const int side = std::min(widget->width(), widget->height());
            label->setPixmap(icon.pixmap(side, side));
        }
        if (control.tabStop) {
            widget->setFocusPolicy(Qt::StrongFocus);
            // Linking each tab stop to the last one makes the Tab key follow the layout's list, so
            // reordering the list reorders the keyboard path.
            if (previousTabStop) {
                QWidget::setTabOrder(previousTabStop, widget);
            }
            previousTabStop = widget;
        } else {
            // Neither Tab nor a click moves the focus to this control, whatever its widget class
            // would do by default.
            widget->setFocusPolicy(Qt::NoFocus);
        }
        placed.push_back({&control, widget});
    }
    return placed;
}

}  // namespace kestrova
