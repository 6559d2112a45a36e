// SPDX-License-Identifier: GPL-2.0-or-later
#include "web/web_actions.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <limits>
#include <optional>

#include "platform/dialog_seam.h"
#include "platform/settings_store.h"
#include "platform/shell_seam.h"

#ifndef KESTROVA_HOMEPAGE
#error "KESTROVA_HOMEPAGE must be set by the build"
#endif
#if !defined(KESTROVA_BUG_REPORT_URL) || !defined(KESTROVA_APP_ID)
#error "KESTROVA_BUG_REPORT_URL and KESTROVA_APP_ID must be set by the build"
#endif
#ifndef KESTROVA_UPDATE_REMINDER
#error "KESTROVA_UPDATE_REMINDER must be set by the build (1 or 0)"
#endif
#ifndef KESTROVA_HELP_FROM_BINDIR
#error "KESTROVA_HELP_FROM_BINDIR must be set by the build"
#endif
#ifndef KESTROVA_HELP_SOURCE_DIR
#error "KESTROVA_HELP_SOURCE_DIR must be set by the build"
#endif

namespace kestrova {
namespace {

// Opens the program's web page and its local help, and runs the reminder to look for a new
// version. Each opening goes through OpenThenTell, which hands the address to Shell() and learns
// the outcome later in a callback that shows a box on failure. Openings without an answer are
// counted, and WaitForOpeners lets a caller hold on until they have answered or a time limit
// passes. The count is a plain int, so the callbacks have to run on the thread that starts and
// waits. The reminder keeps one 32-bit time in Settings() between runs.
const QString kSetupGroup = QStringLiteral("Setup");
const QString kReminderKey = QStringLiteral("t_first_update");

// Joins a folder as FolderOf gives it (empty, or ending in a separator) and a relative path.
QString InFolder(const QString& folder, const QString& relative) {
    // Cleaning resolves a ".." in the relative part: "/usr/bin/" and "../share/x" give
    // "/usr/share/x". An empty folder leaves the path relative.
    return QDir::cleanPath(folder + relative);
}

bool AskToCheckForNewVersion() {
    return OwnerlessBox(
               QCoreApplication::translate(
                   "kestrova::WebActions",
                   "Do you want to check the lastest version on our website?",
                   "the update reminder, asked at most every 180 days when the program ends"),
               QCoreApplication::translate("kestrova::WebActions", "Update the program",
                                           "the update reminder's caption"),
               BoxButtons::kYesNo) == IDYES;
}

// Openers that have not told how they fared yet, and the wait for them to tell, if any.
int openersRunning = 0;
// The loop lives on the stack of WaitForOpeners. A QPointer turns null when it is destroyed, so an
// answer that comes after the time limit does not touch a dead loop.
QPointer<QEventLoop> waitForOpeners;

// Opens `url`; `onFailure` runs when no application took it.
void OpenThenTell(const QUrl& url, std::function<void()> onFailure) {
    // Counted before the call, so that the number stays right even if the callback runs before
    // OpenUrl returns.
    ++openersRunning;
    Shell().OpenUrl(url, [onFailure = std::move(onFailure)](bool opened) {
        --openersRunning;
        if (!opened) {
            onFailure();
        }
        // Checked after onFailure has returned, so that this answer does not end the wait before
        // its failure has been handled.
        if (openersRunning == 0 && waitForOpeners) {
            waitForOpeners->quit();
        }
    });
}

// The owner is held weakly because the window may have been closed before the answer came; the box
// is then shown without one.
void TellBrowserFailure(const QPointer<QWidget>& owner) {
    const QString text = BrowserFailureText(WebSiteOf(HomepageAddress()));
    const QString caption =
        QCoreApplication::translate("kestrova::WebActions", "unknown errors",
                                    "the caption of the box saying that no browser started");
    if (owner) {
        OwnedBox(owner.data(), text, caption);
    } else {
        OwnerlessBox(text, caption);
    }
}

void OpenPageOrTellUser(const QString& pageAddress) {
    OpenThenTell(QUrl(pageAddress), [] { TellBrowserFailure(nullptr); });
}

}  // namespace

QString HomepageAddress() {
    return QStringLiteral(KESTROVA_HOMEPAGE);
}

QString BugReportAddress() {
    return QStringLiteral(KESTROVA_BUG_REPORT_URL);
}

QString ApplicationId() {
    return QStringLiteral(KESTROVA_APP_ID);
}

// Cuts the address down to scheme, host and port; a user name or password in it is dropped too.
QString WebSiteOf(const QString& pageAddress) {
    const QUrl page(pageAddress);
    return page
        .adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment |
                  QUrl::RemoveUserInfo)
        .toString();
}

// Takes the later of the last '/' and the last '\' and keeps it, so that InFolder can append
// directly: "/opt/app/bin/prog" gives "/opt/app/bin/". A bare name gives an empty text.
QString FolderOf(const QString& path) {
    const qsizetype last = std::max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
    return last < 0 ? QString() : path.left(last + 1);
}

// The order is the order of preference, and HelpIntroductionPath also relies on the second place.
// The first two start from the executable's folder, the last from a directory fixed at build time.
QStringList HelpIntroductionCandidates(const QString& executablePath) {
    const QString folder = FolderOf(executablePath);
    const QString page = QString::fromLatin1(kHelpIntroductionPage);
    return {
        InFolder(folder, QStringLiteral("help/") + page),
        InFolder(folder, QStringLiteral(KESTROVA_HELP_FROM_BINDIR "/") + page),
        InFolder(QStringLiteral(KESTROVA_HELP_SOURCE_DIR "/"), page),
    };
}

QString HelpIntroductionPath(const QString& executablePath) {
    const QStringList candidates = HelpIntroductionCandidates(executablePath);
    for (const QString& candidate : candidates) {
        if (QFileInfo(candidate).isFile()) {
            return candidate;
        }
    }
    // When no candidate exists, the second is returned all the same, so that the opening fails and
    // its message has a path to name.
    return candidates.at(1);
}

QUrl HelpIntroductionUrl(const QString& executablePath) {
    // Made absolute first, because a relative executable path gives relative candidates, which
    // make no complete file address.
    return QUrl::fromLocalFile(QFileInfo(HelpIntroductionPath(executablePath)).absoluteFilePath());
}

QString HelpFailureText(const QString& helpFile) {
    return QCoreApplication::translate("kestrova::WebActions",
                                       "No web browser could be started to show the help.\n"
                                       "The help is the file\n%1\nOpen it in a web browser.",
                                       "%1 is the help's first page, a file on this computer")
        .arg(QDir::toNativeSeparators(helpFile));
}

void OpenHelpIntroduction(QWidget* owner) {
    const QUrl url = HelpIntroductionUrl(QCoreApplication::applicationFilePath());
    // The callback may run after this function has returned, so it keeps its own copy of the file
    // name and a weak pointer to the window.
    OpenThenTell(url, [owner = QPointer<QWidget>(owner), file = url.toLocalFile()] {
        const QString text = HelpFailureText(file);
        const QString caption = QCoreApplication::translate(
            "kestrova::WebActions", "Help",
            "the caption of the box saying that the help could not be shown");
        if (owner) {
            OwnedBox(owner.data(), text, caption, BoxButtons::kOk, BoxIcon::kWarning);
        } else {
            OwnerlessBox(text, caption, BoxButtons::kOk, BoxIcon::kWarning);
        }
    });
}

void OpenHomepage(QWidget* owner) {
    OpenThenTell(QUrl(HomepageAddress()),
                 [owner = QPointer<QWidget>(owner)] { TellBrowserFailure(owner); });
}

// Runs an event loop, so other events are handled during the wait. It ends with the last answer or
// at the time limit; openings still unanswered then remain counted.
void WaitForOpeners(std::chrono::milliseconds timeout) {
    if (openersRunning == 0) {
        return;
    }
    QEventLoop loop;
    waitForOpeners = &loop;
    // The loop is the timer's context object, so a timer still pending when the loop is gone does
    // nothing.
    QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
    loop.exec();
}

std::uint32_t StoredReminderTime(std::chrono::sys_seconds time) {
    // Keeps the low 32 bits: a time of 4294967301 seconds is stored as 5.
    return static_cast<std::uint32_t>(time.time_since_epoch().count());
}

// While the present time fits a signed 32-bit number, the stored bits are read as one. Later the
// time nearest to `now` with the same low bits is taken. With `now` at 4294967301 and 4294967290
// stored, the difference is -11, which gives 4294967290 again. This holds for distances up to
// about 68 years.
std::chrono::sys_seconds ReminderTimeFromStored(std::uint32_t stored,
                                                std::chrono::sys_seconds now) {
    using std::chrono::seconds;
    const std::int64_t nowCount = now.time_since_epoch().count();
    if (nowCount <= std::numeric_limits<std::int32_t>::max()) {
        return std::chrono::sys_seconds(seconds(static_cast<std::int32_t>(stored)));
    }
    // The difference of the low 32 bits, as a signed number, is the distance to the nearest time.
    const auto distance = static_cast<std::int32_t>(stored - StoredReminderTime(now));
    return now + seconds(distance);
}

bool IsReminderDue(std::chrono::sys_seconds last, std::chrono::sys_seconds now) {
    // Strictly less: at exactly one interval the reminder is not due yet, nor is it when the
    // stored time lies in the future.
    return last + kReminderInterval < now;
}

QString BrowserFailureText(const QString& webSite) {
    return QCoreApplication::translate(
               "kestrova::WebActions",
               "The Program does not launch your web browser to access %1 ,\n"
               "Please launch your web browser and input the URL manually.",
               "%1 is the program's web site, e.g. https://kestrova.example.org")
        .arg(webSite);
}

bool UpdateReminderBuiltIn() {
    return KESTROVA_UPDATE_REMINDER != 0;
}

void UpdateReminder(const QString& pageAddress) {
    if (!UpdateReminderBuiltIn()) {
        return;
    }
    // One reading of the clock for every step, so that the first-run test compares like with like.
    const std::chrono::sys_seconds now = Clock().Now();
    const std::optional<std::uint32_t> stored = Settings().Number32(kSetupGroup, kReminderKey);
    if (!stored) {
        // Nothing stored (or it cannot be read): the interval starts now.
        Settings().SetNumber32(kSetupGroup, kReminderKey, StoredReminderTime(now));
        return;
    }
    // Leaves the stored time alone; rewriting it on each run would push the reminder off for ever.
    if (!IsReminderDue(ReminderTimeFromStored(*stored, now), now)) {
        return;
    }
    if (AskToCheckForNewVersion()) {
        // The outcome may still be open when this returns, so a caller about to end the program
        // needs WaitForOpeners for a failure box to appear.
        OpenPageOrTellUser(pageAddress);
    }
    // Stored after either answer, so a "no" also gives a full interval of quiet. `now` was read
    // before the question, so the time the box stood open counts towards it.
    Settings().SetNumber32(kSetupGroup, kReminderKey, StoredReminderTime(now));
}

}  // namespace kestrova
