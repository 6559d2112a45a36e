# SPDX-License-Identifier: GPL-2.0-or-later
# The preview player's tests: the pure arithmetic alone, the player core and the player on a real
# libmpv core (ao=null) with real Qt widgets on the offscreen platform.
find_package(Qt6 REQUIRED COMPONENTS Test)

kestrova_test(preview_geometry_test SOURCES preview/preview_geometry_test.cpp
    LIBS kestrova_preview)
# The tests with the core's threads and the drawing thread also run under ThreadSanitizer.
kestrova_test(player_core_test SOURCES preview/player_core_test.cpp
    preview/preview_test_support.cpp LIBS kestrova_preview Qt6::Test GUI LABELS threads)
kestrova_test(preview_player_test SOURCES preview/preview_player_test.cpp
    preview/preview_test_support.cpp LIBS kestrova_preview Qt6::Test GUI LABELS threads)
kestrova_test(preview_window_test SOURCES preview/preview_window_test.cpp
    preview/preview_test_support.cpp LIBS kestrova_preview Qt6::Test GUI LABELS threads)
