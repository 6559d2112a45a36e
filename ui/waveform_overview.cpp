// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/waveform_overview.h"

#include <qdrawutil.h>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "convert/time_text.h"
#include "overview/span_reader.h"
#include "ui/span_runner.h"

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
// The last figure is the alpha: at 72 of 255 the base colour still shows through the shade, which
// is laid down before the wave.
const QColor kRangeShade(255, 196, 64, 72);
const QColor kStartColour(0, 120, 50);
const QColor kEndColour(190, 30, 30);
// On a dark base: the same hues, light enough to read.
const QColor kStartColourOnDark(90, 220, 130);
const QColor kEndColourOnDark(255, 120, 120);
// Zoom steps: a notch of the wheel, a key.
constexpr double kZoomStep = 1.5;
// A notch of the wheel scrolls this share of the view.
constexpr double kScrollShare = 0.1;
// The margin around the marked range when zooming to it, as a share of the range.
constexpr double kRangeMargin = 0.03;
constexpr int kThumbHeight = 3;

// Judged by the HSL lightness of the palette's base, so the mark colours follow a dark theme
// without a setting of their own.
bool IsDark(const QColor& colour) {
    return colour.lightnessF() < 0.5;
}

// The box is 4 pixels wider than its text, so centred text keeps about 2 pixels free on each side.
QRect TextBox(const QFontMetrics& metrics, const QString& text, int left, int top) {
    return {left, top, metrics.horizontalAdvance(text) + 4, metrics.height()};
}

// `box` moved sideways, as little as needed, to lie within `left`..`right`.
QRect KeptWithin(QRect box, int left, int right) {
    // The right edge is put in order first and the left edge last, so a box wider than the room
    // keeps its beginning in sight and overruns on the right. With room 2..97, a box at 90..109
    // moves to 78..97.
    if (box.right() > right) {
        box.moveRight(right);
    }
    if (box.left() < left) {
        box.moveLeft(left);
    }
    return box;
}

}  // namespace

WaveformOverview::WaveformOverview(QWidget* parent)
    : QWidget(parent), spans_(std::make_unique<SpanRunner>()) {
    // SpanRunner emits spanReady from Deliver, which runs on the thread of this widget, so
    // TakeDetail may change the columns without a lock.
    connect(spans_.get(), &SpanRunner::spanReady, this, &WaveformOverview::TakeDetail);
    setFocusPolicy(Qt::StrongFocus);
    // Moves arrive with no button down too, which ShowHover needs; mouseMoveEvent therefore has to
    // check dragged_ before it treats a move as a drag.
    setMouseTracking(true);
    // Qt no longer clears the background before painting, so paintEvent must cover every pixel of
    // the dirty rectangle; its first fillRect does that.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAccessibleName(tr("Sound overview"));
    //: Read by screen readers; the keys (I, [, O, ], P, Space, Z, 0) are the same in every
    //: language.
    setAccessibleDescription(
        tr("The sound of the open file with the playing position and the marked range. I or [ sets "
           "the start, O or ] the end, the arrows step a frame, Shift with an arrow a second, P "
           "plays the marked range, Space plays and pauses, Home and End go to the start and the "
           "end. Plus and minus zoom, Z zooms to the marked range, 0 shows the whole file. Ctrl+Z "
           "undoes a change of the marks, Ctrl+Shift+Z redoes it."));
}

WaveformOverview::~WaveformOverview() = default;

// ---- the envelope

void WaveformOverview::Clear() {
    // Begin(0) empties the axis and the empty source makes the reader let its file go. The note is
    // cleared last, and ShownText then falls back to EmptyText().
    Begin(0);
    SetSource({});
    note_.clear();
    update();
}

// Starts over for a file of this length: whole file in view, marks at both ends, position at zero.
// The shape is emptied before RebuildColumns, so the columns come out blank and loudest_ returns
// to 0. SetShape has to follow before AddBins takes anything or detail is asked for.
void WaveformOverview::Begin(MediaTime duration) {
    CloseTimeField();
    // A negative length counts as no file: painting, marks and keys that need one all test for a
    // duration above 0.
    axis_.duration = std::max<MediaTime>(duration, 0);
    axis_.from = 0;
    axis_.span = 0;
    shape_ = {};
    bins_.clear();
    detail_.reset();
    spans_->Cancel();
    ended_ = false;
    note_ = duration > 0 ? ReadingNote() : QString();
    position_ = 0;
    start_ = 0;
    end_ = axis_.duration;
    // The history restarts from the full range, so that undo cannot bring back marks that belong
    // to the file before.
    history_.Reset({start_, end_});
    following_ = true;
    dragged_ = Dragged::kNone;
    dragging_ = false;
    seekOnRelease_ = false;
    RebuildColumns();
    update();
    emit viewChanged();
}

// The span held belongs to the old file and is dropped before the reader changes over. SetShape
// asks for detail as well, so the two may come in either order: whichever completes what
// AskForDetail needs sends the request.
void WaveformOverview::SetSource(const std::string& path) {
    source_ = path;
    detail_.reset();
    spans_->SetFile(path);
    AskForDetail();
}

// The old bins go, since their place in the file depends on the samplesPerBin and start time being
// replaced.
void WaveformOverview::SetShape(const EnvelopeShape& shape) {
    shape_ = shape;
    bins_.clear();
    RebuildColumns();
    AskForDetail();
    update();
}

// Takes bins numbered from `first`, keeps them for later views and folds them into the columns on
// screen, so that the wave grows without a rebuild for each batch. Batches may arrive in any
// order. Bins that come before SetShape are ignored, as their place in time is not known yet.
void WaveformOverview::AddBins(std::int64_t first, const std::vector<EnvelopeBin>& bins) {
    if (!HasShape() || shape_.samplesPerBin <= 0 || first < 0 || bins.empty()) {
        return;
    }
    const auto end = static_cast<std::size_t>(first) + bins.size();
    // A batch may lie beyond the bins held so far: bins 4 and 5 arriving first make room for six,
    // and 0 to 3 hold default values until their own batch overwrites them.
    if (bins_.size() < end) {
        bins_.resize(end);
    }
    std::copy(bins.begin(), bins.end(), bins_.begin() + static_cast<std::ptrdiff_t>(first));
    if (!note_.isEmpty()) {
        note_.clear();
        update();
    }
    const float loudestBefore = loudest_;
    for (const EnvelopeBin& bin : bins) {
        loudest_ = std::max({loudest_, std::abs(bin.min), std::abs(bin.max)});
    }
    // The span read last already reaches over the view, so these bins are kept but not folded in:
    // that would mix coarse peaks into its fine columns. A louder peak still changes the scale and
    // needs a repaint.
    if (DetailSpansView()) {
        if (loudest_ != loudestBefore) {
            update();
        }
        return;
    }
    // Bins 4 and 5 of 512 samples each cover samples 2048 to 3071, the last one included.
    const std::int64_t firstSample = first * shape_.samplesPerBin;
    const std::int64_t lastSample =
        (first + static_cast<std::int64_t>(bins.size())) * shape_.samplesPerBin - 1;
    FoldIntoColumns(bins, firstSample, shape_.samplesPerBin);
    if (loudest_ != loudestBefore) {
        // The scale follows the loudest peak: everything drawn so far is redrawn.
        update();
        return;
    }
    const auto [x0, x1] = ColumnsOfSamples(firstSample, lastSample);
    // Bins outside the view give an empty range, with x1 below x0, and need no painting.
    if (x0 <= x1) {
        update(QRect(x0, 0, x1 - x0 + 1, height()));
    }
}

void WaveformOverview::ShowNoSound(const QString& note) {
    // Once some sound is drawn, a note that there is none would contradict it, so it is dropped.
    if (!bins_.empty()) {
        return;
    }
    note_ = note;
    update();
}

void WaveformOverview::EndEnvelope() {
    ended_ = true;
    // Removes just the note set by Begin. A note from ShowNoSound says something else and stays on
    // screen.
    if (note_ == ReadingNote()) {
        note_.clear();
        update();
    }
}

QString WaveformOverview::ShownText() const {
    if (!note_.isEmpty()) {
        return note_;
    }
    return axis_.duration <= 0 ? EmptyText() : QString();
}

// ---- the view

void WaveformOverview::SetAxisEnds(int left, int right) {
    if (axis_.left == left && axis_.right == right) {
        return;
    }
    axis_.left = left;
    axis_.right = right;
    RebuildColumns();
    AskForDetail();
    update();
}

// Zooming, scrolling and paging come through here, so that columns, detail request, repaint and
// viewChanged stay in step with the axis. `byHand` ends the following of the playing position. It
// is handled before the equality test, so a scroll against the end of the file ends the following
// too.
void WaveformOverview::SetView(const TimeAxis& view, bool byHand) {
    if (byHand) {
        following_ = false;
    }
    if (view == axis_) {
        return;
    }
    // The field sits beside its mark as the old view placed it, so it is closed rather than left
    // in a wrong place.
    CloseTimeField();
    axis_ = view;
    RebuildColumns();
    AskForDetail();
    update();
    emit viewChanged();
}

void WaveformOverview::ShowSpan(MediaTime from, MediaTime to) {
    if (to <= from) {
        ShowWholeFile();
        return;
    }
    // The axis' ends are both pixels of it, hence the + 1: 10 to 109 is 100 pixels. ShortestView
    // is worked out from that width and the sample rate and handed on as the limit of the zoom.
    SetView(Showing(axis_, from, to, ShortestView(axis_.right - axis_.left + 1, shape_.rate)),
            false);
}

void WaveformOverview::ShowWholeFile() {
    SetView(WholeFile(axis_), false);
}

void WaveformOverview::ZoomAbout(double factor, MediaTime anchor) {
    SetView(Zoomed(axis_, factor, anchor, ShortestView(axis_.right - axis_.left + 1, shape_.rate)),
            false);
}

SampleGrid WaveformOverview::Grid() const {
    return {shape_.rate, shape_.startTime};
}

// How many samples one pixel of the axis stands for: a view of 2 seconds at 48000 samples a second
// over 960 pixels gives 96000 / 960 = 100. It returns 0 while rate or width is missing, so a
// caller that divides by it must first know that both are there.
double WaveformOverview::SamplesPerPixel() const {
    const int pixels = axis_.right - axis_.left + 1;
    if (shape_.rate == 0 || pixels <= 0) {
        return 0;
    }
    return static_cast<double>(ViewSpan(axis_)) * shape_.rate / kUnitsPerSecond / pixels;
}

bool WaveformOverview::ShowsDetail() const {
    return DetailCoversView();
}

bool WaveformOverview::ReadingDetail() const {
    return spans_->Busy();
}

// Adds fineness to DetailSpansView's test of reach. At 100 samples a pixel, blocks of 25 will do
// and blocks of 200 will not. Below one sample a pixel the limit stays at 1, since no block is
// shorter than a sample.
bool WaveformOverview::DetailCoversView() const {
    // Fine enough for the view, and over all of it that the stream has.
    return DetailSpansView() &&
           static_cast<double>(detail_->samplesPerBlock) <= std::max(1.0, SamplesPerPixel());
}

// Tests reach only, so it also holds for a span that has become too coarse after zooming in. Such
// a span can stand in until the finer one arrives. For a view of the whole file it is false, and
// the bins are used.
bool WaveformOverview::DetailSpansView() const {
    if (!detail_ || shape_.rate == 0 || !IsZoomed(axis_)) {
        return false;
    }
    const SampleGrid grid = Grid();
    const std::int64_t first = SampleIndexAt(grid, ViewFrom(axis_));
    const std::int64_t last = SampleIndexAt(grid, ViewFrom(axis_) + ViewSpan(axis_));
    // One past the span's last sample: 10 blocks of 25 from sample 900 end at 1150. A span that
    // falls short of the view still counts when the stream ended there, as nothing more can be
    // read; otherwise the same request would go out again and again.
    const std::int64_t detailEnd =
        detail_->firstSample +
        static_cast<std::int64_t>(detail_->blocks.size()) * detail_->samplesPerBlock;
    return detail_->firstSample <= first && (detailEnd >= last || detail_->endOfStream);
}

// Decides after each change of view, source or shape whether samples must be read from the file.
// Where they need not be, it cancels, so that a request for a view no longer shown does not keep
// the worker busy.
void WaveformOverview::AskForDetail() {
    if (source_.empty() || shape_.rate == 0 || !IsZoomed(axis_)) {
        spans_->Cancel();
        return;
    }
    const double perPixel = SamplesPerPixel();
    // With bins of 512 samples, a view at 600 samples a pixel is drawn from the bins, while one at
    // 100 needs a read unless the span held is fine enough.
    if (perPixel >= static_cast<double>(shape_.samplesPerBin) || DetailCoversView()) {
        // The bins draw this view, or the span read last does.
        spans_->Cancel();
        return;
    }
    const SampleGrid grid = Grid();
    // Four blocks to a pixel: 100 samples a pixel gives blocks of 25. The same span then still
    // serves a closer view inside it, until a pixel stands for fewer than 25 samples. Close up the
    // quotient falls to 0 and is raised to 1.
    const std::int64_t perBlock =
        std::max<std::int64_t>(1, static_cast<std::int64_t>(perPixel / 4));
    // A little beyond the view on both sides, so that the columns at its edges are whole.
    const std::int64_t first =
        std::max<std::int64_t>(SampleIndexAt(grid, ViewFrom(axis_)) - 2 * perBlock - 1, 0) /
        perBlock * perBlock;
    // The start was rounded down to a whole block, so blocks keep the same borders as the view
    // scrolls. With blocks of 25 and a view from sample 1000, 1000 - 50 - 1 = 949 becomes 925.
    const std::int64_t last = SampleIndexAt(grid, ViewFrom(axis_) + ViewSpan(axis_)) + 2 * perBlock;
    spans_->Request(first, last - first + 1, perBlock);
}

void WaveformOverview::TakeDetail(const SpanDetail& detail) {
    // A copy of its own, since the signal's reference need not outlast this call.
    detail_ = std::make_unique<SpanDetail>(detail);
    RebuildColumns();
    update();
}

// Works out the columns afresh from the finest data held for the view: the span read last if it
// fits, otherwise the bins. It must run after each change of the axis, because PaintWave indexes
// columns_ by the distance from axis_.left and relies on there being one for each pixel.
void WaveformOverview::RebuildColumns() {
    columns_.assign(static_cast<std::size_t>(std::max(0, axis_.right - axis_.left + 1)), Column{});
    loudest_ = 0;
    // The loudest peak is taken over all the bins, not just those in view, so the height of the
    // wave does not jump while scrolling or zooming.
    for (const EnvelopeBin& bin : bins_) {
        loudest_ = std::max({loudest_, std::abs(bin.min), std::abs(bin.max)});
    }
    if (shape_.rate == 0) {
        return;
    }
    if (DetailCoversView() ||
        (DetailSpansView() && detail_->samplesPerBlock < shape_.samplesPerBin)) {
        // The span read last; while a finer one is read, it is still finer than the bins.
        FoldIntoColumns(detail_->blocks, detail_->firstSample, detail_->samplesPerBlock);
        return;
    }
    if (bins_.empty() || shape_.samplesPerBin <= 0) {
        return;
    }
    // Only the bins in view.
    const SampleGrid grid = Grid();
    // One bin more on each side covers rounding at the view's edges: with bins of 512, samples
    // 10000 to 20000 lie in bins 19 to 39, and 18 to 40 are folded. The clamp keeps both ends
    // among the bins that have arrived, even when the view lies beyond them.
    const std::int64_t firstBin = std::clamp<std::int64_t>(
        SampleIndexAt(grid, ViewFrom(axis_)) / shape_.samplesPerBin - 1, 0, BinCount() - 1);
    const std::int64_t lastBin = std::clamp<std::int64_t>(
        SampleIndexAt(grid, ViewFrom(axis_) + ViewSpan(axis_)) / shape_.samplesPerBin + 1, 0,
        BinCount() - 1);
    const std::vector<EnvelopeBin> inView(bins_.begin() + static_cast<std::ptrdiff_t>(firstBin),
                                          bins_.begin() + static_cast<std::ptrdiff_t>(lastBin) + 1);
    FoldIntoColumns(inView, firstBin * shape_.samplesPerBin, shape_.samplesPerBin);
}

// The pixels touched by samples `first` to `last`, both ends included and cut to the axis. When
// nothing is in view the second is one less than the first, so a loop from one to the other does
// not run.
std::pair<int, int> WaveformOverview::ColumnsOfSamples(std::int64_t first,
                                                       std::int64_t last) const {
    const MediaTime span = ViewSpan(axis_);
    if (span <= 0 || shape_.rate == 0 || axis_.right <= axis_.left) {
        return {axis_.left, axis_.left - 1};
    }
    // Each of the axis' pixels, its last one too, stands for an equal share of the view.
    const double unitsPerSample = static_cast<double>(kUnitsPerSecond) / shape_.rate;
    const double pixelsPerUnit =
        static_cast<double>(axis_.right - axis_.left + 1) / static_cast<double>(span);
    // Measured from the view's left edge, so it is negative for samples before the view. The
    // stream's own start time counts too: sample 0 need not lie at time 0.
    const double begin = static_cast<double>(shape_.startTime - ViewFrom(axis_)) +
                         static_cast<double>(first) * unitsPerSample;
    const double end = begin + static_cast<double>(last - first + 1) * unitsPerSample;
    // Items that end on a pixel's edge, give or take the rounding, stop short of it.
    constexpr double kEdge = 1e-6;
    // Take 100 pixels from 10 to 109 showing 1 second at 1000 samples a second. Samples 0 to 9
    // give 10.0 and 11.0, which is pixel 10 alone; samples 5 to 14 give 10.5 and 11.5, which is
    // pixels 10 and 11.
    const double x0 = axis_.left + begin * pixelsPerUnit;
    const double x1 = axis_.left + end * pixelsPerUnit;
    if (x1 <= axis_.left || x0 > axis_.right + 1) {
        return {axis_.left, axis_.left - 1};
    }
    const auto clampX = [this](double x) {
        return static_cast<int>(std::clamp(x, double(axis_.left), double(axis_.right)));
    };
    const int from = clampX(std::floor(x0 + kEdge));
    // An item narrower than a pixel still gets the one it begins in, so a short peak is not lost.
    return {from, std::max(from, clampX(std::ceil(x1 - kEdge) - 1))};
}

// Merges consecutive items of equal length into the columns, on top of what is there. One pixel
// may gather many items when zoomed out, and one item may fill many pixels when zoomed in;
// ColumnsOfSamples settles both cases.
void WaveformOverview::FoldIntoColumns(const std::vector<EnvelopeBin>& items,
                                       std::int64_t firstSample, std::int64_t samplesPerItem) {
    std::int64_t sample = firstSample;
    for (const EnvelopeBin& item : items) {
        const auto [x0, x1] = ColumnsOfSamples(sample, sample + samplesPerItem - 1);
        sample += samplesPerItem;
        for (int x = x0; x <= x1; ++x) {
            Column& column = columns_[static_cast<std::size_t>(x - axis_.left)];
            if (column.count == 0) {
                column.min = item.min;
                column.max = item.max;
            } else {
                column.min = std::min(column.min, item.min);
                column.max = std::max(column.max, item.max);
            }
            // Squares are summed because RMS values cannot be averaged directly: 0.3 and 0.4 give
            // the root of (0.09 + 0.16) / 2, about 0.354. PaintWave takes the root.
            column.sumSquares += static_cast<double>(item.rms) * item.rms;
            ++column.count;
        }
    }
}

// ---- position and marks

void WaveformOverview::UpdateAroundX(int x) {
    // Two pixels to either side of x, which leaves room for a line wider than one pixel.
    update(QRect(x - 2, 0, 5, height()));
}

// Moves the playing line and, while following, turns the view to keep it in sight. During playback
// just the strips around the old and new line and the row of times are repainted, and nothing at
// all while the line stays on its pixel.
void WaveformOverview::SetPosition(MediaTime position) {
    if (position == position_) {
        return;
    }
    const int before = XOfTime(axis_, position_);
    position_ = position;
    // The view does not page while the pointer holds a mark or the ruler, or the axis would shift
    // under the drag.
    if (following_ && dragged_ == Dragged::kNone) {
        const TimeAxis paged = PagedTo(axis_, position_);
        if (!(paged == axis_)) {
            SetView(paged, false);
            // SetView repaints the whole widget, so the strips below are not needed.
            return;
        }
    }
    const int after = XOfTime(axis_, position_);
    if (before != after) {
        // The mark times are written over the line: redrawn with it.
        update(QRect(0, 0, width(), WaveTop()));
        UpdateAroundX(before);
        UpdateAroundX(after);
    }
}

void WaveformOverview::SetMarks(MediaTime start, MediaTime end) {
    // Recorded before the test for equal marks, so the history hears of each pair set. Marks set
    // while StepHistory restores a pair are left out, since an undo would otherwise become a new
    // change.
    if (!restoring_) {
        history_.Changed({start, end});
    }
    if (start == start_ && end == end_) {
        return;
    }
    start_ = start;
    end_ = end;
    update();
}

MediaTime WaveformOverview::ShownStart() const {
    // While a mark is dragged its place is dragAt_, and start_ keeps the old value until SetMarks
    // is called. Painting goes through this and ShownEnd; the limits of a drag use start_ and
    // end_.
    return dragging_ && dragged_ == Dragged::kStart ? dragAt_ : start_;
}

MediaTime WaveformOverview::ShownEnd() const {
    return dragging_ && dragged_ == Dragged::kEnd ? dragAt_ : end_;
}

void WaveformOverview::StepHistory(int direction) {
    const std::optional<MarkPair> marks = direction < 0 ? history_.Undo() : history_.Redo();
    if (!marks) {
        return;
    }
    // The flag is up only during the emit, so a slot has to call SetMarks directly: through a
    // queued connection the call would come after it is lowered and be recorded as a new change.
    restoring_ = true;
    emit marksRestored(marks->start, marks->end);
    restoring_ = false;
}

// ---- painting

int WaveformOverview::WaveTop() const {
    return fontMetrics().height() + 2;
}

int WaveformOverview::RulerHeight() const {
    return fontMetrics().height() + 4 + kThumbHeight;
}

QRect WaveformOverview::WaveRect() const {
    // The wave ends on the row just above RulerRect's top and has the same left and right edges,
    // so a press falls in one or the other.
    return rect().adjusted(2, WaveTop(), -2, -2 - RulerHeight());
}

QRect WaveformOverview::RulerRect() const {
    return QRect(2, height() - 2 - RulerHeight(), width() - 4, RulerHeight());
}

QColor WaveformOverview::MarkColour(bool end) const {
    if (IsDark(palette().color(QPalette::Base))) {
        return end ? kEndColourOnDark : kStartColourOnDark;
    }
    return end ? kEndColour : kStartColour;
}

// Paints from back to front: base, range shade, sound, ruler, marks, playing line, mark times,
// then note and focus frame. The order matters where they overlap, as the shade would tint the
// sound and the playing line would cross the times. Without a file only the background, the note
// and the focus frame are drawn.
void WaveformOverview::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRect dirty = event->rect();
    painter.fillRect(dirty, isEnabled() ? palette().base() : palette().window());
    qDrawShadePanel(&painter, rect(), palette(), true, 1);
    if (axis_.duration > 0) {
        const MediaTime lo = std::min(ShownStart(), ShownEnd());
        const MediaTime hi = std::max(ShownStart(), ShownEnd());
        const QRect wave = WaveRect();
        // Tests the range against the view, not each mark: with the range from 10 to 60 seconds
        // and a view of 20 to 30, both marks are out of sight but the whole view is shaded.
        if (hi >= ViewFrom(axis_) && lo <= ViewFrom(axis_) + ViewSpan(axis_)) {
            const int x0 = XOfTime(axis_, lo);
            const int x1 = XOfTime(axis_, hi);
            painter.fillRect(QRect(x0, wave.top(), x1 - x0 + 1, wave.height()), kRangeShade);
        }
        if (DetailCoversView() && SamplesPerPixel() < 1.0) {
            PaintSamples(painter);
        } else {
            PaintWave(painter, dirty);
        }
        PaintRuler(painter);
        PaintMarks(painter);
        if (InView(axis_, position_)) {
            painter.setPen(palette().color(QPalette::Text));
            const int x = XOfTime(axis_, position_);
            painter.drawLine(x, 1, x, WaveRect().bottom());
        }
        PaintMarkTimes(painter);
    }
    const QString text = ShownText();
    if (!text.isEmpty()) {
        painter.setPen(palette().color(QPalette::PlaceholderText));
        painter.drawText(rect().adjusted(4, 0, -4, 0), Qt::AlignCenter | Qt::TextWordWrap, text);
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
    // Screen y grows downwards, so a positive level lies above the middle. A loudest peak of 0.5
    // doubles the levels; one of 0.002 is held to a factor of 100 and reaches a fifth of the
    // height. The clamp matters for detail, whose peaks are not counted in loudest_.
    const auto yOf = [&](double level) {
        return static_cast<int>(std::lround(middle - std::clamp(level * gain, -1.0, 1.0) * half));
    };
    // Limited to the axis as well as the dirty part, since columns_ has no entry for the pixels
    // outside the axis.
    const int from = std::max(dirty.left(), axis_.left);
    const int to = std::min(dirty.right(), axis_.right);
    // All peaks, then all RMS lines: two calls of the painter for the whole width.
    std::vector<QLine> peaks;
    std::vector<QLine> levels;
    peaks.reserve(static_cast<std::size_t>(std::max(0, to - from + 1)));
    levels.reserve(peaks.capacity());
    for (int x = from; x <= to; ++x) {
        const Column& column = columns_[static_cast<std::size_t>(x - axis_.left)];
        if (column.count == 0) {
            continue;
        }
        peaks.emplace_back(x, yOf(column.max), x, yOf(column.min));
        const double rms = std::sqrt(column.sumSquares / static_cast<double>(column.count));
        // The RMS line is kept within the peak line: for sound that lies to one side of zero, -rms
        // may be beyond the lowest peak. A line of no height is left out, so the peak colour
        // shows.
        const int rmsTop = std::max(yOf(rms), yOf(column.max));
        const int rmsBottom = std::min(yOf(-rms), yOf(column.min));
        if (rmsTop < rmsBottom) {
            levels.emplace_back(x, rmsTop, x, rmsBottom);
        }
    }
    painter.setPen(kPeakColour);
    painter.drawLines(peaks.data(), static_cast<int>(peaks.size()));
    painter.setPen(kRmsColour);
    painter.drawLines(levels.data(), static_cast<int>(levels.size()));
}

// More than a pixel a sample: each sample where it plays, joined by lines, the channels' extremes
// apart where they differ.
void WaveformOverview::PaintSamples(QPainter& painter) const {
    const QRect wave = WaveRect();
    const double middle = wave.top() + (wave.height() - 1) / 2.0;
    const double half = (wave.height() - 1) / 2.0;
    const double gain = 1.0 / std::max(static_cast<double>(loudest_), kQuietestFullHeight);
    const auto yOf = [&](double level) {
        return middle - std::clamp(level * gain, -1.0, 1.0) * half;
    };
    const SampleGrid grid = Grid();
    // Not a division by zero: paintEvent comes here only when DetailCoversView holds, which needs
    // a known rate and a zoomed view.
    const double pixelsPerSample = 1.0 / SamplesPerPixel();
    QPolygonF highs;
    QPolygonF lows;
    std::int64_t index = detail_->firstSample;
    for (const EnvelopeBin& sample : detail_->blocks) {
        const double x = ExactXOfTime(axis_, SampleTime(grid, index));
        ++index;
        // One sample beyond each edge is kept, so that the joining line runs on to the edge of the
        // view; the clip below cuts off what sticks out.
        if (x < axis_.left - pixelsPerSample || x > axis_.right + pixelsPerSample) {
            continue;
        }
        highs << QPointF(x, yOf(sample.max));
        lows << QPointF(x, yOf(sample.min));
    }
    painter.save();
    painter.setClipRect(QRect(axis_.left, wave.top(), axis_.right - axis_.left + 1, wave.height()));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(kRmsColour, 1));
    painter.drawPolyline(lows);
    painter.setPen(QPen(kPeakColour, 1.5));
    painter.drawPolyline(highs);
    // Dots are drawn only from 4 pixels a sample upwards, as dots 3 pixels across would run
    // together when closer.
    if (pixelsPerSample >= 4) {
        painter.setBrush(kPeakColour);
        for (const QPointF& point : highs) {
            painter.drawEllipse(point, 1.5, 1.5);
        }
    }
    painter.restore();
}

void WaveformOverview::PaintRuler(QPainter& painter) const {
    const QRect ruler = RulerRect();
    const QFontMetrics metrics = fontMetrics();
    const MediaTime from = ViewFrom(axis_);
    const MediaTime span = ViewSpan(axis_);
    // The widest label: 9:59:59 or 9:59, or the file's own length past ten hours.
    const MediaTime longest = axis_.duration >= 3600 * kUnitsPerSecond
                                  ? std::max(axis_.duration, 36000 * kUnitsPerSecond - 1)
                                  : 600 * kUnitsPerSecond - 1;
    // Measured on the longest label the file can need, not on those in view, so the spacing of the
    // ticks does not change while the view scrolls.
    const int labelWidth =
        metrics.horizontalAdvance(RulerText(longest, kUnitsPerSecond / 1000, axis_.duration));
    const RulerSteps steps = RulerStepsFor(span, axis_.right - axis_.left, labelWidth);
    painter.setPen(palette().color(QPalette::Text));
    painter.drawLine(axis_.left, ruler.top(), axis_.right, ruler.top());
    const MediaTime labelStep = steps.step * steps.labelEvery;
    // The division rounds down to a multiple of the step, so ticks stay at round times as the view
    // moves: from 7 seconds with steps of 2 it begins at 6, which is skipped as out of view, and
    // the first tick is at 8.
    for (MediaTime t = from / steps.step * steps.step; t <= from + span; t += steps.step) {
        if (t < from) {
            continue;
        }
        const int x = XOfTime(axis_, t);
        const bool labelled = t % labelStep == 0;
        painter.drawLine(x, ruler.top(), x, ruler.top() + (labelled ? 4 : 2));
        if (labelled) {
            const QString text = RulerText(t, labelStep, axis_.duration);
            QRect box(0, ruler.top() + 3, metrics.horizontalAdvance(text) + 2, metrics.height());
            box.moveLeft(x - box.width() / 2);
            // A label near an edge is pushed inwards and is then no longer centred on its tick.
            box = KeptWithin(box, 2, width() - 3);
            painter.drawText(box, Qt::AlignCenter, text);
        }
    }
    if (IsZoomed(axis_)) {
        // Which part of the file is in view, on the scale of the whole file (the slider's).
        const TimeAxis whole = WholeFile(axis_);
        const int x0 = XOfTime(whole, from);
        // At least three pixels wide: 5 seconds of a 10-hour file would be less than a tenth of a
        // pixel on an axis of 500, and could not be seen.
        const int x1 = std::max(x0 + 2, XOfTime(whole, from + span));
        const int y = ruler.bottom() - kThumbHeight + 1;
        painter.fillRect(QRect(axis_.left, y, axis_.right - axis_.left + 1, kThumbHeight),
                         palette().color(QPalette::Mid));
        painter.fillRect(QRect(x0, y, x1 - x0 + 1, kThumbHeight),
                         palette().color(QPalette::Highlight));
    }
}

// Places the two times for painting, for double clicks and for the typed field, so all three
// agree. Marks out of view still get a box, kept within the widget.
std::pair<QRect, QRect> WaveformOverview::MarkTextBoxes() const {
    const QFontMetrics metrics = fontMetrics();
    const MediaTime start = ShownStart();
    const MediaTime end = ShownEnd();
    const int xs = XOfTime(axis_, start);
    const int xe = XOfTime(axis_, end);
    // The times in the strip above the sound: the start's right of its line, the end's left of
    // its line; side by side about the range's middle when they would meet.
    const QString startText = PreciseTimeText(start);
    const QString endText = PreciseTimeText(end);
    QRect startBox = TextBox(metrics, startText, xs + kTextGap, 1);
    QRect endBox = TextBox(metrics, endText, 0, 1);
    endBox.moveRight(xe - kTextGap);
    const int left = 2;
    const int right = width() - 3;
    startBox = KeptWithin(startBox, left, right);
    endBox = KeptWithin(endBox, left, right);
    const int apart = metrics.horizontalAdvance(QLatin1Char(' ')) * 2;
    // With boxes 80 wide, a gap of 8 and marks at 100 and 150, the boxes would start at 103 and
    // end at 147 and so overlap. They are set as one block of 168 about x = 125, the start on the
    // left.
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
    const int bottom = WaveRect().bottom();
    // The end is drawn second, so its colour is the one seen where both marks fall on one pixel.
    for (const bool end : {false, true}) {
        const MediaTime mark = end ? ShownEnd() : ShownStart();
        if (!InView(axis_, mark)) {
            continue;
        }
        const int x = XOfTime(axis_, mark);
        painter.setPen(QPen(MarkColour(end), 2));
        painter.drawLine(x, 1, x, bottom);
    }
}

// Last, over the lines: each time on a box of the base colour, so that no line crosses it.
void WaveformOverview::PaintMarkTimes(QPainter& painter) const {
    const auto [startBox, endBox] = MarkTextBoxes();
    const QColor base =
        isEnabled() ? palette().color(QPalette::Base) : palette().color(QPalette::Window);
    for (const bool end : {false, true}) {
        const QRect& box = end ? endBox : startBox;
        painter.fillRect(box, base);
        painter.setPen(MarkColour(end));
        painter.drawText(box, Qt::AlignCenter, PreciseTimeText(end ? ShownEnd() : ShownStart()));
    }
}

void WaveformOverview::PaintFocus(QPainter& painter) const {
    if (!hasFocus()) {
        return;
    }
    QPen pen(palette().color(QPalette::Highlight), 2);
    pen.setJoinStyle(Qt::MiterJoin);
    // A pen 2 pixels wide straddles its path, so the frame is inset by one pixel to stay inside
    // the widget.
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
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const bool shift = modifiers.testFlag(Qt::ShiftModifier);
    const bool control = modifiers.testFlag(Qt::ControlModifier);
    const bool hasFile = axis_.duration > 0;
    // Tested ahead of the switch, where Z without Ctrl means zoom to the marked range.
    if (control && event->key() == Qt::Key_Z) {
        StepHistory(shift ? 1 : -1);
        event->accept();
        return;
    }
    if (control && event->key() == Qt::Key_Y) {
        StepHistory(1);
        event->accept();
        return;
    }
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
        case Qt::Key_Space:
            emit playPauseRequested();
            break;
        case Qt::Key_Home:
            if (hasFile) {
                following_ = true;
                emit seekRequested(0);
            }
            break;
        case Qt::Key_End:
            if (hasFile) {
                following_ = true;
                emit seekRequested(axis_.duration);
            }
            break;
        case Qt::Key_Plus:
        case Qt::Key_Equal:
            // Zooming by key is about the playing position, so following is taken up again even if
            // a scroll had ended it.
            following_ = true;
            ZoomAbout(kZoomStep, position_);
            break;
        case Qt::Key_Minus:
            following_ = true;
            ZoomAbout(1 / kZoomStep, position_);
            break;
        case Qt::Key_Z:
            following_ = true;
            ShowSpan(std::min(start_, end_), std::max(start_, end_));
            // With both marks at one time ShowSpan has shown the whole file, and there is no range
            // to widen. A range of 10 seconds gets 0.3 seconds on each side.
            if (IsZoomed(axis_)) {
                // A little room on both sides, so that both marks are seen.
                const MediaTime margin = static_cast<MediaTime>(
                    static_cast<double>(std::abs(end_ - start_)) * kRangeMargin);
                ShowSpan(std::min(start_, end_) - margin, std::max(start_, end_) + margin);
            }
            break;
        case Qt::Key_0:
            following_ = true;
            ShowWholeFile();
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

void WaveformOverview::wheelEvent(QWheelEvent* event) {
    if (axis_.duration <= 0) {
        QWidget::wheelEvent(event);
        return;
    }
    const QPoint angle = event->angleDelta();
    // A notch is 120 units and finer devices send less, so the value may be a fraction. Sideways
    // movement counts only when there is none up or down.
    const double notches = (angle.y() != 0 ? angle.y() : angle.x()) / 120.0;
    if (event->modifiers().testFlag(Qt::ControlModifier)) {
        const MediaTime anchor = TimeOfExactX(axis_, event->position().x());
        // Raising the step to the number of notches makes small movements add up to the same zoom:
        // two notches at once give 2.25, the same as 1.5 twice, and a notch back undoes one
        // forward.
        ZoomAbout(std::pow(kZoomStep, notches), anchor);
    } else {
        // Up or left: earlier.
        const auto by =
            static_cast<MediaTime>(-notches * kScrollShare * static_cast<double>(ViewSpan(axis_)));
        // One notch up in a view of 10 seconds moves it 1 second earlier. This counts as done by
        // hand, so playback no longer pulls the view along.
        SetView(Scrolled(axis_, by), true);
    }
    event->accept();
}

// ---- the typed time

void WaveformOverview::EditMarkTime(bool end) {
    if (axis_.duration <= 0) {
        return;
    }
    // Closes a field still open for either mark, so there is at most one and timeField_ does not
    // lose track of a widget.
    CloseTimeField();
    timeFieldEnd_ = end;
    timeField_ = new QLineEdit(this);
    timeField_->setObjectName(end ? QStringLiteral("endTimeField")
                                  : QStringLiteral("startTimeField"));
    timeField_->setAccessibleName(end ? tr("End time") : tr("Start time"));
    timeField_->setToolTip(
        tr("Seconds (90, 90.5, 1500ms) or [HH:]MM:SS[.fff]; Enter sets the "
           "mark, Esc leaves it"));
    timeField_->setText(PreciseTimeText(end ? end_ : start_));
    timeField_->selectAll();
    timeField_->installEventFilter(this);
    const auto boxes = MarkTextBoxes();
    QRect box = end ? boxes.second : boxes.first;
    // Sized for a long time rather than the present one, so there is room to type.
    const int fieldWidth = fontMetrics().horizontalAdvance(QStringLiteral("000:00:00.0000")) + 12;
    box.setWidth(fieldWidth);
    box.setHeight(timeField_->sizeHint().height());
    // The end's field keeps its right edge and grows to the left, as its time stands left of the
    // mark; the start's grows to the right.
    if (end) {
        box.moveRight((end ? boxes.second : boxes.first).right());
    }
    timeField_->setGeometry(KeptWithin(box, 2, width() - 3));
    timeField_->show();
    timeField_->setFocus();
}

// Removes the field and any message under it without setting a mark. It does nothing when neither
// is open, so callers need not check first.
void WaveformOverview::CloseTimeField() {
    if (timeProblem_) {
        timeProblem_->deleteLater();
        timeProblem_ = nullptr;
    }
    if (timeField_) {
        // Asked before hiding, which takes the focus away. The focus returns to the overview only
        // if the field had it, so a user who has clicked elsewhere is left there.
        const bool hadFocus = timeField_->hasFocus();
        timeField_->removeEventFilter(this);
        timeField_->hide();
        // Deleted later, not at once: this may run from the event filter, while Qt is still
        // delivering a key press to the field.
        timeField_->deleteLater();
        timeField_ = nullptr;
        if (hadFocus) {
            setFocus();
        }
    }
}

// Returns the message to show, or an empty text when the time is good. `at` is written only in
// that last case.
QString WaveformOverview::TimeProblemOf(const QString& text, bool end, MediaTime& at) const {
    const std::optional<MediaTime> t = ParseTimeText(text.toStdString());
    if (!t) {
        return tr("\u201c%1\u201d is not a time: use seconds (90, 90.5, 1500ms) or "
                  "[HH:]MM:SS[.fff].")
            .arg(text);
    }
    if (*t > axis_.duration) {
        return tr("%1 is after the end of the file (%2).")
            .arg(PreciseTimeText(*t), PreciseTimeText(axis_.duration));
    }
    const SampleGrid grid = Grid();
    // A time that the limit would have to shift is refused with a reason, not moved silently as in
    // a drag, since the user typed an exact value.
    if (!end && *t != StartMarkWithin(grid, *t, end_, axis_.duration)) {
        return tr("The start must be before the end (%1).").arg(PreciseTimeText(end_));
    }
    if (end && *t != EndMarkWithin(grid, *t, start_, axis_.duration)) {
        return tr("The end must be after the start (%1).").arg(PreciseTimeText(start_));
    }
    at = *t;
    return {};
}

void WaveformOverview::CommitTimeField() {
    if (!timeField_) {
        return;
    }
    MediaTime at = 0;
    const QString problem = TimeProblemOf(timeField_->text().trimmed(), timeFieldEnd_, at);
    if (!problem.isEmpty()) {
        // One label is made and reused, so repeated mistakes change its text instead of stacking
        // labels.
        if (!timeProblem_) {
            timeProblem_ = new QLabel(this);
            timeProblem_->setObjectName(QStringLiteral("timeProblem"));
            timeProblem_->setAutoFillBackground(true);
            timeProblem_->setWordWrap(true);
            timeProblem_->setFrameShape(QFrame::Box);
        }
        timeProblem_->setText(problem);
        const QRect field = timeField_->geometry();
        const int w = std::min(width() - 4, fontMetrics().horizontalAdvance(problem) + 12);
        // The height is asked for the width already chosen, since the text wraps when the widget
        // is narrower than the message.
        QRect box(field.left(), field.bottom() + 1, w, timeProblem_->heightForWidth(w));
        timeProblem_->setGeometry(KeptWithin(box, 2, width() - 3));
        timeProblem_->show();
        timeProblem_->raise();
        timeField_->setFocus();
        return;
    }
    // The field is gone before the signal goes out, so slots find the overview without an open
    // edit; what they need is copied first.
    const bool end = timeFieldEnd_;
    CloseTimeField();
    emit markMoved(end, at);
}

// Either label may be null and is then skipped.
void WaveformOverview::EditMarkTimeOnDoubleClickOf(QWidget* startLabel, QWidget* endLabel) {
    startLabel_ = startLabel;
    endLabel_ = endLabel;
    for (QWidget* label : {startLabel, endLabel}) {
        if (label) {
            label->installEventFilter(this);
        }
    }
}

bool WaveformOverview::eventFilter(QObject* watched, QEvent* event) {
    // The null check comes first because a label not given is null too, and comparing alone would
    // match it.
    if (event->type() == QEvent::MouseButtonDblClick && watched &&
        (watched == startLabel_ || watched == endLabel_)) {
        EditMarkTime(watched == endLabel_);
        return true;
    }
    if (watched == timeField_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
            case Qt::Key_Escape:
                CloseTimeField();
                // Taken here, so that Enter and Esc end the edit only and do not reach the field
                // or the window around it.
                return true;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                CommitTimeField();
                return true;
            default:
                break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void WaveformOverview::mouseDoubleClickEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    const auto [startBox, endBox] = MarkTextBoxes();
    if (axis_.duration > 0 && event->button() == Qt::LeftButton &&
        (startBox.contains(pos) || endBox.contains(pos))) {
        // Qt sends another release after a double click. With the drag state cleared, it neither
        // moves a mark nor seeks.
        dragged_ = Dragged::kNone;
        dragging_ = false;
        seekOnRelease_ = false;
        EditMarkTime(endBox.contains(pos));
        event->accept();
        return;
    }
    // QWidget's handler passes a double click on as a press, so away from the times the second
    // click of a quick pair still seeks.
    QWidget::mouseDoubleClickEvent(event);
}

// ---- the pointer

WaveformOverview::Dragged WaveformOverview::MarkNear(int x) const {
    if (axis_.duration <= 0) {
        return Dragged::kNone;
    }
    const bool startSeen = InView(axis_, start_);
    const bool endSeen = InView(axis_, end_);
    // A mark out of view counts as one pixel too far, so a press at the edge cannot take hold of a
    // mark that is not seen.
    const int toStart = startSeen ? std::abs(x - XOfTime(axis_, start_)) : kGrabDistance + 1;
    const int toEnd = endSeen ? std::abs(x - XOfTime(axis_, end_)) : kGrabDistance + 1;
    if (std::min(toStart, toEnd) > kGrabDistance) {
        return Dragged::kNone;
    }
    if (toStart == toEnd) {
        // Marks on one pixel: the one that can move that way.
        return x >= XOfTime(axis_, end_) ? Dragged::kEnd : Dragged::kStart;
    }
    return toStart < toEnd ? Dragged::kStart : Dragged::kEnd;
}

// Only notes what the press could become. mouseMoveEvent turns it into a drag once the pointer has
// gone far enough; otherwise mouseReleaseEvent seeks.
void WaveformOverview::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || axis_.duration <= 0) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPoint pos = event->position().toPoint();
    pressedAt_ = pos;
    dragging_ = false;
    if (RulerRect().contains(pos)) {
        // A drag on the ruler scrolls; a click on it seeks, as elsewhere.
        dragged_ = Dragged::kRuler;
        viewAtPress_ = axis_;
        seekOnRelease_ = true;
    } else {
        // A mark is only taken once the pointer has moved past the drag distance: a click seeks.
        dragged_ = MarkNear(pos.x());
        seekOnRelease_ = true;
    }
    event->accept();
}

void WaveformOverview::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    ShowHover(pos);
    if (dragged_ == Dragged::kNone) {
        return;
    }
    // The distance is tested only until the drag has begun, so the pointer may come back to where
    // it started without the mark stopping short.
    if (!dragging_ && (pos - pressedAt_).manhattanLength() < QApplication::startDragDistance()) {
        return;
    }
    dragging_ = true;
    seekOnRelease_ = false;
    if (dragged_ == Dragged::kRuler) {
        // Each move is measured from the view at the press, not from the last move, so rounding
        // does not add up. With 10 seconds over 500 pixels, a pull of 50 pixels to the left shows
        // the file 1 second later.
        const double unitsPerPixel = static_cast<double>(ViewSpan(viewAtPress_)) /
                                     std::max(1, viewAtPress_.right - viewAtPress_.left);
        const auto by = static_cast<MediaTime>((pressedAt_.x() - pos.x()) * unitsPerPixel);
        TimeAxis view = Scrolled(viewAtPress_, by);
        // The axis may have been given new ends since the press; the saved view would otherwise
        // bring the old ones back.
        view.left = axis_.left;
        view.right = axis_.right;
        SetView(view, true);
        return;
    }
    const MediaTime at = MarkTimeAtX(pos.x());
    const SampleGrid grid = Grid();
    // The other mark's settled place is the limit, so the two cannot be dragged past each other.
    dragAt_ = dragged_ == Dragged::kStart ? StartMarkWithin(grid, at, end_, axis_.duration)
                                          : EndMarkWithin(grid, at, start_, axis_.duration);
    update();
}

void WaveformOverview::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // The place of the press counts, so a click whose pointer slipped a little still seeks to
    // where it was aimed.
    const MediaTime at = TimeOfX(axis_, pressedAt_.x());
    // All three are cleared before any signal goes out: a slot that calls SetPosition or SetMarks
    // in answer must find no drag, or the view would not page and dragAt_ would hide the new mark.
    const Dragged dragged = std::exchange(dragged_, Dragged::kNone);
    const bool dragging = std::exchange(dragging_, false);
    const bool seek = std::exchange(seekOnRelease_, false);
    if (dragging && (dragged == Dragged::kStart || dragged == Dragged::kEnd)) {
        emit markMoved(dragged == Dragged::kEnd, dragAt_);
        // Repaints even if no slot set the mark, so that it returns from dragAt_ to its settled
        // place.
        update();
    } else if (seek) {
        following_ = true;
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

// Turns a pixel into a time for a mark. When a sample is wider than a pixel, the time snaps to a
// sample and is then cut to the file's length, which the nearest sample could exceed.
MediaTime WaveformOverview::MarkTimeAtX(int x) const {
    const MediaTime at = TimeOfX(axis_, x);
    if (shape_.rate != 0 && SamplesPerPixel() < 1.0) {
        // Each sample is drawn: a mark goes onto the one under the pointer.
        return ClampToDuration(NearestSampleTime(Grid(), at), axis_.duration);
    }
    return at;
}

// Builds the menu for a point without showing it. The widget is its parent, but the caller owns it
// and has to let it go before the widget is destroyed.
std::unique_ptr<QMenu> WaveformOverview::ContextMenuAt(QPoint pos) {
    auto menu = std::make_unique<QMenu>(this);
    // Fixed when the menu is made and captured by value, so the entries act on the time clicked
    // even if playback pages the view while the menu is open.
    const MediaTime at = MarkTimeAtX(pos.x());
    const bool hasFile = axis_.duration > 0;
    const auto add = [&](const QString& text, const QKeySequence& keys, bool enabled, auto&& slot) {
        QAction* action = menu->addAction(text);
        // The actions live no longer than the menu; at other times keyPressEvent handles the same
        // keys.
        action->setShortcut(keys);
        action->setEnabled(enabled);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    add(tr("Play Marked Range"), QKeySequence(Qt::Key_P), hasFile,
        [this] { emit playRangeRequested(); });
    menu->addSeparator();
    const QString time = PreciseTimeText(at);
    add(tr("Set Start Here (%1)").arg(time), {}, hasFile,
        [this, at] { emit markMoved(false, at); });
    add(tr("Set End Here (%1)").arg(time), {}, hasFile, [this, at] { emit markMoved(true, at); });
    add(tr("Set Start Time\u2026"), {}, hasFile, [this] { EditMarkTime(false); });
    add(tr("Set End Time\u2026"), {}, hasFile, [this] { EditMarkTime(true); });
    add(tr("Undo Mark Change"), QKeySequence(Qt::CTRL | Qt::Key_Z), history_.CanUndo(),
        [this] { StepHistory(-1); });
    add(tr("Redo Mark Change"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), history_.CanRedo(),
        [this] { StepHistory(1); });
    menu->addSeparator();
    const MediaTime shortest = ShortestView(axis_.right - axis_.left + 1, shape_.rate);
    add(tr("Zoom In"), QKeySequence(Qt::Key_Plus), hasFile && ViewSpan(axis_) > shortest,
        [this, at] { ZoomAbout(kZoomStep, at); });
    add(tr("Zoom Out"), QKeySequence(Qt::Key_Minus), hasFile && IsZoomed(axis_),
        [this, at] { ZoomAbout(1 / kZoomStep, at); });
    add(tr("Zoom to Marked Range"), QKeySequence(Qt::Key_Z), hasFile && start_ != end_, [this] {
        // Goes through the key's own code, so that the margin around the range and the return to
        // following are the same for both.
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Z, Qt::NoModifier);
        keyPressEvent(&key);
    });
    add(tr("Show Whole File"), QKeySequence(Qt::Key_0), hasFile && IsZoomed(axis_),
        [this] { ShowWholeFile(); });
    return menu;
}

void WaveformOverview::contextMenuEvent(QContextMenuEvent* event) {
    const std::unique_ptr<QMenu> menu = ContextMenuAt(event->pos());
    // Blocks until the menu closes, so the pointer above keeps it alive for long enough.
    menu->exec(event->globalPos());
}

// ---- the slider's axis

std::pair<int, int> SliderTravelIn(const QSlider& slider, const QWidget& overview) {
    // Filled in by hand because QSlider keeps its own initStyleOption protected. A property left
    // out here would let the computed handle differ from the one drawn.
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
        // Only the option is changed, so the slider itself does not move and sends no signal.
        option.sliderPosition = value;
        option.sliderValue = value;
        const QRect handle = slider.style()->subControlRect(QStyle::CC_Slider, &option,
                                                            QStyle::SC_SliderHandle, &slider);
        // Goes by way of the window, so the two widgets need not be parent and child but must be
        // in the same window.
        const QPoint inWindow = slider.mapTo(slider.window(), handle.center());
        return overview.mapFrom(overview.window(), inWindow).x();
    };
    return {centreAt(slider.minimum()), centreAt(slider.maximum())};
}

}  // namespace kestrova
