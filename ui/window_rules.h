// SPDX-License-Identifier: GPL-2.0-or-later
// The main window's arithmetic and text rules, free of widgets.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <string>

#include "convert/media_time.h"

namespace kestrova {

// The short name shown for a media path: the whole of a URL whose scheme has three or four
// letters; the drive and a backslash for a DVD title (any path with ".ifo" in it, whatever the
// letter case); otherwise the last part of the path, '/' and '\\' both separating folders.
// Nothing for an empty path.
std::optional<std::string> DisplayNameOf(const std::string& path);

// The duration of the media file at `path`, as its probe finds it; nothing when the file cannot
// be opened or has no duration.
std::optional<MediaTime> MediaDuration(const std::string& path);

// True when `path` is a file that can be opened for reading: only such a file is offered for
// replacing. A folder or a device opens for reading too, and must never be offered for deletion.
bool IsReadableFile(const std::string& path);

// "name   HH:MM:SS / HH:MM:SS": the shown name, three blanks, the position and the duration.
QString PositionText(const std::string& name, std::int32_t positionSec, std::int32_t durationSec);

// The slider position of `current` within `stop` (both non-zero stop), 600 steps, truncated
// toward zero; not clamped to the slider's range.
int SliderPositionOf(MediaTime current, MediaTime stop);

// The seek target of slider position `pos` for a stop position `stop`, truncated toward zero.
MediaTime SeekTargetOf(MediaTime stop, int pos);

// The chosen output path with the extension ".wav": a file name with a '.' is cut at its last
// '.', then ".wav" is appended.
QString WithWavExtension(const QString& chosen);

// The folder that the output dialog opens in for the output path `output`: everything before
// its last '/', "/" for a file at the root, "." (the current folder) when it has no folder.
QString OutputDialogFolder(const QString& output);

}  // namespace kestrova
