# Install rules and package files: a CMake package config with the components core (always)
# and vcl (the Qt window-system layer, when built), and a pkg-config file for the core.
#
#   find_package(DIDUzedido CONFIG REQUIRED)                   -> DIDUzedido::core
#   find_package(DIDUzedido CONFIG REQUIRED COMPONENTS vcl)    -> DIDUzedido::vcl as well
#   pkg-config --cflags --libs diduzedido
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/DIDUzedido)

# One library of the package: its files, its headers and its exported target, all in the
# install component of the same name.
function(didu_install_library target export component)
  install(TARGETS ${target} EXPORT ${export}
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT ${component}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT ${component}
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${component}
    FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT ${component})
  install(EXPORT ${export} NAMESPACE DIDUzedido:: DESTINATION ${package_dir} COMPONENT ${component})
endfunction()

didu_install_library(diduzedido_core DIDUzedidoTargets core)
if(TARGET diduzedido_vcl)
  didu_install_library(diduzedido_vcl DIDUzedidoVclTargets vcl)
endif()

# A static core carries its private dependencies into the consumer's link.
get_target_property(DIDU_CORE_TYPE diduzedido_core TYPE)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/DIDUzedidoConfig.cmake.in
  ${PROJECT_BINARY_DIR}/DIDUzedidoConfig.cmake
  INSTALL_DESTINATION ${package_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/DIDUzedidoConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/DIDUzedidoConfig.cmake
  ${PROJECT_BINARY_DIR}/DIDUzedidoConfigVersion.cmake
  ${PROJECT_SOURCE_DIR}/cmake/DiduResources.cmake
  DESTINATION ${package_dir} COMPONENT core)

# pkg-config: the prefix is found from the file's own place, so the installation may be
# moved, and `cmake --install --prefix` (which configures nothing) gives a true file too.
file(RELATIVE_PATH DIDU_PC_PREFIX_FROM_PCDIR "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(DIDU_PC_${dir} "${CMAKE_INSTALL_${dir}}")
  else()
    set(DIDU_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
get_target_property(DIDU_CORE_OUTPUT_NAME diduzedido_core OUTPUT_NAME)
# A shared core hides SQLite; only a static one hands it on to the consumer's link.
set(DIDU_PC_REQUIRES_PRIVATE "")
if(DIDU_CORE_TYPE STREQUAL "STATIC_LIBRARY")
  set(DIDU_PC_REQUIRES_PRIVATE "sqlite3")
endif()
set(DIDU_PC_LIBS_PRIVATE -pthread)
foreach(library IN LISTS CMAKE_DL_LIBS)
  string(APPEND DIDU_PC_LIBS_PRIVATE " -l${library}")
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/cmake/diduzedido.pc.in ${PROJECT_BINARY_DIR}/diduzedido.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/diduzedido.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT core)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT core)
