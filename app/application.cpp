// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/application.h"

#include <QCoreApplication>

#include "platform/settings_store.h"

namespace kestrova {
namespace {

Application theApp;

}  // namespace

Application& App() {
    return theApp;
}

void NameApplicationAfterExecutable() {
    QCoreApplication::setApplicationName(
        ApplicationNameFromExecutable(QCoreApplication::applicationFilePath()));
}

}  // namespace kestrova
