// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/dialog_seam.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace kestrova {
namespace {

// Turns the program's requests for message boxes and file dialogs into Qt dialogs, and their
// outcomes into platform-style answer numbers or optional paths. The free box functions pack their
// arguments into a BoxRequest and pass it to whatever Dialogs() returns: the replacement set by
// SetDialogs, or else the one QtDialogs object. That choice is a plain global pointer without a
// lock, looked up at each call, so a replacement takes effect from the next dialog on.
QMessageBox::Icon ToQtIcon(BoxIcon icon) {
    switch (icon) {
        case BoxIcon::kExclamation:
        case BoxIcon::kWarning:
            return QMessageBox::Warning;
        case BoxIcon::kInformation:
            return QMessageBox::Information;
        case BoxIcon::kNone:
            break;
    }
    return QMessageBox::NoIcon;
}

class QtDialogs : public DialogSeam {
  public:
    int ShowBox(const BoxRequest& r) override {
        QMessageBox box(ToQtIcon(r.icon), r.caption, r.text, QMessageBox::NoButton, r.owner);
        // The standard buttons must be set first: box.button() finds Yes and No only once they
        // exist.
        if (r.buttons == BoxButtons::kYesNo || r.buttons == BoxButtons::kYesNoCancel) {
            box.setStandardButtons(r.buttons == BoxButtons::kYesNo
                                       ? QMessageBox::Yes | QMessageBox::No
                                       : QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            box.setDefaultButton(QMessageBox::Yes);
            if (!r.yesText.isEmpty()) {
                // Changes only the caption; the button keeps its identity, so the answer is still
                // IDYES.
                box.button(QMessageBox::Yes)->setText(r.yesText);
            }
            if (!r.noText.isEmpty()) {
                box.button(QMessageBox::No)->setText(r.noText);
            }
        } else {
            box.setStandardButtons(QMessageBox::Ok);
        }
        const int answer = box.exec();
        switch (answer) {
            case QMessageBox::Yes:
                return IDYES;
            case QMessageBox::No:
                return IDNO;
            case QMessageBox::Ok:
                return IDOK;
            case QMessageBox::Cancel:
                return IDCANCEL;
            default:
                // For any other result the most cautious answer of the kind is given; a yes-or-no
                // caller gets IDNO, as it does not expect IDCANCEL.
                return r.buttons == BoxButtons::kYesNo ? IDNO : IDCANCEL;
        }
    }

    std::optional<QString> AskFile(const FileDialogRequest& r) override {
        QString start = r.initialFolder;
        if (!r.initialName.isEmpty()) {
            // Folder "/music" and name "a.wma" start at "/music/a.wma"; without a folder the name
            // stands alone.
            start = start.isEmpty() ? r.initialName : start + '/' + r.initialName;
        }
        // The save dialog does not ask before an existing file is chosen, so the caller must deal
        // with overwriting.
        const QString chosen =
            r.save ? QFileDialog::getSaveFileName(r.owner, r.title, start, r.filter, nullptr,
                                                  QFileDialog::DontConfirmOverwrite)
                   : QFileDialog::getOpenFileName(r.owner, r.title, start, r.filter);
        if (chosen.isEmpty()) {
            return std::nullopt;
        }
        return chosen;
    }

    // Uses neither `save` nor `initialName`: it always opens, starting in the folder.
    std::optional<QStringList> AskFiles(const FileDialogRequest& r) override {
        const QStringList chosen =
            QFileDialog::getOpenFileNames(r.owner, r.title, r.initialFolder, r.filter);
        if (chosen.isEmpty()) {
            return std::nullopt;
        }
        return chosen;
    }
};

// Leaves yesText and noText empty; a box with its own captions needs a BoxRequest given straight
// to ShowBox.
BoxRequest Request(QWidget* owner, const QString& text, const QString& caption, BoxButtons buttons,
                   BoxIcon icon) {
    BoxRequest request;
    request.owner = owner;
    request.text = text;
    request.caption = caption;
    request.buttons = buttons;
    request.icon = icon;
    return request;
}

QtDialogs realDialogs;
DialogSeam* dialogsInPlace = nullptr;

}  // namespace

DialogSeam& Dialogs() {
    return dialogsInPlace ? *dialogsInPlace : realDialogs;
}

void SetDialogs(DialogSeam* seam) {
    // The seam must stay alive until it is replaced or null is set, as only its address is kept.
    dialogsInPlace = seam;
}

int OwnedBox(QWidget* owner, const QString& text, const QString& caption, BoxButtons buttons,
             BoxIcon icon) {
    return Dialogs().ShowBox(Request(owner, text, caption, buttons, icon));
}

int ApplicationBox(QWidget* owner, const QString& text, BoxButtons buttons) {
    return Dialogs().ShowBox(
        Request(owner, text, QCoreApplication::applicationName(), buttons, BoxIcon::kExclamation));
}

int OwnerlessBox(const QString& text, const QString& caption, BoxButtons buttons, BoxIcon icon) {
    return Dialogs().ShowBox(Request(nullptr, text, caption, buttons, icon));
}

}  // namespace kestrova
