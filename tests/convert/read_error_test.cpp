// SPDX-License-Identifier: GPL-2.0-or-later
// A disk that fails under the audio stream: the reads of the media file fail from some offset
// on (through a preloaded read() that fails with EIO, see read_error_shim.c).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "convert/audio_stream.h"
#include "support/fixtures.h"
#include "support/opened_stream.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;

class ReadError : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = fs::canonical(test::MakeTempFolder("read-error")).string();
        media_ = folder_ + "/song.wma";
        fs::copy_file(test::WmaFixture(2, 44100, 2, 20.0), media_);
        if (!ReadsFail()) {
            GTEST_SKIP() << "the read-error library is not preloaded";
        }
    }
    void TearDown() override {
        ::unsetenv("KESTROVA_FAIL_READS_OF");
        ::unsetenv("KESTROVA_FAIL_READS_AFTER");
        fs::remove_all(folder_);
    }
    void FailReadsAfter(long long offset) {
        ::setenv("KESTROVA_FAIL_READS_OF", media_.c_str(), 1);
        ::setenv("KESTROVA_FAIL_READS_AFTER", std::to_string(offset).c_str(), 1);
    }
    // Whether a read of the media file fails once asked to.
    bool ReadsFail() {
        FailReadsAfter(0);
        const int fd = ::open(media_.c_str(), O_RDONLY);
        char c = 0;
        const bool failed = ::read(fd, &c, 1) < 0 && errno == EIO;
        ::close(fd);
        ::unsetenv("KESTROVA_FAIL_READS_OF");
        return failed;
    }
    std::string folder_;
    std::string media_;
};

TEST_F(ReadError, AtTheStartTheFileDoesNotOpen) {
    FailReadsAfter(0);
    const Result<std::unique_ptr<AudioStream>> opened = AudioStream::Open(media_);
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ("Input/output error", opened.reason());
    EXPECT_EQ("Input/output error", test::ReasonOf(CheckSound(media_)));
}

TEST_F(ReadError, InTheMiddleTheStreamEndsWithAFailureAfterTheSoundBefore) {
    const auto reference = test::ReferenceDecode(media_, 0);
    const auto size = static_cast<long long>(fs::file_size(media_));
    for (long long at : {size / 3, size / 2, size * 2 / 3}) {
        SCOPED_TRACE(at);
        ::unsetenv("KESTROVA_FAIL_READS_OF");
        std::unique_ptr<AudioStream> s = test::OpenedStream(media_);
        ASSERT_TRUE(s);
        FailReadsAfter(at);
        const test::StreamRead read = test::ReadStream(*s);
        const std::vector<std::uint8_t>& all = read.sound;
        EXPECT_EQ("Input/output error", read.failure.value_or("(no failure)"));
        // What came before the failure is the file's sound, all but the last frame of it.
        ASSERT_LT(all.size(), reference.size());
        EXPECT_GT(all.size(), reference.size() * static_cast<std::size_t>(at) /
                                  static_cast<std::size_t>(size) / 2);
        const auto differ = std::mismatch(all.begin(), all.end(), reference.begin());
        EXPECT_GE(static_cast<std::size_t>(differ.first - all.begin()) + 2048 * 4, all.size());
    }
}

}  // namespace
}  // namespace kestrova
