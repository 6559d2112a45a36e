// SPDX-License-Identifier: GPL-2.0-or-later
#include "fixtures.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#ifndef KESTROVA_FIXTURE_DIR
#define KESTROVA_FIXTURE_DIR "/tmp/kestrova-fixtures"
#endif
#ifndef KESTROVA_REAL_MEDIA_DIR
#define KESTROVA_REAL_MEDIA_DIR ""
#endif

namespace fs = std::filesystem;

namespace kestrova::test {

// Single quotes keep the shell from expanding anything inside them. An apostrophe cannot stand
// there, so each one closes the quotes, adds an escaped apostrophe and opens them again: it's
// becomes 'it'\''s'.
std::string ShellQuote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

// Gives -1 when the pipe cannot be opened or the shell did not exit normally, such as when a
// signal ended it. The output is appended, so text already in the caller's string stays.
int RunCommand(const std::string& command, std::string* output) {
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) {
        return -1;
    }
    char chunk[65536];
    std::size_t n = 0;
    // The pipe is read to its end even when nobody wants the output: a command facing a full pipe
    // would block, and one facing a closed pipe could be killed while writing.
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) {
        if (output) {
            output->append(chunk, n);
        }
    }
    const int status = ::pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string FixtureFolder() {
    fs::create_directories(KESTROVA_FIXTURE_DIR);
    return KESTROVA_FIXTURE_DIR;
}

std::string MakeTempFolder(const std::string& tag) {
    std::string pattern = (fs::temp_directory_path() / ("kestrova-" + tag + "-XXXXXX")).string();
    // mkdtemp replaces the six X's in place, so the same string then holds the path of the new
    // folder.
    if (!::mkdtemp(pattern.data())) {
        throw std::runtime_error("cannot make a temporary folder");
    }
    return pattern;
}

// The name alone decides whether a file is reused, so different arguments need a different name,
// or the earlier file comes back.
std::string Fixture(const std::string& name, const std::string& arguments) {
    const std::string path = FixtureFolder() + "/" + name;
    // An empty file counts as absent and is made again.
    if (fs::exists(path) && fs::file_size(path) > 0) {
        return path;
    }
    // Made under a temporary name first, so that parallel tests never see half a file.
    const std::string part =
        path + ".part." + std::to_string(::getpid()) + fs::path(name).extension().string();
    // The temporary name repeats the extension at its end because ffmpeg chooses the container
    // from it: a.wma made by process 12 is a.wma.part.12.wma.
    const std::string command = "ffmpeg -nostdin -v error -y " + arguments + " " + ShellQuote(part);
    if (RunCommand(command) != 0) {
        throw std::runtime_error("ffmpeg could not make " + name);
    }
    // Both names are in one folder, so the rename replaces the target in one step. When two
    // processes make the same fixture, the later rename wins.
    fs::rename(part, path);
    return path;
}

// Every parameter goes into the name, which keeps the variants apart in the cache. Version 2,
// 44100 Hz, 2 channels and 0.4 s give noise-v2-44100-2ch-0.400s.wma at 96k, 48k for each channel.
// The fixed noise seed makes the sound repeatable.
std::string WmaFixture(int version, int rate, int channels, double seconds) {
    char name[96];
    std::snprintf(name, sizeof name, "noise-v%d-%d-%dch-%.3fs.wma", version, rate, channels,
                  seconds);
    char args[256];
    std::snprintf(args, sizeof args,
                  "-f lavfi -i anoisesrc=d=%.3f:c=pink:r=%d:a=0.3:s=7 -ac %d -c:a wmav%d -b:a %dk",
                  seconds, rate, channels, version, channels * 48);
    return Fixture(name, args);
}

std::string VideoWithWmaFixture() {
    return Fixture("video-with-wma.wmv",
                   "-f lavfi -i testsrc=size=320x240:rate=25:duration=3 "
                   "-f lavfi -i anoisesrc=d=3:c=pink:r=44100:a=0.3:s=3 -ac 2 "
                   "-c:v msmpeg4 -q:v 5 -c:a wmav2 -b:a 96k -shortest");
}

std::string VideoWithoutSoundFixture() {
    return Fixture("video-only.wmv",
                   "-f lavfi -i testsrc=size=160x120:rate=25:duration=2 -c:v msmpeg4 -q:v 5");
}

std::string ShortWmaFixture() {
    return WmaFixture(2, 44100, 2, 0.4);
}

std::optional<std::string> RealMediaFolder() {
    const char* env = std::getenv("KESTROVA_REAL_MEDIA");
    // An environment variable that is set but empty counts as unset, and the compiled-in folder is
    // used.
    const std::string folder = env && *env ? env : KESTROVA_REAL_MEDIA_DIR;
    if (folder.empty() || !fs::is_directory(folder)) {
        return std::nullopt;
    }
    return folder;
}

// The index counts all the streams of the file, not just the audio ones. The exit status is not
// passed on: a decode that fails gives whatever bytes came before the failure, perhaps none.
std::vector<std::uint8_t> ReferenceDecode(const std::string& path, int streamIndex,
                                          const std::string& rawFormat) {
    const std::string codec = rawFormat == "s24le" ? "pcm_s24le" : "pcm_s16le";
    const std::string command = "ffmpeg -nostdin -v quiet -i " + ShellQuote(path) +
                                " -map 0:" + std::to_string(streamIndex) + " -c:a " + codec +
                                " -f " + rawFormat + " -";
    std::string out;
    RunCommand(command, &out);
    return {out.begin(), out.end()};
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
std::vector<std::uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The script's assertion compares the frame count in the header with the bytes really read. If it
// fails, or the wave module rejects the file, Python exits with a nonzero status and the result is
// nullopt.
std::optional<WavInfo> ReadWavIndependently(const std::string& path) {
    const std::string script =
        "import sys, wave\n"
        "w = wave.open(sys.argv[1], 'rb')\n"
        "n = w.getnframes()\n"
        "data = w.readframes(n)\n"
        "assert len(data) == n * w.getnchannels() * w.getsampwidth(), 'short data'\n"
        "print(w.getnchannels(), w.getsampwidth(), w.getframerate(), n)\n";
    std::string out;
    const int status = RunCommand(
        "python3 -c " + ShellQuote(script) + " " + ShellQuote(path) + " 2>/dev/null", &out);
    WavInfo info;
    if (status != 0 || std::sscanf(out.c_str(), "%d %d %d %lld", &info.channels, &info.sampleWidth,
                                   &info.rate, &info.frames) != 4) {
        return std::nullopt;
    }
    return info;
}

}  // namespace kestrova::test

namespace kestrova::test {

// Unlike ReferenceDecode there is no -map, so ffmpeg's own stream selection applies. Video,
// subtitles and data are switched off, which leaves just the sound for the raw output.
std::vector<std::uint8_t> ToolDefaultDecode(const std::string& path, const std::string& rawFormat) {
    const std::string codec = rawFormat == "s24le" ? "pcm_s24le" : "pcm_s16le";
    const std::string command = "ffmpeg -nostdin -v quiet -i " + ShellQuote(path) +
                                " -vn -sn -dn -c:a " + codec + " -f " + rawFormat + " -";
    std::string out;
    RunCommand(command, &out);
    return {out.begin(), out.end()};
}

}  // namespace kestrova::test
