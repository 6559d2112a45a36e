// SPDX-License-Identifier: GPL-2.0-or-later
// The per-user settings: organisation "Quarrymoss", application = the executable's base name,
// the section as the group and the key as the key.
#pragma once

#include <QString>
#include <cstdint>

namespace kestrova {

class SettingsStore {
  public:
    // Names the store; called once at start-up before any setting is read or written.
    void SetRegistryKey(const QString& keyWord);

    // A stored value as stored (an empty string too); `defaultValue` when nothing is stored.
    QString GetProfileString(const QString& section, const QString& key,
                             const QString& defaultValue) const;
    // The stored 32 bits as an unsigned number; `defaultValue` when nothing is stored.
    std::uint32_t GetProfileInt(const QString& section, const QString& key,
                                std::int32_t defaultValue) const;
    bool WriteProfileString(const QString& section, const QString& key, const QString& value);
    bool WriteProfileInt(const QString& section, const QString& key, std::int32_t value);

  private:
    QString keyWord_ = QStringLiteral("Quarrymoss");
};

// The application's one store.
SettingsStore& Settings();

// The executable's file name without its extension: the application's name.
QString ApplicationNameFromExecutable(const QString& executablePath);

}  // namespace kestrova
