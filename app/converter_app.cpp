// SPDX-License-Identifier: GPL-2.0-or-later
#include "converter_app.h"

#include <QCoreApplication>

#include "settings_store.h"

namespace kestrova {
namespace {

// Holds the one application object, which App() hands out by reference, and sets Qt's application
// name from the running executable's path.
CConverterApp theApp;

}  // namespace

CConverterApp& App() {
    return theApp;
}

void NameApplicationAfterExecutable() {
    QCoreApplication::setApplicationName(
        ApplicationNameFromExecutable(QCoreApplication::applicationFilePath()));
}

}  // namespace kestrova
