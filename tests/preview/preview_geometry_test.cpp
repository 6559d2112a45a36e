// SPDX-License-Identifier: GPL-2.0-or-later
#include "preview/preview_geometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "preview/preview_menu.h"
#include "preview/preview_player.h"

namespace kestrova {
namespace {

TEST(ComputeInitialRect, StandsAboveTheMainWindowAtFourThirdsOfItsHeight) {
    struct Case {
        WindowRect work;
        int ownerTop;
        WindowRect expected;
    };
    const Case cases[] = {
        // h = 600 - 0 - 5 = 595; right = 4 * 595 / 3 = 793 (truncated from 793.3)
        {{0, 0, 1280, 1024}, 600, {100, 5, 793, 600}},
        // A work area below a top panel: everything moves with its top.
        {{0, 30, 1920, 1080}, 700, {100, 35, 886, 700}},  // h = 665, 2660 / 3 = 886
        // A work area that does not start at the left screen edge.
        {{64, 0, 1920, 1080}, 500, {164, 5, 64 + 660, 500}},  // h = 495
        // A main window hard against the top: no height, a negative one truncated toward zero.
        {{0, 0, 800, 600}, 5, {100, 5, 0, 5}},
        {{0, 0, 800, 600}, 3, {100, 5, -2, 3}},  // h = -2, -8 / 3 = -2
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ComputeInitialRect(c.work, c.ownerTop), c.expected)
            << "owner top " << c.ownerTop << ", work area top " << c.work.top;
    }
}

TEST(ExtractFileName, TakesWhatFollowsTheLastSeparatorOfEitherKind) {
    const std::pair<const char*, const char*> cases[] = {
        {"/home/ann/music/song.wma", "song.wma"},
        {"C:\\Music\\song.wma", "song.wma"},
        {"/mixed\\path/with\\last.wmv", "last.wmv"},
        {"song.wma", "song.wma"},
        {"/folder/", ""},
        {"", ""},
    };
    for (const auto& [path, name] : cases) {
        EXPECT_EQ(ExtractFileName(path), name) << path;
    }
}

TEST(FormatCaption, IsTheNameTwoBlanksAndThePauseMark) {
    EXPECT_EQ(FormatCaption("song.wma", false), "song.wma  ");
    EXPECT_EQ(FormatCaption("song.wma", true), "song.wma  (Paused)");
    EXPECT_EQ(FormatCaption("", false), "  ");
}

TEST(FitVideoToScreen, CentresTenTimesTheVideoOrFitsItToTheBoundSide) {
    struct Case {
        int cx, cy, w, h;
        VideoPlacement expected;
    };
    const Case cases[] = {
        {1024, 768, 320, 240, {0, 0, 1024, 768}},
        // Height-bound: 1024 x 1.2222222f = 1251.6 truncated to 1251, margin (1280 - 1251) / 2
        // = 14, so the video gets the odd pixel: 1252.
        {1280, 1024, 176, 144, {14, 0, 1252, 1024}},
        {1280, 1024, 100, 75, {140, 137, 1000, 750}},  // ten times the size fits: centred
        {1280, 1024, 200, 50, {0, 352, 1280, 320}},    // only the width is too large
        {1024, 768, 640, 360, {0, 96, 1024, 576}},     // width-bound: 1024 / 1.7777778f = 575.99
        {1920, 1080, 720, 576, {285, 0, 1350, 1080}},  // height-bound
        // Equal scales (sx = sy) take the height-bound row.
        {1920, 1080, 384, 216, {0, 0, 1920, 1080}},
        // Only the height is too large: height-bound.
        {1280, 1024, 100, 200, {384, 0, 512, 1024}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FitVideoToScreen(c.cx, c.cy, c.w, c.h), c.expected)
            << c.w << " x " << c.h << " on " << c.cx << " x " << c.cy;
    }
}

TEST(PointerIdleTooLong, CountsMillisecondsBeyondTheOldThirtyTwoBitRange) {
    struct Case {
        std::int64_t now, last;
        bool expected;
    };
    const Case cases[] = {
        {100000, 0, false},  // exactly the limit is not more than it
        {100001, 0, true},
        {5000, 5000, false},
        // Past 2^32 ms (49.7 days of uptime) the count goes on, with no wrap.
        {0x100010000LL, 0xFFFFF000LL, false},  // 69632 ms across 2^32
        {0x10001A000LL, 0xFFFFF000LL, true},   // 110592 ms across 2^32
        {0x100000000LL, 0xFFFE7960LL, false},  // 100000 ms, ending at 2^32
        {0x100000001LL, 0xFFFE7960LL, true},
        {0x10001A000LL, 0x10001A000LL - 5, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PointerIdleTooLong(c.now, c.last), c.expected) << c.now << " - " << c.last;
    }
}

TEST(MenuItemGreyed, GreysByThePlayState) {
    const int commands[] = {IDM_FULLSCREEN, IDM_NORMALSIZE, IDM_PLAY,
                            IDM_PAUSE,      IDM_STOP,       IDM_CLOSE};
    struct Case {
        int state;
        std::vector<int> greyed;
    };
    const Case cases[] = {
        {Stopped, {IDM_PAUSE, IDM_STOP}},
        {Paused, {IDM_PAUSE}},
        {Running, {IDM_PLAY}},
        {Init, {}},
    };
    for (const Case& c : cases) {
        for (int command : commands) {
            const bool expected =
                std::find(c.greyed.begin(), c.greyed.end(), command) != c.greyed.end();
            EXPECT_EQ(MenuItemGreyed(c.state, command), expected)
                << "state " << c.state << ", command " << command;
        }
    }
}

}  // namespace
}  // namespace kestrova
