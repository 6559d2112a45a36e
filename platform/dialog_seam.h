// SPDX-License-Identifier: GPL-2.0-or-later
// Every message box and file dialog of the program goes through here, so that tests can answer
// them. The three kinds of box: the main window's own (explicit caption), the application box
// (caption = application name, exclamation icon) and the box without an owner window.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace kestrova {

// kYesNoCancel: three answers, IDYES, IDNO and IDCANCEL (Esc and the close box cancel).
enum class BoxButtons { kOk, kYesNo, kYesNoCancel };
enum class BoxIcon { kNone, kExclamation, kWarning, kInformation };

// Answers, numbered as the platform's message boxes number them.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

struct BoxRequest {
    QWidget* owner = nullptr;  // null: no owner window
    QString text;
    QString caption;
    BoxButtons buttons = BoxButtons::kOk;
    BoxIcon icon = BoxIcon::kNone;
    // Captions of the Yes and No buttons in place of "Yes" and "No"; empty: those.
    QString yesText;
    QString noText;
};

struct FileDialogRequest {
    QWidget* owner = nullptr;
    bool save = false;
    QString title;
    QString filter;  // Qt filter text, e.g. "Windows Media Audio Files (*.wma);;Any Files (*)"
    QString initialFolder;  // empty: the dialog's own choice
    QString initialName;
};

class DialogSeam {
  public:
    virtual ~DialogSeam() = default;
    // Shows a modal box; returns IDOK, IDYES, IDNO or IDCANCEL.
    virtual int ShowBox(const BoxRequest& request) = 0;
    // Asks for a file; nullopt when the user cancels.
    virtual std::optional<QString> AskFile(const FileDialogRequest& request) = 0;
    // Asks for one file or more to open; nullopt when the user cancels. Without its own dialog
    // a seam gives the one file AskFile gives.
    virtual std::optional<QStringList> AskFiles(const FileDialogRequest& request) {
        if (std::optional<QString> one = AskFile(request)) {
            return QStringList{*one};
        }
        return std::nullopt;
    }
};

// The seam in use: the real Qt dialogs unless a test has put its own in place.
DialogSeam& Dialogs();
// Puts `seam` in place (null puts the real dialogs back). Not owned.
void SetDialogs(DialogSeam* seam);

// The three kinds of box. Call them on the user-interface thread.
int OwnedBox(QWidget* owner, const QString& text, const QString& caption,
             BoxButtons buttons = BoxButtons::kOk, BoxIcon icon = BoxIcon::kNone);
int ApplicationBox(QWidget* owner, const QString& text, BoxButtons buttons = BoxButtons::kOk);
int OwnerlessBox(const QString& text, const QString& caption, BoxButtons buttons = BoxButtons::kOk,
                 BoxIcon icon = BoxIcon::kNone);

}  // namespace kestrova
