// SPDX-License-Identifier: GPL-2.0-or-later
// Help, the product web page and the update reminder: what reaches outside the program.
#pragma once

#include <QString>

namespace kestrova {

// The product web page (a build setting).
QString HomepageAddress();

// Opens the help at its Introduction page in the default browser.
void OpenHelpIntroduction();

// Opens the product web page.
void OpenHomepage();

// At a close request: at most once every 180 days, asks whether to look for a newer version.
void UpdateReminder(const QString& pageAddress);

}  // namespace kestrova
