// SPDX-License-Identifier: GPL-2.0-or-later
// The sound overview under the seek slider: the peak and RMS envelope of the open file's sound as
// its bins arrive, the playing position, the two marks with their precise times and the marked
// range between them, and a time ruler. Its time axis is the slider handle's travel, so at the
// whole file's view a time is at the same x on both. It zooms from the whole file down to single
// samples: below the bins' resolution the span in view is read on demand (SpanRunner) and drawn
// as extremes per pixel column, or as the samples themselves. It asks its owner for seeks, marks,
// steps and plays; it never changes the player or the marks itself.
#pragma once

#include <QString>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "convert/media_time.h"
#include "overview/envelope.h"
#include "ui/overview_rules.h"

class QLabel;
class QLineEdit;
class QMenu;
class QSlider;

namespace kestrova {

class SpanRunner;
struct SpanDetail;

class WaveformOverview : public QWidget {
    Q_OBJECT

  public:
    explicit WaveformOverview(QWidget* parent = nullptr);
    ~WaveformOverview() override;

    // No file: nothing drawn, no note.
    void Clear();
    // A file of `duration` whose envelope is on its way; the whole file in view.
    void Begin(MediaTime duration);
    // The file whose spans are read for close views; empty: none.
    void SetSource(const std::string& path);
    // The envelope's shape, told before its first bins.
    void SetShape(const EnvelopeShape& shape);
    // The next bins from bin `first` on.
    void AddBins(std::int64_t first, const std::vector<EnvelopeBin>& bins);
    // The envelope cannot be had: `note` says so when no bins came.
    void ShowNoSound(const QString& note);
    // The envelope has ended: the waiting note goes.
    void EndEnvelope();

    // The time axis: the view's start at x = left and its end at x = right, in this widget's
    // pixels.
    void SetAxisEnds(int left, int right);
    // Shows `from` to `to` (kept within the file, never closer than kMostPixelsPerSample pixels a
    // sample); the whole file for an empty range.
    void ShowSpan(MediaTime from, MediaTime to);
    void ShowWholeFile();
    // Zooms in (factor above 1) or out about `anchor`, which keeps its x.
    void ZoomAbout(double factor, MediaTime anchor);
    void SetPosition(MediaTime position);
    void SetMarks(MediaTime start, MediaTime end);

    const TimeAxis& Axis() const { return axis_; }
    const EnvelopeShape& Shape() const { return shape_; }
    bool HasShape() const { return shape_.rate != 0; }
    std::int64_t BinCount() const { return static_cast<std::int64_t>(bins_.size()); }
    // Whether the envelope of the file has ended, every bin in (or none to come).
    bool EnvelopeEnded() const { return ended_; }
    MediaTime Position() const { return position_; }
    // The marks as shown: the owner's, or while a mark is dragged, where it is dragged to.
    MediaTime StartMark() const { return ShownStart(); }
    MediaTime EndMark() const { return ShownEnd(); }
    // The note shown instead of the envelope; empty when there is none.
    const QString& Note() const { return note_; }
    // The time under the pointer as last shown, to the millisecond; empty off the widget.
    const QString& HoverText() const { return hoverText_; }
    // Where the sound is drawn: under the strip of the marks' times, over the ruler.
    QRect WaveRect() const;
    // The time ruler along the bottom, with the strip that shows the view's part of the file.
    QRect RulerRect() const;
    // The text shown in the middle: the note, or with no file the invitation to open one.
    QString ShownText() const;
    // Whether the view follows the playing position (until the user scrolls by hand).
    bool FollowsPosition() const { return following_; }
    // Whether the view is drawn from a span read on demand (not from the bins alone), and
    // whether one is being read.
    bool ShowsDetail() const;
    bool ReadingDetail() const;
    // The field in which a mark's time is typed; null while closed.
    QLineEdit* TimeField() const { return timeField_; }
    QLabel* TimeProblem() const { return timeProblem_; }
    // Opens the field for the start's (false) or the end's time.
    void EditMarkTime(bool end);
    // A double click on `startLabel` or `endLabel` (the window's mark labels) opens the field too.
    void EditMarkTimeOnDoubleClickOf(QWidget* startLabel, QWidget* endLabel);
    // Where the start's and the end's times are written, in that order from the left.
    std::pair<QRect, QRect> MarkTextBoxes() const;
    // The context menu for a click at `pos`: Play Marked Range, Set Start Here, Set End Here.
    std::unique_ptr<QMenu> ContextMenuAt(QPoint pos);

    // The notes.
    static QString NoSoundNote() { return QStringLiteral("No sound to show"); }
    static QString ReadingNote() { return QStringLiteral("Reading the sound\u2026"); }
    static QString EmptyText() { return tr("Open a media file or drop one here"); }

  signals:
    // A click at `target`: the owner seeks there when it may.
    void seekRequested(MediaTime target);
    // I or [ (start), O or ] (end): a mark at the player's position.
    void markAtPositionRequested(bool end);
    // A mark dragged to `at`, or set at the pointer from the menu (clamped to 0..duration).
    void markMoved(bool end, MediaTime at);
    // Left/Right (-1/+1): a step of one codec frame, or with Shift of one second.
    void stepRequested(int direction, bool wholeSecond);
    // P or the menu: play from the start mark to the end mark.
    void playRangeRequested();
    // Space: play when paused or stopped, pause when playing.
    void playPauseRequested();
    // Ctrl+Z or Ctrl+Shift+Z: both marks back to `start` and `end`.
    void marksRestored(MediaTime start, MediaTime end);
    // The part of the file in view has changed.
    void viewChanged();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    // The extremes and the mean square of the bins that fall in one pixel column.
    struct Column {
        float min = 0;
        float max = 0;
        double sumSquares = 0;
        std::int64_t count = 0;
    };
    enum class Dragged { kNone, kStart, kEnd, kRuler };

    void RebuildColumns();
    // Folds `count` items of `samplesPerItem` samples, the first at sample `firstSample`, into
    // the columns they cover in view.
    void FoldIntoColumns(const std::vector<EnvelopeBin>& items, std::int64_t firstSample,
                         std::int64_t samplesPerItem);
    // The pixel columns the samples from `first` to `last` cover, in view; empty past it.
    std::pair<int, int> ColumnsOfSamples(std::int64_t first, std::int64_t last) const;
    double SamplesPerPixel() const;
    SampleGrid Grid() const;
    // The view changed: columns again, the span in view asked for when the bins are too coarse.
    void SetView(const TimeAxis& view, bool byHand);
    void AskForDetail();
    void TakeDetail(const SpanDetail& detail);
    bool DetailCoversView() const;
    // Whether the span read last covers the view, fine enough or not.
    bool DetailSpansView() const;
    int WaveTop() const;
    int RulerHeight() const;
    void PaintWave(QPainter& painter, const QRect& dirty) const;
    void PaintSamples(QPainter& painter) const;
    void PaintRuler(QPainter& painter) const;
    void PaintMarks(QPainter& painter) const;
    void PaintMarkTimes(QPainter& painter) const;
    void PaintFocus(QPainter& painter) const;
    QColor MarkColour(bool end) const;
    // Undo (-1) or redo (+1) of the marks.
    void StepHistory(int direction);
    void CloseTimeField();
    void CommitTimeField();
    // Why `text` cannot be the start's (or the end's) time; empty when it can, with `at` set.
    QString TimeProblemOf(const QString& text, bool end, MediaTime& at) const;
    // Where a mark set at pixel `x` goes: the time there, or, while each sample is drawn, the
    // sample nearest to it.
    MediaTime MarkTimeAtX(int x) const;
    MediaTime ShownStart() const;
    MediaTime ShownEnd() const;
    // The mark within a few pixels of x, the nearer one when both are.
    Dragged MarkNear(int x) const;
    void ShowHover(QPoint pos);
    void UpdateAroundX(int x);

    TimeAxis axis_;
    EnvelopeShape shape_;
    std::vector<EnvelopeBin> bins_;
    std::vector<Column> columns_;  // one per pixel from axis_.left to axis_.right
    std::unique_ptr<SpanRunner> spans_;
    std::unique_ptr<SpanDetail> detail_;  // the last span read for a close view
    std::string source_;
    bool following_ = true;
    MarkHistory history_;
    bool restoring_ = false;  // while the owner applies an undo or a redo
    QLineEdit* timeField_ = nullptr;
    QLabel* timeProblem_ = nullptr;
    bool timeFieldEnd_ = false;
    QWidget* startLabel_ = nullptr;
    QWidget* endLabel_ = nullptr;
    bool ended_ = false;
    float loudest_ = 0;  // the largest peak of the bins, as a share of full scale
    QString note_;
    QString hoverText_;
    MediaTime position_ = 0;
    MediaTime start_ = 0;
    MediaTime end_ = 0;
    Dragged dragged_ = Dragged::kNone;  // held: a drag begins once past the drag distance
    bool dragging_ = false;
    QPoint pressedAt_;
    MediaTime dragAt_ = 0;  // the dragged mark's time while dragging
    TimeAxis viewAtPress_;  // the view when the ruler was pressed
    bool seekOnRelease_ = false;
};

// The travel of `slider`'s handle centre, from its minimum to its maximum, in `overview`'s
// pixels (both children of one window).
std::pair<int, int> SliderTravelIn(const QSlider& slider, const QWidget& overview);

}  // namespace kestrova
