// SPDX-License-Identifier: GPL-2.0-or-later
// The conversion job as the main window runs it: its inputs taken once, on the window's thread,
// and its reports carried back to the window's controls.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "convert/conversion_job.h"

class QProgressBar;
class QPushButton;

namespace kestrova {

class UiCourier;

// What a job reads from the window, copied when the job is started.
struct JobInputs {
    std::string mediaPath;
    std::string outputPath;
    CutMarks marks;
};

class WindowJobHost : public ConversionHost {
  public:
    // `idle` is the window's word, which outlives the job; the controls are touched only on the
    // window's thread through `courier`.
    WindowJobHost(JobInputs inputs, std::atomic<int>& idle, std::shared_ptr<UiCourier> courier,
                  QProgressBar* progress, QPushButton* convertButton);

    std::string MediaPath() override { return inputs_.mediaPath; }
    std::string OutputPath() override { return inputs_.outputPath; }
    CutMarks Marks() override { return inputs_.marks; }
    std::atomic<int>& IdleWord() override { return idle_; }
    void SetProgress(int position) override;
    void SetCaption(const char* caption) override;
    void ShowMessage(const std::string& text, const std::string& reason,
                     const std::string& caption) override;

  private:
    JobInputs inputs_;
    std::atomic<int>& idle_;
    std::shared_ptr<UiCourier> courier_;
    QProgressBar* progress_ = nullptr;
    QPushButton* convertButton_ = nullptr;
};

}  // namespace kestrova
