// SPDX-License-Identifier: GPL-2.0-or-later
// The main window's arithmetic and text rules, free of widgets.
#pragma once

#include <QRect>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "convert/conversion_job.h"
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

namespace kestrova {

// Why a path cannot be opened as a media file before any decoding is tried: "No such file or
// directory", "it is a folder", "Permission denied" (or the system's words for another error);
// nothing when it is a file that can be read.
std::optional<QString> UnopenableReason(const QString& path);

// The words for a file that was read but is no media file the program can read.
QString NotMediaReason();

// The open failure's text: the first lines as ever, then the file and why on a line of their own.
QString OpenFailureText(const QString& firstLines, const QString& path, const QString& reason);

// What a drop of several paths does: the first file that can be read is opened; every other path
// is named with why it was not taken.
struct DropPlan {
    QString open;          // empty: nothing to open
    QStringList notTaken;  // "path: why"
};
DropPlan PlanDrop(const QStringList& paths);
// The box's text about a drop that left paths out; empty when everything was taken.
QString DropReport(const DropPlan& plan);

// The open dialog's filter of every media file the program reads: "TITLE (*.3g2 *.3gp ...)".
QString MediaFilesFilter(const QString& title);

// ---- the output path

// The proposed output for a media file: its name with ".wav" in the folder of `output`.
QString ProposedOutput(const QString& output, const QString& mediaPath);
// Whether a file's output name may be replaced by a proposal: the default "output.wav", or a
// name the program proposed before.
bool MayProposeOver(const QString& output, bool proposed);
// A typed output path: an absolute one as typed; a relative one within the folder of
// `lastAbsolute` (as typed when that is not absolute either).
QString ResolveTypedOutput(const QString& typed, const QString& lastAbsolute);

// ---- the finished line

// What a WAV file holds: its sound's length and its size.
struct WavFacts {
    double seconds = 0;
    std::uint64_t bytes = 0;
};
// Reads the header of the WAV file at `path`; nothing when it is not one.
std::optional<WavFacts> ReadWavFacts(const std::string& path);
// "12.3 MB", "980 KB", "512 bytes".
QString SizeText(std::uint64_t bytes);
// "1:02:03", "2:05", and "0:04.5" for less than ten seconds; rounded to what it shows.
QString LengthText(double seconds);
// The finished line: "Written: NAME, LENGTH, SIZE", or for a stopped job "Stopped: NAME keeps
// LENGTH (SIZE) of the sound".
QString FinishedText(const QString& name, const WavFacts& facts, bool stopped);
// How a conversion that did not complete ended, in the window's words: the first line names the
// file, the next tells why (the reason itself comes from the decoder and is not translated).
// Empty for a completed job.
QString JobEndText(const JobResult& result);

// ---- the window's geometry

struct SavedGeometry {
    QRect normal;  // the window's place and size when not maximised
    bool maximized = false;
};
QString GeometryText(const SavedGeometry& geometry);
std::optional<SavedGeometry> ParseGeometryText(const QString& text);
// The saved normal place when it still fits one of `screens` (their available areas) wholly and
// is no smaller than `minimum`; nothing otherwise.
std::optional<QRect> FittingPlace(const QRect& saved, const QSize& minimum,
                                  const std::vector<QRect>& screens);

}  // namespace kestrova
