// SPDX-License-Identifier: GPL-2.0-or-later
// kestrova-convert's format options, run as users run them, and what other programs read from
// the files: tags in non-Latin text (ffprobe, exiftool, mutagen), the pad byte after odd data,
// float and RF64 files (ffprobe, sox, sndfile-info), and the values refused before any file is
// made.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "convert/rf64.h"
#include "convert/wav_header.h"
#include "support/fixtures.h"
#include "support/tool_test.h"
#include "support/wav_checks.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using test::Le32At;
using test::ShellQuote;

// Each test runs the real tool as a shell command and judges it by exit status, standard error and
// the files it leaves in the test's folder. The file checks mix fixed header offsets with what
// independent readers print, so the writer is never checked only against itself.
class FormatTool : public test::ToolTest {
  protected:
    FormatTool() : ToolTest("format-tool") {}

    // Runs the tool with `args`; its exit status, with its standard error in `said`.
    int Run(const std::string& args, std::string* said = nullptr) {
        // Each run reuses this one file, and the shell's redirect empties it first, so a quiet run
        // after a noisy one leaves `said` empty rather than holding the earlier message.
        const std::string errors = folder_ + "/stderr.txt";
        const int status =
            test::RunCommand(ShellQuote(tool_) + " " + args + " 2>" + ShellQuote(errors));
        // The text is replaced, not appended, so one string can serve several runs in a test.
        if (said) {
            const auto bytes = test::ReadFile(errors);
            said->assign(bytes.begin(), bytes.end());
        }
        return status;
    }
    std::string Out(const std::string& name) { return folder_ + "/" + name; }
};

// What a reader program prints about a file.
std::string Reading(const std::string& command) {
    std::string out;
    // The exit status is dropped and errors are joined to the output, so a reader that fails shows
    // its message in the failed expectation. It also means that callers comparing the whole text
    // fail on a stray warning.
    test::RunCommand(command + " 2>&1", &out);
    return out;
}

// Together the four values mix accented Latin, Japanese, Greek, Cyrillic and a symbol, so no
// single-byte code page can carry them all; text that is not kept as Unicode shows up in at least
// one tag.
const char* const kTitle = "Ünïcødé 日本語";
const char* const kArtist = "Ελληνικά";
const char* const kAlbum = "Альбом";
const char* const kComment = "comentário ✓";

// `codec` goes after the metadata as output options, and may hold more than the codec, such as
// channel count and bit rate.
std::string TaggedFixture(const std::string& name, const std::string& codec) {
    return test::Fixture(name, "-f lavfi -i " + ShellQuote("sine=f=440:r=44100:d=1") +
                                   " -metadata title=" + ShellQuote(kTitle) + " -metadata artist=" +
                                   ShellQuote(kArtist) + " -metadata album=" + ShellQuote(kAlbum) +
                                   " -metadata date=2021 -metadata genre=Jazz -metadata comment=" +
                                   ShellQuote(kComment) + " -metadata track=3 " + codec);
}

TEST_F(FormatTool, TagsReadBackByOtherPrograms) {
    struct Case {
        const char* what;
        std::string source;
        std::string args;
        // The end at 0.50002 s falls at 44100 * 0.50002 = 22050.88 frames; taken as 22051 frames
        // of 3 bytes, the data is 66153 bytes, which is odd. One frame fewer would give 66150 and
        // need no pad. The other two cases have 4-byte frames, so their data is always even.
        bool odd;  // the data has an odd size, so a pad byte comes before the tags
    };
    const Case cases[] = {
        {"WMA, 16-bit stereo", TaggedFixture("tagged.wma", "-ac 2 -c:a wmav2 -b:a 128k"), "",
         false},
        {"FLAC to 24-bit mono, odd frames", TaggedFixture("tagged-odd.flac", "-c:a flac"),
         "--bits 24 --channels 1 --end 0.50002", true},
        {"FLAC to 48 kHz float", TaggedFixture("tagged.flac", "-c:a flac"),
         "--rate 48000 --bits 32f", false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string out = Out("tagged" + std::to_string(++n) + ".wav");
        ASSERT_EQ(0, Run(c.args + " -- " + ShellQuote(c.source) + " " + ShellQuote(out)));
        const auto file = test::ReadFile(out);
        EXPECT_TRUE(test::HeaderMatchesLength(file));
        const std::size_t dataStart = test::DataStart(file);
        // Stops here on zero, since the data size is read from the four bytes before this offset
        // and the subtraction would wrap.
        ASSERT_NE(0u, dataStart);
        // Checks the case itself as well as the tool: if the odd case came out even, the pad byte
        // would no longer be tested.
        EXPECT_EQ(c.odd, Le32At(file, dataStart - 4) % 2 == 1);

        const std::string probe = Reading(
            "ffprobe -v error -show_entries format_tags:stream=duration_ts "
            "-of default=nw=1 " +
            ShellQuote(out));
        // Tags are searched for one by one, so their order and any further lines in the output do
        // not matter.
        for (const std::string& tag :
             {std::string("TAG:title=") + kTitle, std::string("TAG:artist=") + kArtist,
              std::string("TAG:album=") + kAlbum, std::string("TAG:comment=") + kComment,
              std::string("TAG:date=2021"), std::string("TAG:genre=Jazz"),
              std::string("TAG:track=3")}) {
            EXPECT_NE(std::string::npos, probe.find(tag)) << tag << " not in\n" << probe;
        }
        // The INFO values as UTF-8, and the ID3 tag.
        const std::string exif = Reading("exiftool -charset riff=utf8 -G1 -s " + ShellQuote(out));
        // These strings match exiftool's column padding exactly, spaces included. INFO text
        // carries no mark of its encoding, so the charset option in the command is what lets the
        // Cyrillic album compare equal.
        for (const std::string& tag :
             {std::string("[RIFF]          Product                         : ") + kAlbum,
              std::string("[RIFF]          Comment                         : ") + kComment,
              std::string("[ID3v2_4]       Title                           : ") + kTitle,
              std::string("[ID3v2_4]       Artist                          : ") + kArtist,
              std::string("[ID3v2_4]       Album                           : ") + kAlbum}) {
            EXPECT_NE(std::string::npos, exif.find(tag)) << tag << " not in\n" << exif;
        }
        const std::string mutagen = Reading(
            "/usr/bin/python3 -c 'import sys, mutagen.wave; "
            "print(mutagen.wave.WAVE(sys.argv[1]).tags.pprint())' " +
            ShellQuote(out));
        // mutagen prints raw ID3 frame names, so this checks which frame each value went into,
        // where ffprobe shows only its own common names.
        for (const std::string& tag :
             {std::string("TIT2=") + kTitle, std::string("TPE1=") + kArtist,
              std::string("TALB=") + kAlbum, std::string("TDRC=2021"), std::string("TCON=Jazz"),
              std::string("TRCK=3")}) {
            EXPECT_NE(std::string::npos, mutagen.find(tag)) << tag << " not in\n" << mutagen;
        }
        // The sound is whole for readers that walk the chunks.
        const std::string sox = Reading("sox --i -s " + ShellQuote(out));
        const std::string sndfile = Reading("sndfile-info " + ShellQuote(out));
        EXPECT_EQ(std::string::npos, sndfile.find("Error")) << sndfile;
        // The tag chunk comes after the data, so a reader finds it only if it steps over the data
        // and its pad byte correctly.
        EXPECT_NE(std::string::npos, sndfile.find("id3 ")) << sndfile;
        // Bytes 32 and 33 are the low and high halves of the block size, the bytes per frame, when
        // the fmt chunk comes first. For the odd case, 66153 / 3 gives the 22051 frames that sox
        // must report.
        const std::size_t block = file[32] | file[33] << 8;
        EXPECT_EQ(std::to_string(Le32At(file, dataStart - 4) / block) + "\n", sox);
    }

    // --no-tags leaves them out: the file ends with the data.
    const std::string bare = Out("bare.wav");
    ASSERT_EQ(0, Run("--no-tags -- " + ShellQuote(cases[0].source) + " " + ShellQuote(bare)));
    const auto file = test::ReadFile(bare);
    // The WMA source gives 16-bit stereo, so the data size is even and no pad byte follows: 44
    // header bytes plus the size at offset 40 account for the whole file.
    EXPECT_EQ(file.size(), 44 + Le32At(file, 40));
    // The RIFF size leaves out the first 8 bytes, the chunk's own name and size field.
    EXPECT_EQ(file.size() - 8, Le32At(file, 4));
}

TEST_F(FormatTool, BadValuesAreUsageErrorsAndNothingIsMade) {
    const std::string wma = test::WmaFixture(2, 44100, 2, 1.0);
    struct Case {
        const char* args;
        const char* said;
    };
    // The two rates sit one step outside each end of the range, and `--rate=0` covers the form
    // with an equals sign. The message must name the option as typed, hence both `--bits` and
    // `--format`.
    const Case cases[] = {
        {"--rate 7999", "bad rate '7999' (use 8000 to 384000 Hz) for --rate"},
        {"--rate 384001", "bad rate '384001' (use 8000 to 384000 Hz) for --rate"},
        {"--rate=0", "bad rate '0' (use 8000 to 384000 Hz) for --rate"},
        {"--bits 8", "bad sample format '8' (use 16, 24, 32 or 32f) for --bits"},
        {"--format 64f", "bad sample format '64f' (use 16, 24, 32 or 32f) for --format"},
        {"--channels 6", "bad channel count '6' (use 1 or 2) for --channels"},
        {"--dither rpdf", "bad dither 'rpdf' (use tpdf or none) for --dither"},
        {"--rf64 always", "bad RF64 choice 'always' (use auto or never) for --rf64"},
        {"--rate", "--rate needs a rate in Hz"},
    };
    for (const Case& c : cases) {
        for (const std::string form : {"single", "batch"}) {
            std::string said;
            const std::string inputs =
                form == "single" ? ShellQuote(wma) + " " + ShellQuote(Out("x.wav"))
                                 : "-o " + ShellQuote(Out("batch")) + " " + ShellQuote(wma);
            // The value option goes last when it has no value.
            const std::string args = std::string(c.args) == "--rate"
                                         ? inputs + " --rate"
                                         : std::string(c.args) + " " + inputs;
            EXPECT_EQ(2, Run(args, &said)) << c.args << " " << form;
            EXPECT_NE(std::string::npos, said.find(c.said)) << said;
            // Nothing else in this test makes either name, so finding one would mean the tool
            // touched the disk before it had checked its options.
            EXPECT_FALSE(fs::exists(Out("x.wav")));
            EXPECT_FALSE(fs::exists(Out("batch")));
        }
    }
}

TEST_F(FormatTool, ClippingIsSaidAndBothFormsTakeTheOptions) {
    // At 44100 Hz a 441 Hz sine has exactly 100 samples a cycle, so sample 25 lands on the full
    // 1.25. That is 20 * log10(1.25) = 1.94 dB over full scale, the +1.9 expected below. Float
    // samples keep the excess in the fixture.
    const std::string loud = test::Fixture(
        "loud-float.wav", "-f lavfi -i " + ShellQuote("aevalsrc=1.25*sin(2*PI*441*t):s=44100:d=1") +
                              " -c:a pcm_f32le");
    std::string said;
    ASSERT_EQ(0, Run("--bits 16 -- " + ShellQuote(loud) + " " + ShellQuote(Out("c.wav")), &said));
    EXPECT_NE(std::string::npos,
              said.find("samples clipped, peak +1.9 dB; choose 32-bit float to keep them"))
        << said;
    // Kept as float by default: nothing to say.
    ASSERT_EQ(0, Run("-- " + ShellQuote(loud) + " " + ShellQuote(Out("f.wav")), &said));
    EXPECT_EQ("", said);
    // Offset 20 holds the format tag: 3 is IEEE float, 1 would be integer PCM.
    EXPECT_EQ(3, test::ReadFile(Out("f.wav"))[20]);

    // The batch form: each output in the chosen format, and the clipping on its line.
    ASSERT_EQ(0, Run("-o " + ShellQuote(Out("batch")) + " --rate 22050 --channels 1 --bits 16 -- " +
                         ShellQuote(loud),
                     &said));
    EXPECT_NE(std::string::npos, said.find("samples clipped")) << said;
    const auto file = test::ReadFile(Out("batch/loud-float.wav"));
    // Guards the fixed offsets read below, which reach byte 43.
    ASSERT_GE(file.size(), 44u);
    EXPECT_EQ(1, file[22]);
    EXPECT_EQ(22050u, Le32At(file, 24));
    EXPECT_EQ(16, file[34]);
    // One second at 22050 Hz in 2-byte mono frames; the margin allows the rate conversion one
    // frame either way.
    EXPECT_NEAR(22050.0, Le32At(file, 40) / 2.0, 1.0);
}

// RF64 as the engine writes it, read back by other programs: made on a small file here (the
// header is the same whatever the size; the stress test crosses 4 GiB for real), both from the
// header's JUNK room and by moving the data when no room was kept.
TEST_F(FormatTool, Rf64HeaderReadBack) {
    // Lets the engine's header code write through a standard stream. It only borrows the stream,
    // which must outlive it. A failed stream stays failed, so after one error later seeks and
    // writes report failure too.
    class FileSink : public ByteSink {
      public:
        explicit FileSink(std::fstream& f) : f_(f) {}
        bool SeekTo(long offset) override { return static_cast<bool>(f_.seekp(offset)); }
        std::size_t Write(const void* data, std::size_t size) override {
            f_.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
            // All or nothing: a stream does not tell how much of a failed write got through, so
            // zero is returned.
            return f_ ? size : 0;
        }

      private:
        std::fstream& f_;
    };
    struct Case {
        const char* what;
        WaveFormat format;
        bool room;
        const char* raw;  // the samples' raw format for the ffmpeg tool
    };
    const Case cases[] = {
        {"16-bit stereo, room kept", PcmFormat(44100, 2, 16), true, "s16le"},
        {"float stereo, room kept", FloatFormat(48000, 2), true, "f32le"},
        {"24-bit 6 channels, data moved", PcmFormat(48000, 6, 24, 0x3F), false, "s24le"},
    };
    // An odd frame count, yet the frames of 4, 8 and 18 bytes all give even data sizes, so no pad
    // byte enters the size check below.
    const std::uint32_t frames = 4801;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A copy, because the room flag changes along the way while the case stays as given.
        WaveFormat layout = c.format;
        layout.ds64Room = c.room;
        const std::string path = Out("rf64-" + std::to_string(++n) + ".wav");
        std::vector<std::uint8_t> bytes = WavHeaderBytes(layout);
        const std::size_t header = bytes.size();
        // The step of 7 shares no factor with 256, so the bytes run through all 256 values before
        // repeating (0, 7, 14, ... 252, 3), and data shifted by a few bytes cannot compare equal.
        for (std::uint32_t i = 0; i < frames * c.format.nBlockAlign; ++i) {
            bytes.push_back(static_cast<std::uint8_t>(i * 7));
        }
        {
            // The stream is a temporary, so it is flushed and closed at the end of this statement,
            // before the file is opened again below.
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()),
                       static_cast<std::streamsize>(bytes.size()));
        }
        if (!c.room) {
            const int fd = ::open(path.c_str(), O_RDWR);
            ASSERT_GE(fd, 0);
            // The first 12 bytes, the RIFF name, size and WAVE, stay put. Everything after them,
            // the fmt chunk included, moves up to open a gap where the ds64 chunk goes.
            ASSERT_TRUE(MoveForward(fd, 12, bytes.size() - 12, kDs64ChunkSize));
            ::close(fd);
            // The gap now exists in the file, so the layout has to say so before the header is
            // completed.
            layout.ds64Room = true;
        }
        {
            // Opening for both reading and writing keeps the existing contents; writing alone
            // would empty the file. The block closes the stream so that its buffer is on disk
            // before the file is read back.
            std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
            FileSink sink(f);
            ASSERT_EQ(CompletionResult::kComplete,
                      CompleteRf64Header(sink, frames * c.format.nBlockAlign, layout, 0));
        }
        const auto file = test::ReadFile(path);
        // Only the moved case grows, by one ds64 chunk. Asserted, not just expected, because the
        // comparisons below index into the file and rely on its length.
        ASSERT_EQ(header + (c.room ? 0 : kDs64ChunkSize) + frames * c.format.nBlockAlign,
                  file.size());
        EXPECT_EQ("RF64", std::string(file.begin(), file.begin() + 4));
        EXPECT_EQ("ds64", std::string(file.begin() + 12, file.begin() + 16));
        // In RF64 this value in the 32-bit size field sends readers to the 64-bit size in the ds64
        // chunk.
        EXPECT_EQ(0xFFFFFFFFu, Le32At(file, 4));
        // The data are where they were written, after the header.
        EXPECT_TRUE(std::equal(bytes.begin() + static_cast<long>(header), bytes.end(),
                               file.end() - static_cast<long>(bytes.size() - header)));
        EXPECT_EQ(std::to_string(frames) + "\n", Reading("sox --i -s " + ShellQuote(path)));
        EXPECT_NE(std::string::npos, Reading("sndfile-info " + ShellQuote(path))
                                         .find("Frames      : " + std::to_string(frames)));
        EXPECT_EQ("duration_ts=" + std::to_string(frames) + "\n",
                  Reading("ffprobe -v error -show_entries stream=duration_ts -of default=nw=1 " +
                          ShellQuote(path)));
        // The ffmpeg tool gives back the samples as written.
        const std::string raw = Out("raw.bin");
        // Copying the stream avoids any sample conversion, so arbitrary bytes, which may not be
        // sensible floats, come back unchanged. `-y` is needed because each case reuses the same
        // raw file.
        ASSERT_EQ(0, test::RunCommand("ffmpeg -nostdin -v error -y -i " + ShellQuote(path) +
                                      " -c:a copy -f " + c.raw + " " + ShellQuote(raw)));
        const auto decoded = test::ReadFile(raw);
        // With both ends given, the lengths are compared too, so a short or overlong read fails.
        EXPECT_TRUE(std::equal(bytes.begin() + static_cast<long>(header), bytes.end(),
                               decoded.begin(), decoded.end()));
    }
}

}  // namespace
}  // namespace kestrova
