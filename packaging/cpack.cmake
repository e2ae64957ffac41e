# Debian packages of the suite, made by CPack from the install rules, one component a package:
#
#   component     package              contents
#   runtime       liblzerdatoken1      the library (libLZerdaToken.so.1), the udev rule
#   development   liblzerdatoken-dev   LZerdaToken.h, libLZerdaToken.so, LZerdaToken.pc, the CMake
#                                      package (find_package(LZerdaToken))
#   tools         zerda-tools          zerda, zerda-vtoken and their manual pages
#   builder       zerda-builder        zerda-builder, the wizard ZerdaBuilderFa / ZerdaBuilderEn and
#                                      its help pages (lib/zerda-builder, linked from bin)
#
# Build the tree, then:  cpack --config <build>/CPackConfig.cmake -B <build>/packages
# Install rules without a component (zerda-text, the example program) go into no package.
# For packages that follow Debian's multiarch layout, configure with -DCMAKE_INSTALL_PREFIX=/usr.

include(${CMAKE_CURRENT_LIST_DIR}/pkgconfig.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/cmake-package.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/manpages.cmake)

set(ZERDA_PACKAGE_MAINTAINER "Zerda token developers" CACHE STRING "Maintainer field of the Debian packages")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zerda)
set(CPACK_PACKAGE_VENDOR "Zerda")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${ZERDA_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime development tools builder)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Dependencies on other packages are computed from the binaries (dpkg-shlibdeps); the library of
# this build is found in the build tree, and the packages of this build depend on each other by
# exact version.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/lib)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(ZERDA_DEB_VERSION "${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}")

# runtime -> liblzerdatoken1
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME liblzerdatoken1)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "client library of the Zerda USB security token
LZerdaToken lists the plugged-in Zerda tokens, selects one by serial and uses it: data memory,
PIN and user key, the token's cipher, RSA with the token's key pair, hashing and the key server.
It also lists virtual tokens (ZERDA_VIRTUAL_TOKENS). The udev rule gives the user at the seat
access to the token's hidraw node.")
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)  # a shlibs file for the package with the library
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# postinst/postrm reload udev's rules (when udev runs); the trigger runs ldconfig.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA
    ${CMAKE_CURRENT_LIST_DIR}/debian/postinst
    ${CMAKE_CURRENT_LIST_DIR}/debian/postrm
    ${CMAKE_CURRENT_LIST_DIR}/debian/triggers)

# development -> liblzerdatoken-dev
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME liblzerdatoken-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "liblzerdatoken1 (= ${ZERDA_DEB_VERSION})")
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "client library of the Zerda USB security token (development files)
The header LZerdaToken.h, the pkg-config file LZerdaToken.pc and the CMake package
(find_package(LZerdaToken), target LZerdaToken::LZerdaToken) for programs that use the
LZerdaToken library.")

# tools -> zerda-tools
set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME zerda-tools)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS "liblzerdatoken1 (= ${ZERDA_DEB_VERSION})")
set(CPACK_DEBIAN_TOOLS_DESCRIPTION "command-line tools for Zerda USB security tokens
zerda lists and watches tokens, reads and writes their data memory, uses their cipher and RSA
key pair, hashes, fetches public keys and diagnoses why a token is not found. zerda-vtoken
creates and manages virtual tokens for development and tests without hardware.")

# builder -> zerda-builder
set(CPACK_DEBIAN_BUILDER_PACKAGE_NAME zerda-builder)
set(CPACK_DEBIAN_BUILDER_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_BUILDER_DESCRIPTION "programming tool for Zerda USB security tokens
ZerdaBuilderFa (Persian) and ZerdaBuilderEn (English) are the wizard with which administrators
program tokens: passwords, PIN and user key, partitions and default data, RSA key pairs, from a
recipe file (.zkf) or step by step; they also enable, reset and clear the PIN of tokens.
zerda-builder does the same on the command line, for programming tokens in batches.")

include(CPack)
