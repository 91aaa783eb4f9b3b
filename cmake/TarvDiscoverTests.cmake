# tarv_discover_tests(<target>
#   [EXTRA_ARGS <arg>...]           added to the command line of every discovered test
#   [WORKING_DIRECTORY <dir>]       where the tests (and the listing) run
#   [TEST_PREFIX <text>] [TEST_SUFFIX <text>]   around each case name, for the CTest name
#   [PROPERTIES <name> <value>...]  set on every discovered test (TIMEOUT, LABELS, ENVIRONMENT...)
#   [TEST_LIST <variable>]          set, when CTest reads the tests, to the discovered names
#   [DISCOVERY_TIMEOUT <seconds>]   for each listing run; 30 by default
#   [DISCOVERY_MODE POST_BUILD|PRE_TEST]  list after every build (default) or when ctest starts
#   [DISCOVERY_EXTRA_ARGS <arg>...] added to the listing runs
#   [SOURCE_ROOT <dir>])            resolves relative source paths of the listing; the calling
#                                   project's source directory by default
#
# Registers one CTest test per case of a test executable built with the tarv runner. Each test
# runs `<target> <EXTRA_ARGS> --exact -- <case name>`; names are written as bracket arguments,
# so spaces, semicolons and brackets in a name survive. Ignored cases are registered DISABLED,
# and every test carries DEF_SOURCE_LINE (file:line of its declaration) from the JSON listing.
# A listing that fails or runs out of time fails the build (or the ctest run) with its output.

# Appends "<name>=<value>" for the discovery script to the list `out`. A list value keeps its
# separators as $<SEMICOLON>, so that the pair stays one element here and one argument on the
# command line; the build system (or file(GENERATE)) turns them back into semicolons.
function(_tarv_setting out name value)
  string(REPLACE ";" "$<SEMICOLON>" value "${value}")
  set(${out} ${${out}} "${name}=${value}" PARENT_SCOPE)
endfunction()

function(tarv_discover_tests target)
  cmake_parse_arguments(PARSE_ARGV 1 arg ""
    "WORKING_DIRECTORY;TEST_PREFIX;TEST_SUFFIX;TEST_LIST;DISCOVERY_TIMEOUT;DISCOVERY_MODE;SOURCE_ROOT"
    "EXTRA_ARGS;PROPERTIES;DISCOVERY_EXTRA_ARGS")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "tarv_discover_tests: unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT arg_WORKING_DIRECTORY)
    set(arg_WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  if(NOT arg_DISCOVERY_TIMEOUT)
    set(arg_DISCOVERY_TIMEOUT 30)
  endif()
  if(NOT arg_DISCOVERY_MODE)
    set(arg_DISCOVERY_MODE POST_BUILD)
  endif()
  if(NOT arg_DISCOVERY_MODE MATCHES "^(POST_BUILD|PRE_TEST)$")
    message(FATAL_ERROR "tarv_discover_tests: DISCOVERY_MODE must be POST_BUILD or PRE_TEST")
  endif()
  if(NOT arg_SOURCE_ROOT)
    set(arg_SOURCE_ROOT ${PROJECT_SOURCE_DIR})
  endif()
  if(NOT arg_TEST_LIST)
    set(arg_TEST_LIST ${target}_TESTS)
  endif()

  set(script "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/TarvDiscoverTestsScript.cmake")
  set(base "${CMAKE_CURRENT_BINARY_DIR}/${target}_tarv")
  set(include_file "${base}_include.cmake")
  set(tests_file "${base}_tests.cmake")
  set(settings)
  _tarv_setting(settings TARV_EXECUTABLE "$<TARGET_FILE:${target}>")
  _tarv_setting(settings TARV_WORKING_DIRECTORY "${arg_WORKING_DIRECTORY}")
  _tarv_setting(settings TARV_EXTRA_ARGS "${arg_EXTRA_ARGS}")
  _tarv_setting(settings TARV_TEST_PREFIX "${arg_TEST_PREFIX}")
  _tarv_setting(settings TARV_TEST_SUFFIX "${arg_TEST_SUFFIX}")
  _tarv_setting(settings TARV_PROPERTIES "${arg_PROPERTIES}")
  _tarv_setting(settings TARV_TEST_LIST "${arg_TEST_LIST}")
  _tarv_setting(settings TARV_DISCOVERY_TIMEOUT "${arg_DISCOVERY_TIMEOUT}")
  _tarv_setting(settings TARV_DISCOVERY_EXTRA_ARGS "${arg_DISCOVERY_EXTRA_ARGS}")
  _tarv_setting(settings TARV_SOURCE_ROOT "${arg_SOURCE_ROOT}")
  _tarv_setting(settings TARV_CTEST_FILE "${tests_file}")

  if(arg_DISCOVERY_MODE STREQUAL "POST_BUILD")
    set(defines)
    foreach(setting IN LISTS settings)
      list(APPEND defines -D "${setting}")
    endforeach()
    add_custom_command(TARGET ${target} POST_BUILD
      BYPRODUCTS "${tests_file}"
      COMMAND "${CMAKE_COMMAND}" ${defines} -P "${script}"
      VERBATIM)
    file(WRITE "${include_file}"
      "if(EXISTS \"${tests_file}\")\n"
      "  include(\"${tests_file}\")\n"
      "else()\n"
      "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
      "endif()\n")
  else()
    set(content "")
    foreach(setting IN LISTS settings)
      string(FIND "${setting}" "=" equals)
      string(SUBSTRING "${setting}" 0 ${equals} name)
      math(EXPR value_start "${equals} + 1")
      string(SUBSTRING "${setting}" ${value_start} -1 value)
      string(APPEND content "set(${name} [==[${value}]==])\n")
    endforeach()
    string(APPEND content
      "include(\"${script}\")\n"
      "include(\"${tests_file}\")\n")
    file(GENERATE OUTPUT "${include_file}" CONTENT "${content}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
