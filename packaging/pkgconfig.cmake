# The pkg-config file of the development package. It is written when it is installed, so that its
# prefix is the one installed into: /usr in the Debian packages, the --prefix of cmake --install.
set(ZERDA_PC_FILE ${CMAKE_BINARY_DIR}/packaging/LZerdaToken.pc)
install(CODE "
    set(PROJECT_VERSION \"${PROJECT_VERSION}\")
    set(CMAKE_INSTALL_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
    set(CMAKE_INSTALL_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
    configure_file(\"${CMAKE_CURRENT_LIST_DIR}/LZerdaToken.pc.in\" \"${ZERDA_PC_FILE}\" @ONLY)
    " COMPONENT development)
install(FILES ${ZERDA_PC_FILE} DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)
