// SPDX-License-Identifier: GPL-2.0-or-later
// The preview window's arithmetic: where it is first placed, its title, how the video is fitted
// to the screen, and when the pointer has rested long enough to be hidden.
#pragma once

#include <cstdint>
#include <string>

namespace kestrova {

// A rectangle by its edges, in screen pixels.
struct WindowRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    friend bool operator==(const WindowRect&, const WindowRect&) = default;
};

// A position and size, as the video window is placed.
struct VideoPlacement {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    friend bool operator==(const VideoPlacement&, const VideoPlacement&) = default;
};

// The preview window's first rectangle: above the main window, its bottom on the main window's
// top edge, starting 100 pixels right of the work area's left edge and 5 below its top, with a
// height h = main window's top - work area's top - 5 and a right edge at left + 4h/3.
WindowRect ComputeInitialRect(const WindowRect& workArea, int ownerTop);

// What follows the last '/' or '\\' of `path`; the whole path when it has neither.
std::string ExtractFileName(const std::string& path);

// The preview window's title: the file's name, two blanks, and "(Paused)" while paused.
std::string FormatCaption(const std::string& fileName, bool paused);

// Full-screen size factor: the native video size is multiplied by this before it is compared with
// the screen.
inline constexpr int kFullScreenFactor = 10;

// Where the video goes on a cx x cy screen for a native size w x h: centred at ten times its
// size when that fits, otherwise fitted to the bound side keeping its ratio (single-precision
// ratios, truncated, the margins halved toward zero).
VideoPlacement FitVideoToScreen(int cx, int cy, int w, int h);

// Time without mouse activity after which the pointer is hidden in full screen, in ms.
inline constexpr std::int64_t kPointerIdleLimit = 100000;

// True when more than kPointerIdleLimit ms separate `lastActivity` from `now`, both read from a
// steady millisecond clock.
bool PointerIdleTooLong(std::int64_t now, std::int64_t lastActivity);

}  // namespace kestrova
