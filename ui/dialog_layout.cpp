// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/dialog_layout.h"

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

namespace kestrova {
namespace {

// The rounding of the platform's MulDiv: the nearest integer, halves away from zero.
int MulDiv(int number, int numerator, int denominator) {
    // The product is formed in double, so it cannot overflow an int before the division. 7 * 6 / 4
    // is 10.5 and gives 11, and -7 * 6 / 4 gives -11.
    const double exact = static_cast<double>(number) * numerator / denominator;
    return static_cast<int>(std::lround(exact));
}

QString Caption(const ControlTemplate& control) {
    return QString::fromUtf8(control.caption);
}

QRect PlaceOf(const ControlTemplate& control) {
    return {control.x, control.y, control.width, control.height};
}

bool Fits(const ControlTemplate& control, const DialogBaseUnits& units, QSize needed) {
    const QRect place = MapDialogRect(units, PlaceOf(control));
    return needed.width() <= place.width() && needed.height() <= place.height();
}

// Makes the bare widget for one control as a child of `parent`; place, focus and icon are set
// later by BuildFromTemplate. That function uses the result unchecked, so a new ControlKind needs
// a case here before a template may hold it.
QWidget* MakeControl(const ControlTemplate& control, QWidget& parent) {
    const QString caption = Caption(control);
    switch (control.kind) {
        case ControlKind::kPushButton:
        case ControlKind::kDefaultPushButton: {
            auto* button = new QPushButton(caption, &parent);
            // Enter is the window's own business (see MainWindow::keyPressEvent); only the
            // template's default button is one.
            button->setAutoDefault(false);
            button->setDefault(control.kind == ControlKind::kDefaultPushButton);
            return button;
        }
        case ControlKind::kStaticLeft:
        case ControlKind::kStaticLeftNoPrefix: {
            auto* label = new QLabel(caption, &parent);
            // QLabel otherwise guesses from the text whether it is rich text; plain text shows the
            // caption's characters as they stand, which is also how CaptionSpaceNeeded measures
            // them.
            label->setTextFormat(Qt::PlainText);
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            return label;
        }
        case ControlKind::kStaticCentredSunken: {
            auto* label = new QLabel(caption, &parent);
            label->setTextFormat(Qt::PlainText);
            label->setAlignment(Qt::AlignCenter);
            label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            // This one-pixel line on each side is the 2 that CaptionSpaceNeeded adds for this
            // kind; the two must change together.
            label->setLineWidth(1);
            return label;
        }
        // The caption is not used, and the picture has to wait until the label has its size in
        // BuildFromTemplate.
        case ControlKind::kIcon: {
            auto* label = new QLabel(&parent);
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            return label;
        }
        case ControlKind::kTrackbar: {
            auto* slider = new SeekSlider(&parent);
            slider->setTickPosition(QSlider::NoTicks);
            return slider;
        }
        case ControlKind::kEdit:
            return new QLineEdit(caption, &parent);
        case ControlKind::kProgress: {
            auto* bar = new QProgressBar(&parent);
            bar->setTextVisible(false);
            return bar;
        }
    }
    return nullptr;
}

}  // namespace

// Integer steps that round the average to the nearest pixel: width / 26 is twice the average of
// the 52 letters, and adding 1 before halving rounds it. For a total of 340 pixels, 340 / 26 is
// 13, and (13 + 1) / 2 gives 7 for a true average of about 6.5.
DialogBaseUnits BaseUnitsOf(const QFontMetrics& metrics) {
    static const QString kLetters =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const int width = metrics.horizontalAdvance(kLetters);
    return {(width / 26 + 1) / 2, metrics.height()};
}

// The far edges are mapped as positions and the size is their difference, so a control that starts
// where another ends shares its pixel edge. With cx 6, x 3 and width 3, the edges 4.5 and 9 become
// 5 and 9: the width is 4, though 4.5 rounded alone would be 5.
QRect MapDialogRect(const DialogBaseUnits& units, const QRect& dialogUnits) {
    const int left = MulDiv(dialogUnits.x(), units.cx, 4);
    const int top = MulDiv(dialogUnits.y(), units.cy, 8);
    const int right = MulDiv(dialogUnits.x() + dialogUnits.width(), units.cx, 4);
    const int bottom = MulDiv(dialogUnits.y() + dialogUnits.height(), units.cy, 8);
    return {left, top, right - left, bottom - top};
}

QSize CaptionSpaceNeeded(const ControlTemplate& control, const QFontMetrics& metrics,
                         const QStyle& style) {
    const QString caption = Caption(control);
    // A control without a caption asks for no space, so it never makes FittingBaseUnits grow the
    // units.
    if (caption.isEmpty()) {
        return {0, 0};
    }
    const int frame = style.pixelMetric(QStyle::PM_DefaultFrameWidth);
    switch (control.kind) {
        case ControlKind::kPushButton:
        case ControlKind::kDefaultPushButton: {
            // The style's button margin is added to the width alone, while the frame counts on
            // both sides in each direction.
            const int margin = style.pixelMetric(QStyle::PM_ButtonMargin);
            return {metrics.horizontalAdvance(caption) + margin + 2 * frame,
                    metrics.height() + 2 * frame};
        }
        case ControlKind::kStaticLeft:
        case ControlKind::kStaticLeftNoPrefix:
            return {metrics.horizontalAdvance(caption), metrics.height()};
        case ControlKind::kStaticCentredSunken:
            return {metrics.horizontalAdvance(caption) + 2, metrics.height() + 2};
        case ControlKind::kIcon:
        case ControlKind::kTrackbar:
        case ControlKind::kEdit:
        case ControlKind::kProgress:
            // No caption shown: "Slider1" and "Progress1" only name the control.
            break;
    }
    return {0, 0};
}

// Starts from the font's own units and raises them a pixel at a time, control by control. The
// units are shared by the whole window, so one long caption widens everything in proportion and
// not just its own control.
DialogBaseUnits FittingBaseUnits(const DialogTemplate& dialog, const QFont& font,
                                 const QStyle& style, std::span<const int> hiddenIds) {
    const QFontMetrics metrics(font);
    DialogBaseUnits units = BaseUnitsOf(metrics);
    for (const ControlTemplate& control : dialog.controls) {
        // A hidden control's caption would otherwise enlarge the window for a text nobody sees.
        if (std::find(hiddenIds.begin(), hiddenIds.end(), control.id) != hiddenIds.end()) {
            continue;
        }
        const QSize needed = CaptionSpaceNeeded(control, metrics, style);
        // A control at x 0, 40 units wide, that needs 75 pixels gets 60 with cx 6, 70 with 7 and
        // 80 with 8, where the loop stops. It ends only if a control with a caption has a width
        // above zero in the template; the loop for the height needs the same of the height.
        while (MapDialogRect(units, PlaceOf(control)).width() < needed.width()) {
            ++units.cx;
        }
        while (MapDialogRect(units, PlaceOf(control)).height() < needed.height()) {
            ++units.cy;
        }
        Q_ASSERT(Fits(control, units, needed));
    }
    return units;
}

// Each returned entry points into the template's own control list, which must outlive the result.
// The widgets belong to `dialog` as its children, so the caller does not delete them.
std::vector<BuiltControl> BuildFromTemplate(QWidget& dialog, const DialogTemplate& tpl,
                                            const DialogBaseUnits& units, const QIcon& icon) {
    dialog.setWindowTitle(QString::fromUtf8(tpl.caption));
    dialog.setFixedSize(MapDialogRect(units, {0, 0, tpl.width, tpl.height}).size());

    std::vector<BuiltControl> built;
    QWidget* previousTabStop = nullptr;
    for (const ControlTemplate& control : tpl.controls) {
        QWidget* widget = MakeControl(control, dialog);
        widget->setGeometry(MapDialogRect(units, PlaceOf(control)));
        if (control.kind == ControlKind::kIcon) {
            auto* label = static_cast<QLabel*>(widget);
            // The geometry must be set before this: the shorter side of the label gives a square
            // picture that fits it both ways.
            const int side = std::min(widget->width(), widget->height());
            label->setPixmap(icon.pixmap(side, side));
        }
        if (control.tabStop) {
            widget->setFocusPolicy(Qt::StrongFocus);
            // The first tab stop has no predecessor; each later one is linked behind the one
            // before it, passing over controls that take no focus.
            if (previousTabStop) {
                QWidget::setTabOrder(previousTabStop, widget);
            }
            previousTabStop = widget;
        } else {
            widget->setFocusPolicy(Qt::NoFocus);
        }
        built.push_back({&control, widget});
    }
    return built;
}

}  // namespace kestrova
