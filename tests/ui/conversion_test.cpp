// SPDX-License-Identifier: GPL-2.0-or-later
// Converting from the window, the way a user does it: open, play, seek, mark, choose the output,
// convert, stop. The real engine, a real player, real files; the WAV is checked against the
// ffmpeg tool's own decode.
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "convert/audio_stream.h"
#include "convert/conversion_job.h"
#include "platform/settings_store.h"
#include "support/fixtures.h"
#include "support/opened_stream.h"
#include "support/wav_checks.h"
#include "ui/resource.h"
#include "ui/seek_slider.h"
#include "ui/window_rules.h"
#include "window_test_support.h"

namespace kestrova {
namespace {

using test::StoredOutput;
using test::StoreOutput;
using test::WaitFor;

// The byte offset, in a whole-file decode, of the first sample at or after `mark`.
std::size_t OffsetOfMark(const AudioStream& stream, MediaTime mark) {
    // Marks are on the media's own clock, while byte 0 of a decode is the sound at StartTime.
    const MediaTime offset = mark - stream.StartTime();
    // A mark before the sound begins means its first byte. Returning here also keeps a negative
    // value out of the unsigned cast below.
    if (offset <= 0) {
        return 0;
    }
    const auto rate = static_cast<std::int64_t>(stream.Format().nSamplesPerSec);
    // Rounds up: a mark exactly on a sample gives that sample, a mark between two gives the later
    // one. One second at 44,100 Hz gives sample 44,100, as the added kUnitsPerSecond - 1 is lost
    // in the division.
    const auto sample =
        static_cast<std::size_t>((offset * rate + kUnitsPerSecond - 1) / kUnitsPerSecond);
    // nBlockAlign is the bytes of one sample across all channels, so the offset never splits a
    // sample. For 16-bit stereo, sample 44,100 starts at byte 176,400.
    return sample * stream.Format().nBlockAlign;
}

// Presses the slider's thumb and lets it go where it is: the release asks for the seek.
void PressAndReleaseThumb(SeekSlider& slider) {
    // initFrom fills in only what all widgets share, such as the rectangle and state. The range,
    // position and orientation are set by hand, or the style would compute the thumb's place for
    // another slider.
    QStyleOptionSlider option;
    option.initFrom(&slider);
    option.orientation = slider.orientation();
    option.minimum = slider.minimum();
    option.maximum = slider.maximum();
    option.sliderPosition = slider.sliderPosition();
    option.sliderValue = slider.value();
    const QRect thumb = slider.style()->subControlRect(QStyle::CC_Slider, &option,
                                                       QStyle::SC_SliderHandle, &slider);
    // Press and release hit the same point, so the slider's value does not change between them and
    // the seek goes to the value the caller set.
    QTest::mousePress(&slider, Qt::LeftButton, Qt::NoModifier, thumb.center());
    QTest::mouseRelease(&slider, Qt::LeftButton, Qt::NoModifier, thumb.center());
}

// Adds to the window fixture a path inside the test's output folder and the Browse step, which the
// tests below share.
class ConversionTest : public test::WindowTest {
  protected:
    std::string Out(const std::string& name) const { return OutputFolder() + "/" + name; }

    // The answer is queued before the click because the dialog is asked for, and answered, inside
    // it.
    void ChooseOutput(MainWindow& window, const std::string& chosen) {
        dialogs_->QueueFile(QString::fromStdString(chosen));
        window.Button(IDC_BROWSE)->click();
    }
};

TEST_F(ConversionTest, TheMarkedRangeIsExactlyThatPartOfTheSound) {
    // With 20 seconds of sound the slider's 300 stands for 10 s and 450 for 15 s, which the two
    // labels below confirm.
    const std::string media = test::WmaFixture(2, 44100, 2, 20.0);
    // A second opening of the same media, apart from the window's, gives the start time and format
    // that turn marks into byte offsets.
    std::unique_ptr<AudioStream> stream = test::OpenedStream(media);
    ASSERT_TRUE(stream);
    const auto reference = test::ReferenceDecode(media, stream->StreamIndex());

    auto window = MakeWindow();
    dialogs_->QueueFile(QString::fromStdString(media));
    window->Button(IDC_OPEN_MEDIA)->click();
    ASSERT_TRUE(test::WaitUntilOpened(*window));
    ASSERT_NE(window->Preview(), nullptr);

    // Play and let the position advance, as the window shows it once a second.
    window->Button(IDC_PLAY)->click();
    // Waits for a real advance, so the seek below starts from a player that has played and not
    // from one still at zero.
    ASSERT_TRUE(WaitFor([&] { return test::Slider(*window).value() > 0; }));
    window->Button(IDC_PAUSE)->click();

    // Let go of the slider at its middle; the position read next is the start mark.
    test::Slider(*window).setValue(300);
    PressAndReleaseThumb(test::Slider(*window));
    EXPECT_EQ(test::Slider(*window).value(), 300);
    // Makes the window read the player's position now; the mark buttons take the position last
    // read, not the slider's value.
    PollNow(*window);
    const MediaTime half = SeekTargetOf(window->Preview()->StopPosition(), 300);
    // The player may land a little beside the target, so the position is compared with a
    // tolerance. The mark itself must equal the position read, with none.
    EXPECT_NEAR(static_cast<double>(window->Preview()->LastPosition()), static_cast<double>(half),
                2e5);
    window->Button(IDC_START_TIME)->click();
    const MediaTime start = window->startMark();
    EXPECT_EQ(start, window->Preview()->LastPosition());
    EXPECT_EQ(qobject_cast<QLabel*>(window->Control(IDC_START_LABEL))->text(), "00:00:10");

    // Three quarters: the end mark.
    test::Slider(*window).setValue(450);
    PressAndReleaseThumb(test::Slider(*window));
    PollNow(*window);
    window->Button(IDC_END_TIME)->click();
    const MediaTime end = window->endMark();
    EXPECT_EQ(qobject_cast<QLabel*>(window->Control(IDC_END_LABEL))->text(), "00:00:15");
    // A clear distance between the marks, so that the comparison below cannot pass on an empty or
    // tiny slice.
    ASSERT_GT(end, start + 40'000'000);

    ChooseOutput(*window, Out("range"));
    // The name was chosen without an extension, and Browse added it.
    EXPECT_EQ(window->outputPath(), QString::fromStdString(Out("range.wav")));
    window->Button(IDC_CONVERT)->click();
    ASSERT_TRUE(test::WaitUntilEnded(*window));
    EXPECT_EQ(test::ConvertCaption(*window), "Convert");
    EXPECT_EQ(test::Progress(*window).value(), 0);
    EXPECT_FALSE(window->HasWorker());
    EXPECT_TRUE(dialogs_->boxes().empty());

    // The expected slice is computed from the marks the window really holds, not from 10 s and 15
    // s, as a seek may land beside them. Five seconds of 16-bit stereo at 44.1 kHz would be
    // 882,000 bytes.
    const std::size_t offset = OffsetOfMark(*stream, start);
    test::ExpectSliceOf(Out("range.wav"), reference, offset);
    // It ends just before the first sample at or after the end mark.
    EXPECT_EQ(test::WavData(test::ReadFile(Out("range.wav"))).size(),
              OffsetOfMark(*stream, end) - offset);
}

TEST_F(ConversionTest, WithoutMarksTheWholeSoundIsWrittenAndAReplaceIsAsked) {
    const std::string media = test::WmaFixture(2, 44100, 2, 6.0);
    std::unique_ptr<AudioStream> stream = test::OpenedStream(media);
    ASSERT_TRUE(stream);
    const auto reference = test::ReferenceDecode(media, stream->StreamIndex());
    const std::string output = Out("whole.wav");
    // Stored before the window is made: the first Convert writes to this path with no Browse and
    // nothing typed.
    StoreOutput(QString::fromStdString(output));

    auto window = MakeWindow();
    dialogs_->QueueFile(QString::fromStdString(media));
    window->Button(IDC_OPEN_MEDIA)->click();
    ASSERT_TRUE(test::WaitUntilOpened(*window));
    window->Button(IDC_CONVERT)->click();
    ASSERT_TRUE(test::WaitUntilEnded(*window));
    EXPECT_TRUE(test::WavData(test::ReadFile(output)) == reference);

    // The file is there now: No leaves it as it is.
    {
        // Known text in place of the sound: a job that ran despite the No would write the same
        // sound again, and the file would look untouched. The block closes the stream, so the text
        // is on disk before Convert is pressed.
        std::ofstream mark(output, std::ios::binary | std::ios::trunc);
        mark << "kept as it is";
    }
    dialogs_->QueueBoxAnswer(IDNO);
    window->Button(IDC_CONVERT)->click();
    // No wait is needed, as the question is asked within the click, before a worker exists.
    ASSERT_EQ(dialogs_->boxes().size(), 1u);
    // A reference into the recorded boxes, good only until the next box is added, since the vector
    // may then move its elements.
    const BoxRequest& question = dialogs_->boxes()[0];
    EXPECT_EQ(question.text,
              QString::fromStdString(output) + " exists. Do you want to replace it?");
    EXPECT_EQ(question.caption, "Warning");
    EXPECT_EQ(question.buttons, BoxButtons::kYesNo);
    EXPECT_EQ(question.icon, BoxIcon::kWarning);
    EXPECT_EQ(question.owner, window.get());
    EXPECT_FALSE(window->HasWorker());
    EXPECT_EQ(test::ConvertCaption(*window), "Convert");
    const auto kept = test::ReadFile(output);
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "kept as it is");

    // Yes replaces it.
    dialogs_->QueueBoxAnswer(IDYES);
    window->Button(IDC_CONVERT)->click();
    ASSERT_TRUE(test::WaitUntilEnded(*window));
    // Two boxes in all, one question for each Convert onto an existing file; the success itself
    // added none.
    EXPECT_EQ(dialogs_->boxes().size(), 2u);
    EXPECT_TRUE(test::WavData(test::ReadFile(output)) == reference);
}

// A refusal is one error box owned by the window, shown within the click, with no worker started
// and no file made.
TEST_F(ConversionTest, ConvertRefusesWhatCannotBeConverted) {
    const std::string media = test::WmaFixture(2, 44100, 2, 3.0);
    struct Case {
        const char* name;
        bool open;
        bool equalMarks;
        QString text;
    };
    const Case cases[] = {
        {"no file open", false, false, "Please open a Media file first!"},
        {"start equal to end", true, true, "The Start Time is bigger than the End Time!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clear forgets the recorded requests but not the queued answers, so a row must use up
        // what it queues.
        dialogs_->Clear();
        StoreOutput(QString::fromStdString(Out("refused.wav")));
        // A new window for each row, so that no open file or mark carries over from the row
        // before.
        auto window = MakeWindow();
        if (c.open) {
            dialogs_->QueueFile(QString::fromStdString(media));
            window->Button(IDC_OPEN_MEDIA)->click();
            ASSERT_TRUE(test::WaitUntilOpened(*window));
            ASSERT_NE(window->Preview(), nullptr);
        }
        if (c.equalMarks) {
            // Both marks at the position the player last read.
            window->Button(IDC_START_TIME)->click();
            // No events are handled between the two clicks, so no new position can be read and
            // both marks get the same value. Equal marks would give an empty range, and they are
            // refused with the same text as reversed ones.
            window->Button(IDC_END_TIME)->click();
            ASSERT_EQ(window->startMark(), window->endMark());
        }
        if (c.open) {
            window->Button(IDC_CONVERT)->click();
        } else {
            // Without a file the button is disabled; pressed all the same, it still refuses.
            EXPECT_FALSE(window->Button(IDC_CONVERT)->isEnabled());
            // click() does nothing on a disabled button, so it is enabled by hand to reach the
            // check behind it.
            window->Button(IDC_CONVERT)->setEnabled(true);
            window->Button(IDC_CONVERT)->click();
        }
        ASSERT_EQ(dialogs_->boxes().size(), 1u);
        EXPECT_EQ(dialogs_->boxes()[0].text, c.text);
        EXPECT_EQ(dialogs_->boxes()[0].caption, "Error");
        EXPECT_EQ(dialogs_->boxes()[0].owner, window.get());
        EXPECT_FALSE(window->HasWorker());
        EXPECT_FALSE(std::filesystem::exists(Out("refused.wav")));
    }
}

TEST_F(ConversionTest, AJobThatFailsSaysWhatAndWhyAndLeavesNoFile) {
    // The texts name the file; the reason is on a second line. The box has no owner: it comes
    // from the job.
    struct Case {
        // One row fails on the input and the other on the output; both have to end with one box,
        // the caption back at Convert and no output file.
        const char* name;
        bool removeMedia;
        std::string output;
        std::string text;  // %1: the media file
    };
    const Case cases[] = {
        {"media removed after it was opened", true, Out("gone.wav"),
         "Can not convert %1\nNo such file or directory"},
        {"output folder missing", false, Out("no-folder/out.wav"),
         "Can not open " + Out("no-folder/out.wav") + "\nthe folder does not exist"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy in the test's own folder, because a row may delete it and the fixture has to
        // stay.
        const std::string media = Out("song.wma");
        // overwrite_existing lets the rows stand in either order, since a row that does not delete
        // the copy leaves it for the next.
        std::filesystem::copy_file(test::WmaFixture(2, 22050, 1, 2.0), media,
                                   std::filesystem::copy_options::overwrite_existing);
        dialogs_->Clear();
        StoreOutput(QString::fromStdString(c.output));
        auto window = MakeWindow();
        dialogs_->QueueFile(QString::fromStdString(media));
        window->Button(IDC_OPEN_MEDIA)->click();
        ASSERT_TRUE(test::WaitUntilOpened(*window));
        if (c.removeMedia) {
            // Removed only after the window has opened it, so that the job meets the missing file
            // and not the opening.
            std::filesystem::remove(media);
        }
        window->Button(IDC_CONVERT)->click();
        // Unlike a refusal, this failure is found by the running job, so the box is there only
        // after its end has been handled.
        ASSERT_TRUE(test::WaitUntilEnded(*window));
        ASSERT_EQ(dialogs_->boxes().size(), 1u);
        // arg puts the media path in place of %1; the second row has no %1, and its text stays as
        // it is.
        EXPECT_EQ(dialogs_->boxes()[0].text, QString::fromStdString(c.text).arg(media.c_str()));
        EXPECT_EQ(dialogs_->boxes()[0].caption, "Error");
        EXPECT_EQ(dialogs_->boxes()[0].owner, nullptr);
        EXPECT_EQ(test::ConvertCaption(*window), "Convert");
        EXPECT_FALSE(std::filesystem::exists(c.output));
    }
}

TEST_F(ConversionTest, TheWindowKeepsHandlingEventsWhileAJobRuns) {
    // Long enough for the job to span many ticks of the timer below.
    const std::string media = test::WmaFixture(2, 44100, 2, 300.0);
    StoreOutput(QString::fromStdString(Out("responsive.wav")));
    auto window = MakeWindow();
    dialogs_->QueueFile(QString::fromStdString(media));
    window->Button(IDC_OPEN_MEDIA)->click();
    ASSERT_TRUE(test::WaitUntilOpened(*window));

    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longestGap = 0;
    QTimer tick;
    tick.setInterval(5);
    // The timer fires only when this thread handles events, so a window that stands still shows up
    // as a late tick. Ticks at 5, 10 and 130 ms make the longest gap 120 ms.
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longestGap = std::max(longestGap, now - last);
        last = now;
    });
    window->Button(IDC_CONVERT)->click();
    // The clock starts after the click, so the gaps cover the running job and not the start of it.
    // It has to run before the first tick, which is measured from 0.
    clock.start();
    tick.start();
    ASSERT_TRUE(test::WaitUntilEnded(*window));
    tick.stop();
    // Generous for a loaded machine; the benchmark reports the real figure.
    EXPECT_LT(longestGap, 500) << "the window stood still for " << longestGap << " ms";
}

// ---- the output file ------------------------------------------------------------------------

TEST_F(ConversionTest, BrowseGivesTheChosenFileTheWavExtensionAndStoresItAtOnce) {
    // Only a dot after the last slash begins an extension, so "My.Music/song" gains .wav and keeps
    // its folder. Only the last extension is replaced, so "live.set.wav" stays whole, and a bare
    // trailing dot gives way to .wav.
    const std::pair<std::string, std::string> cases[] = {
        {"Music/song.mp3", "Music/song.wav"},   {"Music/song", "Music/song.wav"},
        {"My.Music/song", "My.Music/song.wav"}, {"Music/live.set.wav", "Music/live.set.wav"},
        {"Music/song.", "Music/song.wav"},
    };
    StoreOutput(QString::fromStdString(Out("start/first.wav")));
    auto window = MakeWindow();
    dialogs_->QueueFile(QString::fromStdString(test::WmaFixture(2, 44100, 2, 3.0)));
    window->Button(IDC_OPEN_MEDIA)->click();  // Browse needs an open file
    ASSERT_TRUE(test::WaitUntilOpened(*window));
    // The output as it stands before each Browse; the next dialog has to start from it.
    QString before = window->outputPath();
    for (const auto& [chosen, expected] : cases) {
        SCOPED_TRACE(chosen);
        // Counted afresh in each row, because opening the media has already recorded a dialog.
        const std::size_t asks = dialogs_->fileDialogs().size();
        ChooseOutput(*window, Out(chosen));
        ASSERT_EQ(dialogs_->fileDialogs().size(), asks + 1);
        const FileDialogRequest& asked = dialogs_->fileDialogs().back();
        EXPECT_TRUE(asked.save);
        EXPECT_EQ(asked.owner, window.get());
        EXPECT_EQ(asked.title, "Select Output");
        EXPECT_EQ(asked.filter, "Wav file (*.wav)");
        // The dialog starts at the output's own name, in its folder.
        EXPECT_EQ(asked.initialName, before.mid(before.lastIndexOf('/') + 1));
        EXPECT_EQ(asked.initialFolder, before.left(before.lastIndexOf('/')));
        const QString output = QString::fromStdString(Out(expected));
        EXPECT_EQ(window->outputPath(), output);
        EXPECT_EQ(qobject_cast<QLineEdit*>(window->Control(IDC_OUTPUT))->text(), output);
        // Read back with no Convert in between, so Browse itself must have stored it.
        EXPECT_EQ(StoredOutput(), output);
        before = output;
    }

    // Cancelled: nothing changes.
    dialogs_->QueueFile(std::nullopt);
    window->Button(IDC_BROWSE)->click();
    EXPECT_EQ(window->outputPath(), before);
    EXPECT_EQ(qobject_cast<QLineEdit*>(window->Control(IDC_OUTPUT))->text(), before);
    EXPECT_EQ(StoredOutput(), before);
}

TEST_F(ConversionTest, AnOutputWithoutAFolderBrowsesTheCurrentFolder) {
    // There is no slash to split at, so the folder part of this path is empty and the dialog is
    // given "." for it.
    StoreOutput("out.wav");
    auto window = MakeWindow();
    dialogs_->QueueFile(QString::fromStdString(test::WmaFixture(2, 44100, 2, 3.0)));
    window->Button(IDC_OPEN_MEDIA)->click();
    ASSERT_TRUE(test::WaitUntilOpened(*window));
    // A cancel is enough here, as only the request is looked at.
    dialogs_->QueueFile(std::nullopt);
    window->Button(IDC_BROWSE)->click();
    // The first dialog opened the media, so Browse's request is at index 1.
    ASSERT_EQ(dialogs_->fileDialogs().size(), 2u);
    EXPECT_EQ(dialogs_->fileDialogs()[1].initialFolder, ".");
}

TEST_F(ConversionTest, ATypedOutputIsUsedAsTypedWhenConvertStarts) {
    const std::string media = test::WmaFixture(2, 44100, 2, 3.0);
    auto window = MakeWindow();
    dialogs_->QueueFile(QString::fromStdString(media));
    window->Button(IDC_OPEN_MEDIA)->click();
    ASSERT_TRUE(test::WaitUntilOpened(*window));
    const std::string typed = Out("typed-without-extension");
    // Put straight into the field, past Browse, so no extension is added and the path must be read
    // from the field when Convert starts.
    qobject_cast<QLineEdit*>(window->Control(IDC_OUTPUT))->setText(QString::fromStdString(typed));
    window->Button(IDC_CONVERT)->click();
    ASSERT_TRUE(test::WaitUntilEnded(*window));
    EXPECT_EQ(window->outputPath(), QString::fromStdString(typed));
    // The file is a WAV by its content, whatever its name.
    EXPECT_TRUE(test::ReadWavIndependently(typed));
}

// A finished job is a line in the window, not a box: what was written, how long, how large; Show
// in folder opens the output's folder in the file manager. A stopped job says how much it kept.
TEST_F(ConversionTest, AFinishedJobIsALineInTheWindowWithShowInFolder) {
    const std::string media = test::WmaFixture(2, 44100, 2, 3.0);
    const std::string output = Out("finished.wav");
    auto window = Ready(media, output);
    // Both widgets are looked up by object name, so renaming them in the window breaks this test.
    auto* line = window->findChild<QLabel*>("finishedLine");
    auto* show = window->findChild<QPushButton*>("showInFolder");
    ASSERT_NE(line, nullptr);
    ASSERT_NE(show, nullptr);
    EXPECT_FALSE(line->isVisible());
    window->Button(IDC_CONVERT)->click();
    ASSERT_TRUE(test::WaitUntilEnded(*window));
    EXPECT_TRUE(dialogs_->boxes().empty()) << "no box for a success";
    ASSERT_TRUE(line->isVisible());
    ASSERT_TRUE(show->isVisible());
    // The size on disk, header included, rounded to the nearest 1,000 bytes: 529,244 bytes would
    // give (529,244 + 500) / 1000 = 529 KB.
    const std::uintmax_t size = std::filesystem::file_size(output);
    // 3 s of 44.1 kHz stereo 16 bit: 529,200 bytes of sound; the line rounds to kilobytes.
    EXPECT_EQ(line->text(),
              QString("Written: finished.wav, 0:03.0 of sound, %1 KB").arg((size + 500) / 1000));
    // The line has only the file's name; the tooltip adds the full path.
    EXPECT_EQ(line->toolTip(), line->text() + "\n" + QString::fromStdString(output));

    // Stands in for the shell before the first click on the button, so the request to open is
    // recorded in opened.
    test::RecordingShell shell;
    QTest::mouseClick(show, Qt::LeftButton);
    ASSERT_EQ(shell.opened.size(), 1u);
    // The folder is opened, not the WAV in it.
    EXPECT_EQ(shell.opened[0], QUrl::fromLocalFile(QString::fromStdString(OutputFolder())));
    EXPECT_TRUE(dialogs_->boxes().empty());
    // A file manager that cannot be started is told.
    shell.starts = false;
    show->click();
    ASSERT_EQ(dialogs_->boxes().size(), 1u);
    EXPECT_TRUE(dialogs_->boxes()[0].text.contains("could not be shown"));

    // The next job clears the line at once: it no longer tells what is on disk.
    qobject_cast<QLineEdit*>(window->Control(IDC_OUTPUT))
        ->setText(QString::fromStdString(Out("second.wav")));
    window->Button(IDC_CONVERT)->click();
    // Checked straight after the click, with no events handled, so the click itself must clear the
    // line and not a report from the job.
    EXPECT_EQ(line->text(), "");
    EXPECT_FALSE(show->isVisible());
    ASSERT_TRUE(test::WaitUntilEnded(*window));
    EXPECT_TRUE(line->text().startsWith("Written: second.wav"));
}

TEST_F(ConversionTest, AStoppedJobSaysHowMuchItKept) {
    const std::string output = Out("stopped.wav");
    auto window = Ready(test::LongMedia(), output);
    window->Button(IDC_CONVERT)->click();
    // The same button starts and stops, so the second click must wait until the job runs to count
    // as a stop.
    ASSERT_TRUE(test::WaitUntilRunning(*window));
    window->Button(IDC_CONVERT)->click();
    ASSERT_TRUE(test::WaitUntilEnded(*window));
    const auto* line = window->findChild<QLabel*>("finishedLine");
    ASSERT_NE(line, nullptr);
    // Where the stop falls differs from run to run, so the expected text is built from the file on
    // disk and not from a fixed length.
    const std::optional<WavFacts> facts = ReadWavFacts(output);
    ASSERT_TRUE(facts);
    // Shows that the stop really cut the sound short; a job that ran to its end would not be under
    // this bound.
    EXPECT_LT(facts->seconds, 300.0);
    EXPECT_EQ(line->text(), "Stopped: stopped.wav keeps " + LengthText(facts->seconds) +
                                " of sound (" + SizeText(facts->bytes) + ")");
}

}  // namespace
}  // namespace kestrova
