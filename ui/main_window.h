// SPDX-License-Identifier: GPL-2.0-or-later
// The main window: every control the user works with, and the state of the opened media file.
#pragma once

#include <QDialog>
#include <QIcon>
#include <QString>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "convert/media_time.h"
#include "preview/preview_player.h"

class QLabel;
class QMimeData;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace kestrova {

class ConversionRunner;
struct JobResult;
class SeekSlider;

// The slider's steps: position p stands for p/600 of the player's stop position.
inline constexpr int kSliderSteps = 600;
// The progress bar's range.
inline constexpr int kProgressSteps = 1000;

class MainWindow : public QDialog {
    Q_OBJECT

  public:
    // `instance` is handed to every preview player the window makes.
    explicit MainWindow(const PreviewInstance& instance, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Shows the window and runs it until it ends; Accepted for OK (Enter), Rejected otherwise.
    int DoModal();

    // Set-up, run once by the constructor: the controls' first state and the stored output.
    void SetUpWindow();
    // The close request: releases the preview, saves the output path, runs the update
    // reminder and ends the window.
    void OnClose();
    // A close request from outside the window (a signal, the end of the desktop session): the
    // close sequence without the update reminder. A running job completes its file first, as
    // at every close; a box still open is closed as by its close box.
    void OnEndRequest();

    // The media control set: the eleven controls that need an open file.
    int DisableMediaControls();
    int EnableMediaControls();
    // Closes and deletes the preview player, if any (dropping a file it is still loading), and
    // puts the slider back to 0. Always 1.
    int ReleasePreview();
    // A new preview player for `path`: 1 when it has started loading the file (the window goes
    // on in OnPreviewOpened, with the media controls disabled and a busy pointer until then),
    // else 0 with `path` emptied.
    int CreatePreview(std::string& path);
    // The preview player; null when no file is open or being opened.
    PreviewPlayer* Preview() const { return preview_.get(); }
    // True while the preview player loads the file being opened.
    bool OpeningMedia() const { return opening_; }
    // The short name shown for `path`: 1 with `out` set, or 0 for an empty path.
    static int DisplayName(const std::string& path, std::string& out);
    // The duration of the file at `path`: 1 with `duration` set, or 0.
    static int ReadDuration(const std::string& path, MediaTime& duration);
    // 1 when `path` can be opened for reading.
    static int FileExists(const std::string& path);

    // Commands, each bound to its control.
    void OnOpenMediaFile();
    void OnCloseMedia();
    void OnAbout();
    void OnSysCommand(unsigned id);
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
    // Runs the command of control `id`, as a click of it does.
    void OnCommand(int id);

    // Opens `path` as Open Media File does once its dialog has given a file; the open ends once
    // the player has loaded the file or refused it.
    void OpenMediaFile(const QString& path);
    // Shows the player's last polled position in the info label and the slider.
    void RefreshPosition();
    // Asks the player to seek to slider position `pos`; 1 when a seek was asked for.
    int SeekToSliderPos(int pos);
    // The window's data exchange: controls to members when `saveAndValidate`, else the other way.
    void UpdateData(bool saveAndValidate);

    // A control by its template id; null for none.
    QWidget* Control(int id) const;
    QPushButton* Button(int id) const;
    // True from the start of a job until the window has shown how it ended.
    bool HasWorker() const { return jobRunning_; }

    // The state record.
    QProgressBar* m_ctlProgress = nullptr;
    QLabel* m_ctlEndLabel = nullptr;
    QLabel* m_ctlStartLabel = nullptr;
    SeekSlider* m_ctlSlider = nullptr;
    QString m_strInfo;
    QString m_strOutput;
    QIcon m_hIcon;
    MediaTime m_tStart = 0;
    MediaTime m_tEnd = 0;
    std::string m_szMediaPath;
    std::int32_t m_nDurationSec = 0;
    PreviewInstance m_hInstance;
    std::int32_t m_nSliderPos = 0;
    MediaTime m_tDuration = 0;
    std::int32_t m_nStartSec = 0;
    std::int32_t m_nEndSec = 0;

  signals:
    // A job has ended, and the window has shown how.
    void conversionEnded();

  public slots:
    void done(int result) override;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void BuildControls();
    void ReleasePreviewAndSaveOutput();
    void BindCommands();
    void ShowClock(QLabel* label, std::int32_t seconds);
    void ShowMarkLabels(std::int32_t startSec, std::int32_t endSec);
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
    static std::optional<QString> DroppedMediaFile(const QMimeData* data);

    std::map<int, QWidget*> controls_;
    QLineEdit* output_ = nullptr;
    QLabel* info_ = nullptr;
    std::unique_ptr<ConversionRunner> runner_;
    bool jobRunning_ = false;
    // A Convert press that waits for the previous job to finish its file.
    bool convertPending_ = false;
    // How the window ends once its running job has finished its file.
    std::optional<int> pendingResult_;
    bool closing_ = false;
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
};

}  // namespace kestrova
