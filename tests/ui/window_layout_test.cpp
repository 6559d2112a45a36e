// SPDX-License-Identifier: GPL-2.0-or-later
// The windows' layouts made into widgets: font-scaled units, fitting texts, object names, tab
// order.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QStyle>
#include <QWidget>

#include "ui/font_scaled_layout.h"
#include "ui/resource.h"
#include "ui/window_layouts.h"

namespace kestrova {
namespace {

TEST(LayoutUnitsTest, ScaleEachEdgeAndRoundItToTheNearestPixel) {
    // A font whose average letter is 6 pixels wide and whose lines are 13 pixels high.
    const LayoutUnits units{6, 13};
    EXPECT_EQ(ToPixels(units, {0, 0, 247, 194}), QRect(0, 0, 371, 315));
    EXPECT_EQ(ToPixels(units, {7, 129, 100, 14}), QRect(11, 210, 150, 22));
    // Each edge is rounded on its own, so neighbours never overlap.
    EXPECT_EQ(ToPixels(units, {55, 109, 150, 13}), QRect(83, 177, 225, 21));
    EXPECT_EQ(ToPixels(units, {206, 109, 34, 13}), QRect(309, 177, 51, 21));
}

TEST(LayoutUnitsTest, ComeFromTheAverageLetterAndTheHeight) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);
    const QFontMetrics metrics(font);
    const LayoutUnits units = UnitsOf(metrics);
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    EXPECT_EQ(units.across, (letters / 26 + 1) / 2);
    EXPECT_EQ(units.down, metrics.height());
}

// Every text fits its control, for fonts of several kinds and sizes.
TEST(LayoutUnitsTest, EveryTextFitsItsControlAtAnyFont) {
    const int hidden[] = {IDC_EXIT, IDC_CLOSE_BUTTON};
    const QStyle& style = *QApplication::style();
    const std::pair<const char*, int> fonts[] = {
        {"DejaVu Sans", 8},   {"DejaVu Sans", 9},  {"DejaVu Sans", 11},      {"DejaVu Sans", 16},
        {"DejaVu Serif", 10}, {"Nimbus Sans", 10}, {"DejaVu Sans Mono", 10},
    };
    for (const WindowLayout* layout : {&MainWindowLayout(), &AboutBoxLayout()}) {
        for (const auto& [family, points] : fonts) {
            QFont font{QString::fromLatin1(family), points};
            const QFontMetrics metrics(font);
            const LayoutUnits units = FittingUnits(*layout, font, style, hidden);
            const LayoutUnits own = UnitsOf(metrics);
            EXPECT_GE(units.across, own.across);
            EXPECT_GE(units.down, own.down);
            for (const ControlPlace& control : layout->controls) {
                if (control.id == IDC_EXIT || control.id == IDC_CLOSE_BUTTON) {
                    continue;
                }
                const QRect place = ToPixels(units, control.place);
                const QSize needed = TextSpaceNeeded(control, metrics, style);
                EXPECT_LE(needed.width(), place.width())
                    << control.text << " in " << family << " " << points;
                EXPECT_LE(needed.height(), place.height())
                    << control.text << " in " << family << " " << points;
            }
        }
    }
}

TEST(WindowLayoutTest, PlacesEveryControlWithItsNameInTabOrder) {
    QWidget window;
    const WindowLayout& layout = MainWindowLayout();
    const LayoutUnits units{7, 15};
    const std::vector<PlacedControl> placed = PlaceControls(window, layout, units, QIcon());
    ASSERT_EQ(placed.size(), layout.controls.size());
    EXPECT_EQ(window.size(), QSize(432, 439));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Kestrova"));

    std::vector<QWidget*> tabStops;
    QSet<QString> names;
    for (std::size_t i = 0; i < placed.size(); ++i) {
        const ControlPlace& control = layout.controls[i];
        QWidget* widget = placed[i].widget;
        EXPECT_EQ(placed[i].control, &control);
        EXPECT_EQ(widget->parentWidget(), &window);
        EXPECT_EQ(widget->geometry(), ToPixels(units, control.place));
        // Each control can be found by its name.
        EXPECT_FALSE(widget->objectName().isEmpty()) << control.id;
        EXPECT_EQ(window.findChild<QWidget*>(widget->objectName()), widget) << control.id;
        names.insert(widget->objectName());
        if (auto* button = qobject_cast<QPushButton*>(widget)) {
            EXPECT_EQ(button->text(), QString::fromUtf8(control.text));
            EXPECT_FALSE(button->isDefault()) << "no control of the main window is a default";
        }
        if (control.tabStop) {
            EXPECT_EQ(widget->focusPolicy(), Qt::StrongFocus) << control.id;
            tabStops.push_back(widget);
        } else {
            EXPECT_EQ(widget->focusPolicy(), Qt::NoFocus) << control.id;
        }
    }
    EXPECT_EQ(names.size(), static_cast<qsizetype>(placed.size())) << "the names are unique";
    // The tab chain follows the layout, passing over what takes no focus.
    const auto nextTabStop = [](QWidget* from) {
        QWidget* next = from->nextInFocusChain();
        while (next->focusPolicy() == Qt::NoFocus) {
            next = next->nextInFocusChain();
        }
        return next;
    };
    for (std::size_t i = 0; i + 1 < tabStops.size(); ++i) {
        EXPECT_EQ(nextTabStop(tabStops[i]), tabStops[i + 1]) << i;
    }
}

TEST(WindowLayoutTest, VisibleControlsOfTheMainWindowDoNotOverlap) {
    const WindowLayout& layout = MainWindowLayout();
    const LayoutUnits units = FittingUnits(layout, QApplication::font(), *QApplication::style());
    for (const ControlPlace& a : layout.controls) {
        for (const ControlPlace& b : layout.controls) {
            if (&a >= &b || a.id == IDC_EXIT || b.id == IDC_EXIT || a.id == IDC_CLOSE_BUTTON ||
                b.id == IDC_CLOSE_BUTTON) {
                continue;
            }
            EXPECT_FALSE(ToPixels(units, a.place).intersects(ToPixels(units, b.place)))
                << a.objectName << " and " << b.objectName;
        }
    }
}

TEST(WindowLayoutTest, TheAboutBoxHasTheIconTheVersionAndADefaultOk) {
    QWidget window;
    QPixmap square(32, 32);
    square.fill(Qt::red);
    const QIcon icon(square);
    PlaceControls(window, AboutBoxLayout(), {6, 13}, icon);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("About Kestrova"));
    EXPECT_EQ(window.size(), QSize(324, 150));
    auto* iconLabel = window.findChild<QLabel*>("icon");
    ASSERT_NE(iconLabel, nullptr);
    EXPECT_FALSE(iconLabel->pixmap().isNull());
    auto* version = window.findChild<QLabel*>("version");
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->text(), QStringLiteral("Kestrova Version 1.0.0.1"));
    for (const char* addressLine : {"webSite", "support"}) {
        EXPECT_NE(window.findChild<QLabel*>(addressLine), nullptr) << addressLine;
    }
    auto* ok = window.findChild<QPushButton*>("ok");
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text(), QStringLiteral("OK"));
    EXPECT_TRUE(ok->isDefault());
}

TEST(ProgramIconTest, HasEverySize) {
    const QIcon icon = ProgramIcon();
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        EXPECT_EQ(icon.pixmap(size, size).size(), QSize(size, size)) << size;
    }
}

}  // namespace
}  // namespace kestrova
