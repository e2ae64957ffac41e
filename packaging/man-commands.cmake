# cmake -DPROGRAM=<zerda> -DOUTPUT=<file> -P man-commands.cmake
# Writes a help2man include file whose COMMANDS section is every command's --help, kept as it is
# laid out (no fill).
execute_process(COMMAND ${PROGRAM} help --all OUTPUT_VARIABLE text RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} help --all failed: ${status}")
endif()
string(REPLACE "\\" "\\e" text "${text}")
# A line may not begin with a roff control character.
string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
file(WRITE ${OUTPUT} "[COMMANDS]\n.nf\n${text}.fi\n")
