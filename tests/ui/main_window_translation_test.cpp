// SPDX-License-Identifier: GPL-2.0-or-later
// The main window in the user's language. CTest runs this test under LANGUAGE=de, LANGUAGE=fr,
// a language the program has no translation for and English put before German: the real
// window's buttons, a box it shows, its file dialogs and the overview's context menu speak the
// language loaded, every caption is shown whole at the window's first size, and no two controls
// share a mnemonic.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSet>
#include <QStyle>
#include <map>
#include <vector>

#include "app/translations.h"
#include "ui/resource.h"
#include "ui/waveform_overview.h"
#include "window_test_support.h"

namespace kestrova {
namespace {

struct Expected {
    QString language;                    // what LoadSystemTranslations reports
    std::map<QString, QString> buttons;  // object name: caption
    QString outputCaption;               // the label before the output field
    QString outputFormatLine;            // the output's format, no file open, nothing chosen
    QString noFileText;                  // Convert pressed without a file
    QString errorCaption;
    QString openTitle;                  // the open dialog's title
    QString openFilterEnd;              // the last filter of the open dialog
    std::vector<QString> overviewMenu;  // the context menu's first entries, in order
};

const Expected kEnglish{
    "",
    {{"convert", "Convert"},
     {"openMedia", "&Open Media File"},
     {"startTime", "S&tart Time"},
     {"endTime", "&End Time"},
     {"play", "&Play"},
     {"pause", "Pa&use"},
     {"stop", "&Stop"},
     {"browse", "&Browse"},
     {"help", "&Help"},
     {"homepage", "Homepa&ge"},
     {"about", "&About"},
     {"showInFolder", "Show &in folder"},
     {"format", "For&mat..."}},
    "Output &File",
    "Output: same as source",
    "Please open a Media file first!",
    "Error",
    "Select an Media file",
    "Any Files (*)",
    {"Play Marked Range", "Set Start Here (00:00:00.000)", "Set End Here (00:00:00.000)",
     "Set Start Time\u2026", "Set End Time\u2026", "Undo Mark Change", "Redo Mark Change",
     "Zoom In", "Zoom Out", "Zoom to Marked Range", "Show Whole File"},
};

const Expected kGerman{
    "de",
    {{"convert", "Konvertieren"},
     {"openMedia", "Mediendatei &öffnen"},
     {"startTime", "S&tartzeit"},
     {"endTime", "&Endzeit"},
     {"play", "&Wiedergabe"},
     {"pause", "&Pause"},
     {"stop", "&Stopp"},
     {"browse", "&Durchsuchen"},
     {"help", "&Hilfe"},
     {"homepage", "Sta&rtseite"},
     {"about", "Ü&ber"},
     {"showInFolder", "Im &Ordner anzeigen"},
     {"format", "For&mat\u2026"}},
    "&Ausgabedatei",
    "Ausgabe: wie die Quelle",
    "Bitte öffnen Sie zuerst eine Mediendatei!",
    "Fehler",
    "Mediendatei wählen",
    "Alle Dateien (*)",
    {"Markierten Bereich wiedergeben", "Anfang hier setzen (00:00:00.000)",
     "Ende hier setzen (00:00:00.000)", "Startzeit festlegen\u2026", "Endzeit festlegen\u2026",
     "Markenänderung rückgängig", "Markenänderung wiederherstellen", "Vergrößern", "Verkleinern",
     "Auf markierten Bereich zoomen", "Ganze Datei anzeigen"},
};

const Expected kFrench{
    "fr",
    {{"convert", "Convertir"},
     {"openMedia", "&Ouvrir un fichier multimédia"},
     {"startTime", "&Début"},
     {"endTime", "&Fin"},
     {"play", "&Lecture"},
     {"pause", "&Pause"},
     {"stop", "&Arrêter"},
     {"browse", "Pa&rcourir"},
     {"help", "A&ide"},
     {"homepage", "Pa&ge d’accueil"},
     {"about", "À propo&s"},
     {"showInFolder", "Affic&her dans le dossier"},
     {"format", "For&mat\u2026"}},
    "Fichier de sor&tie",
    "Sortie\u00a0: comme la source",
    "Veuillez d’abord ouvrir un fichier multimédia\u00a0!",
    "Erreur",
    "Choisir un fichier multimédia",
    "Tous les fichiers (*)",
    {"Lire la plage marquée", "Placer le début ici (00:00:00.000)",
     "Placer la fin ici (00:00:00.000)", "Définir le début\u2026", "Définir la fin\u2026",
     "Annuler la modification des marques", "Rétablir la modification des marques", "Zoom avant",
     "Zoom arrière", "Zoomer sur la plage marquée", "Afficher tout le fichier"},
};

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

// The width a button needs for its caption: the text (mnemonic marker left out), the style's
// margin and frame. The button's size hint is no measure here: the style makes it at least 80
// pixels wide whatever the caption, more than the narrow classic buttons have room for.
int CaptionWidth(const QPushButton& button) {
    QString text = button.text();
    text.remove('&');
    const QStyle& style = *button.style();
    return button.fontMetrics().horizontalAdvance(text) +
           style.pixelMetric(QStyle::PM_ButtonMargin) +
           2 * style.pixelMetric(QStyle::PM_DefaultFrameWidth);
}

class MainWindowTranslationTest : public test::WindowTest {
  protected:
    static void SetUpTestSuite() {
        test::WindowTest::SetUpTestSuite();
        loaded_ = LoadSystemTranslations();
    }
    static QString loaded_;
    const Expected& expected_ = ExpectedTexts();
};

QString MainWindowTranslationTest::loaded_;

TEST_F(MainWindowTranslationTest, ButtonsBoxesDialogsAndTheOverviewMenuSpeakTheLanguage) {
    SCOPED_TRACE("LANGUAGE=" + qEnvironmentVariable("LANGUAGE").toStdString());
    ASSERT_EQ(loaded_, expected_.language);
    auto window = MakeWindow();
    for (const auto& [name, caption] : expected_.buttons) {
        const auto* button = window->findChild<QPushButton*>(name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        EXPECT_EQ(button->text(), caption) << name.toStdString();
    }
    const auto* outputCaption = window->findChild<QLabel*>("outputCaption");
    ASSERT_NE(outputCaption, nullptr);
    EXPECT_EQ(outputCaption->text(), expected_.outputCaption);
    const auto* outputFormat = window->findChild<QLabel*>("outputFormat");
    ASSERT_NE(outputFormat, nullptr);
    EXPECT_EQ(outputFormat->text(), expected_.outputFormatLine);

    // Convert without a file: refused with a box.
    window->Button(IDC_CONVERT)->setEnabled(true);
    window->Button(IDC_CONVERT)->click();
    ASSERT_EQ(dialogs_->boxes().size(), 1u);
    EXPECT_EQ(dialogs_->boxes()[0].text, expected_.noFileText);
    EXPECT_EQ(dialogs_->boxes()[0].caption, expected_.errorCaption);

    // The open dialog, answered with Cancel.
    dialogs_->QueueFile(std::nullopt);
    window->Button(IDC_OPEN_MEDIA)->click();
    ASSERT_EQ(dialogs_->fileDialogs().size(), 1u);
    EXPECT_EQ(dialogs_->fileDialogs()[0].title, expected_.openTitle);
    EXPECT_TRUE(dialogs_->fileDialogs()[0].filter.endsWith(";;" + expected_.openFilterEnd))
        << dialogs_->fileDialogs()[0].filter.toStdString();

    const std::unique_ptr<QMenu> menu = test::Overview(*window).ContextMenuAt(QPoint(20, 20));
    std::vector<QString> entries;
    for (const QAction* action : menu->actions()) {
        if (!action->isSeparator()) {
            entries.push_back(action->text());
        }
    }
    EXPECT_EQ(entries, expected_.overviewMenu);
}

// At the window's first size every button and label shows its caption whole, and the captions'
// mnemonics are all different.
TEST_F(MainWindowTranslationTest, EveryCaptionIsWholeAtTheFirstSizeWithItsOwnMnemonic) {
    SCOPED_TRACE("LANGUAGE=" + qEnvironmentVariable("LANGUAGE").toStdString());
    auto window = MakeWindow();
    auto* showInFolder = window->findChild<QPushButton*>("showInFolder");
    ASSERT_NE(showInFolder, nullptr);
    // Convert also reads "Stop" while a job runs.
    const QString convertCaption = window->Button(IDC_CONVERT)->text();
    for (const bool running : {false, true}) {
        window->Button(IDC_CONVERT)
            ->setText(running ? QCoreApplication::translate("kestrova::MainWindow", "Stop")
                              : convertCaption);
        for (const QPushButton* button : window->findChildren<QPushButton*>()) {
            if (button == showInFolder) {
                continue;  // shown with the finished line only, checked below
            }
            SCOPED_TRACE(button->text().toStdString());
            EXPECT_LE(CaptionWidth(*button), button->width());
            EXPECT_LE(button->sizeHint().height(), button->height());
        }
    }
    window->Button(IDC_CONVERT)->setText(convertCaption);
    for (const QLabel* label : window->findChildren<QLabel*>()) {
        if (label->isVisible() && !label->text().isEmpty()) {
            SCOPED_TRACE(label->objectName().toStdString());
            EXPECT_LE(label->sizeHint().width(), label->width()) << label->text().toStdString();
        }
    }
    // The Show in folder button, as it appears after a conversion.
    showInFolder->show();
    showInFolder->adjustSize();
    EXPECT_LE(CaptionWidth(*showInFolder), showInFolder->width());

    QSet<QChar> keys;
    std::vector<QString> captions;
    for (const QPushButton* button : window->findChildren<QPushButton*>()) {
        captions.push_back(button->text());
    }
    for (const QLabel* label : window->findChildren<QLabel*>()) {
        if (label->buddy() != nullptr) {
            captions.push_back(label->text());
        }
    }
    for (const QString& caption : captions) {
        const qsizetype marker = caption.indexOf('&');
        if (marker < 0 || marker + 1 >= caption.size()) {
            continue;
        }
        const QChar key = caption.at(marker + 1).toLower();
        EXPECT_FALSE(keys.contains(key)) << "Alt+" << QString(key).toStdString() << " twice";
        keys.insert(key);
    }
    EXPECT_GE(keys.size(), 12) << "every button but Convert has one, and the output field";
}

}  // namespace
}  // namespace kestrova
