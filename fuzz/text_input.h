// SPDX-License-Identifier: GPL-2.0-or-later
// One fuzz input through the pure functions that read text from outside: the command line's
// times and arguments, and, where the window's rules are built, display names and output paths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kestrova::fuzz {

// The command line's parsing: the input as a time text and as arguments split at zero bytes.
// Returns what broke a rule, or an empty text.
std::string RunCommandLineText(const std::uint8_t* data, std::size_t size);

// The window's text rules on the input as a path. Returns what broke a rule, or an empty text.
std::string RunWindowText(const std::uint8_t* data, std::size_t size);

}  // namespace kestrova::fuzz
