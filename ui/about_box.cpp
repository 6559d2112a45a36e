// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/about_box.h"

#include <QIcon>
#include <QPushButton>
#include <string>
#include <vector>

#include "ui/dialog_layout.h"
#include "ui/resource.h"
#include "ui/templates.h"
#include "web/web_actions.h"

namespace kestrova {

CAboutBox::CAboutBox(const QIcon& icon, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    // The two address lines, the third and fourth texts, come from the build: the template is
    // filled with them before it is measured, so that they fit too.
    const QString webSite = WebSiteOf(HomepageAddress());
    const std::string lines[] = {AboutWebSiteLine(webSite).toStdString(),
                                 AboutSupportLine(webSite).toStdString()};
    const DialogTemplate& tpl = AboutBoxTemplate();
    std::vector<ControlTemplate> controls(tpl.controls.begin(), tpl.controls.end());
    int text = 0;
    for (ControlTemplate& control : controls) {
        const bool isText = control.kind == ControlKind::kStaticLeft ||
                            control.kind == ControlKind::kStaticLeftNoPrefix;
        if (isText && (text == 2 || text == 3)) {
            control.caption = lines[text - 2].c_str();
        }
        text += isText ? 1 : 0;
    }
    DialogTemplate filled = tpl;
    filled.controls = controls;

    const DialogBaseUnits units = FittingBaseUnits(filled, font(), *style());
    for (const BuiltControl& built : BuildFromTemplate(*this, filled, units, icon)) {
        if (built.control->id == IDC_OK) {
            auto* ok = static_cast<QPushButton*>(built.widget);
            connect(ok, &QPushButton::clicked, this, &QDialog::accept);
            ok->setFocus();
        }
    }
    setWindowIcon(icon);
}

CAboutBox::~CAboutBox() = default;

}  // namespace kestrova
