# SPDX-License-Identifier: GPL-2.0-or-later
# Each source folder builds one library. Its headers are reached as "folder/name.h" through a
# folder of its own in the build tree, which only the libraries that use it see; a folder may use
# only folders made before it, so the dependencies run one way and a cycle fails to configure.
#
# kestrova_folder_library(FOLDER SOURCES files... [USES folders...] [LINK targets...])
function(kestrova_folder_library folder)
    cmake_parse_arguments(L "" "" "SOURCES;USES;LINK" ${ARGN})
    set(name kestrova_${folder})
    add_library(${name} STATIC ${L_SOURCES})
    set(headers ${PROJECT_BINARY_DIR}/headers/${folder})
    file(MAKE_DIRECTORY ${headers})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${headers}/${folder} SYMBOLIC)
    target_include_directories(${name} PUBLIC ${headers})
    foreach(used IN LISTS L_USES)
        if(NOT TARGET kestrova_${used})
            message(FATAL_ERROR "${folder}/ uses ${used}/, which is not below it: folders may "
                "use only the folders made before them (see docs/architecture.md)")
        endif()
        target_link_libraries(${name} PUBLIC kestrova_${used})
    endforeach()
    target_link_libraries(${name} PUBLIC ${L_LINK})
endfunction()
