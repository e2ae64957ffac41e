# The test programs that both systems build: each one's shared sources (from tests/) and libraries.
# A system's own files and libraries are added where it defines the program: tests/unit and
# tests/integration for Linux, tests/wine for Windows.
set(ZERDA_SUITE_test_text_SOURCES unit/platform/test_text_codec.cpp)
set(ZERDA_SUITE_test_text_LINK zerda_textcodec)

set(ZERDA_SUITE_test_platform_SOURCES
    unit/platform/test_bstr.cpp unit/platform/test_random.cpp
    unit/platform/test_token_lock_threads.cpp)
set(ZERDA_SUITE_test_platform_LINK zerda_devices zerda_test_support)

set(ZERDA_SUITE_test_wire_SOURCES unit/wire/test_transforms.cpp)
set(ZERDA_SUITE_test_wire_LINK zerda_devices zerda_test_support)

set(ZERDA_SUITE_test_devices_SOURCES
    unit/core/devices/test_convertor.cpp unit/core/devices/test_error_table.cpp
    unit/core/devices/test_frame.cpp unit/core/devices/test_registry.cpp)
set(ZERDA_SUITE_test_devices_LINK zerda_devices zerda_test_support)

set(ZERDA_SUITE_test_bigmath_SOURCES
    unit/core/crypto/test_bigint.cpp unit/core/crypto/test_bigint_random.cpp
    unit/core/crypto/test_rsa.cpp unit/core/crypto/test_public_key.cpp)
set(ZERDA_SUITE_test_bigmath_LINK zerda_bigmath zerda_test_support)

set(ZERDA_SUITE_test_crypto_cmds_SOURCES
    unit/core/crypto/test_hashing.cpp unit/core/crypto/test_token_crypto_wire.cpp)
set(ZERDA_SUITE_test_crypto_cmds_LINK zerda_crypto zerda_test_support)

set(ZERDA_SUITE_test_token_commands_SOURCES
    unit/core/commands/test_identity_commands.cpp unit/core/commands/test_data_commands.cpp
    unit/core/commands/test_credentials.cpp)
set(ZERDA_SUITE_test_token_commands_LINK zerda_token_commands zerda_test_support)

set(ZERDA_SUITE_test_legacy_SOURCES
    unit/core/commands/test_lock_protocol.cpp unit/core/commands/test_lock_operations.cpp
    unit/core/commands/test_lock_data.cpp)
set(ZERDA_SUITE_test_legacy_LINK zerda_lock_commands zerda_vtoken_legacy zerda_test_support)

set(ZERDA_SUITE_test_dispatcher_SOURCES unit/core/commands/test_dispatcher.cpp)
set(ZERDA_SUITE_test_dispatcher_LINK zerda_dispatcher zerda_test_support)

set(ZERDA_SUITE_test_devices_vtoken_SOURCES integration/devices/test_identity_vtoken.cpp)
set(ZERDA_SUITE_test_devices_vtoken_LINK zerda_token_commands zerda_backends zerda_test_support)

set(ZERDA_SUITE_test_token_data_vtoken_SOURCES
    integration/token_data/test_vtoken_data.cpp integration/token_data/test_vtoken_credentials.cpp)
set(ZERDA_SUITE_test_token_data_vtoken_LINK zerda_token_commands zerda_vtoken zerda_test_support)

set(ZERDA_SUITE_test_crypto_cmds_vtoken_SOURCES integration/crypto_cmds/test_token_rsa.cpp)
set(ZERDA_SUITE_test_crypto_cmds_vtoken_LINK zerda_crypto zerda_vtoken zerda_test_support)

set(ZERDA_SUITE_test_vtoken_SOURCES integration/vtoken/test_vtoken_firmware.cpp)
set(ZERDA_SUITE_test_vtoken_LINK zerda_vtoken zerda_wire zerda_test_support)

# zerda_suite(<name> [SOURCES <this system's files...>] [LINK <libs...>] [ARGS <arguments...>])
# The shared program <name> through this system's zerda_test: its shared sources and libraries
# followed by the given ones.
function(zerda_suite name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LINK;ARGS" ${ARGN})
    if(NOT DEFINED ZERDA_SUITE_${name}_SOURCES)
        message(FATAL_ERROR "zerda_suite: no shared suite named ${name} (tests/suites.cmake)")
    endif()
    list(TRANSFORM ZERDA_SUITE_${name}_SOURCES PREPEND ${PROJECT_SOURCE_DIR}/tests/
         OUTPUT_VARIABLE shared)
    set(args)
    if(ARG_ARGS)
        set(args ARGS ${ARG_ARGS})
    endif()
    zerda_test(${name}
        SOURCES ${shared} ${ARG_SOURCES}
        LINK ${ZERDA_SUITE_${name}_LINK} ${ARG_LINK}
        ${args})
endfunction()
