# Installs the libraries, their headers, an exported CMake package and a pkg-config file.
include(CMakePackageConfigHelpers)

set(TAVRO_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/tavro)

install(TARGETS tavro_serialization tavro_warchive
        EXPORT tavro_targets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY include/tavro DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT tavro_targets NAMESPACE tavro:: DESTINATION ${TAVRO_CMAKE_DIR}
        FILE tavroTargets.cmake)

configure_package_config_file(cmake/tavroConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/tavroConfig.cmake INSTALL_DESTINATION ${TAVRO_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/tavroConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/tavroConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/tavroConfigVersion.cmake
        DESTINATION ${TAVRO_CMAKE_DIR})

# Relative to the .pc file itself, so the installed tree can be moved.
file(RELATIVE_PATH TAVRO_PC_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
configure_file(cmake/tavro.pc.in ${CMAKE_CURRENT_BINARY_DIR}/tavro.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/tavro.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
