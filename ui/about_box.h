// SPDX-License-Identifier: GPL-2.0-or-later
// The About box: the program's name, version and maker.
#pragma once

#include <QDialog>

class QIcon;

namespace kestrova {

class AboutBox : public QDialog {
    Q_OBJECT

  public:
    explicit AboutBox(const QIcon& icon, QWidget* owner = nullptr);
    ~AboutBox() override;
};

}  // namespace kestrova
