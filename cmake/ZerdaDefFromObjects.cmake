# cmake -DNM=<nm> -DLIST=<exports.txt> -DLIBRARY=<name> -DDEF=<out.def> -DOBJECTS=<a.obj|b.obj>
#       -P ZerdaDefFromObjects.cmake
# Writes a module definition whose entries are the real symbols of the exported names on 32-bit
# Windows: the C symbol of a function is the name with a leading underscore, plus "@<bytes of
# arguments>" for stdcall; .def entries leave that leading underscore out. Fails when a name has no
# symbol or more than one.
file(STRINGS ${LIST} names REGEX "^[A-Za-z_][A-Za-z0-9_]*$")
string(REPLACE "|" ";" objects "${OBJECTS}")
set(symbols)
foreach(object IN LISTS objects)
    execute_process(COMMAND ${NM} -g --defined-only ${object}
        OUTPUT_VARIABLE out RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "${NM} failed on ${object}")
    endif()
    string(REGEX MATCHALL "[^\n]+" lines "${out}")
    foreach(line IN LISTS lines)
        if(line MATCHES "^[0-9a-fA-F]+ T _([A-Za-z0-9_@]+)$")
            list(APPEND symbols ${CMAKE_MATCH_1})
        endif()
    endforeach()
endforeach()

set(def "; Generated from ${LIST} and the objects' symbols: do not edit.\nLIBRARY ${LIBRARY}\nEXPORTS\n")
foreach(name IN LISTS names)
    set(found)
    foreach(symbol IN LISTS symbols)
        if(symbol STREQUAL name OR symbol MATCHES "^${name}@[0-9]+$")
            list(APPEND found ${symbol})
        endif()
    endforeach()
    list(LENGTH found n)
    if(NOT n EQUAL 1)
        message(FATAL_ERROR "export ${name}: ${n} matching symbols (${found})")
    endif()
    string(APPEND def "    ${found}\n")
endforeach()
file(WRITE ${DEF} "${def}")
