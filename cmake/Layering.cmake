# The order of the library's folders. Each folder may include and link only itself and the
# folders listed for it; what is not listed (a folder above it, or beside it) is refused.
#
#   platform <- core <- encoding <- xml
#                    <- compress
#   core, encoding, xml <- net/crypto
#   core <- net (sockets, name lookups, the connection object and its secure-channel seam)
#   net, net/crypto <- net/tls (the TLS client, which implements the seam)
#   compress, xml <- http/message (URLs, header model, body text: no sockets)
#   http/message, net/tls, net <- http <- rss <- app
#
# The sockets of net/ know the secure channel only through the seam's interface; the TLS client
# of net/tls sits above them. The HTTP client is the one that makes a TLS channel and hands it to
# the connection object.
#
# Used twice: at configure time for the links of every library target (qv_check_layering_links),
# and by CheckLayering.cmake, which the build runs over every include before it compiles.

set(QV_LAYERS platform core encoding xml compress net/crypto net net/tls http/message http rss app)

set(QV_LAYER_USES_platform "")
set(QV_LAYER_USES_core platform)
set(QV_LAYER_USES_encoding core platform)
set(QV_LAYER_USES_xml encoding core platform)
set(QV_LAYER_USES_compress core platform)
set(QV_LAYER_USES_net/crypto xml encoding core platform)
set(QV_LAYER_USES_net core platform)
set(QV_LAYER_USES_net/tls net net/crypto xml encoding core platform)
set(QV_LAYER_USES_http/message compress xml encoding core platform)
set(QV_LAYER_USES_http http/message net/tls net net/crypto compress xml encoding core platform)
set(QV_LAYER_USES_rss http http/message net/tls net net/crypto compress xml encoding core platform)
set(QV_LAYER_USES_app rss http http/message net/tls net net/crypto compress xml encoding core platform)

# Operating-system headers, which only platform/ includes.
set(QV_OS_HEADER_PATTERN
    "^(sys|arpa|netinet|net|linux)/|^(unistd|fcntl|pwd|grp|netdb|poll|dlfcn|dirent|pthread|signal|spawn|termios|sched|semaphore|windows|winsock2|ws2tcpip)\\.h$")

# The layer a path relative to the project root belongs to (its longest matching folder), or ""
# when it lies in none.
function(qv_layer_of path out)
    set(found "")
    foreach(layer IN LISTS QV_LAYERS)
        string(LENGTH "${layer}" length)
        string(LENGTH "${found}" foundLength)
        if(path MATCHES "^${layer}/" AND length GREATER foundLength)
            set(found ${layer})
        endif()
    endforeach()
    set(${out} "${found}" PARENT_SCOPE)
endfunction()

# Whether a folder of layer `from` may use layer `to`.
function(qv_layer_allows from to out)
    if(from STREQUAL to OR to IN_LIST QV_LAYER_USES_${from})
        set(${out} TRUE PARENT_SCOPE)
    else()
        set(${out} FALSE PARENT_SCOPE)
    endif()
endfunction()

# For the project (not the script): checks the links of every library target now, and makes the
# target qv_layering, which checks the includes of the library folders before any library
# compiles (every qv_library depends on it) and again whenever one of them changes.
function(qv_check_layering)
    set(offences "")
    get_property(libraries GLOBAL PROPERTY QV_LIBRARY_TARGETS)
    foreach(library IN LISTS libraries)
        get_target_property(directory ${library} SOURCE_DIR)
        file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${directory})
        qv_layer_of("${folder}/" layer)
        if(NOT layer STREQUAL folder)
            list(APPEND offences "${library} (${folder}/): the folder has no place in the order of cmake/Layering.cmake")
            continue()
        endif()
        get_target_property(links ${library} LINK_LIBRARIES)
        foreach(link IN LISTS links)
            if(NOT TARGET ${link})
                continue()
            endif()
            get_target_property(imported ${link} IMPORTED)
            if(imported)
                continue()  # an outside library, such as bzip2
            endif()
            get_target_property(linkDirectory ${link} SOURCE_DIR)
            file(RELATIVE_PATH linkFolder ${PROJECT_SOURCE_DIR} ${linkDirectory})
            qv_layer_of("${linkFolder}/" linkLayer)
            qv_layer_allows("${layer}" "${linkLayer}" allowed)
            if(linkLayer STREQUAL "" OR NOT allowed)
                list(APPEND offences "${library} (${layer}/) may not link ${link} (${linkFolder}/)")
            endif()
        endforeach()
    endforeach()
    if(offences)
        list(JOIN offences "\n" text)
        message(FATAL_ERROR "Links against the folder order:\n${text}")
    endif()

    set(scanned "")
    foreach(layer IN LISTS QV_LAYERS)
        file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${layer}/*.h
             ${PROJECT_SOURCE_DIR}/${layer}/*.cpp)
        list(APPEND scanned ${sources})
    endforeach()
    list(REMOVE_DUPLICATES scanned)
    set(stamp ${CMAKE_BINARY_DIR}/layering.stamp)
    add_custom_command(OUTPUT ${stamp}
        COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR} -DSTAMP=${stamp}
                -P ${PROJECT_SOURCE_DIR}/cmake/CheckLayering.cmake
        DEPENDS ${scanned} ${PROJECT_SOURCE_DIR}/cmake/CheckLayering.cmake
                ${PROJECT_SOURCE_DIR}/cmake/Layering.cmake
        COMMENT "Checking the includes of the library folders against the folder order"
        VERBATIM)
    add_custom_target(qv_layering ALL DEPENDS ${stamp})
endfunction()
