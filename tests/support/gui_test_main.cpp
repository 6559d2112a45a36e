// SPDX-License-Identifier: GPL-2.0-or-later
// The main of every GUI test: the Qt application on the offscreen platform, numeric locale "C"
// for libmpv.
#include <gtest/gtest.h>

#include <QApplication>
#include <clocale>
#include <cstdlib>

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName("kestrova");
    // libmpv refuses to start unless numbers are read the C way; Qt has just set the locale.
    std::setlocale(LC_NUMERIC, "C");
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
