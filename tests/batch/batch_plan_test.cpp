// SPDX-License-Identifier: GPL-2.0-or-later
// A batch's plan: which files it takes, the names it writes, the outputs it refuses, skips or
// replaces; on real folders.
#include "batch/batch_plan.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/fixtures.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;

// Checks the plan of a batch without converting anything. The name rules and the clash check work
// on plain strings; the other two tests need real files, which their fixture keeps in a folder
// made before each test and removed after it. PlanBatch turns the inputs of a command line into
// items of input, output and problem, DuplicateOutput searches such a list for two items with one
// output, and DecideOutput settles whether a single item is converted, skipped or refused.
TEST(BatchNames, MediaEndingsAndWavNames) {
    // Just the last ending is replaced, so a.b.mp3 gives a.b.wav, and a dot at the start of a name
    // begins no ending: .wma becomes .wma.wav. Letter case does not matter to IsMediaName, but a
    // leading dot does: .hidden.wma is refused despite its ending. The bytes ff fe are not valid
    // UTF-8 and must come through unchanged.
    const struct {
        const char* name;
        bool media;
        const char* wav;
    } cases[] = {
        {"song.wma", true, "song.wav"},
        {"Song.WMA", true, "Song.wav"},
        {"clip.WmV", true, "clip.wav"},
        {"a.b.mp3", true, "a.b.wav"},
        {"take.wav", true, "take.wav"},
        {"-dash.flac", true, "-dash.wav"},
        {"\xff\xfe name.wma", true, "\xff\xfe name.wav"},
        {"mp3", false, "mp3.wav"},
        {"notes.txt", false, "notes.wav"},
        {"cover.jpg", false, "cover.wav"},
        {"subtitles.srt", false, "subtitles.wav"},
        {"song.wma.part", false, "song.wma.wav"},
        {".hidden.wma", false, ".hidden.wav"},
        {".song.wav.Ab3xQz.part", false, ".song.wav.Ab3xQz.wav"},
        {".wma", false, ".wma.wav"},
        {"ends-with-dot.", false, "ends-with-dot.wav"},
        {"", false, ".wav"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.media, IsMediaName(c.name)) << c.name;
        EXPECT_EQ(c.wav, WavNameFor(c.name)) << c.name;
    }
}

class BatchPlan : public ::testing::Test {
  protected:
    void SetUp() override { folder_ = test::MakeTempFolder("batch-plan"); }
    void TearDown() override { fs::remove_all(folder_); }
    // Makes `relative` under the folder with `text` in it.
    void Make(const std::string& relative, const std::string& text = "x") {
        // `relative` must not start with a slash: joining an absolute path would drop the folder
        // and write outside it.
        const fs::path path = fs::path(folder_) / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }
    std::string folder_;
};

// The items of each command line, as (input, output, problem) relative to the folder; the
// folders' files sorted, hidden and non-media ones and the output folder left out.
TEST_F(BatchPlan, InputsExpandToItems) {
    // The file -dash has no media ending and is still taken when named directly; the ending counts
    // for files found inside a folder. missing.ogg, used below, is not made here and gets an
    // output all the same.
    for (const char* file : {"tree/b.wma", "tree/a.WMA", "tree/sub/deep/c.mp3", "tree/notes.txt",
                             "tree/.hidden.wma", "tree/.git/d.wma", "tree/sub/.e.wav.x1.part",
                             "tree/out/old.wav", "tree/\xff.wma", "plain.wma", "-dash"}) {
        Make(file);
    }
    struct Item {
        std::string input, output, problem;
        bool operator==(const Item&) const = default;
    };
    const struct {
        std::vector<std::string> inputs;
        std::string outputFolder;
        bool recursive;
        std::vector<Item> items;
    } cases[] = {
        {{"plain.wma", "-dash", "missing.ogg"},
         "o",
         false,
         {{"plain.wma", "o/plain.wav", ""},
          {"-dash", "o/-dash.wav", ""},
          {"missing.ogg", "o/missing.wav", ""}}},
        {{"tree"}, "o", false, {{"tree", "", "it is a folder"}}},
        {{"tree/", "plain.wma"},
         "tree/out",
         true,
         {{"tree/a.WMA", "tree/out/a.wav", ""},
          {"tree/b.wma", "tree/out/b.wav", ""},
          {"tree/sub/deep/c.mp3", "tree/out/sub/deep/c.wav", ""},
          {"tree/\xff.wma", "tree/out/\xff.wav", ""},
          {"plain.wma", "tree/out/plain.wav", ""}}},
        {{"tree/sub"}, "o", true, {{"tree/sub/deep/c.mp3", "o/deep/c.wav", ""}}},
        {{"."}, "o", false, {{".", "", "it is a folder"}}},
    };
    // The cases use relative paths, so the whole process moves into the folder for a while. The
    // checks in between are EXPECTs, which do not leave the function, so the way back is reached
    // before TearDown removes the folder; an ASSERT here would skip it.
    const fs::path before = fs::current_path();
    fs::current_path(folder_);
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.inputs));
        std::vector<Item> got;
        // Without a " (" in the problem, find gives npos and substr keeps the whole text.
        for (const BatchItem& item : PlanBatch(c.inputs, c.outputFolder, c.recursive)) {
            // The problem's first words are enough to tell it.
            const std::string problem = item.problem.substr(0, item.problem.find(" ("));
            // Both sides are normalised, so a doubled slash or a "./" in a path makes no
            // difference. The order does count: the byte ff sorts after the letters, which puts
            // that file last in tree.
            got.push_back({fs::path(item.input).lexically_normal().string(),
                           fs::path(item.output).lexically_normal().string(), problem});
        }
        std::vector<Item> want = c.items;
        for (Item& item : want) {
            item.input = fs::path(item.input).lexically_normal().string();
            item.output = fs::path(item.output).lexically_normal().string();
        }
        EXPECT_TRUE(want == got) << ::testing::PrintToString(got.size());
        for (std::size_t i = 0; i < std::min(want.size(), got.size()); ++i) {
            EXPECT_EQ(want[i].input, got[i].input);
            EXPECT_EQ(want[i].output, got[i].output);
            EXPECT_EQ(want[i].problem, got[i].problem);
        }
    }
    fs::current_path(before);
}

TEST(BatchDuplicates, TwoInputsOnOneOutputAreNamedTogether) {
    auto items = [](std::vector<std::pair<std::string, std::string>> pairs) {
        std::vector<BatchItem> list;
        for (auto& [input, output] : pairs) {
            list.push_back({input, output, "", 0});
        }
        return list;
    };
    // Outputs are compared by the path they mean, not by their spelling: o/x.wav and o/./x.wav
    // clash, and the message shows the later spelling. X.wav and x.wav stay apart. A line break in
    // a name is shown as a backslash and an n.
    const struct {
        std::vector<BatchItem> items;
        std::optional<std::string> message;
    } cases[] = {
        {items({{"a/x.wma", "o/x.wav"}, {"b/x.wma", "o/y.wav"}}), std::nullopt},
        {items({{"a/x.wma", "o/x.wav"}, {"b/x.mp3", "o/x.wav"}}),
         "'a/x.wma' and 'b/x.mp3' would both be written to 'o/x.wav'"},
        {items({{"x.wma", "o/x.wav"}, {"y.wma", "o/y.wav"}, {"x.wma", "o/./x.wav"}}),
         "'x.wma' and 'x.wma' would both be written to 'o/./x.wav'"},
        {items({{"X.wma", "o/X.wav"}, {"x.wma", "o/x.wav"}}), std::nullopt},
        {items({{"d1", ""}, {"d2", ""}}), std::nullopt},
        {items({{"a\n.wma", "o/a\n.wav"}, {"a\n.mp3", "o/a\n.wav"}}),
         "'a\\n.wma' and 'a\\n.mp3' would both be written to 'o/a\\n.wav'"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.message, DuplicateOutput(c.items));
    }
}

TEST_F(BatchPlan, ExistingOutputsAreSkippedUnlessForced) {
    Make("in.wma");
    Make("out/exists.wav");
    fs::create_directories(fs::path(folder_) / "out/folder.wav");
    const std::string in = folder_ + "/in.wma";
    // Force turns the skip of exists.wav into a conversion but never lets a folder or the input
    // itself be replaced. The last case exists too and is not forced, yet it fails instead of
    // being skipped, so the test for the input itself goes before the one for an existing file,
    // and sees through the "/./".
    const struct {
        std::string output;
        bool force;
        OutputAction action;
        std::string said;
    } cases[] = {
        {folder_ + "/out/new.wav", false, OutputAction::kConvert, ""},
        {folder_ + "/out/new.wav", true, OutputAction::kConvert, ""},
        {folder_ + "/out/exists.wav", false, OutputAction::kSkip, "exists"},
        {folder_ + "/out/exists.wav", true, OutputAction::kConvert, ""},
        {folder_ + "/out/folder.wav", true, OutputAction::kFail, "is a folder"},
        {in, true, OutputAction::kFail, "is the file itself"},
        {folder_ + "/./in.wma", false, OutputAction::kFail, "is the file itself"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output + (c.force ? " --force" : ""));
        const OutputDecision decision = DecideOutput({in, c.output, "", 0}, c.force);
        EXPECT_EQ(c.action, decision.action);
        EXPECT_NE(std::string::npos, decision.why.find(c.said)) << decision.why;
    }
}

}  // namespace
}  // namespace kestrova
