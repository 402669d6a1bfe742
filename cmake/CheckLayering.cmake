# Checks every include of the library folders against the folder order of Layering.cmake and
# fails (listing each offence) when one points up or sideways, names a file by a path that does
# not start at the project root, or pulls in an operating-system header outside platform/.
#
#   cmake -DROOT=<project root> [-DSTAMP=<file to touch on success>] -P cmake/CheckLayering.cmake
#
# The build runs it before it compiles any library (target qv_layering); the layering tests run
# it over small trees that break the order.
cmake_minimum_required(VERSION 3.20)
include(${CMAKE_CURRENT_LIST_DIR}/Layering.cmake)

if(NOT ROOT)
    message(FATAL_ERROR "CheckLayering.cmake needs -DROOT=<project root>")
endif()

set(offences "")
set(files 0)
foreach(layer IN LISTS QV_LAYERS)
    file(GLOB_RECURSE sources RELATIVE ${ROOT} ${ROOT}/${layer}/*.h ${ROOT}/${layer}/*.cpp)
    foreach(source IN LISTS sources)
        qv_layer_of(${source} owner)
        if(NOT owner STREQUAL layer)
            continue()  # a file of a deeper layer (net/tls under net) is checked as that one's
        endif()
        math(EXPR files "${files} + 1")
        file(STRINGS ${ROOT}/${source} lines)
        set(number 0)
        foreach(line IN LISTS lines)
            math(EXPR number "${number} + 1")
            if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*([\"<])([^\">]+)[\">]")
                continue()
            endif()
            set(quote "${CMAKE_MATCH_1}")
            set(included "${CMAKE_MATCH_2}")
            if(quote STREQUAL "<")
                if(included MATCHES "${QV_OS_HEADER_PATTERN}" AND NOT layer STREQUAL "platform")
                    list(APPEND offences "${source}:${number}: ${layer} includes the operating-system header <${included}>, which only platform/ may include")
                endif()
                continue()
            endif()
            qv_layer_of(${included} target)
            if(target STREQUAL "")
                list(APPEND offences "${source}:${number}: \"${included}\" is not a path from the project root into a library folder")
                continue()
            endif()
            qv_layer_allows(${layer} ${target} allowed)
            if(NOT allowed)
                list(APPEND offences "${source}:${number}: ${layer} may not include ${target} (\"${included}\"), against the folder order of cmake/Layering.cmake")
            endif()
        endforeach()
    endforeach()
endforeach()

if(offences)
    # One line per offence, unwrapped, so that editors and the tests can find the place.
    foreach(offence IN LISTS offences)
        message(NOTICE "${offence}")
    endforeach()
    list(LENGTH offences count)
    message(FATAL_ERROR "${count} include(s) against the folder order (listed above)")
endif()
message(STATUS "Layering: ${files} files include only what the folder order allows")
if(STAMP)
    file(TOUCH ${STAMP})
endif()
