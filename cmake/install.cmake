# What `cmake --install` puts in place for a host that builds against the plug-in: the shared
# library, its C header, a pkg-config file and a CMake package ("find_package(filespanel)" gives
# the imported target filespanel::filespanel_bl). Both descriptions find the prefix from where
# they lie, so an installed tree can be moved or installed with `--prefix` anywhere.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(FILESPANEL_VERSION 1.0.0)
set(FILESPANEL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/filespanel)

install(TARGETS filespanel_bl EXPORT filespanelTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${CMAKE_SOURCE_DIR}/include/filespanel/plugin.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/filespanel)

install(EXPORT filespanelTargets NAMESPACE filespanel:: DESTINATION ${FILESPANEL_CMAKE_DIR})
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/filespanelConfig.cmake.in
  ${CMAKE_BINARY_DIR}/install/filespanelConfig.cmake INSTALL_DESTINATION ${FILESPANEL_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/install/filespanelConfigVersion.cmake
  VERSION ${FILESPANEL_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/install/filespanelConfig.cmake
              ${CMAKE_BINARY_DIR}/install/filespanelConfigVersion.cmake
  DESTINATION ${FILESPANEL_CMAKE_DIR})

# The .pc file names its prefix relative to its own folder (${pcfiledir}).
file(RELATIVE_PATH FILESPANEL_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" FILESPANEL_PC_TO_PREFIX "${FILESPANEL_PC_TO_PREFIX}")
configure_file(${CMAKE_SOURCE_DIR}/cmake/filespanel.pc.in ${CMAKE_BINARY_DIR}/install/filespanel.pc
  @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/install/filespanel.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
