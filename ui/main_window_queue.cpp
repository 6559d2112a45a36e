// SPDX-License-Identifier: GPL-2.0-or-later
// The main window's queue: many files, each with its own marks, converted in one run by the
// batch runner the command-line tool uses, N at a time.
#include <QDockWidget>
#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QTableView>
#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "batch/batch_runner.h"
#include "platform/dialog_seam.h"
#include "ui/main_window.h"
#include "ui/queue_checker.h"
#include "ui/queue_model.h"
#include "ui/queue_store.h"
#include "ui/resource.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;

// How often a run's progress is read from the workers' counters.
constexpr int kQueuePollMs = 100;
// Rows appended to the list in one turn of the window's event loop.
constexpr std::size_t kRowsPerTurn = 250;

// The error_code overload keeps a missing or unreadable file from throwing. Its size then counts
// as 0, so a size of 0 can mean an empty file or one that could not be read.
std::uint64_t FileSize(const std::string& path) {
    std::error_code error;
    const auto size = fs::file_size(path, error);
    return error ? 0 : static_cast<std::uint64_t>(size);
}

// A row's share of a run's sound: the length of its marked range, in microseconds; 0 when the
// length is not known.
double ShareOf(const QueueRow& row) {
    // A row without an end mark runs to the file's end, and one whose length is not known either
    // ends at 0. The max turns a start beyond the end into a share of 0 instead of a negative one,
    // which would pull the run's total down. Marks at 10 s and 40 s give the value of 30 s.
    const MediaTime end = row.end.value_or(row.duration.value_or(0));
    return static_cast<double>(std::max<MediaTime>(0, end - row.start));
}

}  // namespace

// ---- the format of a run's outputs

// ---- the list

void MainWindow::BuildQueue() {
    // Builds the model, its background checker, its saver and the docked view, then wires them
    // together. The model must be set on the view before selectionModel() is connected further
    // down, because setModel() is what gives the view the selection model for that model. The dock
    // starts hidden and is shown when rows arrive, from AppendFoundRows or OfferSavedQueue.
    queue_ = new QueueModel(this);
    checker_ = std::make_unique<QueueChecker>();
    saver_ = std::make_unique<QueueSaver>(QueueFilePath());
    queueView_ = new QTableView;
    queueView_->setObjectName(QStringLiteral("queue"));
    queueView_->setAccessibleName(tr("Queue"));
    queueView_->setModel(queue_);
    queueView_->setSelectionBehavior(QAbstractItemView::SelectRows);
    queueView_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    queueView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    queueView_->verticalHeader()->hide();
    queueView_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    queueView_->verticalHeader()->setDefaultSectionSize(queueView_->fontMetrics().height() + 6);
    queueView_->horizontalHeader()->setStretchLastSection(true);
    // Room for ordinary names and formats, in the font's letters.
    const int letter = queueView_->fontMetrics().averageCharWidth();
    for (const auto& [column, letters] : {std::pair{QueueModel::kName, 28},
                                          {QueueModel::kLength, 11},
                                          {QueueModel::kFormat, 36},
                                          {QueueModel::kMarks, 18},
                                          {QueueModel::kOutput, 26}}) {
        // The widths follow the font: with letters 7 pixels wide on average, the name column gets
        // 28 * 7 = 196 pixels.
        queueView_->setColumnWidth(column, letter * letters);
    }
    queueView_->setWordWrap(false);
    // Rows are dragged to a new place.
    queueView_->setDragEnabled(true);
    queueView_->setAcceptDrops(true);
    queueView_->setDragDropMode(QAbstractItemView::InternalMove);
    queueView_->setDefaultDropAction(Qt::MoveAction);
    queueView_->setDropIndicatorShown(true);
    // With overwriting off, a dropped row goes between two rows instead of replacing the cells it
    // lands on.
    queueView_->setDragDropOverwriteMode(false);
    queueDock_ = new QDockWidget(tr("Queue"), this);
    queueDock_->setObjectName(QStringLiteral("queueDock"));
    queueDock_->setWidget(queueView_);
    queueDock_->setFeatures(QDockWidget::DockWidgetClosable);
    addDockWidget(Qt::BottomDockWidgetArea, queueDock_);
    queueDock_->hide();
    // Ctrl+L shows and hides the list.
    auto* toggle = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_L), this);
    connect(toggle, &QShortcut::activated, this,
            [this] { queueDock_->setVisible(!queueDock_->isVisible()); });

    auto* remove = new QShortcut(QKeySequence::Delete, queueView_);
    // The widget context limits the key to the moments when the list itself has the focus. With
    // the default window context, Delete would also reach the queue while another control of the
    // window is in use.
    remove->setContext(Qt::WidgetShortcut);
    connect(remove, &QShortcut::activated, this, &MainWindow::RemoveSelectedRows);
    auto* up = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Up), queueView_);
    up->setContext(Qt::WidgetShortcut);
    connect(up, &QShortcut::activated, this, [this] { MoveSelectedRow(-1); });
    auto* down = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Down), queueView_);
    down->setContext(Qt::WidgetShortcut);
    connect(down, &QShortcut::activated, this, [this] { MoveSelectedRow(1); });

    connect(checker_.get(), &QueueChecker::found, this, &MainWindow::OnQueueFound);
    connect(checker_.get(), &QueueChecker::checked, this, &MainWindow::OnQueueChecked);
    // This connection belongs to the selection model that exists now. Another setModel() call on
    // the view would bring a new selection model, and the connection would have to be made again.
    connect(queueView_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &MainWindow::OnQueueSelection);
    // Both slots hang on the same signal, so a change made through the model reaches the saved
    // queue and the buttons without its caller doing anything. SaveQueueSoon gathers bursts of
    // such signals into one save.
    connect(queue_, &QueueModel::changed, this, &MainWindow::SaveQueueSoon);
    connect(queue_, &QueueModel::changed, this, &MainWindow::UpdateQueueControls);
    queuePoll_.setInterval(kQueuePollMs);
    connect(&queuePoll_, &QTimer::timeout, this, &MainWindow::PollQueueRun);
    // Offered once the window is up and has answered its first events.
    QTimer::singleShot(0, this, &MainWindow::OfferSavedQueue);
}

// Rows of any state count, converted and failed ones too, so a queue that has been run is still
// active until its rows are removed.
bool MainWindow::QueueActive() const {
    return queue_->rowCount() > 0;
}

void MainWindow::UpdateQueueControls() {
    // A single file counts once its preview exists and its opening has ended. The three controls
    // are usable for such a file or for a queue, so removing the last row leaves them enabled when
    // a file is open.
    const bool media = preview_ && !opening_ && !mediaPath_.empty();
    for (const int id : {IDC_CONVERT, IDC_OUTPUT, IDC_BROWSE}) {
        Control(id)->setEnabled(media || QueueActive());
    }
    if (!QueueActive()) {
        queueDock_->hide();  // the last row removed: the window is as without a queue
    }
}

// True while found files still wait to become rows or the checker has work. Both parts are needed:
// the checker may be idle while found_ still holds items for a later turn.
bool MainWindow::CheckingQueue() const {
    return !found_.empty() || checker_->Busy();
}

void MainWindow::AddToQueue(const QStringList& paths) {
    std::vector<std::string> inputs;
    for (const QString& path : paths) {
        inputs.push_back(path.toStdString());
    }
    // An empty list starts no expansion. Otherwise the checker reports what it finds through its
    // found signal, and OnQueueFound takes it from there.
    if (!inputs.empty()) {
        checker_->Expand(std::move(inputs));
    }
}

void MainWindow::OnQueueFound(const std::vector<BatchItem>& items) {
    // Whether found_ was empty has to be read before the insert. When it was not, AppendFoundRows
    // has already scheduled its next turn, which will take the new items too; calling it here as
    // well would start a second chain of turns.
    const bool idle = found_.empty();
    found_.insert(found_.end(), items.begin(), items.end());
    if (idle) {
        AppendFoundRows();
    }
}

// Moves at most kRowsPerTurn items from found_ into the model, then lets the event loop run before
// the next batch, so a large folder does not freeze the window. 600 found files arrive as 250, 250
// and 100 rows.
void MainWindow::AppendFoundRows() {
    std::vector<QueueRow> rows;
    while (!found_.empty() && rows.size() < kRowsPerTurn) {
        BatchItem item = std::move(found_.front());
        found_.pop_front();
        QueueRow row;
        row.input = item.input;
        row.outputName = item.output;
        // An item that already has a problem enters the list as failed and checked, so the loop
        // below does not send it to the checker.
        if (!item.problem.empty()) {
            row.state = RowState::kFailed;
            row.reason = QString::fromStdString(item.problem);
            row.checked = true;
        }
        rows.push_back(std::move(row));
    }
    if (!found_.empty()) {
        // The timer fires from the event loop, after this call has returned, so the rows of this
        // turn are appended before those of the next.
        QTimer::singleShot(0, this, &MainWindow::AppendFoundRows);
    }
    // Append hands back the ids of the new rows. The checks are asked for by id and not by place,
    // because rows can be moved or removed before an answer comes.
    const std::vector<std::uint64_t> ids = queue_->Append(std::move(rows));
    for (const std::uint64_t id : ids) {
        const QueueRow& row = queue_->Row(queue_->RowOf(id));
        if (!row.checked) {
            checker_->Check(id, row.input);
        }
    }
    // Rows come here from several files or from a folder: the list shows them, even a
    // folder's one file (a single file dropped or chosen opens as before, without a list).
    if (!ids.empty()) {
        queueDock_->show();
    }
}

void MainWindow::OnQueueChecked(const FileCheck& check) {
    queue_->Update(check.id, [&](QueueRow& row) {
        row.checked = true;
        row.duration = check.duration;
        row.sourceFormat = QString::fromStdString(check.format);
        // Length and format are stored in any case, but only a waiting row can turn failed here.
        // An answer that comes late must not overwrite the state of a row that is converting or
        // has its outcome.
        if (!check.problem.empty() && row.state == RowState::kWaiting) {
            row.state = RowState::kFailed;
            row.reason = QString::fromStdString(check.problem);
        }
    });
}

void MainWindow::OnQueueSelection() {
    const QModelIndex current = queueView_->currentIndex();
    if (!current.isValid()) {
        return;
    }
    const QueueRow& row = queue_->Row(current.row());
    // The row that is already open is not opened again, which would start its preview anew. A
    // failed row without a length is left alone, while a failed row whose length was read can
    // still be opened.
    if (row.id == openRow_ || (row.state == RowState::kFailed && row.duration == std::nullopt)) {
        return;
    }
    // Set before the file is opened, because ApplyRowMarks uses it to find the row whose marks
    // belong to the file. The value 0 stands for no row.
    openRow_ = row.id;
    OpenMediaFile(QString::fromStdString(row.input));
}

void MainWindow::ApplyRowMarks() {
    const int place = queue_->RowOf(openRow_);
    // The row may have been removed, or a file from elsewhere may be open. The link is then
    // dropped, so that marks set from now on are not written into an unrelated row.
    if (place < 0 || queue_->Row(place).input != mediaPath_) {
        openRow_ = 0;
        return;
    }
    const QueueRow& row = queue_->Row(place);
    // The row's marks are fitted to the length of the opened file: an end at 70 s in a file of 60
    // s becomes 60 s, and a row without an end gets the whole length.
    startMark_ = std::clamp<MediaTime>(row.start, 0, duration_);
    endMark_ = std::clamp<MediaTime>(row.end.value_or(duration_), 0, duration_);
    ShowMarkLabels();
}

// The counterpart of ApplyRowMarks: it copies the window's marks back into the open row. The path
// is compared as well as the id, so the marks of one file cannot end up in the row of another.
void MainWindow::RememberRowMarks() {
    if (openRow_ == 0 || mediaPath_.empty()) {
        return;
    }
    const int place = queue_->RowOf(openRow_);
    if (place < 0 || queue_->Row(place).input != mediaPath_) {
        return;
    }
    queue_->Update(openRow_, [&](QueueRow& row) {
        row.start = startMark_;
        // An end mark at the file's end is stored as no end at all, which ApplyRowMarks reads back
        // as the full length.
        row.end = endMark_ == duration_ ? std::nullopt : std::optional<MediaTime>(endMark_);
    });
    SaveQueueSoon();
}

void MainWindow::RemoveSelectedRows() {
    std::vector<int> places;
    for (const QModelIndex& index : queueView_->selectionModel()->selectedRows()) {
        // The rows of a run stay until it has ended: its workers take them in turn.
        const std::uint64_t id = queue_->Row(index.row()).id;
        if (!queueRun_ || std::find(runIds_.begin(), runIds_.end(), id) == runIds_.end()) {
            places.push_back(index.row());
        }
    }
    // The places are gathered first and removed in one call. Removing rows inside the loop would
    // shift the places of the rows still to be visited.
    queue_->Remove(std::move(places));
}

// Moves the current row by the given number of places, -1 for up and 1 for down. The current index
// is changed only if the model accepted the move.
void MainWindow::MoveSelectedRow(int by) {
    const QModelIndex current = queueView_->currentIndex();
    if (!current.isValid()) {
        return;
    }
    const int to = current.row() + by;
    if (queue_->Move(current.row(), to)) {
        // Without the blocker, the new current index would reach OnQueueSelection as if the user
        // had picked a row, and could open a file merely because its row was moved.
        const QSignalBlocker quiet(queueView_->selectionModel());
        queueView_->selectionModel()->setCurrentIndex(
            queue_->index(to, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
}

// ---- saving and taking up again

void MainWindow::SaveQueueSoon() {
    // Calls made while a save is pending are covered by it, since the rows are read when the timer
    // fires and not when the save is asked for. Ten changes in one turn of the event loop lead to
    // one save.
    if (saveQueued_) {
        return;
    }
    saveQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        // The flag is cleared when the save runs, so that a later change schedules a new one.
        saveQueued_ = false;
        saver_->Save(queue_->Rows());
    });
}

void MainWindow::OfferSavedQueue() {
    std::vector<QueueRow> saved = LoadQueue(QueueFilePath());
    // Rows may already have been added by the time this runs. They take precedence, and the
    // question is not asked.
    if (saved.empty() || QueueActive()) {
        return;
    }
    // A queue whose every file was converted is over: nothing to offer.
    if (std::all_of(saved.begin(), saved.end(),
                    [](const QueueRow& row) { return row.state == RowState::kDone; })) {
        // Saving an empty list replaces the old queue, so the next start does not find it again.
        // The same is done below when the offer is declined.
        saver_->Save({});
        return;
    }
    const int answer = OwnedBox(
        this,
        tr("Files in the queue when the program last ended: %1. Put them back in the queue?")
            .arg(saved.size()),
        tr("Queue"), BoxButtons::kYesNo, BoxIcon::kInformation);
    if (answer != IDYES) {
        saver_->Save({});
        return;
    }
    const std::vector<std::uint64_t> ids = queue_->Append(std::move(saved));
    for (const std::uint64_t id : ids) {
        // Restored rows are checked again whatever their saved state. OnQueueChecked turns only
        // waiting ones into failed, so earlier outcomes stay as they were.
        checker_->Check(id, queue_->Row(queue_->RowOf(id)).input);
    }
    queueDock_->show();
}

// ---- the run

void MainWindow::OnConvertQueue() {
    if (queueRun_) {
        // Each running conversion completes its file with the sound so far; no other starts.
        queueStop_.store(true);
        // The button changes back at once, but queueRun_ lives on until PollQueueRun sees the run
        // ended. Pressing it again before then sets the same flag and cannot start a second run.
        convert_->setText(tr("Convert"));
        return;
    }
    // Takes over a path typed but not yet applied, because the folder of outputPath_ decides where
    // the whole queue is written. The file name in that path is not used; each row brings its own.
    TakeOutputField();
    const fs::path folder = QFileInfo(outputPath_).absolutePath().toStdString();
    std::vector<BatchItem> items;
    std::vector<std::uint64_t> ids;
    std::vector<double> shares;
    for (const QueueRow& row : queue_->Rows()) {
        // Rows with any outcome, stopped and skipped ones included, are passed over, so pressing
        // Convert again continues with what is still waiting.
        if (row.state != RowState::kWaiting) {
            continue;
        }
        BatchItem item;
        item.input = row.input;
        item.output = (folder / row.outputName).string();
        item.start = row.start;
        item.end = row.end;
        item.size = FileSize(row.input);
        // items, ids and shares grow in step, so the same index means the same file in each.
        // PollQueueRun depends on this when the runner reports a file by its index.
        items.push_back(std::move(item));
        ids.push_back(row.id);
        shares.push_back(ShareOf(row));
    }
    if (items.empty()) {
        OwnedBox(this, tr("No file of the queue is waiting to be converted."), tr("Information"),
                 BoxButtons::kOk, BoxIcon::kInformation);
        return;
    }
    // Two rows writing one file: shown and refused before anything is written.
    std::map<std::string, std::size_t> writers;
    QStringList clashes;
    std::set<std::uint64_t> clashing;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Normalizing lets two spellings of one path meet: "out/./a.mp3" and "out/a.mp3" give the
        // same key. This works on the text alone and does not touch the disk.
        const std::string key = fs::path(items[i].output).lexically_normal().string();
        // emplace keeps the first writer of a path, so with three rows for one output the second
        // and the third are both reported against the first. The set holds the first row's id
        // once.
        const auto [at, added] = writers.emplace(key, i);
        if (!added) {
            clashes << tr("%1 and %2 would both be written to %3")
                           .arg(QString::fromStdString(items[at->second].input),
                                QString::fromStdString(items[i].input),
                                QString::fromStdString(items[i].output));
            clashing.insert(ids[at->second]);
            clashing.insert(ids[i]);
        }
    }
    if (!clashes.isEmpty()) {
        // The rows in conflict are left selected, so they can be found in the list once the box is
        // closed.
        queueView_->clearSelection();
        for (const std::uint64_t id : clashing) {
            queueView_->selectionModel()->select(
                queue_->index(queue_->RowOf(id), 0),
                QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        OwnedBox(this,
                 tr("Nothing was converted: two files of the queue would write one output.") +
                     QStringLiteral("\n") + clashes.join(QStringLiteral("\n")),
                 tr("Error"));
        return;
    }
    const auto existing = std::count_if(items.begin(), items.end(), [](const BatchItem& item) {
        // With an error code the test cannot throw; an output that cannot be examined counts as
        // not existing.
        std::error_code error;
        return fs::exists(item.output, error);
    });
    bool replace = false;
    if (existing > 0) {
        BoxRequest question;
        question.owner = this;
        question.text = tr("%1 of the outputs exist already. Replace them all, or skip the files "
                           "whose output exists?")
                            .arg(existing);
        question.caption = tr("Warning");
        question.buttons = BoxButtons::kYesNoCancel;
        question.icon = BoxIcon::kWarning;
        question.yesText = tr("Replace all");
        question.noText = tr("Skip existing");
        const int answer = Dialogs().ShowBox(question);
        // Cancelling leaves before any member of the run is touched, so the queue stays as it was.
        if (answer == IDCANCEL) {
            return;
        }
        replace = answer == IDYES;
    }
    std::error_code error;
    fs::create_directories(folder, error);
    // A run that was stopped leaves the flag set. It must be cleared before the new runner starts,
    // or the new run would be stopped from the outset.
    queueStop_.store(false);
    runIds_ = std::move(ids);
    runShares_ = std::move(shares);
    runDone_ = 0;
    // The number of workers is worked out from the item count before items is moved into the
    // runner.
    const unsigned workers = WorkerCount(0, items.size());
    queueRun_ =
        std::make_unique<BatchRunner>(std::move(items), replace, queueStop_, ChosenOutput());
    queueRun_->Start(workers);
    convert_->setText(tr("Stop"));
    progress_->setValue(0);
    queuePoll_.start();
}

// Runs on the window's thread at each tick of queuePoll_: it takes the outcomes of finished files
// into their rows, then shows how far the running ones are, and ends the run when the workers are
// done.
void MainWindow::PollQueueRun() {
    if (!queueRun_) {
        return;
    }
    using Kind = BatchOutcome::Kind;
    bool ended = false;
    // Asked before the finished files are taken, with no waiting. In the other order, a file
    // finishing between the two calls could be missed, because EndQueueRun destroys the runner
    // with its outcomes.
    ended = queueRun_->WaitFor(std::chrono::milliseconds(0));
    for (const std::size_t index : queueRun_->TakeFinished()) {
        const BatchOutcome& outcome = queueRun_->OutcomeOf(index);
        const std::string& output = queueRun_->Items()[index].output;
        // The full share is added whatever the outcome. A failed or skipped file needs no more
        // work, so the bar moves past it.
        runDone_ += runShares_[index];
        queue_->Update(runIds_[index], [&](QueueRow& row) {
            row.progress = 0;
            switch (outcome.kind) {
                case Kind::kNotStarted:
                    // A file the stopped run did not reach goes back to waiting, and the next run
                    // takes it up.
                    row.state = RowState::kWaiting;
                    break;
                case Kind::kConverted:
                case Kind::kStopped:
                    row.state =
                        outcome.kind == Kind::kConverted ? RowState::kDone : RowState::kStopped;
                    // The result may name another path under which the output was kept; the size
                    // is then read from there.
                    row.outputSize =
                        FileSize(outcome.result.keptAs.empty() ? output : outcome.result.keptAs);
                    row.reason = QString::fromStdString(outcome.result.note);
                    break;
                case Kind::kSkipped:
                    row.state = RowState::kSkipped;
                    row.reason = tr("its output exists");
                    break;
                case Kind::kFailed:
                    row.state = RowState::kFailed;
                    // The reason comes from the first source with text: the outcome's own note,
                    // then ReasonText, and EndText if that leaves it empty.
                    row.reason = QString::fromStdString(
                        outcome.note.empty() ? ReasonText(outcome.result) : outcome.note);
                    if (row.reason.isEmpty()) {
                        row.reason = QString::fromStdString(EndText(outcome.result));
                    }
                    break;
            }
        });
        SaveQueueSoon();
    }
    const BatchProgress progress = queueRun_->Progress();
    double running = 0;
    for (const RunningFile& file : progress.running) {
        // A running file's position is in thousandths of its own work. With shares of 60 and 40,
        // the first file done and the second at 500, the bar stands at (60 + 20) / 100 = 0.8.
        running += runShares_[file.index] * file.position / 1000.0;
        queue_->Update(runIds_[file.index], [&](QueueRow& row) {
            row.state = RowState::kConverting;
            row.progress = file.position;
        });
    }
    double total = 0;
    for (const double share : runShares_) {
        total += share;
    }
    // By the sound written; by the files' sizes while the lengths are not known.
    const double done = total > 0 ? (runDone_ + running) / total : progress.workDone;
    progress_->setValue(static_cast<int>(std::clamp(done, 0.0, 1.0) * kProgressSteps));
    if (ended) {
        EndQueueRun();
    }
}

void MainWindow::EndQueueRun() {
    queuePoll_.stop();
    // The pointer doubles as the sign that a run is going on. Resetting it lets rows of the run be
    // removed again and makes the next press of Convert start a new run.
    queueRun_.reset();
    // The whole queue's count, rows that failed their check included.
    std::map<RowState, int> counts;
    for (const QueueRow& row : queue_->Rows()) {
        ++counts[row.state];
    }
    progress_->setValue(0);
    convert_->setText(tr("Convert"));
    ShowFinishedLine(tr("Queue: %1 converted, %2 stopped, %3 skipped, %4 failed")
                         .arg(counts[RowState::kDone])
                         .arg(counts[RowState::kStopped])
                         .arg(counts[RowState::kSkipped])
                         .arg(counts[RowState::kFailed]),
                     QString());
    SaveQueueSoon();
    emit conversionEnded();
    // An end of the window that was held back goes ahead now, last of all, after the runner is
    // gone and the end of the conversion has been announced.
    if (endPending_) {
        endPending_ = false;
        EndWindow();
    }
}

}  // namespace kestrova
