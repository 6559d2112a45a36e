// SPDX-License-Identifier: GPL-2.0-or-later
// A test's way to the sound of a file: the open stream, or a test failure that says why not;
// and the stream's sound.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "convert/audio_stream.h"

namespace kestrova::test {

// The stream of `path`; null, with the reason added as a test failure, when it does not open.
inline std::unique_ptr<AudioStream> OpenedStream(const std::string& path,
                                                 const OutputChoice& choice = {}) {
    Result<std::unique_ptr<AudioStream>> opened = AudioStream::Open(path, choice);
    if (!opened) {
        ADD_FAILURE() << "cannot open " << path << ": " << opened.reason();
        return nullptr;
    }
    return std::move(*opened);
}

// The reason of a failed result, or "(none)" for a success: for comparing with a table's reasons.
template <class T>
std::string ReasonOf(const Result<T>& result) {
    return result ? std::string("(none)") : result.reason();
}

// Success, or a test failure that tells the reason.
inline ::testing::AssertionResult Succeeded(const Status& status) {
    if (status) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << status.reason();
}

// The sound of a stream read from where it is to its end, or to a failure.
struct StreamRead {
    std::vector<std::uint8_t> sound;
    std::optional<std::string> failure;  // the reason of the failure that ended it
};
inline StreamRead ReadStream(AudioStream& s, std::size_t capacity = 5000) {
    StreamRead read;
    std::vector<std::uint8_t> buffer(capacity);
    for (;;) {
        const Result<Delivered> delivered = s.Update(buffer.data(), buffer.size());
        if (!delivered) {
            read.failure = delivered.reason();
            return read;
        }
        if (delivered->ended) {
            return read;
        }
        read.sound.insert(read.sound.end(), buffer.begin(),
                          buffer.begin() + static_cast<long>(delivered->bytes));
    }
}

}  // namespace kestrova::test
