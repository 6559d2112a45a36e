// SPDX-License-Identifier: GPL-2.0-or-later
// The settings store, the application's name and the default output path, with the settings and
// the home folder in folders of the test's own.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>

#include "app/application.h"
#include "platform/settings_store.h"
#include "support/fixtures.h"
#include "support/qt_support.h"
#include "ui/default_output.h"

namespace kestrova {
namespace {

class SettingsTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        folder_ = test::MakeTempFolder("app-settings");
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(folder_));
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(folder_); }
    void SetUp() override {
        QCoreApplication::setApplicationName(QStringLiteral("kestrova"));
        QSettings("Quarrymoss", "kestrova").clear();
    }
    void TearDown() override { QCoreApplication::setApplicationName(QStringLiteral("kestrova")); }

    static std::string folder_;
};
std::string SettingsTest::folder_;

TEST_F(SettingsTest, AStoredStringIsReadAsStoredAndAMissingOneGivesTheDefault) {
    EXPECT_EQ(Settings().Text("Option", "output_cut_file", "/home/ann/Music/a.wav"),
              "/home/ann/Music/a.wav");
    const QString values[] = {
        "",  // an empty string is a value: not replaced by the default
        "/home/ann/Music/out.wav",
        "/home/ann/My Music, old/out; take 2.wav",
        "@/home/ann/at sign.wav",
        " /leading and trailing blanks ",
        "/home/ann/Musik/Übung \"quoted\" \\ back.wav",
        "relative/out.wav",
    };
    for (const QString& value : values) {
        EXPECT_TRUE(Settings().SetText("Option", "output_cut_file", value));
        EXPECT_EQ(Settings().Text("Option", "output_cut_file", "default"), value);
    }
    // Other sections and keys are apart.
    EXPECT_EQ(Settings().Text("Setup", "output_cut_file", "default"), "default");
    EXPECT_EQ(Settings().Text("Option", "other", "default"), "default");
}

TEST_F(SettingsTest, NumbersAreStoredAsTheir32BitsAndReadUnsigned) {
    EXPECT_EQ(Settings().Number32("Setup", "t_first_update"), std::nullopt);
    for (const std::uint32_t value : {0xFFFFFFFFu, 0x80000000u, 1700000000u, 0u}) {
        EXPECT_TRUE(Settings().SetNumber32("Setup", "t_first_update", value));
        EXPECT_EQ(Settings().Number32("Setup", "t_first_update"), value);
        // As a plain non-negative number, as the settings file has always held it.
        EXPECT_EQ(QSettings("Quarrymoss", "kestrova").value("Setup/t_first_update").toLongLong(),
                  static_cast<qlonglong>(value));
    }
    // A stored value that is not a number counts as none.
    QSettings("Quarrymoss", "kestrova").setValue("Setup/t_first_update", "soon");
    EXPECT_EQ(Settings().Number32("Setup", "t_first_update"), std::nullopt);
}

TEST_F(SettingsTest, RenamingTheExecutableMovesTheSettings) {
    Settings().SetText("Option", "output_cut_file", "/stored/under/kestrova.wav");
    // The program started under another name looks elsewhere and finds the defaults.
    QCoreApplication::setApplicationName(
        ApplicationNameFromExecutable(QStringLiteral("/opt/tools/wmaconv")));
    EXPECT_EQ(Settings().Text("Option", "output_cut_file", "default"), "default");
    Settings().SetText("Option", "output_cut_file", "/stored/under/wmaconv.wav");
    // Back under the first name, its own value is still there.
    QCoreApplication::setApplicationName(
        ApplicationNameFromExecutable(QStringLiteral("/usr/bin/kestrova")));
    EXPECT_EQ(Settings().Text("Option", "output_cut_file", "default"),
              "/stored/under/kestrova.wav");
    // The two live in two files of the organisation's folder.
    EXPECT_TRUE(QFile::exists(QString::fromStdString(folder_) + "/Quarrymoss/kestrova.conf"));
    EXPECT_TRUE(QFile::exists(QString::fromStdString(folder_) + "/Quarrymoss/wmaconv.conf"));
}

TEST(ApplicationNameTest, IsTheExecutablesNameWithoutItsExtension) {
    const std::pair<QString, QString> cases[] = {
        {"/usr/bin/kestrova", "kestrova"},
        {"/opt/k/kestrova.bin", "kestrova"},
        {"/opt/k/kestrova.v2.run", "kestrova.v2"},
        {"kestrova", "kestrova"},
        {"/home/ann/bin/My Converter", "My Converter"},
    };
    for (const auto& [path, name] : cases) {
        EXPECT_EQ(ApplicationNameFromExecutable(path), name);
    }
}

TEST(ApplicationNameTest, TheRunningProgramIsNamedAfterItsExecutable) {
    NameApplication();
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("settings_test"));
    EXPECT_EQ(QCoreApplication::organizationName(), QStringLiteral("Quarrymoss"));
    QCoreApplication::setApplicationName(QStringLiteral("kestrova"));
}

TEST(DefaultOutputTest, MusicFolderOrHomeFolder) {
    struct Case {
        QString music;
        QString home;
        QString path;
        bool missing;
    };
    const Case cases[] = {
        {"/home/ann/Music", "/home/ann", "/home/ann/Music/output.wav", false},
        {"/home/ann/Music/", "/home/ann", "/home/ann/Music/output.wav", false},
        {"", "/home/ann", "/home/ann/output.wav", true},
        {"", "/", "/output.wav", true},
    };
    for (const auto& c : cases) {
        const DefaultOutput chosen = ChooseDefaultOutput(c.music, c.home);
        EXPECT_EQ(chosen.path, c.path);
        EXPECT_EQ(chosen.musicFolderMissing, c.missing);
    }
}

// The user's music folder as the desktop names it, and only when it is there.
TEST(DefaultOutputTest, TheMusicFolderCountsOnlyWhenItExists) {
    const QString home = QString::fromStdString(test::MakeTempFolder("app-home"));
    const QByteArray savedHome = qgetenv("HOME");
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_CONFIG_HOME", (home + "/.config").toUtf8());

    EXPECT_EQ(ExistingMusicFolder(), QString());
    QDir(home).mkpath("Music");
    EXPECT_EQ(ExistingMusicFolder(), home + "/Music");

    // A folder of another name, named in the desktop's user folders.
    QDir(home).mkpath(".config");
    QDir(home).mkpath("Tunes");
    QFile dirs(home + "/.config/user-dirs.dirs");
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    dirs.write("XDG_MUSIC_DIR=\"$HOME/Tunes\"\n");
    dirs.close();
    EXPECT_EQ(ExistingMusicFolder(), home + "/Tunes");

    qputenv("HOME", savedHome);
    qputenv("XDG_CONFIG_HOME", savedConfig);
    std::filesystem::remove_all(home.toStdString());
}

}  // namespace
}  // namespace kestrova
