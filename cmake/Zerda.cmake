# Shared helpers for the project's folders.

# zerda_library(<name> SOURCES <files...> [LINK <libs...>])
# A static library of the listed files of the calling folder; the repository root is its include
# root, so headers are named by their path ("core/devices/ZerdaDevices.h").
function(zerda_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LINK" ${ARGN})
    if(NOT ARG_SOURCES)
        message(FATAL_ERROR "zerda_library(${name}): no SOURCES")
    endif()
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/include)
    target_link_libraries(${name} PUBLIC ${ARG_LINK})
endfunction()

# zerda_exports(<list> MAP <out.map> EXTRA <names...>)
# zerda_exports(<list> DEF <out.def> LIBRARY <name> OBJECTS <object library>)
# Writes the export table of a library from its list of exported names (one a line), so the names
# are written once: with MAP the ELF version script (the list and EXTRA global, the rest local);
# with DEF (32-bit Windows) the module definition, at build time from the symbol tables of the
# OBJECTS: each entry is the export's real symbol (ZK_GetSerial@4 for a stdcall function, _GetSerial
# for an asm label), which the linker exports undecorated with --kill-at and dlltool -k turns into
# an import library for the header's declarations. Sets ZERDA_EXPORT_COUNT to the list's length.
function(zerda_exports list)
    cmake_parse_arguments(ARG "" "MAP;DEF;LIBRARY;OBJECTS" "EXTRA" ${ARGN})
    file(STRINGS ${list} names REGEX "^[A-Za-z_][A-Za-z0-9_]*$")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list})
    list(LENGTH names count)
    if(ARG_MAP)
        set(map "/* Generated from ${list}: do not edit. */\n{\n  global:\n")
        foreach(n IN LISTS names ARG_EXTRA)
            string(APPEND map "    ${n};\n")
        endforeach()
        string(APPEND map "  local:\n    *;\n};\n")
        file(CONFIGURE OUTPUT ${ARG_MAP} CONTENT "${map}")
    endif()
    if(ARG_DEF)
        add_custom_command(OUTPUT ${ARG_DEF}
            COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DLIST=${list} -DLIBRARY=${ARG_LIBRARY}
                    -DDEF=${ARG_DEF} "-DOBJECTS=$<JOIN:$<TARGET_OBJECTS:${ARG_OBJECTS}>,|>"
                    -P ${PROJECT_SOURCE_DIR}/cmake/ZerdaDefFromObjects.cmake
            DEPENDS ${list} ${PROJECT_SOURCE_DIR}/cmake/ZerdaDefFromObjects.cmake
                    $<TARGET_OBJECTS:${ARG_OBJECTS}>
            COMMENT "Writing ${ARG_DEF} from the symbols of ${ARG_OBJECTS}"
            VERBATIM)
    endif()
    set(ZERDA_EXPORT_COUNT ${count} PARENT_SCOPE)
endfunction()
