// SPDX-License-Identifier: GPL-2.0-or-later
#include "batch/shown_text.h"

#include <cstdio>

namespace kestrova {

std::string Shown(std::string_view text) {
    std::string shown;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n') {
            shown += "\\n";
        } else if (c == '\t') {
            shown += "\\t";
        } else if (byte < 0x20 || byte == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", byte);
            shown += escape;
        } else {
            shown += c;
        }
    }
    return shown;
}

std::string QuotedName(std::string_view text) {
    // Appended piece by piece: GCC 12's -O3 sees a false overlap in "'" + std::string.
    std::string quoted(1, '\'');
    quoted += Shown(text);
    quoted += '\'';
    return quoted;
}

}  // namespace kestrova
