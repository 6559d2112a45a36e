// SPDX-License-Identifier: GPL-2.0-or-later
// A job host that records what the job tells it.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "convert/conversion_job.h"

namespace kestrova::test {

class RecordingHost : public ConversionHost {
  public:
    std::string media;
    std::string output;
    CutMarks marks;
    std::atomic<int> idle{1};
    std::vector<int> progress;
    std::vector<std::string> captions;
    // Text and caption; the reason, when there is one, on a second line of the text as the
    // window shows it.
    std::vector<std::pair<std::string, std::string>> messages;
    // Called after each progress update, on the job's thread.
    std::function<void(int)> onProgress;

    std::string MediaPath() override { return media; }
    std::string OutputPath() override { return output; }
    CutMarks Marks() override { return marks; }
    std::atomic<int>& IdleWord() override { return idle; }
    void SetProgress(int position) override {
        progress.push_back(position);
        if (onProgress) {
            onProgress(position);
        }
    }
    void SetCaption(const char* caption) override { captions.emplace_back(caption); }
    void ShowMessage(const std::string& text, const std::string& reason,
                     const std::string& caption) override {
        messages.emplace_back(reason.empty() ? text : text + "\n" + reason, caption);
    }
};

}  // namespace kestrova::test
