// SPDX-License-Identifier: GPL-2.0-or-later
// The About box: the program's name, version and maker.
#pragma once

#include <QDialog>

class QIcon;

namespace kestrova {

class CAboutBox : public QDialog {
    Q_OBJECT

  public:
    explicit CAboutBox(const QIcon& icon, QWidget* owner = nullptr);
    ~CAboutBox() override;
};

}  // namespace kestrova
