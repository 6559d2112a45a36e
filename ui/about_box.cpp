// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/about_box.h"

#include <QIcon>
#include <QPushButton>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/font_scaled_layout.h"
#include "ui/window_layouts.h"
#include "web/web_actions.h"

namespace kestrova {
namespace {

#ifndef KESTROVA_VERSION
#error "KESTROVA_VERSION must be set by the build"
#endif

// The box's texts in the user's language (UTF-8), by the object name of the control that shows
// them. The two address lines come from the build. The copyright line is a legal notice and stays
// as it is.
std::map<std::string_view, std::string> TranslatedTexts(const QString& webSite) {
    return {
        {"version", AboutBox::tr("Kestrova Version %1", "%1 is the program's version number")
                        .arg(QStringLiteral(KESTROVA_VERSION))
                        .toStdString()},
        {"ok", AboutBox::tr("OK").toStdString()},
        {"webSite",
         AboutBox::tr("Web: %1", "%1 is the maker's web site").arg(webSite).toStdString()},
        {"support", AboutBox::tr("Support: %1", "%1 is where bugs are reported")
                        .arg(BugReportAddress())
                        .toStdString()},
    };
}

// The layout's controls with the texts above in place of their own: they are measured with the
// rest, so that they fit too. `texts` must outlive the controls.
std::vector<ControlPlace> ControlsWithTexts(const std::map<std::string_view, std::string>& texts) {
    const std::span<const ControlPlace> layout = AboutBoxLayout().controls;
    std::vector<ControlPlace> controls(layout.begin(), layout.end());
    for (ControlPlace& control : controls) {
        if (const auto text = texts.find(control.objectName); text != texts.end()) {
            control.text = text->second.c_str();
        }
    }
    return controls;
}

}  // namespace

AboutBox::AboutBox(const QIcon& icon, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    const std::map<std::string_view, std::string> texts =
        TranslatedTexts(WebSiteOf(HomepageAddress()));
    const std::vector<ControlPlace> controls = ControlsWithTexts(texts);
    const std::string title = tr("About Kestrova").toStdString();
    WindowLayout layout = AboutBoxLayout();
    layout.title = title.c_str();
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
