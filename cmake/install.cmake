# What `cmake --install` puts under the prefix: the versioned shared library
# with its soname link, the public headers, the tool, a CMake package
# (find_package(targetdb CONFIG) gives targetdb::targetdb) and targetdb.pc.
# Xerces-C++ is linked privately into the shared library, so callers need
# neither its headers nor its link flags.
include(CMakePackageConfigHelpers)

set(TARGETDB_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/targetdb)

install(TARGETS targetdb EXPORT targetdbTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/targetdb
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  FILES_MATCHING PATTERN "*.h")
if(TARGET targetdb_cli)
  install(TARGETS targetdb_cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

install(EXPORT targetdbTargets
  NAMESPACE targetdb::
  FILE targetdbTargets.cmake
  DESTINATION ${TARGETDB_INSTALL_CMAKEDIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/targetdbConfig.cmake.in
  ${PROJECT_BINARY_DIR}/targetdbConfig.cmake
  INSTALL_DESTINATION ${TARGETDB_INSTALL_CMAKEDIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/targetdbConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/targetdbConfig.cmake
  ${PROJECT_BINARY_DIR}/targetdbConfigVersion.cmake
  DESTINATION ${TARGETDB_INSTALL_CMAKEDIR})

# The .pc file finds the prefix from its own place, so a tree installed with
# `cmake --install --prefix DIR` (or copied elsewhere) still works.
file(RELATIVE_PATH TARGETDB_PC_TO_PREFIX
  ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" TARGETDB_PC_TO_PREFIX "${TARGETDB_PC_TO_PREFIX}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/targetdb.pc.in ${PROJECT_BINARY_DIR}/targetdb.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/targetdb.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
