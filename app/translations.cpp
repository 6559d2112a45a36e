// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>

#include "web/web_actions.h"

#ifndef KESTROVA_TRANSLATIONS_FROM_BINDIR
#error "KESTROVA_TRANSLATIONS_FROM_BINDIR must be set by the build"
#endif
#ifndef KESTROVA_TRANSLATIONS_BUILD_DIR
#error "KESTROVA_TRANSLATIONS_BUILD_DIR must be set by the build"
#endif

namespace kestrova {
namespace {

// Loads `prefix`_<language>.qm for the first of `locale`'s languages that `folder` has, and
// installs it. Returns the translator, which belongs to the application object; null when there
// is none.
const QTranslator* InstallTranslator(const QLocale& locale, const QString& prefix,
                                     const QString& folder) {
    // Held by a unique_ptr until it has a parent, so that a failed load frees it on the early
    // return.
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(locale, prefix, QStringLiteral("_"), folder)) {
        return nullptr;
    }
    // Installing a translator does not pass on its ownership; the parent set here is what deletes
    // it later, and so the pointer may be released below.
    translator->setParent(QCoreApplication::instance());
    QCoreApplication::installTranslator(translator.get());
    return translator.release();  // the application object's now
}

}  // namespace

QStringList TranslationFolders(const QString& executablePath) {
    // The folders are only named here, not checked for existence; cleanPath folds any ".." in the
    // text without looking at the disk.
    return {
        QDir::cleanPath(FolderOf(executablePath) +
                        QStringLiteral(KESTROVA_TRANSLATIONS_FROM_BINDIR)),
        QStringLiteral(KESTROVA_TRANSLATIONS_BUILD_DIR),
    };
}

QStringList LanguagesBeforeEnglish(const QStringList& uiLanguages) {
    QStringList before;
    for (const QString& language : uiLanguages) {
        const QString lower = language.toLower();
        // The separator is part of the test so that a longer code that merely begins with "en",
        // such as "enm", is not taken for English.
        if (lower == u"en" || lower.startsWith(u"en-") || lower.startsWith(u"en_") ||
            lower == u"c" || lower == u"posix") {
            // Stops instead of skipping: "de-AT", "en-US", "fr" gives "de-AT" alone.
            break;
        }
        before.append(language);
    }
    return before;
}

QString LoadTranslations(const QLocale& locale, const QStringList& folders) {
    const QString prefix = QString::fromLatin1(kTranslationPrefix);
    for (const QString& language : LanguagesBeforeEnglish(locale.uiLanguages())) {
        // Folders are the inner loop, so a preferred language found only in the last folder still
        // wins over a lesser one in the first.
        for (const QString& folder : folders) {
            if (const QTranslator* program = InstallTranslator(QLocale(language), prefix, folder)) {
                // Asked of the translator because the file found may be more general than the
                // request: "de-AT" can be served by a "de" file.
                const QString loaded = program->language();
                // Qt's own texts in the same language, when the system has them.
                InstallTranslator(QLocale(loaded), QStringLiteral("qtbase"),
                                  QLibraryInfo::path(QLibraryInfo::TranslationsPath));
                return loaded;
            }
        }
    }
    // Nothing has been installed at this point, as Qt's texts are loaded only after the program's
    // own.
    return {};
}

QString LoadSystemTranslations() {
    return LoadTranslations(QLocale::system(),
                            TranslationFolders(QCoreApplication::applicationFilePath()));
}

}  // namespace kestrova
