# SPDX-License-Identifier: GPL-2.0-or-later
# Installation as a desktop program and the help next to the built program. The Debian packages
# are made from this installation by debian/rules (dpkg-buildpackage; see docs/packaging.md).
#
# Installed layout (prefix /usr for the packages, /usr/local by default):
#   bin/kestrova, bin/kestrova-convert
#   share/kestrova/help/                    the help pages; the program looks for them relative
#                                           to itself (web/web_actions.h)
#   share/applications/<id>.desktop         menu entry and the media types it opens
#   share/metainfo/<id>.metainfo.xml        software-centre description
#   share/icons/hicolor/<size>/apps/<id>.*  the program icon
#   share/man/man1/kestrova*.1.gz           manual pages
#   share/doc/kestrova/copyright

set(kestrova_res "${PROJECT_SOURCE_DIR}/res")

# The media types of the desktop entry: one for each ending kestrova-convert takes, so that the
# two lists cannot part. The endings are read from the tool's own list, their types from
# res/linux/media-types.txt.
function(kestrova_mime_types out)
    set(source "${PROJECT_SOURCE_DIR}/convert/media_endings.h")
    set(table "${kestrova_res}/linux/media-types.txt")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${source}" "${table}")
    file(READ "${source}" code)
    if(NOT code MATCHES "kMediaEndings\\[\\] = {([^}]*)}")
        message(FATAL_ERROR "The list kMediaEndings was not found in ${source}")
    endif()
    string(REGEX MATCHALL "\"[a-z0-9]+\"" endings "${CMAKE_MATCH_1}")
    list(TRANSFORM endings REPLACE "\"" "")
    file(STRINGS "${table}" rows REGEX "^[a-z0-9]")
    set(types "")
    set(listed "")
    foreach(row IN LISTS rows)
        string(REGEX REPLACE "[ \t]+" ";" fields "${row}")
        list(POP_FRONT fields ending)
        list(APPEND listed ${ending})
        if(NOT ending IN_LIST endings)
            message(FATAL_ERROR "${table} names .${ending}, which kestrova-convert does not take")
        endif()
        list(REMOVE_ITEM fields "-")
        list(APPEND types ${fields})
    endforeach()
    foreach(ending IN LISTS endings)
        if(NOT ending IN_LIST listed)
            message(FATAL_ERROR "kestrova-convert takes .${ending}: give its media types in ${table}")
        endif()
    endforeach()
    list(REMOVE_DUPLICATES types)
    list(JOIN types ";" joined)
    set(${out} "${joined};" PARENT_SCOPE)
endfunction()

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

    kestrova_mime_types(KESTROVA_MIME_TYPES)
    configure_file("${kestrova_res}/linux/kestrova.desktop.in"
                   "${PROJECT_BINARY_DIR}/res/linux/${KESTROVA_APP_ID}.desktop" @ONLY)
    install(FILES "${PROJECT_BINARY_DIR}/res/linux/${KESTROVA_APP_ID}.desktop"
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

    # The metainfo's update contact is the maintainer's mail address.
    string(REGEX REPLACE "^.*<(.*)>.*$" "\\1" KESTROVA_MAINTAINER_EMAIL "${KESTROVA_MAINTAINER}")
    configure_file("${kestrova_res}/linux/kestrova.metainfo.xml.in"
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
    if(TARGET install_layout_test)
        add_dependencies(install_layout_test kestrova_man_pages)  # it installs them
    endif()
    install(FILES ${kestrova_man_outputs} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
# The licence statement, kept in the Debian form (debian/copyright) for both ways of installing.
install(FILES "${PROJECT_SOURCE_DIR}/debian/copyright" DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kestrova)
