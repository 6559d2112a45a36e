# SPDX-License-Identifier: GPL-2.0-or-later
# Installation as a desktop program, the help next to the built program, and the Debian package.
#
# Installed layout (prefix /usr for the package, /usr/local by default):
#   bin/kestrova, bin/kestrova-convert
#   share/kestrova/help/                    the help pages; the program looks for them relative
#                                           to itself (web/web_actions.h)
#   share/applications/<id>.desktop         menu entry and the media types it opens
#   share/metainfo/<id>.metainfo.xml        software-centre description
#   share/icons/hicolor/<size>/apps/<id>.*  the program icon
#   share/man/man1/kestrova*.1.gz           manual pages
#   share/doc/kestrova/copyright

set(KESTROVA_APP_ID "org.example.Kestrova")
set(kestrova_res "${PROJECT_SOURCE_DIR}/res")

if(KESTROVA_BUILD_GUI)
    # The programs install themselves (app/, cli/).
    if(TARGET kestrova)
        # A copy of the help next to the built program, so that Help works in the build tree.
        file(GLOB_RECURSE kestrova_help_files CONFIGURE_DEPENDS "${kestrova_res}/help/*")
        set(kestrova_help_stamp "${CMAKE_CURRENT_BINARY_DIR}/kestrova_help.stamp")
        add_custom_command(OUTPUT "${kestrova_help_stamp}"
            COMMAND ${CMAKE_COMMAND} -E rm -rf "$<TARGET_FILE_DIR:kestrova>/help"
            COMMAND ${CMAKE_COMMAND} -E copy_directory "${kestrova_res}/help"
                    "$<TARGET_FILE_DIR:kestrova>/help"
            COMMAND ${CMAKE_COMMAND} -E touch "${kestrova_help_stamp}"
            DEPENDS ${kestrova_help_files}
            COMMENT "Copying the help next to the program"
            VERBATIM)
        add_custom_target(kestrova_help_copy DEPENDS "${kestrova_help_stamp}")
        add_dependencies(kestrova kestrova_help_copy)
    endif()

    install(DIRECTORY "${kestrova_res}/help/" DESTINATION ${CMAKE_INSTALL_DATADIR}/kestrova/help)

    install(FILES "${kestrova_res}/linux/${KESTROVA_APP_ID}.desktop"
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

    configure_file("${kestrova_res}/linux/${KESTROVA_APP_ID}.metainfo.xml.in"
                   "${PROJECT_BINARY_DIR}/res/linux/${KESTROVA_APP_ID}.metainfo.xml" @ONLY)
    install(FILES "${PROJECT_BINARY_DIR}/res/linux/${KESTROVA_APP_ID}.metainfo.xml"
            DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

    set(KESTROVA_ICON_SIZES 16 24 32 48 64 128 256)
    foreach(size IN LISTS KESTROVA_ICON_SIZES)
        install(FILES "${kestrova_res}/icons/kestrova-${size}.png"
                DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
                RENAME ${KESTROVA_APP_ID}.png)
    endforeach()
    install(FILES "${kestrova_res}/icons/kestrova.svg"
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
            RENAME ${KESTROVA_APP_ID}.svg)
endif()

# Manual pages, compressed as Debian wants them (-n: no time stamp, so builds repeat exactly).
find_program(KESTROVA_GZIP gzip)
if(KESTROVA_GZIP)
    set(kestrova_man_pages kestrova-convert.1)
    if(KESTROVA_BUILD_GUI)
        list(APPEND kestrova_man_pages kestrova.1)
    endif()
    set(kestrova_man_outputs "")
    foreach(page IN LISTS kestrova_man_pages)
        set(compressed "${PROJECT_BINARY_DIR}/res/linux/${page}.gz")
        add_custom_command(OUTPUT "${compressed}"
            COMMAND ${KESTROVA_GZIP} -9 -n -c "${kestrova_res}/linux/${page}" > "${compressed}"
            DEPENDS "${kestrova_res}/linux/${page}"
            COMMENT "Compressing the manual page ${page}")
        list(APPEND kestrova_man_outputs "${compressed}")
    endforeach()
    add_custom_target(kestrova_man_pages ALL DEPENDS ${kestrova_man_outputs})
    install(FILES ${kestrova_man_outputs} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
install(FILES "${kestrova_res}/linux/copyright" DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kestrova)

# ---- Debian package: cpack -G DEB ----------------------------------------------------------------
set(CPACK_PACKAGE_NAME "kestrova")
set(CPACK_PACKAGE_VENDOR "Quarrymoss")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "Quarrymoss <kestrova@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "save the sound of WMA and other media files as WAV")
set(CPACK_PACKAGE_DESCRIPTION
    "Kestrova takes the sound out of a media file, chiefly a Windows Media Audio (WMA) file,
and saves it as an uncompressed PCM WAV file. It plays the file in a preview
window, converts the whole sound or a range marked while listening, and can be
stopped at any time. The command-line tool kestrova-convert does the same
conversion without a window.")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "sound")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${KESTROVA_HOMEPAGE}")
# Depends: the libraries the programs are linked with (Debian 12 names), and the Qt platform
# plugins, which nothing links but without which no window opens. With dpkg-shlibdeps the
# libraries and their least versions are read from the programs themselves (the C and C++
# runtime too); without it they are named here.
find_program(KESTROVA_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(KESTROVA_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "")
else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libavformat59, libavcodec59, libswresample4, libavutil57")
    if(KESTROVA_BUILD_GUI)
        string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS
            ", libmpv2, libqt6widgets6, libqt6gui6, libqt6core6")
    endif()
endif()
if(KESTROVA_BUILD_GUI)
    if(CPACK_DEBIAN_PACKAGE_DEPENDS)
        string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", ")
    endif()
    string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
    # Help and Homepage open the browser through xdg-open.
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
endif()

set(CPACK_GENERATOR "DEB")
set(CPACK_SOURCE_GENERATOR "TGZ")
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/" "/out/")
include(CPack)
