// SPDX-License-Identifier: GPL-2.0-or-later
// Media fixtures made by the ffmpeg tool, and independent readings of what we write.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrova::test {

// Runs a shell command; returns its exit status and, if asked, its standard output.
int RunCommand(const std::string& command, std::string* output = nullptr);

// Quotes a path for the shell.
std::string ShellQuote(const std::string& text);

// A folder of generated fixtures shared by the test runs (under the build tree).
std::string FixtureFolder();

// A fresh, empty folder for one test; removed by the caller if wanted.
std::string MakeTempFolder(const std::string& tag);

// Makes (once) a media file with the ffmpeg tool: `name` inside FixtureFolder(), made by
// `ffmpeg -y <arguments> <file>`. Returns its path.
std::string Fixture(const std::string& name, const std::string& arguments);

// Common fixtures.
std::string WmaFixture(int version, int rate, int channels, double seconds);  // noise, WMA v1/v2
std::string VideoWithWmaFixture();  // WMV (msmpeg4) with WMA v2 sound, 3 s
std::string VideoWithoutSoundFixture();
std::string ShortWmaFixture();  // 0.4 s

// Folder of the real media files, or nullopt when it is absent.
std::optional<std::string> RealMediaFolder();

// The ffmpeg tool's decode of stream `streamIndex` as raw little-endian PCM: "s16le" or "s24le".
std::vector<std::uint8_t> ReferenceDecode(const std::string& path, int streamIndex,
                                          const std::string& rawFormat = "s16le");

// Reads a whole file.
std::vector<std::uint8_t> ReadFile(const std::string& path);

// What Python's wave module reads from a WAV file: channels, width, rate, frames; nullopt when
// the file is not a readable WAV.
struct WavInfo {
    int channels = 0;
    int sampleWidth = 0;
    int rate = 0;
    long long frames = 0;
};
std::optional<WavInfo> ReadWavIndependently(const std::string& path);

}  // namespace kestrova::test

namespace kestrova::test {

// What the ffmpeg tool converts from `path` when it picks the audio stream itself, as raw
// little-endian PCM: "s16le" or "s24le".
std::vector<std::uint8_t> ToolDefaultDecode(const std::string& path,
                                            const std::string& rawFormat = "s16le");

}  // namespace kestrova::test
