// SPDX-License-Identifier: GPL-2.0-or-later
#include "preview/preview_menu.h"

#include <QAction>
#include <QMenu>

#include "preview/preview_player.h"

namespace kestrova {
namespace {

void AddItem(QMenu& menu, int command, const char* text) {
    QAction* item = menu.addAction(QString::fromLatin1(text));
    item->setData(command);
}

}  // namespace

std::unique_ptr<QMenu> LoadPreviewMenu(QWidget* parent) {
    auto menu = std::make_unique<QMenu>(QStringLiteral("PREVIEW"), parent);
    AddItem(*menu, IDM_FULLSCREEN, "Full screen");
    FindMenuItem(*menu, IDM_FULLSCREEN)->setCheckable(true);
    AddItem(*menu, IDM_NORMALSIZE, "Normal size");
    menu->addSeparator();
    AddItem(*menu, IDM_PLAY, "Play");
    AddItem(*menu, IDM_PAUSE, "pause");
    AddItem(*menu, IDM_STOP, "Stop");
    menu->addSeparator();
    AddItem(*menu, IDM_CLOSE, "Close");
    return menu;
}

QAction* FindMenuItem(const QMenu& menu, int command) {
    for (QAction* item : menu.actions()) {
        if (!item->isSeparator() && item->data().toInt() == command) {
            return item;
        }
    }
    return nullptr;
}

int CommandOf(const QAction* item) {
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
        default:
            return false;
    }
}

}  // namespace kestrova
