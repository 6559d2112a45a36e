// SPDX-License-Identifier: GPL-2.0-or-later
// `cmake --install` of this build into a prefix whose path has a space: the programs, the help
// where the installed program looks for it, the desktop entry and the metainfo that the
// desktop's own validators accept, and the icon in every size of the hicolor theme.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <filesystem>
#include <string>

#include "support/fixtures.h"
#include "web/web_actions.h"

namespace fs = std::filesystem;

namespace {

// Installs the build once for the suite and lets each test examine the resulting tree. The suite's
// set-up records the prefix, exit status and output in static members, and the per-test set-up
// stops a test with that output if the install failed. The desktop entry and the metainfo go
// through external validators first and are then read as text, to compare them with the
// application id, the addresses from the program's own code and the installed files. Icons are
// judged by the size in their PNG header, not by their folder's name.
const QString kAppId = kestrova::ApplicationId();

QString ReadText(const QString& path) {
    QFile file(path);
    // A file that cannot be opened reads as empty; the MIME lookup below uses this to notice that
    // the database is absent.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool HasTool(const std::string& name) {
    // The name goes into the shell command unquoted, so it must be a plain word.
    return kestrova::test::RunCommand("command -v " + name + " >/dev/null 2>&1") == 0;
}

// The value of `key` in the [Desktop Entry] group.
QString DesktopValue(const QString& desktop, const QString& key) {
    // The multiline option lets ^ and $ match at each line, and the escaping keeps brackets in a
    // key such as "Name[de]" literal. The first matching line counts; a missing key gives an empty
    // string.
    const QRegularExpression line("^" + QRegularExpression::escape(key) + "=(.*)$",
                                  QRegularExpression::MultilineOption);
    return line.match(desktop).captured(1).trimmed();
}

std::pair<std::uint32_t, std::uint32_t> PngSize(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {0, 0};
    }
    const QByteArray head = file.read(24);
    // A short read or another signature gives 0 x 0, which no expected icon size equals. Past this
    // test, the width at bytes 16 to 19 and the height at 20 to 23 are sure to be there.
    if (head.size() < 24 || !head.startsWith("\x89PNG\r\n\x1a\n")) {
        return {0, 0};
    }
    auto big32 = [&](int at) {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            // The cast stops a byte from 0x80 up from being sign-extended. The bytes 00 00 01 00
            // give 256.
            value = value << 8 | static_cast<std::uint8_t>(head[at + i]);
        }
        return value;
    };
    return {big32(16), big32(20)};
}

// The state is static because the suite's set-up is a static function that runs once before the
// tests. They all share one installed tree, so a test must not change it.
class InstallLayoutTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        root_ = kestrova::test::MakeTempFolder("install");
        prefix_ = QString::fromStdString(root_) + "/My Prefix";
        std::string output;
        // Each path is quoted, or the shell would split "My Prefix" into two arguments. Sending
        // stderr to stdout puts the installer's error messages into the output that SetUp prints.
        status_ = kestrova::test::RunCommand(
            kestrova::test::ShellQuote(KESTROVA_CMAKE_COMMAND) + " --install " +
                kestrova::test::ShellQuote(KESTROVA_BUILD_DIR) + " --prefix " +
                kestrova::test::ShellQuote(prefix_.toStdString()) + " 2>&1",
            &output);
        output_ = output;
    }
    static void TearDownTestSuite() { fs::remove_all(root_); }

    // A fatal failure in SetUp keeps the test's body from running, so no test examines a partial
    // install.
    void SetUp() override { ASSERT_EQ(status_, 0) << "cmake --install failed:\n" << output_; }

    static QString Installed(const QString& relative) { return prefix_ + "/" + relative; }

    static inline std::string root_;
    static inline QString prefix_;
    // Starts as a failure, so that only an install that really returned 0 lets the tests run.
    static inline int status_ = -1;
    static inline std::string output_;
};

TEST_F(InstallLayoutTest, InstallsBothProgramsAndTheHelpWhereTheProgramFindsIt) {
    for (const QString program : {"bin/kestrova", "bin/kestrova-convert"}) {
        const QFileInfo info(Installed(program));
        EXPECT_TRUE(info.isFile() && info.isExecutable()) << program.toStdString();
    }
    // Every page of the source tree's help is installed.
    const QDir source(KESTROVA_HELP_SOURCE_DIR);
    const QString help = Installed("share/kestrova/help/");
    // entryList does not descend into subfolders, hence the separate loop for the images.
    for (const QString& name : source.entryList(QDir::Files)) {
        EXPECT_TRUE(QFileInfo(help + name).isFile()) << name.toStdString();
    }
    for (const QString& name : QDir(source.filePath("images")).entryList(QDir::Files)) {
        EXPECT_TRUE(QFileInfo(help + "images/" + name).isFile()) << name.toStdString();
    }
    for (const QString file :
         {"share/man/man1/kestrova.1.gz", "share/man/man1/kestrova-convert.1.gz",
          "share/doc/kestrova/copyright"}) {
        EXPECT_TRUE(QFileInfo(Installed(file)).isFile()) << file.toStdString();
    }
    // The installed program, wherever its prefix, finds the installed help.
    EXPECT_EQ(kestrova::HelpIntroductionPath(Installed("bin/kestrova")),
              QDir::cleanPath(help + kestrova::kHelpIntroductionPage));
}

TEST_F(InstallLayoutTest, InstallsTheTranslationsWhereTheProgramLooksFirst) {
    // The place app/translations.h names for an installed program: share/kestrova/translations.
    for (const QString name : {"kestrova_de.qm", "kestrova_fr.qm"}) {
        const QFileInfo info(Installed("share/kestrova/translations/" + name));
        EXPECT_TRUE(info.isFile() && info.size() > 0) << name.toStdString();
    }
}

TEST_F(InstallLayoutTest, DesktopEntryIsValidAndNamesWhatIsInstalled) {
    const QString path = Installed("share/applications/" + kAppId + ".desktop");
    ASSERT_TRUE(QFileInfo(path).isFile());
    // A missing validator fails the test, whereas the missing MIME database further down only
    // skips the rest.
    ASSERT_TRUE(HasTool("desktop-file-validate")) << "install the package desktop-file-utils";
    std::string report;
    EXPECT_EQ(
        kestrova::test::RunCommand(
            "desktop-file-validate " + kestrova::test::ShellQuote(path.toStdString()) + " 2>&1",
            &report),
        0)
        << report;
    // The validator can exit with 0 and still print warnings or hints; this makes those fail the
    // test too.
    EXPECT_EQ(report, "");

    const QString desktop = ReadText(path);
    // Only the first word is the program: "kestrova %F" gives "kestrova".
    const QString exec = DesktopValue(desktop, "Exec").section(' ', 0, 0);
    EXPECT_TRUE(QFileInfo(Installed("bin/" + exec)).isExecutable()) << exec.toStdString();
    EXPECT_EQ(DesktopValue(desktop, "Icon"), kAppId);

    // Such lists usually end in a semicolon, which would otherwise add an empty type:
    // "audio/mpeg;video/mp4;" has to give two entries.
    const QStringList types = DesktopValue(desktop, "MimeType").split(';', Qt::SkipEmptyParts);
    // Among them the types of every ending kestrova-convert takes (res/linux/media-types.txt).
    for (const QString wanted :
         {"audio/x-ms-wma", "video/x-ms-wmv", "application/vnd.ms-asf", "video/x-ms-asf",
          "audio/mpeg", "video/mp4", "video/3gpp2", "audio/x-aifc", "audio/AMR", "audio/basic",
          "audio/vnd.dts", "video/dv", "audio/x-m4b", "audio/x-musepack", "audio/vnd.rn-realaudio",
          "application/vnd.rn-realmedia", "audio/x-speex", "audio/x-tta", "audio/x-voc"}) {
        EXPECT_TRUE(types.contains(wanted)) << wanted.toStdString();
    }
    // Each type is one that the shared MIME database knows (as a type or as an alias).
    const QString database = ReadText("/usr/share/mime/packages/freedesktop.org.xml");
    if (database.isEmpty()) {
        // The skip returns from the test here; the checks above have already run and their
        // failures still count.
        GTEST_SKIP() << "shared-mime-info is not installed; the types were not looked up";
    }
    for (const QString& type : types) {
        // The closing quote is part of the search, so a type that is merely the beginning of a
        // longer one is not taken as known.
        EXPECT_TRUE(database.contains("type=\"" + type + "\"")) << type.toStdString();
    }
}

TEST_F(InstallLayoutTest, MetainfoIsValidAndMatchesTheDesktopEntry) {
    const QString path = Installed("share/metainfo/" + kAppId + ".metainfo.xml");
    ASSERT_TRUE(QFileInfo(path).isFile());
    ASSERT_TRUE(HasTool("appstreamcli")) << "install the package appstream";
    std::string report;
    // Without network access the result does not depend on a connection. Here the exit status
    // alone decides, and the report is only shown on failure.
    EXPECT_EQ(
        kestrova::test::RunCommand("appstreamcli validate --no-net --explain " +
                                       kestrova::test::ShellQuote(path.toStdString()) + " 2>&1",
                                   &report),
        0)
        << report;

    const QString metainfo = ReadText(path);
    EXPECT_TRUE(metainfo.contains("<id>" + kAppId + "</id>"));
    EXPECT_TRUE(
        metainfo.contains("<launchable type=\"desktop-id\">" + kAppId + ".desktop</launchable>"));
    EXPECT_TRUE(
        metainfo.contains("<url type=\"homepage\">" + kestrova::HomepageAddress() + "</url>"));
    EXPECT_TRUE(
        metainfo.contains("<url type=\"bugtracker\">" + kestrova::BugReportAddress() + "</url>"));
    EXPECT_TRUE(metainfo.contains("<screenshot type=\"default\">"));
    // Matches what CMake's substitution leaves behind, such as "@PROJECT_VERSION@"; an ordinary
    // address with a single @ does not match.
    EXPECT_FALSE(metainfo.contains(QRegularExpression("@[A-Z_]+@")))
        << "a placeholder was left unfilled";
}

TEST_F(InstallLayoutTest, IconIsInstalledInEveryHicolorSize) {
    for (const std::uint32_t size : {16u, 24u, 32u, 48u, 64u, 128u, 256u}) {
        // arg replaces both occurrences of %1, so 16 gives "16x16".
        const QString folder = QString("share/icons/hicolor/%1x%1/apps/").arg(size);
        // A missing icon comes back as 0 x 0 and fails both comparisons, so no separate check for
        // the file is needed.
        const auto [width, height] = PngSize(Installed(folder + kAppId + ".png"));
        EXPECT_EQ(width, size) << folder.toStdString();
        EXPECT_EQ(height, size) << folder.toStdString();
    }
    const QString svg = ReadText(Installed("share/icons/hicolor/scalable/apps/" + kAppId + ".svg"));
    EXPECT_TRUE(svg.contains("<svg")) << "no scalable icon";
}

}  // namespace
