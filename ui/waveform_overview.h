// SPDX-License-Identifier: GPL-2.0-or-later
// The sound overview under the seek slider: the peak and RMS envelope of the open file's sound as
// its bins arrive, the playing position, the two marks with their precise times and the marked
// range between them. Its time axis is the slider handle's travel, so a time is at the same x on
// both. It asks its owner for seeks, marks, steps and the play of the range; it never changes the
// player or the marks itself.
#pragma once

#include <QString>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "convert/media_time.h"
#include "overview/envelope.h"
#include "ui/overview_rules.h"

class QMenu;
class QSlider;

namespace kestrova {

class WaveformOverview : public QWidget {
    Q_OBJECT

  public:
    explicit WaveformOverview(QWidget* parent = nullptr);
    ~WaveformOverview() override;

    // No file: nothing drawn, no note.
    void Clear();
    // A file of `duration` whose envelope is on its way.
    void Begin(MediaTime duration);
    // The envelope's shape, told before its first bins.
    void SetShape(const EnvelopeShape& shape);
    // The next bins from bin `first` on.
    void AddBins(std::int64_t first, const std::vector<EnvelopeBin>& bins);
    // The envelope cannot be had: `note` says so when no bins came.
    void ShowNoSound(const QString& note);
    // The envelope has ended: the waiting note goes.
    void EndEnvelope();

    // The time axis: 0 at x = left and the duration at x = right, in this widget's pixels.
    void SetAxisEnds(int left, int right);
    void SetPosition(MediaTime position);
    void SetMarks(MediaTime start, MediaTime end);

    const TimeAxis& Axis() const { return axis_; }
    const EnvelopeShape& Shape() const { return shape_; }
    bool HasShape() const { return shape_.rate != 0; }
    std::int64_t BinCount() const { return static_cast<std::int64_t>(bins_.size()); }
    // Whether the envelope of the file has ended, every bin in (or none to come).
    bool EnvelopeEnded() const { return ended_; }
    MediaTime Position() const { return position_; }
    MediaTime StartMark() const { return start_; }
    MediaTime EndMark() const { return end_; }
    // The note shown instead of the envelope; empty when there is none.
    const QString& Note() const { return note_; }
    // The time under the pointer as last shown, to the millisecond; empty off the widget.
    const QString& HoverText() const { return hoverText_; }
    // Where the sound is drawn: under the strip of the marks' times.
    QRect WaveRect() const;
    // Where the start's and the end's times are written, in that order from the left.
    std::pair<QRect, QRect> MarkTextBoxes() const;
    // The context menu for a click at `pos`: Play Marked Range, Set Start Here, Set End Here.
    std::unique_ptr<QMenu> ContextMenuAt(QPoint pos);

    // The notes.
    static QString NoSoundNote() { return QStringLiteral("No sound to show"); }
    static QString ReadingNote() { return QStringLiteral("Reading the sound\u2026"); }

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

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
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
    enum class Dragged { kNone, kStart, kEnd };

    void RebuildColumns();
    void AddToColumns(std::int64_t first, std::int64_t last);
    // The pixel columns bin `index` covers.
    std::pair<int, int> ColumnsOfBin(std::int64_t index) const;
    int WaveTop() const;
    void PaintWave(QPainter& painter, const QRect& dirty) const;
    void PaintMarks(QPainter& painter) const;
    void PaintFocus(QPainter& painter) const;
    // The mark within a few pixels of x, the nearer one when both are.
    Dragged MarkNear(int x) const;
    void ShowHover(QPoint pos);
    void UpdateAroundX(int x);

    TimeAxis axis_;
    EnvelopeShape shape_;
    std::vector<EnvelopeBin> bins_;
    std::vector<Column> columns_;  // one per pixel from axis_.left to axis_.right
    bool ended_ = false;
    float loudest_ = 0;  // the largest peak of the bins, as a share of full scale
    QString note_;
    QString hoverText_;
    MediaTime position_ = 0;
    MediaTime start_ = 0;
    MediaTime end_ = 0;
    Dragged dragged_ = Dragged::kNone;
    bool seekOnRelease_ = false;
};

// The travel of `slider`'s handle centre, from its minimum to its maximum, in `overview`'s
// pixels (both children of one window).
std::pair<int, int> SliderTravelIn(const QSlider& slider, const QWidget& overview);

}  // namespace kestrova
