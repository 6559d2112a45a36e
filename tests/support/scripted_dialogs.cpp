// SPDX-License-Identifier: GPL-2.0-or-later
#include "scripted_dialogs.h"

namespace kestrova::test {

// SetDialogs keeps a plain pointer, so this object has to outlive every dialog asked while it is
// in place.
ScriptedDialogs::ScriptedDialogs() {
    SetDialogs(this);
}

ScriptedDialogs::~ScriptedDialogs() {
    SetDialogs(nullptr);
}

// The request is recorded before an answer is looked up, so a box that gets the default answer
// counts too.
int ScriptedDialogs::ShowBox(const BoxRequest& request) {
    boxes_.push_back(request);
    if (boxAnswers_.empty()) {
        return request.buttons == BoxButtons::kYesNo ? IDNO : IDOK;
    }
    const int answer = boxAnswers_.front();
    boxAnswers_.pop_front();
    return answer;
}

std::optional<QString> ScriptedDialogs::AskFile(const FileDialogRequest& request) {
    fileDialogs_.push_back(request);
    if (files_.empty()) {
        return std::nullopt;
    }
    // A copy, since pop_front ends the life of the element that front() refers to.
    auto answer = files_.front();
    files_.pop_front();
    return answer;
}

std::optional<QStringList> ScriptedDialogs::AskFiles(const FileDialogRequest& request) {
    if (fileLists_.empty()) {
        // Nothing is recorded on this path; the base class falls back on single-file answers, and
        // AskFile records those.
        return DialogSeam::AskFiles(request);
    }
    fileDialogs_.push_back(request);
    auto answer = fileLists_.front();
    fileLists_.pop_front();
    return answer;
}

}  // namespace kestrova::test
