// SPDX-License-Identifier: GPL-2.0-or-later
#include "batch/batch_plan.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>

#include "batch/shown_text.h"
#include "convert/media_endings.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;

// Changes ASCII letters only and ignores the locale, so the bytes of a UTF-8 name pass through as
// they are.
char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Only `a` is lowered, so `b` must be in lower case already. The sizes are compared first because
// std::equal reads as many characters of `b` as `a` has.
bool EqualWithoutCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == y; });
}

// Where the ending starts (at its dot) in a file name; npos for a name without one. A leading
// dot is not an ending.
std::size_t EndingStart(std::string_view fileName) {
    const std::size_t dot = fileName.rfind('.');
    return dot == 0 ? std::string_view::npos : dot;
}

// Follows links, so a link counts with its target's size. Anything but a regular file, or a path
// that cannot be read, gives 0.
std::uint64_t SizeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)
               ? static_cast<std::uint64_t>(st.st_size)
               : 0;
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Compares device and inode, so two spellings of a path, or a link and its target, are the same
// file. False when either does not exist.
bool SameFile(const std::string& a, const std::string& b) {
    struct stat first {};
    struct stat second {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// The last part of a path's name, its trailing slashes and dots set aside.
std::string LastPartOf(const std::string& path) {
    fs::path normal = fs::path(path).lexically_normal();
    // A trailing slash leaves an empty last part: "music/a.wma/" steps back to "music/a.wma" and
    // gives "a.wma".
    if (!normal.has_filename()) {
        normal = normal.parent_path();
    }
    return normal.filename().string();
}

BatchItem ItemForFile(const std::string& input, const std::string& outputFolder) {
    BatchItem item;
    item.input = input;
    const std::string name = LastPartOf(input);
    if (name.empty() || name == "." || name == "..") {
        item.problem = "it has no file name";
    } else {
        // Only the last part is kept, so "x/a.wma" and "y/a.wma" get the same output;
        // DuplicateOutput is what finds that.
        item.output = (fs::path(outputFolder) / WavNameFor(name)).string();
    }
    item.size = SizeOf(input);
    return item;
}

// A folder that could not be read, or not to its end, as a failed item.
BatchItem UnreadFolder(const fs::path& folder, const std::error_code& error) {
    // The output stays empty, which makes DuplicateOutput pass over the item.
    BatchItem item;
    item.input = folder.string();
    item.unreadFolder = true;
    item.problem = error.message();
    return item;
}

// The media files inside `folder` and its subfolders, sorted by their path within it, then each
// folder that could not be read, as a failed item. Hidden folders, links to folders and the
// output folder are not entered.
std::vector<BatchItem> ItemsInFolder(const std::string& folder, const std::string& outputFolder) {
    struct Found {
        std::string relative;
        BatchItem item;
    };
    std::vector<Found> found;
    std::vector<BatchItem> unread;
    // A stack of folders yet to read takes the place of recursion. The order of the visits does
    // not matter, since the results are sorted at the end.
    std::vector<fs::path> pending = {fs::path(folder)};
    while (!pending.empty()) {
        const fs::path current = std::move(pending.back());
        pending.pop_back();
        std::error_code error;
        fs::directory_iterator walk(current, error);
        // With an error code nothing is thrown: a folder that cannot be opened skips the loop, and
        // a failure midway ends it with the files found so far kept.
        for (; !error && walk != fs::directory_iterator(); walk.increment(error)) {
            const fs::directory_entry& entry = *walk;
            const std::string name = entry.path().filename().string();
            std::error_code typeError;
            // This test follows links, so a link to a folder lands here and is turned away below;
            // entering it could lead round in a circle.
            if (entry.is_directory(typeError)) {
                if (!name.starts_with('.') && !entry.is_symlink(typeError) &&
                    !SameFile(entry.path().string(), outputFolder)) {
                    pending.push_back(entry.path());
                }
                continue;
            }
            // Links to regular files are taken. Pipes, devices and dangling links are not,
            // whatever their names.
            if (!IsMediaName(name) || !entry.is_regular_file(typeError)) {
                continue;
            }
            // Measured from the top folder, not the current one, so subfolders are repeated in the
            // output: "in/cd1/a.wma" becomes "cd1/a.wav" under the output folder.
            const fs::path relative = entry.path().lexically_relative(folder);
            BatchItem item;
            item.input = entry.path().string();
            item.output =
                (fs::path(outputFolder) / relative.parent_path() / WavNameFor(name)).string();
            item.size = SizeOf(item.input);
            found.push_back({relative.string(), std::move(item)});
        }
        if (error) {
            unread.push_back(UnreadFolder(current, error));
        }
    }
    // A directory is listed in no particular order; sorting gives the same batch on each run. The
    // comparison is by bytes, so "B" comes before "a".
    std::sort(found.begin(), found.end(),
              [](const Found& a, const Found& b) { return a.relative < b.relative; });
    std::sort(unread.begin(), unread.end(),
              [](const BatchItem& a, const BatchItem& b) { return a.input < b.input; });
    std::vector<BatchItem> items;
    for (Found& f : found) {
        items.push_back(std::move(f.item));
    }
    for (BatchItem& item : unread) {
        items.push_back(std::move(item));
    }
    return items;
}

}  // namespace

bool IsMediaName(std::string_view fileName) {
    if (fileName.empty() || fileName[0] == '.') {
        return false;
    }
    const std::size_t dot = EndingStart(fileName);
    if (dot == std::string_view::npos) {
        return false;
    }
    // The known endings are compared without their dot. A name that ends in a dot leaves an empty
    // ending here.
    const std::string_view ending = fileName.substr(dot + 1);
    return std::any_of(std::begin(kMediaEndings), std::end(kMediaEndings),
                       [&](std::string_view known) { return EqualWithoutCase(ending, known); });
}

std::string WavNameFor(std::string_view fileName) {
    // Only the last ending goes: "a.b.wma" gives "a.b.wav". For a name without one, npos makes
    // substr take it whole, so "take" gives "take.wav".
    return std::string(fileName.substr(0, EndingStart(fileName))) + ".wav";
}

std::vector<BatchItem> PlanBatch(const std::vector<std::string>& inputs,
                                 const std::string& outputFolder, bool recursive) {
    std::vector<BatchItem> items;
    for (const std::string& input : inputs) {
        // A path that does not exist is no folder either, so it becomes an ordinary item with size
        // 0 and no problem set.
        if (!IsFolder(input)) {
            items.push_back(ItemForFile(input, outputFolder));
        } else if (recursive) {
            for (BatchItem& item : ItemsInFolder(input, outputFolder)) {
                items.push_back(std::move(item));
            }
        } else {
            BatchItem folder;
            folder.input = input;
            folder.problem = "it is a folder (--recursive converts the media files in it)";
            items.push_back(std::move(folder));
        }
    }
    return items;
}

std::optional<std::string> DuplicateOutput(const std::vector<BatchItem>& items) {
    // Maps each output to the item that claimed it first. The pointers lead into `items`, which
    // stays unchanged meanwhile.
    std::map<std::string, const BatchItem*> writers;
    for (const BatchItem& item : items) {
        if (item.output.empty()) {
            continue;
        }
        // Normalised as text, so "out/./a.wav" and "out/a.wav" are one key; links are not
        // resolved.
        const std::string key = fs::path(item.output).lexically_normal().string();
        // emplace leaves an existing entry alone, so `at` then leads to the earlier item, which
        // the message names first.
        const auto [at, added] = writers.emplace(key, &item);
        if (!added) {
            return QuotedName(at->second->input) + " and " + QuotedName(item.input) +
                   " would both be written to " + QuotedName(item.output);
        }
    }
    return std::nullopt;
}

OutputDecision DecideOutput(const BatchItem& item, bool force) {
    struct stat st {};
    if (::stat(item.output.c_str(), &st) != 0) {
        return {};
    }
    if (S_ISDIR(st.st_mode)) {
        return {OutputAction::kFail, "its output " + QuotedName(item.output) + " is a folder"};
    }
    // Comes before the look at `force`, because replacing the output would destroy the input:
    // "song.wav" converted into its own folder has itself as output.
    if (SameFile(item.input, item.output)) {
        return {OutputAction::kFail,
                "its output " + QuotedName(item.output) + " is the file itself"};
    }
    if (!force) {
        return {OutputAction::kSkip, QuotedName(item.output) + " exists (--force replaces it)"};
    }
    return {};
}

}  // namespace kestrova
