// SPDX-License-Identifier: GPL-2.0-or-later
// Faults around a running job: the disk filling up at any point, the output folder removed, an
// output path that cannot be a file, and stop requests at any moment (and at any buffer of 300
// jobs, in stop_stress_test). Every file is accounted for: a complete WAV of what was written, or
// the data so far with the documented message.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <thread>

#include "convert/conversion_job.h"
#include "convert/probe.h"
#include "reliability_support.h"
#include "support/fixtures.h"
#include "support/recording_job.h"
#include "support/wav_checks.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using test::kKeptNote;
using test::StopSource;
using test::StopSources;
using Clock = std::chrono::steady_clock;

class Faults : public test::FolderTest {};

// The sound of the fixtures that fill a disk: 16-bit stereo at 44100 Hz.
constexpr std::uint16_t kChannels = 2;
constexpr std::uint32_t kRate = 44100;
constexpr std::uint16_t kBits = 16;
constexpr std::uint16_t kBlock = kChannels * kBits / 8;

void PutLe(std::vector<std::uint8_t>& bytes, std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) {
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

// What a job that could write only `onDisk` bytes of its file leaves: a PCM WAV file of the whole
// frames of `reference` that reached the disk. Empty when not one whole frame did: nothing is kept
// then, and there is no file.
std::vector<std::uint8_t> CompletedAt(std::uint64_t onDisk,
                                      const std::vector<std::uint8_t>& reference) {
    if (onDisk < 44 + kBlock) {
        return {};
    }
    const auto data = static_cast<std::uint32_t>(
        std::min<std::uint64_t>((onDisk - 44) / kBlock * kBlock, reference.size()));
    std::vector<std::uint8_t> file = {'R', 'I', 'F', 'F'};
    PutLe(file, data + 36, 4);
    file.insert(file.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    PutLe(file, 16, 4);
    PutLe(file, 1, 2);
    PutLe(file, kChannels, 2);
    PutLe(file, kRate, 4);
    PutLe(file, kRate * kBlock, 4);
    PutLe(file, kBlock, 2);
    PutLe(file, kBits, 2);
    file.insert(file.end(), {'d', 'a', 't', 'a'});
    PutLe(file, data, 4);
    file.insert(file.end(), reference.begin(), reference.begin() + data);
    return file;
}

// Limits the size of the files the process writes; the size signal is ignored, so that the
// write itself fails as it does on a full disk.
std::function<bool()> FileSizeLimit(std::uint64_t bytes) {
    return [bytes] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{bytes, bytes};
        return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    };
}

// A disk of `bytes` at `folder`, seen only by this process: a memory file system of that size on
// a mount of its own. False when the system does not let the process mount one.
std::function<bool()> SmallDiskAt(const std::string& folder, std::uint64_t bytes) {
    return [folder, bytes] {
        const std::string options = "size=" + std::to_string(bytes);
        return ::unshare(CLONE_NEWNS) == 0 &&
               ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
               ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
    };
}

constexpr const char* kSizeLimitReason = "the file has reached the largest size allowed here";

TEST_F(Faults, DiskFullAtAnyPointKeepsTheDataSoFarAndSaysSo) {
    const std::string media = test::WmaFixture(2, 44100, 2, 6.0);
    const auto reference = test::ReferenceDecode(media, 0);
    const std::uint64_t whole = 44 + reference.size();
    // Inside the header, just after it, inside the first buffer, at the write buffer (1 MiB) that
    // fails during the loop, past it (the failure comes at the completion), and at the end.
    const std::uint64_t limits[] = {0,         1,         20,          43,
                                    44,        45,        4999,        5044,
                                    100'000,   1'048'575, 1 << 20,     (1 << 20) + 7,
                                    whole - 1, whole,     whole + 4096};
    test::Tally tally;
    for (std::uint64_t limit : limits) {
        SCOPED_TRACE("file size limit " + std::to_string(limit));
        const std::string output = Path("full.wav");
        fs::remove(output);
        test::EngineRun run;
        const auto outcome =
            test::RunEngineInChild(media, output, test::kCaseBound, run, FileSizeLimit(limit));
        ASSERT_TRUE(outcome.ExitedWith(0)) << outcome.Describe();
        const auto file = test::ReadFile(output);
        bool ok = run.results == 1 && run.lastProgress <= 999;
        if (limit >= whole) {
            EXPECT_TRUE(run.messages.empty());
            EXPECT_EQ("", test::WavProblem(file));
            EXPECT_TRUE(test::WavData(file) == reference);
            ok = ok && run.messages.empty() && test::WavData(file) == reference;
        } else {
            // The whole frames that reached the disk, under a header that states them; nothing
            // at all when not one frame did.
            const auto expected = CompletedAt(limit, reference);
            EXPECT_EQ(expected.size(), file.size());
            EXPECT_EQ(expected.empty(), !fs::exists(output));
            EXPECT_TRUE(file == expected);
            if (!expected.empty()) {
                EXPECT_EQ("", test::WavProblem(file));
            }
            const std::string reason =
                std::string(kSizeLimitReason) + (expected.empty() ? "" : kKeptNote);
            const decltype(run.messages) message = {
                {"Can not write " + output + "\n" + reason, "Error"}};
            EXPECT_EQ(message, run.messages);
            ok = ok && file == expected && run.messages == message;
        }
        const auto names =
            limit < 44 + kBlock ? std::vector<std::string>{} : std::vector<std::string>{"full.wav"};
        EXPECT_EQ(names, Names()) << "no temporary file is left";
        ok = ok && Names() == names;
        EXPECT_TRUE(ok);
        tally.Count(limit >= whole ? "room enough" : "file size limit", ok);
    }
    {
        // A device is never written: refused before a byte of sound is read.
        SCOPED_TRACE("/dev/full");
        test::EngineRun run;
        const auto outcome = test::RunEngineInChild(media, "/dev/full", test::kCaseBound, run);
        ASSERT_TRUE(outcome.ExitedWith(0)) << outcome.Describe();
        const decltype(run.messages) message = {
            {"Can not open /dev/full\nit is not a regular file", "Error"}};
        EXPECT_EQ(message, run.messages);
        EXPECT_TRUE(fs::is_character_file("/dev/full"));
        tally.Count("device refused (/dev/full)", run.messages == message);
    }
    std::cout << tally.Lines("disk full, job");
}

TEST_F(Faults, NoSpaceLeftOnTheDiskKeepsTheDataSoFarAndSaysSo) {
    const std::string media = test::WmaFixture(2, 44100, 2, 6.0);
    const auto reference = test::ReferenceDecode(media, 0);
    const std::string disk = Path("disk");
    const std::string output = disk + "/full.wav";
    // One page, inside the first write, and past the write buffer (1 MiB).
    const std::uint64_t sizes[] = {4096, 65'536, (1 << 20) + 8192};
    test::Tally tally;
    for (std::uint64_t size : sizes) {
        SCOPED_TRACE("disk of " + std::to_string(size) + " bytes");
        fs::create_directory(disk);
        // The small disk goes with the child: the child keeps a copy of the file and the names
        // it saw there.
        const std::string kept = Path("kept.wav");
        const std::string names = Path("names.txt");
        const auto keep = [&] {
            if (fs::exists(output)) {
                fs::copy_file(output, kept);
            }
            std::ofstream list(names);
            for (const auto& entry : fs::directory_iterator(disk)) {
                list << entry.path().filename().string() << "\n";
            }
        };
        test::EngineRun run;
        const auto outcome = test::RunEngineInChild(media, output, test::kCaseBound, run,
                                                    SmallDiskAt(disk, size), keep);
        if (outcome.ExitedWith(3)) {
            GTEST_SKIP() << "this system does not let the test mount a small disk of its own";
        }
        ASSERT_TRUE(outcome.ExitedWith(0)) << outcome.Describe();
        const auto file = test::ReadFile(kept);
        const auto expected = CompletedAt(size, reference);
        EXPECT_EQ(expected.size(), file.size());
        EXPECT_TRUE(file == expected);
        EXPECT_EQ("", test::WavProblem(file));
        const decltype(run.messages) message = {
            {"Can not write " + output + "\nthe disk is full" + kKeptNote, "Error"}};
        EXPECT_EQ(message, run.messages);
        const auto listed = test::ReadFile(names);
        const std::string seen(listed.begin(), listed.end());
        EXPECT_EQ("full.wav\n", seen) << "no temporary file is left";
        tally.Count("no space left",
                    file == expected && run.messages == message && seen == "full.wav\n");
        fs::remove(kept);
        fs::remove(names);
        fs::remove_all(disk);
    }
    std::cout << tally.Lines("disk full, job");
}

TEST_F(Faults, ToolOnAFullDiskExitsWithTheMessage) {
    const char* tool = std::getenv("KESTROVA_CLI");
    if (!tool) {
        GTEST_SKIP() << "KESTROVA_CLI is not set (run through ctest)";
    }
    const std::string media = test::WmaFixture(2, 44100, 2, 6.0);
    const auto reference = test::ReferenceDecode(media, 0);
    const std::uint64_t whole = 44 + reference.size();
    test::Tally tally;
    for (std::uint64_t limit : {std::uint64_t{0}, std::uint64_t{30}, std::uint64_t{70'000},
                                std::uint64_t{(1 << 20) + 7}, whole}) {
        SCOPED_TRACE("file size limit " + std::to_string(limit));
        const std::string output = Path("full.wav");
        fs::remove(output);
        const auto outcome = test::RunInChild(
            [&](std::FILE* report) {
                if (!FileSizeLimit(limit)()) {
                    return 3;
                }
                std::string err;
                const int status =
                    test::RunCommand(test::ShellQuote(tool) + " " + test::ShellQuote(media) + " " +
                                         test::ShellQuote(output) + " 2>&1",
                                     &err);
                std::fputs(err.c_str(), report);
                return status;
            },
            test::kCaseBound);
        const auto file = test::ReadFile(output);
        bool ok = false;
        if (limit >= whole) {
            EXPECT_TRUE(outcome.ExitedWith(0)) << outcome.Describe() << outcome.report;
            EXPECT_EQ("", outcome.report);
            ok =
                outcome.ExitedWith(0) && outcome.report.empty() && test::WavData(file) == reference;
        } else {
            const auto expected = CompletedAt(limit, reference);
            const std::string line = "kestrova-convert: cannot write '" + output +
                                     "': " + kSizeLimitReason +
                                     (expected.empty() ? "" : kKeptNote) + "\n";
            EXPECT_TRUE(outcome.ExitedWith(1)) << outcome.Describe();
            EXPECT_EQ(line, outcome.report);
            EXPECT_EQ(expected.size(), file.size());
            EXPECT_EQ(expected.empty(), !fs::exists(output));
            ok = outcome.ExitedWith(1) && outcome.report == line && file == expected;
        }
        const auto names =
            limit < 44 + kBlock ? std::vector<std::string>{} : std::vector<std::string>{"full.wav"};
        EXPECT_EQ(names, Names()) << "no temporary file is left";
        ok = ok && Names() == names;
        EXPECT_TRUE(ok);
        tally.Count(limit >= whole ? "room enough" : "file size limit", ok);
    }
    std::string err;
    EXPECT_EQ(1, test::RunCommand(test::ShellQuote(tool) + " --force " + test::ShellQuote(media) +
                                      " /dev/full 2>&1",
                                  &err));
    const std::string refusal =
        "kestrova-convert: cannot open '/dev/full': it is not a regular file\n";
    EXPECT_EQ(refusal, err);
    tally.Count("device refused (/dev/full)", err == refusal);
    std::cout << tally.Lines("disk full, command line");
}

TEST_F(Faults, OutputThatCannotBeAFileIsReportedAndNothingIsMade) {
    const std::string media = test::ShortWmaFixture();
    const std::string words = Path("words.txt");
    std::FILE* f = std::fopen(words.c_str(), "w");
    std::fputs("text", f);
    std::fclose(f);
    fs::create_directory(Path("folder.wav"));
    const std::string tooLong = "the name is too long";
    const std::pair<std::string, std::string> outputs[] = {
        {Path("folder.wav"), "it is a folder"},
        {Path("new.wav/"), "it is a folder"},  // a name ending as a folder does
        {Path("missing/out.wav"), "the folder does not exist"},
        {words + "/out.wav", "the folder does not exist"},  // below a file
        {"", "the name is empty"},
        {Path(std::string(300, 'n') + ".wav"), tooLong},    // a name longer than the system allows
        {"/" + std::string(kMaxPathLength, 'p'), tooLong},  // a path longer than the system allows
    };
    test::Tally tally;
    for (const auto& [output, reason] : outputs) {
        SCOPED_TRACE(output.substr(0, 120));
        test::RecordingJob job;
        job.input = media;
        job.output = output;
        const std::optional<MediaTime> probed = ProbeDuration(media);
        ASSERT_TRUE(probed);
        const MediaTime duration = *probed;
        job.SetMarks(0, duration, duration);
        job.Run();
        // Refused before any sound is converted.
        const decltype(job.messages) message = {
            {"Can not open " + output + "\n" + reason, "Error"}};
        EXPECT_EQ(message, job.messages);
        EXPECT_TRUE(job.progress.empty()) << "no progress before the file is made";
        EXPECT_EQ(1u, job.results.size());
        tally.Count("output that cannot be a file",
                    job.messages == message && job.progress.empty());
    }
    // Nor a temporary file in the root folder, where the longest path points.
    for (const auto& entry : fs::directory_iterator("/")) {
        EXPECT_NE(0u, entry.path().filename().string().rfind(".ppp", 0)) << entry.path();
    }
    // Nothing new: the words and the folder, still empty.
    EXPECT_EQ((std::vector<std::string>{"folder.wav", "words.txt"}), Names());
    EXPECT_TRUE(fs::is_empty(Path("folder.wav")));
    std::cout << tally.Lines("output path, job");
}

TEST_F(Faults, OutputFolderRemovedDuringTheJob) {
    const std::string media = test::WmaFixture(2, 44100, 2, 6.0);
    test::Tally tally;
    for (bool madeAgain : {false, true}) {
        for (int atBuffer : {1, 30, 150}) {
            SCOPED_TRACE(std::to_string(atBuffer) + (madeAgain ? ", made again" : ""));
            const std::string outFolder = Path("out");
            fs::create_directory(outFolder);
            test::RecordingJob job;
            job.input = media;
            job.output = outFolder + "/song.wav";
            const std::optional<MediaTime> probed = ProbeDuration(media);
            ASSERT_TRUE(probed);
            const MediaTime duration = *probed;
            job.SetMarks(0, duration, duration);
            int buffers = 0;
            job.onProgress = [&](int) {
                if (++buffers == atBuffer) {
                    fs::remove_all(outFolder);
                    if (madeAgain) {
                        fs::create_directory(outFolder);
                    }
                }
            };
            const auto start = Clock::now();
            job.Run();
            EXPECT_LT(Clock::now() - start, test::kCaseBound);
            // The job wrote its whole file, which went with the folder: it cannot take its name,
            // and the job says so. Nothing is put back, in the folder made again neither.
            const decltype(job.messages) message = {
                {"Can not write " + job.output + "\nthe folder does not exist", "Error"}};
            EXPECT_EQ(message, job.messages);
            EXPECT_EQ(1u, job.results.size());
            EXPECT_GT(buffers, atBuffer);
            EXPECT_FALSE(fs::exists(job.output));
            EXPECT_EQ(madeAgain, fs::exists(outFolder));
            const bool empty = !madeAgain || fs::is_empty(outFolder);
            EXPECT_TRUE(empty);
            tally.Count("output folder removed",
                        !fs::exists(job.output) && job.messages == message && empty);
            fs::remove_all(outFolder);
        }
    }
    EXPECT_TRUE(Names().empty());
    std::cout << tally.Lines("output folder removed, job");
}

TEST_F(Faults, ToolSaysSoWhenItsOutputFolderIsRemoved) {
    const char* tool = std::getenv("KESTROVA_CLI");
    if (!tool) {
        GTEST_SKIP() << "KESTROVA_CLI is not set (run through ctest)";
    }
    const std::string media = test::WmaFixture(2, 44100, 2, 300.0);
    const std::string outFolder = Path("out");
    fs::create_directory(outFolder);
    const std::string output = outFolder + "/song.wav";
    test::BackgroundRun run({tool, media, output});
    // Well into the loop: the first megabyte is in the temporary file.
    ASSERT_NE("", test::WaitForTemporaryFile(output, 1 << 20, test::kCaseBound));
    fs::remove_all(outFolder);
    std::string err;
    EXPECT_EQ(1, run.Wait(test::kCaseBound, &err));
    EXPECT_EQ("kestrova-convert: cannot write '" + output + "': the folder does not exist\n", err);
    EXPECT_TRUE(Names().empty());
}

TEST_F(Faults, StopFromTheWindowsThreadAtAnyMomentLeavesAWholeFile) {
    const auto sources = StopSources();
    const StopSource& s = sources[0];
    std::mt19937 random(777);
    test::Tally tally;
    for (int run = 0; run < 40; ++run) {
        const auto delay = std::chrono::microseconds(random() % 60'000);
        SCOPED_TRACE("stop after " + std::to_string(delay.count()) + " us");
        test::RecordingJob job;
        job.input = s.path;
        job.output = Path("stop.wav");
        fs::remove(job.output);
        job.SetMarks(0, s.duration, s.duration);
        std::atomic<bool> begun{false};
        std::thread worker([&] {
            begun.store(true);
            job.Run();
        });
        while (!begun.load()) {
            std::this_thread::yield();
        }
        std::this_thread::sleep_for(delay);
        job.stop.store(true);
        worker.join();
        const auto file = test::ReadFile(job.output);
        const auto data = test::WavData(file);
        // Whole buffers, unless the job reached the end before the stop.
        const bool ok = test::WavProblem(file).empty() &&
                        (data.size() % kJobBufferSize == 0 || data.size() == s.reference.size()) &&
                        data.size() <= s.reference.size() &&
                        std::equal(data.begin(), data.end(), s.reference.begin()) &&
                        job.messages.empty() && Names() == std::vector<std::string>{"stop.wav"};
        EXPECT_TRUE(ok) << data.size() << " bytes";
        tally.Count("stop at a random moment", ok);
    }
    std::cout << tally.Lines("stop requests");
}

}  // namespace
}  // namespace kestrova
