// SPDX-License-Identifier: GPL-2.0-or-later
#include "about_box.h"

#include <QIcon>
#include <QLabel>
#include <QPushButton>

#include "dialog_layout.h"
#include "resource.h"
#include "templates.h"
#include "web_actions.h"

namespace kestrova {

CAboutBox::CAboutBox(const QIcon& icon, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    const DialogTemplate& tpl = AboutBoxTemplate();
    const DialogBaseUnits units = FittingBaseUnits(tpl, font(), *style());
    const std::vector<BuiltControl> controls = BuildFromTemplate(*this, tpl, units, icon);
    setWindowIcon(icon);

    // The two address lines, after the name and the rights notice.
    const QString webSite = WebSiteOf(HomepageAddress());
    std::vector<QLabel*> texts;
    for (const BuiltControl& built : controls) {
        if (built.control->kind == ControlKind::kStaticLeft ||
            built.control->kind == ControlKind::kStaticLeftNoPrefix) {
            texts.push_back(static_cast<QLabel*>(built.widget));
        }
        if (built.control->id == IDC_OK) {
            auto* ok = static_cast<QPushButton*>(built.widget);
            connect(ok, &QPushButton::clicked, this, &QDialog::accept);
            ok->setFocus();
        }
    }
    texts.at(2)->setText(AboutWebSiteLine(webSite));
    texts.at(3)->setText(AboutSupportLine(webSite));
}

CAboutBox::~CAboutBox() = default;

}  // namespace kestrova
