// SPDX-License-Identifier: GPL-2.0-or-later
// Answers every box and file dialog from a script and records what was asked.
#pragma once

#include <QString>
#include <deque>
#include <optional>
#include <vector>

#include "platform/dialog_seam.h"

namespace kestrova::test {

class ScriptedDialogs : public DialogSeam {
  public:
    ScriptedDialogs();            // puts itself in place
    ~ScriptedDialogs() override;  // puts the real dialogs back

    // Answers for the next boxes, in order; IDOK (or IDNO for Yes/No) once they run out.
    void QueueBoxAnswer(int answer) { boxAnswers_.push_back(answer); }
    // Answers for the next file dialogs; nullopt is a cancel. Cancel once they run out.
    void QueueFile(std::optional<QString> path) { files_.push_back(std::move(path)); }

    // Answers for the next open dialogs of several files; once they run out, the file dialogs'
    // answers as one file each.
    void QueueFiles(std::optional<QStringList> paths) { fileLists_.push_back(std::move(paths)); }

    int ShowBox(const BoxRequest& request) override;
    std::optional<QStringList> AskFiles(const FileDialogRequest& request) override;
    std::optional<QString> AskFile(const FileDialogRequest& request) override;

    const std::vector<BoxRequest>& boxes() const { return boxes_; }
    const std::vector<FileDialogRequest>& fileDialogs() const { return fileDialogs_; }
    void Clear() {
        boxes_.clear();
        fileDialogs_.clear();
    }

  private:
    std::deque<int> boxAnswers_;
    std::deque<std::optional<QString>> files_;
    std::deque<std::optional<QStringList>> fileLists_;
    std::vector<BoxRequest> boxes_;
    std::vector<FileDialogRequest> fileDialogs_;
};

}  // namespace kestrova::test
