// SPDX-License-Identifier: GPL-2.0-or-later
// One fuzz input through the engine: the probe, the stream's open, seek and update, and the
// whole job writing a WAV file. Shared by the fuzz target and the replay of its finds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kestrova::fuzz {

// Runs `data` as a media file through the engine, in memory. The last four bytes, when there
// are four, also steer the run: the start mark, the end mark, a stop after some buffer, and
// the buffer size asked of the stream. Returns what broke a rule the engine keeps (a WAV file
// whose header disagrees with its data, a buffer of part frames, a message a good disk never
// brings), or an empty text.
std::string RunEngineInput(const std::uint8_t* data, std::size_t size);

}  // namespace kestrova::fuzz
