// SPDX-License-Identifier: GPL-2.0-or-later
#include "preview/preview_menu.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>

#include "preview/preview_player.h"

namespace kestrova {
namespace {

// Builds the preview's context menu and answers questions about its items. The command number
// stored as each action's data links the parts: FindMenuItem searches by it, CommandOf reads it
// back from a chosen action, and MenuItemGreyed weighs it against the play state. Item texts are
// translated, so they cannot serve as keys.
void AddItem(QMenu& menu, int command, const QString& text) {
    QAction* item = menu.addAction(text);
    item->setData(command);
}

}  // namespace

// The caller's pointer must destroy the menu before `parent` goes, since a Qt parent also deletes
// its children.
std::unique_ptr<QMenu> LoadPreviewMenu(QWidget* parent) {
    auto menu = std::make_unique<QMenu>(QStringLiteral("PREVIEW"), parent);
    AddItem(*menu, IDM_FULLSCREEN,
            QCoreApplication::translate("kestrova::PreviewMenu", "Full screen",
                                        "preview menu: shows the video on the whole screen"));
    // Cannot be null here: the item was added just above.
    FindMenuItem(*menu, IDM_FULLSCREEN)->setCheckable(true);
    AddItem(*menu, IDM_NORMALSIZE,
            QCoreApplication::translate("kestrova::PreviewMenu", "Normal size",
                                        "preview menu: the video at its own size"));
    menu->addSeparator();
    AddItem(*menu, IDM_PLAY,
            QCoreApplication::translate("kestrova::PreviewMenu", "Play", "preview menu command"));
    AddItem(*menu, IDM_PAUSE,
            QCoreApplication::translate("kestrova::PreviewMenu", "pause",
                                        "preview menu command (lower case in English)"));
    AddItem(*menu, IDM_STOP,
            QCoreApplication::translate("kestrova::PreviewMenu", "Stop", "preview menu command"));
    menu->addSeparator();
    AddItem(*menu, IDM_CLOSE,
            QCoreApplication::translate("kestrova::PreviewMenu", "Close",
                                        "preview menu: closes the preview window"));
    return menu;
}

QAction* FindMenuItem(const QMenu& menu, int command) {
    for (QAction* item : menu.actions()) {
        // A separator carries no data, which reads as 0, so a search for 0 would otherwise match
        // one.
        if (!item->isSeparator() && item->data().toInt() == command) {
            return item;
        }
    }
    return nullptr;
}

int CommandOf(const QAction* item) {
    // QMenu::exec gives null when the menu is dismissed; 0 is no command's number, so
    // ShowContextMenu then queues nothing.
    return item ? item->data().toInt() : 0;
}

bool MenuItemGreyed(int playState, int command) {
    switch (playState) {
        case Stopped:
            return command == IDM_PAUSE || command == IDM_STOP;
        case Paused:
            return command == IDM_PAUSE;
        case Running:
            return command == IDM_PLAY;
        // Init lands here and greys nothing; Play, Pause and Stop themselves return early while no
        // file is ready.
        default:
            return false;
    }
}

}  // namespace kestrova
