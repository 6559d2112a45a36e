# SPDX-License-Identifier: GPL-2.0-or-later
# The sound's overview: its engine and cache on real files against the ffmpeg tool; the window's
# runner of it on the real engine, with its worker thread.
kestrova_test(envelope_test SOURCES overview/envelope_test.cpp LIBS kestrova_overview)
kestrova_test(span_reader_test SOURCES overview/span_reader_test.cpp LIBS kestrova_overview)
if(KESTROVA_BUILD_GUI)
    find_package(Qt6 REQUIRED COMPONENTS Test)
    kestrova_test(envelope_runner_test SOURCES ui/envelope_runner_test.cpp
        LIBS kestrova_ui Qt6::Test GUI LABELS threads)
endif()
