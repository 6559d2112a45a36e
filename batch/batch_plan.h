// SPDX-License-Identifier: GPL-2.0-or-later
// What a batch converts: its inputs expanded to files, each with the output it writes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/media_time.h"

namespace kestrova {

// One file of a batch and where its sound goes.
struct BatchItem {
    std::string input;
    std::string output;
    // Why the file cannot be converted, found while planning (a folder named without
    // --recursive, a folder that cannot be read); empty when it is to be tried.
    std::string problem;
    // The input's size in bytes, the measure of the work it is; 0 when unknown.
    std::uint64_t size = 0;
    // A folder of a --recursive input that could not be read, or not to its end; `problem`
    // then says why ("Permission denied").
    bool unreadFolder = false;
    // The marked range of the sound to convert: from `start`, to `end` or the end of the stream.
    MediaTime start = 0;
    std::optional<MediaTime> end{};
};

// Whether a file found inside a folder is taken: its name ends in a sound or video ending
// (".wma", ".MP3", ...; a fixed list, compared without case), and it is neither hidden nor a
// job's temporary file.
bool IsMediaName(std::string_view fileName);

// The output's name for a file: its name with the ending replaced by ".wav" (added when it has
// none), its other bytes kept as they are.
std::string WavNameFor(std::string_view fileName);

// The items of a batch, in order: each named file as it is (tried whatever its name), each
// folder's media files sorted by their path within it, writing to the same path under
// `outputFolder`. Without `recursive` a folder is an item whose problem says so; with it, each
// folder that cannot be read is a failed item after the files. Never enters `outputFolder`
// itself when it lies inside an input folder.
std::vector<BatchItem> PlanBatch(const std::vector<std::string>& inputs,
                                 const std::string& outputFolder, bool recursive);

// The first two items that would write one output, as a one-line message naming both inputs;
// nullopt when every output is its own.
std::optional<std::string> DuplicateOutput(const std::vector<BatchItem>& items);

// What to do about an item's output before converting it.
enum class OutputAction { kConvert, kSkip, kFail };
struct OutputDecision {
    OutputAction action = OutputAction::kConvert;
    std::string why;  // the note of a skip or the reason of a failure, in words
};

// kConvert when the output does not exist, or with `force` when it is a file other than the
// input; kSkip for an existing output without `force`; kFail for an output that is a folder or
// the input itself.
OutputDecision DecideOutput(const BatchItem& item, bool force);

}  // namespace kestrova
