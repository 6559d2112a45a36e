// SPDX-License-Identifier: GPL-2.0-or-later
// The program in the user's language. CTest runs this test four times, under LANGUAGE=de,
// LANGUAGE=fr, a language the program has no translation for and English put before German,
// the last two of which must leave every text in English: the translations built with the
// program are loaded as the program loads them at start-up, and the real windows, menus and
// boxes are looked at.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <map>
#include <memory>

#include "app/translations.h"
#include "platform/dialog_seam.h"
#include "preview/preview_geometry.h"
#include "preview/preview_menu.h"
#include "preview/preview_window.h"
#include "support/qt_support.h"
#include "support/scripted_dialogs.h"
#include "ui/about_box.h"
#include "web/web_actions.h"

namespace kestrova {
namespace {

// What the user sees in one language.
struct Expected {
    QString language;  // what LoadTranslations reports; empty for English
    std::map<int, QString> previewMenu;
    QString previewWindowTitle;
    QString pausedCaption;
    QString aboutTitle;
    QString aboutOk;
    QString aboutVersion;
    QString browserFailureCaption;
    QString browserFailureStart;
    QString qtYes;  // Qt's own button text, from Qt's translations
};

const Expected kEnglish{
    "",
    {{IDM_FULLSCREEN, "Full screen"},
     {IDM_NORMALSIZE, "Normal size"},
     {IDM_PLAY, "Play"},
     {IDM_PAUSE, "pause"},
     {IDM_STOP, "Stop"},
     {IDM_CLOSE, "Close"}},
    "Video Window",
    "song.wma  (Paused)",
    "About Kestrova",
    "OK",
    "Kestrova Version 1.0.0.1",
    "unknown errors",
    "The Program does not launch your web browser to access ",
    "&Yes",
};

const Expected kGerman{
    "de",
    {{IDM_FULLSCREEN, "Vollbild"},
     {IDM_NORMALSIZE, "Originalgröße"},
     {IDM_PLAY, "Wiedergabe"},
     {IDM_PAUSE, "Pause"},
     {IDM_STOP, "Stopp"},
     {IDM_CLOSE, "Schließen"}},
    "Videofenster",
    "song.wma  (Angehalten)",
    "Über Kestrova",
    "OK",
    "Kestrova Version 1.0.0.1",
    "Unbekannter Fehler",
    "Der Webbrowser konnte nicht gestartet werden, um ",
    "&Ja",
};

const Expected kFrench{
    "fr",
    {{IDM_FULLSCREEN, "Plein écran"},
     {IDM_NORMALSIZE, "Taille normale"},
     {IDM_PLAY, "Lecture"},
     {IDM_PAUSE, "Pause"},
     {IDM_STOP, "Arrêter"},
     {IDM_CLOSE, "Fermer"}},
    "Fenêtre vidéo",
    "song.wma  (En pause)",
    "À propos de Kestrova",
    "OK",
    "Kestrova version 1.0.0.1",
    "Erreur inconnue",
    "Le programme n’a pas pu lancer votre navigateur web pour accéder à ",
    "&Oui",
};

// The texts for the language this run was started under.
const Expected& ExpectedTexts() {
    const QString language = qEnvironmentVariable("LANGUAGE");
    if (language.startsWith("de")) {
        return kGerman;
    }
    if (language.startsWith("fr")) {
        return kFrench;
    }
    return kEnglish;
}

// Loads the translations once for the whole run, as the program does before its first window.
class TranslationTest : public testing::Test {
  protected:
    static void SetUpTestSuite() { loaded_ = LoadSystemTranslations(); }
    static QString loaded_;
    const Expected& expected_ = ExpectedTexts();
};

QString TranslationTest::loaded_;

TEST_F(TranslationTest, TheLanguageOfTheDesktopIsLoadedOrNoneAtAll) {
    SCOPED_TRACE("LANGUAGE=" + qEnvironmentVariable("LANGUAGE").toStdString());
    EXPECT_EQ(loaded_, expected_.language);
}

TEST_F(TranslationTest, ThePreviewWindowAndItsContextMenuSpeakTheLanguage) {
    const std::unique_ptr<QMenu> menu = LoadPreviewMenu(nullptr);
    for (const auto& [command, text] : expected_.previewMenu) {
        const QAction* item = FindMenuItem(*menu, command);
        ASSERT_NE(item, nullptr) << command;
        EXPECT_EQ(item->text(), text);
    }
    const PreviewWindow window{QIcon()};
    EXPECT_EQ(window.windowTitle(), expected_.previewWindowTitle);
    EXPECT_EQ(QString::fromStdString(FormatCaption("song.wma", true)), expected_.pausedCaption);
    EXPECT_EQ(QString::fromStdString(FormatCaption("song.wma", false)), "song.wma  ");
}

TEST_F(TranslationTest, TheAboutBoxSpeaksTheLanguageAndShowsEveryTextWhole) {
    AboutBox box(QIcon(), nullptr);
    EXPECT_EQ(box.windowTitle(), expected_.aboutTitle);
    const auto* ok = box.findChild<QPushButton*>("ok");
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text(), expected_.aboutOk);
    const auto* version = box.findChild<QLabel*>("version");
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->text(), expected_.aboutVersion);
    // Each text fits its control at the box's first size.
    for (const QWidget* widget : box.findChildren<QWidget*>()) {
        const auto* label = qobject_cast<const QLabel*>(widget);
        const auto* button = qobject_cast<const QAbstractButton*>(widget);
        if ((label && !label->text().isEmpty()) || button) {
            SCOPED_TRACE(widget->objectName().toStdString());
            EXPECT_LE(widget->sizeHint().width(), widget->width());
            EXPECT_TRUE(box.rect().contains(widget->geometry()));
        }
    }
}

TEST_F(TranslationTest, TheBoxSayingThatNoBrowserStartedSpeaksTheLanguage) {
    test::ScriptedDialogs dialogs;
    test::RecordingShell shell;
    shell.starts = false;
    OpenHomepage(nullptr);
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    const BoxRequest& box = dialogs.boxes()[0];
    EXPECT_EQ(box.caption, expected_.browserFailureCaption);
    EXPECT_TRUE(box.text.startsWith(expected_.browserFailureStart)) << box.text.toStdString();
    EXPECT_TRUE(box.text.contains(WebSiteOf(HomepageAddress()))) << box.text.toStdString();
}

TEST_F(TranslationTest, QtsOwnButtonsSpeakTheSameLanguage) {
    // The buttons of the message boxes and file dialogs come from Qt's own translations.
    const QDialogButtonBox buttons(QDialogButtonBox::Yes);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Yes)->text(), expected_.qtYes);
}

TEST(LanguagesBeforeEnglishTest, EnglishEndsTheLanguagesTried) {
    const std::pair<QStringList, QStringList> cases[] = {
        {{"de"}, {"de"}},
        {{"de-AT", "de", "fr"}, {"de-AT", "de", "fr"}},
        {{"fr-CA", "en-US", "de"}, {"fr-CA"}},
        {{"en-GB", "de"}, {}},
        {{"en", "fr"}, {}},
        {{"EN_us", "fr"}, {}},
        {{"C"}, {}},
        {{"POSIX", "de"}, {}},
        {{"xx", "de"}, {"xx", "de"}},
        // Languages whose code merely starts with the letters e, n.
        {{"eo", "de"}, {"eo", "de"}},
        {{}, {}},
    };
    for (const auto& [languages, before] : cases) {
        SCOPED_TRACE(languages.join(':').toStdString());
        EXPECT_EQ(LanguagesBeforeEnglish(languages), before);
    }
}

TEST(TranslationFoldersTest, TheInstalledTranslationsComeFirstThenTheBuildsOwn) {
    const std::pair<QString, QString> cases[] = {
        {"/usr/bin/kestrova", "/usr/share/kestrova/translations"},
        {"/opt/My Programs/bin/kestrova", "/opt/My Programs/share/kestrova/translations"},
        {"bin/kestrova", "share/kestrova/translations"},
    };
    for (const auto& [program, installed] : cases) {
        SCOPED_TRACE(program.toStdString());
        const QStringList folders = TranslationFolders(program);
        ASSERT_EQ(folders.size(), 2);
        EXPECT_EQ(folders[0], installed);
        EXPECT_TRUE(folders[1].endsWith("/translations"));
    }
}

}  // namespace
}  // namespace kestrova
