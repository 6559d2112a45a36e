// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/window_job.h"

#include <QProgressBar>
#include <QPushButton>
#include <cstring>

#include "platform/dialog_seam.h"
#include "ui/ui_courier.h"

namespace kestrova {

// Takes the inputs over by move, but keeps `idle` by reference and the two controls as plain
// pointers, so the host owns none of these three.
WindowJobHost::WindowJobHost(JobInputs inputs, std::atomic<int>& idle,
                             std::shared_ptr<UiCourier> courier, QProgressBar* progress,
                             QPushButton* convertButton)
    : inputs_(std::move(inputs)),
      idle_(idle),
      courier_(std::move(courier)),
      progress_(progress),
      convertButton_(convertButton) {}

void WindowJobHost::SetProgress(int position) {
    // The lambda gets the bar's pointer and the position, not `this`, so it can run without this
    // host.
    QProgressBar* bar = progress_;
    courier_->Send([bar, position] { bar->setValue(position); });
}

void WindowJobHost::SetCaption(const char* caption) {
    QPushButton* button = convertButton_;
    std::atomic<int>* idle = &idle_;
    const bool running = std::strcmp(caption, "Stop") == 0;
    const QString text = QString::fromUtf8(caption);
    // `text` is a copy, so the caller's `caption` need not last. `idle` is loaded when the lambda
    // runs, not when it is sent, and its address must still hold then.
    courier_->Send([button, idle, running, text] {
        // A stop pressed before this arrived has already captioned the button "Convert".
        if (running && idle->load() == 1) {
            return;
        }
        button->setText(text);
    });
}

void WindowJobHost::ShowMessage(const std::string& text, const std::string& reason,
                                const std::string& caption) {
    // The reason goes on a line of its own under the file's name.
    const QString boxText = QString::fromStdString(reason.empty() ? text : text + "\n" + reason);
    const QString boxCaption = QString::fromStdString(caption);
    // Both strings are captured by value, so they do not depend on the caller's arguments.
    courier_->Send([boxText, boxCaption] { OwnerlessBox(boxText, boxCaption); });
}

}  // namespace kestrova
