// SPDX-License-Identifier: GPL-2.0-or-later
// What the window benchmarks share: boxes answered without a user, and the player's instance with
// a null sound output.
#pragma once

#include <cstdio>
#include <optional>

#include "app/application.h"
#include "platform/dialog_seam.h"
#include "ui/resource.h"
#include "ui/window_layouts.h"

namespace kestrova::bench {

// Answers an OK box with OK and every question with its first answer (Yes, Replace all), and
// every file dialog with a cancel, so nothing waits for a user; each box is told on stderr.
class SilentDialogs : public DialogSeam {
  public:
    int ShowBox(const BoxRequest& request) override {
        std::fprintf(stderr, "box: %s\n", request.text.toUtf8().constData());
        return request.buttons == BoxButtons::kOk ? IDOK : IDYES;
    }
    std::optional<QString> AskFile(const FileDialogRequest&) override { return std::nullopt; }
};

inline PreviewInstance BenchInstance() {
    PreviewInstance instance;
    instance.icon = ProgramIcon();
    instance.mpvOptions = {{"ao", "null"}};
    return instance;
}

}  // namespace kestrova::bench
