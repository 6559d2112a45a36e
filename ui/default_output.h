// SPDX-License-Identifier: GPL-2.0-or-later
// Where the converted sound goes when the user has never chosen: "output.wav" in the user's
// music folder, or in the home folder when there is no music folder.
#pragma once

#include <QString>
#include <QtGlobal>

namespace kestrova {

// Translated where it is shown (MainWindow's context).
inline constexpr char kNoMusicFolderText[] =
    QT_TRANSLATE_NOOP("kestrova::MainWindow", "Can not get My Music directory!");

struct DefaultOutput {
    QString path;
    bool musicFolderMissing = false;  // the user is told so
};

// The rule, for a music folder (empty when there is none) and the home folder.
DefaultOutput ChooseDefaultOutput(const QString& musicFolder, const QString& homeFolder);

// The user's music folder when it exists, else the empty string.
QString ExistingMusicFolder();

}  // namespace kestrova
