// SPDX-License-Identifier: GPL-2.0-or-later
// Helpers shared by the tests of the Qt parts: readable QStrings in failures, and a desktop that
// records what it is asked to open.
#pragma once

#include <QString>
#include <QUrl>
#include <ostream>
#include <vector>

#include "platform/shell_seam.h"

QT_BEGIN_NAMESPACE
// Readable failures: gtest prints a QString as its text.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace kestrova::test {

// Records what the desktop is asked to open, and answers that the opener started (or not).
class RecordingShell : public ShellSeam {
  public:
    RecordingShell() { SetShell(this); }
    ~RecordingShell() override { SetShell(nullptr); }
    RecordingShell(const RecordingShell&) = delete;
    RecordingShell& operator=(const RecordingShell&) = delete;

    void OpenUrl(const QUrl& url, Outcome outcome) override {
        opened.push_back(url);
        outcome(starts);
    }

    bool starts = true;
    std::vector<QUrl> opened;
};

}  // namespace kestrova::test
