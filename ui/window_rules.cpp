// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/window_rules.h"

#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <system_error>

#include "convert/probe.h"

namespace kestrova {
namespace {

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

}  // namespace

std::optional<std::string> DisplayNameOf(const std::string& path) {
    if (path.empty()) {
        return std::nullopt;
    }
    // A URL with a three- or four-letter scheme is shown whole.
    if ((path.size() > 3 && path[3] == ':') || (path.size() > 4 && path[4] == ':')) {
        return path;
    }
    const bool hasDrive =
        path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]));
    const std::string drive = hasDrive ? path.substr(0, 2) : std::string();
    if (ContainsIfo(path)) {
        // A DVD title: its drive.
        return drive + "\\";
    }
    const std::size_t lastSeparator = path.find_last_of("/\\");
    const std::size_t nameStart =
        lastSeparator == std::string::npos ? drive.size() : lastSeparator + 1;
    return path.substr(nameStart);
}

QString PositionText(const std::string& name, std::int32_t positionSec, std::int32_t durationSec) {
    return QString::fromStdString(name) + QStringLiteral("   ") +
           QString::fromStdString(ClockText(positionSec)) + QStringLiteral(" / ") +
           QString::fromStdString(ClockText(durationSec));
}

int SliderPositionOf(MediaTime current, MediaTime stop) {
    const double position =
        std::trunc(static_cast<double>(current) / static_cast<double>(stop) * 600.0);
    // A position far beyond the stop (a stale reading) still has to fit an int; the slider
    // clamps it to its range anyway.
    constexpr double kLowest = std::numeric_limits<int>::min();
    constexpr double kHighest = std::numeric_limits<int>::max();
    if (!(position > kLowest)) {
        return std::numeric_limits<int>::min();
    }
    if (position >= kHighest) {
        return std::numeric_limits<int>::max();
    }
    return static_cast<int>(position);
}

MediaTime SeekTargetOf(MediaTime stop, int pos) {
    constexpr double kOneStep = 1.0 / 600.0;  // 0.0016666666666666668
    return static_cast<MediaTime>(static_cast<double>(stop) * pos * kOneStep);
}

QString WithWavExtension(const QString& chosen) {
    const qsizetype nameStart = chosen.lastIndexOf('/') + 1;
    const qsizetype lastDot = chosen.lastIndexOf('.');
    QString path = chosen;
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
    if (lastSlash == 0) {
        return QStringLiteral("/");
    }
    return output.left(lastSlash);
}

std::optional<MediaTime> MediaDuration(const std::string& path) {
    MediaTime duration = 0;
    if (!ProbeDuration(path, duration)) {
        return std::nullopt;
    }
    return duration;
}

bool IsReadableFile(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return false;
    }
    return std::ifstream(path, std::ios::binary).is_open();
}

}  // namespace kestrova
