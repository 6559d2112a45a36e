// SPDX-License-Identifier: GPL-2.0-or-later
// The endings of the files the program offers to read: the window's open dialog and the tool's
// batch both go by this list.
#pragma once

#include <string_view>

namespace kestrova {

// Endings of files with sound, or video that usually has sound, that the FFmpeg build reads.
// FFmpeg's own lists of endings leave out some (ASF and WAV are found by their content) and put
// in text, subtitles and pictures, so the program keeps its own.
inline constexpr std::string_view kMediaEndings[] = {
    "3g2", "3gp",  "aac",  "ac3",  "aif",  "aifc", "aiff", "amr",  "ape", "asf", "au",  "avi",
    "caf", "dts",  "dv",   "eac3", "f4v",  "flac", "flv",  "m2ts", "m4a", "m4b", "m4v", "mka",
    "mkv", "mov",  "mp2",  "mp3",  "mp4",  "mpa",  "mpc",  "mpeg", "mpg", "mts", "oga", "ogg",
    "ogv", "opus", "ra",   "rm",   "rmvb", "snd",  "spx",  "tak",  "ts",  "tta", "voc", "vob",
    "w64", "wav",  "wave", "webm", "wm",   "wma",  "wmv",  "wv"};

}  // namespace kestrova
