// SPDX-License-Identifier: GPL-2.0-or-later
#include "preview_geometry.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace kestrova
