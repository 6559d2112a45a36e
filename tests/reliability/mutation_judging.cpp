// SPDX-License-Identifier: GPL-2.0-or-later
// The tool's rules, held to each mutant's conversion.
#include "mutation_judging.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>

#include "convert/media_time.h"
#include "reliability_support.h"
#include "support/fixtures.h"
#include "support/wav_checks.h"

namespace kestrova::test::mutation {
namespace {

namespace fs = std::filesystem;

// Frames and rate of a WAV file's sound, found by walking its chunks (the ffmpeg tool's files
// may carry more than our 44-byte header).
struct Sound {
    std::uint64_t frames = 0;
    std::uint32_t rate = 0;
};

std::optional<Sound> SoundOf(const std::string& path) {
    const Bytes file = ReadFile(path);
    if (!StartsWith(file, "RIFF") || file.size() < 12) {
        return std::nullopt;
    }
    std::uint16_t block = 0;
    std::uint32_t rate = 0;
    for (std::size_t at = 12; at + 8 <= file.size();) {
        const std::string id(file.begin() + static_cast<long>(at),
                             file.begin() + static_cast<long>(at + 4));
        const std::uint64_t declared = Le32At(file, at + 4);
        const std::uint64_t present = file.size() - at - 8;
        if (id == "fmt " && present >= 16) {
            rate = Le32At(file, at + 12);
            block = Le16At(file, at + 20);
        } else if (id == "data" && block > 0) {
            return Sound{std::min(declared, present) / block, rate};
        }
        at += 8 + static_cast<std::size_t>(std::min(declared, present)) + (declared & 1);
    }
    return std::nullopt;
}

// The frames the ffmpeg tool decodes from the file; nullopt when it fails or writes nothing.
std::optional<Sound> ReferenceSound(const std::string& media, const std::string& wav,
                                    std::chrono::seconds bound) {
    const RunOutcome ran = RunProgram(
        {"ffmpeg", "-nostdin", "-v", "quiet", "-y", "-i", media, "-vn", "-f", "wav", wav}, bound);
    std::optional<Sound> sound;
    if (!ran.hung && ran.signal == 0 && ran.exitCode == 0) {
        sound = SoundOf(wav);
    }
    fs::remove(wav);
    return sound;
}

// The PCM of a WAV file with its frame size and rate, found by walking its chunks.
struct Pcm {
    Bytes data;
    std::uint16_t block = 0;
    std::uint32_t rate = 0;
};

std::optional<Pcm> PcmOf(const std::string& path) {
    const Bytes file = ReadFile(path);
    if (!StartsWith(file, "RIFF") || file.size() < 12) {
        return std::nullopt;
    }
    Pcm pcm;
    for (std::size_t at = 12; at + 8 <= file.size();) {
        const std::string id(file.begin() + static_cast<long>(at),
                             file.begin() + static_cast<long>(at + 4));
        const std::size_t size = std::min<std::size_t>(Le32At(file, at + 4), file.size() - at - 8);
        if (id == "fmt " && size >= 16) {
            pcm.rate = Le32At(file, at + 12);
            pcm.block = Le16At(file, at + 20);
        } else if (id == "data" && pcm.block > 0) {
            pcm.data.assign(
                file.begin() + static_cast<long>(at + 8),
                file.begin() + static_cast<long>(at + 8 + size / pcm.block * pcm.block));
            return pcm;
        }
        at += 8 + size + (size & 1);
    }
    return std::nullopt;
}

bool HasSanitizerReport(const std::string& err) {
    for (const char* mark : {"ERROR: AddressSanitizer", "runtime error:", "LeakSanitizer",
                             "ERROR: UndefinedBehaviorSanitizer"}) {
        if (err.find(mark) != std::string::npos) {
            return true;
        }
    }
    return false;
}

std::size_t LineCount(const std::string& text) {
    std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    return lines + (!text.empty() && text.back() != '\n' ? 1 : 0);
}

// What the output folder holds besides the output: the job's leftovers.
std::vector<std::string> Leftovers(const std::string& folder, const std::string& output) {
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().string() != output) {
            left.push_back(entry.path().filename().string());
        }
    }
    return left;
}

// The sound of a whole-file conversion against the ffmpeg tool's decode of the same file. Both
// take the first decoded frame's rate, so frames are compared as they are: no tolerance, the
// engine drops no frame the tool keeps. Should the rates differ all the same, the tool's frames
// are counted at our rate, rounded down.
void JudgeWholeFile(const Sound& ours, const Mutant& mutant, const std::string& folder,
                    std::chrono::seconds bound, Verdict& verdict) {
    const auto reference = ReferenceSound(mutant.path, folder + "/reference.wav", bound);
    if (!reference || reference->frames == 0 || reference->rate == 0) {
        return;
    }
    verdict.compared = true;
    const std::uint64_t expected = reference->rate == ours.rate
                                       ? reference->frames
                                       : reference->frames * ours.rate / reference->rate;
    if (ours.frames < expected) {
        verdict.Find("short", std::to_string(ours.frames) + " frames at " +
                                  std::to_string(ours.rate) + " Hz, the ffmpeg tool decodes " +
                                  std::to_string(reference->frames) + " at " +
                                  std::to_string(reference->rate) + " Hz");
    }
}

// A marked conversion holds no more than the span between its marks, and one frame for the
// rounding of the marks to frames. A start at or before 0 starts at the first sample, which may
// play before 0.
void JudgeMarked(const Sound& ours, const Mutant& mutant, Verdict& verdict) {
    if (!mutant.marks.endMs) {
        return;  // to the end of the stream: no bound the marks give
    }
    const std::int64_t start = mutant.marks.startMs.value_or(0);
    const std::int64_t from =
        start <= 0 ? std::min<std::int64_t>(start, mutant.firstSampleMs.value_or(0)) : start;
    const std::int64_t span = *mutant.marks.endMs - from;
    const auto bound = static_cast<std::uint64_t>(std::max<std::int64_t>(span, 0)) * ours.rate;
    if (ours.frames * 1000 > bound + 1000) {
        verdict.Find(
            "range",
            std::to_string(ours.frames) + " frames at " + std::to_string(ours.rate) +
                " Hz for a span of " + std::to_string(span) + " ms" +
                (mutant.marks.endMs == mutant.durationMs ? " (the end mark is the probed duration)"
                                                         : ""));
    }
}

}  // namespace

void JudgeEnd(const RunOutcome& run, const Mutant& mutant, const std::string& output,
              Verdict& verdict) {
    if (run.hung) {
        verdict.Find("hang", "killed after the time bound");
        return;
    }
    if (run.signal != 0) {
        verdict.Find("crash", "ended by signal " + std::to_string(run.signal) + " (" +
                                  strsignal(run.signal) + ")");
    }
    if (HasSanitizerReport(run.err)) {
        verdict.Find("sanitizer", "a sanitizer report on standard error");
    } else if (run.exitCode == 1) {
        const bool namesFile = run.err.find(mutant.path) != std::string::npos ||
                               run.err.find(output) != std::string::npos;
        if (LineCount(run.err) != 1 || !namesFile) {
            verdict.Find("refusal-lines", "status 1 without one line naming the input or output");
        }
    }
    if (run.signal == 0 && run.exitCode != 0 && run.exitCode != 1) {
        verdict.Find("exit-code", "status " + std::to_string(run.exitCode));
    }
}

void JudgeOutput(const RunOutcome& run, const Mutant& mutant, const std::string& output,
                 std::chrono::seconds bound, Verdict& verdict) {
    const std::string folder = fs::path(output).parent_path().string();
    const auto left = Leftovers(folder, output);
    if (!left.empty()) {
        verdict.Find("leftover", "'" + left.front() + "' left in the output folder");
    }
    std::error_code error;
    if (!fs::is_regular_file(output, error)) {
        if (run.exitCode == 0 && !run.hung && run.signal == 0) {
            verdict.Find("missing-output", "status 0 without an output file");
        }
        return;
    }
    if (const std::string problem = WavFileProblem(output); !problem.empty()) {
        verdict.Find("header", problem);
        return;
    }
    if (run.exitCode != 0 || run.hung || run.signal != 0) {
        return;
    }
    const Bytes file = ReadFile(output);
    // The sound only: tags may follow the data.
    const Sound ours{WavData(file).size() / Le16At(file, 32), Le32At(file, 24)};
    if (mutant.marks.Any()) {
        JudgeMarked(ours, mutant, verdict);
    } else {
        JudgeWholeFile(ours, mutant, fs::path(mutant.path).parent_path().string(), bound, verdict);
    }
}

}  // namespace kestrova::test::mutation

namespace kestrova::test::mutation {

void JudgeSlice(const RunOutcome& run, const std::string& convert, const Mutant& mutant,
                const std::string& output, std::chrono::seconds bound, Verdict& verdict) {
    if (!mutant.marks.Any() || !mutant.firstSample || run.exitCode != 0 || run.hung ||
        run.signal != 0 || !fs::is_regular_file(output)) {
        return;
    }
    const std::string whole = fs::path(mutant.path).parent_path().string() + "/whole.wav";
    const RunOutcome ran = RunProgram({convert, "--force", mutant.path, whole}, bound);
    const auto all = ran.exitCode == 0 ? PcmOf(whole) : std::nullopt;
    fs::remove(whole);
    const auto ours = PcmOf(output);
    if (!all || !ours) {
        return;  // no whole conversion to hold the range against (it failed on its own)
    }
    verdict.sliced = true;
    if (all->block != ours->block || all->rate != ours->rate) {
        verdict.Find("slice", "the range's format differs from the whole conversion's");
        return;
    }
    constexpr std::int64_t kUnitsPerMs = kUnitsPerSecond / 1000;
    const std::int64_t frames = static_cast<std::int64_t>(all->data.size() / all->block);
    const auto sampleAt = [&](std::int64_t ms) {
        return std::min(frames,
                        FirstSampleAtOrAfter(ms * kUnitsPerMs, all->rate, *mutant.firstSample));
    };
    const std::int64_t first = sampleAt(mutant.marks.startMs.value_or(0));
    // An end given to the tool is always a mark, even one equal to the probed duration.
    const std::int64_t last =
        mutant.marks.endMs ? std::max(first, sampleAt(*mutant.marks.endMs)) : frames;
    const auto from = all->data.begin() + static_cast<long>(first * all->block);
    const auto to = all->data.begin() + static_cast<long>(last * all->block);
    if (ours->data.size() != static_cast<std::size_t>(to - from) ||
        !std::equal(ours->data.begin(), ours->data.end(), from)) {
        const auto differ = std::mismatch(ours->data.begin(), ours->data.end(), from, to);
        verdict.Find("slice",
                     std::to_string(ours->data.size() / ours->block) +
                         " frames, not the whole conversion's frames " + std::to_string(first) +
                         " to " + std::to_string(last) + " (first difference at frame " +
                         std::to_string((differ.first - ours->data.begin()) / ours->block) + ")");
    }
}

}  // namespace kestrova::test::mutation
