# Shared helpers for the project's folders.

# zerda_library(<name> SOURCES <globs...> [LINK <libs...>])
# A static library made of the files that match the globs in the calling folder. Backends of other
# platforms (*_linux.cpp, *_win.cpp) are left out, so one folder holds every OS's implementation and
# the build picks the one for this system. A glob that matches nothing yet defines no target.
function(zerda_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LINK" ${ARGN})
    file(GLOB srcs CONFIGURE_DEPENDS ${ARG_SOURCES})
    foreach(os IN ITEMS linux win)
        if(NOT os STREQUAL ZERDA_PLATFORM)
            list(FILTER srcs EXCLUDE REGEX "_${os}\\.(cpp|c)$")
        endif()
    endforeach()
    if(NOT srcs)
        return()
    endif()
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/include)
    target_link_libraries(${name} PUBLIC ${ARG_LINK})
endfunction()

# Adds every sub-folder of the calling folder (one or two levels down) that has a CMakeLists.txt.
function(zerda_add_subfolders)
    file(GLOB lists CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt
                                      ${CMAKE_CURRENT_SOURCE_DIR}/*/*/CMakeLists.txt)
    list(SORT lists)
    foreach(l IN LISTS lists)
        get_filename_component(dir ${l} DIRECTORY)
        add_subdirectory(${dir})
    endforeach()
endfunction()
