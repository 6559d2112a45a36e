// SPDX-License-Identifier: GPL-2.0-or-later
// The program in the user's language: its own translations and Qt's, chosen at start-up for the
// desktop's languages (LANGUAGE, then LC_ALL, LC_MESSAGES, LANG). A language without a
// translation of the program leaves every text in English.
#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

namespace kestrova {

// The file names of the program's translations: kestrova_<language>.qm.
inline constexpr char kTranslationPrefix[] = "kestrova";

// Where the program's translations are looked for, best first, for the program at
// `executablePath`:
//   1. <program's folder>/<bindir to datadir>/kestrova/translations/ - the installed ones, e.g.
//      /usr/bin/kestrova -> /usr/share/kestrova/translations/;
//   2. the folder where the build makes them, for a program run from its build tree.
QStringList TranslationFolders(const QString& executablePath);

// The user's languages, best first (QLocale::uiLanguages, e.g. "de-AT"), that come before the
// first English one: English is the program's own, so a user who puts it before another
// language gets the program untranslated. "C" and "POSIX" count as English.
QStringList LanguagesBeforeEnglish(const QStringList& uiLanguages);

// Loads the program's translation for the first of `locale`'s languages before English that has
// one, from the first folder of `folders` that holds it, and Qt's own translation for that same
// language (the buttons of boxes and file dialogs), and installs both into the application.
// Returns the language loaded ("de", "fr", ...), or an empty string when there is none: the
// texts then stay in English, and Qt's too, so that a window never mixes two languages. Needs
// the application object; call it once, before the first window.
QString LoadTranslations(const QLocale& locale, const QStringList& folders);

// LoadTranslations for the system's locale and this program's folders.
QString LoadSystemTranslations();

}  // namespace kestrova
