# SPDX-License-Identifier: GPL-2.0-or-later
# The main window: its rules, its layout, and the window itself on real Qt widgets, the real
# engine and a real libmpv player (ao=null).
find_package(Qt6 REQUIRED COMPONENTS Test)

kestrova_test(window_rules_test SOURCES ui/window_rules_test.cpp LIBS kestrova_ui)
kestrova_test(overview_rules_test SOURCES ui/overview_rules_test.cpp LIBS kestrova_ui)
kestrova_test(format_choice_test SOURCES ui/format_choice_test.cpp LIBS kestrova_ui)
kestrova_test(window_layout_test SOURCES ui/window_layout_test.cpp LIBS kestrova_ui GUI)
kestrova_test(queue_model_test SOURCES ui/queue_model_test.cpp LIBS kestrova_ui GUI)
kestrova_test(conversion_runner_test SOURCES ui/conversion_runner_test.cpp LIBS kestrova_ui
    Qt6::Test GUI LABELS threads)

# The window with a real player: only once the player's library is there.
if(TARGET kestrova_preview)
    add_library(kestrova_window_test_support STATIC ui/window_test_support.cpp)
    target_link_libraries(kestrova_window_test_support PUBLIC
        kestrova_ui kestrova_gui_test_support kestrova_test_support Qt6::Test)
    kestrova_test(main_window_test SOURCES ui/main_window_test.cpp
        LIBS kestrova_window_test_support kestrova_app GUI)
endif()
if(TARGET kestrova_preview)
    kestrova_test(conversion_test SOURCES ui/conversion_test.cpp
        LIBS kestrova_window_test_support GUI)
    kestrova_test(format_window_test SOURCES ui/format_window_test.cpp
        LIBS kestrova_window_test_support GUI)
    kestrova_test(window_job_test SOURCES ui/window_job_test.cpp
        LIBS kestrova_window_test_support GUI)
    if(TARGET window_job_test)
        # The window's thread and its worker: also run under ThreadSanitizer.
        set_tests_properties(window_job_test PROPERTIES LABELS threads)
    endif()
endif()
if(TARGET kestrova_preview)
    # The queue: its checker's thread and the batch's workers beside the window's.
    kestrova_test(queue_test SOURCES ui/queue_test.cpp LIBS kestrova_window_test_support GUI
        LABELS threads)
endif()
if(TARGET kestrova_preview)
    kestrova_test(position_test SOURCES ui/position_test.cpp
        LIBS kestrova_window_test_support GUI)
    # The window with the overview's worker and the job's: also run under ThreadSanitizer.
    kestrova_test(overview_test SOURCES ui/overview_test.cpp
        LIBS kestrova_window_test_support GUI LABELS threads)
endif()

# The main window in the user's language, under the same languages as translation_test.
if(TARGET kestrova_preview AND TARGET kestrova_lrelease)
    kestrova_test(main_window_translation_test SOURCES ui/main_window_translation_test.cpp
        LIBS kestrova_window_test_support kestrova_app GUI)
    add_dependencies(main_window_translation_test kestrova_lrelease)
    set_property(TEST main_window_translation_test APPEND PROPERTY ENVIRONMENT
        "LANGUAGE=de" "LANG=C.UTF-8" "LC_ALL=" "LC_MESSAGES=")
    foreach(run fr:fr xx:xx en:en_GB:de)
        string(REPLACE ":" ";" run "${run}")
        list(POP_FRONT run name)
        list(JOIN run ":" languages)
        add_test(NAME main_window_translation_test_${name} COMMAND main_window_translation_test)
        set_tests_properties(main_window_translation_test_${name} PROPERTIES TIMEOUT 120
            ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LANGUAGE=${languages};LANG=C.UTF-8;LC_ALL=;LC_MESSAGES=")
    endforeach()
endif()
