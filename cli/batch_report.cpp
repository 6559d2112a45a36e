// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/batch_report.h"

#include <cmath>
#include <cstdio>

#include "cli/command_line.h"

namespace kestrova {
namespace {

using Kind = BatchOutcome::Kind;

// The words before the file's name, in the tool's way of putting them; empty for a result that
// says its words after the name.
const char* LeadingWords(JobEnd end) {
    switch (end) {
        case JobEnd::kCannotOpenOutput:
            return "cannot open ";
        case JobEnd::kCannotWriteOutput:
            return "cannot write ";
        case JobEnd::kCannotConvert:
            return "cannot convert ";
        case JobEnd::kCannotRead:
            return "cannot read ";
        case JobEnd::kCompleted:
        case JobEnd::kReachedSizeLimit:
            break;
    }
    return "";
}

// `text` cut to at most `width` bytes, never inside a UTF-8 sequence.
std::string CutTo(std::string text, std::size_t width) {
    if (text.size() <= width) {
        return text;
    }
    std::size_t end = width;
    // text[end] is the first byte dropped. While it is a continuation byte (binary 10xxxxxx) the
    // cut falls inside a letter, so it moves back to that letter's lead byte. "aé" is the bytes 61
    // C3 A9: cut to 2, text[2] is A9, so the end moves to 1 and "a" is left.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    text.resize(end);
    return text;
}

// What is left of the batch, in words, from the share done in the time taken.
std::string TimeLeftText(double workDone, double elapsed) {
    // Early figures would make the estimate jump about, and the lower bound on the share also
    // keeps the division below away from zero.
    if (workDone <= 0.005 || elapsed < 1.0) {
        return "time left unknown yet";
    }
    // Assumes the rest goes at the pace so far: a quarter done in 30 seconds gives 30 * 0.75 /
    // 0.25 = 90, shown as "about 1:30 left".
    return "about " + ClockText(elapsed * (1.0 - workDone) / workDone) + " left";
}

}  // namespace

std::string ResultLine(const JobResult& result) {
    std::string line = LeadingWords(result.end) + QuotedName(result.file);
    if (result.end == JobEnd::kReachedSizeLimit) {
        line += std::string(" ") + kSizeLimitWords;
    }
    // Without a reason the line ends after the name, or after the size limit words, with no colon
    // left hanging.
    const std::string reason = ReasonText(result);
    return reason.empty() ? line : line + ": " + Shown(reason);
}

std::string KeptLine(const JobResult& result) {
    if (result.keptAs.empty()) {
        return {};
    }
    return QuotedName(result.oldFile) + " was kept as it was; the sound converted is in " +
           QuotedName(result.keptAs);
}

std::string RemovedLine(const std::string& path) {
    return "removed " + QuotedName(path) + ", left by a conversion that did not end";
}

std::string OutcomeLine(const BatchItem& item, const BatchOutcome& outcome) {
    // Each kind but kFailed returns its line inside the switch; a failure leaves it and has its
    // reason looked for below.
    switch (outcome.kind) {
        case Kind::kNotStarted:
            return "not started " + QuotedName(item.input);
        case Kind::kConverted:
            if (outcome.result.end == JobEnd::kReachedSizeLimit) {
                return "converted " + QuotedName(item.input) +
                       " in part: " + ResultLine(outcome.result);
            }
            return "converted " + QuotedName(item.input) + " to " + QuotedName(item.output) +
                   (outcome.result.note.empty() ? "" : "; " + outcome.result.note);
        case Kind::kStopped:
            // When the old output was kept, the new sound is under another name, so both files
            // have to be named.
            if (!outcome.result.keptAs.empty()) {
                return "stopped " + QuotedName(item.input) + ": " + QuotedName(item.output) +
                       " was kept as it was; " + QuotedName(outcome.result.keptAs) +
                       " holds the sound up to the stop";
            }
            return "stopped " + QuotedName(item.input) + ": " + QuotedName(item.output) +
                   " holds the sound up to the stop";
        case Kind::kSkipped:
            return "skipped " + QuotedName(item.input) + ": " + outcome.note;
        case Kind::kFailed:
            break;
    }
    // Tested before the note, because an unread folder carries its reason in the same note and
    // would otherwise be reported as a file that cannot be converted.
    if (item.unreadFolder) {
        return "cannot read folder " + QuotedName(item.input) + ": " + outcome.note;
    }
    if (!outcome.note.empty()) {
        return "cannot convert " + QuotedName(item.input) + ": " + outcome.note;
    }
    // With no note the reason comes from the job's own result, followed by where the converted
    // sound went if the old output stayed in place.
    const std::string kept = KeptLine(outcome.result);
    return kept.empty() ? ResultLine(outcome.result) : ResultLine(outcome.result) + "; " + kept;
}

std::string ByteText(std::uint64_t bytes) {
    if (bytes < 1000) {
        return std::to_string(bytes) + " B";
    }
    const char* units[] = {"kB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes) / 1000.0;
    std::size_t unit = 0;
    // From 999.95 on, "%.1f" would round up to 1000.0, so the value moves to the next unit first:
    // 999950 bytes show as "1.0 MB", not "1000.0 kB". At TB there is no further unit and the
    // number just grows.
    while (value >= 999.95 && unit + 1 < std::size(units)) {
        value /= 1000.0;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
    return text;
}

std::string ClockText(double seconds) {
    // Rounded to whole seconds before it is split, so 59.6 gives "1:00" and never "0:60". Negative
    // times show as "0:00".
    const auto whole = static_cast<long long>(std::llround(std::max(0.0, seconds)));
    char text[32];
    if (whole >= 3600) {
        // For 3723 seconds: 3723 / 3600 is 1, 3723 / 60 % 60 is 2 and 3723 % 60 is 3, giving
        // "1:02:03".
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60,
                      whole % 60);
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    }
    return text;
}

std::string ProgressLine(const BatchProgress& progress, std::size_t width) {
    // The counts and the time left come first because CutTo drops the end of the line: on a narrow
    // terminal the running files' names go before the totals do.
    std::string line = std::to_string(progress.finished) + "/" + std::to_string(progress.total) +
                       " files, " + ByteText(progress.soundBytes) + " written, " +
                       TimeLeftText(progress.workDone, progress.elapsed);
    const char* separator = " | ";
    for (const RunningFile& file : progress.running) {
        // The position counts in tenths of a percent, hence the division by ten.
        line += separator + Shown(file.name) + " " + std::to_string(file.position / 10) + "%";
        separator = ", ";
    }
    return CutTo(std::move(line), width);
}

std::string SummaryText(const std::vector<BatchItem>& items,
                        const std::vector<BatchOutcome>& outcomes, double seconds, int signal) {
    // Indexed by the value of the kind, so those values must stay within 0 to 4; a further kind
    // needs a larger array.
    std::size_t counts[5] = {};
    for (const BatchOutcome& outcome : outcomes) {
        ++counts[static_cast<int>(outcome.kind)];
    }
    const std::size_t stopped = counts[static_cast<int>(Kind::kStopped)];
    std::string text = "kestrova-convert: ";
    if (signal != 0) {
        text += "stopped by signal " + std::to_string(signal) + ": ";
    }
    // Stopped files count as converted, since they hold sound, and are named again in brackets: 3
    // converted and 1 stopped read "4 converted (1 up to the stop)".
    text += std::to_string(counts[static_cast<int>(Kind::kConverted)] + stopped) + " converted";
    if (stopped != 0) {
        text += " (" + std::to_string(stopped) + " up to the stop)";
    }
    text += ", " + std::to_string(counts[static_cast<int>(Kind::kSkipped)]) + " skipped, " +
            std::to_string(counts[static_cast<int>(Kind::kFailed)]) + " failed";
    if (const std::size_t notStarted = counts[static_cast<int>(Kind::kNotStarted)]) {
        text += ", " + std::to_string(notStarted) + " not started";
    }
    text += ", in " + ClockText(seconds) + "\n";
    // Items and outcomes belong together by index, so both vectors must keep the plan's order.
    for (std::size_t i = 0; i < outcomes.size() && i < items.size(); ++i) {
        if (outcomes[i].kind == Kind::kFailed) {
            text += "kestrova-convert: failed: " + OutcomeLine(items[i], outcomes[i]) + "\n";
        } else if (outcomes[i].result.end == JobEnd::kReachedSizeLimit) {
            text += "kestrova-convert: incomplete: " + OutcomeLine(items[i], outcomes[i]) + "\n";
        }
    }
    return text;
}

bool LeavesSoundOut(const JobResult& result) {
    return result.severity == Severity::kError || result.end == JobEnd::kReachedSizeLimit;
}

int BatchExitStatus(const std::vector<BatchOutcome>& outcomes, int signal) {
    // A signal outranks failed files: after signal 2 the status is 130 even if a file failed as
    // well.
    if (signal != 0) {
        return 128 + signal;
    }
    for (const BatchOutcome& outcome : outcomes) {
        if (outcome.kind == Kind::kFailed ||
            (outcome.kind == Kind::kConverted && LeavesSoundOut(outcome.result))) {
            return 1;
        }
    }
    return 0;
}

// `width` must be at least 1, as Progress subtracts one from it unsigned.
BatchPrinter::BatchPrinter(std::FILE* out, bool terminal, std::size_t width)
    : out_(out), terminal_(terminal), width_(width) {}

// The caller must hold `mutex_`. Locking it here would deadlock, since std::mutex cannot be taken
// twice by one thread. Off a terminal `drawn_` stays false, so no escape sequence is written
// there.
void BatchPrinter::ClearProgress() {
    if (drawn_) {
        std::fputs("\r\033[K", out_);
        drawn_ = false;
    }
}

void BatchPrinter::Line(const std::string& message) {
    const std::lock_guard lock(mutex_);
    // The message takes the progress line's row; the next call of Progress draws that line again
    // below it.
    ClearProgress();
    std::fprintf(out_, "kestrova-convert: %s\n", message.c_str());
    std::fflush(out_);
}

void BatchPrinter::Progress(const BatchProgress& progress) {
    const std::lock_guard lock(mutex_);
    if (!terminal_) {
        return;
    }
    // One column short of the width, so that the terminal never wraps the line.
    std::fprintf(out_, "\r%s\033[K", ProgressLine(progress, width_ - 1).c_str());
    // The progress line has no newline, so a buffered stream could hold it back without this
    // flush.
    std::fflush(out_);
    drawn_ = true;
}

void BatchPrinter::EndProgress() {
    const std::lock_guard lock(mutex_);
    ClearProgress();
    std::fflush(out_);
}

}  // namespace kestrova
