// SPDX-License-Identifier: GPL-2.0-or-later
// Help, homepage and update reminder, with the browser and the clock replaced and the settings in
// a folder of the test's own.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <vector>

#include "platform/settings_store.h"
#include "platform/shell_seam.h"
#include "support/fixtures.h"
#include "support/qt_support.h"
#include "support/scripted_dialogs.h"
#include "web/web_actions.h"

namespace kestrova {
namespace {

using test::RecordingShell;

// A time as seconds since 1970.
std::chrono::sys_seconds At(std::int64_t seconds) {
    return std::chrono::sys_seconds(std::chrono::seconds(seconds));
}

// Installs itself through SetClock when built and takes itself out again with nullptr, so the
// replacement lasts as long as the object. Now answers with whatever the test last put in now; the
// count starts at 0, so a test has to set it before calling code that reads the time.
class FixedClock : public ClockSeam {
  public:
    FixedClock() { SetClock(this); }
    ~FixedClock() override { SetClock(nullptr); }
    std::chrono::sys_seconds Now() override { return At(now); }
    std::int64_t now = 0;
};

constexpr std::int64_t kNow = 1700000000;   // 2023-11-14
constexpr std::int64_t k2038 = 2147483647;  // the last second a signed 32-bit count holds

const QString kQuestion = "Do you want to check the lastest version on our website?";
const QString kQuestionCaption = "Update the program";
const QString kFailureCaption = "unknown errors";

// The settings of every test live in a folder of their own, never in the user's.
class WebActionsTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        // gtest calls this once, before the first test of the suite. The path has to be set before
        // a QSettings object is made, because setPath has no effect on objects that already exist;
        // the helpers below make a new object per call and so pick it up.
        settingsFolder_ = test::MakeTempFolder("web-settings");
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(settingsFolder_));
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(settingsFolder_); }
    // Removes the time left by the test before, so that a test begins as a first run of the
    // program would.
    void SetUp() override { ClearStamp(); }

    static void ClearStamp() {
        QSettings settings("Quarrymoss", QCoreApplication::applicationName());
        settings.remove("Setup/t_first_update");
        settings.sync();
    }
    static void WriteStamp(std::uint32_t value) {
        QSettings settings("Quarrymoss", QCoreApplication::applicationName());
        // Widening the unsigned value to 64 bits keeps it positive, so 0xFFFFFFFF goes into the
        // file as 4294967295 and not as -1.
        settings.setValue("Setup/t_first_update", static_cast<qlonglong>(value));
        settings.sync();
    }
    // An empty result means that the key is absent, which the tests must tell apart from a stored
    // 0. The number is read as 64 bits first, since values from 2147483648 up do not fit a signed
    // 32-bit int.
    static std::optional<std::uint32_t> ReadStamp() {
        QSettings settings("Quarrymoss", QCoreApplication::applicationName());
        const QVariant value = settings.value("Setup/t_first_update");
        if (!value.isValid()) {
            return std::nullopt;
        }
        return static_cast<std::uint32_t>(value.toLongLong());
    }

    // The settings file as the program's earlier versions left it and as this one leaves it.
    static QString SettingsFile() {
        // This must name the same file that QSettings makes out of the folder given to setPath,
        // the organisation and the application name. If one of them changes in the helpers above,
        // it has to change here too.
        return QString::fromStdString(settingsFolder_) + "/Quarrymoss/" +
               QCoreApplication::applicationName() + ".conf";
    }
    static void WriteSettingsFile(const QByteArray& text) {
        QFile file(SettingsFile());
        // QFile makes no folders, so the one holding the file must be there already. A failed
        // ASSERT leaves just this helper: the failure is recorded, but the calling test goes on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }
    static QByteArray ReadSettingsFile() {
        QFile file(SettingsFile());
        // A file that cannot be opened reads as empty text, so a caller looking for a line in it
        // fails its check with an ordinary message.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // gtest builds a new fixture object for every test, so the recorded addresses, the time and
    // the boxes do not carry over from one test to the next. Within a test that loops over cases
    // they do, which is why the loops clear them.
    RecordingShell shell_;
    FixedClock clock_;
    test::ScriptedDialogs dialogs_;

  private:
    // Static because SetUpTestSuite fills it before a fixture object exists; inline lets it be
    // defined here in the class.
    static inline std::string settingsFolder_;
};

std::uint32_t Low32(std::int64_t time) {
    // Conversion to an unsigned type is modulo 2^32, for negative times too: -1 gives 4294967295,
    // and 4294967296 + 20000000 gives 20000000.
    return static_cast<std::uint32_t>(time);
}

// ---- update reminder ---------------------------------------------------------------------------

struct ReminderCase {
    const char* name;
    std::optional<std::uint32_t> stored;  // nothing stored when empty
    std::int64_t now;
    std::optional<int> answer;  // the answer to the question; empty: no question may be asked
    bool browserStarts;
    // Not optional, unlike stored: whichever way a case goes, a time is in the settings
    // afterwards, either the old one left alone or the low bits of now.
    std::uint32_t storedAfter;
    bool showsFailure;
};

// The limit itself does not count as due: with kNow = 1700000000, a stored 1684448000 is exactly
// 15552000 seconds old and stays silent, while 1684447999 is one second older and asks. A stored
// time ahead of now has a negative age and stays silent as well. 0xFFFFFFFF is read as -1, which
// makes it 1700000001 seconds old and long due.
const ReminderCase kReminderCases[] = {
    {"first run stores the time and asks nothing", std::nullopt, kNow, std::nullopt, true,
     Low32(kNow), false},
    {"exactly 180 days later asks nothing", Low32(kNow - 15552000), kNow, std::nullopt, true,
     Low32(kNow - 15552000), false},
    {"one second more asks; No stores the time", Low32(kNow - 15552001), kNow, IDNO, true,
     Low32(kNow), false},
    {"one day later asks", Low32(kNow - 15552000 - 86400), kNow, IDNO, true, Low32(kNow), false},
    {"a time in the future asks nothing", Low32(kNow + 1000), kNow, std::nullopt, true,
     Low32(kNow + 1000), false},
    {"a future time is due 180 days after it", Low32(kNow + 1000), kNow + 1000 + 15552001, IDNO,
     true, Low32(kNow + 1000 + 15552001), false},
    {"a negative stored value is due at once", 0xFFFFFFFFu, kNow, IDNO, true, Low32(kNow), false},
    {"the most negative stored value is due at once", 0x80000000u, kNow, IDNO, true, Low32(kNow),
     false},
    {"a stored 0 is due at once", 0u, kNow, IDNO, true, Low32(kNow), false},
    {"Yes opens the page and stores the time", Low32(kNow - 20000000), kNow, IDYES, true,
     Low32(kNow), false},
    {"Yes with no browser tells the user and stores the time", Low32(kNow - 20000000), kNow, IDYES,
     false, Low32(kNow), true},
    {"after 2038 the first run stores the low bits", std::nullopt, k2038 + 100, std::nullopt, true,
     Low32(k2038 + 100), false},
    {"after 2038 a time stored just before asks nothing", Low32(k2038 - 100), k2038 + 100,
     std::nullopt, true, Low32(k2038 - 100), false},
    {"after 2038 a time stored then asks nothing within 180 days", Low32(k2038 + 100),
     k2038 + 100 + 15552000, std::nullopt, true, Low32(k2038 + 100), false},
    {"after 2038 a time stored then is due after 180 days", Low32(k2038 + 100),
     k2038 + 100 + 15552001, IDNO, true, Low32(k2038 + 100 + 15552001), false},
};

TEST_F(WebActionsTest, ReminderFollowsItsRules) {
    if (!UpdateReminderBuiltIn()) {
        GTEST_SKIP() << "built without the update reminder (-DKESTROVA_UPDATE_REMINDER=OFF)";
    }
    const QString page = "https://kestrova.example.org/download.html";
    for (const ReminderCase& c : kReminderCases) {
        SCOPED_TRACE(c.name);
        ClearStamp();
        // With no stored value the key stays absent after ClearStamp, which is what makes the case
        // a first run; writing a 0 instead would make the question due.
        if (c.stored) {
            WriteStamp(*c.stored);
        }
        dialogs_.Clear();
        shell_.opened.clear();
        shell_.starts = c.browserStarts;
        clock_.now = c.now;
        // The answer has to be queued before the call, because the question is asked and answered
        // inside UpdateReminder. Cases that must stay silent queue nothing and check below that no
        // box was shown.
        if (c.answer) {
            dialogs_.QueueBoxAnswer(*c.answer);
        }

        UpdateReminder(page);

        EXPECT_EQ(ReadStamp(), c.storedAfter);
        const auto& boxes = dialogs_.boxes();
        if (!c.answer) {
            EXPECT_TRUE(boxes.empty());
            EXPECT_TRUE(shell_.opened.empty());
            continue;
        }
        // ASSERT and not EXPECT, since the lines below index into the list and would read past its
        // end if a box were missing. No events are processed between the call and this check, so
        // the failure box must have been shown before UpdateReminder returned.
        ASSERT_EQ(boxes.size(), c.showsFailure ? 2u : 1u);
        EXPECT_EQ(boxes[0].text, kQuestion);
        EXPECT_EQ(boxes[0].caption, kQuestionCaption);
        EXPECT_EQ(boxes[0].buttons, BoxButtons::kYesNo);
        EXPECT_EQ(boxes[0].icon, BoxIcon::kNone);
        EXPECT_EQ(boxes[0].owner, nullptr);
        if (*c.answer == IDYES) {
            ASSERT_EQ(shell_.opened.size(), 1u);
            EXPECT_EQ(shell_.opened[0], QUrl(page));
        } else {
            EXPECT_TRUE(shell_.opened.empty());
        }
        if (c.showsFailure) {
            EXPECT_EQ(boxes[1].caption, kFailureCaption);
            // The sentence is written out here in full, so a change to its wording shows up; the
            // homepage test compares with BrowserFailureText instead. The site named is that of
            // HomepageAddress, not that of the page passed to UpdateReminder.
            EXPECT_EQ(boxes[1].text, "The Program does not launch your web browser to access " +
                                         WebSiteOf(HomepageAddress()) +
                                         " ,\nPlease launch your web browser and input the URL "
                                         "manually.");
            EXPECT_EQ(boxes[1].buttons, BoxButtons::kOk);
            EXPECT_EQ(boxes[1].icon, BoxIcon::kNone);
            EXPECT_EQ(boxes[1].owner, nullptr);
        }
    }
}

// Close requests over a long life of the program: the question comes once per 180 days.
TEST_F(WebActionsTest, ReminderAsksOncePerHalfYearOverManyCloses) {
    if (!UpdateReminderBuiltIn()) {
        GTEST_SKIP() << "built without the update reminder (-DKESTROVA_UPDATE_REMINDER=OFF)";
    }
    const std::int64_t day = 86400;
    struct Close {
        std::int64_t day;
        bool asks;
    };
    // Day 0 is the first run and stores its time. Day 180 is exactly 15552000 seconds later and
    // stays silent; day 181 asks and stores its own time. That day 182 is silent proves the time
    // was replaced, and the count then runs from 181: day 361 is again exactly at the limit, day
    // 362 is past it.
    const Close closes[] = {{0, false},   {1, false},   {179, false}, {180, false}, {181, true},
                            {182, false}, {361, false}, {362, true},  {363, false}};
    for (const Close& close : closes) {
        SCOPED_TRACE(close.day);
        dialogs_.Clear();
        clock_.now = kNow + close.day * day + 1;  // one second past each day's start
        UpdateReminder(HomepageAddress());
        EXPECT_EQ(dialogs_.boxes().size(), close.asks ? 1u : 0u);
    }
}

// A settings file written before: its stored time is read, and the time is stored back in the
// same form, a plain unsigned number of the low 32 bits.
TEST_F(WebActionsTest, AnExistingSettingsFileIsReadAndWrittenInItsOwnForm) {
    if (!UpdateReminderBuiltIn()) {
        GTEST_SKIP() << "built without the update reminder (-DKESTROVA_UPDATE_REMINDER=OFF)";
    }
    struct Case {
        const char* name;
        QByteArray stored;  // the line as the file holds it
        std::int64_t now;
        bool asks;
        QByteArray storedAfter;
    };
    // The second time is 15552001 seconds old, one past the limit. 2127483647 is 20000000 before
    // the 2038 limit and 21000000 before that case's now, so it asks. In the last case now is
    // 4314967296, past 2^32: the stored 1000 stands for 4294968296, which is 19999000 seconds ago
    // and due, and the low bits of now are 20000000.
    const Case cases[] = {
        {"a recent time asks nothing", "t_first_update=1700000000", kNow + 86400, false,
         "t_first_update=1700000000"},
        {"an old time asks and is replaced", "t_first_update=1684447999", kNow, true,
         "t_first_update=1700000000"},
        {"a negative time (high bit set) asks", "t_first_update=4294967295", kNow, true,
         "t_first_update=1700000000"},
        {"after 2038 the low bits are stored", "t_first_update=2127483647", k2038 + 1000000, true,
         "t_first_update=2148483647"},
        {"after 2106 the low bits wrap", "t_first_update=1000", 4294967296LL + 20000000, true,
         "t_first_update=20000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearStamp();
        // Written straight to the file and not through QSettings, so that UpdateReminder meets the
        // text just as it is given in the table.
        WriteSettingsFile("[Setup]\n" + c.stored + "\n");
        dialogs_.Clear();
        clock_.now = c.now;
        UpdateReminder(HomepageAddress());
        EXPECT_EQ(dialogs_.boxes().size(), c.asks ? 1u : 0u);
        const QByteArray file = ReadSettingsFile();
        // Looks at the raw text, because reading it through QSettings would hide a change of form.
        // The header before and the line break after make sure that nothing stands between header
        // and key and that no further digits follow the number.
        EXPECT_TRUE(file.contains("[Setup]\n" + c.storedAfter + "\n")) << file.toStdString();
    }
}

// The build option -DKESTROVA_UPDATE_REMINDER: with it OFF (as the Debian packages are built) the
// reminder never asks and keeps no time, however long ago it last asked; with it ON it asks.
// This file is also built against a web library made with the option OFF
// (update_reminder_off_test, tests/web/tests.cmake).
TEST_F(WebActionsTest, ReminderIsThereOnlyWhenTheBuildHasIt) {
    // The library's answer is held against what the test's own build expects. Unlike the reminder
    // tests above, this one is not skipped when the reminder is left out, because that build is
    // half of what it checks.
    EXPECT_EQ(UpdateReminderBuiltIn(), KESTROVA_EXPECTED_UPDATE_REMINDER != 0);
    const std::uint32_t longAgo = Low32(kNow - 20000000);
    struct Case {
        const char* name;
        std::optional<std::uint32_t> stored;
    };
    const Case cases[] = {{"a time long ago", longAgo},
                          {"nothing stored (first run)", std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearStamp();
        if (c.stored) {
            WriteStamp(*c.stored);
        }
        dialogs_.Clear();
        shell_.opened.clear();
        clock_.now = kNow;
        // A first run asks nothing even in a build with the reminder; it just stores the time. So
        // both cases end with kNow stored there, one after the answer No and one without a
        // question.
        const bool asks = UpdateReminderBuiltIn() && c.stored;
        if (asks) {
            dialogs_.QueueBoxAnswer(IDNO);
        }
        UpdateReminder(HomepageAddress());
        EXPECT_EQ(dialogs_.boxes().size(), asks ? 1u : 0u);
        EXPECT_TRUE(shell_.opened.empty());
        if (UpdateReminderBuiltIn()) {
            EXPECT_EQ(ReadStamp(), Low32(kNow));
        } else {
            EXPECT_EQ(ReadStamp(), c.stored) << "a build without the reminder stores nothing";
        }
    }
}

TEST(ReminderTime, StoredBitsAreReadAsSignedUntil2038AndNearestAfter) {
    // The tables above spell the interval out as 15552000, so a change of kReminderInterval has to
    // be carried over to them.
    EXPECT_EQ(kReminderInterval.count(), 15552000) << "180 days of 86400 seconds";
    struct Row {
        std::uint32_t stored;
        std::int64_t now;
        std::int64_t expected;
    };
    // The same bits mean different times on the two sides of the limit: 0x80000000 is -2147483648
    // while now is at most 2147483647, and 2147483648 one second later. In the last row 5000000000
    // is stored as 705032704, and adding 2^32 gives back the time nearest to now.
    const Row rows[] = {
        {Low32(kNow), kNow, kNow},
        {0xFFFFFFFFu, kNow, -1},
        {0x80000000u, kNow, -2147483648LL},
        {0x80000000u, k2038, -2147483648LL},
        {0x80000000u, k2038 + 1, k2038 + 1},
        {Low32(k2038 - 5), k2038 + 5, k2038 - 5},
        {Low32(5000000000LL), 5000000000LL + 86400, 5000000000LL},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.now);
        EXPECT_EQ(ReminderTimeFromStored(row.stored, At(row.now)), At(row.expected));
        // The way back: storing the time just read must give the same bits again, also for
        // negative times, as -1 gives 0xFFFFFFFF.
        EXPECT_EQ(StoredReminderTime(At(row.expected)), row.stored);
    }
}

// ---- homepage ----------------------------------------------------------------------------------

TEST_F(WebActionsTest, HomepageOpensTheBuildSettingAndTellsWhenNoBrowserTookIt) {
    EXPECT_EQ(HomepageAddress(), QStringLiteral(KESTROVA_EXPECTED_HOMEPAGE));
    for (bool starts : {true, false}) {
        SCOPED_TRACE(starts);
        shell_.opened.clear();
        shell_.starts = starts;
        dialogs_.Clear();
        OpenHomepage();
        // One address is expected in both rounds: the shell is asked to open the page whether or
        // not it then reports that a browser started.
        ASSERT_EQ(shell_.opened.size(), 1u);
        EXPECT_EQ(shell_.opened[0], QUrl(QStringLiteral(KESTROVA_EXPECTED_HOMEPAGE)));
        EXPECT_TRUE(shell_.opened[0].isValid());
        if (starts) {
            EXPECT_TRUE(dialogs_.boxes().empty());
            continue;
        }
        ASSERT_EQ(dialogs_.boxes().size(), 1u);
        EXPECT_EQ(dialogs_.boxes()[0].caption, kFailureCaption);
        EXPECT_EQ(dialogs_.boxes()[0].text, BrowserFailureText(WebSiteOf(HomepageAddress())));
    }
}

TEST(WebSite, IsThePageAddressWithoutItsPath) {
    // Scheme, host and port stay; path, query and fragment go, and so does a lone slash at the
    // end. An address that has no path comes back unchanged.
    const std::pair<QString, QString> rows[] = {
        {"https://kestrova.example.org/download.html", "https://kestrova.example.org"},
        {"http://example.org:8080/a/b/page.html?x=1#top", "http://example.org:8080"},
        {"https://example.org", "https://example.org"},
        {"https://example.org/", "https://example.org"},
    };
    for (const auto& [page, site] : rows) {
        EXPECT_EQ(WebSiteOf(page), site) << page.toStdString();
    }
}

// ---- the wait for openers at the end
// -------------------------------------------------------------

// Openers that tell only later: after `delayMs` that no browser took the address, or, without a
// delay, when the test says so.
class LateShell : public ShellSeam {
  public:
    LateShell() { SetShell(this); }
    ~LateShell() override {
        for (const Outcome& outcome : pending) {
            outcome(true);  // no opener is left running for the tests after this one
        }
        SetShell(nullptr);
    }
    void OpenUrl(const QUrl&, Outcome outcome) override {
        if (delayMs) {
            // The timer fires only while events are being processed. The test below does not
            // process events itself, so the outcome can arrive only if WaitForOpeners does so
            // while it waits.
            QTimer::singleShot(*delayMs, [outcome = std::move(outcome)] { outcome(false); });
        } else {
            pending.push_back(std::move(outcome));
        }
    }
    std::optional<int> delayMs;
    std::vector<Outcome> pending;
};

TEST(WaitForOpenersTest, EndsWhenTheLastOpenerHasToldOrAtTheTimeout) {
    using std::chrono::milliseconds;
    test::ScriptedDialogs dialogs;
    // Declared after dialogs and therefore destroyed first, so the outcomes that its destructor
    // still reports run while the scripted dialogs are in place.
    LateShell shell;
    QElapsedTimer waited;

    // Nothing running: no wait.
    waited.start();
    WaitForOpeners(milliseconds(10000));
    EXPECT_LT(waited.elapsed(), 1000);

    // An opener that tells its failure a little later: the wait ends once it has, box shown.
    shell.delayMs = 100;
    OpenHomepage();
    waited.restart();
    WaitForOpeners(milliseconds(10000));
    // The clock is restarted after OpenHomepage, when a little of the 100 ms may have gone by, so
    // the lower bound leaves some room. The upper bound is far below the 10000 ms timeout, which
    // tells an early end from a timeout even on a slow machine.
    EXPECT_GE(waited.elapsed(), 90);
    EXPECT_LT(waited.elapsed(), 5000);
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].caption, kFailureCaption);

    // An opener that never tells: the wait ends at the timeout.
    shell.delayMs.reset();
    OpenHomepage();
    waited.restart();
    WaitForOpeners(milliseconds(300));
    EXPECT_GE(waited.elapsed(), 290);
    EXPECT_LT(waited.elapsed(), 5000);
    // Still the one box of the step before, as the list was not cleared: running into the timeout
    // shows no failure box.
    EXPECT_EQ(dialogs.boxes().size(), 1u);
}

// ---- help --------------------------------------------------------------------------------------

TEST(FolderOf, KeepsEverythingUpToTheLastSeparator) {
    // Both kinds of slash count as separators, whichever comes last, and the separator stays in
    // the result so that a file name can be appended directly. A bare name gives an empty folder,
    // which leaves paths built on it relative to the current folder.
    const std::pair<QString, QString> rows[] = {
        {"/opt/My Tools/bin/kestrova", "/opt/My Tools/bin/"},
        {"kestrova", ""},
        {"", ""},
        {"/kestrova", "/"},
        {"D:\\Tools\\Conv\\conv.exe", "D:\\Tools\\Conv\\"},
        {"a\\b/c", "a\\b/"},
        {"a/b\\c", "a/b\\"},
        {"/opt/kestrova/", "/opt/kestrova/"},
        {"/opt/Ünïcødé dir/kestrova", "/opt/Ünïcødé dir/"},
    };
    for (const auto& [path, folder] : rows) {
        EXPECT_EQ(FolderOf(path), folder) << path.toStdString();
    }
}

TEST(HelpPaths, AreBuiltFromTheProgramsFolder) {
    const QString page = kHelpIntroductionPage;
    struct Row {
        QString executable;
        QString nextToProgram;
        QString installed;
    };
    // The installed help is looked for beside the program's folder: /usr/bin leads to /usr/share.
    // With no folder to go up from, the path keeps its leading .. and is relative. The third
    // candidate is fixed by the build and is the same in every row.
    const Row rows[] = {
        {"/opt/My Tools/bin/kestrova", "/opt/My Tools/bin/help/" + page,
         "/opt/My Tools/share/kestrova/help/" + page},
        {"/usr/bin/kestrova", "/usr/bin/help/" + page, "/usr/share/kestrova/help/" + page},
        {"kestrova", "help/" + page, "../share/kestrova/help/" + page},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.executable.toStdString());
        const QStringList candidates = HelpIntroductionCandidates(row.executable);
        ASSERT_EQ(candidates.size(), 3);
        EXPECT_EQ(candidates[0], row.nextToProgram);
        EXPECT_EQ(candidates[1], row.installed);
        EXPECT_EQ(candidates[2], QStringLiteral(KESTROVA_HELP_SOURCE_PAGE));
    }
}

void MakeFile(const QString& path) {
    // mkpath makes all missing parent folders and also succeeds when they exist.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<html></html>");
}

// With real files in a folder whose name has spaces: the copy next to the program wins, then the
// installed help, then the source tree's.
TEST(HelpPaths, ChooseTheFirstPlaceThatHasTheHelp) {
    const QString root = QString::fromStdString(test::MakeTempFolder("help")) + "/My Tools";
    const QString program = root + "/bin/kestrova";
    const QString nextToProgram = root + "/bin/help/" + kHelpIntroductionPage;
    const QString installed = root + "/share/kestrova/help/" + kHelpIntroductionPage;

    EXPECT_EQ(HelpIntroductionPath(program), QStringLiteral(KESTROVA_HELP_SOURCE_PAGE));
    // The files appear in rising order of preference, so each new one has to take over from a
    // place that still has its page. Made the other way round, the installed copy would never be
    // seen to win.
    MakeFile(installed);
    EXPECT_EQ(HelpIntroductionPath(program), installed);
    MakeFile(nextToProgram);
    EXPECT_EQ(HelpIntroductionPath(program), nextToProgram);

    const QUrl url = HelpIntroductionUrl(program);
    EXPECT_TRUE(url.isLocalFile());
    EXPECT_EQ(url.toLocalFile(), nextToProgram);
    EXPECT_TRUE(url.toString(QUrl::FullyEncoded).contains("My%20Tools"))
        << url.toString().toStdString();
    QDir(root).removeRecursively();
}

// A program started without a folder finds its help from the current folder, and the browser
// gets an absolute address.
TEST(HelpPaths, ProgramWithoutFolderUsesTheCurrentFolder) {
    const QString root = QString::fromStdString(test::MakeTempFolder("help-cwd"));
    MakeFile(root + "/help/" + kHelpIntroductionPage);
    // The current folder belongs to the whole process. It is put back right after the call and
    // before the check, so later tests do not run inside a folder that is about to be removed.
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(root));
    const QUrl url = HelpIntroductionUrl("kestrova");
    QDir::setCurrent(before);
    EXPECT_EQ(url.toLocalFile(),
              QFileInfo(root + "/help/" + kHelpIntroductionPage).absoluteFilePath());
    QDir(root).removeRecursively();
}

TEST_F(WebActionsTest, HelpOpensTheIntroductionPageAndTellsWhereItIsWhenNoBrowserTookIt) {
    for (bool starts : {true, false}) {
        SCOPED_TRACE(starts);
        shell_.opened.clear();
        shell_.starts = starts;
        dialogs_.Clear();
        OpenHelpIntroduction();
        ASSERT_EQ(shell_.opened.size(), 1u);
        const QUrl url = shell_.opened[0];
        EXPECT_TRUE(url.isLocalFile());
        // The program here is the test executable itself, so the page is found from its place on
        // disk. The next check needs a real file there, not just a well-formed address.
        EXPECT_EQ(url.toLocalFile(), HelpIntroductionPath(QCoreApplication::applicationFilePath()));
        EXPECT_TRUE(QFileInfo(url.toLocalFile()).isFile()) << url.toString().toStdString();
        if (starts) {
            EXPECT_TRUE(dialogs_.boxes().empty());
            continue;
        }
        ASSERT_EQ(dialogs_.boxes().size(), 1u);
        EXPECT_EQ(dialogs_.boxes()[0].caption, "Help");
        EXPECT_TRUE(dialogs_.boxes()[0].text.contains(url.toLocalFile()))
            << dialogs_.boxes()[0].text.toStdString();
    }
}

// The desktop's own opener, run for real: what it says in the end counts, not that it started.
// Stand-in openers are put first on the search path.
class DesktopOpenerTest : public testing::Test {
  protected:
    void SetUp() override {
        folder_ = QString::fromStdString(test::MakeTempFolder("opener"));
        // PATH belongs to the whole process, so it is kept here for TearDown, which gtest runs
        // even after a failed check. SetShell(nullptr) leaves no replacement installed, so Shell()
        // gives the real opener.
        savedPath_ = qgetenv("PATH");
        SetShell(nullptr);
    }
    void TearDown() override {
        qputenv("PATH", savedPath_);
        QDir(folder_).removeRecursively();
    }
    // An opener that exits with `status`; none at all when `status` is empty.
    void UseOpener(std::optional<int> status) {
        if (status) {
            const QString script = folder_ + "/" + kDesktopOpener;
            QFile file(script);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QStringLiteral("#!/bin/sh\nexit %1\n").arg(*status).toUtf8());
            file.close();
            file.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        }
        // Only the stand-in's folder, and /bin for its shell.
        qputenv("PATH", (folder_ + (status ? ":/bin" : "")).toUtf8());
    }
    static std::optional<bool> OpenAndWait(const QUrl& url) {
        // Stays empty until the outcome is called. If that does not happen within 20 seconds, the
        // empty value is returned and equals neither true nor false, so a missing report cannot
        // pass for a page that was not opened.
        std::optional<bool> told;
        Shell().OpenUrl(url, [&told](bool opened) { told = opened; });
        QDeadlineTimer deadline(20000);
        while (!told && !deadline.hasExpired()) {
            // The outcome arrives through the event loop, so events must be processed here; each
            // turn handles them for up to 20 ms before the deadline is looked at again.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return told;
    }

    QString folder_;
    QByteArray savedPath_;
};

TEST_F(DesktopOpenerTest, TheOpenersExitStatusDecides) {
    struct Case {
        const char* name;
        std::optional<int> exitStatus;
        bool opened;
    };
    const Case cases[] = {
        {"an opener that found an application", 0, true},
        {"an opener that found no browser (xdg-open says 3)", 3, false},
        {"an opener that failed otherwise", 4, false},
        {"no opener at all", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseOpener(c.exitStatus);
        EXPECT_EQ(OpenAndWait(QUrl("https://kestrova.example.org/")), c.opened);
    }
}

}  // namespace
}  // namespace kestrova
