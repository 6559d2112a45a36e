// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/default_output.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace kestrova {
namespace {

// The slash is added only where it is missing: "/" gives "/output.wav" and "/m" gives
// "/m/output.wav".
QString InFolder(const QString& folder) {
    return folder.endsWith('/') ? folder + QStringLiteral("output.wav")
                                : folder + QStringLiteral("/output.wav");
}

}  // namespace

DefaultOutput ChooseDefaultOutput(const QString& musicFolder, const QString& homeFolder) {
    if (musicFolder.isEmpty()) {
        return {InFolder(homeFolder), true};
    }
    return {InFolder(musicFolder), false};
}

QString ExistingMusicFolder() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    // Qt can name a music folder that does not exist, so a path that is no folder counts as none,
    // and ChooseDefaultOutput then takes the home folder.
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        return {};
    }
    return folder;
}

}  // namespace kestrova
