# SPDX-License-Identifier: GPL-2.0-or-later
# Help, homepage and update reminder; the help pages; the installed desktop program.
kestrova_test(web_actions_test SOURCES web/web_actions_test.cpp LIBS kestrova_web GUI)
if(TARGET web_actions_test)
    target_compile_definitions(web_actions_test PRIVATE
        KESTROVA_EXPECTED_HOMEPAGE="${KESTROVA_HOMEPAGE}"
        KESTROVA_EXPECTED_UPDATE_REMINDER=$<BOOL:${KESTROVA_UPDATE_REMINDER}>
        KESTROVA_HELP_SOURCE_PAGE="${PROJECT_SOURCE_DIR}/res/help/Introduction.html")

    # The reminder's tests again, against web/web_actions.cpp built as -DKESTROVA_UPDATE_REMINDER=OFF
    # makes it, whatever this build's own setting.
    kestrova_test(update_reminder_off_test
        SOURCES web/web_actions_test.cpp ${PROJECT_SOURCE_DIR}/web/web_actions.cpp
        LIBS kestrova_platform GUI)
    get_target_property(web_definitions kestrova_web COMPILE_DEFINITIONS)
    list(FILTER web_definitions EXCLUDE REGEX "^KESTROVA_UPDATE_REMINDER=")
    target_compile_definitions(update_reminder_off_test PRIVATE ${web_definitions}
        KESTROVA_UPDATE_REMINDER=0
        KESTROVA_EXPECTED_UPDATE_REMINDER=0
        KESTROVA_EXPECTED_HOMEPAGE="${KESTROVA_HOMEPAGE}"
        KESTROVA_HELP_SOURCE_PAGE="${PROJECT_SOURCE_DIR}/res/help/Introduction.html")
    target_include_directories(update_reminder_off_test PRIVATE "${PROJECT_BINARY_DIR}/headers/web")
    set_property(TEST update_reminder_off_test APPEND PROPERTY ENVIRONMENT
        "GTEST_FILTER=WebActionsTest.Reminder*:WebActionsTest.AnExistingSettingsFile*")
endif()

kestrova_test(help_pages_test SOURCES web/help_pages_test.cpp LIBS kestrova_cli)
if(TARGET help_pages_test)
    target_compile_definitions(help_pages_test PRIVATE
        KESTROVA_HELP_SOURCE_DIR="${PROJECT_SOURCE_DIR}/res/help")
endif()

# Installs this build into a temporary prefix, so it needs the programs built first.
kestrova_test(install_layout_test SOURCES web/install_layout_test.cpp LIBS kestrova_web GUI)
if(TARGET install_layout_test)
    target_compile_definitions(install_layout_test PRIVATE
        KESTROVA_CMAKE_COMMAND="${CMAKE_COMMAND}"
        KESTROVA_BUILD_DIR="${PROJECT_BINARY_DIR}"
        KESTROVA_HELP_SOURCE_DIR="${PROJECT_SOURCE_DIR}/res/help")
    foreach(program kestrova kestrova-convert)
        if(TARGET ${program})
            add_dependencies(install_layout_test ${program})
        endif()
    endforeach()
endif()
