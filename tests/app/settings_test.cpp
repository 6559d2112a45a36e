// SPDX-License-Identifier: GPL-2.0-or-later
// The settings store, the application's name and the default output path, with the settings and
// the home folder in folders of the test's own.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <filesystem>
#include <ostream>

#include "app/application.h"
#include "platform/settings_store.h"
#include "support/fixtures.h"
#include "ui/default_output.h"

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace kestrova {
namespace {

class SettingsTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        folder_ = test::MakeTempFolder("app-settings");
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(folder_));
        Settings().SetRegistryKey(QStringLiteral("Quarrymoss"));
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
    EXPECT_EQ(Settings().GetProfileString("Option", "output_cut_file", "/home/ann/Music/a.wav"),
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
        EXPECT_TRUE(Settings().WriteProfileString("Option", "output_cut_file", value));
        EXPECT_EQ(Settings().GetProfileString("Option", "output_cut_file", "default"), value);
    }
    // Other sections and keys are apart.
    EXPECT_EQ(Settings().GetProfileString("Setup", "output_cut_file", "default"), "default");
    EXPECT_EQ(Settings().GetProfileString("Option", "other", "default"), "default");
}

TEST_F(SettingsTest, NumbersAreStoredAsTheir32BitsAndReadUnsigned) {
    EXPECT_EQ(Settings().GetProfileInt("Setup", "t_first_update", -2), 0xFFFFFFFEu);
    EXPECT_TRUE(Settings().WriteProfileInt("Setup", "t_first_update", -1));
    EXPECT_EQ(Settings().GetProfileInt("Setup", "t_first_update", 5), 0xFFFFFFFFu);
    EXPECT_TRUE(Settings().WriteProfileInt("Setup", "t_first_update", 1700000000));
    EXPECT_EQ(Settings().GetProfileInt("Setup", "t_first_update", 5), 1700000000u);
}

TEST_F(SettingsTest, RenamingTheExecutableMovesTheSettings) {
    Settings().WriteProfileString("Option", "output_cut_file", "/stored/under/kestrova.wav");
    // The program started under another name looks elsewhere and finds the defaults.
    QCoreApplication::setApplicationName(
        ApplicationNameFromExecutable(QStringLiteral("/opt/tools/wmaconv")));
    EXPECT_EQ(Settings().GetProfileString("Option", "output_cut_file", "default"), "default");
    Settings().WriteProfileString("Option", "output_cut_file", "/stored/under/wmaconv.wav");
    // Back under the first name, its own value is still there.
    QCoreApplication::setApplicationName(
        ApplicationNameFromExecutable(QStringLiteral("/usr/bin/kestrova")));
    EXPECT_EQ(Settings().GetProfileString("Option", "output_cut_file", "default"),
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
    NameApplicationAfterExecutable();
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("settings_test"));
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
