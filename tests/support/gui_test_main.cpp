// SPDX-License-Identifier: GPL-2.0-or-later
// The main of every GUI test: the Qt application on the offscreen platform, numeric locale "C"
// for libmpv; a program whose tests all skipped is reported skipped (support/test_result.h).
#include <gtest/gtest.h>

#include <QApplication>
#include <clocale>
#include <cstdlib>

#include "support/test_result.h"

#if defined(__SANITIZE_THREAD__)
// Qt delivers posted events and paints with locks and threads of its own (glib's event loop among
// them), made without the sanitizer, which cannot see them. What happens inside those libraries is
// theirs; our own code stays watched.
extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:libQt6Core.so.6\n"
           "called_from_lib:libQt6Gui.so.6\n"
           "called_from_lib:libglib-2.0.so.0\n";
}
#endif

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName("kestrova");
    // libmpv refuses to start unless numbers are read the C way; Qt has just set the locale.
    std::setlocale(LC_NUMERIC, "C");
    testing::InitGoogleTest(&argc, argv);
    return kestrova::test::ProgramStatus(RUN_ALL_TESTS());
}
