// SPDX-License-Identifier: GPL-2.0-or-later
#include <QString>
#include <optional>
#include <string>

#include "text_input.h"
#include "ui/window_rules.h"

namespace kestrova::fuzz {

// Runs the input, taken as a path, through the window's display name, position text, output name
// and dialog folder functions. The first broken rule comes back as text, and an empty text means
// that all of them held.
std::string RunWindowText(const std::uint8_t* data, std::size_t size) {
    const std::string path(reinterpret_cast<const char*>(data), size);
    const std::optional<std::string> shown = DisplayNameOf(path);
    // Equal means broken, both ways round: an empty path with a name, or a non-empty path without
    // one.
    if (shown.has_value() == path.empty()) {
        return path.empty() ? "display name of an empty path" : "no display name";
    }
    const std::string name = shown.value_or(std::string());
    // The name is the whole path, its end, or a drive and a backslash.
    const bool isEnd = name.size() <= path.size() &&
                       path.compare(path.size() - name.size(), name.size(), name) == 0;
    // A name of up to three characters passes unchecked, which leaves room for a drive such as
    // "C:\".
    if (!path.empty() && !isEnd && name.size() > 3) {
        return "display name '" + name + "' is not part of the path";
    }
    (void)PositionText(name, 0, 0);

    const QString chosen = QString::fromUtf8(path.data(), static_cast<int>(path.size()));
    const QString output = WithWavExtension(chosen);
    if (!output.endsWith(QStringLiteral(".wav"))) {
        return "output path without .wav";
    }
    if (OutputDialogFolder(chosen).isEmpty()) {
        return "empty folder for the output dialog";
    }
    return {};
}

}  // namespace kestrova::fuzz
