// SPDX-License-Identifier: GPL-2.0-or-later
// The bad input corpus through the duration probe, the conversion job and kestrova-convert: each
// case ends within its time bound with a whole WAV file that an independent reader reads, or
// with the documented answer; never a crash, a hang, or a header that disagrees with the length.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>

#include "bad_corpus.h"
#include "convert/audio_stream.h"
#include "reliability_support.h"
#include "support/fixtures.h"
#include "support/wav_checks.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using test::BadInput;
using test::ChildOutcome;
using test::kKeptNote;
using test::TemporaryLeftIn;

constexpr unsigned kSeed = 20240607;
constexpr int kFlipsPerSource = 8;
// The tool is run on every non-media case and on every third damaged copy: its own part is the
// same for all of them, the engine's is tried on all of them above.
constexpr std::size_t kToolEvery = 3;

class BadInputCorpus : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        folder_ = new std::string(test::MakeTempFolder("bad-input"));
        fs::create_directory(*folder_ + "/in");
        fs::create_directory(*folder_ + "/out");
        corpus_ = new std::vector<BadInput>(
            test::MakeBadCorpus(*folder_ + "/in", kSeed, kFlipsPerSource));
    }
    static void TearDownTestSuite() {
        fs::remove_all(*folder_);
        delete folder_;
        delete corpus_;
    }
    void TearDown() override {
        for (const auto& entry : fs::directory_iterator(*folder_ + "/out")) {
            fs::remove_all(entry.path());
        }
    }
    static std::string Out(std::size_t index) {
        return *folder_ + "/out/" + std::to_string(index) + ".wav";
    }

    static std::string* folder_;
    static std::vector<BadInput>* corpus_;
};

std::string* BadInputCorpus::folder_ = nullptr;
std::vector<BadInput>* BadInputCorpus::corpus_ = nullptr;

// The reason for each thing that is not a media file at all, by its kind in the corpus.
const std::map<std::string, std::string>& NotMediaReasons() {
    static const std::map<std::string, std::string> reasons = {
        {"empty", "it is not a media file"},
        {"text", "it is not a media file"},
        {"random-bytes", "it is not a media file"},
        {"folder", "it is a folder"},
        {"fifo", "it is not a regular file"},
        {"device", "it is not a regular file"},
        {"dangling-link", "No such file or directory"},
        {"no-audio-stream", "it has no audio stream"},
    };
    return reasons;
}

bool IsDamagedCopy(const BadInput& input) {
    return input.kind.find("cut-") == 0 || input.kind.find("flip-") == 0;
}

// Why no sound of a file that opens can be had: what the stream or the job says of it.
bool IsNoSoundReason(const std::string& reason) {
    return reason == "it holds no sound" || reason.find("its sound cannot be decoded (codec ") == 0;
}

// Why a read of a damaged copy, which does not change while it is read, ended after some sound:
// its data stopped decoding.
bool IsReadFailureReason(const std::string& reason) {
    return reason.find("its sound cannot be decoded (codec ") == 0;
}

// How a job, or the tool, answered one input.
struct Answer {
    enum class Kind { kConverted, kNotConverted, kReadFailed, kUnknown };
    Kind kind = Kind::kUnknown;
    std::string reason;
};

// The stream's own reason why `input` does not open, which a job must give; nullopt when it
// opens.
std::optional<std::string> OpenFailureOf(const BadInput& input) {
    const Result<SoundFound> check = CheckSound(input.path);
    if (check) {
        return std::nullopt;
    }
    return check.reason();
}

// The job's one message on `media`, taken apart: "Can not convert MEDIA\nREASON" or "Can not
// read MEDIA\nREASON; the sound converted before it has been saved".
Answer JobAnswer(const test::EngineRun& run, const std::string& media) {
    if (run.messages.empty()) {
        return {Answer::Kind::kConverted, {}};
    }
    const auto& [text, caption] = run.messages[0];
    if (run.messages.size() != 1 || caption != "Error") {
        return {};
    }
    const std::string notConverted = "Can not convert " + media + "\n";
    const std::string readFailed = "Can not read " + media + "\n";
    const std::string note = kKeptNote;
    if (text.find(notConverted) == 0) {
        return {Answer::Kind::kNotConverted, text.substr(notConverted.size())};
    }
    if (text.find(readFailed) == 0 && text.size() > readFailed.size() + note.size() &&
        text.compare(text.size() - note.size(), note.size(), note) == 0) {
        return {Answer::Kind::kReadFailed,
                text.substr(readFailed.size(), text.size() - readFailed.size() - note.size())};
    }
    return {};
}

// What is wrong with an answer to `input`, given whether a file of the output's name is there
// after it; empty when nothing is. A refusal names the input with its reason and leaves no file;
// a read failure after some sound keeps a whole file; a conversion leaves one.
std::string AnswerProblem(const BadInput& input, const Answer& answer, bool wrote,
                          const std::optional<std::string>& openFailure) {
    const auto notMedia = NotMediaReasons().find(input.kind);
    if (notMedia != NotMediaReasons().end() &&
        (answer.kind != Answer::Kind::kNotConverted || answer.reason != notMedia->second)) {
        return "not refused with \"" + notMedia->second + "\": \"" + answer.reason + "\"";
    }
    switch (answer.kind) {
        case Answer::Kind::kConverted:
            if (openFailure) {
                return "converted a file that does not open: " + *openFailure;
            }
            return wrote ? "" : "no file and nothing said";
        case Answer::Kind::kNotConverted:
            if (wrote) {
                return "a file is left after \"" + answer.reason + "\"";
            }
            if (openFailure) {
                return answer.reason == *openFailure
                           ? ""
                           : "reason \"" + answer.reason + "\", the stream's \"" + *openFailure +
                                 "\"";
            }
            return IsNoSoundReason(answer.reason) ? "" : "unknown reason \"" + answer.reason + "\"";
        case Answer::Kind::kReadFailed:
            if (openFailure || !IsDamagedCopy(input)) {
                return "a read failure on a file that does not open: " + answer.reason;
            }
            if (!wrote) {
                return "the sound before the read failure is not kept";
            }
            return IsReadFailureReason(answer.reason)
                       ? ""
                       : "unknown read failure \"" + answer.reason + "\"";
        case Answer::Kind::kUnknown:
            break;
    }
    return "an answer of no known form";
}

// What is wrong with a job's run on bad input, as far as the run itself tells; empty when
// nothing is.
std::string JobProblem(const ChildOutcome& outcome, const test::EngineRun& run) {
    if (!outcome.ExitedWith(0)) {
        return "the job " + outcome.Describe();
    }
    if (!run.parsed) {
        return "no report from the job";
    }
    if (run.probed != 0 && run.probed != 1) {
        return "probe answered " + std::to_string(run.probed);
    }
    if (run.probed == 1 && run.duration < 0) {
        return "negative duration " + std::to_string(run.duration);
    }
    if (run.results != 1 || run.lastProgress > 999) {
        return "the job told " + std::to_string(run.results) +
               " results, or progress at the end of the range (" +
               std::to_string(run.lastProgress) + ")";
    }
    return {};
}

TEST_F(BadInputCorpus, ProbeAndJobEndInTimeWithAWholeWavOrTheirReason) {
    ASSERT_GT(corpus_->size(), 100u);
    test::Tally tally;
    std::vector<std::string> written;
    std::vector<std::size_t> writtenCase;
    std::vector<bool> passed(corpus_->size(), false);
    std::map<std::string, int> reasons;
    for (std::size_t i = 0; i < corpus_->size(); ++i) {
        const BadInput& input = (*corpus_)[i];
        SCOPED_TRACE(input.kind + " " + input.path);
        test::EngineRun run;
        const ChildOutcome outcome =
            test::RunEngineInChild(input.path, Out(i), test::kCaseBound, run);
        const bool wrote = fs::exists(Out(i));
        std::string problem = JobProblem(outcome, run);
        const Answer answer = JobAnswer(run, input.path);
        if (problem.empty()) {
            problem = AnswerProblem(input, answer, wrote, OpenFailureOf(input));
        }
        if (problem.empty() && wrote) {
            problem = test::WavProblem(test::ReadFile(Out(i)));
        }
        EXPECT_EQ("", problem) << (run.messages.empty() ? "" : run.messages[0].first);
        const std::string left = TemporaryLeftIn(*folder_ + "/out");
        EXPECT_EQ("", left) << "a temporary file is left";
        passed[i] = problem.empty() && left.empty();
        if (answer.kind != Answer::Kind::kConverted) {
            ++reasons[(answer.kind == Answer::Kind::kReadFailed ? "read: " : "not converted: ") +
                      answer.reason];
        }
        if (wrote) {
            written.push_back(Out(i));
            writtenCase.push_back(i);
        }
    }
    // An independent reader reads every file the job wrote, to the last frame.
    const auto infos = test::ReadWavsIndependently(written);
    for (std::size_t k = 0; k < written.size(); ++k) {
        const std::size_t i = writtenCase[k];
        const auto size = test::WavData(test::ReadFile(written[k])).size();
        const bool read = infos[k].has_value() &&
                          static_cast<std::uintmax_t>(infos[k]->frames * infos[k]->channels *
                                                      infos[k]->sampleWidth) == size;
        EXPECT_TRUE(read) << (*corpus_)[i].kind << " " << (*corpus_)[i].path;
        passed[i] = passed[i] && read;
    }
    for (std::size_t i = 0; i < corpus_->size(); ++i) {
        tally.Count((*corpus_)[i].kind, passed[i]);
    }
    std::cout << tally.Lines("probe and job") << "[ figures ] probe and job | files written | "
              << written.size() << " of " << corpus_->size() << "\n";
    for (const auto& [reason, count] : reasons) {
        std::cout << "[ figures ] probe and job | " << reason << " | " << count << "\n";
    }
}

// The tool's one line on an input it did not convert, taken apart as the job's message is: the
// tool's own refusal of an input it cannot open, or the job's message with its reason after a
// colon.
// The tool's output without its notes on what it kept (samples clipped), which come beside a
// conversion and are not an answer of their own.
std::string WithoutNotes(const std::string& err) {
    std::istringstream lines(err);
    std::string kept;
    for (std::string line; std::getline(lines, line);) {
        if (line.find(" clipped, peak ") == std::string::npos) {
            kept += line + "\n";
        }
    }
    return kept;
}

Answer ToolAnswer(const std::string& output, const std::string& input) {
    const std::string err = WithoutNotes(output);
    if (err.empty()) {
        return {Answer::Kind::kConverted, {}};
    }
    if (err.back() != '\n' || err.find('\n') != err.size() - 1) {
        return {};
    }
    const std::string line = err.substr(0, err.size() - 1);
    const std::string note = kKeptNote;
    // The tool checks for a folder itself; a file that does not open, or gives no sound, is
    // told in the same words whether the tool or the job finds it.
    if (line == "kestrova-convert: cannot read '" + input + "': it is a folder") {
        return {Answer::Kind::kNotConverted, "it is a folder"};
    }
    const std::string notConverted = "kestrova-convert: cannot convert '" + input + "': ";
    if (line.find(notConverted) == 0) {
        return {Answer::Kind::kNotConverted, line.substr(notConverted.size())};
    }
    const std::string readFailed = "kestrova-convert: cannot read '" + input + "': ";
    if (line.find(readFailed) == 0 && line.size() > readFailed.size() + note.size() &&
        line.compare(line.size() - note.size(), note.size(), note) == 0) {
        return {Answer::Kind::kReadFailed,
                line.substr(readFailed.size(), line.size() - readFailed.size() - note.size())};
    }
    return {};
}

TEST_F(BadInputCorpus, CommandLineEndsInTimeWithAWholeWavOrOneLineWithTheReason) {
    const char* tool = std::getenv("KESTROVA_CLI");
    if (!tool) {
        GTEST_SKIP() << "KESTROVA_CLI is not set (run through ctest)";
    }
    const std::string bound = std::to_string(test::kCaseBound.count() / 1000);
    test::Tally tally;
    std::vector<std::string> written;
    std::vector<std::size_t> writtenCase;
    std::vector<bool> passed(corpus_->size(), false);
    std::vector<bool> tried(corpus_->size(), false);
    for (std::size_t i = 0; i < corpus_->size(); ++i) {
        const BadInput& input = (*corpus_)[i];
        if (IsDamagedCopy(input) && i % kToolEvery != 0) {
            continue;
        }
        tried[i] = true;
        SCOPED_TRACE(input.kind + " " + input.path);
        std::string err;
        const int status = test::RunCommand(
            "timeout -s KILL " + bound + " " + test::ShellQuote(tool) + " -- " +
                test::ShellQuote(input.path) + " " + test::ShellQuote(Out(i)) + " 2>&1",
            &err);
        const bool wrote = fs::exists(Out(i));
        const Answer answer = ToolAnswer(err, input.path);
        std::string problem;
        if (status != 0 && status != 1) {
            problem = "exit " + std::to_string(status) + ": 137 is a hang killed at the bound, " +
                      "128+n a crash";
        } else if ((status == 0) != (answer.kind == Answer::Kind::kConverted)) {
            problem = "exit " + std::to_string(status) + " with \"" + err + "\"";
        } else {
            const auto openFailure = OpenFailureOf(input);
            problem = AnswerProblem(input, answer, wrote, openFailure);
        }
        if (problem.empty() && wrote) {
            problem = test::WavProblem(test::ReadFile(Out(i)));
        }
        EXPECT_EQ("", problem) << err;
        const std::string left = TemporaryLeftIn(*folder_ + "/out");
        EXPECT_EQ("", left) << "a temporary file is left";
        passed[i] = problem.empty() && left.empty();
        if (wrote) {
            written.push_back(Out(i));
            writtenCase.push_back(i);
        }
    }
    const auto infos = test::ReadWavsIndependently(written);
    for (std::size_t k = 0; k < written.size(); ++k) {
        EXPECT_TRUE(infos[k].has_value()) << written[k];
        passed[writtenCase[k]] = passed[writtenCase[k]] && infos[k].has_value();
    }
    for (std::size_t i = 0; i < corpus_->size(); ++i) {
        if (tried[i]) {
            tally.Count((*corpus_)[i].kind, passed[i]);
        }
    }
    std::cout << tally.Lines("command line");
}

// Paths as users have them: odd names, a file they may not read, the input named as output.
class Paths : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = test::MakeTempFolder("paths");
        // Open to all: one case runs as an unprivileged user.
        fs::permissions(folder_, fs::perms::all);
        tool_ = std::getenv("KESTROVA_CLI") ? std::getenv("KESTROVA_CLI") : "";
    }
    void TearDown() override { fs::remove_all(folder_); }
    std::string Path(const std::string& name) const { return folder_ + "/" + name; }
    // Runs the tool with `args` (quoted here); the exit status, and stderr in `err`.
    int Tool(const std::vector<std::string>& args, std::string* err = nullptr) const {
        std::string command = "timeout -s KILL " + std::to_string(test::kCaseBound.count() / 1000) +
                              " " + test::ShellQuote(tool_);
        for (const auto& a : args) {
            command += " " + test::ShellQuote(a);
        }
        std::string out;
        const int status = test::RunCommand(command + " 2>&1", &out);
        if (err) {
            *err = out;
        }
        return status;
    }
    std::string folder_;
    std::string tool_;
};

TEST_F(Paths, OddNamesConvertLikeAnyOther) {
    const std::string source = test::WmaFixture(2, 44100, 2, 3.0);
    const auto reference = test::ReferenceDecode(source, 0);
    const std::string names[] = {
        "my song (live) [2].wma",
        "Ünïcödé ♫ 曲.wma",
        "-leading dash.wma",
        "--start.wma",
        "it's \"quoted\" $HOME `x`.wma",
        "back\\slash; semi|pipe & amp.wma",
        "tab\there.wma",
        ".hidden",
        "no extension",
        "väry long " + std::string(200, 'x') + ".wma",
    };
    test::Tally tally;
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        const std::string media = Path(name);
        fs::copy_file(source, media);
        const std::string output = Path(name + " out.wav");
        test::EngineRun run;
        const auto outcome = test::RunEngineInChild(media, output, test::kCaseBound, run);
        EXPECT_TRUE(outcome.ExitedWith(0)) << outcome.Describe();
        EXPECT_EQ(1, run.probed);
        EXPECT_TRUE(run.messages.empty());
        const bool engineOk = test::WavData(test::ReadFile(output)) == reference;
        EXPECT_TRUE(engineOk);
        tally.Count("odd name, job", engineOk);
        fs::remove(output);
        if (tool_.empty()) {
            continue;
        }
        const std::string toolOutput = Path("-" + name + ".wav");
        EXPECT_EQ(0, Tool({"--", media, toolOutput}));
        const bool toolOk = test::WavData(test::ReadFile(toolOutput)) == reference;
        EXPECT_TRUE(toolOk);
        tally.Count("odd name, command line", toolOk);
        fs::remove(toolOutput);
        fs::remove(media);
    }
    std::cout << tally.Lines("paths");
}

TEST_F(Paths, LeadingDashWithoutTheEndOfOptionsIsAUsageError) {
    if (tool_.empty()) {
        GTEST_SKIP() << "KESTROVA_CLI is not set (run through ctest)";
    }
    const std::string media = Path("song.wma");
    fs::copy_file(test::ShortWmaFixture(), media);
    std::string err;
    // Run in the folder, so that the names begin with the dash.
    const std::string command = "cd " + test::ShellQuote(folder_) + " && " +
                                test::ShellQuote(tool_) + " song.wma -out.wav 2>&1";
    EXPECT_EQ(2, test::RunCommand(command, &err));
    EXPECT_EQ(0u, err.find("kestrova-convert: unknown option '-out.wav'\n")) << err;
    EXPECT_FALSE(fs::exists(Path("-out.wav")));
}

TEST_F(Paths, FileThatMayNotBeReadIsRefusedEverywhere) {
    const std::string media = Path("locked.wma");
    fs::copy_file(test::ShortWmaFixture(), media);
    fs::permissions(media, fs::perms::none);
    const std::string output = Path("locked.wav");
    test::EngineRun run;
    const auto outcome =
        test::RunEngineInChild(media, output, test::kCaseBound, run, test::DropRootPrivileges);
    ASSERT_TRUE(outcome.ExitedWith(0)) << outcome.Describe();
    EXPECT_EQ(0, run.probed);
    EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{
                  {"Can not convert " + media + "\nPermission denied", "Error"}}),
              run.messages);
    EXPECT_EQ(1, run.results);
    EXPECT_FALSE(fs::exists(output));
    EXPECT_EQ("", TemporaryLeftIn(folder_));
    if (tool_.empty()) {
        return;
    }
    // The user the test becomes may not reach the build folder (under /root, say): it runs a
    // copy of the tool from a folder anyone may enter.
    std::string shared = fs::temp_directory_path() / "kestrova-tool-XXXXXX";
    ASSERT_NE(nullptr, ::mkdtemp(shared.data()));
    fs::permissions(shared, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    const std::string copy = shared + "/kestrova-convert";
    fs::copy_file(tool_, copy);
    fs::permissions(copy, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    tool_ = copy;
    const auto toolRun = test::RunInChild(
        [&](std::FILE* report) {
            if (!test::DropRootPrivileges()) {
                return 3;
            }
            std::string err;
            const int status = Tool({media, output}, &err);
            std::fputs(err.c_str(), report);
            return status;
        },
        test::kCaseBound);
    EXPECT_TRUE(toolRun.ExitedWith(1)) << toolRun.Describe();
    EXPECT_EQ("kestrova-convert: cannot convert '" + media + "': Permission denied\n",
              toolRun.report);
    EXPECT_FALSE(fs::exists(output));
    EXPECT_EQ("", TemporaryLeftIn(folder_));
    fs::remove_all(shared);
}

TEST_F(Paths, ToolNeverWritesOverItsOwnInput) {
    if (tool_.empty()) {
        GTEST_SKIP() << "KESTROVA_CLI is not set (run through ctest)";
    }
    const std::string media = Path("song.wma");
    fs::copy_file(test::ShortWmaFixture(), media);
    const auto before = test::ReadFile(media);
    fs::create_symlink(media, Path("link.wav"));
    fs::create_hard_link(media, Path("hard.wav"));
    for (const std::string& output :
         {media, Path("link.wav"), Path("hard.wav"), folder_ + "/./song.wma"}) {
        SCOPED_TRACE(output);
        std::string err;
        EXPECT_EQ(1, Tool({"--force", media, output}, &err));
        EXPECT_EQ("kestrova-convert: '" + output + "' is the input file; choose another output\n",
                  err);
        EXPECT_TRUE(test::ReadFile(media) == before) << "the input is unchanged";
    }
    // The input written as an FFmpeg address is the name of a file (here a missing one), never
    // a way to the output's file.
    std::string err;
    EXPECT_EQ(1, Tool({"--force", "file:" + media, media}, &err));
    EXPECT_EQ("kestrova-convert: cannot convert 'file:" + media + "': No such file or directory\n",
              err);
    EXPECT_TRUE(test::ReadFile(media) == before) << "the input is unchanged";
}

}  // namespace
}  // namespace kestrova
