# The CMake package of the development package: find_package(LZerdaToken) and the imported target
# LZerdaToken::LZerdaToken (the library exports its install rule into LZerdaTokenTargets).
include(CMakePackageConfigHelpers)
set(ZERDA_CMAKE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/LZerdaToken)
install(EXPORT LZerdaTokenTargets NAMESPACE LZerdaToken:: DESTINATION ${ZERDA_CMAKE_PACKAGE_DIR}
    COMPONENT development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/cmake/LZerdaTokenConfig.cmake.in
    ${CMAKE_BINARY_DIR}/packaging/LZerdaTokenConfig.cmake
    INSTALL_DESTINATION ${ZERDA_CMAKE_PACKAGE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/packaging/LZerdaTokenConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/packaging/LZerdaTokenConfig.cmake
              ${CMAKE_BINARY_DIR}/packaging/LZerdaTokenConfigVersion.cmake
    DESTINATION ${ZERDA_CMAKE_PACKAGE_DIR} COMPONENT development)
