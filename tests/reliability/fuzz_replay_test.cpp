// SPDX-License-Identifier: GPL-2.0-or-later
// The fuzz targets' bodies in the normal build: every input the fuzzers found breaking a rule
// (kept under crashers/), the bad input corpus and tricky texts go through them again.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>

#include "bad_corpus.h"
#include "engine_input.h"
#include "support/fixtures.h"
#include "text_input.h"

#ifndef KESTROVA_CRASHERS_DIR
#define KESTROVA_CRASHERS_DIR ""
#endif

namespace kestrova {
namespace {

namespace fs = std::filesystem;

// A folder that does not exist gives an empty list, not an error, so a replay over it passes with
// a count of 0.
std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> files;
    if (fs::is_directory(folder)) {
        for (const auto& entry : fs::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            // Names starting with a dot and the README are not inputs. A directory entry always
            // has a name, so reading its first character is in range.
            if (entry.is_regular_file() && name != "README" && name[0] != '.') {
                files.push_back(entry.path().string());
            }
        }
    }
    // The directory iterator gives no fixed order; sorting makes each run replay the files in the
    // same order.
    std::sort(files.begin(), files.end());
    return files;
}

// Returns what the fuzz body reports: the tests take an empty string as "every rule held" and show
// anything else as the failure.
std::string EngineProblem(const std::vector<std::uint8_t>& bytes) {
    return fuzz::RunEngineInput(bytes.data(), bytes.size());
}

std::string TextProblem(const std::string& text) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
    // The length goes with the pointer, so zero bytes inside the text are part of the input and do
    // not end it.
    std::string problem = fuzz::RunCommandLineText(data, text.size());
#ifdef KESTROVA_WINDOW_TEXT
    // The window rules run only when the command line rules held, so the first problem found is
    // the one returned.
    if (problem.empty()) {
        problem = fuzz::RunWindowText(data, text.size());
    }
#endif
    return problem;
}

TEST(FuzzReplay, EngineKeepsItsRulesOnEveryFoundInput) {
    const auto found = FilesIn(std::string(KESTROVA_CRASHERS_DIR) + "/engine");
    for (const auto& path : found) {
        EXPECT_EQ("", EngineProblem(test::ReadFile(path))) << path;
    }
    std::cout << "[ figures ] fuzz replay | engine finds | " << found.size() << "\n";
}

TEST(FuzzReplay, EngineKeepsItsRulesOnTheBadInputCorpus) {
    const std::string folder = test::MakeTempFolder("replay");
    // Regular files only: the body writes the bytes into memory first.
    std::size_t tried = 0;
    // 99 is the seed and 4 the number of flips, the arguments that make_bad_corpus takes from its
    // command line.
    for (const auto& input : test::MakeBadCorpus(folder, 99, 4)) {
        if (!fs::is_regular_file(input.path)) {
            continue;
        }
        EXPECT_EQ("", EngineProblem(test::ReadFile(input.path))) << input.kind << " " << input.path;
        ++tried;
    }
    // Whole files with each steering the four last bytes can give.
    const auto whole = test::ReadFile(test::WmaFixture(2, 44100, 2, 3.0));
    const std::uint8_t steerings[][4] = {
        {0, 0, 0, 0}, {8, 4, 0, 200}, {16, 0, 3, 1}, {255, 255, 255, 255}, {1, 1, 1, 0}};
    for (const auto& steer : steerings) {
        // A fresh copy for each steering: appending to one shared buffer would leave the earlier
        // steerings inside the file's data.
        auto bytes = whole;
        bytes.insert(bytes.end(), steer, steer + 4);
        EXPECT_EQ("", EngineProblem(bytes)) << int{steer[0]} << " " << int{steer[1]};
    }
    fs::remove_all(folder);
    // Guards against an empty pass: if nearly all of the corpus were skipped above, the loop would
    // have checked almost nothing.
    EXPECT_GT(tried, 100u);
    std::cout << "[ figures ] fuzz replay | engine, corpus and steerings | "
              << tried + std::size(steerings) << "\n";
}

// Arguments as the text fuzz target takes them: joined by zero bytes.
std::string Arguments(const std::vector<std::string>& args) {
    std::string text;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // The zero byte goes between arguments, not after the last: {"a", "b"} gives the three
        // bytes a, 0, b. An empty list and a single empty argument both give an empty text.
        if (i > 0) {
            text += '\0';
        }
        text += args[i];
    }
    return text;
}

TEST(FuzzReplay, TextRulesHoldOnFoundAndTrickyTexts) {
    // The lone zero byte is built by count, because a plain "\0" literal would convert to an empty
    // string.
    std::vector<std::string> texts = {
        "",
        std::string(1, '\0'),
        Arguments({"a", "b", "--start", "1", "--end", "00:00:01"}),
        Arguments({"--start", "99999999999", "in", "out"}),
        Arguments({"--end", "1\n", "in", "out"}),
        Arguments({"--", "-\x1b[31m", "\x7f"}),
        "59:59:59.9999999",
        "9999999:59:59.9999999",
        "3155760000",
        "3155760000.9999999",
        "C:\\a.ifo\\b",
        "mms://x",
        "https://x/y.z.",
        "/.",
        "\\\\",
        "a:",
        "\xff\xfe\xfd.wma",
        std::string(5000, '.'),
    };
    for (const auto& path : FilesIn(std::string(KESTROVA_CRASHERS_DIR) + "/text")) {
        const auto bytes = test::ReadFile(path);
        // Built from the iterator pair, so a found input keeps its zero bytes.
        texts.emplace_back(bytes.begin(), bytes.end());
    }
    for (const auto& text : texts) {
        // PrintToString escapes control bytes, which keeps a failing text readable in the log.
        EXPECT_EQ("", TextProblem(text)) << ::testing::PrintToString(text);
    }
    std::cout << "[ figures ] fuzz replay | texts | " << texts.size() << "\n";
}

}  // namespace
}  // namespace kestrova
