// SPDX-License-Identifier: GPL-2.0-or-later
// The sound overview: the widget with a synthetic envelope (what it draws where, its keys, its
// pointer), then in the main window with a real player (ao=null), the real envelope of generated
// files and real conversions compared with the ffmpeg tool's decode.
#include "ui/waveform_overview.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "convert/audio_stream.h"
#include "support/fixtures.h"
#include "support/opened_stream.h"
#include "support/wav_checks.h"
#include "ui/envelope_runner.h"
#include "ui/font_scaled_layout.h"
#include "ui/overview_rules.h"
#include "ui/resource.h"
#include "ui/seek_slider.h"
#include "ui/window_layouts.h"
#include "ui/window_rules.h"
#include "window_test_support.h"

namespace kestrova {
namespace {

// Times in the tests are written as a count times this, so 7300 * kMs is 7.3 s.
constexpr MediaTime kMs = kUnitsPerSecond / 1000;

// ---- the widget alone

// A tone where `loud` says so, silence elsewhere: bins of 10 ms at 44.1 kHz.
struct Synthetic {
    // 441 samples at 44100 a second make a bin of exactly 10 ms. ToneAndSilence and the tests that
    // turn a time into a bin index write that 10 ms out, so a change to either number here has to
    // be carried to them.
    EnvelopeShape shape{44100, 2, 441, 0, 2048};
    // In file order: bin i covers the time from i * 10 ms to (i + 1) * 10 ms.
    std::vector<EnvelopeBin> bins;
    MediaTime duration = 0;
};

// Asks `loud` once per bin, with the bin's index, and takes the duration from the count, so the
// bins fill the file exactly: 1000 bins are 10 s, and `i < 500` is a tone of 5 s.
Synthetic ToneAndSilence(int binCount, const std::function<bool(int)>& loud) {
    Synthetic s;
    s.duration = binCount * 10 * kMs;
    for (int i = 0; i < binCount; ++i) {
        // The first two values are the low and the high peak; the third is 0.7 times the peak, the
        // same ratio the test of the heights uses. A value-initialized bin is the silence.
        s.bins.push_back(loud(i) ? EnvelopeBin{-0.8f, 0.8f, 0.56f} : EnvelopeBin{});
    }
    return s;
}

// The pixels of column x, within the sound's rectangle, that differ from the column's top pixel
// there (the background, shaded or not).
int PaintedHeight(const QImage& image, const QRect& wave, int x) {
    // The column's own top pixel is the reference, so the shading of the marked range cancels out.
    // This needs a top row the sound does not reach: a column painted in one colour from top to
    // bottom, as a mark's line can be, would count as 0.
    const QRgb background = image.pixel(x, wave.top());
    int painted = 0;
    for (int y = wave.top(); y <= wave.bottom(); ++y) {
        // Counts painted pixels wherever they are in the column, not the distance between the
        // outermost two.
        painted += image.pixel(x, y) != background ? 1 : 0;
    }
    return painted;
}

// gtest builds a new fixture for each test, so the widget starts fresh every time, with no bins,
// marks or undo steps from the test before. No player or window is behind it: what the widget asks
// for is seen through its signals.
class OverviewWidgetTest : public testing::Test {
  protected:
    void SetUp() override {
        overview.resize(420, 80);
        // The axis is 400 pixels long and has 401 columns, both ends included. Many numbers below
        // rest on this: in a file of 10 s a pixel is 25 ms, or two and a half bins, and 5 s is at
        // x 210.
        overview.SetAxisEnds(10, 410);
    }
    // Hands over the envelope in the order a reader would: Begin with the duration, the shape, the
    // bins in rising order, then the end. With the default chunk 1000 bins come as 15 batches of
    // 64 and one of 40, so tests using it also cover drawing across batch borders.
    void Load(const Synthetic& s, std::size_t chunk = 64) {
        overview.Begin(s.duration);
        overview.SetShape(s.shape);
        for (std::size_t first = 0; first < s.bins.size(); first += chunk) {
            // The last batch is cut to what is left; without the min the end iterator would run
            // past the vector.
            const std::size_t end = std::min(s.bins.size(), first + chunk);
            // The index of the batch's first bin goes with it and places the batch in the file.
            overview.AddBins(static_cast<std::int64_t>(first),
                             {s.bins.begin() + static_cast<std::ptrdiff_t>(first),
                              s.bins.begin() + static_cast<std::ptrdiff_t>(end)});
        }
        overview.EndEnvelope();
    }
    // Whether each column of the axis shows sound (taller than a line), away from the lines of
    // the marks and the position.
    std::vector<int> Heights() {
        // grab() renders the widget without it being shown. The image's pixels are then addressed
        // with the widget's own coordinates, which agree at a device pixel ratio of 1.
        const QImage image = overview.grab().toImage();
        std::vector<int> heights;
        for (int x = overview.Axis().left; x <= overview.Axis().right; ++x) {
            // Entry i belongs to x = left + i, so callers subtract the axis's left end to look up
            // a column.
            heights.push_back(PaintedHeight(image, overview.WaveRect(), x));
        }
        return heights;
    }
    // The lines of the two marks and of the position would spoil a column's height, so columns up
    // to 2 pixels from one of them are left out of the comparison.
    bool NearLine(int x) const {
        for (MediaTime t : {overview.StartMark(), overview.EndMark(), overview.Position()}) {
            if (std::abs(x - XOfTime(overview.Axis(), t)) <= 2) {
                return true;
            }
        }
        return false;
    }

    WaveformOverview overview;
};

// Compares the drawn columns with the bins they stand for. A column is judged if it is away from
// the lines and the bins from one pixel before it to one pixel after it are all loud or all
// silent.
TEST_F(OverviewWidgetTest, SilenceIsDrawnWhereItIs) {
    struct Case {
        const char* name;
        int bins;
        std::function<bool(int)> loud;
    };
    // The last case turns the usual ratio round: 100 bins are 1 s, so a bin is 4 pixels wide and
    // each stretch of 20 bins covers 80 pixels. In the others several bins share a column.
    const Case cases[] = {
        {"tone then silence", 1000, [](int i) { return i < 500; }},
        {"silence then tone", 1000, [](int i) { return i >= 250; }},
        {"a gap in the middle", 800, [](int i) { return i < 300 || i >= 500; }},
        {"more columns than bins", 100, [](int i) { return i % 40 < 20; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Synthetic s = ToneAndSilence(c.bins, c.loud);
        Load(s);
        // Marks at a tenth and nine tenths put their lines at x 50 and 370 and leave columns
        // outside the marked range as well as inside it, so both backgrounds are covered.
        overview.SetMarks(s.duration / 10, s.duration * 9 / 10);
        const std::vector<int> heights = Heights();
        const int tall = overview.WaveRect().height() / 2;
        // The bin under a pixel. The right end's time is the duration itself, which would give bin
        // 1000 of 1000, so the index is held at the last one. The left neighbour of the first
        // column is off the axis and gives time 0.
        const auto binAt = [&](int x) {
            const MediaTime t = TimeOfX(overview.Axis(), x);
            return std::min(c.bins - 1, static_cast<int>(t / (10 * kMs)));
        };
        for (int x = overview.Axis().left; x <= overview.Axis().right; ++x) {
            const int firstBin = binAt(x - 1);
            const int lastBin = binAt(x + 1);
            bool mixed = false;
            for (int bin = firstBin; bin <= lastBin; ++bin) {
                // For a change at 5 s, which is x 210, column 210 spans bins 497 to 502 and is
                // skipped, while column 208 spans 492 to 497 and has to show the tone.
                mixed = mixed || c.loud(bin) != c.loud(firstBin);
            }
            if (NearLine(x) || mixed) {
                continue;  // a line, or a column beside a change
            }
            const int height = heights[static_cast<std::size_t>(x - overview.Axis().left)];
            if (c.loud(firstBin)) {
                EXPECT_GE(height, tall) << "tone at x " << x;
            } else {
                // Silence may still be drawn as a thin line, so up to 2 pixels pass.
                EXPECT_LE(height, 2) << "silence at x " << x;
            }
        }
    }
}

// The drawing is scaled by the file's loudest peak, with a limit on the scaling. The helper loads
// a new file for each peak and measures the one column in the middle, which stands for the whole
// since all the bins are alike.
TEST_F(OverviewWidgetTest, TheHeightFollowsTheLoudestPeakDownToFortyDecibels) {
    // The painted pixels of the middle column for a file whose every bin peaks at `peak`.
    const auto paintedAt = [this](float peak) {
        Synthetic s = ToneAndSilence(400, [](int) { return true; });
        for (EnvelopeBin& bin : s.bins) {
            bin = {-peak, peak, peak * 0.7f};
        }
        Load(s);
        // Sends both marks' lines to the left edge, away from the middle column that is measured.
        overview.SetMarks(0, 0);
        const int x = (overview.Axis().left + overview.Axis().right) / 2;
        return PaintedHeight(overview.grab().toImage(), overview.WaveRect(), x);
    };
    const int loud = paintedAt(0.8f);
    EXPECT_GE(loud, overview.WaveRect().height() / 2);
    // A quiet recording is drawn as tall as a loud one; near silence is raised 100 times at most.
    EXPECT_EQ(paintedAt(0.05f), loud);
    // 40 decibels are a factor of 100 in amplitude. A peak of 0.011 lies just above a hundredth,
    // so raising it 100 times is enough for full height; 0.001 gets no further than 0.1, about a
    // tenth of the height, which is under the quarter asked for below.
    EXPECT_EQ(paintedAt(0.011f), loud);
    EXPECT_LT(paintedAt(0.001f), loud / 4);
}

// Stops in the middle of the reading: 400 of 1000 bins have been added and EndEnvelope is not
// called. The note about reading has to go with the first bins, not at the end of the envelope.
TEST_F(OverviewWidgetTest, DrawsOnlyTheBinsThatHaveCome) {
    const Synthetic s = ToneAndSilence(1000, [](int) { return true; });
    overview.Begin(s.duration);
    EXPECT_EQ(overview.Note(), WaveformOverview::ReadingNote());
    overview.SetShape(s.shape);
    overview.AddBins(0, {s.bins.begin(), s.bins.begin() + 400});
    EXPECT_TRUE(overview.Note().isEmpty());
    overview.SetMarks(0, 0);
    overview.SetPosition(0);
    const std::vector<int> heights = Heights();
    const int tall = overview.WaveRect().height() / 2;
    // 400 bins of 10 ms reach to 4 s, which is x 170 here.
    const int reached = XOfTime(overview.Axis(), 4000 * kMs);
    // Starts 3 pixels in because the marks and the position all sit at time 0 and draw their lines
    // at the left edge.
    for (int x = overview.Axis().left + 3; x <= overview.Axis().right; ++x) {
        const int height = heights[static_cast<std::size_t>(x - overview.Axis().left)];
        if (x < reached - 1) {
            EXPECT_GE(height, tall) << x;
        } else if (x > reached + 1) {
            // Exactly 0, not the 2 pixels allowed for silence: a part that has not been read must
            // not look like a silent one. Columns 169 to 171, at the border, are not judged.
            EXPECT_EQ(height, 0) << x;
        }
    }
}

// The two marks' times never cover each other and stay within the overview, wherever the marks
// are.
TEST_F(OverviewWidgetTest, TheMarksTimesAreWrittenApartWithinTheOverview) {
    // 1500 s over 400 pixels are 3.75 s a pixel, so marks at 6 s and 12 s are about a pixel and a
    // half apart and marks a second apart may share one. Texts simply centred on such marks would
    // overlap. No bins are needed: the boxes depend on the marks and the duration.
    const MediaTime duration = 1500 * kUnitsPerSecond;
    overview.Begin(duration);
    const std::pair<MediaTime, MediaTime> marks[] = {
        {0, duration},
        {0, 0},
        {6 * kUnitsPerSecond, 12 * kUnitsPerSecond},
        {duration / 2, duration / 2 + kUnitsPerSecond},
        {duration, duration},
        {duration - 30 * kUnitsPerSecond, duration},
        {300 * kUnitsPerSecond, 900 * kUnitsPerSecond},
    };
    for (const auto& [start, end] : marks) {
        SCOPED_TRACE(start);
        overview.SetMarks(start, end);
        const auto [startBox, endBox] = overview.MarkTextBoxes();
        // QRect::right() is the last column inside the box, so a strict comparison means that no
        // column is shared; the check against the width below works the same way.
        EXPECT_LT(startBox.right(), endBox.left());
        EXPECT_GE(startBox.left(), 0);
        EXPECT_LT(endBox.right(), overview.width());
        EXPECT_LE(startBox.bottom(), overview.WaveRect().top());
        // The box must have room for the whole text; boxes kept apart by squeezing them would pass
        // the checks above and fail here.
        const int needed = overview.fontMetrics().horizontalAdvance(PreciseTimeText(start));
        EXPECT_GE(startBox.width(), needed);
    }
}

TEST_F(OverviewWidgetTest, AFileWithoutSoundShowsANoteAndNoSound) {
    overview.Begin(5 * kUnitsPerSecond);
    // The note has to survive EndEnvelope, since a file without sound still goes through the end
    // of its reading.
    overview.ShowNoSound(WaveformOverview::NoSoundNote());
    EXPECT_EQ(overview.Note(), QStringLiteral("No sound to show"));
    overview.EndEnvelope();
    EXPECT_EQ(overview.Note(), QStringLiteral("No sound to show"));
    // Bins that have come are kept: the note is only for an overview without any.
    Load(ToneAndSilence(100, [](int) { return true; }));
    // Load began a new file and brought bins, so this call must not cover a drawn sound with the
    // note.
    overview.ShowNoSound(WaveformOverview::NoSoundNote());
    EXPECT_TRUE(overview.Note().isEmpty());
    overview.Clear();
    EXPECT_TRUE(overview.Note().isEmpty());
    EXPECT_EQ(overview.BinCount(), 0);
}

// A whole hour's envelope, taken in and drawn, stays well within a frame of the event loop.
TEST_F(OverviewWidgetTest, AnHoursEnvelopeIsCheapToTakeInAndDraw) {
    Synthetic s;
    s.duration = 3600 * kUnitsPerSecond;
    // 3600 * 44100 / 8192 is 19379 in whole numbers; the 1 added rounds up, and 8192 bins of 19380
    // samples then cover all 158,760,000 samples of the hour.
    s.shape.samplesPerBin = 3600 * 44100 / 8192 + 1;
    for (int i = 0; i < 8192; ++i) {
        // The level climbs from 0 to 0.99 over 100 bins and starts again, so neighbouring columns
        // differ and the drawing has real work to do.
        const float level = static_cast<float>(i % 100) / 100.0f;
        s.bins.push_back({-level, level, level / 2});
    }
    overview.resize(1200, 80);
    overview.SetAxisEnds(10, 1190);
    // repaint() does nothing on a hidden widget, so without this the measured time would leave out
    // the painting.
    overview.show();
    QElapsedTimer clock;
    clock.start();
    qint64 worst = 0;
    overview.Begin(s.duration);
    overview.SetShape(s.shape);
    // 8192 is a multiple of 512, so the 16 batches come out even and `first + 512` stays within
    // the vector. Another bin count or batch size would need the end held back, as Load does.
    for (std::size_t first = 0; first < s.bins.size(); first += 512) {
        clock.restart();
        overview.AddBins(static_cast<std::int64_t>(first),
                         {s.bins.begin() + static_cast<std::ptrdiff_t>(first),
                          s.bins.begin() + static_cast<std::ptrdiff_t>(first + 512)});
        overview.repaint();
        // The slowest single batch counts, not the sum: what matters is how long the event loop is
        // held up at one time.
        worst = std::max(worst, clock.elapsed());
    }
    clock.restart();
    // Moving the ends of the axis changes which bins fall into each column, so this times a full
    // redraw instead of the part a batch adds.
    overview.SetAxisEnds(12, 1188);  // every column again
    overview.repaint();
    worst = std::max(worst, clock.elapsed());
    EXPECT_LT(worst, 50) << "ms for a batch of bins and its repaint";
    overview.hide();
}

// The overview asks by signal and does nothing to the marks or the position itself, so the test
// looks at the signals. An empty list in a case means that the signal must not come.
TEST_F(OverviewWidgetTest, KeysAskForMarksStepsAndThePlayOfTheRange) {
    Load(ToneAndSilence(100, [](int) { return true; }));
    QSignalSpy marks(&overview, &WaveformOverview::markAtPositionRequested);
    QSignalSpy steps(&overview, &WaveformOverview::stepRequested);
    QSignalSpy plays(&overview, &WaveformOverview::playRangeRequested);
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        // The argument says which mark is meant: false is the start, true the end.
        QList<QVariant> mark;  // markAtPositionRequested's arguments, or none
        // The direction, -1 or 1, then whether Shift asked for the long step.
        QList<QVariant> step;
        bool play;
    };
    const Case cases[] = {
        {Qt::Key_I, Qt::NoModifier, {false}, {}, false},
        {Qt::Key_BracketLeft, Qt::NoModifier, {false}, {}, false},
        {Qt::Key_O, Qt::NoModifier, {true}, {}, false},
        {Qt::Key_BracketRight, Qt::NoModifier, {true}, {}, false},
        {Qt::Key_Left, Qt::NoModifier, {}, {-1, false}, false},
        {Qt::Key_Right, Qt::NoModifier, {}, {1, false}, false},
        {Qt::Key_Left, Qt::ShiftModifier, {}, {-1, true}, false},
        {Qt::Key_Right, Qt::ShiftModifier, {}, {1, true}, false},
        {Qt::Key_P, Qt::NoModifier, {}, {}, true},
        {Qt::Key_Return, Qt::NoModifier, {}, {}, false},
        {Qt::Key_X, Qt::NoModifier, {}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QKeySequence(c.key | c.modifiers).toString().toStdString());
        QTest::keyClick(&overview, c.key, c.modifiers);
        // The spies are emptied by the end of each pass, so the counts here are those of this key
        // alone. ASSERT stops the test at the first wrong count, before a left-over signal could
        // be blamed on the next key.
        ASSERT_EQ(marks.size(), c.mark.isEmpty() ? 0 : 1);
        ASSERT_EQ(steps.size(), c.step.isEmpty() ? 0 : 1);
        ASSERT_EQ(plays.size(), c.play ? 1 : 0);
        if (!c.mark.isEmpty()) {
            EXPECT_EQ(marks.takeFirst(), c.mark);
        }
        if (!c.step.isEmpty()) {
            EXPECT_EQ(steps.takeFirst(), c.step);
        }
        plays.clear();
    }
}

// Works through whole drags, from press to release, and checks the mark twice: while the button is
// still down and in the signal after the release.
TEST_F(OverviewWidgetTest, ThePointerDragsMarksWithinTheFileSeeksAndTellsTheTime) {
    const Synthetic s = ToneAndSilence(1000, [](int) { return true; });  // 10 s
    Load(s);
    overview.show();
    QSignalSpy moved(&overview, &WaveformOverview::markMoved);
    QSignalSpy seeks(&overview, &WaveformOverview::seekRequested);
    const TimeAxis& axis = overview.Axis();
    const int y = overview.height() / 2;
    struct Case {
        const char* name;
        MediaTime start, end;  // the marks before
        MediaTime pressAt;     // where the button goes down
        // May lie outside the widget, as -40 and 500 do: a drag that has begun goes on past the
        // edges, and the time is held within the file.
        int releaseX;          // where it comes up
        bool movesEnd;
        MediaTime expected;
    };
    // The expected times follow from the axis: x 110 is 100 of 400 pixels, or 2.5 s. Where the
    // marks would meet or cross, the dragged one stops a sample short of the other: with the start
    // at 3 s, sample 132300, the end stops at 132301; with the end at 5 s, sample 220500, the
    // start stops at 220499.
    const Case cases[] = {
        {"start past the left", 2 * kUnitsPerSecond, 8 * kUnitsPerSecond, 2 * kUnitsPerSecond, -40,
         false, 0},
        {"end past the right", 2 * kUnitsPerSecond, 8 * kUnitsPerSecond, 8 * kUnitsPerSecond, 500,
         true, s.duration},
        {"start into the file", 0, s.duration, 0, 110, false, TimeOfX(axis, 110)},
        // The range keeps one sample: the end stops on the sample after the start's.
        {"end onto the start", 3 * kUnitsPerSecond, 9 * kUnitsPerSecond, 9 * kUnitsPerSecond,
         XOfTime(axis, 3 * kUnitsPerSecond), true,
         SampleTime({44100, 0}, SampleIndexAt({44100, 0}, 3 * kUnitsPerSecond) + 1)},
        {"end past the start", 3 * kUnitsPerSecond, 9 * kUnitsPerSecond, 9 * kUnitsPerSecond,
         XOfTime(axis, 1 * kUnitsPerSecond), true,
         SampleTime({44100, 0}, SampleIndexAt({44100, 0}, 3 * kUnitsPerSecond) + 1)},
        {"start past the end", 3 * kUnitsPerSecond, 5 * kUnitsPerSecond, 3 * kUnitsPerSecond,
         XOfTime(axis, 8 * kUnitsPerSecond), false,
         SampleTime({44100, 0}, SampleIndexAt({44100, 0}, 5 * kUnitsPerSecond) - 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        overview.SetMarks(c.start, c.end);
        const QPoint press(XOfTime(axis, c.pressAt), y);
        QTest::mousePress(&overview, Qt::LeftButton, Qt::NoModifier, press);
        // Two moves, as a hand would make them: the first already takes the pointer well past the
        // distance that tells a drag from a click, the second brings it to the target.
        QTest::mouseMove(&overview, QPoint((press.x() + c.releaseX) / 2, y));
        QTest::mouseMove(&overview, QPoint(c.releaseX, y));
        EXPECT_EQ(c.movesEnd ? overview.EndMark() : overview.StartMark(), c.expected)
            << "the mark follows the pointer";
        QTest::mouseRelease(&overview, Qt::LeftButton, Qt::NoModifier, QPoint(c.releaseX, y));
        // One signal for the whole drag, although the pointer moved twice.
        ASSERT_EQ(moved.size(), 1);
        EXPECT_EQ(moved.first()[0].toBool(), c.movesEnd);
        EXPECT_EQ(moved.first()[1].value<MediaTime>(), c.expected);
        // A drag that also asked for a seek would move the playing position whenever a mark is
        // set.
        EXPECT_EQ(seeks.size(), 0);
        moved.clear();
    }

    // Away from the marks a click asks for a seek, and the pointer's time is shown to the ms.
    overview.SetMarks(0, s.duration);
    // No button is down here. x 173 is 163 of 400 pixels into 10 s, which is 00:00:04.075; both
    // marks are at the file's ends, far from this x.
    QTest::mouseMove(&overview, QPoint(173, y));
    EXPECT_EQ(overview.HoverText(), PreciseTimeText(TimeOfX(axis, 173)));
    QTest::mouseClick(&overview, Qt::LeftButton, Qt::NoModifier, QPoint(173, y));
    ASSERT_EQ(seeks.size(), 1);
    EXPECT_EQ(seeks.first()[0].value<MediaTime>(), TimeOfX(axis, 173));
    EXPECT_EQ(moved.size(), 0);
    overview.hide();
}

TEST_F(OverviewWidgetTest, TheContextMenuPlaysTheRangeAndSetsMarksAtThePointer) {
    Load(ToneAndSilence(1000, [](int) { return true; }));
    QSignalSpy moved(&overview, &WaveformOverview::markMoved);
    QSignalSpy plays(&overview, &WaveformOverview::playRangeRequested);
    const std::unique_ptr<QMenu> menu = overview.ContextMenuAt(QPoint(250, 40));
    // x 250 is 6 s. The time is read before the entries are run, because the zoom entries among
    // them may change what the axis shows.
    const MediaTime at = TimeOfX(overview.Axis(), 250);
    QStringList texts;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator()) {
            continue;
        }
        texts << action->text();
        // Every entry is run in turn, so the counts below also show that the undo and zoom entries
        // do not ask for a play or move a mark.
        action->trigger();
    }
    EXPECT_EQ(texts,
              QStringList({"Play Marked Range", "Set Start Here (" + PreciseTimeText(at) + ")",
                           "Set End Here (" + PreciseTimeText(at) + ")", "Set Start Time\u2026",
                           "Set End Time\u2026", "Undo Mark Change", "Redo Mark Change", "Zoom In",
                           "Zoom Out", "Zoom to Marked Range", "Show Whole File"}));
    EXPECT_EQ(plays.size(), 1);
    ASSERT_EQ(moved.size(), 2);
    // Both requests carry the pointer's own time. Nothing is connected here that would set the
    // start mark before the end is asked for.
    EXPECT_EQ(moved[0], QList<QVariant>({false, QVariant::fromValue<MediaTime>(at)}));
    EXPECT_EQ(moved[1], QList<QVariant>({true, QVariant::fromValue<MediaTime>(at)}));
}

// Ctrl+wheel keeps the time under the pointer where it is; the keys keep the playing position
// where it is; the wheel, the ruler, Z and 0 move the view as they say.
TEST_F(OverviewWidgetTest, ZoomsAboutThePointerAndThePlayingPosition) {
    const Synthetic s = ToneAndSilence(1000, [](int i) { return i % 100 < 50; });  // 10 s
    Load(s);
    overview.show();
    const int y = overview.WaveRect().center().y();
    // Sends the event straight to the widget, so its effect can be read as soon as this returns.
    // 120 is Qt's unit for one notch of a common wheel; a positive count turns the wheel up.
    const auto wheel = [this](QPoint at, int notches, Qt::KeyboardModifiers modifiers) {
        QWheelEvent event(at, overview.mapToGlobal(at), QPoint(), QPoint(0, 120 * notches),
                          Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&overview, &event);
    };
    struct Case {
        const char* name;
        int x;  // where the pointer is
        int notches;
    };
    // The view is not reset between the cases, so the zoom builds up: 3, 5, 4 and then 8 notches
    // in. This tests the anchor in views that are already zoomed, not just from the whole file.
    const Case pointerCases[] = {
        {"in at a third", 143, 3},
        {"in again near the left", 30, 2},
        {"out near the right", 380, -1},
        {"in at the right edge", 410, 4},
    };
    for (const Case& c : pointerCases) {
        SCOPED_TRACE(c.name);
        // Must be read before the wheel turns, as the same x means another time afterwards.
        const MediaTime under = TimeOfX(overview.Axis(), c.x);
        const MediaTime spanBefore = ViewSpan(overview.Axis());
        wheel(QPoint(c.x, y), c.notches, Qt::ControlModifier);
        EXPECT_NEAR(ExactXOfTime(overview.Axis(), under), c.x, 1.0)
            << "the time under the pointer stays";
        // Each notch changes the scale by 1.5, so three notches in make the span 3.375 times
        // shorter, and one notch out gives a ratio of 0.667.
        EXPECT_NEAR(
            static_cast<double>(spanBefore) / static_cast<double>(ViewSpan(overview.Axis())),
            std::pow(1.5, c.notches), 0.01);
    }

    // The keys zoom about the playing position, wherever it is in view.
    overview.ShowWholeFile();
    // 7.3 s of 10 is x 302, well off the middle, so a zoom about the middle of the view would fail
    // here.
    const MediaTime position = 7300 * kMs;
    overview.SetPosition(position);
    const double xBefore = ExactXOfTime(overview.Axis(), position);
    // The equals key has to zoom in as plus does: three steps in and one out leave 1.5 * 1.5 =
    // 2.25, which is checked after the loop.
    for (Qt::Key key : {Qt::Key_Plus, Qt::Key_Equal, Qt::Key_Plus, Qt::Key_Minus}) {
        QTest::keyClick(&overview, key);
        EXPECT_NEAR(ExactXOfTime(overview.Axis(), position), xBefore, 1.0);
    }
    EXPECT_NEAR(static_cast<double>(s.duration) / static_cast<double>(ViewSpan(overview.Axis())),
                1.5 * 1.5, 0.01);
    EXPECT_TRUE(overview.FollowsPosition());

    // The wheel scrolls (up is earlier) and stops the following; a drag on the ruler scrolls.
    const MediaTime from = ViewFrom(overview.Axis());
    wheel(QPoint(200, y), -1, Qt::NoModifier);
    // A notch scrolls by a tenth of what is in view: about 0.44 s in this view of 4.44 s. Turning
    // down goes later.
    EXPECT_EQ(ViewFrom(overview.Axis()), from + ViewSpan(overview.Axis()) / 10);
    EXPECT_FALSE(overview.FollowsPosition());
    const MediaTime span = ViewSpan(overview.Axis());
    const MediaTime fromBefore = ViewFrom(overview.Axis());
    const int rulerY = overview.RulerRect().center().y();
    // The press is on the ruler, not on the sound, where it would seek or take hold of a mark.
    QTest::mousePress(&overview, Qt::LeftButton, Qt::NoModifier, QPoint(200, rulerY));
    QTest::mouseMove(&overview, QPoint(250, rulerY));
    QTest::mouseMove(&overview, QPoint(300, rulerY));
    QTest::mouseRelease(&overview, Qt::LeftButton, Qt::NoModifier, QPoint(300, rulerY));
    // 100 of the axis's 400 pixels are a quarter of the span; the tolerance is the time of one
    // pixel.
    EXPECT_NEAR(static_cast<double>(fromBefore - ViewFrom(overview.Axis())),
                100.0 * static_cast<double>(span) / 400.0, static_cast<double>(span) / 400.0)
        << "dragged 100 pixels right: the view moves 100 pixels earlier";
    EXPECT_EQ(ViewSpan(overview.Axis()), span);

    // Z: the marked range, with a little room; 0: the whole file.
    overview.SetMarks(2 * kUnitsPerSecond, 3 * kUnitsPerSecond);
    QTest::keyClick(&overview, Qt::Key_Z);
    // The room on each side must be there but stay under 100 ms for this range of one second.
    EXPECT_LT(ViewFrom(overview.Axis()), 2 * kUnitsPerSecond);
    EXPECT_GT(ViewFrom(overview.Axis()), 1900 * kMs);
    EXPECT_GT(ViewFrom(overview.Axis()) + ViewSpan(overview.Axis()), 3 * kUnitsPerSecond);
    EXPECT_LT(ViewFrom(overview.Axis()) + ViewSpan(overview.Axis()), 3100 * kMs);
    QTest::keyClick(&overview, Qt::Key_0);
    EXPECT_FALSE(IsZoomed(overview.Axis()));

    // Never closer than a few pixels a sample, never wider than the file.
    for (int i = 0; i < 40; ++i) {
        QTest::keyClick(&overview, Qt::Key_Plus);
    }
    // 401 is the number of columns from x 10 to 410. At the limit a sample is about 16 pixels
    // wide, so about 25 samples are in view.
    EXPECT_EQ(ViewSpan(overview.Axis()), ShortestView(401, 44100));
    for (int i = 0; i < 40; ++i) {
        QTest::keyClick(&overview, Qt::Key_Minus);
    }
    EXPECT_FALSE(IsZoomed(overview.Axis()));
    overview.hide();
}

// Zoomed in, the sound, the marks and the ruler are drawn for the part in view: silence where
// it is at every zoom the bins still draw.
TEST_F(OverviewWidgetTest, AZoomedViewDrawsThePartOfTheFileItShows) {
    const Synthetic s = ToneAndSilence(1000, [](int i) { return i < 500; });  // 5 s, then silence
    Load(s);
    overview.SetMarks(0, 0);
    overview.SetPosition(0);
    for (const auto& [from, to] :
         {std::pair{4000 * kMs, 6000 * kMs}, std::pair{4500 * kMs, 5500 * kMs},
          std::pair{0 * kMs, 9000 * kMs}}) {
        SCOPED_TRACE(from);
        overview.ShowSpan(from, to);
        const std::vector<int> heights = Heights();
        for (int x = overview.Axis().left + 3; x <= overview.Axis().right - 3; ++x) {
            const MediaTime t = TimeOfX(overview.Axis(), x);
            const int height = heights[static_cast<std::size_t>(x - overview.Axis().left)];
            // 50 ms on either side of the change are not judged. In the widest view, 9 s, a pixel
            // is 22.5 ms, so the margin is about two columns.
            if (t < 4950 * kMs) {
                EXPECT_GE(height, overview.WaveRect().height() / 2) << "tone at " << t;
            } else if (t > 5050 * kMs) {
                EXPECT_LE(height, 2) << "silence at " << t;
            }
        }
    }
    // A mark out of view is not drawn at the edge; the ruler names times in view.
    overview.SetMarks(1 * kUnitsPerSecond, 9 * kUnitsPerSecond);
    // Neither mark is in this view. XOfTime clamps a time out of view to the axis's ends, so a
    // mark drawn at that x without a check of the view would show up at the edge.
    overview.ShowSpan(4 * kUnitsPerSecond, 6 * kUnitsPerSecond);
    const QImage image = overview.grab().toImage();
    const QRect wave = overview.WaveRect();
    for (const int x : {overview.Axis().left, overview.Axis().right}) {
        const QColor colour = image.pixelColor(x, wave.top() + 1);
        // Strong red with little green is taken for the line of the end mark. One pixel just under
        // the top is enough, as a line would run through it.
        EXPECT_FALSE(colour.red() > 150 && colour.green() < 90) << "no end mark at " << x;
    }
    // This asks the rule for the steps, with the width of a typical label, and does not read the
    // picture: in a view of 2 s the labels may be at most 1 s apart, so more than one time has
    // room.
    const RulerSteps steps =
        RulerStepsFor(2 * kUnitsPerSecond, overview.Axis().right - overview.Axis().left,
                      overview.fontMetrics().horizontalAdvance("0:00.000"));
    EXPECT_LE(steps.step * steps.labelEvery, kUnitsPerSecond);
}

// A press on a mark that comes up within the drag distance is a click: it seeks and leaves the
// mark; past the distance it drags the mark.
TEST_F(OverviewWidgetTest, OnlyADragMovesAMarkAClickSeeks) {
    const Synthetic s = ToneAndSilence(1000, [](int) { return true; });
    Load(s);
    overview.show();
    QSignalSpy moved(&overview, &WaveformOverview::markMoved);
    QSignalSpy seeks(&overview, &WaveformOverview::seekRequested);
    const int y = overview.WaveRect().center().y();
    // Taken from Qt instead of written as a number, since the platform or the user's settings
    // decide it; the cases stay just under and just over it.
    const int distance = QApplication::startDragDistance();
    struct Case {
        const char* name;
        MediaTime mark;  // where the start mark is, pressed on
        int moveBy;      // pixels the pointer moves before the release
        bool drags;
    };
    const Case cases[] = {
        {"a click on the start at the file's start", 0, 0, false},
        {"a click on the start in the file", 3 * kUnitsPerSecond, 0, false},
        {"a shake within the drag distance", 3 * kUnitsPerSecond, distance - 1, false},
        {"a drag past it", 3 * kUnitsPerSecond, distance + 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        overview.SetMarks(c.mark, s.duration);
        const QPoint press(XOfTime(overview.Axis(), c.mark), y);
        const QPoint release = press + QPoint(c.moveBy, 0);
        QTest::mousePress(&overview, Qt::LeftButton, Qt::NoModifier, press);
        // In the cases that do not move, this sends a move to the same point, which must not start
        // a drag either.
        QTest::mouseMove(&overview, release);
        QTest::mouseRelease(&overview, Qt::LeftButton, Qt::NoModifier, release);
        if (c.drags) {
            ASSERT_EQ(moved.size(), 1);
            // The dragged mark ends at the pointer's time.
            EXPECT_EQ(moved.first()[1].value<MediaTime>(), TimeOfX(overview.Axis(), release.x()));
            EXPECT_EQ(seeks.size(), 0);
        } else {
            EXPECT_EQ(moved.size(), 0);
            ASSERT_EQ(seeks.size(), 1);
            // The seek goes to where the button went down: after a shake the release is some
            // pixels away, and its time is not used.
            EXPECT_EQ(seeks.first()[0].value<MediaTime>(), TimeOfX(overview.Axis(), press.x()));
            EXPECT_EQ(overview.StartMark(), c.mark);
        }
        moved.clear();
        seeks.clear();
    }
    overview.hide();
}

// Space, Home and End; Ctrl+Z and Ctrl+Shift+Z give back the marks as they were, step by step.
TEST_F(OverviewWidgetTest, KeysPlayGoToTheEndsAndUndoAndRedoTheMarks) {
    const Synthetic s = ToneAndSilence(1000, [](int) { return true; });
    Load(s);
    QSignalSpy plays(&overview, &WaveformOverview::playPauseRequested);
    QSignalSpy seeks(&overview, &WaveformOverview::seekRequested);
    QTest::keyClick(&overview, Qt::Key_Space);
    QTest::keyClick(&overview, Qt::Key_Home);
    QTest::keyClick(&overview, Qt::Key_End);
    EXPECT_EQ(plays.size(), 1);
    ASSERT_EQ(seeks.size(), 2);
    // Home and End ask for a seek; the widget has no player to move, so what they do can be seen
    // in the signal alone.
    EXPECT_EQ(seeks[0][0].value<MediaTime>(), 0);
    EXPECT_EQ(seeks[1][0].value<MediaTime>(), s.duration);

    // The owner applies what the overview asks, as the window does.
    QObject::connect(&overview, &WaveformOverview::marksRestored, &overview,
                     [this](MediaTime start, MediaTime end) { overview.SetMarks(start, end); });
    // The first pair is the state Load leaves, with the whole file marked; it is not set by the
    // loop but must be what the last undo gives back.
    const std::vector<MarkPair> changes = {{0, s.duration},
                                           {2 * kUnitsPerSecond, s.duration},
                                           {2 * kUnitsPerSecond, 7 * kUnitsPerSecond},
                                           {3 * kUnitsPerSecond, 7 * kUnitsPerSecond}};
    for (std::size_t i = 1; i < changes.size(); ++i) {
        // A change made through SetMarks is one undo step, so these three calls make three. Giving
        // a restored pair back through SetMarks, as the connection above does, must not count as a
        // new change, or the redo would be lost.
        overview.SetMarks(changes[i].start, changes[i].end);
    }
    const auto marks = [this] { return MarkPair{overview.StartMark(), overview.EndMark()}; };
    // The test and the decrement in one let an unsigned index run down to 0 without wrapping: the
    // body sees 2, 1 and 0.
    for (std::size_t i = changes.size() - 1; i-- > 0;) {
        QTest::keyClick(&overview, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(marks(), changes[i]) << "undo to step " << i;
    }
    // One undo too many must leave the marks alone instead of running off the history.
    QTest::keyClick(&overview, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(marks(), changes[0]) << "nothing more to undo";
    for (std::size_t i = 1; i < changes.size(); ++i) {
        QTest::keyClick(&overview, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(marks(), changes[i]) << "redo to step " << i;
    }
    // A new change after an undo drops what could be redone.
    QTest::keyClick(&overview, Qt::Key_Z, Qt::ControlModifier);
    // The undo just before went back to the third pair, and the new change branches off from
    // there. The redo that follows must therefore do nothing, and the next undo must return to
    // that third pair, not to the one dropped.
    overview.SetMarks(kUnitsPerSecond, 7 * kUnitsPerSecond);
    QTest::keyClick(&overview, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(marks(), (MarkPair{kUnitsPerSecond, 7 * kUnitsPerSecond}));
    QTest::keyClick(&overview, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(marks(), changes[2]);
}

// A double click on a mark's time opens a field that takes the tool's times; a wrong one is
// refused with the reason and the field stays open; Esc leaves it.
TEST_F(OverviewWidgetTest, AMarksTimeCanBeTyped) {
    const Synthetic s = ToneAndSilence(1000, [](int) { return true; });  // 10 s
    Load(s);
    overview.SetMarks(kUnitsPerSecond, 8 * kUnitsPerSecond);
    overview.show();
    QSignalSpy moved(&overview, &WaveformOverview::markMoved);
    struct Case {
        const char* text;
        bool end;
        // Compared as a part of the message, so the wording around it may change.
        const char* reason;  // a part of the refusal; null when taken
        MediaTime taken;
    };
    // The order matters, as accepted times carry over. The marks begin at 1 s and 8 s: "9" is
    // refused for lying past the end mark, "2.5" moves the start, and "00:00:01.25" is then
    // refused as an end before 2.5 s although it lies after the first start. The accepted ones
    // also cover three ways to write a time.
    const Case cases[] = {
        {"soon", false, "is not a time", 0},
        {"00:00:20", false, "after the end of the file", 0},
        {"9", false, "before the end", 0},
        {"-2", false, "is not a time", 0},
        {"2.5", false, nullptr, 2500 * kMs},
        {"00:00:01.25", true, "after the start", 0},
        {"0:07.125", true, nullptr, 7125 * kMs},
        {"1500ms", false, nullptr, 1500 * kMs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Asked for again in each pass: the texts move with their marks, so a box from an earlier
        // pass could miss.
        const auto boxes = overview.MarkTextBoxes();
        const QRect box = c.end ? boxes.second : boxes.first;
        if (!overview.TimeField()) {
            QTest::mouseDClick(&overview, Qt::LeftButton, Qt::NoModifier, box.center());
        }
        QLineEdit* field = overview.TimeField();
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->objectName(), c.end ? "endTimeField" : "startTimeField");
        // The field opens with the mark's present time in it; without selecting that first the
        // typed text would be added to it.
        field->selectAll();
        QTest::keyClicks(field, c.text);
        QTest::keyClick(field, Qt::Key_Return);
        if (c.reason) {
            ASSERT_NE(overview.TimeField(), nullptr) << "the field stays open";
            ASSERT_NE(overview.TimeProblem(), nullptr);
            EXPECT_TRUE(overview.TimeProblem()->isVisible());
            EXPECT_TRUE(overview.TimeProblem()->text().contains(c.reason))
                << overview.TimeProblem()->text().toStdString();
            // A refused time must not reach the owner at all.
            EXPECT_EQ(moved.size(), 0);
            QTest::keyClick(field, Qt::Key_Escape);
            EXPECT_EQ(overview.TimeField(), nullptr) << "Esc leaves the field";
        } else {
            EXPECT_EQ(overview.TimeField(), nullptr);
            ASSERT_EQ(moved.size(), 1);
            EXPECT_EQ(moved.first()[0].toBool(), c.end);
            EXPECT_EQ(moved.first()[1].value<MediaTime>(), c.taken);
            // Does the owner's part by applying the time that was asked for; the cases after this
            // one are judged against the marks as they then are.
            overview.SetMarks(c.end ? overview.StartMark() : c.taken,
                              c.end ? c.taken : overview.EndMark());
            moved.clear();
        }
    }
    // The menu opens the same field.
    const std::unique_ptr<QMenu> menu = overview.ContextMenuAt(QPoint(100, 40));
    for (QAction* action : menu->actions()) {
        if (action->text() == QStringLiteral("Set End Time\u2026")) {
            action->trigger();
        }
    }
    ASSERT_NE(overview.TimeField(), nullptr);
    EXPECT_EQ(overview.TimeField()->objectName(), "endTimeField");
    // The field starts with the mark as it is, here 7.125 s from the cases above, so the user can
    // correct it instead of typing all of it.
    EXPECT_EQ(overview.TimeField()->text(), PreciseTimeText(overview.EndMark()));
    overview.hide();
}

// With no file the overview invites one; on a dark base the marks' times are readable, and the
// position line never crosses them.
TEST_F(OverviewWidgetTest, TextsAreThereAndReadableInADarkPalette) {
    overview.Clear();
    // The invitation is text shown in place of a sound but is not a note; the note stays empty,
    // and so tests that wait for an empty note are not held up by it.
    EXPECT_EQ(overview.ShownText(), QStringLiteral("Open a media file or drop one here"));
    EXPECT_TRUE(overview.Note().isEmpty());

    // The WCAG contrast of two colours.
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
               0.0722 * channel(c.blueF());
    };
    // The lighter over the darker, whichever way the two are passed: 1 for equal colours, 1.05 /
    // 0.05 = 21 for black on white.
    const auto contrast = [&](const QColor& a, const QColor& b) {
        const double la = luminance(a);
        const double lb = luminance(b);
        return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
    };
    QPalette dark;
    dark.setColor(QPalette::Base, QColor(30, 30, 30));
    dark.setColor(QPalette::Window, QColor(45, 45, 45));
    dark.setColor(QPalette::Text, QColor(230, 230, 230));
    QPalette light;
    light.setColor(QPalette::Base, Qt::white);
    light.setColor(QPalette::Text, Qt::black);
    // The light palette is the check on the other side: a colour chosen to be readable on the dark
    // base alone would fail here.
    for (const QPalette& palette : {dark, light}) {
        overview.setPalette(palette);
        const Synthetic s = ToneAndSilence(1000, [](int) { return false; });
        Load(s);
        overview.SetMarks(2 * kUnitsPerSecond, 6 * kUnitsPerSecond);
        const QRect endBox = overview.MarkTextBoxes().second;
        // The position line right through the end's time.
        overview.SetPosition(TimeOfX(overview.Axis(), endBox.center().x()));
        const QImage image = overview.grab().toImage();
        const QColor base = palette.color(QPalette::Base);
        for (const QRect& box : {overview.MarkTextBoxes().first, endBox}) {
            // 1 is the contrast of the base with itself, so a box without any text keeps it and
            // fails below.
            double best = 1;
            bool lineSeen = false;
            for (int y = box.top(); y <= box.bottom(); ++y) {
                for (int x = box.left(); x <= box.right(); ++x) {
                    const QColor pixel = image.pixelColor(x, y);
                    // The edges of letters are blended with the base, so most pixels say little;
                    // the best one shows the colour the strokes are drawn in. 4.5 is the usual
                    // WCAG minimum for normal text.
                    best = std::max(best, contrast(pixel, base));
                    // The position line is recognized by the palette's exact text colour. For this
                    // test to tell the two apart, the times themselves must be drawn in another
                    // colour.
                    lineSeen = lineSeen || pixel == palette.color(QPalette::Text);
                }
            }
            EXPECT_GE(best, 4.5) << "the time stands out from the base";
            EXPECT_FALSE(lineSeen) << "no line over the time";
        }
    }
}

// The overview's time axis is the slider handle's travel: the handle's centre at a value and
// the overview's x of that share of the duration are one pixel, at several fonts.
TEST(OverviewLayoutTest, TheOverviewIsUnderTheSliderAndSharesItsAxis) {
    // The font decides the layout's units and so the widths, so the shared axis is checked at
    // three sizes.
    for (int points : {8, 10, 14}) {
        SCOPED_TRACE(points);
        QWidget window;
        QFont font(QStringLiteral("DejaVu Sans"), points);
        window.setFont(font);
        const MainWindowControls controls = MakeMainWindowControls(window);
        const LayoutUnits units = MainWindowUnits(controls, font, *window.style());
        LayOutMainWindow(window, controls, units);
        window.resize(MainWindowFirstSize(units));
        // The window is not shown, so the layout has to be applied by hand before the positions
        // and sizes below mean anything.
        window.layout()->activate();
        auto* slider = window.findChild<SeekSlider*>("position");
        auto* overview = window.findChild<WaveformOverview*>("overview");
        ASSERT_NE(slider, nullptr);
        ASSERT_NE(overview, nullptr);
        EXPECT_EQ(overview->x(), slider->x());
        EXPECT_EQ(overview->width(), slider->width());
        EXPECT_GE(overview->y(), slider->geometry().bottom());
        EXPECT_EQ(overview->focusPolicy(), Qt::StrongFocus);
        EXPECT_EQ(slider->nextInFocusChain(), overview) << "in tab order after the slider";
        EXPECT_FALSE(overview->accessibleName().isEmpty());
        EXPECT_FALSE(overview->accessibleDescription().isEmpty());

        slider->setRange(0, kSliderSteps);
        // The ends of the way the handle's centre can go, in the overview's coordinates. They lie
        // inside the slider's own edges, as the centre cannot come closer to an edge than half a
        // handle.
        const auto [left, right] = SliderTravelIn(*slider, *overview);
        overview->SetAxisEnds(left, right);
        // With 600 s a slider value v stands for v seconds, which the loop below relies on; that
        // needs kSliderSteps to be 600.
        overview->Begin(600 * kUnitsPerSecond);
        // The style is asked where the handle would be for a value, without moving the slider.
        // initFrom copies the general state such as the rectangle and the font but not the range,
        // so that is filled in here.
        QStyleOptionSlider option;
        option.initFrom(slider);
        option.orientation = Qt::Horizontal;
        option.minimum = 0;
        option.maximum = kSliderSteps;
        for (int value : {0, 1, 150, 300, 599, 600}) {
            option.sliderPosition = value;
            option.sliderValue = value;
            const QRect handle = slider->style()->subControlRect(QStyle::CC_Slider, &option,
                                                                 QStyle::SC_SliderHandle, slider);
            // Both points are taken to the window's coordinates, since the slider and the overview
            // each count from their own corner.
            const int handleX = slider->mapTo(&window, handle.center()).x();
            const int overviewX =
                overview
                    ->mapTo(&window, QPoint(XOfTime(overview->Axis(), value * kUnitsPerSecond), 0))
                    .x();
            EXPECT_NEAR(overviewX, handleX, 1) << "value " << value;
        }
    }
}

// ---- in the main window

// A tone, then as long a silence.
std::string ToneThenSilence() {
    // 3 s of a 440 Hz tone and 3 s of silence, encoded as WMA. The concat filter needs inputs of
    // the same layout, which is why the tone is turned into stereo first, and the volume filter
    // raises the tone well above the drawing's thin line.
    return test::Fixture("tone-then-silence.wma",
                         "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=3 "
                         "-f lavfi -i anullsrc=r=44100:cl=stereo:d=3 "
                         "-filter_complex '[0:a]volume=6,aformat=channel_layouts=stereo[t];"
                         "[t][1:a]concat=n=2:v=0:a=1' -c:a wmav2 -b:a 128k");
}

// The members are public because the cases of the conversion test are lambdas that get an
// OverviewWindowTest& and work through it; protected members could not be reached that way from
// the classes TEST_F derives.
class OverviewWindowTest : public test::WindowTest {
  public:
    void SetUp() override {
        WindowTest::SetUp();
        media_ = test::WmaFixture(2, 44100, 2, 20.0);
    }
    void TearDown() override {
        // The window has to go before the base class clears away what it set up for it.
        window_.reset();
        WindowTest::TearDown();
    }

    // A window with `media` open and its envelope in, the overview focused.
    void OpenWithOverview(const std::string& media, const std::string& out = "out.wav") {
        window_ = Ready(media, Out(out));
        ASSERT_NE(Player(), nullptr);
        // The envelope is read in the background; tests that measured the drawing earlier would
        // see part of the sound.
        ASSERT_TRUE(test::WaitFor([&] { return EnvelopeDone(); }, test::kJobTimeoutMs));
        View().setFocus();
        ASSERT_TRUE(test::WaitFor([&] { return View().hasFocus(); }));
    }
    bool EnvelopeDone() const {
        // Both are needed: the runner having stopped does not show that the overview has taken the
        // bins in, while the note goes when they arrive. A file without sound keeps its note, so
        // this stays false for it.
        return !window_->Envelopes().IsRunning() && View().Note().isEmpty();
    }
    PreviewPlayer* Player() const { return window_->Preview(); }
    WaveformOverview& View() const { return test::Overview(*window_); }
    // The result of the cast is used unchecked, so `id` must be a label's.
    QLabel& Label(int id) const { return *qobject_cast<QLabel*>(window_->Control(id)); }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(&View(), key, modifiers);
    }
    // Drags from the x of `from` to pixel `toX` of the overview.
    void Drag(MediaTime from, int toX) {
        const int y = View().height() / 2;
        const QPoint press(XOfTime(View().Axis(), from), y);
        QTest::mousePress(&View(), Qt::LeftButton, Qt::NoModifier, press);
        QTest::mouseMove(&View(), QPoint(toX, y));
        QTest::mouseRelease(&View(), Qt::LeftButton, Qt::NoModifier, QPoint(toX, y));
    }
    // A stream of the test's own, opened apart from the window's, gives the conversion engine's
    // sample indexes as a reference.
    std::unique_ptr<AudioStream> Stream(const std::string& media) const {
        std::unique_ptr<AudioStream> stream = test::OpenedStream(media);
        return stream;
    }

    std::string media_;
    std::unique_ptr<MainWindow> window_;
};

TEST_F(OverviewWindowTest, MarksSetByKeysLandOnThePlayersPosition) {
    OpenWithOverview(media_);
    struct Case {
        const char* name;
        Qt::Key key;
        bool end;
        MediaTime seekTo;  // -1: while playing
    };
    // The order matters. The first two cases are paused; the third starts the play, from the 7.051
    // s the second left, and waits until 9 s have passed; the fourth finds the player running and
    // goes straight to its key.
    const Case cases[] = {
        {"I, cued", Qt::Key_I, false, 3200 * kMs},
        {"], cued", Qt::Key_BracketRight, true, 7051 * kMs},
        {"[, playing", Qt::Key_BracketLeft, false, -1},
        {"O, playing", Qt::Key_O, true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.seekTo >= 0) {
            Player()->Pause();
            ASSERT_TRUE(Player()->SeekTo(c.seekTo));
        } else if (Player()->State() != Running) {
            window_->Button(IDC_PLAY)->click();
            ASSERT_TRUE(test::WaitFor([&] { return Player()->CurrentPosition() > 9000 * kMs; }));
        }
        // While playing, the position goes on between two readings, so the mark can only be held
        // between the one before the key and the one after. When cued both are the same, and the
        // mark must be exact.
        const MediaTime before = Player()->CurrentPosition();
        Key(c.key);
        const MediaTime after = Player()->CurrentPosition();
        const MediaTime mark = c.end ? window_->endMark() : window_->startMark();
        EXPECT_GE(mark, before);
        EXPECT_LE(mark, after);
        if (c.seekTo >= 0) {
            EXPECT_EQ(mark, c.seekTo);
        }
        // The window and the overview each keep the marks; a key in the overview has to change
        // both.
        EXPECT_EQ(View().StartMark(), window_->startMark());
        EXPECT_EQ(View().EndMark(), window_->endMark());
        const QLabel& label = Label(c.end ? IDC_END_LABEL : IDC_START_LABEL);
        // The label shows whole seconds and its tool tip the milliseconds: a mark at 7051 ms reads
        // 00:00:07 with the tip 00:00:07.051.
        EXPECT_EQ(label.text().toStdString(), ClockText(WholeSeconds(mark)));
        EXPECT_EQ(label.toolTip(), PreciseTimeText(mark));
    }
}

TEST_F(OverviewWindowTest, NudgesMoveByExactlyOneFrameOrOneSecondOfSamples) {
    OpenWithOverview(media_);
    const std::unique_ptr<AudioStream> stream = Stream(media_);
    const EnvelopeShape& shape = View().Shape();
    // The expected steps below are counted in this size. A stream with variable frames would
    // report 0 and step by 1024 samples instead.
    ASSERT_GT(shape.frameSize, 0) << "WMA has frames of one size";
    EXPECT_EQ(shape.rate, 44100u);
    const std::int64_t frame = shape.frameSize;
    // Starts a little off a whole second, so the steps are not tried from a round time alone.
    ASSERT_TRUE(Player()->SeekTo(5 * kUnitsPerSecond + 1234));
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::int64_t samples;
    };
    // The steps add up to nothing: two frames forward, one back, a second forward and back, and
    // one more frame back. An error in a step would be carried into the ones that follow.
    const Case cases[] = {
        {Qt::Key_Right, Qt::NoModifier, frame},    {Qt::Key_Right, Qt::NoModifier, frame},
        {Qt::Key_Left, Qt::NoModifier, -frame},    {Qt::Key_Right, Qt::ShiftModifier, 44100},
        {Qt::Key_Left, Qt::ShiftModifier, -44100}, {Qt::Key_Left, Qt::NoModifier, -frame},
    };
    for (const Case& c : cases) {
        const MediaTime before = Player()->CurrentPosition();
        Key(c.key, c.modifiers);
        const MediaTime after = Player()->CurrentPosition();
        // Compared as sample numbers, not as times: at 44100 samples a second most samples do not
        // fall on a whole time unit, so equal steps can differ by a unit in time.
        EXPECT_EQ(stream->SampleIndexOf(after) - stream->SampleIndexOf(before), c.samples)
            << "from " << before;
        EXPECT_EQ(View().Position(), after) << "the overview shows it at once";
    }
}

TEST_F(OverviewWindowTest, EnterInTheOverviewKeepsTheWindowOpen) {
    OpenWithOverview(media_);
    // Qt tells the main Enter key and the one on the number pad apart, so both are tried.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        Key(key);
        EXPECT_TRUE(window_->isVisible());
        EXPECT_FALSE(window_->Ended());
    }
}

TEST_F(OverviewWindowTest, DraggedMarksAreSetAsTheButtonsSetThemWithinTheFile) {
    OpenWithOverview(media_);
    const MediaTime duration = window_->duration();
    const TimeAxis& axis = View().Axis();
    const int middle = (axis.left + axis.right) / 2;
    struct Case {
        const char* name;
        bool end;
        int toX;
        MediaTime expected;
    };
    // The order lets each drag succeed: the start goes to the middle and then back to 0, which
    // frees the way for the end to come down to a quarter. With the start still in the middle the
    // end would have stopped a sample after it.
    const Case cases[] = {
        {"start to the middle", false, middle, TimeOfX(axis, middle)},
        {"start past the left edge", false, -30, 0},
        {"end to a quarter", true, (axis.left * 3 + axis.right) / 4,
         TimeOfX(axis, (axis.left * 3 + axis.right) / 4)},
        {"end past the right edge", true, View().width() + 30, duration},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Drag(c.end ? window_->endMark() : window_->startMark(), c.toX);
        const MediaTime mark = c.end ? window_->endMark() : window_->startMark();
        EXPECT_EQ(mark, c.expected);
        const QLabel& label = Label(c.end ? IDC_END_LABEL : IDC_START_LABEL);
        EXPECT_EQ(label.text().toStdString(), ClockText(WholeSeconds(c.expected)));
        EXPECT_EQ(label.toolTip(), PreciseTimeText(c.expected));
    }
}

TEST_F(OverviewWindowTest, AClickSeeksByTheSlidersRules) {
    OpenWithOverview(media_);
    const int y = View().height() / 2;
    const int x = (View().Axis().left + View().Axis().right) / 3;
    const MediaTime target = TimeOfX(View().Axis(), x);
    // Until the window has polled the player once it does not know the length, and a click must
    // not seek. The poll may have run already while the envelope was awaited, so this is checked
    // if the chance is there.
    if (Player()->StopPosition() == 0) {
        QTest::mouseClick(&View(), Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
        EXPECT_EQ(Player()->CurrentPosition(), 0) << "no seek before the first reading";
    }
    PollNow(*window_);
    QTest::mouseClick(&View(), Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
    EXPECT_EQ(Player()->CurrentPosition(), target);
    EXPECT_EQ(View().Position(), target);
    // The slider follows at once too, without waiting for the next poll.
    EXPECT_EQ(test::Slider(*window_).value(), SliderPositionOf(target, Player()->StopPosition()));
    EXPECT_EQ(Player()->State(), Stopped) << "seeking keeps the play state";
}

TEST_F(OverviewWindowTest, TheMarkedRangePlaysToItsEndFromKeyOrMenu) {
    OpenWithOverview(media_);
    ASSERT_TRUE(Player()->SeekTo(2000 * kMs));
    Key(Qt::Key_I);
    ASSERT_TRUE(Player()->SeekTo(2600 * kMs));
    Key(Qt::Key_O);
    // Far outside the marked range, so that a play simply going on from the position would be
    // noticed.
    ASSERT_TRUE(Player()->SeekTo(9000 * kMs));
    const std::unique_ptr<QMenu> menu = View().ContextMenuAt(QPoint(5, 5));
    QAction* fromMenu = menu->actions().value(0);
    ASSERT_NE(fromMenu, nullptr);
    ASSERT_EQ(fromMenu->text(), QStringLiteral("Play Marked Range"));
    // The second way starts from where the first one ended, at the end mark, so it has to go back
    // to the start as well.
    const std::function<void()> ways[] = {[&] { Key(Qt::Key_P); }, [&] { fromMenu->trigger(); }};
    for (const auto& play : ways) {
        play();
        EXPECT_TRUE(Player()->PlayingRange());
        // Starts at the highest value and takes the lowest position the overview shows while the
        // range plays. It must fall into the first half of the 600 ms, which shows that the play
        // began at the start mark and that the overview followed.
        MediaTime lowest = window_->endMark();
        ASSERT_TRUE(test::WaitFor([&] {
            lowest = std::min(lowest, View().Position());
            return !Player()->PlayingRange();
        }));
        EXPECT_LT(lowest, 2300 * kMs) << "the overview followed the play from the start";
        // The play stops exactly on the end mark, not at the first poll after it, and is left
        // paused.
        EXPECT_EQ(Player()->CurrentPosition(), 2600 * kMs);
        EXPECT_EQ(Player()->State(), Paused);
        // The overview learns the final position from the window a little later than the player
        // has it, hence the wait.
        EXPECT_TRUE(test::WaitFor([&] { return View().Position() == 2600 * kMs; }));
    }
}

// What the user marked on the overview is what is converted: the WAV is the ffmpeg tool's decode
// of exactly the samples from the start mark's to the end mark's.
TEST_F(OverviewWindowTest, ARangeMarkedOnTheOverviewConvertsToExactlyItsSamples) {
    struct Case {
        const char* name;
        std::function<void(OverviewWindowTest&)> mark;
    };
    const Case cases[] = {
        {"keys",
         [](OverviewWindowTest& t) {
             // Two frames on, mark the start, two seconds on, one frame back, mark the end. With
             // frames of 2048 samples the range is 88200 - 2048 = 86152 samples long.
             ASSERT_TRUE(t.Player()->SeekTo(4321 * kMs));
             t.Key(Qt::Key_Right);
             t.Key(Qt::Key_Right);
             t.Key(Qt::Key_I);
             t.Key(Qt::Key_Right, Qt::ShiftModifier);
             t.Key(Qt::Key_Right, Qt::ShiftModifier);
             t.Key(Qt::Key_Left);
             t.Key(Qt::Key_BracketRight);
         }},
        {"keys and drags",
         [](OverviewWindowTest& t) {
             const TimeAxis& axis = t.View().Axis();
             t.Drag(t.window_->startMark(), axis.left + (axis.right - axis.left) / 5);
             ASSERT_TRUE(t.Player()->SeekTo(13 * kUnitsPerSecond + 777));
             t.Key(Qt::Key_O);
             t.Drag(t.window_->endMark(), XOfTime(axis, 13 * kUnitsPerSecond) + 3);
         }},
    };
    const std::unique_ptr<AudioStream> stream = Stream(media_);
    const auto reference = test::ReferenceDecode(media_, stream->StreamIndex());
    // Bytes for one sample of all channels; it turns sample numbers into offsets in the decoded
    // data.
    const std::size_t block = stream->Format().nBlockAlign;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case writes a file of its own, so the second cannot be judged by what the first
        // left.
        const std::string out = "range" + std::to_string(++n) + ".wav";
        OpenWithOverview(media_, out);
        c.mark(*this);
        ASSERT_LT(window_->startMark(), window_->endMark());
        window_->Button(IDC_CONVERT)->click();
        ASSERT_TRUE(test::WaitUntilEnded(*window_));
        // The expected range comes from the marks the window holds, counted by the engine's rule,
        // so the check stays exact however the marks got there.
        const auto first = static_cast<std::size_t>(stream->SampleIndexOf(window_->startMark()));
        const auto last = static_cast<std::size_t>(stream->SampleIndexOf(window_->endMark()));
        test::ExpectSliceOf(Out(out), reference, first * block);
        // The end mark's own sample is not part of the range, so the length is the plain
        // difference. ExpectSliceOf covers where the data starts and what it is; this makes sure
        // that none is lacking or extra.
        EXPECT_EQ(test::WavData(test::ReadFile(Out(out))).size(), (last - first) * block);
        // Closed before the next one is made: assigning the new window in OpenWithOverview would
        // otherwise create it while the old one still lives.
        window_.reset();
    }
}

// The real envelope of a tone and then a silence shows the silence where it is; the file opened
// again is drawn from the cache, alike.
TEST_F(OverviewWindowTest, TheSilenceOfARealFileIsWhereItIsAndComesFromTheCacheNextTime) {
    const std::string media = ToneThenSilence();
    std::vector<int> first;
    for (bool again : {false, true}) {
        SCOPED_TRACE(again ? "from the cache" : "computed");
        OpenWithOverview(media);
        // The first pass must find nothing stored for this file and the second must, or both would
        // have been drawn the same way and the comparison below would say nothing.
        EXPECT_EQ(window_->Envelopes().FromCache(), again);
        WaveformOverview& view = View();
        view.SetMarks(0, 0);  // their lines out of the way, at the left
        const QImage image = view.grab().toImage();
        const TimeAxis& axis = view.Axis();
        // A quarter of the height is enough here, against half for the synthetic bins: the tone
        // has been through a lossy codec.
        const int tall = view.WaveRect().height() / 4;
        std::vector<int> heights;
        for (int x = axis.left + 3; x <= axis.right; ++x) {
            const MediaTime t = TimeOfX(axis, x);
            const int height = PaintedHeight(image, view.WaveRect(), x);
            heights.push_back(height);
            // 300 ms at the file's ends and on both sides of the change at 3 s are left out.
            if (t > 300 * kMs && t < 2700 * kMs) {
                EXPECT_GE(height, tall) << "the tone at " << t / kMs << " ms";
            } else if (t > 3300 * kMs && t < 5700 * kMs) {
                EXPECT_LE(height, 2) << "the silence at " << t / kMs << " ms";
            }
        }
        if (again) {
            // Equal column by column, without a tolerance: the stored bins must be the computed
            // ones.
            EXPECT_EQ(heights, first) << "the cached overview looks the same";
        }
        first = heights;
        window_.reset();
    }
}

// The pixel columns of a file with a tone and then a silence, at the whole file's view, at views
// read on demand (extremes per column) and at views of single samples.
TEST_F(OverviewWindowTest, EveryZoomShowsTheToneAndTheSilenceWhereTheyAre) {
    const std::string media = ToneThenSilence();
    OpenWithOverview(media);
    WaveformOverview& view = View();
    view.SetMarks(0, 0);
    struct Case {
        const char* name;
        MediaTime from, to;
        bool detail;         // read on demand
        // In the views of 3 ms this just says which side they are on: 4 s lies after a view ending
        // at 1.003 s, so a tone is expected there, and 0 lies before the view at 4.5 s, so silence
        // is.
        MediaTime toneTill;  // the tone shown before, the silence after this (with a margin)
    };
    const Case cases[] = {
        {"the whole file", 0, 0, false, 3000 * kMs},
        {"two seconds", 2000 * kMs, 4000 * kMs, false, 3000 * kMs},
        {"a third of a second", 2850 * kMs, 3150 * kMs, true, 3000 * kMs},
        {"samples in the tone", 1000 * kMs, 1003 * kMs, true, 4000 * kMs},
        {"samples in the silence", 4500 * kMs, 4503 * kMs, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view.ShowSpan(c.from, c.to);
        if (c.detail) {
            // The fine data is read in the background once the view asks for it, so the picture is
            // taken after it has come.
            ASSERT_TRUE(test::WaitFor([&] { return view.ShowsDetail(); }));
        } else {
            EXPECT_FALSE(view.ReadingDetail()) << "the bins are fine enough";
        }
        const QImage image = view.grab().toImage();
        const QRect wave = view.WaveRect();
        const TimeAxis& axis = view.Axis();
        const bool samples = c.to - c.from < 10 * kMs;
        if (samples) {
            // The samples themselves: a sine sweeps up and down the height, silence is a line.
            int top = wave.bottom();
            int bottom = wave.top();
            for (int x = axis.left + 2; x <= axis.right - 2; ++x) {
                for (int y = wave.top(); y <= wave.bottom(); ++y) {
                    if (image.pixel(x, y) != image.pixel(x, wave.top())) {
                        top = std::min(top, y);
                        bottom = std::max(bottom, y);
                    }
                }
            }
            if (c.toneTill > c.to) {
                EXPECT_GE(bottom - top, wave.height() / 2) << "the tone's samples";
            } else {
                EXPECT_LE(bottom - top, 3) << "silent samples";
            }
            continue;
        }
        for (int x = axis.left + 3; x <= axis.right - 3; ++x) {
            const MediaTime t = TimeOfX(axis, x);
            const int height = PaintedHeight(image, wave, x);
            // In the view from 2.85 s to 3.15 s this judges the tone up to 2.94 s and the silence
            // from 3.06 s on; the 120 ms between them are left out, as an encoder can smear a
            // sharp change.
            if (t < c.toneTill - 60 * kMs && t > 200 * kMs) {
                EXPECT_GE(height, wave.height() / 4) << "the tone at " << t / kMs << " ms";
            } else if (t > c.toneTill + 60 * kMs && t < 5800 * kMs) {
                EXPECT_LE(height, 2) << "the silence at " << t / kMs << " ms";
            }
        }
    }
}

// A start mark dragged onto a sample at the closest zoom is that sample: the conversion starts
// exactly there, as the ffmpeg tool's decode has it.
TEST_F(OverviewWindowTest, AMarkSetAtTheClosestZoomConvertsFromExactlyThatSample) {
    OpenWithOverview(media_, "fine.wav");
    const std::unique_ptr<AudioStream> stream = Stream(media_);
    ASSERT_TRUE(Player()->SeekTo(2 * kUnitsPerSecond));
    Key(Qt::Key_I);
    ASSERT_TRUE(Player()->SeekTo(3 * kUnitsPerSecond));
    Key(Qt::Key_O);
    const SampleGrid grid{View().Shape().rate, View().Shape().startTime};
    // Kept from before the drag, since the target is counted from the sample the mark was on.
    const std::int64_t marked = stream->SampleIndexOf(window_->startMark());
    // From 0.1 ms before the mark to 0.4 ms after it: about 22 samples, with the target, 5 samples
    // or 0.11 ms on, in view.
    View().ShowSpan(window_->startMark() - 10 * kMs / 100, window_->startMark() + 4 * kMs / 10);
    ASSERT_TRUE(test::WaitFor([&] { return View().ShowsDetail(); }));
    // Onto the fifth sample after the mark's, a little beside it.
    const std::int64_t target = marked + 5;
    // At about 16 pixels a sample, 2 pixels are well under half of one, so the nearest sample is
    // still the target and the mark has to snap to it.
    const int x =
        static_cast<int>(std::lround(ExactXOfTime(View().Axis(), SampleTime(grid, target)))) + 2;
    Drag(window_->startMark(), x);
    EXPECT_EQ(stream->SampleIndexOf(window_->startMark()), target);
    // The mark is the sample's exact time, not merely a time that counts as that sample.
    EXPECT_EQ(window_->startMark(), SampleTime(grid, target));
    EXPECT_NEAR(ExactXOfTime(View().Axis(), window_->startMark()), x - 2, 1.0)
        << "the mark is drawn on its sample";

    window_->Button(IDC_CONVERT)->click();
    ASSERT_TRUE(test::WaitUntilEnded(*window_));
    const auto reference = test::ReferenceDecode(media_, stream->StreamIndex());
    const std::size_t block = stream->Format().nBlockAlign;
    test::ExpectSliceOf(Out("fine.wav"), reference, static_cast<std::size_t>(target) * block);
    const auto last = static_cast<std::size_t>(stream->SampleIndexOf(window_->endMark()));
    EXPECT_EQ(test::WavData(test::ReadFile(Out("fine.wav"))).size(),
              (last - static_cast<std::size_t>(target)) * block);
}

// Typed times set the marks, the labels follow; Ctrl+Z and Ctrl+Shift+Z take them back and
// again; Esc in the field leaves the field, not the window.
TEST_F(OverviewWindowTest, TypedMarksAreUndoneAndRedone) {
    OpenWithOverview(media_);
    // Opens the field with a double click on the mark's time, as a user would, and enters the
    // text; the window applies an accepted time itself, unlike in the tests of the widget alone.
    const auto type = [&](bool end, const char* text) {
        const auto boxes = View().MarkTextBoxes();
        QTest::mouseDClick(&View(), Qt::LeftButton, Qt::NoModifier,
                           (end ? boxes.second : boxes.first).center());
        QLineEdit* field = View().TimeField();
        EXPECT_NE(field, nullptr);
        if (field) {
            field->selectAll();
            QTest::keyClicks(field, text);
            QTest::keyClick(field, Qt::Key_Return);
        }
    };
    const MediaTime duration = window_->duration();
    type(false, "00:00:01.5");
    type(true, "12.25");
    EXPECT_EQ(window_->startMark(), 1500 * kMs);
    EXPECT_EQ(window_->endMark(), 12250 * kMs);
    EXPECT_EQ(Label(IDC_END_LABEL).text(), QStringLiteral("00:00:12"));
    EXPECT_EQ(Label(IDC_END_LABEL).toolTip(), PreciseTimeText(12250 * kMs));

    // A refused time leaves the field open, which is the state the Esc below has to be tried in.
    type(false, "00:00:99x");
    ASSERT_NE(View().TimeField(), nullptr);
    QTest::keyClick(View().TimeField(), Qt::Key_Escape);
    EXPECT_EQ(View().TimeField(), nullptr);
    EXPECT_TRUE(window_->isVisible()) << "Esc in the field leaves only the field";
    EXPECT_EQ(window_->startMark(), 1500 * kMs);

    View().setFocus();
    struct Step {
        Qt::KeyboardModifiers modifiers;
        MediaTime start, end;
    };
    // The history is the whole file, then the start at 1.5 s, then the end at 12.25 s. Two undos
    // go back through it, a third finds nothing and changes nothing, and two redos bring both
    // marks back.
    const Step steps[] = {
        {Qt::ControlModifier, 1500 * kMs, duration},
        {Qt::ControlModifier, 0, duration},
        {Qt::ControlModifier, 0, duration},
        {Qt::ControlModifier | Qt::ShiftModifier, 1500 * kMs, duration},
        {Qt::ControlModifier | Qt::ShiftModifier, 1500 * kMs, 12250 * kMs},
    };
    for (const Step& s : steps) {
        Key(Qt::Key_Z, s.modifiers);
        EXPECT_EQ(window_->startMark(), s.start);
        EXPECT_EQ(window_->endMark(), s.end);
        EXPECT_EQ(View().StartMark(), s.start);
        EXPECT_EQ(Label(IDC_START_LABEL).toolTip(), PreciseTimeText(s.start));
    }
    // A double click on the window's end label opens the end's field.
    QTest::mouseDClick(&Label(IDC_END_LABEL), Qt::LeftButton);
    ASSERT_NE(View().TimeField(), nullptr);
    EXPECT_EQ(View().TimeField()->objectName(), "endTimeField");
    QTest::keyClick(View().TimeField(), Qt::Key_Escape);
    EXPECT_EQ(View().TimeField(), nullptr);
    View().setFocus();

    // The Start Time button's mark is undone too.
    ASSERT_TRUE(Player()->SeekTo(4 * kUnitsPerSecond));
    // A mark set by the window's button goes into the same history as those typed or dragged on
    // the overview.
    window_->Button(IDC_START_TIME)->click();
    EXPECT_EQ(window_->startMark(), 4 * kUnitsPerSecond);
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(window_->startMark(), 1500 * kMs);
}

// Space plays and pauses; Home and End go to the file's ends; playing zoomed in, the view pages
// with the position until the wheel scrolls it by hand; a click at the start seeks.
TEST_F(OverviewWindowTest, TheZoomedViewFollowsThePlayUntilScrolledByHand) {
    OpenWithOverview(media_);
    // Seeks asked for by the overview are not carried out before the first reading of the player.
    PollNow(*window_);
    Key(Qt::Key_End);
    EXPECT_EQ(Player()->CurrentPosition(), window_->duration());
    Key(Qt::Key_Home);
    EXPECT_EQ(Player()->CurrentPosition(), 0);
    // A click on the start mark at the very start of the file seeks and leaves the mark.
    const int y = View().WaveRect().center().y();
    // 2 pixels beside the start mark, close enough to take hold of it, but without a move the
    // press is a click: the position goes to the pixel's time and the mark stays at 0.
    QTest::mouseClick(&View(), Qt::LeftButton, Qt::NoModifier, QPoint(View().Axis().left + 2, y));
    EXPECT_EQ(window_->startMark(), 0);
    EXPECT_EQ(Player()->CurrentPosition(), TimeOfX(View().Axis(), View().Axis().left + 2));

    // A view of 0.7 s is played through in less than a second, so the paging shows up soon.
    View().ShowSpan(0, 700 * kMs);
    Key(Qt::Key_Space);
    EXPECT_EQ(Player()->State(), Running);
    ASSERT_TRUE(test::WaitFor([&] { return ViewFrom(View().Axis()) > 0; }))
        << "the view pages on with the position";
    EXPECT_TRUE(InView(View().Axis(), View().Position()));
    EXPECT_TRUE(View().ShowsDetail() || View().ReadingDetail() || ViewSpan(View().Axis()) > 0);
    // One notch up, which scrolls towards the start and so away from where the play is going.
    QWheelEvent wheel(QPointF(100, y), View().mapToGlobal(QPointF(100, y)), QPoint(),
                      QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&View(), &wheel);
    EXPECT_FALSE(View().FollowsPosition());
    const MediaTime from = ViewFrom(View().Axis());
    const MediaTime playedFrom = Player()->CurrentPosition();
    // 1.5 s is more than two lengths of this view, so a view that still followed would have paged
    // on by then.
    ASSERT_TRUE(
        test::WaitFor([&] { return Player()->CurrentPosition() > playedFrom + 1500 * kMs; }));
    EXPECT_EQ(ViewFrom(View().Axis()), from) << "scrolled by hand: the view stays";
    Key(Qt::Key_Space);
    EXPECT_EQ(Player()->State(), Paused);
}

}  // namespace
}  // namespace kestrova
