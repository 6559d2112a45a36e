// SPDX-License-Identifier: GPL-2.0-or-later
// The main window: every control the user works with, and the state of the opened media file.
#pragma once

#include <QMainWindow>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QStringList>
#include <atomic>

#include "batch/batch_plan.h"
#include "convert/media_time.h"
#include "convert/output_choice.h"
#include "convert/wav_header.h"
#include "preview/preview_player.h"

class QDockWidget;
class QLabel;
class QTableView;
class QMimeData;
class QStatusBar;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace kestrova {

class BatchRunner;
class ConversionRunner;
struct FileCheck;
class QueueChecker;
class QueueModel;
class QueueSaver;
class EnvelopeRunner;
struct EnvelopeBin;
struct EnvelopeShape;
struct JobResult;
class SeekSlider;
class WaveformOverview;

// The slider's steps: position p stands for p/600 of the player's stop position.
inline constexpr int kSliderSteps = 600;
// The progress bar's range.
inline constexpr int kProgressSteps = 1000;
// How often the overview's position line follows the player while it plays.
inline constexpr int kFollowMs = 50;

class MainWindow : public QMainWindow {
    Q_OBJECT

  public:
    // `instance` is handed to every preview player the window makes.
    explicit MainWindow(const PreviewInstance& instance, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Shows the window at the size, place and state it had when it last closed, where that still
    // fits a screen; otherwise at its first size.
    void ShowAsLastTime();
    // True once the window has ended (it is hidden then, and `ended` has been emitted).
    bool Ended() const { return ended_; }

    // A close request from outside the window (a signal, the end of the desktop session): the
    // close sequence without the update reminder. A running job completes its file first, as
    // at every close; a box still open is closed as by its close box.
    void OnEndRequest();

    // Closes and deletes the preview player, if any (dropping a file it is still loading), and
    // puts the slider back to 0.
    void ReleasePreview();
    // A new preview player for `path`: true when it has started loading the file (the window
    // goes on in OnPreviewOpened, with the media controls disabled and a busy pointer until
    // then); false, with the player released, when it refused the file at once.
    bool CreatePreview(const std::string& path);
    // The preview player; null when no file is open or being opened.
    PreviewPlayer* Preview() const { return preview_.get(); }
    // True while the preview player loads the file being opened.
    bool OpeningMedia() const { return opening_; }

    // The open media file's path as given; empty when no file is open.
    const std::string& mediaPath() const { return mediaPath_; }
    // The open file's duration; kept after the file is closed.
    MediaTime duration() const { return duration_; }
    // The marks: where a conversion starts and ends.
    MediaTime startMark() const { return startMark_; }
    MediaTime endMark() const { return endMark_; }
    // The output path the window works with: the stored one, the one chosen through Browse, or
    // the one read from the output field when Convert was last pressed.
    const QString& outputPath() const { return outputPath_; }

    // The preview window's close request: the player is released and the window has no file.
    void CloseMedia();

    // Opens `path` as Open Media File does once its dialog has given a file; the open ends once
    // the player has loaded the file or refused it.
    void OpenMediaFile(const QString& path);
    // Shows the player's last polled position in the info label and the slider.
    void RefreshPosition();
    // Asks the player to seek to slider position `pos`; true when a seek was asked for.
    bool SeekToSliderPos(int pos);
    // Asks the player to seek to `target`, by the slider's rules (a file ready and its stop
    // position read); true when a seek was asked for.
    bool SeekToTime(MediaTime target);

    // The sound overview and the runner that gives it the open file's envelope.
    WaveformOverview* Overview() const { return overview_; }
    EnvelopeRunner& Envelopes() const { return *envelopes_; }

    // A control by its id (ui/resource.h); null for none.
    QWidget* Control(int id) const;
    QPushButton* Button(int id) const;
    // The output format chosen through Format (remembered in the settings); every conversion
    // the window starts writes it.
    OutputChoice ChosenOutput() const { return formatChoice_; }

    // True from the start of a job until the window has shown how it ended.
    bool HasWorker() const { return jobRunning_ || queueRun_ != nullptr; }

    // ---- the queue of files (ui/main_window_queue.cpp)
    // Adds `paths` to the queue: files as they are, folders with the media files in them (as the
    // tool's --recursive takes them). Each is read off the window's thread.
    void AddToQueue(const QStringList& paths);
    QueueModel& Queue() const { return *queue_; }
    QTableView* QueueView() const { return queueView_; }
    QDockWidget* QueueDock() const { return queueDock_; }
    // True while files added are still being looked at.
    bool CheckingQueue() const;
    // True from the start of a run of the queue until the window has shown how it ended.
    bool QueueRunning() const { return queueRun_ != nullptr; }

  signals:
    // A job has ended, and the window has shown how.
    void conversionEnded();
    // The window has ended: the program's run is over.
    void ended();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private slots:
    // Commands, each bound to its control.
    void OnOpenMediaFile();
    void OnAbout();
    void OnSliderReleased();
    void OnPlay();
    void OnPause();
    void OnStop();
    void OnStartTime();
    void OnEndTime();
    void OnBrowse();
    void OnConvert();
    void OnHelpButton();
    void OnHomepage();
    // Enter in the output field: its text becomes the output path.
    void ApplyOutputField();
    void OnShowInFolder();
    // Format: the output format's box; its OK applies and stores the choice.
    void OnFormat();
    // The overview's requests.
    void OnOverviewSeek(MediaTime target);
    void OnOverviewStep(int direction, bool wholeSecond);
    void OnMarkMoved(bool end, MediaTime at);
    void OnPlayRange();
    void OnOverviewPlayPause();
    // Undo or redo in the overview: both marks at once.
    void OnMarksRestored(MediaTime start, MediaTime end);
    // The envelope of the open file, as it comes.
    void OnEnvelopeStarted(const kestrova::EnvelopeShape& shape);
    void OnEnvelopeBins(qint64 first, const std::vector<kestrova::EnvelopeBin>& bins);
    void OnEnvelopeFinished(bool complete, const QString& problem);
    // The overview's position line, while the player plays.
    void FollowPlayer();

  private:
    // ---- the queue (ui/main_window_queue.cpp)
    void BuildQueue();
    bool QueueActive() const;
    // Convert and the output stay enabled while there is a queue, with or without a file open.
    void UpdateQueueControls();
    void OnQueueFound(const std::vector<BatchItem>& items);
    // Appends the next rows found, a share at a time, so that the window answers in between.
    void AppendFoundRows();
    void OnQueueChecked(const FileCheck& check);
    void OnQueueSelection();
    // Convert with a queue: starts the run of every waiting row, or stops the run.
    void OnConvertQueue();
    void PollQueueRun();
    void EndQueueRun();
    void RemoveSelectedRows();
    void MoveSelectedRow(int by);
    void SaveQueueSoon();
    void OfferSavedQueue();
    // The marks set while a row of the queue is open belong to that row.
    void RememberRowMarks();
    // After a row's file has opened: its own marks.
    void ApplyRowMarks();

    // The close request: releases the preview, saves the output path, runs the update
    // reminder and ends the window.
    void OnClose();
    // Esc: ends the window at once, without saving.
    void OnEscape();
    // While a job runs, asks whether to stop it and quit; true when the user wants to quit.
    bool MayQuitWhileConverting();
    // Ends the window, once a running job has completed its file.
    void EndWindow();
    void BuildControls();
    void BuildFinishedLine();
    // Set-up, run once by the constructor: the controls' first state and the stored output.
    void SetUpWindow();
    void ReleasePreviewAndSaveOutput();
    // The window's size, place and state, kept for the next start.
    void SaveGeometry();
    void BindCommands();
    // The media control set: the twelve controls that need an open file.
    void SetMediaControlsEnabled(bool enabled);
    // Shows the output path the window works with in the output field.
    void ShowOutputPath();
    // The output path becomes `path`, proposed by the program or not.
    void SetOutputPath(const QString& path, bool proposed);
    // The output field's text taken as the output path (a relative path within the folder of the
    // output before); the path stays when the text is unchanged.
    void TakeOutputField();
    // After a file has opened: its name with ".wav", in the output's folder, when the output's
    // name is the default or one the program proposed.
    void ProposeOutputFor(const QString& mediaPath);
    // The output chosen through Browse, stored at once.
    void StoreChosenOutput();
    // A mark's label: its whole seconds, and the time to the millisecond as its tooltip.
    void ShowMark(QLabel* label, MediaTime mark);
    void ShowMarkLabels();
    void SetStartMark(MediaTime at);
    void SetEndMark(MediaTime at);
    // The overview of the file that has just opened: its envelope from the cache or computed.
    void StartOverview();
    // The overview's time axis: the slider handle's travel.
    void AlignOverviewWithSlider();
    // After a seek asked for by the overview: the position shown at once.
    void ShowSoughtPosition();
    void FollowWhilePlaying();
    void ReturnToNoMedia();
    // The player's word on the file being opened: the open's last steps.
    void OnPreviewOpened(bool ready);
    void EndBusy();
    // The info label's text for the open file at `positionSec`, fitted to the label.
    QString InfoText(std::int32_t positionSec) const;
    // The window's title says whether the preview plays without a sound device.
    void ShowSilentPlay(bool silent);
    // Starts the job; `replaceOutput` when the user agreed to replace the output's file.
    bool StartWorker(bool replaceOutput);
    // Asks the running job to stop; it completes its file, and Convert is offered at once.
    void StopJob();
    // The job has ended: its message, the controls back, then what waited for the end.
    void OnWorkerEnded(const JobResult& ended);
    // How the job ended, told the user: a box for a failure, else the finished line.
    void ReportJobEnd(const JobResult& ended, bool stopped);
    // The line under the controls that says what a finished job wrote.
    void ShowFinishedLine(const QString& text, const QString& writtenFile);
    void ClearFinishedLine();
    // Fits the info line to its width again.
    void RefitInfo();
    // ---- the output format (main_window_format.cpp)
    // The stored choice, shown; run once at set-up.
    void LoadOutputFormat();
    // The choice becomes `choice`: stored, and shown in the output format line.
    void ApplyOutputFormat(const OutputChoice& choice);
    // The output format line, for the open file's sound and the choice.
    void ShowOutputFormat();
    // The open file's sound without a choice; nothing when no file is open (the line says so).
    void SetSourceFormat(const std::optional<WaveFormat>& format);

    PreviewInstance instance_;
    std::map<int, QWidget*> controls_;
    QPushButton* convert_ = nullptr;
    QProgressBar* progress_ = nullptr;
    SeekSlider* slider_ = nullptr;
    WaveformOverview* overview_ = nullptr;
    QLabel* startLabel_ = nullptr;
    QLabel* endLabel_ = nullptr;
    QLabel* info_ = nullptr;
    QLineEdit* outputField_ = nullptr;
    QLabel* outputFormat_ = nullptr;
    OutputChoice formatChoice_;
    std::optional<WaveFormat> sourceFormat_;
    QLabel* finishedLine_ = nullptr;
    QPushButton* showInFolder_ = nullptr;
    // The file the finished line is about.
    QString finishedFile_;

    std::string mediaPath_;
    MediaTime duration_ = 0;
    MediaTime startMark_ = 0;
    MediaTime endMark_ = 0;
    QString outputPath_;
    // Whether the output's name is one the program proposed for the open file.
    bool outputProposed_ = false;
    // The folder of the file opened last: the open dialog starts there.
    QString lastMediaFolder_;
    // The position the info line shows, in whole seconds.
    std::int32_t shownPositionSec_ = 0;
    std::unique_ptr<ConversionRunner> runner_;
    // The output of the job running or ended last.
    QString jobOutput_;
    std::unique_ptr<EnvelopeRunner> envelopes_;
    QTimer followTimer_;
    bool jobRunning_ = false;
    // A Convert press that waits for the previous job to finish its file.
    bool convertPending_ = false;
    // The window ends once its running job has finished its file.
    bool endPending_ = false;
    bool closing_ = false;
    bool ended_ = false;
    // The FFmpeg index of the sound stream a conversion of the open file reads; -1 for none.
    int soundStream_ = -1;
    // The left-click window order, carried from each player to the next; outlives them.
    WindowOrder windowOrder_;
    std::unique_ptr<PreviewPlayer> preview_;
    // While the player loads: the path as the user gave it, and why its sound cannot be
    // converted, told once it has opened.
    bool opening_ = false;
    QString openingPath_;
    std::optional<std::string> openingSoundProblem_;

    // ---- the queue
    QueueModel* queue_ = nullptr;
    QTableView* queueView_ = nullptr;
    QDockWidget* queueDock_ = nullptr;
    std::unique_ptr<QueueChecker> checker_;
    std::unique_ptr<QueueSaver> saver_;
    // The row whose file the preview shows; 0 for none.
    std::uint64_t openRow_ = 0;
    std::atomic<bool> queueStop_{false};
    std::unique_ptr<BatchRunner> queueRun_;
    QTimer queuePoll_;
    // The run's rows by their place in the batch, and each one's share of the sound.
    std::vector<std::uint64_t> runIds_;
    std::vector<double> runShares_;
    double runDone_ = 0;
    bool saveQueued_ = false;
    // Files found and not yet in the list.
    std::deque<BatchItem> found_;
};

}  // namespace kestrova
