# SPDX-License-Identifier: GPL-2.0-or-later
# The main window's benchmark (bench/ui_bench.sh runs it).
if(TARGET kestrova_ui AND TARGET kestrova_preview)
    add_executable(ui_bench ui_bench.cpp)
    target_link_libraries(ui_bench PRIVATE kestrova_ui)
endif()
