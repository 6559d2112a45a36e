// SPDX-License-Identifier: GPL-2.0-or-later
// kestrova-convert: its arguments, and the real tool run on real files.
#include "cli/command_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <thread>

#include "convert/probe.h"
#include "support/fixtures.h"
#include "support/tool_test.h"
#include "support/wav_checks.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;

// The forms FFmpeg's tools take, to the microsecond; never a negative time nor one so large that
// it would overflow once in 100-ns units.
TEST(TimeText, SecondsAndClockForms) {
    // MediaTime counts 100-ns units, so "90" is 90 x 10,000,000. Digits after the sixth decimal
    // are dropped and not rounded: 1.12345678 s becomes 1.123456 s, or 11,234,560. With two clock
    // parts the first is minutes, which is why "60:00" is refused while "100:00:00" is a hundred
    // hours. The largest number of seconds taken is 3,153,600,000, a hundred years of 365 days;
    // the next one up is refused.
    struct {
        const char* text;
        std::optional<MediaTime> value;
    } cases[] = {
        {"0", 0},
        {"90", 900'000'000},
        {"90.5", 905'000'000},
        {"5.", 50'000'000},
        {"1.000001", 10'000'010},
        {"1.12345678", 11'234'560},
        {"90s", 900'000'000},
        {"1500ms", 15'000'000},
        {"00:01:30", 900'000'000},
        {"1:30", 900'000'000},
        {"0:1:2", 620'000'000},
        {"01:00:00.250", 36'002'500'000},
        {"100:00:00", 3'600'000'000'000},
        {"3153600000", 3'153'600'000 * kUnitsPerSecond},
        {"", std::nullopt},
        {".5", std::nullopt},
        {"-1", std::nullopt},
        {"-00:00:01", std::nullopt},
        {"1e3", std::nullopt},
        {"soon", std::nullopt},
        {"5 ", std::nullopt},
        {"00:60:00", std::nullopt},
        {"00:00:60", std::nullopt},
        {"00:00:00:00", std::nullopt},
        {"3153600001", std::nullopt},
        {"999999999999", std::nullopt},
        {"99999999999999999999", std::nullopt},
        // What FFmpeg's reader takes beyond its documented forms is refused: blanks, signs,
        // a unit after a clock.
        {" 90", std::nullopt},
        {"\t90", std::nullopt},
        {"90\n", std::nullopt},
        {"+5", std::nullopt},
        {"-0", std::nullopt},
        {"1:30ms", std::nullopt},
        {"1:30s", std::nullopt},
        {"250000us", 2'500'000},
        {"1.5ms", 15'000},
        {"1:30.", 900'000'000},
        // A clock's hours have one to four digits, its minutes and seconds one or two.
        {"9999:59:59", 359'999'990'000'000},
        {"0001:00:00", 36'000'000'000},
        {"10000:00:00", std::nullopt},
        {"876000:00:00", std::nullopt},
        {"001:02", std::nullopt},
        {"60:00", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.value, ParseTimeText(c.text)) << '"' << c.text << '"';
    }
    // The length is given because a string_view made from the pointer alone would stop at the NUL
    // and see a valid "5". The literal is in two pieces so that the 0 after \0 is a digit of the
    // text and not part of the octal escape.
    EXPECT_EQ(std::nullopt, ParseTimeText(std::string_view("5\0"
                                                           "0",
                                                           3)))
        << "a NUL in the text";
}

std::string ReadText(const std::string& path) {
    const auto bytes = test::ReadFile(path);
    return std::string(bytes.begin(), bytes.end());
}

// The same words, wherever TIME is described: the README, the manual page, the help's page and
// --help give these examples and limits, and the parser agrees with each of them.
TEST(TimeText, TheDocumentsExamplesAndLimits) {
    // Each row is used twice: the parser must give `value`, and the text must occur in all four
    // documents. A new example here therefore has to be written into each of them as well.
    const struct {
        const char* text;
        std::optional<MediaTime> value;
    } examples[] = {
        {"90", 900'000'000},
        {"90.5", 905'000'000},
        {"5.", 50'000'000},
        {"90s", 900'000'000},
        {"1500ms", 15'000'000},
        {"250000us", 2'500'000},
        {"1:30", 900'000'000},
        {"00:01:30.5", 905'000'000},
        {"9999:59:59", 359'999'990'000'000},
        {"3153600000", 3'153'600'000 * kUnitsPerSecond},
        {"3153600001", std::nullopt},
        {"10000:00:00", std::nullopt},
        {"60:00", std::nullopt},
        {".5", std::nullopt},
        {"1e3", std::nullopt},
        {"1:30ms", std::nullopt},
    };
    // The manual page's text with its escapes and fonts undone; the page's with its tags.
    const auto plain = [](std::string text) {
        // The font marks have to go before the search: in "\fB90\fR" the letter B would stand
        // right before 90 and make it look like part of a longer word.
        for (const char* markup :
             {"\\-", "\\fB", "\\fI", "\\fR", "\\fP", "\\&", "<code>", "</code>"}) {
            const std::string m(markup);
            // The search goes on from the place just changed, so marks that directly follow each
            // other are all found. The hyphen put in for \- does not match the mark itself, so the
            // loop ends.
            for (std::size_t at = text.find(m); at != std::string::npos; at = text.find(m, at)) {
                text.replace(at, m.size(), m == "\\-" ? "-" : "");
            }
        }
        return text;
    };
    const std::string source = KESTROVA_SOURCE_DIR;
    const std::pair<std::string, std::string> documents[] = {
        {"README.md", plain(ReadText(source + "/README.md"))},
        {"kestrova-convert.1", plain(ReadText(source + "/res/linux/kestrova-convert.1"))},
        {"CommandLine.html", plain(ReadText(source + "/res/help/CommandLine.html"))},
        {"--help", UsageText()},
    };
    for (const auto& e : examples) {
        SCOPED_TRACE(e.text);
        EXPECT_EQ(e.value, ParseTimeText(e.text));
        for (const auto& [name, text] : documents) {
            // Each example stands apart: not a piece of a longer one.
            bool found = false;
            // Moving on by one character after a rejected match lets a later, separate occurrence
            // count: in "90.5 or 90" the first 90 is rejected and the last accepted.
            for (std::size_t at = text.find(e.text); at != std::string::npos && !found;
                 at = text.find(e.text, at + 1)) {
                const auto apart = [](char c) {
                    return !std::isalnum(static_cast<unsigned char>(c)) && c != ':' && c != '.';
                };
                const std::size_t after = at + std::strlen(e.text);
                // Letters, digits, colons and dots on either side make the match part of a longer
                // text, with one exception: a dot after it is taken as the end of a sentence
                // unless a digit follows. So 90 is found in "90." but not in "90.5" or "90s", and
                // .5 is not found in "90.5".
                found = (at == 0 || apart(text[at - 1])) &&
                        (after >= text.size() || apart(text[after]) ||
                         (text[after] == '.' &&
                          (after + 1 >= text.size() ||
                           !std::isdigit(static_cast<unsigned char>(text[after + 1])))));
            }
            EXPECT_TRUE(found) << name << " does not give the example";
        }
    }
}

TEST(CommandLine, ArgumentsAndTheirErrors) {
    auto ok = ParseCommandLine({"in.wma", "out.wav", "--start", "1", "--end", "00:00:02"});
    ASSERT_TRUE(ok.request);
    EXPECT_EQ("in.wma", ok.request->input);
    EXPECT_EQ(10'000'000, ok.request->start);
    EXPECT_EQ(20'000'000, ok.request->end);
    EXPECT_FALSE(ok.request->force);

    // After "--" a leading dash no longer marks an option, so such file names can be given.
    auto dashed = ParseCommandLine({"--force", "--", "-in.wma", "-out.wav"});
    ASSERT_TRUE(dashed.request);
    EXPECT_EQ("-in.wma", dashed.request->input);
    EXPECT_TRUE(dashed.request->force);

    // The end must lie after the start, and a start that is not given counts as 0; so "--end 0" is
    // refused just like "--start 2 --end 2". A third name and an unknown option are errors too.
    const std::vector<std::vector<std::string>> bad = {
        {},
        {"only.wma"},
        {"a", "b", "c"},
        {"a", "b", "--start"},
        {"a", "b", "--start", "soon"},
        {"a", "b", "--start", "2", "--end", "2"},
        {"a", "b", "--start", "3", "--end", "2"},
        {"a", "b", "--loud"},
        {"a", "b", "--end", "0"},
        {"a", "b", "--end", "00:00:00"},
    };
    for (const auto& args : bad) {
        const auto outcome = ParseCommandLine(args);
        EXPECT_FALSE(outcome.request) << ::testing::PrintToString(args);
        EXPECT_FALSE(outcome.error.empty());
        EXPECT_EQ(std::string::npos, outcome.error.find('\n'));
    }
    EXPECT_TRUE(ParseCommandLine({"--help"}).request->help);

    // A range that cannot hold sound is a usage error about the times, whatever files are named.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--end", "0"}, {"--start", "5", "--end", "5"}, {"a", "b", "--end", "0"}}) {
        SCOPED_TRACE(::testing::PrintToString(args));
        const auto outcome = ParseCommandLine(args);
        EXPECT_FALSE(outcome.request);
        // The first two rows name no files, yet the message must speak of the end time and not of
        // missing names, so the range has to be checked first.
        EXPECT_NE(std::string::npos, outcome.error.find("end time")) << outcome.error;
    }
}

// The batch form: -o OUTDIR and inputs, in every spelling of its options; the one-file options
// and the batch ones do not mix.
TEST(CommandLine, FormatOptionsInBothForms) {
    struct Case {
        std::vector<std::string> args;
        OutputChoice expected;
    };
    // Expected from two rows, one for each form, which spell the same choices differently: --bits
    // 24 and --format=24, a channel count of 1 and "mono", a separate value and one after "=".
    OutputChoice all;
    all.rate = 48000;
    all.sample = SampleChoice::kInt24;
    all.channels = 1;
    all.dither = DitherChoice::kNone;
    all.tags = false;
    all.rf64 = false;
    // Only the fields that its row sets are changed here; rate, tags and rf64 keep their defaults,
    // so the parser must leave them alone.
    OutputChoice floatStereo;
    floatStereo.sample = SampleChoice::kFloat32;
    floatStereo.channels = 2;
    floatStereo.dither = DitherChoice::kTriangular;
    const Case cases[] = {
        {{"a.wma", "a.wav"}, OutputChoice{}},
        {{"--rate", "48000", "--bits", "24", "--channels", "1", "--dither", "none", "--no-tags",
          "--rf64", "never", "a.wma", "a.wav"},
         all},
        {{"-o", "out", "--rate=48000", "--format=24", "--channels=mono", "--dither=none",
          "--no-tags", "--rf64=never", "a.wma"},
         all},
        {{"--format", "32f", "--channels", "2", "--dither", "tpdf", "a.wma", "a.wav"}, floatStereo},
    };
    for (const Case& c : cases) {
        const ParseOutcome parsed = ParseCommandLine(c.args);
        ASSERT_TRUE(parsed.request) << parsed.error;
        EXPECT_TRUE(parsed.request->choice == c.expected) << c.args.front();
    }
}

TEST(CommandLine, BatchForm) {
    // After "--" even --jobs is an input name, and -o takes the next argument as its folder
    // although it starts with a dash. Jobs may be 1 to 256, so 0 and 257 are refused. An empty
    // input name, a second -o and --start beside -o each make the whole command an error, and
    // --jobs or --recursive without -o does too.
    struct Case {
        std::vector<std::string> args;
        std::string folder;  // empty: refused
        std::vector<std::string> inputs;
        // 0 stands for a command that does not give --jobs; it cannot be asked for, since "--jobs
        // 0" is refused.
        unsigned jobs;
        bool recursive;
        bool force;
    } cases[] = {
        {{"-o", "out", "a.wma", "b.wma"}, "out", {"a.wma", "b.wma"}, 0, false, false},
        {{"--output-dir=out", "--jobs=3", "a.wma"}, "out", {"a.wma"}, 3, false, false},
        {{"a.wma", "--output-dir", "o d", "-j", "2", "-r", "-f", "d"},
         "o d",
         {"a.wma", "d"},
         2,
         true,
         true},
        {{"-o", "-out", "--recursive", "--force", "--", "-a.wma", "--jobs", "\xff\xfe.wma"},
         "-out",
         {"-a.wma", "--jobs", "\xff\xfe.wma"},
         0,
         true,
         true},
        {{"-o", "out", "--jobs", "256", "a"}, "out", {"a"}, 256, false, false},
        {{"-o", "out"}, "", {}, 0, false, false},
        {{"-o", ""}, "", {}, 0, false, false},
        {{"-o"}, "", {}, 0, false, false},
        {{"-o", "a", "-o", "b", "c"}, "", {}, 0, false, false},
        {{"-o", "out", "a", ""}, "", {}, 0, false, false},
        {{"-o", "out", "--jobs", "0", "a"}, "", {}, 0, false, false},
        {{"-o", "out", "--jobs", "257", "a"}, "", {}, 0, false, false},
        {{"-o", "out", "--jobs=", "a"}, "", {}, 0, false, false},
        {{"-o", "out", "--jobs", "2x", "a"}, "", {}, 0, false, false},
        {{"-o", "out", "--jobs", "-1", "a"}, "", {}, 0, false, false},
        {{"-o", "out", "--start", "1", "a"}, "", {}, 0, false, false},
        {{"--jobs", "2", "a", "b"}, "", {}, 0, false, false},
        {{"--recursive", "a", "b"}, "", {}, 0, false, false},
        {{"-o", "out", "--jobs"}, "", {}, 0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const auto outcome = ParseCommandLine(c.args);
        if (c.folder.empty()) {
            EXPECT_FALSE(outcome.request);
            EXPECT_FALSE(outcome.error.empty());
            EXPECT_EQ(std::string::npos, outcome.error.find('\n'));
            continue;
        }
        ASSERT_TRUE(outcome.request) << outcome.error;
        EXPECT_EQ(c.folder, outcome.request->outputFolder);
        EXPECT_EQ(c.inputs, outcome.request->inputs);
        EXPECT_EQ(c.jobs, outcome.request->jobs);
        EXPECT_EQ(c.recursive, outcome.request->recursive);
        EXPECT_EQ(c.force, outcome.request->force);
    }
    // The one-file form is untouched by the new options' forms.
    const auto single = ParseCommandLine({"--start=1", "in.wma", "out.wav"});
    ASSERT_TRUE(single.request);
    // An unset outputFolder is what marks the one-file form; `output` is then the single file to
    // write.
    EXPECT_FALSE(single.request->outputFolder);
    EXPECT_EQ("out.wav", single.request->output);
    EXPECT_EQ(10'000'000, single.request->start);
}

// The real tool, run as users run it.
class Tool : public test::ToolTest {
  protected:
    Tool() : ToolTest("cli") {}
    // Runs the tool with `args` (already quoted); returns the exit status, stderr in `err`.
    int Run(const std::string& args, std::string* err = nullptr, const std::string& prefix = "") {
        // The prefix runs in the same shell just before the tool, which lets a test set limits
        // that the tool inherits. Both output streams end up in `err`, so HelpAndVersion can read
        // the help text through it. With a null `err` the text is dropped.
        std::string out;
        const int status =
            test::RunCommand(prefix + test::ShellQuote(tool_) + " " + args + " 2>&1", &out);
        if (err) {
            *err = out;
        }
        return status;
    }
    std::string Out(const std::string& name) { return folder_ + "/" + name; }
};

TEST_F(Tool, ConvertsWholeFilesAndRanges) {
    const std::string media = test::WmaFixture(2, 44100, 2, 6.0);
    const auto reference = test::ReferenceDecode(media, 0);
    ASSERT_EQ(0, Run(test::ShellQuote(media) + " " + test::ShellQuote(Out("all.wav"))));
    EXPECT_TRUE(test::WavData(test::ReadFile(Out("all.wav"))) == reference);

    // Paths with spaces, non-ASCII letters and a leading dash.
    const std::string odd = Out("-Ünïcode song (1).wav");
    ASSERT_EQ(0, Run("--start 1 --end 00:00:02 -- " + test::ShellQuote(media) + " " +
                     test::ShellQuote(odd)));
    const auto file = test::ReadFile(odd);
    EXPECT_TRUE(test::HeaderMatchesLength(file));
    const auto info = test::ReadWavIndependently(odd);
    ASSERT_TRUE(info.has_value());
    // Two seconds less one at 44,100 frames a second; one frame of difference is allowed because a
    // mark may fall between two frames.
    EXPECT_NEAR(44100.0, static_cast<double>(info->frames), 1.0) << "one second, in whole frames";
    EXPECT_EQ(2, std::distance(fs::directory_iterator(folder_), fs::directory_iterator()))
        << "a temporary file is left";
}

TEST_F(Tool, RefusesToReplaceWithoutForce) {
    const std::string media = test::ShortWmaFixture();
    const std::string out = Out("exists.wav");
    std::ofstream(out) << "keep me";
    std::string err;
    EXPECT_EQ(1, Run(test::ShellQuote(media) + " " + test::ShellQuote(out), &err));
    EXPECT_NE(std::string::npos, err.find(out));
    EXPECT_EQ(7u, fs::file_size(out));
    EXPECT_EQ(0, Run("--force " + test::ShellQuote(media) + " " + test::ShellQuote(out)));
    EXPECT_TRUE(test::HeaderMatchesLength(test::ReadFile(out)));
}

TEST_F(Tool, EveryFailureIsOneLineNamingTheFile) {
    const std::string media = test::ShortWmaFixture();
    const std::string text = Out("words.wma");
    // The name ends in .wma but the content is text, so the failure has to come from reading the
    // file and not from its extension.
    std::ofstream(text) << "no sound in here";
    const std::string locked = Out("locked.wma");
    fs::copy_file(media, locked);
    fs::permissions(locked, fs::perms::none);
    const bool root = ::geteuid() == 0;
    // Status 1 means that the conversion failed, 2 that the command line was refused. `named` must
    // appear in the message; in the last row it holds a backslash and an n, because the newline in
    // the name has to be printed that way.
    struct {
        std::string args;
        int status;
        std::string named;
    } cases[] = {
        {test::ShellQuote(Out("missing.wma")) + " " + Out("a.wav"), 1, Out("missing.wma")},
        {test::ShellQuote(text) + " " + Out("b.wav"), 1, text},
        {test::ShellQuote(test::VideoWithoutSoundFixture()) + " " + Out("c.wav"), 1,
         test::VideoWithoutSoundFixture()},
        {test::ShellQuote(folder_) + " " + Out("d.wav"), 1, folder_},
        {test::ShellQuote(media) + " " + Out("no/such/folder.wav"), 1, Out("no/such/folder.wav")},
        {test::ShellQuote(media) + " " + folder_, 1, folder_},
        {test::ShellQuote(media) + " " + Out("e.wav") + " --start x", 2, "x"},
        {test::ShellQuote(media) + " " + Out("f.wav") + " --start 2 --end 1", 2, "start"},
        {test::ShellQuote(media) + " " + Out("h.wav") + " --start 99999", 1,
         media + "': the marked range holds no sound"},
        {test::ShellQuote(media) + " ''", 2, "the output name is empty"},
        {"'' " + Out("i.wav"), 2, "the input name is empty"},
        // A name cannot split the line or forge a second one.
        {test::ShellQuote(media) + " " + test::ShellQuote(Out("j\nkestrova-convert: ok/k.wav")), 1,
         Out("j\\nkestrova-convert: ok/k.wav': the folder does not exist")},
    };
    for (const auto& c : cases) {
        std::string err;
        EXPECT_EQ(c.status, Run(c.args, &err)) << c.args;
        EXPECT_NE(std::string::npos, err.find(c.named)) << err;
        // A refused command line prints two lines and the others one, so one is taken off for
        // status 2 before the count is compared with 1. A newline printed raw from a name would
        // raise the count.
        EXPECT_EQ(1, std::count(err.begin(), err.end(), '\n') - (c.status == 2 ? 1 : 0)) << err;
    }
    if (!root) {  // root reads anything
        std::string err;
        EXPECT_EQ(1, Run(test::ShellQuote(locked) + " " + Out("g.wav"), &err));
        EXPECT_NE(std::string::npos, err.find(locked));
    }
    // After all the failures only the two inputs may remain, with no partial output and no
    // temporary file beside them.
    for (const auto& entry : fs::directory_iterator(folder_)) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "words.wma" || name == "locked.wma") << name << " is left";
    }
}

TEST_F(Tool, FullDiskKeepsTheWholeFramesWrittenAndSaysSo) {
    // 24-bit stereo: 6-byte frames, which the 102400-byte limit does not end on.
    const std::string media =
        test::Fixture("noise-24bit.flac",
                      "-f lavfi -i anoisesrc=d=2:c=white:r=48000:a=0.5:s=11 -ac 2 "
                      "-c:a flac -sample_fmt s32 -bits_per_raw_sample 24");
    const std::string out = Out("full.wav");
    // The prefix sets the limit in the shell that starts the tool. Both the limit and the ignored
    // signal are inherited; with its default action SIGXFSZ would end the process before it could
    // save or report anything.
    std::string err;
    // 200 blocks of 512 bytes; the size signal ignored so that the write itself fails.
    EXPECT_EQ(1, Run(test::ShellQuote(media) + " " + test::ShellQuote(out), &err,
                     "trap '' XFSZ; ulimit -f 200; "));
    EXPECT_EQ("kestrova-convert: cannot write '" + out +
                  "': the file has reached the largest size allowed here; the sound converted "
                  "before it has been saved\n",
              err);
    // The header states the whole frames that reached the disk, in the source's format.
    const auto file = test::ReadFile(out);
    EXPECT_TRUE(test::HeaderMatchesLength(file));
    // The header takes 44 bytes, which leaves 102,356 for sound. That is 17,059 frames of 6 bytes
    // and 2 bytes over, so cutting the broken frame gives 102,398.
    EXPECT_EQ(102400u - 2, file.size()) << "a partly written frame is cut away";
    // In this 44-byte header the channel count is at offset 22, the sample rate at 24 and the bits
    // per sample at 34.
    EXPECT_EQ(2, test::Le16At(file, 22));
    EXPECT_EQ(48000u, test::Le32At(file, 24));
    EXPECT_EQ(24, test::Le16At(file, 34));
    const auto reference = test::ReferenceDecode(media, 0, "s24le");
    // Only as many bytes as the file holds are compared; the reference runs on for the full two
    // seconds.
    EXPECT_TRUE(std::equal(file.begin() + 44, file.end(), reference.begin()));
}

// The hidden file a running job writes in `folder`, once it holds `bytes`; empty if none came.
std::string RunningJobFile(const std::string& folder, std::uintmax_t bytes) {
    // Polling ends after 20 seconds, so a tool that never starts writing fails the test instead of
    // hanging it. The callers then get an empty path and check for it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(folder, error)) {
            const std::string name = entry.path().filename().string();
            if (name[0] == '.' && entry.file_size(error) >= bytes) {
                return entry.path().string();
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return {};
}

TEST_F(Tool, StopSignalsLeaveACompleteFile) {
    // Five minutes of sound make an output of 300 x 176,400 = 52,920,000 bytes. The signal is sent
    // once 2,000,000 are written, about 11 seconds of sound, so the file is far from complete when
    // it arrives.
    const std::string media = test::WmaFixture(2, 44100, 2, 300.0);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(strsignal(signal));
        const std::string out = Out("stopped.wav");
        // Without --force the tool refuses an existing output, so the file of the signal before
        // has to go.
        fs::remove(out);
        const pid_t child = ::fork();
        ASSERT_NE(-1, child);
        if (child == 0) {
            ::execl(tool_.c_str(), tool_.c_str(), media.c_str(), out.c_str(), nullptr);
            ::_exit(127);
        }
        const std::string running = RunningJobFile(folder_, 2'000'000);
        EXPECT_FALSE(running.empty());
        EXPECT_FALSE(fs::exists(out)) << "the name is taken only when the file is complete";
        ::kill(child, signal);
        int status = 0;
        ::waitpid(child, &status, 0);
        // A process ended by the signal itself would not count as exited. The tool must handle it,
        // finish the file and then return 128 plus the signal number, such as 143 for SIGTERM.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(128 + signal, WEXITSTATUS(status));
        const auto file = test::ReadFile(out);
        EXPECT_TRUE(test::HeaderMatchesLength(file));
        EXPECT_GE(file.size(), 2'000'000u);
        EXPECT_LT(file.size(), 300u * 176400);
        EXPECT_TRUE(test::ReadWavIndependently(out).has_value());
        EXPECT_FALSE(fs::exists(running));
    }
}

// --force replaces only with a whole conversion: a stop signal keeps the old file and puts the
// sound so far beside it, and the message names both; alone and in a batch.
TEST_F(Tool, AStoppedForcedReplaceKeepsTheOldFile) {
    const std::string media = test::WmaFixture(2, 44100, 2, 300.0);
    const auto reference = test::ReferenceDecode(media, 0);
    fs::create_directory(Out("wav"));
    const struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"--force", media, Out("song.wav")}, Out("song.wav")},
        {{"--force", "-o", Out("wav"), "--", media},
         Out("wav/") + fs::path(media).stem().string() + ".wav"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.out);
        std::ofstream(c.out, std::ios::binary) << "the old recording";
        const std::string err = Out("err.txt");
        const pid_t child = ::fork();
        ASSERT_NE(-1, child);
        if (child == 0) {
            const int fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(fd, STDERR_FILENO);
            std::vector<char*> argv = {const_cast<char*>(tool_.c_str())};
            for (const std::string& arg : c.args) {
                argv.push_back(const_cast<char*>(arg.c_str()));
            }
            argv.push_back(nullptr);
            ::execv(tool_.c_str(), argv.data());
            ::_exit(127);
        }
        // The temporary file lies in the output's own folder, so in the batch case the wait looks
        // in wav/ and not in folder_.
        EXPECT_FALSE(RunningJobFile(fs::path(c.out).parent_path().string(), 2'000'000).empty());
        ::kill(child, SIGTERM);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(128 + SIGTERM, WEXITSTATUS(status));
        const auto old = test::ReadFile(c.out);
        EXPECT_EQ("the old recording", std::string(old.begin(), old.end()));
        std::string kept;
        for (const auto& entry : fs::directory_iterator(fs::path(c.out).parent_path())) {
            // The seconds in the name depend on how far the run got, so only hours and minutes are
            // matched.
            if (entry.path().filename().string().find(" (stopped at 00h00m") != std::string::npos) {
                kept = entry.path().string();
            }
        }
        ASSERT_FALSE(kept.empty()) << "no file beside the old one";
        const auto file = test::ReadFile(kept);
        EXPECT_TRUE(test::HeaderMatchesLength(file));
        const auto data = test::WavData(file);
        EXPECT_GE(data.size(), 1'000'000u);
        // The saved part must be the beginning of the full decode, byte for byte, and not merely
        // sound of a plausible length.
        EXPECT_TRUE(std::equal(data.begin(), data.end(), reference.begin()));
        const auto said = test::ReadFile(err);
        const std::string message(said.begin(), said.end());
        EXPECT_NE(std::string::npos, message.find("'" + c.out + "' was kept as it was")) << message;
        EXPECT_NE(std::string::npos, message.find("'" + kept + "' holds the sound up to the stop"))
            << message;
        fs::remove(kept);
    }
}

TEST_F(Tool, SaysWhichLeftoversItRemoved) {
    const std::string media = test::ShortWmaFixture();
    const std::string leftover = Out(".song.wav.a1b2c3.part");
    std::ofstream(leftover) << "a killed job's sound";
    // Both the access and the modification time are set two hours back, so the file looks
    // abandoned and not like one that a running job is still writing.
    const timespec old[2] = {{::time(nullptr) - 7200, 0}, {::time(nullptr) - 7200, 0}};
    ASSERT_EQ(0, ::utimensat(AT_FDCWD, leftover.c_str(), old, 0));
    std::string err;
    // The leftover is named after song.wav while this run writes new.wav: the clean-up is not
    // limited to leftovers of the same output.
    ASSERT_EQ(0, Run(test::ShellQuote(media) + " " + test::ShellQuote(Out("new.wav")), &err));
    EXPECT_NE(std::string::npos,
              err.find("removed '" + leftover + "', left by a conversion that did not end"))
        << err;
    EXPECT_FALSE(fs::exists(leftover));
}

TEST_F(Tool, TwoJobsOnOneOutputNeverMixOrBothSucceed) {
    const std::string media = test::WmaFixture(2, 44100, 2, 20.0);
    const auto reference = test::ReferenceDecode(media, 0);
    const std::string out = Out("shared.wav");
    const std::string job = test::ShellQuote(tool_) + " " + test::ShellQuote(media) + " " +
                            test::ShellQuote(out) + " 2>/dev/null";
    // Which job wins depends on timing, so the race is run several times, each from a folder
    // without the output.
    for (int pair = 0; pair < 6; ++pair) {
        SCOPED_TRACE(pair);
        fs::remove(out);
        std::string statuses;
        // Both start together; each prints its exit status.
        test::RunCommand("(" + job + "; echo $?) & (" + job + "; echo $?) & wait", &statuses);
        std::string sorted = statuses;
        std::sort(sorted.begin(), sorted.end());
        // Either order is allowed: "0\n1\n" and "1\n0\n" both sort to two newlines, which come
        // before digits, and then 01.
        EXPECT_EQ("\n\n01", sorted) << "one converts, the other says the file exists";
        EXPECT_TRUE(test::WavData(test::ReadFile(out)) == reference);
        EXPECT_EQ(1, std::distance(fs::directory_iterator(folder_), fs::directory_iterator()));
    }
}

// A copy at `copy` of the WMA file `media` whose file properties claim that it plays for
// `claim(preroll)` 100-ns units, the preroll (in ms) included; false when it has no such object.
bool CopyClaimingPlayDuration(const std::string& media, const std::string& copy,
                              const std::function<std::uint64_t(std::uint64_t)>& claim) {
    auto bytes = test::ReadFile(media);
    const std::uint8_t fileProperties[16] = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                             0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
    const auto at = std::search(bytes.begin(), bytes.end(), std::begin(fileProperties),
                                std::end(fileProperties));
    // The last field used ends at 80 + 8 = 88, so fewer bytes from here on would mean reading past
    // the end. When the object is not found `at` is the end itself, the distance is 0, and the
    // function also returns false.
    if (bytes.end() - at < 88) {
        return false;
    }
    // The object's play duration at 64, its preroll at 80: 64 bits each, little-endian.
    std::uint64_t prerollMs = 0;
    for (int i = 7; i >= 0; --i) {
        // Built from the highest byte down: the bytes 1C 0C followed by six zeros give 0x0C1C,
        // which is 3100 ms.
        prerollMs = prerollMs << 8 | at[80 + i];
    }
    const std::uint64_t playDuration = claim(prerollMs);
    for (int i = 0; i < 8; ++i) {
        // Only these eight bytes change, lowest first; the length of the file and the sound in it
        // stay as they were, so the copy can be checked against a decode of `media`.
        at[64 + i] = static_cast<std::uint8_t>(playDuration >> (8 * i));
    }
    std::ofstream(copy, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return true;
}

TEST_F(Tool, ADurationClaimOfMillenniaIsOnlyAClaim) {
    // The file properties say the sound plays for 29,000 years; ranges are still counted in
    // the samples the file holds (the sanitizer build checks the arithmetic on the way).
    const std::string media = test::WmaFixture(2, 8000, 1, 3.0);
    const std::string claimed = Out("claims.wma");
    ASSERT_TRUE(CopyClaimingPlayDuration(media, claimed, [](std::uint64_t) {
        return std::uint64_t{0x7FFF'FFFF'FFFF'FFFF};  // 2^63 - 1 in 100-ns units
    }));

    // The sound is mono with two bytes a sample, so half the byte count is the number of frames.
    const auto whole = test::ReferenceDecode(media, 0).size() / 2;
    // Frames: exactly, or (negative) at most the whole sound less that many: the first
    // sample plays at 0.128 s, so a start at 1 s drops 6976 frames and one at 0.5 s 2976.
    const struct {
        std::string marks;
        // A worked row: 1 s less 0.128 s is 0.872 s, and 0.872 x 8000 = 6976 frames lie before the
        // mark. The third row's end is far past the sound, so it cuts nothing.
        long long frames;
    } cases[] = {
        {"--start 1", -6976},  // to the end of the sound
        {"--start 1 --end 2", 8000},
        {"--start 00:00:00.5 --end 100000", -2976},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.marks);
        const std::string out = Out("claims.wav");
        fs::remove(out);
        std::string err;
        ASSERT_EQ(
            0, Run(c.marks + " " + test::ShellQuote(claimed) + " " + test::ShellQuote(out), &err))
            << err;
        const auto info = test::ReadWavIndependently(out);
        ASSERT_TRUE(info.has_value());
        if (c.frames >= 0) {
            EXPECT_EQ(c.frames, info->frames);
        } else {
            EXPECT_EQ(static_cast<long long>(whole) + c.frames, info->frames);
        }
    }
}

TEST_F(Tool, ADurationBeyondWhatATimeHoldsIsUnknown) {
    // Play durations of 1.5 x 2^63 and 2^64 - 1 units are more than 2^63 100-ns units once read
    // (FFmpeg keeps them in milliseconds): such a length is unknown, and no range is counted
    // from it (the sanitizer build stops at any overflow on the way).
    const std::string media = test::WmaFixture(2, 8000, 1, 3.0);
    const auto whole = static_cast<long long>(test::ReferenceDecode(media, 0).size() / 2);
    // Written as bit patterns: 3 shifted by 62 is 1.5 x 2^63, and all bits set is 2^64 - 1. Read
    // as a signed number, both would be negative.
    for (const std::uint64_t claim : {std::uint64_t{3} << 62, ~std::uint64_t{0}}) {
        SCOPED_TRACE(claim);
        const std::string claimed = Out("absurd.wma");
        ASSERT_TRUE(
            CopyClaimingPlayDuration(media, claimed, [claim](std::uint64_t) { return claim; }));
        EXPECT_EQ(std::nullopt, ProbeDuration(claimed)) << "a length no time can hold is unknown";
        const struct {
            std::string marks;
            long long frames;  // as in the test above
        } cases[] = {{"", 0}, {"--start 1", -6976}, {"--start 1 --end 2", 8000}};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.marks);
            const std::string out = Out("absurd.wav");
            fs::remove(out);
            std::string err;
            ASSERT_EQ(
                0,
                Run(c.marks + " " + test::ShellQuote(claimed) + " " + test::ShellQuote(out), &err))
                << err;
            const auto info = test::ReadWavIndependently(out);
            ASSERT_TRUE(info.has_value());
            // Here 0 means the whole sound, so the row without marks falls into the second branch
            // with nothing taken off.
            EXPECT_EQ(c.frames > 0 ? c.frames : whole + c.frames, info->frames);
        }
    }
}

TEST(MediaTimes, ExtremesNeitherOverflowNorWrap) {
    constexpr MediaTime kMax = std::numeric_limits<MediaTime>::max();
    constexpr MediaTime kMin = std::numeric_limits<MediaTime>::min();
    // The result is rounded up to the next sample: 10,000,001 units at 8000 Hz are 8000.0008
    // samples, which gives 8001. With the sound starting at 1,280,000 the offset is 8,720,000
    // units, or 6976 samples. A time before the start gives 0 and not a negative index, and so
    // does a rate of 0.
    const struct {
        MediaTime time;
        std::int64_t rate;
        MediaTime startTime;
        std::int64_t index;
    } marks[] = {
        {kMin, 8000, 1'280'000, 0},
        {kMin, 8000, kMax, 0},
        {kMax, 8000, kMin, 7'378'697'629'483'821},  // the offset saturates
        {kMax, 192000, 0, 177'088'743'107'611'696},
        {kMax, std::int64_t{1} << 40, -1, kMax},  // beyond 64 bits: the largest index
        {kMax, 8000, kMax, 0},
        {10'000'000, 8000, 1'280'000, 6976},
        {10'000'001, 8000, 0, 8001},
        {5, 0, 0, 0},
    };
    for (const auto& m : marks) {
        SCOPED_TRACE(testing::Message() << m.time << " " << m.rate << " " << m.startTime);
        EXPECT_EQ(m.index, FirstSampleAtOrAfter(m.time, m.rate, m.startTime));
    }
    // A count of 1,500,000 at a million per second is 1.5 s, or 15,000,000 units. At that rate a
    // value is multiplied by 10, so kMax / 10 is the last that fits and one more gives no time.
    // Negative values and a rate of 0 give none either.
    const struct {
        std::int64_t value;
        std::int64_t perSecond;
        std::optional<MediaTime> time;
    } lengths[] = {
        {1'500'000, 1'000'000, 15'000'000},
        {kMax / 10, 1'000'000, kMax / 10 * 10},
        {kMax / 10 + 1, 1'000'000, std::nullopt},
        {kMax, 1'000'000, std::nullopt},
        {kMin + 1, 1'000'000, std::nullopt},
        {std::numeric_limits<std::int64_t>::min(), 1'000'000, std::nullopt},  // AV_NOPTS_VALUE
        {kMax, 10'000'000, kMax},
        {kMax, 1'000'000'000, kMax / 100},
        {5, 0, std::nullopt},
    };
    for (const auto& l : lengths) {
        SCOPED_TRACE(testing::Message() << l.value << " / " << l.perSecond);
        EXPECT_EQ(l.time, MediaTimeOf(l.value, l.perSecond));
    }
}

TEST_F(Tool, AnEndGivenAtTheClaimedDurationIsAMark) {
    // The header claims one second of the three the file holds. Without --end the tool converts
    // all of it; an --end equal to the claim ends there, as any other end does.
    const std::string media = test::WmaFixture(2, 8000, 1, 3.0);
    const std::string claimed = Out("short-claim.wma");
    // The claim counts 100-ns units and includes the preroll, which is in milliseconds: for 3100
    // ms it is 31,000,000 + 10,000,000 = 41,000,000. ProbeDuration has to take the preroll off
    // again to arrive at one second.
    ASSERT_TRUE(CopyClaimingPlayDuration(
        media, claimed, [](std::uint64_t prerollMs) { return prerollMs * 10'000 + 10'000'000; }));
    const std::optional<MediaTime> probed = ProbeDuration(claimed);
    ASSERT_TRUE(probed);
    const MediaTime duration = *probed;
    ASSERT_EQ(10'000'000, duration);

    const std::string whole = Out("whole.wav");
    ASSERT_EQ(0, Run(test::ShellQuote(claimed) + " " + test::ShellQuote(whole)));
    EXPECT_EQ(test::ReferenceDecode(media, 0).size(), test::WavData(test::ReadFile(whole)).size());
    const std::string range = Out("range.wav");
    ASSERT_EQ(
        0, Run("--start 0.5 --end 1 " + test::ShellQuote(claimed) + " " + test::ShellQuote(range)));
    const auto info = test::ReadWavIndependently(range);
    ASSERT_TRUE(info.has_value());
    // Half a second at 8000 frames a second. An end at the claimed duration must not be treated as
    // no end, which would give the rest of the sound.
    EXPECT_EQ(4000, info->frames);
}

TEST_F(Tool, AnEndAtZeroIsAUsageError) {
    // The first command names no files and the second names two that the test does not create; in
    // each the message is about the end time, with status 2 and not the 1 of a file that cannot be
    // read.
    for (const std::string args : {"--end 0", "--end 0 in.wma out.wav", "--start 5 --end 5"}) {
        SCOPED_TRACE(args);
        std::string err;
        EXPECT_EQ(2, Run(args, &err));
        EXPECT_NE(std::string::npos, err.find("end time")) << err;
    }
}

TEST_F(Tool, HelpAndVersion) {
    std::string out;
    EXPECT_EQ(0, Run("--help", &out));
    EXPECT_NE(std::string::npos, out.find("Usage: kestrova-convert"));
    EXPECT_EQ(0, Run("--version", &out));
    // This text has to follow the version that the tool prints, so a new version needs a change
    // here.
    EXPECT_NE(std::string::npos, out.find("1.0.0.1"));
}

}  // namespace
}  // namespace kestrova
