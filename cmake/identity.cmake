# SPDX-License-Identifier: GPL-2.0-or-later
# Who the program is: the one place a packager changes to ship it under a name of their own.
# Everything that names the program outside its code is made from these values at build time:
#   the desktop entry (its file name and Icon)                res/linux/kestrova.desktop.in
#   the metainfo (id, developer, homepage, bug tracker,       res/linux/kestrova.metainfo.xml.in
#     screenshots)
#   the icon's installed name, the desktop file name the program gives the desktop (app/), the
#   Homepage button, the update reminder and the About box (web/, ui/).
# Set them on the cmake command line, e.g. -DKESTROVA_APP_ID=org.example.Other; see
# docs/packaging.md. (debian/control names the Debian package's own maintainer and homepage.)

set(KESTROVA_APP_ID "org.example.Kestrova" CACHE STRING
    "Application ID (reverse domain name): names the desktop entry, the metainfo and the icon")
set(KESTROVA_HOMEPAGE "https://kestrova.example.org/download.html" CACHE STRING
    "Product web page opened by Homepage and the update reminder")
string(REGEX MATCH "^[a-z]+://[^/]+" kestrova_web_site "${KESTROVA_HOMEPAGE}")
if(NOT kestrova_web_site)
    message(FATAL_ERROR "KESTROVA_HOMEPAGE must be a web address: ${KESTROVA_HOMEPAGE}")
endif()
set(KESTROVA_BUG_REPORT_URL "${kestrova_web_site}/support.html" CACHE STRING
    "Where users report bugs: the About box's Support line and the metainfo's bug tracker")
set(KESTROVA_SCREENSHOTS_URL "${kestrova_web_site}/screenshots" CACHE STRING
    "Web folder of the screenshots the metainfo names (the help's images, res/help/images)")
set(KESTROVA_DEVELOPER "Quarrymoss" CACHE STRING
    "Who makes the program: the metainfo's developer name")
set(KESTROVA_MAINTAINER "Quarrymoss <kestrova@example.org>" CACHE STRING
    "Who answers for this build: the metainfo's update contact")
option(KESTROVA_UPDATE_REMINDER
    "Ask every 180 days whether to look for a new version (OFF where the system updates it)" ON)

if(NOT KESTROVA_APP_ID MATCHES "^[A-Za-z][A-Za-z0-9_-]*(\\.[A-Za-z][A-Za-z0-9_-]*)+$")
    message(FATAL_ERROR "KESTROVA_APP_ID must be a reverse domain name: ${KESTROVA_APP_ID}")
endif()
