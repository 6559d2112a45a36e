# SPDX-License-Identifier: GPL-2.0-or-later
# Help, homepage and update reminder; the help pages; the installed desktop program.
kestrova_test(web_actions_test SOURCES web/web_actions_test.cpp LIBS kestrova_web GUI)
if(TARGET web_actions_test)
    target_compile_definitions(web_actions_test PRIVATE
        KESTROVA_EXPECTED_HOMEPAGE="${KESTROVA_HOMEPAGE}"
        KESTROVA_HELP_SOURCE_PAGE="${PROJECT_SOURCE_DIR}/res/help/Introduction.html")
endif()
