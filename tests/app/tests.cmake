# SPDX-License-Identifier: GPL-2.0-or-later
# Start-up: the settings store and the default output path.
kestrova_test(settings_test SOURCES app/settings_test.cpp LIBS kestrova_app GUI)

# Close requests from outside the window: in the test's process with a real job, and the real
# program told to end by a signal.
if(TARGET kestrova_window_test_support AND TARGET kestrova)
    kestrova_test(close_request_test SOURCES app/close_request_test.cpp
        LIBS kestrova_window_test_support kestrova_app GUI LABELS threads)
    target_compile_definitions(close_request_test PRIVATE
        KESTROVA_PROGRAM="$<TARGET_FILE:kestrova>")
    add_dependencies(close_request_test kestrova)
endif()

# The application's start with a real window and player.
if(TARGET kestrova_window_test_support)
    kestrova_test(application_test SOURCES app/application_test.cpp
        LIBS kestrova_window_test_support kestrova_app Qt6::Test GUI)
endif()

# The program in the user's language: the same test under German, French, a language without a
# translation and English before German (English for both). Qt reads the languages from
# LANGUAGE first.
if(TARGET kestrova_lrelease)
    kestrova_test(translation_test SOURCES app/translation_test.cpp LIBS kestrova_app GUI)
    add_dependencies(translation_test kestrova_lrelease)
    set_property(TEST translation_test APPEND PROPERTY ENVIRONMENT
        "LANGUAGE=de" "LANG=C.UTF-8" "LC_ALL=" "LC_MESSAGES=")
    foreach(run fr:fr xx:xx en:en_GB:de)
        string(REPLACE ":" ";" run "${run}")
        list(POP_FRONT run name)
        list(JOIN run ":" languages)
        add_test(NAME translation_test_${name} COMMAND translation_test)
        set_tests_properties(translation_test_${name} PROPERTIES TIMEOUT 120 ENVIRONMENT
            "QT_QPA_PLATFORM=offscreen;LANGUAGE=${languages};LANG=C.UTF-8;LC_ALL=;LC_MESSAGES=")
    endforeach()
endif()

# The real program's command line, without a display.
if(TARGET kestrova)
    kestrova_test(program_command_line_test SOURCES app/program_command_line_test.cpp
        LIBS Qt6::Core)
    target_compile_definitions(program_command_line_test PRIVATE
        KESTROVA_PROGRAM="$<TARGET_FILE:kestrova>")
    add_dependencies(program_command_line_test kestrova)
endif()
