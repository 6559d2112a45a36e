// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/waveform_overview.h"

#include <qdrawutil.h>
#include <QAction>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QToolTip>
#include <algorithm>
#include <cmath>

namespace kestrova {
namespace {

// How near, in pixels, a press must be to a mark to take hold of it.
constexpr int kGrabDistance = 4;
// Room around a mark's time text.
constexpr int kTextGap = 3;
// The level (-40 dB of full scale) below which a file's loudest peak is not drawn at full height.
constexpr double kQuietestFullHeight = 0.01;

const QColor kPeakColour(74, 120, 190);
const QColor kRmsColour(28, 62, 120);
const QColor kRangeShade(255, 196, 64, 72);
const QColor kStartColour(0, 140, 60);
const QColor kEndColour(200, 40, 40);

QRect TextBox(const QFontMetrics& metrics, const QString& text, int left, int top) {
    return {left, top, metrics.horizontalAdvance(text) + 4, metrics.height()};
}

// `box` moved sideways, as little as needed, to lie within `left`..`right`.
QRect KeptWithin(QRect box, int left, int right) {
    if (box.right() > right) {
        box.moveRight(right);
    }
    if (box.left() < left) {
        box.moveLeft(left);
    }
    return box;
}

}  // namespace

WaveformOverview::WaveformOverview(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAccessibleName(QStringLiteral("Sound overview"));
    setAccessibleDescription(QStringLiteral(
        "The sound of the open file with the playing position and the marked range. I or [ sets "
        "the start, O or ] the end, the arrows step a frame, Shift with an arrow a second, P "
        "plays the marked range."));
}

WaveformOverview::~WaveformOverview() = default;

// ---- the envelope

void WaveformOverview::Clear() {
    Begin(0);
    note_.clear();
    update();
}

void WaveformOverview::Begin(MediaTime duration) {
    axis_.duration = std::max<MediaTime>(duration, 0);
    shape_ = {};
    bins_.clear();
    ended_ = false;
    note_ = duration > 0 ? ReadingNote() : QString();
    position_ = 0;
    start_ = 0;
    end_ = axis_.duration;
    dragged_ = Dragged::kNone;
    seekOnRelease_ = false;
    RebuildColumns();
    update();
}

void WaveformOverview::SetShape(const EnvelopeShape& shape) {
    shape_ = shape;
    bins_.clear();
    RebuildColumns();
    update();
}

void WaveformOverview::AddBins(std::int64_t first, const std::vector<EnvelopeBin>& bins) {
    if (!HasShape() || shape_.samplesPerBin <= 0 || first < 0 || bins.empty()) {
        return;
    }
    const auto end = static_cast<std::size_t>(first) + bins.size();
    if (bins_.size() < end) {
        bins_.resize(end);
    }
    std::copy(bins.begin(), bins.end(), bins_.begin() + static_cast<std::ptrdiff_t>(first));
    if (!note_.isEmpty()) {
        note_.clear();
        update();
    }
    const std::int64_t last = first + static_cast<std::int64_t>(bins.size()) - 1;
    const float loudestBefore = loudest_;
    AddToColumns(first, last);
    if (loudest_ != loudestBefore) {
        // The scale follows the loudest peak: everything drawn so far is redrawn.
        update();
        return;
    }
    const int x0 = ColumnsOfBin(first).first;
    const int x1 = ColumnsOfBin(last).second;
    update(QRect(x0, 0, x1 - x0 + 1, height()));
}

void WaveformOverview::ShowNoSound(const QString& note) {
    if (!bins_.empty()) {
        return;
    }
    note_ = note;
    update();
}

void WaveformOverview::EndEnvelope() {
    ended_ = true;
    if (note_ == ReadingNote()) {
        note_.clear();
        update();
    }
}

void WaveformOverview::SetAxisEnds(int left, int right) {
    if (axis_.left == left && axis_.right == right) {
        return;
    }
    axis_.left = left;
    axis_.right = right;
    RebuildColumns();
    update();
}

void WaveformOverview::RebuildColumns() {
    columns_.assign(static_cast<std::size_t>(std::max(0, axis_.right - axis_.left + 1)), Column{});
    loudest_ = 0;
    if (!bins_.empty()) {
        AddToColumns(0, BinCount() - 1);
    }
}

std::pair<int, int> WaveformOverview::ColumnsOfBin(std::int64_t index) const {
    if (axis_.duration <= 0 || shape_.rate == 0 || axis_.right <= axis_.left) {
        return {axis_.left, axis_.left};
    }
    // Each of the axis' pixels, its last one too, stands for an equal share of the duration.
    const double unitsPerBin = static_cast<double>(shape_.samplesPerBin) *
                               static_cast<double>(kUnitsPerSecond) / shape_.rate;
    const double pixelsPerUnit =
        static_cast<double>(axis_.right - axis_.left + 1) / static_cast<double>(axis_.duration);
    const double begin =
        static_cast<double>(shape_.startTime) + static_cast<double>(index) * unitsPerBin;
    // A bin that ends on a pixel's edge, give or take the rounding, stops short of it.
    constexpr double kEdge = 1e-6;
    const double x0 = axis_.left + begin * pixelsPerUnit;
    const double x1 = axis_.left + (begin + unitsPerBin) * pixelsPerUnit;
    const auto clampX = [this](double x) {
        return static_cast<int>(std::clamp(x, double(axis_.left), double(axis_.right)));
    };
    const int first = clampX(std::floor(x0 + kEdge));
    return {first, std::max(first, clampX(std::ceil(x1 - kEdge) - 1))};
}

void WaveformOverview::AddToColumns(std::int64_t first, std::int64_t last) {
    for (std::int64_t i = first; i <= last; ++i) {
        const EnvelopeBin& bin = bins_[static_cast<std::size_t>(i)];
        loudest_ = std::max({loudest_, std::abs(bin.min), std::abs(bin.max)});
        const auto [x0, x1] = ColumnsOfBin(i);
        for (int x = x0; x <= x1; ++x) {
            Column& column = columns_[static_cast<std::size_t>(x - axis_.left)];
            if (column.count == 0) {
                column.min = bin.min;
                column.max = bin.max;
            } else {
                column.min = std::min(column.min, bin.min);
                column.max = std::max(column.max, bin.max);
            }
            column.sumSquares += static_cast<double>(bin.rms) * bin.rms;
            ++column.count;
        }
    }
}

// ---- position and marks

void WaveformOverview::UpdateAroundX(int x) {
    update(QRect(x - 2, 0, 5, height()));
}

void WaveformOverview::SetPosition(MediaTime position) {
    if (position == position_) {
        return;
    }
    const int before = XOfTime(axis_, position_);
    position_ = position;
    const int after = XOfTime(axis_, position_);
    if (before != after) {
        UpdateAroundX(before);
        UpdateAroundX(after);
    }
}

void WaveformOverview::SetMarks(MediaTime start, MediaTime end) {
    if (start == start_ && end == end_) {
        return;
    }
    start_ = start;
    end_ = end;
    update();
}

// ---- painting

int WaveformOverview::WaveTop() const {
    return fontMetrics().height() + 2;
}

QRect WaveformOverview::WaveRect() const {
    return rect().adjusted(2, WaveTop(), -2, -2);
}

void WaveformOverview::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRect dirty = event->rect();
    painter.fillRect(dirty, isEnabled() ? palette().base() : palette().window());
    qDrawShadePanel(&painter, rect(), palette(), true, 1);
    if (axis_.duration > 0) {
        const int x0 = XOfTime(axis_, std::min(start_, end_));
        const int x1 = XOfTime(axis_, std::max(start_, end_));
        const QRect wave = WaveRect();
        painter.fillRect(QRect(x0, wave.top(), x1 - x0 + 1, wave.height()), kRangeShade);
        PaintWave(painter, dirty);
        PaintMarks(painter);
        painter.setPen(palette().color(QPalette::Text));
        const int x = XOfTime(axis_, position_);
        painter.drawLine(x, 1, x, height() - 2);
    }
    if (!note_.isEmpty()) {
        painter.setPen(palette().color(QPalette::PlaceholderText));
        painter.drawText(WaveRect(), Qt::AlignCenter, note_);
    }
    PaintFocus(painter);
}

void WaveformOverview::PaintWave(QPainter& painter, const QRect& dirty) const {
    const QRect wave = WaveRect();
    const double middle = wave.top() + (wave.height() - 1) / 2.0;
    const double half = (wave.height() - 1) / 2.0;
    // Scaled to the loudest peak, so that a quiet recording fills the height too; sound quieter
    // than kQuietestFullHeight is not raised to full height.
    const double gain = 1.0 / std::max(static_cast<double>(loudest_), kQuietestFullHeight);
    const auto yOf = [&](double level) {
        return static_cast<int>(std::lround(middle - std::clamp(level * gain, -1.0, 1.0) * half));
    };
    const int from = std::max(dirty.left(), axis_.left);
    const int to = std::min(dirty.right(), axis_.right);
    for (int x = from; x <= to; ++x) {
        const Column& column = columns_[static_cast<std::size_t>(x - axis_.left)];
        if (column.count == 0) {
            continue;
        }
        painter.setPen(kPeakColour);
        painter.drawLine(x, yOf(column.max), x, yOf(column.min));
        const double rms = std::sqrt(column.sumSquares / static_cast<double>(column.count));
        const int rmsTop = std::max(yOf(rms), yOf(column.max));
        const int rmsBottom = std::min(yOf(-rms), yOf(column.min));
        if (rmsTop < rmsBottom) {
            painter.setPen(kRmsColour);
            painter.drawLine(x, rmsTop, x, rmsBottom);
        }
    }
}

std::pair<QRect, QRect> WaveformOverview::MarkTextBoxes() const {
    const QFontMetrics metrics = fontMetrics();
    const int xs = XOfTime(axis_, start_);
    const int xe = XOfTime(axis_, end_);
    // The times in the strip above the sound: the start's right of its line, the end's left of
    // its line; side by side about the range's middle when they would meet.
    const QString startText = PreciseTimeText(start_);
    const QString endText = PreciseTimeText(end_);
    QRect startBox = TextBox(metrics, startText, xs + kTextGap, 1);
    QRect endBox = TextBox(metrics, endText, 0, 1);
    endBox.moveRight(xe - kTextGap);
    const int left = 2;
    const int right = width() - 3;
    startBox = KeptWithin(startBox, left, right);
    endBox = KeptWithin(endBox, left, right);
    const int apart = metrics.horizontalAdvance(QLatin1Char(' ')) * 2;
    if (endBox.left() < startBox.right() + apart) {
        const int both = startBox.width() + apart + endBox.width();
        QRect pair(0, 1, both, startBox.height());
        pair.moveCenter(QPoint((xs + xe) / 2, pair.center().y()));
        pair = KeptWithin(pair, left, right);
        startBox.moveLeft(pair.left());
        endBox.moveRight(pair.right());
    }
    return {startBox, endBox};
}

void WaveformOverview::PaintMarks(QPainter& painter) const {
    const QFontMetrics metrics = fontMetrics();
    const int xs = XOfTime(axis_, start_);
    const int xe = XOfTime(axis_, end_);
    painter.setPen(QPen(kStartColour, 2));
    painter.drawLine(xs, 1, xs, height() - 2);
    painter.setPen(QPen(kEndColour, 2));
    painter.drawLine(xe, 1, xe, height() - 2);

    const auto [startBox, endBox] = MarkTextBoxes();
    painter.setPen(kStartColour);
    painter.drawText(startBox, Qt::AlignCenter, PreciseTimeText(start_));
    painter.setPen(kEndColour);
    painter.drawText(endBox, Qt::AlignCenter, PreciseTimeText(end_));
}

void WaveformOverview::PaintFocus(QPainter& painter) const {
    if (!hasFocus()) {
        return;
    }
    QPen pen(palette().color(QPalette::Highlight), 2);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect().adjusted(1, 1, -1, -1));
}

void WaveformOverview::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    update();
}

void WaveformOverview::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
}

void WaveformOverview::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

// ---- keys

void WaveformOverview::keyPressEvent(QKeyEvent* event) {
    const bool shift = event->modifiers().testFlag(Qt::ShiftModifier);
    switch (event->key()) {
        case Qt::Key_I:
        case Qt::Key_BracketLeft:
            emit markAtPositionRequested(false);
            break;
        case Qt::Key_O:
        case Qt::Key_BracketRight:
            emit markAtPositionRequested(true);
            break;
        case Qt::Key_Left:
            emit stepRequested(-1, shift);
            break;
        case Qt::Key_Right:
            emit stepRequested(1, shift);
            break;
        case Qt::Key_P:
            emit playRangeRequested();
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Taken here: in the overview Enter must not end the window.
            break;
        default:
            QWidget::keyPressEvent(event);
            return;
    }
    event->accept();
}

// ---- the pointer

WaveformOverview::Dragged WaveformOverview::MarkNear(int x) const {
    if (axis_.duration <= 0) {
        return Dragged::kNone;
    }
    const int toStart = std::abs(x - XOfTime(axis_, start_));
    const int toEnd = std::abs(x - XOfTime(axis_, end_));
    if (std::min(toStart, toEnd) > kGrabDistance) {
        return Dragged::kNone;
    }
    if (toStart == toEnd) {
        // Marks on one pixel: the one that can move that way.
        return x >= XOfTime(axis_, end_) ? Dragged::kEnd : Dragged::kStart;
    }
    return toStart < toEnd ? Dragged::kStart : Dragged::kEnd;
}

void WaveformOverview::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || axis_.duration <= 0) {
        QWidget::mousePressEvent(event);
        return;
    }
    const int x = event->position().toPoint().x();
    dragged_ = MarkNear(x);
    seekOnRelease_ = dragged_ == Dragged::kNone;
    event->accept();
}

void WaveformOverview::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    ShowHover(pos);
    if (dragged_ == Dragged::kNone) {
        return;
    }
    const MediaTime at = TimeOfX(axis_, pos.x());
    if (dragged_ == Dragged::kStart) {
        SetMarks(at, end_);
    } else {
        SetMarks(start_, at);
    }
}

void WaveformOverview::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const MediaTime at = TimeOfX(axis_, event->position().toPoint().x());
    const Dragged dragged = std::exchange(dragged_, Dragged::kNone);
    const bool seek = std::exchange(seekOnRelease_, false);
    if (dragged != Dragged::kNone) {
        emit markMoved(dragged == Dragged::kEnd, at);
    } else if (seek) {
        emit seekRequested(at);
    }
}

void WaveformOverview::ShowHover(QPoint pos) {
    if (axis_.duration <= 0) {
        hoverText_.clear();
        return;
    }
    hoverText_ = PreciseTimeText(TimeOfX(axis_, pos.x()));
    QToolTip::showText(mapToGlobal(pos), hoverText_, this, rect());
}

void WaveformOverview::leaveEvent(QEvent* event) {
    hoverText_.clear();
    QToolTip::hideText();
    QWidget::leaveEvent(event);
}

std::unique_ptr<QMenu> WaveformOverview::ContextMenuAt(QPoint pos) {
    auto menu = std::make_unique<QMenu>(this);
    const MediaTime at = TimeOfX(axis_, pos.x());
    const bool hasFile = axis_.duration > 0;
    QAction* play = menu->addAction(QStringLiteral("Play Marked Range"));
    play->setShortcut(QKeySequence(Qt::Key_P));
    play->setEnabled(hasFile);
    connect(play, &QAction::triggered, this, &WaveformOverview::playRangeRequested);
    menu->addSeparator();
    const QString time = PreciseTimeText(at);
    QAction* start = menu->addAction(QStringLiteral("Set Start Here (%1)").arg(time));
    start->setEnabled(hasFile);
    connect(start, &QAction::triggered, this, [this, at] { emit markMoved(false, at); });
    QAction* end = menu->addAction(QStringLiteral("Set End Here (%1)").arg(time));
    end->setEnabled(hasFile);
    connect(end, &QAction::triggered, this, [this, at] { emit markMoved(true, at); });
    return menu;
}

void WaveformOverview::contextMenuEvent(QContextMenuEvent* event) {
    const std::unique_ptr<QMenu> menu = ContextMenuAt(event->pos());
    menu->exec(event->globalPos());
}

// ---- the slider's axis

std::pair<int, int> SliderTravelIn(const QSlider& slider, const QWidget& overview) {
    QStyleOptionSlider option;
    option.initFrom(&slider);
    option.subControls = QStyle::SC_None;
    option.activeSubControls = QStyle::SC_None;
    option.orientation = slider.orientation();
    option.maximum = slider.maximum();
    option.minimum = slider.minimum();
    option.tickPosition = slider.tickPosition();
    option.tickInterval = slider.tickInterval();
    option.upsideDown = slider.invertedAppearance();
    option.direction = slider.layoutDirection();
    option.singleStep = slider.singleStep();
    option.pageStep = slider.pageStep();
    const auto centreAt = [&](int value) {
        option.sliderPosition = value;
        option.sliderValue = value;
        const QRect handle = slider.style()->subControlRect(QStyle::CC_Slider, &option,
                                                            QStyle::SC_SliderHandle, &slider);
        const QPoint inWindow = slider.mapTo(slider.window(), handle.center());
        return overview.mapFrom(overview.window(), inWindow).x();
    };
    return {centreAt(slider.minimum()), centreAt(slider.maximum())};
}

}  // namespace kestrova
