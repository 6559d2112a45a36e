// SPDX-License-Identifier: GPL-2.0-or-later
// The main window's arithmetic and text rules, case by case.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "ui/window_rules.h"

namespace kestrova {
namespace {

struct DisplayNameCase {
    std::string path;
    std::string name;
};

TEST(DisplayNameTest, ShowsTheShortNameOfEveryKindOfPath) {
    const DisplayNameCase cases[] = {
        // Windows paths.
        {R"(C:\Music\Song.WMA)", "Song.WMA"},
        {R"(D:\VIDEO_TS\VIDEO_TS.IFO)", "D:\\"},
        {R"(C:\a.ifolder\b.wma)", "C:\\"},
        {R"(\\server\share\VIDEO_TS\VTS_01_0.IFO)", "\\"},
        {R"(C:\Music\)", ""},
        {"C:song.wma", "song.wma"},
        // URLs with a three- and a four-letter scheme are shown whole.
        {"mms://media.example.org/live.wma", "mms://media.example.org/live.wma"},
        {"http://media.example.org/a/b/song.wma", "http://media.example.org/a/b/song.wma"},
        {"rtsp://media.example.org/stream", "rtsp://media.example.org/stream"},
        // Linux paths: the name keeps its letter case, both separators split.
        {"/home/ann/Music/Song.WMA", "Song.WMA"},
        {"/home/ann/My.Music/song", "song"},
        {"/home/ann/Music/", ""},
        {"song.wma", "song.wma"},
        {"/media/dvd/VIDEO_TS/VIDEO_TS.IFO", "\\"},
        {"/home/ann/backup.ifo.d/track.wma", "\\"},
        {"/home/ann/mixed\\sub/Take 2.wma", "Take 2.wma"},
        {"/home/ann/odd\\name.wma", "name.wma"},
        // A five-letter scheme is not a URL here: its last part is the name.
        {"https://media.example.org/song.wma", "song.wma"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DisplayNameOf(c.path), c.name) << c.path;
    }
}

TEST(DisplayNameTest, AnEmptyPathHasNone) {
    EXPECT_EQ(DisplayNameOf(""), std::nullopt);
}

TEST(PositionTextTest, NameThreeBlanksPositionAndDuration) {
    struct Case {
        std::string name;
        int position;
        int duration;
        QString text;
    };
    const Case cases[] = {
        {"song.wma", 0, 200, "song.wma   00:00:00 / 00:03:20"},
        {"song.wma", 59, 3725, "song.wma   00:00:59 / 01:02:05"},         // 3725.9 s truncated
        {"long.wma", 3600, 25 * 3600, "long.wma   01:00:00 / 25:00:00"},  // hours not wrapped
        {"", 5, 10, "   00:00:05 / 00:00:10"},  // a path ending in a separator
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PositionText(c.name, c.position, c.duration), c.text);
    }
}

TEST(SliderArithmeticTest, PositionIsTheTruncatedShareOfSixHundred) {
    struct Case {
        MediaTime current;
        MediaTime stop;
        int position;
    };
    const Case cases[] = {
        {0, 2'000'000'000, 0},
        {1'000'000'000, 2'000'000'000, 300},
        {1'999'999'999, 2'000'000'000, 599},
        {2'000'000'000, 2'000'000'000, 600},
        {3'333'333, 10'000'000, 199},          // 199.99998 truncated
        {4'000'000'000, 2'000'000'000, 1200},  // beyond the end: the slider clamps it
        {INT64_MAX, 1, INT_MAX},               // still a number the slider can take
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SliderPositionOf(c.current, c.stop), c.position) << c.current << " of " << c.stop;
    }
}

TEST(SliderArithmeticTest, SeekTargetIsStopTimesPositionTimesOneSixHundredth) {
    struct Case {
        MediaTime stop;
        int position;
        MediaTime target;
    };
    const Case cases[] = {
        {1'234'567'891, 0, 0},
        {1'234'567'891, 300, 617'283'945},  // half, truncated to a whole unit
        {1'234'567'891, 600, 1'234'567'891},
        {600, 1, 1},
        {599, 1, 0},  // 0.99833 truncated
        {36'000'000'000, 150, 9'000'000'000},
        {1'234'567'890, 7, 14'403'292},  // 14403292.2 truncated
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SeekTargetOf(c.stop, c.position), c.target) << c.stop << " at " << c.position;
    }
}

TEST(OutputPathTest, BrowseGivesTheChosenNameTheWavExtension) {
    const std::pair<QString, QString> cases[] = {
        {"/home/ann/Music/song.mp3", "/home/ann/Music/song.wav"},
        {"/home/ann/Music/song", "/home/ann/Music/song.wav"},
        {"/home/ann/My.Music/song", "/home/ann/My.Music/song.wav"},
        {"/home/ann/Music/live.set.wav", "/home/ann/Music/live.set.wav"},
        {"/home/ann/Music/song.", "/home/ann/Music/song.wav"},
        {"/home/ann/Music/.hidden", "/home/ann/Music/.wav"},
        {"out", "out.wav"},
    };
    for (const auto& [chosen, output] : cases) {
        EXPECT_EQ(WithWavExtension(chosen), output) << chosen.toStdString();
    }
}

TEST(OutputPathTest, TheOutputDialogOpensInTheOutputsFolder) {
    const std::pair<QString, QString> cases[] = {
        {"/home/ann/Music/output.wav", "/home/ann/Music"},
        {"/output.wav", "/"},
        {"out.wav", "."},
        {"", "."},
        {"rel/dir/out.wav", "rel/dir"},
    };
    for (const auto& [output, folder] : cases) {
        EXPECT_EQ(OutputDialogFolder(output), folder) << output.toStdString();
    }
}

// A folder of the test's own, removed with everything in it at the end of its scope.
class TempFolder {
  public:
    explicit TempFolder(const std::string& name)
        : path_(std::filesystem::temp_directory_path() /
                ("kestrova-" + name + "-" + std::to_string(::getpid()))) {
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    std::string Path(const std::string& name = std::string()) const {
        return name.empty() ? path_.string() : (path_ / name).string();
    }

  private:
    std::filesystem::path path_;
};

TEST(IsReadableFileTest, OnlyAReadableFileCountsAsAnOutputToReplace) {
    const TempFolder folder("exists");
    std::ofstream(folder.Path("out.wav"), std::ios::binary).put('x');
    std::ofstream(folder.Path("empty.wav"), std::ios::binary);
    struct Case {
        std::string path;
        bool readable;
        const char* why;
    };
    const Case cases[] = {
        {folder.Path("out.wav"), true, "a file"},
        {folder.Path("empty.wav"), true, "an empty file"},
        {folder.Path(), false, "a folder is not offered for deletion"},
        {"/dev/null", false, "nor is a device"},
        {folder.Path("missing.wav"), false, "a missing file"},
        {"", false, "no path"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsReadableFile(c.path), c.readable) << c.why << ": " << c.path;
    }
}

TEST(MediaDurationTest, NothingForWhatIsNotAMediaFile) {
    const TempFolder folder("duration");
    std::ofstream(folder.Path("text.wma"), std::ios::binary) << "not a media file\n";
    std::ofstream(folder.Path("empty.wma"), std::ios::binary);
    const std::string cases[] = {
        folder.Path("missing.wma"),
        folder.Path("text.wma"),
        folder.Path("empty.wma"),
        folder.Path(),
    };
    for (const std::string& path : cases) {
        EXPECT_EQ(MediaDuration(path), std::nullopt) << path;
    }
}

}  // namespace
}  // namespace kestrova
