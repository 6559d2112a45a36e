// SPDX-License-Identifier: GPL-2.0-or-later
// The start-up routine, apart from the application object so that the window's parts can use
// that object without the whole window.
#include <QTimer>

#include "app/application.h"
#include "platform/settings_store.h"
#include "ui/main_window.h"
#include "ui/templates.h"

namespace kestrova {

bool Application::InitInstance() {
    Settings().SetRegistryKey(QStringLiteral("Quarrymoss"));
    if (m_hInstance.icon.isNull()) {
        m_hInstance.icon = LoadProgramIcon();
    }
    MainWindow dlg(m_hInstance);
    m_pMainWnd = &dlg;
    if (!m_strStartupFile.isEmpty()) {
        const QString file = m_strStartupFile;
        QTimer::singleShot(0, &dlg, [&dlg, file] { dlg.OpenMediaFile(file); });
    }
    dlg.DoModal();
    m_pMainWnd = nullptr;
    return false;
}

}  // namespace kestrova
