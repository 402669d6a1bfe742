# What `cmake --install` puts where, and the Debian package CPack makes from the same:
#
#   bin/kFeedDoc                          the program
#   lib/libqv_*.a                         the component library, one archive per folder
#   include/quorvel/<folder>/*.h          the public Qv classes and every header they include
#   lib/cmake/Quorvel/                    find_package(Quorvel): the imported target Quorvel::quorvel
#   lib/pkgconfig/quorvel.pc              pkg-config --cflags --libs quorvel
#   share/man/man1/kFeedDoc.1.gz          the manual page
#
# The headers keep their folders, because every header includes its neighbours from the root
# ("core/StringBuffer.h"); the installed include folder is that root.
include(GNUInstallDirs)

set(QV_INSTALL_NAME quorvel)
set(QV_INSTALL_INCLUDE_ROOT ${CMAKE_INSTALL_INCLUDEDIR}/${QV_INSTALL_NAME})
set(QV_INSTALL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Quorvel)

# The headers `roots` include, directly or through each other ("folder/File.h" lines only; the
# standard and outside headers are the user's own to find), as paths from the project root.
function(qv_header_closure out)
    set(pending ${ARGN})
    set(found "")
    while(pending)
        list(POP_FRONT pending header)
        if(header IN_LIST found)
            continue()
        endif()
        if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${header})
            message(FATAL_ERROR "${header} is included by a public header but does not exist")
        endif()
        list(APPEND found ${header})
        file(STRINGS ${PROJECT_SOURCE_DIR}/${header} lines REGEX "^[ \t]*#[ \t]*include[ \t]+\"")
        foreach(line IN LISTS lines)
            string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+\"([^\"]+)\".*" "\\1" included "${line}")
            list(APPEND pending ${included})
        endforeach()
    endwhile()
    list(SORT found)
    set(${out} ${found} PARENT_SCOPE)
endfunction()

function(qv_install)
    # The program.
    install(TARGETS kFeedDoc RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

    # The library: every folder's archive but the program's own, in the order of the folders
    # (each after those it uses).
    get_property(libraries GLOBAL PROPERTY QV_LIBRARY_TARGETS)
    list(REMOVE_ITEM libraries qv_app)

    # LibTomMath has no CMake package: the build links it by its full path, the installed
    # library by name ("-ltommath", found where the system keeps it), so that the package
    # config names no path of the machine that built it.
    foreach(library IN LISTS libraries)
        foreach(property INTERFACE_LINK_LIBRARIES INTERFACE_INCLUDE_DIRECTORIES)
            get_target_property(values ${library} ${property})
            if(NOT values OR NOT TOMMATH_LIBRARY)
                continue()
            endif()
            list(TRANSFORM values REPLACE "^${TOMMATH_LIBRARY}$"
                 "$<BUILD_INTERFACE:${TOMMATH_LIBRARY}>$<INSTALL_INTERFACE:tommath>")
            list(TRANSFORM values REPLACE "^${TOMMATH_INCLUDE_DIR}$"
                 "$<BUILD_INTERFACE:${TOMMATH_INCLUDE_DIR}>")
            set_target_properties(${library} PROPERTIES ${property} "${values}")
        endforeach()
    endforeach()

    # The one target a user links: all of the library, with the installed include root.
    add_library(quorvel INTERFACE)
    target_link_libraries(quorvel INTERFACE qv_rss)
    target_include_directories(quorvel INTERFACE $<INSTALL_INTERFACE:${QV_INSTALL_INCLUDE_ROOT}>)

    install(TARGETS ${libraries} quorvel EXPORT QuorvelTargets
            ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
    install(EXPORT QuorvelTargets NAMESPACE Quorvel:: DESTINATION ${QV_INSTALL_CMAKE_DIR})

    include(CMakePackageConfigHelpers)
    configure_package_config_file(${PROJECT_SOURCE_DIR}/packaging/QuorvelConfig.cmake.in
        ${PROJECT_BINARY_DIR}/packaging/QuorvelConfig.cmake
        INSTALL_DESTINATION ${QV_INSTALL_CMAKE_DIR})
    write_basic_package_version_file(${PROJECT_BINARY_DIR}/packaging/QuorvelConfigVersion.cmake
        VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
    install(FILES ${PROJECT_BINARY_DIR}/packaging/QuorvelConfig.cmake
                  ${PROJECT_BINARY_DIR}/packaging/QuorvelConfigVersion.cmake
            DESTINATION ${QV_INSTALL_CMAKE_DIR})

    # pkg-config: the archives in link order (each before those it uses), then the outside
    # libraries. Everything is static, so everything is in Libs.
    set(linkFlags "")
    foreach(library IN LISTS libraries)
        string(PREPEND linkFlags "-l${library} ")
    endforeach()
    set(QV_PKGCONFIG_LIBS "${linkFlags}-lbz2 -ltommath -pthread")
    file(RELATIVE_PATH QV_PKGCONFIG_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
    string(REGEX REPLACE "/$" "" QV_PKGCONFIG_TO_PREFIX "${QV_PKGCONFIG_TO_PREFIX}")
    configure_file(${PROJECT_SOURCE_DIR}/packaging/quorvel.pc.in
                   ${PROJECT_BINARY_DIR}/packaging/quorvel.pc @ONLY)
    install(FILES ${PROJECT_BINARY_DIR}/packaging/quorvel.pc
            DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

    # The public headers: the Qv classes and all they include.
    file(GLOB publicHeaders RELATIVE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/rss/Qv*.h)
    qv_header_closure(headers ${publicHeaders})
    foreach(header IN LISTS headers)
        get_filename_component(folder ${header} DIRECTORY)
        install(FILES ${PROJECT_SOURCE_DIR}/${header}
                DESTINATION ${QV_INSTALL_INCLUDE_ROOT}/${folder})
    endforeach()

    # The manual page, compressed as Debian installs manual pages (-n: no name or time stamp,
    # so that two builds give the same bytes).
    find_program(QV_GZIP gzip REQUIRED)
    set(manPage ${PROJECT_BINARY_DIR}/packaging/kFeedDoc.1.gz)
    add_custom_command(OUTPUT ${manPage}
        COMMAND ${QV_GZIP} -9n -c ${PROJECT_SOURCE_DIR}/packaging/kFeedDoc.1 > ${manPage}
        DEPENDS ${PROJECT_SOURCE_DIR}/packaging/kFeedDoc.1
        VERBATIM)
    add_custom_target(qv_man_page ALL DEPENDS ${manPage})
    install(FILES ${manPage} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

    # Debian's copyright and changelog, where every package keeps them.
    set(docFolder ${CMAKE_INSTALL_DATAROOTDIR}/doc/kfeeddoc)
    set(changelog ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
    add_custom_command(OUTPUT ${changelog}
        COMMAND ${QV_GZIP} -9n -c ${PROJECT_SOURCE_DIR}/packaging/changelog > ${changelog}
        DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog
        VERBATIM)
    add_custom_target(qv_changelog ALL DEPENDS ${changelog})
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${changelog}
            DESTINATION ${docFolder})
endfunction()

# The Debian package: `cpack -G DEB` in the build folder (a Release build; see the README).
function(qv_debian_package)
    set(CPACK_GENERATOR DEB)
    set(CPACK_PACKAGE_NAME kfeeddoc)
    set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
    set(CPACK_PACKAGE_CONTACT "kFeedDoc developers <kfeeddoc-developers@example.com>")
    set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "exports one RSS feed as a fixed UTF-16 document")
    # The long description: CPack puts the summary above it and indents its lines; an empty
    # line separates paragraphs.
    set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
        "kFeedDoc downloads one RSS feed over HTTP or HTTPS, parses it and writes the\nchannel and its items into Temp_RSS.xml, a fixed UTF-16LE document, with a\nday-by-day application log of every step.\n\nThe package also holds the component library the program is built on\n(static archives, headers, a CMake package and a pkg-config file).")
    set(CPACK_DEBIAN_PACKAGE_SECTION utils)
    set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libbz2-1.0, libtommath1")
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
    set(CPACK_STRIP_FILES ON)
    include(CPack)
endfunction()
