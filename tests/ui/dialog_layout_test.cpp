// SPDX-License-Identifier: GPL-2.0-or-later
// The window templates made into widgets: dialog units, fitting captions, tab order.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QWidget>

#include "ui/dialog_layout.h"
#include "ui/resource.h"
#include "ui/templates.h"

namespace kestrova {
namespace {

// Each position or length is units times cx over 4 across and cy over 8 down, rounded to the
// nearest pixel with halves going up. With 6 by 13, a width of 247 gives 370.5 and so 371, and a
// height of 194 gives 315.25 and so 315.
TEST(DialogUnitsTest, MapsAsThePlatformDoesForItsClassicDialogFont) {
    // 8-point MS Sans Serif at 96 dpi: 6 by 13 pixels.
    const DialogBaseUnits classic{6, 13};
    EXPECT_EQ(MapDialogRect(classic, {0, 0, 247, 194}), QRect(0, 0, 371, 315));
    // The bottom edge is at 143 units, 232.375 pixels, so 232; less the top at 210 that leaves 22.
    // Scaling the height of 14 by itself would give 22.75 and so 23.
    EXPECT_EQ(MapDialogRect(classic, {7, 129, 100, 14}), QRect(11, 210, 150, 22));
    // Each edge is rounded on its own, so neighbours never overlap.
    EXPECT_EQ(MapDialogRect(classic, {55, 109, 150, 13}), QRect(83, 177, 225, 21));
    // The control before ends at 205 units, 307.5 and so 308 pixels, and this one begins at 206
    // units, exactly 309: the gap of one unit survives the rounding.
    EXPECT_EQ(MapDialogRect(classic, {206, 109, 34, 13}), QRect(309, 177, 51, 21));
}

TEST(DialogUnitsTest, BaseUnitsComeFromTheAverageLetterAndTheHeight) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);
    const QFontMetrics metrics(font);
    const DialogBaseUnits units = BaseUnitsOf(metrics);
    // The width is measured over the whole alphabet string, because the sum of single letters
    // could differ from it by kerning and rounding.
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // Dividing by 26 gives twice the average of the 52 letters, and adding 1 before halving rounds
    // it to nearest. A string 390 pixels wide gives 15, then 16 / 2 = 8, for an average of 7.5.
    EXPECT_EQ(units.cx, (letters / 26 + 1) / 2);
    EXPECT_EQ(units.cy, metrics.height());
}

// Every caption fits its control, for fonts of several kinds and sizes.
TEST(DialogUnitsTest, EveryCaptionFitsItsControlAtAnyFont) {
    // The same two ids are passed to FittingBaseUnits and skipped in the loop below, so their
    // captions need not fit. The two lists must be kept alike.
    const int hidden[] = {IDC_EXIT, IDC_CLOSE_BUTTON};
    const QStyle& style = *QApplication::style();
    const std::pair<const char*, int> fonts[] = {
        {"DejaVu Sans", 8},   {"DejaVu Sans", 9},  {"DejaVu Sans", 11},      {"DejaVu Sans", 16},
        {"DejaVu Serif", 10}, {"Nimbus Sans", 10}, {"DejaVu Sans Mono", 10},
    };
    for (const DialogTemplate* tpl : {&MainWindowTemplate(), &AboutBoxTemplate()}) {
        for (const auto& [family, points] : fonts) {
            QFont font{QString::fromLatin1(family), points};
            // Metrics are taken from the font as Qt resolves it, so the checks still agree with
            // each other where a family is not installed and another stands in for it.
            const QFontMetrics metrics(font);
            const DialogBaseUnits units = FittingBaseUnits(*tpl, font, style, hidden);
            const DialogBaseUnits own = BaseUnitsOf(metrics);
            // Fitting may enlarge the units beyond the font's own, but must not shrink them to
            // squeeze a caption in.
            EXPECT_GE(units.cx, own.cx);
            EXPECT_GE(units.cy, own.cy);
            for (const ControlTemplate& control : tpl->controls) {
                if (control.id == IDC_EXIT || control.id == IDC_CLOSE_BUTTON) {
                    continue;
                }
                const QRect place =
                    MapDialogRect(units, {control.x, control.y, control.width, control.height});
                // The space needed comes from the same style and metrics that the fitting used;
                // another style could ask for wider margins and make the comparison meaningless.
                const QSize needed = CaptionSpaceNeeded(control, metrics, style);
                EXPECT_LE(needed.width(), place.width())
                    << control.caption << " in " << family << " " << points;
                EXPECT_LE(needed.height(), place.height())
                    << control.caption << " in " << family << " " << points;
            }
        }
    }
}

TEST(DialogTemplateTest, BuildsEveryControlAtItsPlaceInTabOrder) {
    QWidget dialog;
    const DialogTemplate& tpl = MainWindowTemplate();
    const DialogBaseUnits units{7, 15};
    const std::vector<BuiltControl> built = BuildFromTemplate(dialog, tpl, units, QIcon());
    // The loop below indexes both lists with the same i, so a difference in length has to end the
    // test here.
    ASSERT_EQ(built.size(), tpl.controls.size());
    // These are 247 by 194 dialog units at 7 by 15: 432.25 rounds to 432 and 363.75 to 364.
    EXPECT_EQ(dialog.size(), QSize(432, 364));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Kestrova"));

    std::vector<QWidget*> tabStops;
    for (std::size_t i = 0; i < built.size(); ++i) {
        const ControlTemplate& control = tpl.controls[i];
        QWidget* widget = built[i].widget;
        // Addresses are compared, so each built entry must point into the template itself, and at
        // the same index, not at an equal copy.
        EXPECT_EQ(built[i].control, &control);
        EXPECT_EQ(widget->geometry(),
                  MapDialogRect(units, {control.x, control.y, control.width, control.height}));
        if (auto* button = qobject_cast<QPushButton*>(widget)) {
            EXPECT_EQ(button->text(), QString::fromUtf8(control.caption));
            EXPECT_FALSE(button->isDefault()) << "no control of the main window is a default";
        }
        if (control.tabStop) {
            EXPECT_EQ(widget->focusPolicy(), Qt::StrongFocus) << control.id;
            tabStops.push_back(widget);
        } else {
            EXPECT_EQ(widget->focusPolicy(), Qt::NoFocus) << control.id;
        }
    }
    // The tab chain follows the template, passing over what takes no focus.
    const auto nextTabStop = [](QWidget* from) {
        // Qt's focus chain is a ring through all widgets of the window, including those that take
        // no focus. The skipping loop ends because the starting widget is itself a tab stop and is
        // met again at the latest after one round.
        QWidget* next = from->nextInFocusChain();
        while (next->focusPolicy() == Qt::NoFocus) {
            next = next->nextInFocusChain();
        }
        return next;
    };
    // Writing i + 1 < size() keeps the unsigned arithmetic right when there are no tab stops,
    // where size() - 1 would wrap. The step from the last stop back to the first is not compared.
    for (std::size_t i = 0; i + 1 < tabStops.size(); ++i) {
        EXPECT_EQ(nextTabStop(tabStops[i]), tabStops[i + 1]) << i;
    }
}

TEST(DialogTemplateTest, VisibleControlsOfTheMainWindowDoNotOverlap) {
    const DialogTemplate& tpl = MainWindowTemplate();
    const DialogBaseUnits units =
        FittingBaseUnits(tpl, QApplication::font(), *QApplication::style());
    for (const ControlTemplate& a : tpl.controls) {
        for (const ControlTemplate& b : tpl.controls) {
            // Comparing addresses takes each pair once and drops a control paired with itself. The
            // two ids that the caption test treats as hidden may share their place with others, so
            // pairs with either are passed over.
            if (&a >= &b || a.id == IDC_EXIT || b.id == IDC_EXIT || a.id == IDC_CLOSE_BUTTON ||
                b.id == IDC_CLOSE_BUTTON) {
                continue;
            }
            const QRect ra = MapDialogRect(units, {a.x, a.y, a.width, a.height});
            const QRect rb = MapDialogRect(units, {b.x, b.y, b.width, b.height});
            // QRect::intersects needs at least one common pixel, so controls that merely touch
            // pass.
            EXPECT_FALSE(ra.intersects(rb)) << a.id << " and " << b.id;
        }
    }
}

TEST(DialogTemplateTest, TheAboutBoxHasTheIconTheVersionAndADefaultOk) {
    QWidget dialog;
    // A filled pixmap is used because an empty QIcon would yield a null pixmap, and the check on
    // the label could not tell whether the icon had arrived.
    QPixmap square(32, 32);
    square.fill(Qt::red);
    const QIcon icon(square);
    const std::vector<BuiltControl> built =
        BuildFromTemplate(dialog, AboutBoxTemplate(), {6, 13}, icon);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("About Kestrova"));
    // At 6 by 13 this is 216 by 92 dialog units: 216 * 6 / 4 = 324, and 92 * 13 / 8 = 149.5, which
    // rounds up to 150.
    EXPECT_EQ(dialog.size(), QSize(324, 150));
    // The fixed indexes 0, 1 and 3 rely on the order of the About box's controls, so reordering
    // that template means changing them here.
    auto* iconLabel = qobject_cast<QLabel*>(built[0].widget);
    ASSERT_NE(iconLabel, nullptr);
    EXPECT_FALSE(iconLabel->pixmap().isNull());
    EXPECT_EQ(qobject_cast<QLabel*>(built[1].widget)->text(),
              QStringLiteral("Kestrova Version 1.0.0.1"));
    auto* ok = qobject_cast<QPushButton*>(built[3].widget);
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text(), QStringLiteral("OK"));
    EXPECT_TRUE(ok->isDefault());
}

TEST(ResourceTest, StringAndTemplatesById) {
    EXPECT_EQ(LoadResourceString(IDS_ABOUTBOX), QStringLiteral("&About Kestrova"));
    // An unknown id gives an empty string, and an unknown template id below gives null.
    EXPECT_TRUE(LoadResourceString(12345).isEmpty());
    EXPECT_EQ(FindTemplate(IDD_KESTROVA_DIALOG), &MainWindowTemplate());
    EXPECT_EQ(FindTemplate(IDD_ABOUTBOX), &AboutBoxTemplate());
    EXPECT_EQ(FindTemplate(101), nullptr);
    const QIcon icon = LoadProgramIcon();
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        // QIcon::pixmap may return less than the size asked for but does not scale up, so the
        // exact size at 256 shows that the icon holds an image at least that large.
        EXPECT_EQ(icon.pixmap(size, size).size(), QSize(size, size)) << size;
    }
}

}  // namespace
}  // namespace kestrova
