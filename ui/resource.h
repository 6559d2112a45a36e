// SPDX-License-Identifier: GPL-2.0-or-later
// The ids by which the windows' layouts (window_layouts.h) and their code name the controls and
// the commands.
#pragma once

namespace kestrova {

// The About box's OK.
inline constexpr int IDC_OK = 1;

// Controls of the main window.
inline constexpr int IDC_CONVERT = 1000;
inline constexpr int IDC_OPEN_MEDIA = 1001;
inline constexpr int IDC_INFO = 1002;
inline constexpr int IDC_SLIDER = 1003;
inline constexpr int IDC_START_TIME = 1005;
inline constexpr int IDC_END_TIME = 1006;
inline constexpr int IDC_PLAY = 1007;
inline constexpr int IDC_PAUSE = 1008;
inline constexpr int IDC_STOP = 1009;
inline constexpr int IDC_START_LABEL = 1012;
inline constexpr int IDC_END_LABEL = 1013;
inline constexpr int IDC_OUTPUT_CAPTION = 1016;
inline constexpr int IDC_OUTPUT = 1017;
inline constexpr int IDC_BROWSE = 1018;
inline constexpr int IDC_HELP_BUTTON = 1023;
inline constexpr int IDC_HOMEPAGE = 1024;
inline constexpr int IDC_PROGRESS = 1026;
inline constexpr int IDC_ABOUT = 1027;
inline constexpr int IDC_OVERVIEW = 1028;
inline constexpr int IDC_FORMAT = 1029;
inline constexpr int IDC_OUTPUT_FORMAT = 1030;

}  // namespace kestrova
