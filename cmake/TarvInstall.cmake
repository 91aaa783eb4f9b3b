# Installs the runner library, its headers and a CMake package, so that another project can
# write find_package(tarv_runner) and link tarv::runner.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS tarv_runner EXPORT tarv_runner_targets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/runner/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/runner
        FILES_MATCHING PATTERN "*.hpp"
        PATTERN "tests" EXCLUDE
        PATTERN "fixture" EXCLUDE)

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
        DESTINATION ${TARV_PACKAGE_DIR})
