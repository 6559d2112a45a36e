// SPDX-License-Identifier: GPL-2.0-or-later
// The help pages as shipped: every link and picture resolves, every page is reachable from the
// Introduction, every screenshot is used, and the command-line page keeps up with the tool.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/command_line.h"

namespace fs = std::filesystem;

namespace {

// Checks the help's HTML and PNG files straight from the source folder, using text searches and
// regular expressions instead of an HTML parser. LocalTargets turns the href and src values of a
// page into paths, on which the link check, the walk from the Introduction and the screenshot
// check all build. Paths are compared by their spelling, so both sides must be lexically
// normalised before they are looked up in a set.
const fs::path kHelp = KESTROVA_HELP_SOURCE_DIR;

// A file that cannot be opened gives an empty string, not an error. Binary mode keeps the bytes
// unchanged, which PngSize relies on.
std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<fs::path> Pages() {
    std::vector<fs::path> pages;
    for (const auto& entry : fs::directory_iterator(kHelp)) {
        if (entry.path().extension() == ".html") {
            pages.push_back(entry.path());
        }
    }
    return pages;
}

bool IsExternal(const std::string& target) {
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    return target.rfind("http://", 0) == 0 || target.rfind("https://", 0) == 0 ||
           target.rfind("mailto:", 0) == 0;
}

// The local files a page refers to (links without their #fragment, pictures, style sheets).
std::vector<fs::path> LocalTargets(const fs::path& page) {
    static const std::regex kReference(R"re((?:href|src)\s*=\s*"([^"]*)")re");
    const std::string text = ReadText(page);
    std::vector<fs::path> targets;
    for (std::sregex_iterator it(text.begin(), text.end(), kReference), end; it != end; ++it) {
        std::string target = (*it)[1];
        // "Page.html#part" becomes "Page.html", while "#part" becomes empty and is skipped below
        // as a link within the page. Without a '#', find returns npos and the whole target is
        // kept.
        target = target.substr(0, target.find('#'));
        if (target.empty() || IsExternal(target)) {
            continue;
        }
        targets.push_back((page.parent_path() / target).lexically_normal());
    }
    return targets;
}

// Width and height from a PNG's header; 0 x 0 when the file is not a PNG.
std::pair<std::uint32_t, std::uint32_t> PngSize(const fs::path& path) {
    const std::string data = ReadText(path);
    // The 24 bytes are the signature (8), the first chunk's length and type (4 each), then width
    // and height (4 each), which puts the two numbers at 16 and 20.
    if (data.size() < 24 || data.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) {
        return {0, 0};
    }
    auto big32 = [&](std::size_t at) {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            // Without the cast, a byte from 0x80 up could be sign-extended where char is signed
            // and spoil the higher bits. The bytes 00 00 03 20 give 800.
            value = value << 8 | static_cast<std::uint8_t>(data[at + i]);
        }
        return value;
    };
    return {big32(16), big32(20)};
}

TEST(HelpPages, EveryLinkAndPictureResolves) {
    const auto pages = Pages();
    // Keeps the loop from passing on an empty or wrong folder.
    ASSERT_GE(pages.size(), 9u);
    for (const fs::path& page : pages) {
        for (const fs::path& target : LocalTargets(page)) {
            EXPECT_TRUE(fs::is_regular_file(target))
                << page.filename() << " refers to the missing " << target;
            EXPECT_EQ(target.string().rfind(kHelp.lexically_normal().string(), 0), 0u)
                << page.filename() << " refers outside the help: " << target;
        }
    }
}

TEST(HelpPages, EveryPageIsReachableFromTheIntroduction) {
    std::set<fs::path> reached;
    std::vector<fs::path> toVisit = {(kHelp / "Introduction.html").lexically_normal()};
    while (!toVisit.empty()) {
        const fs::path page = toVisit.back();
        toVisit.pop_back();
        // A page already in the set is not read again, which ends the walk when pages link to each
        // other in a circle.
        if (!reached.insert(page).second || !fs::is_regular_file(page)) {
            continue;
        }
        for (const fs::path& target : LocalTargets(page)) {
            if (target.extension() == ".html") {
                toVisit.push_back(target);
            }
        }
    }
    for (const fs::path& page : Pages()) {
        EXPECT_TRUE(reached.count(page.lexically_normal())) << page.filename() << " is unreachable";
    }
}

TEST(HelpPages, EveryPageIsAWholeDocument) {
    static const std::regex kTitle(R"(<title>[^<]*\S[^<]*</title>)");
    for (const fs::path& page : Pages()) {
        SCOPED_TRACE(page.filename().string());
        const std::string text = ReadText(page);
        // Position 0 means that nothing may precede the doctype, not even a blank or a byte order
        // mark.
        EXPECT_EQ(text.find("<!DOCTYPE html>"), 0u);
        EXPECT_NE(text.find("<meta charset=\"utf-8\">"), std::string::npos);
        EXPECT_TRUE(std::regex_search(text, kTitle));
        EXPECT_NE(text.find("<h1>"), std::string::npos);
        EXPECT_NE(text.find("href=\"Introduction.html\""), std::string::npos);
        EXPECT_NE(text.find("</html>"), std::string::npos);
    }
}

TEST(HelpPages, EveryScreenshotIsUsedAndIsAPicture) {
    std::set<fs::path> used;
    for (const fs::path& page : Pages()) {
        for (const fs::path& target : LocalTargets(page)) {
            used.insert(target);
        }
    }
    int pictures = 0;
    for (const auto& entry : fs::directory_iterator(kHelp / "images")) {
        ++pictures;
        SCOPED_TRACE(entry.path().filename().string());
        EXPECT_TRUE(used.count(entry.path().lexically_normal())) << "not shown on any page";
        const auto [width, height] = PngSize(entry.path());
        EXPECT_GE(width, 200u);
        EXPECT_GE(height, 100u);
    }
    EXPECT_GE(pictures, 3);
}

// Every option that `kestrova-convert --help` names is explained on the command-line page.
TEST(HelpPages, CommandLinePageNamesEveryOptionOfTheTool) {
    const std::string page = ReadText(kHelp / "CommandLine.html");
    // Kept in a named variable because the regex iterators below point into this string.
    const std::string usage = kestrova::UsageText();
    // An option stands after a blank, a bracket or a comma: "kestrova-convert" names none.
    static const std::regex kOption(R"((?:^|[\s\[,])(--?[a-z][a-z-]*))");
    int options = 0;
    for (std::sregex_iterator it(usage.begin(), usage.end(), kOption), end; it != end; ++it) {
        const std::string option = (*it)[1];
        ++options;
        // The closing tag is left out of the search, so the page may show an option's argument
        // within the same code element.
        EXPECT_NE(page.find("<code>" + option), std::string::npos) << option;
    }
    EXPECT_GE(options, 5);
}

}  // namespace
