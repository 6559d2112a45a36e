// SPDX-License-Identifier: GPL-2.0-or-later
// Help, the product web page and the update reminder: what reaches outside the program.
// Addresses and files are opened through the shell seam, the time is read through the clock
// seam (shell_seam.h).
#pragma once

#include <QString>
#include <QStringList>
#include <chrono>
#include <cstdint>

class QUrl;
class QWidget;

namespace kestrova {

// The product web page (a build setting, cmake/identity.cmake).
QString HomepageAddress();

// Where users report bugs (a build setting): the About box's Support line.
QString BugReportAddress();

// The application ID (a build setting): the name of the desktop entry and of the icon.
QString ApplicationId();

// The web site of a page address: its scheme and host (and port), without the page path,
// e.g. "https://kestrova.example.org" for "https://kestrova.example.org/download.html".
QString WebSiteOf(const QString& pageAddress);

// The folder part of `path`: everything up to and including its last '/' or '\', or the empty
// string when it has neither.
QString FolderOf(const QString& path);

// The help's first page.
inline constexpr char kHelpIntroductionPage[] = "Introduction.html";

// Where the help's first page is looked for, best first, for the program at `executablePath`:
//   1. <program's folder>/help/ - the copy that the build puts next to the built program;
//   2. <program's folder>/<bindir to datadir>/kestrova/help/ - the installed help, e.g.
//      /usr/bin/kestrova -> /usr/share/kestrova/help/;
//   3. the help pages of the source tree, for a build whose copy has not been made yet.
// An executable path without a folder gives paths relative to the current folder.
QStringList HelpIntroductionCandidates(const QString& executablePath);

// The first of the candidates that exists; the installed place when none does.
QString HelpIntroductionPath(const QString& executablePath);

// The address handed to the browser for the help of the program at `executablePath`: an
// absolute file address (a relative path is taken from the current folder).
QUrl HelpIntroductionUrl(const QString& executablePath);

// Opens the help at its Introduction page in the default browser. When no browser takes it, a
// box owned by `owner` (none when null or gone) says so and where the help file is.
void OpenHelpIntroduction(QWidget* owner = nullptr);

// Opens the product web page; when no browser takes it, a box says so.
void OpenHomepage(QWidget* owner = nullptr);

// The text of the box shown when no browser took the help file at `helpFile`.
QString HelpFailureText(const QString& helpFile);

// After the window has ended: gives the openers still running up to `timeout` to tell how
// they fared, so that a failure is still told.
void WaitForOpeners(std::chrono::milliseconds timeout);

// The update reminder asks again once this much has passed since it last asked.
inline constexpr std::chrono::seconds kReminderInterval = std::chrono::days(180);

// When the reminder last asked is stored as "Setup"/"t_first_update": the low 32 bits of the
// time in seconds since 1970, as an unsigned number. The stored form of `time`:
std::uint32_t StoredReminderTime(std::chrono::sys_seconds time);

// The time that the stored form `stored` stands for, read at time `now`: the 32 bits as a signed
// number while `now` fits one (until 2038-01-19 03:14:07 UTC), after that the time nearest to
// `now` that ends in them, so that the reminder keeps its interval after that date too.
std::chrono::sys_seconds ReminderTimeFromStored(std::uint32_t stored, std::chrono::sys_seconds now);

// True when the reminder asks: more than the interval has passed since `last`.
bool IsReminderDue(std::chrono::sys_seconds last, std::chrono::sys_seconds now);

// The text of the box shown when no browser could be started for `webSite`.
QString BrowserFailureText(const QString& webSite);

// At a close request: at most once every 180 days, asks whether to look for a newer version.
// Does nothing at all in a build without the reminder (-DKESTROVA_UPDATE_REMINDER=OFF), for
// systems whose packages are updated by the system.
void UpdateReminder(const QString& pageAddress);

// Whether this build has the update reminder.
bool UpdateReminderBuiltIn();

}  // namespace kestrova
