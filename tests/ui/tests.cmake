# SPDX-License-Identifier: GPL-2.0-or-later
# The main window: its rules, its layout, and the window itself on real Qt widgets, the real
# engine and a real libmpv player (ao=null).
find_package(Qt6 REQUIRED COMPONENTS Test)

kestrova_test(window_rules_test SOURCES ui/window_rules_test.cpp LIBS kestrova_window_rules)
kestrova_test(dialog_layout_test SOURCES ui/dialog_layout_test.cpp LIBS kestrova_ui GUI)
