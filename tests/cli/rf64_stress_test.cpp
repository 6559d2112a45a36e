// SPDX-License-Identifier: GPL-2.0-or-later
// A conversion that outgrows 4 GiB, for real: 23 minutes of 8 kHz mono made 384 kHz stereo float
// (4.3 GB). The output is an RF64 file whose every sample is the ffmpeg tool's, as ffprobe, sox
// and sndfile-info read it; with --rf64 never the tool stops at 4 GB and exits with 1.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/fixtures.h"
#include "support/tool_test.h"
#include "support/wav_checks.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using test::ShellQuote;

class Rf64Stress : public test::ToolTest {
  protected:
    Rf64Stress() : ToolTest("rf64") {}
};

std::string Reading(const std::string& command) {
    std::string out;
    test::RunCommand(command + " 2>&1", &out);
    return out;
}

constexpr int kSeconds = 1400;
constexpr std::uint64_t kFrames = 384000ull * kSeconds;
const char* const kOptions = "--rate 384000 --bits 32f --channels 2";

TEST_F(Rf64Stress, PastFourGigabytes) {
    const std::string source = test::Fixture(
        "long-8k-tagged.flac", "-f lavfi -i " +
                                   ShellQuote("sine=f=441:r=8000:d=" + std::to_string(kSeconds)) +
                                   " -metadata title=Långt -c:a flac");
    const std::string out = folder_ + "/big.wav";
    std::string said;
    ASSERT_EQ(0, test::RunCommand(ShellQuote(tool_) + " " + kOptions + " -- " + ShellQuote(source) +
                                      " " + ShellQuote(out) + " 2>&1",
                                  &said));
    EXPECT_NE(std::string::npos, said.find("RF64")) << said;
    const std::uint64_t data = kFrames * 8;
    ASSERT_GT(data, 0xFFFFFFFFull);
    // The header, and the tags after the data: an RF64 file carries them as a RIFF one does.
    EXPECT_LT(data + 80, fs::file_size(out));
    EXPECT_GT(data + 1024, fs::file_size(out));
    EXPECT_EQ("Långt\n", Reading("ffprobe -v error -show_entries format_tags=title -of "
                                 "default=nw=1:nk=1 " +
                                 ShellQuote(out)));

    EXPECT_EQ(std::to_string(kFrames) + "\n", Reading("sox --i -s " + ShellQuote(out)));
    EXPECT_NE(std::string::npos, Reading("sndfile-info " + ShellQuote(out))
                                     .find("Frames      : " + std::to_string(kFrames)));
    EXPECT_EQ("duration_ts=" + std::to_string(kFrames) + "\n",
              Reading("ffprobe -v error -show_entries stream=duration_ts -of default=nw=1 " +
                      ShellQuote(out)));
    // Every sample: ours as the ffmpeg tool reads it, and the tool's own conversion.
    const std::string ours =
        Reading("ffmpeg -nostdin -v error -i " + ShellQuote(out) + " -f f32le - | md5sum");
    const std::string tools =
        Reading("ffmpeg -nostdin -v error -i " + ShellQuote(source) +
                " -af aresample=resampler=soxr:precision=28 -ar 384000 -ac 2 -f f32le - | md5sum");
    EXPECT_EQ(tools, ours);
    fs::remove(out);

    // --rf64 never: today's cap, said, and exit status 1.
    const std::string capped = folder_ + "/capped.wav";
    EXPECT_EQ(1, test::RunCommand(ShellQuote(tool_) + " " + kOptions + " --rf64 never -- " +
                                      ShellQuote(source) + " " + ShellQuote(capped) + " 2>&1",
                                  &said));
    EXPECT_NE(std::string::npos, said.find("has reached the largest size")) << said;
    const auto head = Reading("head -c 4 " + ShellQuote(capped));
    EXPECT_EQ("RIFF", head);
    EXPECT_LE(fs::file_size(capped), 0xFFFFFFFFull + 8);
    EXPECT_GT(fs::file_size(capped), 0xFFFFFFFFull - 1024);
}

}  // namespace
}  // namespace kestrova
