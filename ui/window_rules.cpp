// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/window_rules.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <array>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <system_error>

#include "convert/media_endings.h"
#include "convert/probe.h"

namespace kestrova {
namespace {

// Turns paths, times, file sizes, drops and job results into the texts and numbers that the main
// window shows, and reads some of them back. The functions share no state: each works from its
// arguments, and a few also look at the file system. PlanDrop asks UnopenableReason about each
// path and DropReport words the resulting plan. ReadWavFacts supplies the numbers that
// FinishedText passes on to LengthText and SizeText. GeometryText and ParseGeometryText must agree
// on one text format, and FittingPlace then judges whether a place can be used again.
bool ContainsIfo(const std::string& path) {
    static constexpr char kIfo[] = ".ifo";
    if (path.size() < 4) {
        return false;
    }
    for (std::size_t i = 0; i + 4 <= path.size(); ++i) {
        bool same = true;
        for (std::size_t k = 0; k < 4 && same; ++k) {
            same = std::tolower(static_cast<unsigned char>(path[i + k])) == kIfo[k];
        }
        if (same) {
            return true;
        }
    }
    return false;
}

// Builds the number lowest byte first, whatever the byte order of the machine: the bytes 44 AC 00
// 00 (hex) give 0xAC44, which is 44100. Each byte is widened to unsigned before its shift, because
// a top byte of 0x80 or more shifted by 24 would not fit a signed int.
std::uint32_t Little32(const unsigned char* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

}  // namespace

std::optional<std::string> DisplayNameOf(const std::string& path) {
    if (path.empty()) {
        return std::nullopt;
    }
    // A URL with a three- or four-letter scheme is shown whole.
    if ((path.size() > 3 && path[3] == ':') || (path.size() > 4 && path[4] == ':')) {
        return path;
    }
    // The cast to unsigned char is needed because std::isalpha is undefined for negative values,
    // which a plain char holding a non-ASCII byte can have.
    const bool hasDrive =
        path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]));
    const std::string drive = hasDrive ? path.substr(0, 2) : std::string();
    // This test comes before the cut at the last separator, since a DVD title shows no file name
    // at all: "D:\VIDEO_TS\VTS_01_0.IFO" becomes "D:\".
    if (ContainsIfo(path)) {
        // A DVD title: its drive.
        return drive + "\\";
    }
    const std::size_t lastSeparator = path.find_last_of("/\\");
    // Without a separator the name starts right after the drive, so "C:song.mp3" gives "song.mp3".
    // A path that ends in a separator gives an empty name: substr accepts a start equal to the
    // length.
    const std::size_t nameStart =
        lastSeparator == std::string::npos ? drive.size() : lastSeparator + 1;
    return path.substr(nameStart);
}

QString PositionText(const std::string& name, std::int32_t positionSec, std::int32_t durationSec) {
    return QString::fromStdString(name) + QStringLiteral("   ") +
           QString::fromStdString(ClockText(positionSec)) + QStringLiteral(" / ") +
           QString::fromStdString(ClockText(durationSec));
}

// The division is done in double, so that the fraction survives until the truncation: 1 of 7 is
// 85.71 steps and gives 85.
int SliderPositionOf(MediaTime current, MediaTime stop) {
    const double position =
        std::trunc(static_cast<double>(current) / static_cast<double>(stop) * 600.0);
    // A position far beyond the stop (a stale reading) still has to fit an int; the slider
    // clamps it to its range anyway.
    constexpr double kLowest = std::numeric_limits<int>::min();
    constexpr double kHighest = std::numeric_limits<int>::max();
    // Written as a negated comparison so that NaN, for which every ordering test is false, ends
    // here as well. Both limits are checked before the cast because converting a double outside
    // the range of int is undefined.
    if (!(position > kLowest)) {
        return std::numeric_limits<int>::min();
    }
    if (position >= kHighest) {
        return std::numeric_limits<int>::max();
    }
    return static_cast<int>(position);
}

// The inverse of SliderPositionOf, up to the truncation in both: a stop of 6000000 and position
// 150 give 1500000. The product is formed in double, so a long stop times the position cannot
// overflow an integer. `pos` is not limited here; a value above 600 gives a target beyond the
// stop.
MediaTime SeekTargetOf(MediaTime stop, int pos) {
    constexpr double kOneStep = 1.0 / 600.0;  // 0.0016666666666666668
    return static_cast<MediaTime>(static_cast<double>(stop) * pos * kOneStep);
}

QString WithWavExtension(const QString& chosen) {
    // With no '/' lastIndexOf gives -1, so the name starts at 0.
    const qsizetype nameStart = chosen.lastIndexOf('/') + 1;
    const qsizetype lastDot = chosen.lastIndexOf('.');
    QString path = chosen;
    // Only a dot inside the file name counts. In "/music/v1.2/song" the last dot is at 9 and the
    // name starts at 12, so nothing is cut and the result is "/music/v1.2/song.wav". With no dot
    // at all, -1 is below any name start.
    if (lastDot >= nameStart) {
        path.truncate(lastDot);
    }
    return path + QStringLiteral(".wav");
}

QString OutputDialogFolder(const QString& output) {
    const qsizetype lastSlash = output.lastIndexOf('/');
    if (lastSlash < 0) {
        return QStringLiteral(".");
    }
    // A file at the root needs its own case, because the text before a slash at index 0 is empty
    // and would not name the root.
    if (lastSlash == 0) {
        return QStringLiteral("/");
    }
    return output.left(lastSlash);
}

std::optional<MediaTime> MediaDuration(const std::string& path) {
    return ProbeDuration(path);
}

bool IsReadableFile(const std::string& path) {
    std::error_code error;
    // The overload with an error code reports a missing or unreachable path as false instead of
    // throwing. The kind is checked first and the opening afterwards, which also tests the
    // permission.
    if (!std::filesystem::is_regular_file(path, error)) {
        return false;
    }
    return std::ifstream(path, std::ios::binary).is_open();
}

}  // namespace kestrova

namespace kestrova {

// Checks from the general to the particular: does the path exist, is it a folder, may it be read.
// The folder test has to come before access(), which succeeds for a readable folder.
std::optional<QString> UnopenableReason(const QString& path) {
    const QByteArray local = QFile::encodeName(path);
    struct stat st {};
    if (::stat(local.constData(), &st) != 0) {
        // errno is read straight after the failed call, before another call can change it.
        return QString::fromLocal8Bit(std::strerror(errno));
    }
    if (S_ISDIR(st.st_mode)) {
        return QCoreApplication::translate("kestrova::MainWindow", "it is a folder");
    }
    if (::access(local.constData(), R_OK) != 0) {
        return QString::fromLocal8Bit(std::strerror(errno));
    }
    return std::nullopt;
}

QString NotMediaReason() {
    return QCoreApplication::translate("kestrova::MainWindow",
                                       "it is not a media file that can be read");
}

QString OpenFailureText(const QString& firstLines, const QString& path, const QString& reason) {
    return firstLines + QLatin1Char('\n') + path + QStringLiteral(": ") + reason;
}

// Walks the paths in the order of the drop. For a folder, a.mp3 and b.mp3, a.mp3 is opened, the
// folder is listed with its own reason and b.mp3 with the one-file rule. A second mention of the
// opened file is listed too.
DropPlan PlanDrop(const QStringList& paths) {
    DropPlan plan;
    for (const QString& path : paths) {
        // Asked for every path, even once a file has been chosen, so that a later unreadable one
        // is reported with its real reason.
        const std::optional<QString> reason = UnopenableReason(path);
        if (reason) {
            // An empty `open` can stand for "none chosen yet" because an empty path never gets
            // that far: stat() fails for it.
            plan.notTaken << path + QStringLiteral(": ") + *reason;
        } else if (plan.open.isEmpty()) {
            plan.open = path;
        } else {
            plan.notTaken << path + QStringLiteral(": ") +
                                 QCoreApplication::translate("kestrova::MainWindow",
                                                             "one file is opened at a time");
        }
    }
    return plan;
}

QString DropReport(const DropPlan& plan) {
    if (plan.notTaken.isEmpty()) {
        return {};
    }
    // The heading depends on whether a file was chosen, as a drop can leave paths out and still
    // open one.
    const QString head =
        plan.open.isEmpty()
            ? QCoreApplication::translate("kestrova::MainWindow", "Nothing of the drop was opened.")
            : QCoreApplication::translate("kestrova::MainWindow", "Opened: %1").arg(plan.open);
    return head + QLatin1Char('\n') +
           QCoreApplication::translate("kestrova::MainWindow", "Not opened:") + QLatin1Char('\n') +
           plan.notTaken.join(QLatin1Char('\n'));
}

QString MediaFilesFilter(const QString& title) {
    QStringList patterns;
    for (const std::string_view ending : kMediaEndings) {
        // The ending is a string_view, which need not end in a null character, so its length is
        // passed along.
        patterns << QStringLiteral("*.") +
                        QString::fromLatin1(ending.data(), static_cast<qsizetype>(ending.size()));
    }
    return title + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

QString ProposedOutput(const QString& output, const QString& mediaPath) {
    // completeBaseName drops only what follows the last dot: for "/media/live.set.mp3" and the
    // output "/out/output.wav" the proposal is "/out/live.set.wav".
    const QString name = QFileInfo(mediaPath).completeBaseName() + QStringLiteral(".wav");
    const qsizetype slash = output.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? name : output.left(slash + 1) + name;
}

bool MayProposeOver(const QString& output, bool proposed) {
    // Only the last part of the path is compared, and the letter case matters: "Output.wav" counts
    // as a name of the user's own.
    const QString name = output.mid(output.lastIndexOf(QLatin1Char('/')) + 1);
    return proposed || name == QStringLiteral("output.wav");
}

QString ResolveTypedOutput(const QString& typed, const QString& lastAbsolute) {
    if (typed.isEmpty() || QDir::isAbsolutePath(typed) || !QDir::isAbsolutePath(lastAbsolute)) {
        return typed;
    }
    const QString folder = OutputDialogFolder(lastAbsolute);
    // cleanPath resolves ".." and doubled slashes: "../b.wav" typed after "/home/music/a.wav"
    // gives "/home/b.wav". For a file at the root the joined text starts with "//", which is
    // reduced to one slash.
    return QDir::cleanPath(folder + QLatin1Char('/') + typed);
}

// Walks the chunks until it meets "data", remembering the byte rate from "fmt " on the way. The
// length is the data size divided by that rate: 1764000 bytes at 176400 bytes per second last 10
// seconds. A short read at any point gives nothing.
std::optional<WavFacts> ReadWavFacts(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::array<unsigned char, 12> riff{};
    if (!file.read(reinterpret_cast<char*>(riff.data()), riff.size()) ||
        std::memcmp(riff.data(), "RIFF", 4) != 0 || std::memcmp(riff.data() + 8, "WAVE", 4) != 0) {
        return std::nullopt;
    }
    std::uint32_t byteRate = 0;
    // Chunks follow one another, each with its id and size, padded to an even size.
    for (int chunk = 0; chunk < 64; ++chunk) {
        // At most 64 chunk heads are read, which bounds the work on a file that never reaches its
        // sound.
        std::array<unsigned char, 8> head{};
        if (!file.read(reinterpret_cast<char*>(head.data()), head.size())) {
            return std::nullopt;
        }
        const std::uint32_t size = Little32(head.data() + 4);
        // A "fmt " chunk below 16 bytes is too short to hold the fields read here; it is skipped
        // like any unknown chunk and leaves the rate at 0.
        if (std::memcmp(head.data(), "fmt ", 4) == 0 && size >= 16) {
            std::array<unsigned char, 16> format{};
            if (!file.read(reinterpret_cast<char*>(format.data()), format.size())) {
                return std::nullopt;
            }
            byteRate = Little32(format.data() + 8);
            // 16 bytes of the chunk have been read already, so only the rest and the padding byte
            // are skipped: a size of 18 skips 2, a size of 16 nothing.
            file.seekg(static_cast<std::streamoff>(size - 16 + (size & 1)), std::ios::cur);
        } else if (std::memcmp(head.data(), "data", 4) == 0) {
            // A rate of 0 means that no usable "fmt " came before the sound, or that it named
            // none; the division below would have no meaning.
            if (byteRate == 0) {
                return std::nullopt;
            }
            std::error_code error;
            // This is the size of the whole file with its headers, while `size` counts the sound
            // alone.
            const std::uintmax_t bytes = std::filesystem::file_size(path, error);
            if (error) {
                return std::nullopt;
            }
            return WavFacts{static_cast<double>(size) / byteRate,
                            static_cast<std::uint64_t>(bytes)};
        } else {
            file.seekg(static_cast<std::streamoff>(size + (size & 1)), std::ios::cur);
        }
    }
    return std::nullopt;
}

// Units are decimal, in steps of 1000, and larger ones show more decimals: 980400 gives "980 KB"
// and 12345678 gives "12.3 MB". The decimal sign follows the default locale.
QString SizeText(std::uint64_t bytes) {
    const QLocale locale;
    if (bytes < 1000) {
        // The plural form "%n" takes an int; below 1000 the cast loses nothing.
        const int count = static_cast<int>(bytes);
        return QCoreApplication::translate("kestrova::MainWindow", "%n bytes", "file size", count);
    }
    if (bytes < 1000 * 1000) {
        return QCoreApplication::translate("kestrova::MainWindow", "%1 KB")
            .arg(locale.toString(static_cast<double>(bytes) / 1e3, 'f', 0));
    }
    if (bytes < 1000ull * 1000 * 1000) {
        return QCoreApplication::translate("kestrova::MainWindow", "%1 MB")
            .arg(locale.toString(static_cast<double>(bytes) / 1e6, 'f', 1));
    }
    return QCoreApplication::translate("kestrova::MainWindow", "%1 GB")
        .arg(locale.toString(static_cast<double>(bytes) / 1e9, 'f', 2));
}

QString LengthText(double seconds) {
    // The negated test also turns NaN into 0, so that llround gets a number.
    if (!(seconds >= 0)) {
        seconds = 0;
    }
    // Rounding comes before the choice of form: 9.96 seconds are 100 tenths and appear as "0:10",
    // not as "0:010.0".
    const long long tenths = std::llround(seconds * 10);
    if (tenths < 100) {
        return QStringLiteral("0:0%1.%2").arg(tenths / 10).arg(tenths % 10);
    }
    // The whole seconds are rounded before they are split, so 59.7 becomes "1:00" and the seconds
    // part never shows 60.
    const long long whole = std::llround(seconds);
    const long long hours = whole / 3600;
    const long long minutes = whole % 3600 / 60;
    const long long rest = whole % 60;
    // Minutes are padded to two digits only behind an hour: 125 seconds give "2:05", 3723 give
    // "1:02:03".
    const QString mmss = QStringLiteral("%1:%2")
                             .arg(minutes, hours > 0 ? 2 : 1, 10, QLatin1Char('0'))
                             .arg(rest, 2, 10, QLatin1Char('0'));
    return hours > 0 ? QStringLiteral("%1:").arg(hours) + mmss : mmss;
}

QString FinishedText(const QString& name, const WavFacts& facts, bool stopped) {
    if (stopped) {
        return QCoreApplication::translate("kestrova::MainWindow",
                                           "Stopped: %1 keeps %2 of sound (%3)")
            .arg(name, LengthText(facts.seconds), SizeText(facts.bytes));
    }
    return QCoreApplication::translate("kestrova::MainWindow", "Written: %1, %2 of sound, %3")
        .arg(name, LengthText(facts.seconds), SizeText(facts.bytes));
}

QString JobEndText(const JobResult& result) {
    const QString file = QString::fromStdString(result.file);
    QString text;
    switch (result.end) {
        case JobEnd::kCompleted:
            // Returns before the reason is looked at, so a completed job gives an empty text
            // whatever else the result carries.
            return {};
        case JobEnd::kReachedSizeLimit:
            text = QCoreApplication::translate(
                       "kestrova::MainWindow",
                       "%1 has reached the largest size a WAV file can hold (4 GB). The sound up "
                       "to that point has been saved; the rest was not converted.")
                       .arg(file);
            break;
        case JobEnd::kCannotOpenOutput:
            //: %1 is the output file, which could not be made.
            text = QCoreApplication::translate("kestrova::MainWindow", "Can not open %1").arg(file);
            break;
        case JobEnd::kCannotWriteOutput:
            //: %1 is the output file.
            text =
                QCoreApplication::translate("kestrova::MainWindow", "Can not write %1").arg(file);
            break;
        case JobEnd::kCannotConvert:
            //: %1 is the media file whose sound is converted.
            text =
                QCoreApplication::translate("kestrova::MainWindow", "Can not convert %1").arg(file);
            break;
        case JobEnd::kCannotRead:
            //: %1 is the media file whose sound is converted.
            text = QCoreApplication::translate("kestrova::MainWindow", "Can not read %1").arg(file);
            break;
    }
    // The reason, worded by the decoder, stays as it is; the note on the kept sound is ours.
    QString reason = QString::fromStdString(result.reason);
    if (result.soundKept) {
        //: Said after the reason why a conversion failed, on the same line.
        reason += QCoreApplication::translate("kestrova::MainWindow",
                                              "; the sound converted before it has been saved");
    }
    // The line break is added only with a reason, so the text never ends in an empty line.
    return reason.isEmpty() ? text : text + QLatin1Char('\n') + reason;
}

// The text, such as "100 80 640 480 normal", is what ParseGeometryText takes apart again. Order,
// blanks and the two state words must change in both places together, and the words stay
// untranslated.
QString GeometryText(const SavedGeometry& geometry) {
    const QRect& r = geometry.normal;
    return QStringLiteral("%1 %2 %3 %4 %5")
        .arg(r.x())
        .arg(r.y())
        .arg(r.width())
        .arg(r.height())
        .arg(geometry.maximized ? QStringLiteral("maximized") : QStringLiteral("normal"));
}

std::optional<SavedGeometry> ParseGeometryText(const QString& text) {
    // Empty parts are dropped, so doubled blanks do no harm, but a missing or an extra word
    // rejects the whole text.
    const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() != 5) {
        return std::nullopt;
    }
    std::array<int, 4> numbers{};
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        bool ok = false;
        numbers[i] = parts[static_cast<qsizetype>(i)].toInt(&ok);
        if (!ok) {
            return std::nullopt;
        }
    }
    // Only width and height must be positive. A negative x or y is accepted, as a screen left of
    // or above the main one has such coordinates.
    if (numbers[2] <= 0 || numbers[3] <= 0) {
        return std::nullopt;
    }
    const QString& state = parts[4];
    if (state != QStringLiteral("maximized") && state != QStringLiteral("normal")) {
        return std::nullopt;
    }
    return SavedGeometry{QRect(numbers[0], numbers[1], numbers[2], numbers[3]),
                         state == QStringLiteral("maximized")};
}

std::optional<QRect> FittingPlace(const QRect& saved, const QSize& minimum,
                                  const std::vector<QRect>& screens) {
    // A size equal to the minimum passes.
    if (saved.width() < minimum.width() || saved.height() < minimum.height()) {
        return std::nullopt;
    }
    for (const QRect& screen : screens) {
        // The rectangle must lie within a single screen, edges included. On a screen of 1920 by
        // 1080 at 0,0, a window 640 wide at x 1300 would end at 1940 and is refused, even if a
        // second screen continues there. An empty list gives nothing.
        if (screen.contains(saved)) {
            return saved;
        }
    }
    return std::nullopt;
}

}  // namespace kestrova
