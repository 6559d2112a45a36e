// SPDX-License-Identifier: GPL-2.0-or-later
// The windows' layouts: the main window's rows at its first size and grown, fitting captions,
// object names, tab order and mnemonics; the About box's font-scaled units.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QIcon>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QStyle>
#include <QWidget>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

#include "ui/font_scaled_layout.h"
#include "ui/resource.h"
#include "ui/seek_slider.h"
#include "ui/waveform_overview.h"
#include "ui/window_layouts.h"

namespace kestrova {
namespace {

// Fonts are turned into layout units here, windows are laid out with them, and the resulting pixel
// rectangles are compared with places given in those units. LayoutUnits starts from a font's
// metrics and may be larger where a caption needs more room; ToPixels applies it to a rectangle.
// LaidOut bundles the main window, its controls and its units for the main window's tests, which
// read widget geometry once the layout has been activated. The About box is checked twice: through
// its layout table at several fonts, and as a plain widget filled by PlaceControls.
TEST(LayoutUnitsTest, ScaleEachEdgeAndRoundItToTheNearestPixel) {
    // A font whose average letter is 6 pixels wide and whose lines are 13 pixels high.
    const LayoutUnits units{6, 13};
    // A unit is a fourth of the letter width across and an eighth of the line height down: 247 * 6
    // / 4 = 370.5 rounds up to 371, and 194 * 13 / 8 = 315.25 rounds down to 315.
    EXPECT_EQ(ToPixels(units, {0, 0, 247, 194}), QRect(0, 0, 371, 315));
    // The size is the distance between rounded edges, not a rounded size. Down, 129 units are
    // 209.625 and become 210, 143 units are 232.375 and become 232, so the height is 22, although
    // 14 units alone are 22.75 and would round to 23.
    EXPECT_EQ(ToPixels(units, {7, 129, 100, 14}), QRect(11, 210, 150, 22));
    // Each edge is rounded on its own, so neighbours never overlap.
    EXPECT_EQ(ToPixels(units, {55, 109, 150, 13}), QRect(83, 177, 225, 21));
    // The place before ends at 83 + 225 = 308 and this one starts at 309, so the gap of one unit,
    // 1.5 pixels, is still one pixel wide after rounding.
    EXPECT_EQ(ToPixels(units, {206, 109, 34, 13}), QRect(309, 177, 51, 21));
}

TEST(LayoutUnitsTest, ComeFromTheAverageLetterAndTheHeight) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);
    const QFontMetrics metrics(font);
    const LayoutUnits units = UnitsOf(metrics);
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // The string has 52 letters, so halving the rounded-down sum over 26 gives their average, and
    // the added 1 rounds a half up: a sum of 338 gives 13, then (13 + 1) / 2 = 7 for an average of
    // 6.5.
    EXPECT_EQ(units.across, (letters / 26 + 1) / 2);
    EXPECT_EQ(units.down, metrics.height());
}

// Every text of the About box fits its control, for fonts of several kinds and sizes.
TEST(LayoutUnitsTest, EveryTextOfTheAboutBoxFitsItsControlAtAnyFont) {
    const QStyle& style = *QApplication::style();
    const std::pair<const char*, int> fonts[] = {
        {"DejaVu Sans", 8},   {"DejaVu Sans", 9},  {"DejaVu Sans", 11},      {"DejaVu Sans", 16},
        {"DejaVu Serif", 10}, {"Nimbus Sans", 10}, {"DejaVu Sans Mono", 10},
    };
    const WindowLayout& layout = AboutBoxLayout();
    for (const auto& [family, points] : fonts) {
        QFont font{QString::fromLatin1(family), points};
        const QFontMetrics metrics(font);
        const LayoutUnits units = FittingUnits(layout, font, style);
        const LayoutUnits own = UnitsOf(metrics);
        // The fitting units may exceed the font's own units but not fall below them, so a long
        // caption enlarges the whole box instead of being cut off.
        EXPECT_GE(units.across, own.across);
        EXPECT_GE(units.down, own.down);
        for (const ControlPlace& control : layout.controls) {
            const QRect place = ToPixels(units, control.place);
            // The space is measured with the metrics of the same font the units came from; metrics
            // of another font would make the comparison meaningless.
            const QSize needed = TextSpaceNeeded(control, metrics, style);
            EXPECT_LE(needed.width(), place.width())
                << control.text << " in " << family << " " << points;
            EXPECT_LE(needed.height(), place.height())
                << control.text << " in " << family << " " << points;
        }
    }
}

// The main window's controls laid out in a widget of their own.
struct LaidOut {
    // The controls are children of this widget and die with it, so the pointers in controls are
    // good for as long as the LaidOut lives.
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    MainWindowControls controls;
    LayoutUnits units;

    // The order matters: the font is set before the controls are made, the units are measured from
    // the finished controls, and the layout and first size both need the units. Showing the window
    // delivers the resize a hidden widget would still be waiting for, and activate() settles the
    // geometry at once, without an event loop.
    explicit LaidOut(const QFont& font = QApplication::font()) {
        window->setFont(font);
        controls = MakeMainWindowControls(*window);
        units = MainWindowUnits(controls, font, *window->style());
        LayOutMainWindow(*window, controls, units);
        window->resize(MainWindowFirstSize(units));
        window->show();
        window->layout()->activate();
    }
    // Activating the layout right after the resize lets the caller read the new geometry on the
    // next line.
    void Resize(QSize size) {
        window->resize(size);
        window->layout()->activate();
    }
    // Each control with its classic place, in units of the 247 x 234 window. The output field
    // gives its right part to Format; the output's format line takes the room above them.
    std::vector<std::pair<QWidget*, QRect>> Places() const {
        // These are fixed design places and do not follow a resize; the live rectangle is the
        // widget's geometry(). In the output row the field ends at 55 + 100 = 155, Format covers
        // 156 to 205 and Browse starts at 206, one unit apart each time.
        const MainWindowControls& c = controls;
        return {
            {c.info, {83, 9, 157, 14}},          {c.convert, {7, 169, 100, 14}},
            {c.openMedia, {7, 7, 68, 14}},       {c.slider, {7, 28, 224, 15}},
            {c.overview, {7, 45, 224, 40}},      {c.startTime, {7, 118, 50, 14}},
            {c.endTime, {126, 118, 50, 14}},     {c.play, {7, 92, 50, 14}},
            {c.pause, {91, 92, 50, 14}},         {c.stop, {175, 92, 50, 14}},
            {c.startLabel, {60, 121, 40, 9}},    {c.endLabel, {179, 121, 40, 9}},
            {c.outputCaption, {11, 151, 39, 8}}, {c.output, {55, 149, 100, 13}},
            {c.format, {156, 149, 49, 13}},      {c.outputFormat, {11, 137, 229, 8}},
            {c.browse, {206, 149, 34, 13}},      {c.help, {174, 169, 50, 14}},
            {c.homepage, {90, 195, 50, 14}},     {c.progress, {7, 218, 233, 9}},
            {c.about, {174, 195, 50, 14}},
        };
    }
};

// At its first size the window has the classic arrangement: every control within a pixel of its
// place, at several fonts.
TEST(MainWindowLayoutTest, TheFirstSizeKeepsTheClassicArrangement) {
    for (const int points : {8, 9, 11, 16}) {
        SCOPED_TRACE(points);
        LaidOut laid(QFont(QStringLiteral("DejaVu Sans"), points));
        // With units of 6 and 13, for example, 247 x 234 units would be 371 x 380 pixels, as
        // 380.25 rounds down.
        EXPECT_EQ(laid.window->size(), ToPixels(laid.units, {0, 0, 247, 234}).size());
        EXPECT_EQ(laid.window->minimumSize(), laid.window->size()) << "the first is the smallest";
        for (const auto& [widget, place] : laid.Places()) {
            const QRect expected = ToPixels(laid.units, place);
            const QRect actual = widget->geometry();
            const std::string name = widget->objectName().toStdString();
            // The tolerance is for rounding: ToPixels rounds each edge from the window's corner,
            // while a layout adds up whole-pixel widths and gaps, so the two may differ by a
            // pixel.
            EXPECT_LE(std::abs(actual.left() - expected.left()), 1) << name;
            EXPECT_LE(std::abs(actual.top() - expected.top()), 1) << name;
            EXPECT_LE(std::abs(actual.width() - expected.width()), 1) << name;
            EXPECT_LE(std::abs(actual.height() - expected.height()), 1) << name;
        }
    }
}

// Grown, the info line, the slider, the overview, the output field and the bar take the extra
// width, the overview the extra height; buttons keep their size and order, and nothing overlaps.
TEST(MainWindowLayoutTest, TheExtraRoomGoesToTheSliderAndTheOverview) {
    LaidOut laid;
    const MainWindowControls& c = laid.controls;
    // The rectangles are copied before the resize, since geometry() afterwards gives only the new
    // ones.
    std::map<QWidget*, QRect> first;
    for (const auto& [widget, place] : laid.Places()) {
        first[widget] = widget->geometry();
    }
    const QSize extra(500, 300);
    laid.Resize(laid.window->size() + extra);
    for (const auto& [widget, place] : laid.Places()) {
        const QRect now = widget->geometry();
        const std::string name = widget->objectName().toStdString();
        // The output's format line grows as well: like the bar, it spans nearly the whole width.
        const bool growsAcross = widget == c.info || widget == c.slider || widget == c.overview ||
                                 widget == c.output || widget == c.progress ||
                                 widget == c.outputFormat;
        // Each growing control gains the full 500 pixels rather than a share of them, so no row
        // may have two controls that stretch.
        EXPECT_EQ(now.width(), first[widget].width() + (growsAcross ? extra.width() : 0)) << name;
        EXPECT_EQ(now.height(),
                  first[widget].height() + (widget == c.overview ? extra.height() : 0))
            << name;
        // geometry() is relative to the parent and rect() starts at 0, 0, so the two can be
        // compared without mapping coordinates.
        EXPECT_TRUE(laid.window->rect().contains(now)) << name;
    }
    // The rows keep their order across and down, and the last button of a row stays in line
    // with the slider's end.
    EXPECT_LT(c.play->geometry().right(), c.pause->geometry().left());
    EXPECT_LT(c.pause->geometry().right(), c.stop->geometry().left());
    EXPECT_LT(c.startLabel->geometry().right(), c.endTime->geometry().left());
    EXPECT_LT(c.convert->geometry().right(), c.help->geometry().left());
    EXPECT_LT(c.homepage->geometry().right(), c.about->geometry().left());
    EXPECT_LT(c.output->geometry().right(), c.format->geometry().left());
    EXPECT_LT(c.format->geometry().right(), c.browse->geometry().left());
    EXPECT_LT(c.endTime->geometry().bottom(), c.outputFormat->geometry().top());
    EXPECT_LT(c.outputFormat->geometry().bottom(), c.output->geometry().top());
    // The distance between the two right ends must survive the resize, which means Stop moves
    // right by exactly as much as the slider grows.
    EXPECT_EQ(c.slider->geometry().right() - c.stop->geometry().right(),
              first[c.slider].right() - first[c.stop].right());
    EXPECT_EQ(c.help->geometry().left(), c.about->geometry().left());
    EXPECT_LT(c.overview->geometry().bottom(), c.play->geometry().top());
    const auto places = laid.Places();
    // Starting k after i visits each pair once and never compares a control with itself: 21
    // controls make 210 pairs.
    for (std::size_t i = 0; i < places.size(); ++i) {
        for (std::size_t k = i + 1; k < places.size(); ++k) {
            EXPECT_FALSE(places[i].first->geometry().intersects(places[k].first->geometry()))
                << places[i].first->objectName().toStdString() << " and "
                << places[k].first->objectName().toStdString();
        }
    }
}

// Every caption fits its control, for fonts of several kinds and sizes.
TEST(MainWindowLayoutTest, EveryCaptionFitsItsControlAtAnyFont) {
    const QStyle& style = *QApplication::style();
    const std::pair<const char*, int> fonts[] = {
        {"DejaVu Sans", 8},   {"DejaVu Sans", 9},  {"DejaVu Sans", 11},      {"DejaVu Sans", 16},
        {"DejaVu Serif", 10}, {"Nimbus Sans", 10}, {"DejaVu Sans Mono", 10}, {"DejaVu Sans", 24},
    };
    for (const auto& [family, points] : fonts) {
        SCOPED_TRACE(std::string(family) + " " + std::to_string(points));
        const QFont font{QString::fromLatin1(family), points};
        LaidOut laid(font);
        const QFontMetrics metrics(font);
        EXPECT_GE(laid.units.across, UnitsOf(metrics).across);
        for (QPushButton* button : laid.window->findChildren<QPushButton*>()) {
            QString text = button->text();
            // The marker is not drawn, so measuring it would ask for more width than the caption
            // takes.
            text.remove('&');
            // Beside its text a button needs the style's margin once and its frame on both sides.
            const int needed = metrics.horizontalAdvance(text) +
                               style.pixelMetric(QStyle::PM_ButtonMargin) +
                               2 * style.pixelMetric(QStyle::PM_DefaultFrameWidth);
            EXPECT_LE(needed, button->width()) << text.toStdString();
            EXPECT_LE(metrics.height(), button->height()) << text.toStdString();
        }
        QString caption = laid.controls.outputCaption->text();
        caption.remove('&');
        EXPECT_LE(metrics.horizontalAdvance(caption), laid.controls.outputCaption->width());
        // The label's contents rectangle is used because margins and a frame take room away from
        // the text.
        EXPECT_LE(metrics.horizontalAdvance("00:00:00"),
                  laid.controls.startLabel->contentsRect().width());
    }
}

// Object names, tab order, and mnemonics that do not clash.
TEST(MainWindowLayoutTest, NamesTabOrderAndMnemonics) {
    LaidOut laid;
    const MainWindowControls& c = laid.controls;
    const std::pair<QWidget*, const char*> names[] = {
        {c.convert, "convert"},
        {c.openMedia, "openMedia"},
        {c.info, "info"},
        {c.slider, "position"},
        {c.overview, "overview"},
        {c.play, "play"},
        {c.pause, "pause"},
        {c.stop, "stop"},
        {c.startTime, "startTime"},
        {c.startLabel, "startTimeLabel"},
        {c.endTime, "endTime"},
        {c.endLabel, "endTimeLabel"},
        {c.outputCaption, "outputCaption"},
        {c.output, "output"},
        {c.format, "format"},
        {c.outputFormat, "outputFormat"},
        {c.browse, "browse"},
        {c.help, "help"},
        {c.homepage, "homepage"},
        {c.about, "about"},
        {c.progress, "progress"},
    };
    for (const auto& [widget, name] : names) {
        EXPECT_EQ(widget->objectName(), QString::fromLatin1(name));
        // Looking the name up from the window shows that the control is its descendant and that no
        // other widget is found first under that name.
        EXPECT_EQ(laid.window->findChild<QWidget*>(name), widget) << name;
    }
    const QWidget* order[] = {c.convert, c.openMedia, c.slider, c.overview, c.startTime,
                              c.endTime, c.play,      c.pause,  c.stop,     c.output,
                              c.format,  c.browse,    c.help,   c.homepage, c.about};
    // The loop stops one short of the end, so the step from About back to the start of the ring is
    // not compared.
    for (std::size_t i = 0; i + 1 < std::size(order); ++i) {
        QWidget* next = order[i]->nextInFocusChain();
        // The focus chain also holds widgets that Tab passes over, such as labels, and these are
        // skipped. The chain is a ring, so the loop ends as long as one widget in it takes focus.
        while (next->focusPolicy() == Qt::NoFocus) {
            next = next->nextInFocusChain();
        }
        EXPECT_EQ(next, order[i + 1]) << i;
    }
    QSet<QChar> keys;
    std::vector<QString> captions;
    for (QPushButton* button : laid.window->findChildren<QPushButton*>()) {
        captions.push_back(button->text());
    }
    // The output field's mnemonic sits in its caption label, which the search for buttons does not
    // find.
    captions.push_back(c.outputCaption->text());
    for (const QString& caption : captions) {
        const qsizetype marker = caption.indexOf('&');
        if (marker < 0) {
            continue;
        }
        // Letters are compared in lower case, because Alt with a key ignores case: "&Save" and
        // "&send" would clash.
        const QChar key = caption.at(marker + 1).toLower();
        EXPECT_FALSE(keys.contains(key)) << "Alt+" << QString(key).toStdString() << " twice";
        keys.insert(key);
    }
    // A set holds a repeated letter once, so a clash lowers this count too.
    EXPECT_GE(keys.size(), 12) << "every button but Convert has one, and the output field";
}

TEST(WindowLayoutTest, TheAboutBoxHasTheIconTheVersionAndADefaultOk) {
    QWidget window;
    QPixmap square(32, 32);
    square.fill(Qt::red);
    const QIcon icon(square);
    // Fixed units make the pixel size below independent of the fonts installed: a height of 92
    // units is 149.5 pixels, rounded to 150.
    PlaceControls(window, AboutBoxLayout(), {6, 13}, icon);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("About Kestrova"));
    EXPECT_EQ(window.size(), QSize(324, 150));
    auto* iconLabel = window.findChild<QLabel*>("icon");
    // The assertion ends the test here, before the null pointer would be used.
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
        // An icon made of pixmaps shrinks a larger one on request but does not enlarge a smaller
        // one, so a missing largest size shows up as a smaller result.
        EXPECT_EQ(icon.pixmap(size, size).size(), QSize(size, size)) << size;
    }
}

}  // namespace
}  // namespace kestrova
