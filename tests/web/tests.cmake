# SPDX-License-Identifier: GPL-2.0-or-later
# Help, homepage and update reminder; the help pages; the installed desktop program.
kestrova_test(web_actions_test SOURCES web/web_actions_test.cpp LIBS kestrova_web GUI)
if(TARGET web_actions_test)
    target_compile_definitions(web_actions_test PRIVATE
        KESTROVA_EXPECTED_HOMEPAGE="${KESTROVA_HOMEPAGE}"
        KESTROVA_HELP_SOURCE_PAGE="${PROJECT_SOURCE_DIR}/res/help/Introduction.html")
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
