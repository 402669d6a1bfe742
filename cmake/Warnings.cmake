# Warnings are errors-in-waiting: every target of the project builds clean with these.
function(qv_set_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wnon-virtual-dtor -Wformat=2
                                             -Wimplicit-fallthrough
                                             $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local>)
    if(QV_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()

option(QV_WERROR "Treat warnings as errors" OFF)

# qv_library(name SOURCES ... DEPENDS ...): one static library per folder. Its links and the
# includes of its folder must follow the folder order (Layering.cmake); it compiles only after
# the includes have been checked.
function(qv_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
    qv_set_warnings(${name})
    add_dependencies(${name} qv_layering)
    set_property(GLOBAL APPEND PROPERTY QV_LIBRARY_TARGETS ${name})
endfunction()
