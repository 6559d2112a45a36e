# SPDX-License-Identifier: GPL-2.0-or-later
# Start-up: the settings store and the default output path.
kestrova_test(settings_test SOURCES app/settings_test.cpp LIBS kestrova_ui GUI)
