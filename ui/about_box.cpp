// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/about_box.h"

#include <QIcon>
#include <QPushButton>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/font_scaled_layout.h"
#include "ui/window_layouts.h"
#include "web/web_actions.h"

namespace kestrova {
namespace {

// The layout's controls with the two address lines, which come from the build, filled in: they
// are measured with the rest, so that they fit too.
std::vector<ControlPlace> ControlsWithAddresses(const std::string& webSiteLine,
                                                const std::string& supportLine) {
    const std::span<const ControlPlace> layout = AboutBoxLayout().controls;
    std::vector<ControlPlace> controls(layout.begin(), layout.end());
    for (ControlPlace& control : controls) {
        const std::string_view name = control.objectName;
        if (name == "webSite") {
            control.text = webSiteLine.c_str();
        } else if (name == "support") {
            control.text = supportLine.c_str();
        }
    }
    return controls;
}

}  // namespace

AboutBox::AboutBox(const QIcon& icon, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    const QString webSite = WebSiteOf(HomepageAddress());
    const std::string webSiteLine = AboutWebSiteLine(webSite).toStdString();
    const std::string supportLine = AboutSupportLine(BugReportAddress()).toStdString();
    const std::vector<ControlPlace> controls = ControlsWithAddresses(webSiteLine, supportLine);
    WindowLayout layout = AboutBoxLayout();
    layout.controls = controls;

    const LayoutUnits units = FittingUnits(layout, font(), *style());
    for (const PlacedControl& placed : PlaceControls(*this, layout, units, icon)) {
        if (auto* ok = qobject_cast<QPushButton*>(placed.widget)) {
            connect(ok, &QPushButton::clicked, this, &QDialog::accept);
            ok->setFocus();
        }
    }
    setWindowIcon(icon);
}

AboutBox::~AboutBox() = default;

}  // namespace kestrova
