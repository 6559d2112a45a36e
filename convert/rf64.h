// SPDX-License-Identifier: GPL-2.0-or-later
// RF64 (EBU Tech 3306): the WAV file of more than 4 GiB. It starts "RF64" instead of "RIFF"; a
// `ds64` chunk right after "WAVE" holds the 64-bit RIFF size, data size and sample count, and
// the 32-bit sizes read 0xFFFFFFFF. A file whose sound may outgrow 4 GiB is written with a JUNK
// chunk of the size of `ds64` in that place, which becomes `ds64` in place if needed.
#pragma once

#include <cstdint>

#include "convert/wav_header.h"

namespace kestrova {

// From this probed size of the sound on, the header keeps room for `ds64` (well before the
// 4 GiB a RIFF size can state, so that a file longer than it claims still gets its room).
inline constexpr std::uint64_t kDs64RoomThreshold = 3584ull << 20;  // 3.5 GiB
// The most data an RF64 file is given: far beyond any disk, far from 64-bit overflow.
inline constexpr std::uint64_t kMaxRf64DataSize = 1ull << 62;

// Whether data of `dataSize` bytes and `trailerSize` bytes of chunks after it (with the pad
// byte) are more than a RIFF header of `format` can state.
bool NeedsRf64(const WaveFormat& format, std::uint64_t dataSize, std::uint64_t trailerSize);

// Turns a header written with room for `ds64` (format.ds64Room) into the RF64 header of the
// data and the trailer: "RF64", ds64, the 32-bit sizes 0xFFFFFFFF, the format, a float format's
// sample count 0xFFFFFFFF. Stops at the first write that is not whole.
CompletionResult CompleteRf64Header(ByteSink& sink, std::uint64_t dataSize,
                                    const WaveFormat& format, std::uint64_t trailerSize);

// Moves the `bytes` bytes at offset `from` of the open file `fd` forward by `by` bytes, from the
// end backwards so that nothing is overwritten before it is moved. False on a failure, with
// errno set.
bool MoveForward(int fd, std::uint64_t from, std::uint64_t bytes, std::uint64_t by);

}  // namespace kestrova
