# Manual pages of the command-line tools, made from their --help by help2man (Debian package
# help2man) and installed with the tools. Without help2man the build goes on without them.
find_program(ZERDA_HELP2MAN help2man)
find_program(ZERDA_GZIP gzip)
if(CMAKE_CROSSCOMPILING)
    return()  # the tools cannot run on the build machine
endif()
if(NOT ZERDA_HELP2MAN OR NOT ZERDA_GZIP)
    message(STATUS "help2man or gzip not found: the tools get no manual pages (scripts/setup-deps installs them)")
    return()
endif()

set(ZERDA_MAN_DIR ${CMAKE_BINARY_DIR}/packaging/man)
set(ZERDA_MAN_PAGES)
# <tool> <one-line description for the NAME section>
foreach(entry IN ITEMS
        "zerda|everyday command-line tool for Zerda USB security tokens"
        "zerda-vtoken|create, inspect, plug, unplug and break virtual Zerda tokens")
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 tool)
    list(GET entry 1 summary)
    if(NOT TARGET ${tool})
        continue()
    endif()
    set(page ${ZERDA_MAN_DIR}/${tool}.1)
    # zerda's page also holds the help of every command.
    set(include_commands)
    set(include_options)
    if(tool STREQUAL "zerda")
        set(include ${ZERDA_MAN_DIR}/zerda-commands.h2m)
        set(include_commands COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:zerda> -DOUTPUT=${include}
                                     -P ${CMAKE_CURRENT_LIST_DIR}/man-commands.cmake)
        set(include_options --include=${include})
    endif()
    add_custom_command(OUTPUT ${page}.gz
        COMMAND ${CMAKE_COMMAND} -E make_directory ${ZERDA_MAN_DIR}
        ${include_commands}
        COMMAND ${ZERDA_HELP2MAN} --no-info --version-string=${PROJECT_VERSION} --name=${summary}
                ${include_options} --output=${page} $<TARGET_FILE:${tool}>
        COMMAND ${ZERDA_GZIP} -9nf ${page}
        DEPENDS ${tool} ${CMAKE_CURRENT_LIST_DIR}/man-commands.cmake
        COMMENT "Manual page of ${tool}"
        VERBATIM)
    list(APPEND ZERDA_MAN_PAGES ${page}.gz)
endforeach()
if(NOT ZERDA_MAN_PAGES)
    return()
endif()
add_custom_target(zerda-manpages ALL DEPENDS ${ZERDA_MAN_PAGES})
install(FILES ${ZERDA_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tools)
