// SPDX-License-Identifier: GPL-2.0-or-later
// The main window's arithmetic and text rules, case by case.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "convert/wav_header.h"
#include "ui/window_rules.h"

namespace kestrova {
namespace {

// Tables of inputs and expected results drive the free functions behind the main window: names and
// times shown, slider positions, output paths, saved geometry and failure messages. Most of these
// functions work on their arguments alone, so a row is enough to pin a rule down, and the row's
// input is printed when it fails. The ones that look at the disk get real files inside a
// TempFolder, which has to outlive the calls that use its paths. The finished line's test goes
// furthest: it assembles whole WAV files with the converter's header functions and reads them
// back.
struct DisplayNameCase {
    std::string path;
    std::string name;
};

// The name is what follows the last slash, backslash or drive colon. Two rules come before that: a
// scheme of three or four letters keeps the whole address, and ".ifo" anywhere in the path, in
// either case and even within a folder's name, leaves just the drive and a backslash, or the
// backslash alone where there is no drive.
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
    // No path gives no value, whereas a path that ends in a separator gives an empty name; callers
    // can tell the two apart.
    EXPECT_EQ(DisplayNameOf(""), std::nullopt);
}

TEST(PositionTextTest, NameThreeBlanksPositionAndDuration) {
    struct Case {
        std::string name;
        // Both times are whole seconds: 3725 is 1 hour, 2 minutes and 5 seconds, shown as
        // 01:02:05.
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

// The share is current * 600 / stop, cut to a whole number, so 600 is reached only at the stop
// time itself. The last row would overflow 64 bits if multiplied as it stands, and its result has
// to end at INT_MAX instead of wrapping to a negative position.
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

// This is the way back from a slider position to a time, and it truncates as well. Going there and
// back can therefore lose a step: position 300 of 1'234'567'891 gives 617'283'945, whose share of
// six hundred is 299.9999998, or 299. Position 600 must still give the stop time exactly, so that
// a seek to the end does not stop short.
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

// What follows the last dot of the file name is replaced, and a dot in a folder's name does not
// count. A name without a dot gets the extension added, a trailing dot is not doubled, and
// ".hidden" counts as an extension with nothing before it, leaving ".wav".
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

// A bare name or an empty path gives ".", the current folder, so the dialog has a folder to start
// from in each case; a file in the root keeps "/".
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
    // The process number keeps test programs running side by side apart, but two folders of the
    // same name in one process would share a path and delete each other's files. Removing first
    // clears what a crashed run with the same number may have left.
    explicit TempFolder(const std::string& name)
        : path_(std::filesystem::temp_directory_path() /
                ("kestrova-" + name + "-" + std::to_string(::getpid()))) {
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    // The error code overload does not throw on a file system error; an exception leaving a
    // destructor would end the program.
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    // A copy would delete the folder in its destructor while the original still uses it.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    // Without a name this is the folder itself. The path is only put together; no file is created.
    std::string Path(const std::string& name = std::string()) const {
        return name.empty() ? path_.string() : (path_ / name).string();
    }

  private:
    std::filesystem::path path_;
};

TEST(IsReadableFileTest, OnlyAReadableFileCountsAsAnOutputToReplace) {
    const TempFolder folder("exists");
    // The temporary stream is closed at the end of the statement, so the byte is on file before
    // the path is examined.
    std::ofstream(folder.Path("out.wav"), std::ios::binary).put('x');
    std::ofstream(folder.Path("empty.wav"), std::ios::binary);
    struct Case {
        std::string path;
        bool readable;
        const char* why;
    };
    // The device can be opened for reading just like a file, so a successful open is not enough:
    // the kind of the path counts too. An empty file does count, since it would be overwritten
    // like any other.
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

// The extension promises a media file in each of the first three rows, so the answer has to come
// from the content. Failing to open and failing to recognize the content both give no value.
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

// ---- the output path

TEST(OutputPathTest, AProposalTakesTheMediaNameInTheOutputsFolder) {
    // The folder comes from the current output and the name from the medium, with its last
    // extension replaced: "song.v2.mp3" keeps ".v2". An output without a folder gives a proposal
    // without one, not "./song.wav".
    struct Case {
        QString output;
        QString media;
        QString proposed;
    };
    const Case cases[] = {
        {"/home/ann/Music/output.wav", "/data/talks/Monday talk.wma",
         "/home/ann/Music/Monday talk.wav"},
        {"/home/ann/Music/old.wav", "/data/song.v2.mp3", "/home/ann/Music/song.v2.wav"},
        {"/out.wav", "/data/song", "/song.wav"},
        {"out.wav", "/data/song.flac", "song.wav"},
        {"/home/ann/Music/x.wav", "/data/.hidden.wma", "/home/ann/Music/.hidden.wav"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ProposedOutput(c.output, c.media), c.proposed) << c.media.toStdString();
    }
    // Only the default name, or one proposed before, gives way to a proposal.
    EXPECT_TRUE(MayProposeOver("/home/ann/Music/output.wav", false));
    EXPECT_TRUE(MayProposeOver("output.wav", false));
    // The second argument says that the present name was itself a proposal; then any name may be
    // replaced.
    EXPECT_TRUE(MayProposeOver("/home/ann/Music/song.wav", true));
    EXPECT_FALSE(MayProposeOver("/home/ann/Music/song.wav", false));
    // The default name has to match the whole last part of the path: neither a longer name that
    // ends with it nor a folder of that name gives way.
    EXPECT_FALSE(MayProposeOver("/home/ann/Music/my-output.wav", false));
    EXPECT_FALSE(MayProposeOver("/home/ann/output.wav/take.wav", false));
}

// The typed path is joined to the folder of the last output and then tidied, so "../take.wav"
// climbs out of Music and leaves no dots behind. An absolute path is taken unchanged, and an empty
// one stays empty instead of becoming the folder.
TEST(OutputPathTest, ARelativeTypedPathIsWithinTheFolderOfTheLastAbsoluteOne) {
    struct Case {
        QString typed;
        QString last;
        QString taken;
    };
    const Case cases[] = {
        {"take.wav", "/home/ann/Music/output.wav", "/home/ann/Music/take.wav"},
        {"sub/take.wav", "/home/ann/Music/output.wav", "/home/ann/Music/sub/take.wav"},
        {"../take.wav", "/home/ann/Music/output.wav", "/home/ann/take.wav"},
        {"/srv/take.wav", "/home/ann/Music/output.wav", "/srv/take.wav"},
        {"take.wav", "/output.wav", "/take.wav"},
        // Without an absolute path before it, a relative path stays as typed.
        {"take.wav", "output.wav", "take.wav"},
        {"", "/home/ann/Music/output.wav", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ResolveTypedOutput(c.typed, c.last), c.taken) << c.typed.toStdString();
    }
}

// ---- the finished line

TEST(FinishedLineTest, SaysTheLengthAndTheSizeOfTheFileWritten) {
    const TempFolder folder("finished");
    struct Case {
        std::uint32_t rate;
        std::uint16_t channels;
        std::uint16_t bits;
        std::uint32_t frames;
        double seconds;
    };
    const Case cases[] = {
        {44100, 2, 16, 44100 * 3 / 2, 1.5},
        {48000, 1, 24, 48000 * 75, 75.0},
        {8000, 6, 16, 800, 0.1},  // more than two channels: the extensible header
    };
    for (const Case& c : cases) {
        const WaveFormat format = PcmFormat(c.rate, c.channels, c.bits);
        std::vector<std::uint8_t> bytes = WavHeaderBytes(format);
        const std::vector<std::uint8_t> formatBytes = FormatBytes(format);
        // The format bytes overwrite part of the header in place; the vector does not grow, so the
        // data size offset stays right.
        std::copy(formatBytes.begin(), formatBytes.end(), bytes.begin() + kFormatOffset);
        // For the first row this is 66150 frames * 2 channels * 2 bytes = 264600 bytes of sound,
        // which is 1.5 seconds.
        const std::uint32_t data = c.frames * c.channels * (c.bits / 8u);
        const std::size_t dataSizeAt = static_cast<std::size_t>(DataSizeOffset(format));
        // WAV numbers are stored lowest byte first: 264600 is 0x00040998 and is written as 98 09
        // 04 00.
        for (int i = 0; i < 4; ++i) {
            bytes[dataSizeAt + static_cast<std::size_t>(i)] =
                static_cast<std::uint8_t>(data >> (8 * i));
        }
        // The added bytes are zero, and their number must equal the size just written into the
        // header.
        bytes.resize(bytes.size() + data);
        // The rows share one file name; opening it truncates the old file, so the short third take
        // carries no tail from the longer second one.
        const std::string path = folder.Path("take.wav");
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        const std::optional<WavFacts> facts = ReadWavFacts(path);
        ASSERT_TRUE(facts) << c.channels;
        EXPECT_DOUBLE_EQ(facts->seconds, c.seconds);
        // The size is that of the whole file, header included, not of the sound alone.
        EXPECT_EQ(facts->bytes, bytes.size());
    }
    // The first four letters are those of a real WAV file, so a reader that looked no further
    // would be fooled.
    std::ofstream(folder.Path("text.wav")) << "RIFF but not a wave at all";
    EXPECT_FALSE(ReadWavFacts(folder.Path("text.wav")));
    EXPECT_FALSE(ReadWavFacts(folder.Path("missing.wav")));

    // Below ten seconds tenths are shown, rounded. The choice is made after rounding: 9.96 would
    // become 10.0 and is therefore written "0:10", while 9.94 stays "0:09.9". Hours appear from
    // 3600 on and are not wrapped into days.
    const std::pair<double, QString> lengths[] = {
        {0, "0:00.0"},       {2.99, "0:03.0"},    {4.56, "0:04.6"}, {9.94, "0:09.9"},
        {9.96, "0:10"},      {10, "0:10"},        {75.4, "1:15"},   {3600, "1:00:00"},
        {3725.4, "1:02:05"}, {90000, "25:00:00"},
    };
    for (const auto& [seconds, text] : lengths) {
        EXPECT_EQ(LengthText(seconds), text) << seconds;
    }
    // Units are powers of 1000, with no decimals for KB, one for MB and two for GB: 264644 bytes
    // are 264.6 thousand, hence "265 KB".
    const std::pair<std::uint64_t, QString> sizes[] = {
        {0, "0 bytes"},     {999, "999 bytes"},  {1000, "1 KB"},
        {264644, "265 KB"}, {5292044, "5.3 MB"}, {4294967295u, "4.29 GB"},
    };
    for (const auto& [bytes, text] : sizes) {
        EXPECT_EQ(SizeText(bytes), text) << bytes;
    }
    // 75 seconds at 176400 bytes each are 13230000 bytes, and a header of 44 makes up the rest.
    // The last argument chooses the wording for a conversion that was stopped early.
    EXPECT_EQ(FinishedText("take.wav", {75, 13230044}, false),
              "Written: take.wav, 1:15 of sound, 13.2 MB");
    EXPECT_EQ(FinishedText("take.wav", {4.5, 793844}, true),
              "Stopped: take.wav keeps 0:04.5 of sound (794 KB)");
}

// ---- the window's geometry

TEST(WindowGeometryTest, TheSavedPlaceComesBackWhenItStillFitsAScreen) {
    const SavedGeometry saved{QRect(100, 80, 900, 700), true};
    EXPECT_EQ(GeometryText(saved), "100 80 900 700 maximized");
    // Writing and reading belong together: a change of the text's format has to be made in both
    // functions, or saved places are lost.
    const std::optional<SavedGeometry> back = ParseGeometryText(GeometryText(saved));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->normal, saved.normal);
    EXPECT_TRUE(back->maximized);
    // A malformed text is refused as a whole, be it too short, too long, not a number, without a
    // positive size or with an unknown last word.
    for (const char* text : {"", "1 2 3", "1 2 3 4 big", "a 2 3 4 normal", "1 2 0 4 normal",
                             "1 2 3 -4 normal", "1 2 3 4 normal extra"}) {
        EXPECT_FALSE(ParseGeometryText(text)) << text;
    }
    // A negative position is valid, unlike a negative size, since a window may begin left of the
    // first screen.
    EXPECT_EQ(ParseGeometryText("-50 20 600 500 normal")->normal, QRect(-50, 20, 600, 500));

    // The screens stand side by side: the first covers 0 to 1919 across and the second 1920 to
    // 3199. A place is restored if it lies wholly within one of them and is no smaller than the
    // minimum; 1800 + 600 = 2400 crosses the border and is refused.
    const std::vector<QRect> screens = {QRect(0, 0, 1920, 1050), QRect(1920, 0, 1280, 1024)};
    const QSize minimum(432, 410);
    struct Case {
        QRect saved;
        bool restored;
        const char* why;
    };
    const Case cases[] = {
        {{100, 80, 900, 700}, true, "on the first screen"},
        {{2000, 100, 1000, 800}, true, "on the second screen"},
        {{1800, 100, 500, 400}, false, "across both screens, and smaller than the minimum"},
        {{1800, 100, 600, 500}, false, "across both screens"},
        {{3300, 100, 600, 500}, false, "on a screen that is gone"},
        {{0, 0, 1920, 1100}, false, "taller than any screen now"},
        {{10, 10, 300, 200}, false, "smaller than the window's minimum"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FittingPlace(c.saved, minimum, screens).has_value(), c.restored) << c.why;
    }
}

// ---- opening

TEST(OpenFailureTest, TellsWhyAPathCannotBeOpened) {
    const TempFolder folder("unopenable");
    std::ofstream(folder.Path("file.wma")) << "x";
    std::ofstream(folder.Path("locked.wma")) << "x";
    // The file is written before its permissions are taken away, as it could not be opened
    // afterwards. The folder can still be removed at the end, because deleting depends on the
    // folder's permissions.
    std::filesystem::permissions(folder.Path("locked.wma"), std::filesystem::perms::none);
    // No value means that nothing stands in the way of opening; a text is the reason to show.
    EXPECT_EQ(UnopenableReason(QString::fromStdString(folder.Path("file.wma"))), std::nullopt);
    EXPECT_EQ(UnopenableReason(QString::fromStdString(folder.Path("missing.wma"))),
              "No such file or directory");
    EXPECT_EQ(UnopenableReason(QString::fromStdString(folder.Path())), "it is a folder");
    if (::geteuid() != 0) {  // the superuser reads every file
        EXPECT_EQ(UnopenableReason(QString::fromStdString(folder.Path("locked.wma"))),
                  "Permission denied");
    }
    // The path and the reason follow on a line of their own, and line breaks within the message
    // are kept.
    EXPECT_EQ(OpenFailureText("First line.\nSecond.", "/a/b.wma", "it is a folder"),
              "First line.\nSecond.\n/a/b.wma: it is a folder");
    // Just the two ends of the pattern list are fixed here, so a type added in between leaves
    // these checks unaffected.
    EXPECT_TRUE(MediaFilesFilter("Media Files").startsWith("Media Files (*.3g2 *.3gp "));
    EXPECT_TRUE(MediaFilesFilter("Media Files").endsWith(" *.wv)"));
}

}  // namespace
}  // namespace kestrova
