// SPDX-License-Identifier: GPL-2.0-or-later
// The per-user settings: a QSettings of the organisation "Quarrymoss" and the application's
// name (the executable's base name), a group and a key for each value. On Linux that is the
// file ~/.config/Quarrymoss/<application>.conf.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace kestrova {

// The organisation that names the settings' folder.
inline constexpr char kSettingsOrganisation[] = "Quarrymoss";

class SettingsStore {
  public:
    // A stored text as stored (an empty text too); `fallback` when nothing is stored or the
    // settings cannot be read.
    QString Text(const QString& group, const QString& key, const QString& fallback) const;
    // A stored 32-bit number (as unsigned); nothing when none is stored or it is not a number.
    std::optional<std::uint32_t> Number32(const QString& group, const QString& key) const;
    // Store a value; false when the settings could not be written.
    bool SetText(const QString& group, const QString& key, const QString& value);
    bool SetNumber32(const QString& group, const QString& key, std::uint32_t value);
};

// The application's store.
SettingsStore& Settings();

// The executable's file name without its extension: the application's name.
QString ApplicationNameFromExecutable(const QString& executablePath);

}  // namespace kestrova
