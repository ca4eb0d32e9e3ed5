# Installs the core library, its headers and a CMake package config, so that
# find_package(DIDUzedido CONFIG REQUIRED) + target_link_libraries(app DIDUzedido::core)
# works for a consumer.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS diduzedido_core EXPORT DIDUzedidoTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/diduzedido)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/logging/
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/diduzedido
  FILES_MATCHING PATTERN "*.h"
  PATTERN "vcl" EXCLUDE)
install(FILES ${PROJECT_SOURCE_DIR}/cmake/DiduResources.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/DIDUzedido)
install(EXPORT DIDUzedidoTargets
  NAMESPACE DIDUzedido::
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/DIDUzedido)

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/DIDUzedidoConfig.cmake.in
  ${PROJECT_BINARY_DIR}/DIDUzedidoConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/DIDUzedido)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/DIDUzedidoConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/DIDUzedidoConfig.cmake ${PROJECT_BINARY_DIR}/DIDUzedidoConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/DIDUzedido)

# The window-system layer is installed for Project1 to run; it is not part of the exported
# package, whose consumers would otherwise all need Qt.
if(TARGET diduzedido_vcl)
  install(TARGETS diduzedido_vcl
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
