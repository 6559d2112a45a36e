// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/settings_store.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>

namespace kestrova {
namespace {

// Opened for each look, so that a change by another instance or a test is always seen.
QSettings OpenSettings() {
    return QSettings(QString::fromLatin1(kSettingsOrganisation),
                     QCoreApplication::applicationName());
}

QString KeyPath(const QString& group, const QString& key) {
    // The slash is the separator QSettings uses for groups: "window" and "width" become
    // "window/width", the key width in the section window.
    return group + '/' + key;
}

bool Store(const QString& group, const QString& key, const QVariant& value) {
    QSettings settings = OpenSettings();
    settings.setValue(KeyPath(group, key), value);
    // setValue only changes the copy in memory; sync writes it out now, so that the status read
    // next covers this write too.
    settings.sync();
    return settings.status() == QSettings::NoError;
}

}  // namespace

QString SettingsStore::Text(const QString& group, const QString& key,
                            const QString& fallback) const {
    const QSettings settings = OpenSettings();
    const QVariant value = settings.value(KeyPath(group, key));
    // An absent key gives an invalid value, while a stored empty text is valid and is returned
    // instead of the fallback.
    if (!value.isValid() || settings.status() != QSettings::NoError) {
        return fallback;
    }
    return value.toString();
}

std::optional<std::uint32_t> SettingsStore::Number32(const QString& group,
                                                     const QString& key) const {
    const QVariant value = OpenSettings().value(KeyPath(group, key));
    bool isNumber = false;
    // The settings file holds text, so "42" is parsed here; text such as "abc" clears isNumber.
    const qlonglong stored = value.toLongLong(&isNumber);
    if (!value.isValid() || !isNumber) {
        return std::nullopt;
    }
    // Keeps the low 32 bits: a stored -1 comes back as 4294967295.
    return static_cast<std::uint32_t>(stored);
}

bool SettingsStore::SetText(const QString& group, const QString& key, const QString& value) {
    return Store(group, key, value);
}

bool SettingsStore::SetNumber32(const QString& group, const QString& key, std::uint32_t value) {
    // Written as a plain non-negative number, as it has always been stored.
    return Store(group, key, static_cast<qlonglong>(value));
}

SettingsStore& Settings() {
    static SettingsStore store;
    return store;
}

QString ApplicationNameFromExecutable(const QString& executablePath) {
    // Only the last extension goes: "/opt/player.beta.bin" gives "player.beta".
    return QFileInfo(executablePath).completeBaseName();
}

}  // namespace kestrova
