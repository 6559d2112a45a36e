// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/settings_store.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>

namespace kestrova {
namespace {

QString KeyPath(const QString& section, const QString& key) {
    return section + '/' + key;
}

}  // namespace

void SettingsStore::SetRegistryKey(const QString& keyWord) {
    keyWord_ = keyWord;
    QCoreApplication::setOrganizationName(keyWord);
}

QString SettingsStore::GetProfileString(const QString& section, const QString& key,
                                        const QString& defaultValue) const {
    QSettings settings(keyWord_, QCoreApplication::applicationName());
    const QVariant value = settings.value(KeyPath(section, key));
    if (!value.isValid() || settings.status() != QSettings::NoError) {
        return defaultValue;
    }
    return value.toString();
}

std::uint32_t SettingsStore::GetProfileInt(const QString& section, const QString& key,
                                           std::int32_t defaultValue) const {
    QSettings settings(keyWord_, QCoreApplication::applicationName());
    const QVariant value = settings.value(KeyPath(section, key));
    bool ok = false;
    const qlonglong stored = value.toLongLong(&ok);
    if (!value.isValid() || !ok) {
        return static_cast<std::uint32_t>(defaultValue);
    }
    return static_cast<std::uint32_t>(stored);
}

bool SettingsStore::WriteProfileString(const QString& section, const QString& key,
                                       const QString& value) {
    QSettings settings(keyWord_, QCoreApplication::applicationName());
    settings.setValue(KeyPath(section, key), value);
    settings.sync();
    return settings.status() == QSettings::NoError;
}

bool SettingsStore::WriteProfileInt(const QString& section, const QString& key,
                                    std::int32_t value) {
    QSettings settings(keyWord_, QCoreApplication::applicationName());
    // Stored as the unsigned 32 bits, as a registry number holds them.
    settings.setValue(KeyPath(section, key),
                      static_cast<qlonglong>(static_cast<std::uint32_t>(value)));
    settings.sync();
    return settings.status() == QSettings::NoError;
}

SettingsStore& Settings() {
    static SettingsStore store;
    return store;
}

QString ApplicationNameFromExecutable(const QString& executablePath) {
    return QFileInfo(executablePath).completeBaseName();
}

}  // namespace kestrova
