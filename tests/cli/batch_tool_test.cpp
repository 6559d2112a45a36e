// SPDX-License-Identifier: GPL-2.0-or-later
// kestrova-convert -o OUTDIR: the real tool run on folders of real files, as users run it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "support/fixtures.h"
#include "support/tool_test.h"
#include "support/wav_checks.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;

class BatchTool : public test::ToolTest {
  protected:
    BatchTool() : ToolTest("batch-tool") {}
    // The regular files under `folder`, relative to the test's folder.
    std::set<std::string> FilesUnder(const std::string& folder) {
        std::set<std::string> files;
        std::error_code error;
        // The error_code overloads turn a folder that does not exist into a walk with no steps, so
        // the result is an empty set and not an exception. The refused case in Cases relies on
        // this, because its output folder must not be made.
        for (fs::recursive_directory_iterator walk(folder_ + "/" + folder, error), end;
             !error && walk != end; walk.increment(error)) {
            if (walk->is_regular_file()) {
                files.insert(walk->path().lexically_relative(folder_).string());
            }
        }
        return files;
    }
    void StopBatchWith(int signal, const std::vector<std::string>& inputs);
};

// What a case's files hold: sound of one of two kinds, or text.
enum class Content { kSound, kOtherSound, kText, kKept };

struct BatchCase {
    std::string name;
    std::vector<std::pair<std::string, Content>> files;
    std::vector<std::string> args;  // run in the case's folder
    // 0 when nothing failed, skipped files included; 1 when at least one item failed; 2 when the
    // command is refused before any output is made.
    int status;
    std::string outputFolder;
    // (input, output): each output holds the input's sound, sample for sample.
    std::vector<std::pair<std::string, std::string>> converted;
    std::vector<std::string> kept;  // files still holding what they held
    std::vector<std::string> said;
};

TEST_F(BatchTool, Cases) {
    // The two sounds differ in rate, channels and length, so an output made from the wrong input
    // cannot match its reference.
    const std::map<Content, std::string> media = {
        {Content::kSound, test::WmaFixture(2, 22050, 1, 1.5)},
        {Content::kOtherSound, test::WmaFixture(1, 16000, 2, 1.0)},
    };
    const std::map<Content, std::vector<std::uint8_t>> reference = {
        {Content::kSound, test::ReferenceDecode(media.at(Content::kSound), 0)},
        {Content::kOtherSound, test::ReferenceDecode(media.at(Content::kOtherSound), 0)},
    };
    using C = Content;
    // A failed item does not end the batch: in the first case four inputs are named, two fail, and
    // the other two must still be converted, with status 1. In the folder case seven files exist
    // but the summary counts two, because other extensions and hidden names are passed over
    // without counting as skipped. Outputs are placed relative to the folder that was named, so
    // tree/sub/deep/b.WMA lands in out/sub/deep.
    const BatchCase cases[] = {
        {"good and bad files",
         {{"good1.wma", C::kSound}, {"bad.wma", C::kText}, {"good2.wma", C::kOtherSound}},
         {"-o", "out", "--jobs", "2", "--", "good1.wma", "bad.wma", "missing.wma", "good2.wma"},
         1,
         "out",
         {{"good1.wma", "out/good1.wav"}, {"good2.wma", "out/good2.wav"}},
         {},
         {"failed: cannot convert 'bad.wma': it is not a media file\n",
          "failed: cannot convert 'missing.wma'", "2 converted, 0 skipped, 2 failed"}},
        {"two inputs on one output",
         {{"a/x.wma", C::kSound}, {"b/x.wma", C::kOtherSound}},
         {"-o", "out", "--", "a/x.wma", "b/x.wma"},
         2,
         "out",
         {},
         {},
         {"'a/x.wma' and 'b/x.wma' would both be written to 'out/x.wav'\n"}},
        {"an existing output is skipped",
         {{"song.wma", C::kSound}, {"new.wma", C::kOtherSound}, {"out/song.wav", C::kKept}},
         {"-o", "out", "--", "song.wma", "new.wma"},
         0,
         "out",
         {{"new.wma", "out/new.wav"}},
         {"out/song.wav"},
         {"skipped 'song.wma': 'out/song.wav' exists", "1 converted, 1 skipped, 0 failed"}},
        {"an existing output is replaced with --force",
         {{"song.wma", C::kSound}, {"out/song.wav", C::kKept}},
         {"--force", "-o", "out", "--", "song.wma"},
         0,
         "out",
         {{"song.wma", "out/song.wav"}},
         {},
         {"1 converted, 0 skipped, 0 failed"}},
        {"a folder's media files, its layout kept",
         {{"tree/a.wma", C::kSound},
          {"tree/sub/deep/b.WMA", C::kOtherSound},
          {"tree/notes.txt", C::kText},
          {"tree/cover.jpg", C::kText},
          {"tree/.hidden.wma", C::kSound},
          {"tree/.cache/c.wma", C::kSound},
          {"tree/sub/.d.wav.Xy12Ab.part", C::kText}},
         {"-o", "out", "--recursive", "--", "tree"},
         0,
         "out",
         {{"tree/a.wma", "out/a.wav"}, {"tree/sub/deep/b.WMA", "out/sub/deep/b.wav"}},
         {},
         {"2 converted, 0 skipped, 0 failed"}},
        {"a folder without --recursive",
         {{"tree/a.wma", C::kSound}, {"one.wma", C::kSound}},
         {"-o", "out", "--", "tree", "one.wma"},
         1,
         "out",
         {{"one.wma", "out/one.wav"}},
         {},
         {"failed: cannot convert 'tree': it is a folder"}},
        {"names with a dash and bytes that are not UTF-8",
         {{"-dash.wma", C::kSound},
          {"\xff\xfe name.wma", C::kOtherSound},
          {"-dir/x\xe9.wma", C::kSound}},
         {"--output-dir=-out", "--jobs=2", "-r", "--", "-dash.wma", "\xff\xfe name.wma", "-dir"},
         0,
         "-out",
         {{"-dash.wma", "-out/-dash.wav"},
          {"\xff\xfe name.wma", "-out/\xff\xfe name.wav"},
          {"-dir/x\xe9.wma", "-out/x\xe9.wav"}},
         {},
         {"3 converted, 0 skipped, 0 failed"}},
        {"a name cannot forge a line",
         {{"bad\nkestrova-convert: 9 converted.wma", C::kText}},
         {"-o", "out", "bad\nkestrova-convert: 9 converted.wma"},
         1,
         "out",
         {},
         {},
         {"failed: cannot convert 'bad\\nkestrova-convert: 9 converted.wma'"}},
    };
    for (const BatchCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Several cases use the same names, such as out/song.wav, so each one must start from an
        // empty folder; a file left by the case before would be skipped or counted as an extra
        // output.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        std::map<std::string, Content> contents;
        for (const auto& [name, content] : c.files) {
            const fs::path path = fs::path(folder_) / name;
            fs::create_directories(path.parent_path());
            if (content == C::kSound || content == C::kOtherSound) {
                fs::copy_file(media.at(content), path);
            } else {
                std::ofstream(path) << (content == C::kKept ? "keep me" : "no sound in here");
            }
            contents[name] = content;
        }
        // The tool runs inside the folder, so its messages show the short names that `said`
        // expects. Each argument is quoted on its own, which carries spaces, newlines and bytes
        // that are not UTF-8 through the shell unchanged.
        std::string command = "cd " + test::ShellQuote(folder_) + " && " + test::ShellQuote(tool_);
        for (const std::string& arg : c.args) {
            command += " " + test::ShellQuote(arg);
        }
        std::string err;
        EXPECT_EQ(c.status, test::RunCommand(command + " 2>&1", &err)) << err;
        for (const std::string& words : c.said) {
            EXPECT_NE(std::string::npos, err.find(words)) << words << "\nin:\n" << err;
        }
        // Without a terminal: message lines only, each the tool's.
        std::istringstream lines(err);
        for (std::string line; std::getline(lines, line);) {
            // Searching backwards from position 0 can only match at the start, so this asks
            // whether the line begins with the tool's name. A stray line printed by a library
            // would fail it.
            EXPECT_EQ(0u, line.rfind("kestrova-convert: ", 0)) << line;
        }
        std::set<std::string> expected(c.kept.begin(), c.kept.end());
        for (const auto& [input, output] : c.converted) {
            expected.insert(output);
            const auto file = test::ReadFile(folder_ + "/" + output);
            EXPECT_TRUE(test::HeaderMatchesLength(file)) << output;
            EXPECT_TRUE(test::WavData(file) == reference.at(contents.at(input))) << output;
        }
        for (const std::string& kept : c.kept) {
            EXPECT_EQ(7u, fs::file_size(folder_ + "/" + kept)) << kept;
        }
        EXPECT_EQ(expected, FilesUnder(c.outputFolder)) << "the outputs, and nothing else";
        // An absent folder and an empty one both give an empty set above, so a refused command
        // needs this separate check.
        if (c.status == 2) {
            EXPECT_FALSE(fs::exists(folder_ + "/" + c.outputFolder)) << "nothing is made";
        }
    }
}

// On a terminal (script(1) gives the tool one): one progress line drawn over itself, no line per
// converted file, the summary at the end.
// A folder that cannot be read is a failed item with its reason, wherever it lies, and the
// status says so. Run as an unprivileged user, for whom a folder's permissions hold.
TEST_F(BatchTool, AFolderThatCannotBeReadIsAFailure) {
    // Root passes permission checks whatever the mode bits say, so the locked folders would be
    // read and the test would prove nothing. As root the tool is therefore started through setpriv
    // as another user.
    const bool root = ::geteuid() == 0;
    if (root && test::RunCommand("command -v setpriv >/dev/null") != 0) {
        GTEST_SKIP() << "running as root without setpriv(1) to run the tool unprivileged";
    }
    const std::string asUser = root ? "setpriv --reuid=nobody --regid=nogroup --clear-groups " : "";
    const std::string media = test::WmaFixture(2, 22050, 1, 1.0);
    fs::create_directories(folder_ + "/Music/locked");
    fs::create_directories(folder_ + "/Shut");
    fs::copy_file(media, folder_ + "/Music/a.wma");
    fs::copy_file(media, folder_ + "/Music/locked/b.wma");
    fs::copy_file(media, folder_ + "/Shut/c.wma");
    // When the test runs as root it owns these folders, while the tool runs as nobody and must
    // create `out` here and read the files, so they are opened to every user.
    fs::permissions(folder_, fs::perms::all);
    for (const char* sub : {"/Music", "/Shut", "/Music/locked"}) {
        fs::permissions(folder_ + sub, fs::perms::all);
    }
    for (const char* file : {"/Music/a.wma", "/Music/locked/b.wma", "/Shut/c.wma"}) {
        fs::permissions(folder_ + file,
                        fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    }
    // Locked last: an ordinary user could no longer reach b.wma or c.wma to copy them or to set
    // their modes once the folders are closed.
    fs::permissions(folder_ + "/Music/locked", fs::perms::none);
    fs::permissions(folder_ + "/Shut", fs::perms::none);
    // The unreadable folder lies inside the input in one case and is the input itself in the
    // other. Each counts as one failed item, whatever it contains, and the rest of Music is still
    // converted.
    const struct {
        std::string input;
        std::string summary;
        std::string failure;
    } cases[] = {
        {"Music", "1 converted, 0 skipped, 1 failed",
         "failed: cannot read folder 'Music/locked': Permission denied"},
        {"Shut", "0 converted, 0 skipped, 1 failed",
         "failed: cannot read folder 'Shut': Permission denied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        std::string err;
        const int status =
            test::RunCommand("cd " + test::ShellQuote(folder_) + " && " + asUser +
                                 test::ShellQuote(tool_) + " -o out -r -- " + c.input + " 2>&1",
                             &err);
        EXPECT_EQ(1, status) << err;
        EXPECT_NE(std::string::npos, err.find(c.summary)) << err;
        EXPECT_NE(std::string::npos, err.find(c.failure)) << err;
    }
    EXPECT_TRUE(fs::exists(folder_ + "/out/a.wav"));
    // Without permissions an ordinary user could not list or empty these folders, so they are
    // given back before the test ends. The loop above uses EXPECT only, so a failed check still
    // gets here.
    fs::permissions(folder_ + "/Music/locked", fs::perms::owner_all);
    fs::permissions(folder_ + "/Shut", fs::perms::owner_all);
}

TEST_F(BatchTool, OnATerminalOneProgressLine) {
    if (test::RunCommand("command -v script >/dev/null") != 0) {
        GTEST_SKIP() << "no script(1) to give the tool a terminal";
    }
    const std::string media = test::WmaFixture(2, 44100, 2, 180.0);
    std::string command =
        test::ShellQuote(tool_) + " -o " + test::ShellQuote(folder_ + "/out") + " --jobs 2 --";
    for (int i = 0; i < 4; ++i) {
        const std::string input = folder_ + "/in" + std::to_string(i) + ".wma";
        fs::copy_file(media, input);
        command += " " + test::ShellQuote(input);
    }
    std::string screen;
    // The command is quoted twice, once per argument and once as a whole, because script hands it
    // to a second shell. Its -e option passes on the tool's exit status and -q leaves out its own
    // messages.
    ASSERT_EQ(0,
              test::RunCommand("script -qec " + test::ShellQuote(command) + " /dev/null", &screen));
    EXPECT_NE(std::string::npos, screen.find("/4 files, ")) << screen;
    EXPECT_NE(std::string::npos, screen.find(" written, ")) << screen;
    EXPECT_NE(std::string::npos, screen.find(".wma ")) << "a running file's name";
    EXPECT_EQ(std::string::npos, screen.find("converted '")) << screen;
    // A carriage return goes back to the start of the line and the escape sequence erases to its
    // end, so no tail of a longer progress line stays behind the summary.
    EXPECT_NE(std::string::npos, screen.find("\r\033[Kkestrova-convert: 4 converted, 0 skipped, "
                                             "0 failed, in "))
        << "the progress line cleared for the summary";
    EXPECT_EQ(4, std::distance(fs::directory_iterator(folder_ + "/out"), fs::directory_iterator()));
}

// The files named on the message lines that begin with `verb`.
std::set<std::string> NamedAfter(const std::string& text, const std::string& verb) {
    std::set<std::string> names;
    std::istringstream lines(text);
    const std::string lead = "kestrova-convert: " + verb + " '";
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(lead, 0) == 0) {
            // The name runs from just after the opening quote to the next quote:
            // "kestrova-convert: stopped '/t/in3.wma': ..." gives /t/in3.wma. A name with a quote
            // in it would be cut short there.
            names.insert(line.substr(lead.size(), line.find('\'', lead.size()) - lead.size()));
        }
    }
    return names;
}

// Runs a batch of `inputs` into a fresh folder and stops it with `signal` while a file after
// the first is being written.
void BatchTool::StopBatchWith(int signal, const std::vector<std::string>& inputs) {
    // The test calls this once per signal. Outputs of an earlier call would be skipped and would
    // also satisfy the wait for a first output.
    fs::remove_all(folder_ + "/out");
    std::vector<std::string> args = {tool_, "-o", folder_ + "/out", "--jobs", "2", "--"};
    args.insert(args.end(), inputs.begin(), inputs.end());
    const std::string log = folder_ + "/stderr.txt";
    // Started directly and not through a shell, so that `child` is the tool itself and both the
    // signal and the exit status are its own.
    const pid_t child = ::fork();
    ASSERT_NE(-1, child);
    if (child == 0) {
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(fd, STDERR_FILENO);
        // execv wants a list of pointers ended by a null one; they point into `args`, which must
        // stay unchanged until the call. If the tool cannot be started, the child leaves with 127,
        // which the status check below rejects.
        std::vector<char*> argv;
        for (std::string& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        ::execv(tool_.c_str(), argv.data());
        ::_exit(127);
    }
    // The first output appears when its file is complete; then a file after it has run for a
    // while, under its hidden temporary name, and is still far from its end (31 MB): a file of
    // the first pair about to be complete would finish before the signal is taken.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool appeared = false;
    bool running = false;
    while (!running && std::chrono::steady_clock::now() < deadline) {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(folder_ + "/out", error)) {
            const bool hidden = entry.path().filename().string()[0] == '.';
            const std::uintmax_t size = entry.file_size(error);
            appeared = appeared || !hidden;
            // At 44100 Hz, 2 channels and 2 bytes a sample, a second is 176,400 bytes and a whole
            // output about 31.8 MB. The window of 1 to 8 MB is thus between roughly 6 and 45
            // seconds of sound, well before the end. A hidden file listed ahead of the first
            // finished one is picked up on the next pass.
            running =
                running || (appeared && hidden && !error && size > 1'000'000 && size < 8'000'000);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // EXPECT and not ASSERT, so that after a timeout the child is still signalled and waited for
    // instead of being left running.
    EXPECT_TRUE(running);
    ::kill(child, signal);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    // The tool must catch the signal and exit by itself with the status a shell would show, for
    // example 130 for SIGINT, which is 2.
    EXPECT_EQ(128 + signal, WEXITSTATUS(status));

    std::string err;
    for (const std::uint8_t byte : test::ReadFile(log)) {
        err += static_cast<char>(byte);
    }
    std::set<std::string> outputs;
    for (const auto& entry : fs::directory_iterator(folder_ + "/out")) {
        const std::string name = entry.path().filename().string();
        EXPECT_NE('.', name[0]) << name << " is left";
        const auto file = test::ReadFile(entry.path().string());
        EXPECT_TRUE(test::HeaderMatchesLength(file)) << name;
        EXPECT_TRUE(test::ReadWavIndependently(entry.path().string()).has_value()) << name;
        outputs.insert(name.substr(0, name.size() - 4));
    }
    // An output for each file converted or stopped, and for no other.
    std::set<std::string> started;
    for (const char* verb : {"converted", "stopped"}) {
        for (const std::string& input : NamedAfter(err, verb)) {
            started.insert(fs::path(input).stem().string());
        }
    }
    // Equal sets work in both directions: a file reported but not on disk fails, and so does an
    // output that no message names.
    EXPECT_EQ(started, outputs) << err;
    EXPECT_FALSE(NamedAfter(err, "stopped").empty()) << err;
    EXPECT_LT(outputs.size(), 8u);
    EXPECT_NE(std::string::npos, err.find("stopped by signal " + std::to_string(signal) + ": "))
        << err;
    EXPECT_NE(std::string::npos, err.find(" not started, in ")) << err;
}

// Ctrl-C, kill and a closed terminal stop a batch alike.
TEST_F(BatchTool, StopSignalsCompleteTheRunningFilesAndStartNoMore) {
    const std::string media = test::WmaFixture(2, 44100, 2, 180.0);
    std::vector<std::string> inputs;
    for (int i = 0; i < 8; ++i) {
        inputs.push_back(folder_ + "/in" + std::to_string(i) + ".wma");
        fs::copy_file(media, inputs.back());
    }
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        StopBatchWith(signal, inputs);
    }
}

}  // namespace
}  // namespace kestrova
