// SPDX-License-Identifier: GPL-2.0-or-later
// The words of a batch: the line of each file, the progress line, the summary and the status.
#include "cli/batch_report.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

using Kind = BatchOutcome::Kind;

// Checks the words and the exit status of a batch on results put together by hand; nothing is
// converted. This helper and the constants after it supply the outcomes. OutcomeLine words a
// single file, ByteText and ClockText give the amounts and times that ProgressLine puts together,
// and SummaryText repeats the words of OutcomeLine for files that failed or are incomplete.
// BatchExitStatus draws the tool's status from the same outcomes and the signal.
BatchOutcome Outcome(Kind kind, JobResult result = {}, std::string note = {}) {
    BatchOutcome outcome;
    outcome.kind = kind;
    outcome.result = std::move(result);
    outcome.note = std::move(note);
    return outcome;
}

const JobResult kNotMedia{
    JobEnd::kCannotConvert, Severity::kError, "in/b.wma", "it is not a media file", false, {}};
// The `true` says that sound was saved before the failure, which adds the last part of the line
// expected below.
const JobResult kDiskFull{JobEnd::kCannotWriteOutput,
                          Severity::kError,
                          "out/c.wav",
                          "there is no space left on the device",
                          true,
                          {}};

// Only a warning, yet it counts as sound left out, just like the errors.
const JobResult kCutAtLimit{JobEnd::kReachedSizeLimit, Severity::kWarning, "o/b.wav", "", false};

// What makes the tool's status 1, for one file as for a batch.
TEST(BatchReport, WhatLeavesSoundOut) {
    const struct {
        JobResult result;
        bool leavesOut;
    } cases[] = {
        {{}, false},
        {kCutAtLimit, true},
        {kNotMedia, true},
        {kDiskFull, true},
        {{JobEnd::kCannotRead, Severity::kError, "a.wma", "Input/output error", true}, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.leavesOut, LeavesSoundOut(c.result)) << static_cast<int>(c.result.end);
    }
}

TEST(BatchReport, OneLinePerFile) {
    // The reason of a failure comes from its result, or from the note when the result is a default
    // one, as for the folder. A skipped file is worded from its note. In names, a line feed is
    // shown as \n and a carriage return as \x0D.
    const struct {
        BatchItem item;
        BatchOutcome outcome;
        std::string line;
    } cases[] = {
        {{"in/a.wma", "out/a.wav", "", 0},
         Outcome(Kind::kConverted),
         "converted 'in/a.wma' to 'out/a.wav'"},
        {{"in/a.wma", "out/a.wav", "", 0},
         Outcome(Kind::kStopped),
         "stopped 'in/a.wma': 'out/a.wav' holds the sound up to the stop"},
        {{"in/a.wma", "out/a.wav", "", 0},
         Outcome(Kind::kSkipped, {}, "'out/a.wav' exists (--force replaces it)"),
         "skipped 'in/a.wma': 'out/a.wav' exists (--force replaces it)"},
        {{"in/b.wma", "out/b.wav", "", 0},
         Outcome(Kind::kFailed, kNotMedia),
         "cannot convert 'in/b.wma': it is not a media file"},
        {{"in/c.wma", "out/c.wav", "", 0},
         Outcome(Kind::kFailed, kDiskFull),
         "cannot write 'out/c.wav': there is no space left on the device; the sound converted "
         "before it has been saved"},
        {{"in", "", "it is a folder", 0},
         Outcome(Kind::kFailed, {}, "it is a folder"),
         "cannot convert 'in': it is a folder"},
        // Control bytes in a name cannot break the line or forge another.
        {{"x\nkestrova-convert: converted 'y'\r.wma", "out/x.wav", "", 0},
         Outcome(Kind::kConverted),
         "converted 'x\\nkestrova-convert: converted 'y'\\x0D.wma' to 'out/x.wav'"},
        {{"big.wma", "out/big.wav", "", 0},
         Outcome(Kind::kConverted,
                 {JobEnd::kReachedSizeLimit, Severity::kWarning, "out/big.wav", "", false, {}}),
         std::string("converted 'big.wma' in part: 'out/big.wav' ") + kSizeLimitWords},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.line, OutcomeLine(c.item, c.outcome));
    }
}

TEST(BatchReport, BytesAndClocks) {
    // Units go by 1000, not 1024, with one decimal from kB on. The rounding is done before the
    // unit is settled: 999,960 bytes would read 1000.0 kB and so become 1.0 MB.
    const std::pair<std::uint64_t, const char*> bytes[] = {
        {0, "0 B"},          {999, "999 B"},
        {1000, "1.0 kB"},    {15'349'000, "15.3 MB"},
        {999'960, "1.0 MB"}, {2'000'000'000, "2.0 GB"},
    };
    for (const auto& [count, text] : bytes) {
        EXPECT_EQ(text, ByteText(count)) << count;
    }
    // Rounded to whole seconds before it is split, so 59.6 carries over to 1:00 and not 0:60. 3723
    // is 3600 + 2 * 60 + 3, hence 1:02:03. A negative time is shown as zero.
    const std::pair<double, const char*> clocks[] = {
        {0, "0:00"}, {7.4, "0:07"}, {59.6, "1:00"}, {754, "12:34"}, {3723, "1:02:03"}, {-3, "0:00"},
    };
    for (const auto& [seconds, text] : clocks) {
        EXPECT_EQ(text, ClockText(seconds)) << seconds;
    }
}

TEST(BatchReport, ProgressLine) {
    BatchProgress progress;
    progress.finished = 3;
    progress.total = 24;
    progress.soundBytes = 1'500'000'000;
    progress.workDone = 0.25;
    progress.elapsed = 30;
    // The number beside a running file is in thousandths, and the percentage drops the rest: 455
    // gives 45%.
    progress.running = {{"a.wma", 455}, {"b\n.wma", 0}};
    // The time left is worked out from the share done: a quarter took 30 seconds, so the whole
    // takes 120 and 90 remain, 1:30. The width counts bytes. In the last case the text up to the
    // bar and its blank takes 42, the first letter brings it to 44, and the one byte left of 45
    // cannot hold the second.
    const struct {
        BatchProgress progress;
        std::size_t width;
        std::string line;
    } cases[] = {
        {progress, 200, "3/24 files, 1.5 GB written, about 1:30 left | a.wma 45%, b\\n.wma 0%"},
        {progress, 37, "3/24 files, 1.5 GB written, about 1:3"},
        // Just begun: no estimate yet.
        {BatchProgress{0, 2, 0, 0.0, 0.5, {}}, 80, "0/2 files, 0 B written, time left unknown yet"},
        // A cut never splits a letter: "é" is two bytes.
        {BatchProgress{0, 1, 0, 0.5, 10, {{"\xc3\xa9\xc3\xa9", 100}}}, 45,
         "0/1 files, 0 B written, about 0:10 left | \xc3\xa9"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.line, ProgressLine(c.progress, c.width));
    }
}

TEST(BatchReport, SummaryAndStatus) {
    // Items and outcomes belong together by index, so each list of outcomes below has four
    // entries.
    const std::vector<BatchItem> items = {
        {"a.wma", "o/a.wav", "", 0},
        {"b.wma", "o/b.wav", "", 0},
        {"c.wma", "o/c.wav", "", 0},
        {"d.wma", "o/d.wav", "", 0},
    };
    // Without a signal the status is 1 as soon as a file failed or was cut, and a skipped file
    // alone leaves it 0. A signal goes before both: the status is 128 plus its number, 130 for 2
    // and 143 for 15, even when a file has failed. Files ended by the stop are counted among the
    // converted, 1 + 2 = 3, and those not started are mentioned in the runs ended by a signal.
    const struct {
        std::vector<BatchOutcome> outcomes;
        int signal;
        std::string summary;
        int status;
    } cases[] = {
        {{Outcome(Kind::kConverted), Outcome(Kind::kConverted), Outcome(Kind::kSkipped, {}, "x"),
          Outcome(Kind::kConverted)},
         0,
         "kestrova-convert: 3 converted, 1 skipped, 0 failed, in 1:05\n",
         0},
        {{Outcome(Kind::kConverted), Outcome(Kind::kFailed, kNotMedia), Outcome(Kind::kConverted),
          Outcome(Kind::kFailed, {}, "it is a folder")},
         0,
         "kestrova-convert: 2 converted, 0 skipped, 2 failed, in 1:05\n"
         "kestrova-convert: failed: cannot convert 'in/b.wma': it is not a media file\n"
         "kestrova-convert: failed: cannot convert 'd.wma': it is a folder\n",
         1},
        {{Outcome(Kind::kConverted), Outcome(Kind::kStopped), Outcome(Kind::kStopped),
          Outcome(Kind::kNotStarted)},
         2,
         "kestrova-convert: stopped by signal 2: 3 converted (2 up to the stop), 0 skipped, 0 "
         "failed, 1 not started, in 1:05\n",
         130},
        {{Outcome(Kind::kFailed, kNotMedia), Outcome(Kind::kNotStarted), Outcome(Kind::kNotStarted),
          Outcome(Kind::kNotStarted)},
         15,
         "kestrova-convert: stopped by signal 15: 0 converted, 0 skipped, 1 failed, 3 not "
         "started, in 1:05\n"
         "kestrova-convert: failed: cannot convert 'in/b.wma': it is not a media file\n",
         143},
        // A file cut at the size limit is complete, but the sound after it is missing: the
        // status says so, and the summary names it.
        {{Outcome(Kind::kConverted), Outcome(Kind::kConverted, kCutAtLimit),
          Outcome(Kind::kSkipped, {}, "x"), Outcome(Kind::kConverted)},
         0,
         "kestrova-convert: 3 converted, 1 skipped, 0 failed, in 1:05\n"
         "kestrova-convert: incomplete: converted 'b.wma' in part: 'o/b.wav' " +
             std::string(kSizeLimitWords) + "\n",
         1},
    };
    for (const auto& c : cases) {
        // 65.2 seconds round to 65, the 1:05 in each summary.
        EXPECT_EQ(c.summary, SummaryText(items, c.outcomes, 65.2, c.signal));
        EXPECT_EQ(c.status, BatchExitStatus(c.outcomes, c.signal));
    }
}

}  // namespace
}  // namespace kestrova
