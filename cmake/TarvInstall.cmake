# Installs the runner library, its headers and a CMake package, so that another project can
# write find_package(tarv_runner) and link tarv::runner.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS tarv_runner EXPORT tarv_runner_targets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
# The public headers and those they include, each in its folder: the set the build tree hands
# to consumers (runner/CMakeLists.txt), nothing of the runner's internals besides.
get_target_property(TARV_PUBLIC_HEADERS tarv_runner TARV_PUBLIC_HEADERS)
foreach(header ${TARV_PUBLIC_HEADERS})
  get_filename_component(header_dir ${header} DIRECTORY)
  install(FILES ${PROJECT_SOURCE_DIR}/${header}
          DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${header_dir})
endforeach()

set(TARV_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/tarv_runner)
install(EXPORT tarv_runner_targets NAMESPACE tarv:: DESTINATION ${TARV_PACKAGE_DIR}
        FILE tarv_runnerTargets.cmake)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/tarv_runnerConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/tarv_runnerConfig.cmake
                              INSTALL_DESTINATION ${TARV_PACKAGE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/tarv_runnerConfigVersion.cmake
                                 COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/tarv_runnerConfig.cmake
              ${PROJECT_BINARY_DIR}/tarv_runnerConfigVersion.cmake
              ${PROJECT_SOURCE_DIR}/cmake/TarvDiscoverTests.cmake
              ${PROJECT_SOURCE_DIR}/cmake/TarvDiscoverTestsScript.cmake
              ${PROJECT_SOURCE_DIR}/cmake/TarvTerminfo.cmake
        DESTINATION ${TARV_PACKAGE_DIR})
