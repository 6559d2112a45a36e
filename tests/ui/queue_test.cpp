// SPDX-License-Identifier: GPL-2.0-or-later
// The window's queue through the front door: files from the command line's way in, the open
// dialog and drops (folders with broken files among them), a run of all the files N at a time
// with each row's state, duplicate and existing outputs, Stop, and the queue taken up again at
// the next start; outputs compared with the ffmpeg tool's decode.
#include <QApplication>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <QUrl>
#include <filesystem>
#include <fstream>

#include "support/fixtures.h"
#include "support/tool_samples.h"
#include "support/wav_checks.h"
#include "ui/format_choice.h"
#include "ui/queue_model.h"
#include "ui/queue_store.h"
#include "ui/resource.h"
#include "window_test_support.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;

// Runs a real MainWindow through its queue: files come in by AddToQueue, by drop events or by the
// open dialog, WaitForRows holds until they have been looked at, and RunInto presses Convert.
// Results are read from the rows' states, the model's texts, the boxes recorded by dialogs_ and
// the files written, whose sound is compared with the ffmpeg tool's. An answer to a box has to be
// queued before the step that asks. The saved queue lies at one path, QueueFilePath(), so it is
// removed after each test; otherwise the next window could offer it again.
class QueueTest : public test::WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        inputs_ = test::MakeTempFolder("queue-in");
    }
    // Undone in the reverse order of SetUp: the inputs and the saved queue go while the base
    // fixture still stands.
    void TearDown() override {
        fs::remove_all(inputs_);
        QFile::remove(QueueFilePath());
        WindowTest::TearDown();
    }

    // A copy of `source` named `name` among this test's inputs.
    std::string Input(const std::string& source, const std::string& name) const {
        const std::string path = inputs_ + "/" + name;
        // `name` may hold subfolders, as in "album/disc 2/02 two.WMA"; copy_file does not make
        // them.
        fs::create_directories(fs::path(path).parent_path());
        fs::copy_file(source, path, fs::copy_options::overwrite_existing);
        return path;
    }
    // A file of `name` that is not media at all.
    std::string Broken(const std::string& name) const {
        const std::string path = inputs_ + "/" + name;
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path) << "this is no media file, only its name says so";
        return path;
    }

    // Waits until the queue has `rows` rows, all looked at.
    static bool WaitForRows(MainWindow& window, int rows) {
        // The count alone is not enough: a row can be in the list while its file is still being
        // checked, and its length, format or failure is known only after that.
        return test::WaitFor(
            [&] { return window.Queue().rowCount() == rows && !window.CheckingQueue(); });
    }
    // Sends the two events of a drop, the enter first, as a drag from a file manager would.
    // sendEvent returns only once the event is handled, so `data` may live on this stack.
    static void Drop(MainWindow& window, const std::vector<std::string>& paths) {
        QMimeData data;
        QList<QUrl> urls;
        for (const std::string& path : paths) {
            urls << QUrl::fromLocalFile(QString::fromStdString(path));
        }
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(&window, &enter);
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window, &drop);
    }
    // Sets the output field to a file in `folder` and presses Convert; waits for the run's end
    // when one starts.
    bool RunInto(MainWindow& window, const std::string& folder) {
        // Only the folder of this path matters to a run of several rows: each output takes its
        // row's outputName, and no x.wav is expected. The text is set as a property by name
        // because Control gives a plain widget.
        window.Control(IDC_OUTPUT)->setProperty("text", QString::fromStdString(folder + "/x.wav"));
        window.Button(IDC_CONVERT)->click();
        // Questions and refusals are dealt with inside click(), so by now the run is either on or
        // not going to start. False therefore means refused or cancelled here, and a run longer
        // than 120000 ms below.
        if (!window.QueueRunning()) {
            return false;
        }
        return test::WaitFor([&] { return !window.QueueRunning(); }, 120000);
    }
    static std::vector<RowState> States(const MainWindow& window) {
        std::vector<RowState> states;
        for (const QueueRow& row : window.Queue().Rows()) {
            states.push_back(row.state);
        }
        return states;
    }
    // Whether `output` holds, sample for sample, what the ffmpeg tool decodes from `input`.
    static void ExpectBitExact(const std::string& input, const std::string& output) {
        // An ASSERT that fails leaves only this helper; the calling test goes on. An empty
        // reference is ruled out first, since it would match an output without any sound.
        const auto reference = test::ToolDefaultDecode(input);
        ASSERT_FALSE(reference.empty()) << input;
        const auto file = test::ReadFile(output);
        ASSERT_TRUE(test::HeaderMatchesLength(file)) << output;
        // Compared inside EXPECT_TRUE, so a failure prints the file's name and not its bytes.
        EXPECT_TRUE(test::WavData(file) == reference) << output;
    }
    static std::vector<std::string> LeftoversIn(const std::string& folder) {
        std::vector<std::string> found;
        // Goes into subfolders too, since a dropped folder's outputs are written into them. A name
        // that begins with a dot or ends in .part counts as an unfinished output.
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with('.') || name.ends_with(".part")) {
                found.push_back(entry.path().string());
            }
        }
        return found;
    }

    // This test's own input folder, kept apart from OutputFolder() so that checks of the output
    // folder see only what a run wrote.
    std::string inputs_;
};

TEST_F(QueueTest, FilesNamedAtStartAreConvertedAllWithEachRowsState) {
    const std::string a = Input(test::WmaFixture(2, 44100, 2, 3.0), "a.wma");
    const std::string b = Input(test::WmaFixture(1, 22050, 1, 2.0), "b.wma");
    const std::string bad = Broken("c.wma");
    auto window = MakeWindow();
    // As RunMainWindow hands the files of `kestrova a.wma b.wma c.wma` to the window.
    window->AddToQueue(
        {QString::fromStdString(a), QString::fromStdString(b), QString::fromStdString(bad)});
    ASSERT_TRUE(WaitForRows(*window, 3));
    EXPECT_TRUE(window->QueueDock()->isVisible()) << "more than one file: the list shows";
    const QueueModel& queue = window->Queue();
    const QModelIndex aLength = queue.index(0, QueueModel::kLength);
    EXPECT_EQ(queue.data(aLength, Qt::DisplayRole).toString(), "00:00:03");
    EXPECT_TRUE(queue.data(queue.index(0, QueueModel::kFormat), Qt::DisplayRole)
                    .toString()
                    .startsWith("WMA, 44100 Hz"));
    EXPECT_EQ(queue.data(queue.index(1, QueueModel::kMarks), Qt::DisplayRole).toString(), "whole");
    // The output's name is the input's with its extension replaced, without a folder, as the file
    // was named by itself.
    EXPECT_EQ(queue.data(queue.index(1, QueueModel::kOutput), Qt::DisplayRole).toString(), "b.wav");
    // The broken file is a row with its reason, in the row and in its tooltip.
    ASSERT_EQ(queue.Row(2).state, RowState::kFailed);
    const QModelIndex badState = queue.index(2, QueueModel::kState);
    EXPECT_FALSE(queue.Row(2).reason.isEmpty());
    EXPECT_EQ(queue.data(badState, Qt::ToolTipRole).toString(), queue.Row(2).reason);
    // The cell puts "failed: " before the reason, while the tooltip is the reason alone.
    EXPECT_TRUE(queue.data(badState, Qt::DisplayRole).toString().startsWith("failed: "));

    // Convert converts every waiting row into the output's folder; the failed row stays so.
    std::vector<int> progressSeen;
    QObject::connect(&test::Progress(*window), &QProgressBar::valueChanged,
                     [&](int value) { progressSeen.push_back(value); });
    ASSERT_TRUE(RunInto(*window, OutputFolder()));
    EXPECT_EQ(States(*window),
              (std::vector<RowState>{RowState::kDone, RowState::kDone, RowState::kFailed}));
    ExpectBitExact(a, Out("a.wav"));
    ExpectBitExact(b, Out("b.wav"));
    EXPECT_FALSE(fs::exists(Out("c.wav")));
    // The size of the whole file with its header, not of the sound alone.
    EXPECT_EQ(queue.Row(0).outputSize, fs::file_size(Out("a.wav")));
    EXPECT_TRUE(queue.data(queue.index(0, QueueModel::kState), Qt::DisplayRole)
                    .toString()
                    .startsWith("done, "));
    EXPECT_EQ(test::Progress(*window).value(), 0) << "the bar is back at rest";
    EXPECT_EQ(test::ConvertCaption(*window), "Convert");
    // The broken file counts as failed although it failed when it was checked, before the run
    // began.
    EXPECT_EQ(window->statusBar()->findChild<QLabel*>("finishedLine")->text(),
              "Queue: 2 converted, 0 stopped, 0 skipped, 1 failed");
    // A failed file is reported in its row and in the status line, not in a box.
    EXPECT_TRUE(dialogs_->boxes().empty());
    EXPECT_TRUE(LeftoversIn(OutputFolder()).empty());
}

// The format chosen with Format is every output's, as the ffmpeg tool makes it with the same
// resampler.
TEST_F(QueueTest, EveryFileOfARunHasTheChosenFormat) {
    OutputChoice choice;
    choice.rate = 16000;
    choice.channels = 1;
    choice.sample = SampleChoice::kInt16;
    choice.dither = DitherChoice::kNone;
    // Saved before the window is made, so the choice is in place whenever the window reads it.
    // Without dither no noise is added, and the output can equal the tool's byte for byte.
    ASSERT_TRUE(SaveFormatChoice(choice));
    const std::string a = Input(test::WmaFixture(2, 44100, 2, 3.0), "a.wma");
    const std::string b = Input(test::WmaFixture(1, 22050, 1, 2.0), "b.wma");
    auto window = MakeWindow();
    window->AddToQueue({QString::fromStdString(a), QString::fromStdString(b)});
    ASSERT_TRUE(WaitForRows(*window, 2));
    ASSERT_TRUE(RunInto(*window, OutputFolder()));
    for (const auto& [input, output] : {std::pair{a, Out("a.wav")}, std::pair{b, Out("b.wav")}}) {
        SCOPED_TRACE(input);
        // The tool gives raw samples without a header, so they are compared with the WAV file's
        // data only. The two inputs differ in rate, 44100 and 22050 Hz, and both must come out at
        // 16000 Hz with one channel.
        const auto reference = test::ToolConversion(
            input, "-af aresample=resampler=soxr:precision=28 -ar 16000 -ac 1", "s16le");
        const auto file = test::ReadFile(output);
        ASSERT_TRUE(test::HeaderMatchesLength(file));
        EXPECT_TRUE(test::WavData(file) == reference);
        // The format chunk follows the RIFF header: channels at 22, the rate at 24.
        EXPECT_EQ(test::Le16At(file, 22), 1);
        EXPECT_EQ(test::Le32At(file, 24), 16000u);
    }
}

TEST_F(QueueTest, DroppedFoldersAreTakenAsTheToolTakesThemAndTheDialogTakesSeveralFiles) {
    const std::string wma = test::WmaFixture(2, 44100, 2, 3.0);
    Input(wma, "album/01 one.wma");
    // A subfolder and an extension in capitals: the file must be found all the same, and its
    // output still ends in .wav.
    Input(wma, "album/disc 2/02 two.WMA");
    Broken("album/03 broken.wma");
    std::ofstream(inputs_ + "/album/cover.txt") << "not media: left out";
    const std::string loose = Input(test::WmaFixture(1, 22050, 1, 2.0), "loose.wma");
    auto window = MakeWindow();
    Drop(*window, {inputs_ + "/album", loose});
    // Five files are dropped and four rows come. The text file is passed over, while the broken
    // file is taken for its name and fails only when it is looked at.
    ASSERT_TRUE(WaitForRows(*window, 4));
    struct Expected {
        std::string input;
        std::string output;
        bool failed;
    };
    // The folder's files come in the order of their paths, then the loose file, as dropped. An
    // output keeps its path below the dropped folder but not the folder's own name: "disc 2/02
    // two.wav", without "album/".
    const Expected expected[] = {
        {inputs_ + "/album/01 one.wma", "01 one.wav", false},
        {inputs_ + "/album/03 broken.wma", "03 broken.wav", true},
        {inputs_ + "/album/disc 2/02 two.WMA", "disc 2/02 two.wav", false},
        {loose, "loose.wav", false},
    };
    for (int i = 0; i < 4; ++i) {
        const QueueRow& row = window->Queue().Row(i);
        EXPECT_EQ(row.input, expected[i].input);
        EXPECT_EQ(row.outputName, expected[i].output);
        EXPECT_EQ(row.state == RowState::kFailed, expected[i].failed) << row.input;
    }
    EXPECT_TRUE(dialogs_->boxes().empty());

    // The open dialog's files join the queue.
    dialogs_->QueueFiles(QStringList{QString::fromStdString(wma)});
    window->Button(IDC_OPEN_MEDIA)->click();
    ASSERT_TRUE(WaitForRows(*window, 5));
    EXPECT_EQ(window->Queue().Row(4).input, wma);

    // Delete removes the selected rows; Ctrl+Up moves the current one.
    QTableView* view = window->QueueView();
    view->setFocus();
    // Makes the row both current and selected, as a click would: Delete works on the selection,
    // Ctrl+Up on the current row.
    view->selectionModel()->setCurrentIndex(
        window->Queue().index(1, 0),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QTest::keyClick(view, Qt::Key_Delete);
    ASSERT_EQ(window->Queue().rowCount(), 4);
    // The broken file's row is gone, and the row from "disc 2" has moved up from 2 to 1.
    EXPECT_EQ(window->Queue().Row(1).input, expected[2].input);
    view->selectionModel()->setCurrentIndex(
        window->Queue().index(2, 0),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QTest::keyClick(view, Qt::Key_Up, Qt::ControlModifier);
    // The loose file went from 2 to 1 and changed places with the row from "disc 2".
    EXPECT_EQ(window->Queue().Row(1).input, loose);
    EXPECT_EQ(window->Queue().Row(2).input, expected[2].input);
    // The list can be hidden and shown again.
    QTest::keyClick(window.get(), Qt::Key_L, Qt::ControlModifier);
    EXPECT_FALSE(window->QueueDock()->isVisible());
    QTest::keyClick(window.get(), Qt::Key_L, Qt::ControlModifier);
    EXPECT_TRUE(window->QueueDock()->isVisible());
    // The dialog's file out again; the run writes a folder's files into their subfolders.
    view->selectionModel()->setCurrentIndex(
        window->Queue().index(3, 0),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QTest::keyClick(view, Qt::Key_Delete);
    // Selecting a row opens its file in the window, so the opening set off by the selections above
    // has to end before Convert is pressed.
    ASSERT_TRUE(test::WaitFor([&] { return !window->OpeningMedia(); }));
    dialogs_->Clear();
    ASSERT_TRUE(RunInto(*window, OutputFolder()));
    ExpectBitExact(expected[0].input, Out("01 one.wav"));
    ExpectBitExact(expected[2].input, Out("disc 2/02 two.wav"));
    ExpectBitExact(loose, Out("loose.wav"));
    // Every row removed: the list goes, and the window is as without a queue.
    view->activateWindow();
    view->setFocus();
    view->selectAll();
    // Rows can be removed again now that the run has ended; while one is on, Delete leaves them.
    QTest::keyClick(view, Qt::Key_Delete);
    EXPECT_EQ(window->Queue().rowCount(), 0);
    EXPECT_FALSE(window->QueueDock()->isVisible());
}

TEST_F(QueueTest, TwoRowsWritingOneFileAreRefusedBeforeAnythingIsWritten) {
    const std::string wma = test::WmaFixture(2, 44100, 2, 3.0);
    const std::string first = Input(wma, "one/song.wma");
    const std::string second = Input(wma, "two/song.wma");
    const std::string other = Input(wma, "other.wma");
    auto window = MakeWindow();
    // Dropped as single files, not as folders, so "one" and "two" are not kept in the outputs'
    // names and both rows would write song.wav. The third row, with a name of its own, stands
    // between them.
    Drop(*window, {first, other, second});
    ASSERT_TRUE(WaitForRows(*window, 3));
    // No run starts, so there is nothing to wait for.
    EXPECT_FALSE(RunInto(*window, OutputFolder()));
    ASSERT_EQ(dialogs_->boxes().size(), 1u);
    EXPECT_EQ(dialogs_->boxes()[0].caption, "Error");
    EXPECT_TRUE(dialogs_->boxes()[0].text.contains(QString::fromStdString(
        first + " and " + second + " would both be written to " + Out("song.wav"))))
        << dialogs_->boxes()[0].text.toStdString();
    // Not even the output of the third row, which clashes with none, was written: the names are
    // compared before the first file is begun.
    EXPECT_TRUE(fs::is_empty(OutputFolder()));
    // The two rows are shown: selected.
    const auto selected = window->QueueView()->selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 2);
    // The order of the selected rows is not relied on, so their sum is checked: of three rows,
    // only 0 and 2 are two different rows that add up to 2.
    EXPECT_EQ(selected[0].row() + selected[1].row(), 0 + 2);
    // The rows are still waiting and can be run once the clash is gone.
    EXPECT_EQ(States(*window), std::vector<RowState>(3, RowState::kWaiting));
}

// Two of three outputs are there before the run, so one answer has to cover both of them and leave
// the third file to be converted as usual, unless the run is cancelled.
TEST_F(QueueTest, ExistingOutputsAreAskedAboutOnceForTheWholeRun) {
    const std::string a = Input(test::WmaFixture(2, 44100, 2, 3.0), "a.wma");
    const std::string b = Input(test::WmaFixture(1, 22050, 1, 2.0), "b.wma");
    const std::string c = Input(test::WmaFixture(2, 22050, 1, 2.0), "c.wma");
    struct Case {
        const char* name;
        int answer;
        std::vector<RowState> states;
        bool replaced;  // a.wav and b.wav hold the new sound
    };
    const Case cases[] = {
        {"Replace all", IDYES, {RowState::kDone, RowState::kDone, RowState::kDone}, true},
        {"Skip existing", IDNO, {RowState::kSkipped, RowState::kSkipped, RowState::kDone}, false},
        {"Cancel", IDCANCEL, {RowState::kWaiting, RowState::kWaiting, RowState::kWaiting}, false},
    };
    // Named `c_` because `c` is the third input, used in the loop as well.
    for (const Case& c_ : cases) {
        SCOPED_TRACE(c_.name);
        // The window of the pass before may have left its queue saved. The new window would offer
        // it, which would add a box and rows to those counted below.
        QFile::remove(QueueFilePath());
        const std::string out = test::MakeTempFolder("queue-existing");
        std::ofstream(out + "/a.wav") << "old a";
        std::ofstream(out + "/b.wav") << "old b";
        auto window = MakeWindow();
        dialogs_->Clear();
        window->AddToQueue(
            {QString::fromStdString(a), QString::fromStdString(b), QString::fromStdString(c)});
        ASSERT_TRUE(WaitForRows(*window, 3));
        dialogs_->QueueBoxAnswer(c_.answer);
        // The result is not checked, because Cancel rightly starts no run; the states below tell
        // the three answers apart.
        RunInto(*window, out);
        ASSERT_EQ(dialogs_->boxes().size(), 1u) << "one question for the whole run";
        const BoxRequest& asked = dialogs_->boxes()[0];
        EXPECT_EQ(asked.buttons, BoxButtons::kYesNoCancel);
        EXPECT_EQ(asked.yesText, "Replace all");
        EXPECT_EQ(asked.noText, "Skip existing");
        // The count is of a.wav and b.wav; c.wav is not there yet.
        EXPECT_TRUE(asked.text.startsWith("2 of the outputs exist already"))
            << asked.text.toStdString();
        EXPECT_EQ(States(*window), c_.states);
        if (c_.replaced) {
            ExpectBitExact(a, out + "/a.wav");
            ExpectBitExact(b, out + "/b.wav");
        } else {
            // Five bytes are the length of "old a" and of "old b": the old files were left as they
            // were.
            EXPECT_EQ(test::ReadFile(out + "/a.wav").size(), 5u);
            EXPECT_EQ(test::ReadFile(out + "/b.wav").size(), 5u);
        }
        // Nothing stands in the way of c.wav, so it is written for both "Replace all" and "Skip
        // existing".
        EXPECT_EQ(fs::exists(out + "/c.wav"), c_.answer != IDCANCEL);
        if (c_.answer == IDNO) {
            ExpectBitExact(c, out + "/c.wav");
        }
        EXPECT_TRUE(LeftoversIn(out).empty());
        fs::remove_all(out);
    }
}

// Stop is pressed while files are being converted and others have not begun. The five long inputs
// are there so that some rows are still waiting at that moment.
TEST_F(QueueTest, StopEndsEveryRunningFileCompleteAndStartsNoOther) {
    const std::string longMedia = test::LongMedia();
    std::vector<QString> paths;
    for (const char* name : {"l1.wma", "l2.wma", "l3.wma", "l4.wma", "l5.wma"}) {
        paths.push_back(QString::fromStdString(Input(longMedia, name)));
    }
    auto window = MakeWindow();
    window->AddToQueue(QStringList(paths.begin(), paths.end()));
    ASSERT_TRUE(WaitForRows(*window, 5));
    window->Control(IDC_OUTPUT)->setProperty("text", QString::fromStdString(Out("x.wav")));
    window->Button(IDC_CONVERT)->click();
    ASSERT_TRUE(window->QueueRunning());
    // Waits for real progress in the first row as well as on the bar, so that Stop meets a file
    // already partly converted.
    ASSERT_TRUE(test::WaitFor([&] {
        return test::Progress(*window).value() > 0 &&
               window->Queue().Row(0).state == RowState::kConverting &&
               window->Queue().Row(0).progress > 0;
    }));
    EXPECT_EQ(test::ConvertCaption(*window), "Stop");
    // The rows of a run stay while it runs, those not begun as well.
    QTableView* view = window->QueueView();
    view->setFocus();
    view->selectionModel()->setCurrentIndex(
        window->Queue().index(4, 0),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QTest::keyClick(view, Qt::Key_Delete);
    EXPECT_EQ(window->Queue().rowCount(), 5);
    EXPECT_TRUE(window->Queue()
                    .data(window->Queue().index(0, QueueModel::kState), Qt::DisplayRole)
                    .toString()
                    .startsWith("converting "));
    // The same button is Stop while a run is on. The click only asks for the end; the running
    // files are completed first, hence the wait.
    window->Button(IDC_CONVERT)->click();
    ASSERT_TRUE(test::WaitFor([&] { return !window->QueueRunning(); }));
    int stopped = 0;
    for (const QueueRow& row : window->Queue().Rows()) {
        const std::string output = Out(row.outputName);
        // A file may have reached its own end before Stop took hold, so kDone counts too. Either
        // way it must be a complete file whose header gives its true length.
        if (row.state == RowState::kStopped || row.state == RowState::kDone) {
            ++stopped;
            const auto file = test::ReadFile(output);
            EXPECT_TRUE(test::HeaderMatchesLength(file)) << output;
            EXPECT_EQ(row.outputSize, file.size());
        } else {
            EXPECT_EQ(row.state, RowState::kWaiting) << "not started: waits for the next run";
            EXPECT_FALSE(fs::exists(output)) << output;
        }
    }
    // The first row was seen converting, so at least one file was begun. A count of five would
    // mean that Stop had not held back the rest.
    EXPECT_GE(stopped, 1);
    EXPECT_LT(stopped, 5) << "the files not begun were not started";
    EXPECT_TRUE(LeftoversIn(OutputFolder()).empty());
}

TEST_F(QueueTest, TheQueueAndItsMarksAreTakenUpAgainAtTheNextStart) {
    const std::string a = Input(test::WmaFixture(2, 44100, 2, 3.0), "a.wma");
    const std::string b = Input(test::WmaFixture(1, 22050, 1, 2.0), "b.wma");
    {
        auto window = MakeWindow();
        window->AddToQueue({QString::fromStdString(a), QString::fromStdString(b)});
        ASSERT_TRUE(WaitForRows(*window, 2));
        // Selecting a row opens its file; the marks set then are the row's.
        window->QueueView()->selectionModel()->setCurrentIndex(
            window->Queue().index(0, 0),
            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        ASSERT_TRUE(test::WaitFor([&] { return window->Preview() && !window->OpeningMedia(); }));
        EXPECT_EQ(window->mediaPath(), a);
        // Tried again until it returns true, since the preview may not be ready to seek at once.
        ASSERT_TRUE(test::WaitFor([&] { return window->SeekToTime(10'000'000); }));
        // The position may come to rest a little before the target, so 9'000'000 is enough. The
        // start mark is taken from the preview's position, which must therefore have left 0.
        ASSERT_TRUE(
            test::WaitFor([&] { return window->Preview()->CurrentPosition() >= 9'000'000; }));
        window->Button(IDC_START_TIME)->click();
        EXPECT_GT(window->Queue().Row(0).start, 0);
        EXPECT_NE(window->Queue()
                      .data(window->Queue().index(0, QueueModel::kMarks), Qt::DisplayRole)
                      .toString(),
                  "whole");
        QTest::qWait(50);  // the save is queued behind the change
        // The window is killed, not closed: only what was saved as the user went is left.
    }
    // Read from the file after the window is gone, so the mark must have been saved while it was
    // open. Without exactly two rows the value is -1 and the check below fails, instead of reading
    // a row that is not there.
    const MediaTime start = [] {
        const std::vector<QueueRow> saved = LoadQueue(QueueFilePath());
        return saved.size() == 2 ? saved[0].start : MediaTime(-1);
    }();
    ASSERT_GT(start, 0);

    // Queued before the window is made, because the question about the saved queue comes at its
    // start.
    dialogs_->QueueBoxAnswer(IDYES);
    auto window = MakeWindow();
    ASSERT_TRUE(WaitForRows(*window, 2));
    ASSERT_EQ(dialogs_->boxes().size(), 1u);
    EXPECT_EQ(dialogs_->boxes()[0].text,
              "Files in the queue when the program last ended: 2. Put them back in the queue?");
    EXPECT_EQ(window->Queue().Row(0).start, start);
    EXPECT_EQ(window->Queue().Row(1).input, b);

    // A row that was converting when the program ended is not done.
    std::vector<QueueRow> rows = window->Queue().Rows();
    // `rows` is a copy: the state is changed in the saved file only, and the window's own rows
    // stay waiting for the run below.
    rows[1].state = RowState::kConverting;
    ASSERT_TRUE(SaveQueue(QueueFilePath(), rows));
    const std::vector<QueueRow> reread = LoadQueue(QueueFilePath());
    ASSERT_EQ(reread.size(), 2u);
    EXPECT_EQ(reread[1].state, RowState::kWaiting);

    // The marked row converts its range only.
    dialogs_->Clear();
    ASSERT_TRUE(RunInto(*window, OutputFolder()));
    EXPECT_EQ(States(*window), (std::vector<RowState>{RowState::kDone, RowState::kDone}));
    const auto whole = test::ToolDefaultDecode(a);
    const auto part = test::WavData(test::ReadFile(Out("a.wav")));
    ASSERT_GT(part.size(), 0u);
    // Shorter than the whole shows that the mark was used, and it keeps the subtraction below
    // within `whole`.
    ASSERT_LT(part.size(), whole.size());
    // The range runs to the end: its sound is the end of the whole, sample for sample.
    EXPECT_TRUE(std::equal(part.begin(), part.end(), whole.end() - static_cast<long>(part.size())));
    ExpectBitExact(b, Out("b.wav"));
    // Declining the offer forgets the saved queue.
    window.reset();
    dialogs_->Clear();
    dialogs_->QueueBoxAnswer(IDNO);
    auto declined = MakeWindow();
    ASSERT_TRUE(test::WaitFor([&] { return !dialogs_->boxes().empty(); }));
    EXPECT_EQ(declined->Queue().rowCount(), 0);
    // Waited for, as the file need not be gone at the moment the question is answered.
    EXPECT_TRUE(test::WaitFor([] { return !QFile::exists(QueueFilePath()); }));
}

}  // namespace
}  // namespace kestrova
