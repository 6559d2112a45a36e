// SPDX-License-Identifier: GPL-2.0-or-later
// Names and texts as a message line shows them.
#pragma once

#include <string>
#include <string_view>

namespace kestrova {

// Text as a one-line message shows it: line breaks and other control characters as escapes, so
// that a name cannot split or forge a message line and the terminal shows what was typed.
std::string Shown(std::string_view text);

// A name as a message line quotes it: Shown between single quotes ('a.wma').
std::string QuotedName(std::string_view text);

}  // namespace kestrova
