// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/window_layouts.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpacerItem>
#include <QStyle>
#include <algorithm>
#include <array>
#include <vector>

#include "ui/font_scaled_layout.h"
#include "ui/resource.h"
#include "ui/seek_slider.h"
#include "ui/waveform_overview.h"

// The compiled-in resources of a static library are registered by name, at global scope.
static void RegisterProgramResources() {
    // Without this call the linker may drop the resource data from a static library, and the
    // ":/icons" paths in ProgramIcon would find nothing.
    Q_INIT_RESOURCE(kestrova);
}

namespace kestrova {
namespace {

using K = ControlKind;

constexpr int kNoId = -1;

constexpr std::array kAboutBoxControls{
    ControlPlace{kNoId, "icon", K::kIcon, "", {11, 17, 21, 20}, false},
    ControlPlace{kNoId, "version", K::kLabel, "Kestrova Version 1.0.0.1", {39, 10, 147, 8}, false},
    ControlPlace{kNoId,
                 "copyright",
                 K::kLabel,
                 "Copyright (C) 2025-2026 Quarrymoss",
                 {39, 24, 163, 8},
                 false},
    ControlPlace{IDC_OK, "ok", K::kDefaultPushButton, "OK", {81, 70, 50, 14}, true},
    ControlPlace{kNoId, "webSite", K::kLabel, "", {39, 38, 159, 8}, false},
    ControlPlace{kNoId, "support", K::kLabel, "", {39, 51, 170, 8}, false},
};

// The layout holds a span over kAboutBoxControls, not a copy, so that array must keep its static
// lifetime.
const WindowLayout kAboutBox{"About Kestrova", {216, 92}, kAboutBoxControls};

// ---- the main window's controls

QPushButton* MakeButton(QWidget& parent, const char* name, const QString& caption) {
    auto* button = new QPushButton(caption, &parent);
    button->setObjectName(QString::fromLatin1(name));
    // Enter presses the button that has the focus, nothing else (MainWindow::keyPressEvent).
    button->setAutoDefault(false);
    // Focus by both Tab and click is set outright, because a style's own default for buttons may
    // leave out the click.
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

QLabel* MakeLabel(QWidget& parent, const char* name, const QString& text, bool sunken) {
    auto* label = new QLabel(text, &parent);
    label->setObjectName(QString::fromLatin1(name));
    // Plain text shows a name such as "<b>.mp4" as it stands instead of reading it as markup.
    label->setTextFormat(Qt::PlainText);
    label->setFocusPolicy(Qt::NoFocus);
    if (sunken) {
        label->setAlignment(Qt::AlignCenter);
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        // This one pixel of frame on each side is the 2 that MainWindowUnits adds to the width and
        // height of a mark's time.
        label->setLineWidth(1);
    } else {
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    return label;
}

// Each control's classic place, in units of a window 247 across and 234 down.
constexpr QSize kFirstSize{247, 234};
constexpr int kMargin = 7;

// LayOutMainWindow works out the gaps from these numbers, so the controls of one row must run from
// left to right without overlapping. The slider and the overview share left 7 and width 224. Each
// is alone in its row with a fixed gap of 9 after it, so their edges stay in line at any window
// width.
struct Places {
    static constexpr QRect openMedia{7, 7, 68, 14};
    static constexpr QRect info{83, 9, 157, 14};
    static constexpr QRect slider{7, 28, 224, 15};
    static constexpr QRect overview{7, 45, 224, 40};
    static constexpr QRect play{7, 92, 50, 14};
    static constexpr QRect pause{91, 92, 50, 14};
    static constexpr QRect stop{175, 92, 50, 14};
    static constexpr QRect startTime{7, 118, 50, 14};
    static constexpr QRect startLabel{60, 121, 40, 9};
    static constexpr QRect endTime{126, 118, 50, 14};
    static constexpr QRect endLabel{179, 121, 40, 9};
    static constexpr QRect outputCaption{11, 151, 39, 8};
    // The output's format line sits in the room between the marks and the output file, and the
    // Format button takes the output field's right part.
    static constexpr QRect outputFormat{11, 137, 229, 8};
    static constexpr QRect output{55, 149, 100, 13};
    static constexpr QRect format{156, 149, 49, 13};
    static constexpr QRect browse{206, 149, 34, 13};
    static constexpr QRect convert{7, 169, 100, 14};
    static constexpr QRect help{174, 169, 50, 14};
    static constexpr QRect homepage{90, 195, 50, 14};
    static constexpr QRect about{174, 195, 50, 14};
    static constexpr QRect progress{7, 218, 233, 9};
};

enum class Grows { kNo, kAcross, kBoth };

struct RowItem {
    QWidget* widget;
    QRect place;
    Grows grows = Grows::kNo;
};

// Pixels of unit edges: each edge rounded on its own, so that neighbours meet exactly.
int Across(const LayoutUnits& units, int x) {
    // Turns the edge at `x` into pixels from the window's left. A gap from 75 to 83 is therefore
    // Across(83) - Across(75); Across(8) could differ by a pixel through rounding.
    return ToPixels(units, QRect(0, 0, x, 0)).width();
}
int Down(const LayoutUnits& units, int y) {
    return ToPixels(units, QRect(0, 0, 0, y)).height();
}

// One row of controls between the window's margins. When a control of the row grows, the gaps
// keep their size; otherwise the gaps before and between the controls grow in proportion to
// their size, and the room after the last keeps its size, so that the last control stays in line
// with the slider's end.
QBoxLayout* MakeRow(const LayoutUnits& units, const std::vector<RowItem>& items, int top) {
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    row->setContentsMargins(0, 0, 0, 0);
    const bool anyGrows = std::any_of(items.begin(), items.end(),
                                      [](const RowItem& item) { return item.grows != Grows::kNo; });
    // The right edge, in units, of what the row holds so far. It starts at the margin because the
    // outer column already leaves that room.
    int x = kMargin;
    const auto addGap = [&](int from, int to, bool grows) {
        const int pixels = Across(units, to) - Across(units, from);
        // Controls that touch get no spacer, such as the format button, which ends at 205 when one
        // starts there; the same goes for a first control at the margin.
        if (to <= from) {
            return;
        }
        row->addSpacerItem(
            new QSpacerItem(pixels, 0, grows ? QSizePolicy::MinimumExpanding : QSizePolicy::Fixed,
                            QSizePolicy::Minimum));
        // The stretch goes to the spacer just added, which is the last item. In the Homepage row
        // the gaps are 83 and 34 units, so they share the width 83 to 34.
        if (grows) {
            row->setStretch(row->count() - 1, to - from);
        }
    };
    for (const RowItem& item : items) {
        addGap(x, item.place.left(), !anyGrows);
        const QRect pixels = ToPixels(units, item.place);
        QWidget* widget = item.widget;
        // The minimum size holds for each control, so the window's smallest size can be trusted to
        // show them whole. A control that doesn't grow gets the same size as its maximum, one that
        // grows across is capped in height only, and one that grows both ways has no cap.
        widget->setMinimumSize(pixels.size());
        if (item.grows == Grows::kNo) {
            widget->setMaximumSize(pixels.size());
        } else if (item.grows == Grows::kAcross) {
            widget->setMaximumHeight(pixels.height());
        }
        widget->setSizePolicy(
            item.grows == Grows::kNo ? QSizePolicy::Fixed : QSizePolicy::Expanding,
            item.grows == Grows::kBoth ? QSizePolicy::Expanding : QSizePolicy::Fixed);
        // A control lower than the row's top sits that much lower in it.
        const int drop = Down(units, item.place.top()) - Down(units, top);
        // The marks' labels stand at 121 in a row whose top is 118, so they go into a column of
        // their own under a spacing of 3 units.
        if (drop > 0) {
            auto* column = new QVBoxLayout;
            column->setSpacing(0);
            column->setContentsMargins(0, 0, 0, 0);
            column->addSpacing(drop);
            column->addWidget(widget);
            // The stretch takes what height is left in the row, so the control stays right under
            // its spacing.
            column->addStretch(0);
            row->addLayout(column, item.grows == Grows::kNo ? 0 : 1);
        } else {
            // A control of fixed height is held to the row's top, or it would be centred in a
            // taller row. One that grows both ways must have no alignment, because an aligned
            // widget keeps to its size hint instead of filling its cell.
            row->addWidget(widget, item.grows == Grows::kNo ? 0 : 1,
                           item.grows == Grows::kBoth ? Qt::Alignment() : Qt::AlignTop);
        }
        // Left plus width is the true edge, 57 for a button at 7 that is 50 wide. QRect::right()
        // would give 56.
        x = item.place.left() + item.place.width();
    }
    // The room up to 240 stays fixed even when the other gaps grow. A control that ends at 240,
    // like the progress bar, adds nothing here.
    addGap(x, kFirstSize.width() - kMargin, false);
    return row;
}

struct Row {
    std::vector<RowItem> items;
    bool grows = false;  // takes the extra height
};

// The row must have at least one item, since front() is read before the loop.
int RowTop(const Row& row) {
    int top = row.items.front().place.top();
    for (const RowItem& item : row.items) {
        top = std::min(top, item.place.top());
    }
    return top;
}

int RowBottom(const Row& row) {
    int bottom = 0;
    for (const RowItem& item : row.items) {
        // The lowest edge counts, not the last control's. In the output row the caption ends at
        // 159 but the field at 162, so the row ends at 162.
        bottom = std::max(bottom, item.place.top() + item.place.height());
    }
    return bottom;
}

// The room a push button's caption needs, mnemonic marker left out.
QSize ButtonTextSpace(const QPushButton& button, const QFontMetrics& metrics, const QStyle& style) {
    const int frame = style.pixelMetric(QStyle::PM_DefaultFrameWidth);
    const int margin = style.pixelMetric(QStyle::PM_ButtonMargin);
    QString text = button.text();
    text.remove(QLatin1Char('&'));
    // The style's button margin is added once, for both sides together, while the frame counts
    // once per side. The height takes the frame only.
    return {metrics.horizontalAdvance(text) + margin + 2 * frame, metrics.height() + 2 * frame};
}

}  // namespace

const WindowLayout& AboutBoxLayout() {
    return kAboutBox;
}

QIcon ProgramIcon() {
    // This must come before the first ":/icons" path is used; calling it again for a later icon
    // does no harm.
    RegisterProgramResources();
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        icon.addFile(QStringLiteral(":/icons/kestrova-%1.png").arg(size), QSize(size, size));
    }
    return icon;
}

MainWindowControls MakeMainWindowControls(QWidget& parent) {
    MainWindowControls c;
    // The Convert button keeps its caption bare: it reads "Stop" while a job runs, and a marker
    // there would take the Stop button's.
    c.convert = MakeButton(parent, "convert",
                           QCoreApplication::translate("kestrova::MainWindow", "Convert"));
    c.openMedia =
        MakeButton(parent, "openMedia",
                   QCoreApplication::translate("kestrova::MainWindow", "&Open Media File"));
    c.info = MakeLabel(parent, "info", QString(), false);
    c.slider = new SeekSlider(&parent);
    c.slider->setObjectName(QStringLiteral("position"));
    c.slider->setTickPosition(QSlider::NoTicks);
    c.slider->setFocusPolicy(Qt::StrongFocus);
    c.overview = new WaveformOverview(&parent);
    c.overview->setObjectName(QStringLiteral("overview"));
    // The overview handles keys itself, so it has to be able to take the focus by Tab and by
    // click.
    c.overview->setFocusPolicy(Qt::StrongFocus);
    c.startTime = MakeButton(parent, "startTime",
                             QCoreApplication::translate("kestrova::MainWindow", "S&tart Time"));
    c.endTime = MakeButton(parent, "endTime",
                           QCoreApplication::translate("kestrova::MainWindow", "&End Time"));
    c.play =
        MakeButton(parent, "play", QCoreApplication::translate("kestrova::MainWindow", "&Play"));
    c.pause =
        MakeButton(parent, "pause", QCoreApplication::translate("kestrova::MainWindow", "Pa&use"));
    c.stop =
        MakeButton(parent, "stop", QCoreApplication::translate("kestrova::MainWindow", "&Stop"));
    c.startLabel = MakeLabel(parent, "startTimeLabel", QString(), true);
    c.endLabel = MakeLabel(parent, "endTimeLabel", QString(), true);
    c.outputCaption =
        MakeLabel(parent, "outputCaption",
                  QCoreApplication::translate("kestrova::MainWindow", "Output &File"), false);
    c.outputCaption->setTextFormat(Qt::AutoText);
    c.output = new QLineEdit(&parent);
    c.output->setObjectName(QStringLiteral("output"));
    c.output->setFocusPolicy(Qt::StrongFocus);
    // With the buddy set, Alt+F from the caption's mnemonic moves the focus to the output field,
    // as the caption takes no focus itself.
    c.outputCaption->setBuddy(c.output);
    c.format = MakeButton(parent, "format",
                          QCoreApplication::translate("kestrova::MainWindow", "For&mat..."));
    c.outputFormat = MakeLabel(parent, "outputFormat", QString(), false);
    c.browse = MakeButton(parent, "browse",
                          QCoreApplication::translate("kestrova::MainWindow", "&Browse"));
    c.help =
        MakeButton(parent, "help", QCoreApplication::translate("kestrova::MainWindow", "&Help"));
    c.homepage = MakeButton(parent, "homepage",
                            QCoreApplication::translate("kestrova::MainWindow", "Homepa&ge"));
    c.about =
        MakeButton(parent, "about", QCoreApplication::translate("kestrova::MainWindow", "&About"));
    c.progress = new QProgressBar(&parent);
    c.progress->setObjectName(QStringLiteral("progress"));
    c.progress->setTextVisible(false);
    c.progress->setFocusPolicy(Qt::NoFocus);

    // The labels and the progress bar are left out because they take no focus. The size must match
    // the entries: a larger number would leave null pointers at the end.
    const std::array<QWidget*, 15> tabOrder{
        c.convert, c.openMedia, c.slider, c.overview, c.startTime, c.endTime,  c.play, c.pause,
        c.stop,    c.output,    c.format, c.browse,   c.help,      c.homepage, c.about};
    // setTabOrder links one pair at a time, so the pairs go in order, each starting with the
    // control that ended the one before.
    for (std::size_t i = 0; i + 1 < tabOrder.size(); ++i) {
        QWidget::setTabOrder(tabOrder[i], tabOrder[i + 1]);
    }
    return c;
}

LayoutUnits MainWindowUnits(const MainWindowControls& c, const QFont& font, const QStyle& style) {
    const QFontMetrics metrics(font);
    LayoutUnits units = UnitsOf(metrics);
    const auto fit = [&](QSize needed, const QRect& place) {
        // Units only grow, so what fitted earlier still fits. If a caption needs 60 pixels in a
        // button 50 units wide, 4 pixels per 4 units gives 50, and 5 gives about 62, which is
        // enough. The change widens the whole window, not just that button.
        while (ToPixels(units, place).width() < needed.width()) {
            ++units.across;
        }
        while (ToPixels(units, place).height() < needed.height()) {
            ++units.down;
        }
    };
    const std::pair<const QPushButton*, QRect> buttons[] = {
        {c.convert, Places::convert},     {c.openMedia, Places::openMedia},
        {c.startTime, Places::startTime}, {c.endTime, Places::endTime},
        {c.play, Places::play},           {c.pause, Places::pause},
        {c.stop, Places::stop},           {c.browse, Places::browse},
        {c.format, Places::format},       {c.help, Places::help},
        {c.homepage, Places::homepage},   {c.about, Places::about},
    };
    for (const auto& [button, place] : buttons) {
        fit(ButtonTextSpace(*button, metrics, style), place);
    }
    // The same room for "Stop", which the Convert button reads while a job runs.
    QPushButton stopCaption(QCoreApplication::translate("kestrova::MainWindow", "Stop"));
    // The Convert button's size is fixed once laid out, so the units must suit both of its
    // captions. The button made for measuring is never shown and goes when this function returns.
    fit(ButtonTextSpace(stopCaption, metrics, style), Places::convert);
    QString caption = c.outputCaption->text();
    caption.remove(QLatin1Char('&'));
    fit({metrics.horizontalAdvance(caption), metrics.height()}, Places::outputCaption);
    // A mark label shows a time, framed.
    const QString time = QStringLiteral("00:00:00");
    // Measuring the start label is enough, since the end label's place has the same width and
    // height.
    fit({metrics.horizontalAdvance(time) + 2, metrics.height() + 2}, Places::startLabel);
    return units;
}

void LayOutMainWindow(QWidget& parent, const MainWindowControls& c, const LayoutUnits& units) {
    // The rows must be listed from top to bottom, because each gap is measured from the row
    // before. Only the overview's row is marked to take extra height.
    const std::vector<Row> rows = {
        {{{c.openMedia, Places::openMedia}, {c.info, Places::info, Grows::kAcross}}},
        {{{c.slider, Places::slider, Grows::kAcross}}},
        {{{c.overview, Places::overview, Grows::kBoth}}, true},
        {{{c.play, Places::play}, {c.pause, Places::pause}, {c.stop, Places::stop}}},
        {{{c.startTime, Places::startTime},
          {c.startLabel, Places::startLabel},
          {c.endTime, Places::endTime},
          {c.endLabel, Places::endLabel}}},
        {{{c.outputFormat, Places::outputFormat, Grows::kAcross}}},
        {{{c.outputCaption, Places::outputCaption},
          {c.output, Places::output, Grows::kAcross},
          {c.format, Places::format},
          {c.browse, Places::browse}}},
        {{{c.convert, Places::convert}, {c.help, Places::help}}},
        {{{c.homepage, Places::homepage}, {c.about, Places::about}}},
        {{{c.progress, Places::progress, Grows::kAcross}}},
    };
    // Given the parent, the layout installs itself there and becomes its property. Qt refuses a
    // second layout on the same widget, so this is to be called once per parent.
    auto* column = new QVBoxLayout(&parent);
    column->setSpacing(0);
    const int right = kFirstSize.width() - kMargin;
    const int lastBottom = RowBottom(rows.back());
    // The right and bottom margins are differences of edges, 247 less 240 and 234 less 227, so
    // that rounding leaves the sum equal to the window's first size.
    column->setContentsMargins(Across(units, kMargin), Down(units, kMargin),
                               Across(units, kFirstSize.width()) - Across(units, right),
                               Down(units, kFirstSize.height()) - Down(units, lastBottom));
    int bottom = kMargin;
    for (const Row& row : rows) {
        const int top = RowTop(row);
        // The first row starts at the margin and gets no spacing. Its info line ends at 23 and the
        // slider starts at 28, so the next gap is 5 units.
        if (top > bottom) {
            column->addSpacing(Down(units, top) - Down(units, bottom));
        }
        QBoxLayout* layout = MakeRow(units, row.items, top);
        // A stretch of 1 on a single row sends it all the extra height, while the rows with 0 keep
        // theirs.
        column->addLayout(layout, row.grows ? 1 : 0);
        bottom = RowBottom(row);
    }
    parent.setMinimumSize(MainWindowFirstSize(units));
}

QSize MainWindowFirstSize(const LayoutUnits& units) {
    // The size is measured from the origin, so its far edges are the same ones the margins in
    // LayOutMainWindow are taken from.
    return ToPixels(units, QRect(QPoint(0, 0), kFirstSize)).size();
}

}  // namespace kestrova
