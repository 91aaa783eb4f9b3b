# tarv_discover_tests(<target>
#   [EXTRA_ARGS <arg>...]           added to the command line of every discovered test
#   [WORKING_DIRECTORY <dir>]       where the tests (and the listing) run
#   [TEST_PREFIX <text>] [TEST_SUFFIX <text>]   around each case name, for the CTest name
#   [PROPERTIES <name> <value>...]  set on every discovered test (TIMEOUT, LABELS, ENVIRONMENT...)
#   [TEST_LIST <variable>]          set, when CTest reads the tests, to the discovered names
#   [DISCOVERY_TIMEOUT <seconds>]   for each listing run; 30 by default
#   [DISCOVERY_MODE POST_BUILD|PRE_TEST]  list after every build or when ctest starts; by
#                                   default TARV_DISCOVER_TESTS_DISCOVERY_MODE, else POST_BUILD
#   [DISCOVERY_EXTRA_ARGS <arg>...] added to the listing runs
#   [SOURCE_ROOT <dir>])            resolves relative source paths of the listing; the calling
#                                   project's source directory by default
#
# Registers one CTest test per case of a test executable built with the tarv runner. Each test
# runs `<target> <EXTRA_ARGS> --exact -- <case name>`; names and every other value are written as
# bracket arguments, so spaces, semicolons and brackets in them survive. Ignored cases are
# registered DISABLED, and every test carries DEF_SOURCE_LINE (file:line of its declaration) from
# the JSON listing. A listing that fails or runs out of time fails the build (or the ctest run)
# with its output; until the target is built, a `<target>_NOT_BUILT` test stands for its cases.
# A target may be given to several calls (other prefixes, other arguments); under a multi-config
# generator each configuration is listed on its own and ctest runs the one `-C` names.

# ";", "[" and "]" in an argument, kept as 0x1C-0x1E so that a list of arguments splits exactly
# where the arguments did; the discovery script turns them back one value at a time.
function(_tarv_encode_argument text out)
  string(ASCII 28 semicolon)
  string(ASCII 29 open)
  string(ASCII 30 close)
  string(REPLACE ";" "${semicolon}" text "${text}")
  string(REPLACE "[" "${open}" text "${text}")
  string(REPLACE "]" "${close}" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The base of this call's file names: `<target>_tarv`, then `<target>_tarv_2`... for each further
# call on the same target.
function(_tarv_file_base target out)
  get_property(calls TARGET ${target} PROPERTY TARV_DISCOVERY_CALLS)
  if(NOT calls)
    set(calls 0)
  endif()
  math(EXPR calls "${calls} + 1")
  set_property(TARGET ${target} PROPERTY TARV_DISCOVERY_CALLS ${calls})
  set(base "${CMAKE_CURRENT_BINARY_DIR}/${target}_tarv")
  if(calls GREATER 1)
    string(APPEND base "_${calls}")
  endif()
  set(${out} "${base}" PARENT_SCOPE)
endfunction()

function(tarv_discover_tests target)
  set(arguments "")
  if(ARGC GREATER 1)
    math(EXPR last "${ARGC} - 1")
    foreach(index RANGE 1 ${last})
      _tarv_encode_argument("${ARGV${index}}" argument)
      list(APPEND arguments "${argument}")
    endforeach()
  endif()
  cmake_parse_arguments(arg ""
    "WORKING_DIRECTORY;TEST_PREFIX;TEST_SUFFIX;TEST_LIST;DISCOVERY_TIMEOUT;DISCOVERY_MODE;SOURCE_ROOT"
    "EXTRA_ARGS;PROPERTIES;DISCOVERY_EXTRA_ARGS" ${arguments})
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "tarv_discover_tests: unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT arg_WORKING_DIRECTORY)
    _tarv_encode_argument("${CMAKE_CURRENT_BINARY_DIR}" arg_WORKING_DIRECTORY)
  endif()
  if(NOT arg_DISCOVERY_TIMEOUT)
    set(arg_DISCOVERY_TIMEOUT 30)
  endif()
  if(NOT arg_DISCOVERY_MODE)
    set(arg_DISCOVERY_MODE "${TARV_DISCOVER_TESTS_DISCOVERY_MODE}")
  endif()
  if(NOT arg_DISCOVERY_MODE)
    set(arg_DISCOVERY_MODE POST_BUILD)
  endif()
  if(NOT arg_DISCOVERY_MODE MATCHES "^(POST_BUILD|PRE_TEST)$")
    message(FATAL_ERROR "tarv_discover_tests: DISCOVERY_MODE must be POST_BUILD or PRE_TEST, "
      "not \"${arg_DISCOVERY_MODE}\"")
  endif()
  if(NOT arg_SOURCE_ROOT)
    _tarv_encode_argument("${PROJECT_SOURCE_DIR}" arg_SOURCE_ROOT)
  endif()
  if(NOT arg_TEST_LIST)
    set(arg_TEST_LIST ${target}_TESTS)
  endif()

  # The build writes one file per configuration; ctest reads the one its -C names.
  get_property(multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
  if(multi_config)
    set(built_config "-$<CONFIG>")
    set(tested_config "-\${CTEST_CONFIGURATION_TYPE}")
  else()
    set(built_config "")
    set(tested_config "")
  endif()
  set(script "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/TarvDiscoverTestsScript.cmake")
  _tarv_file_base(${target} base)
  set(include_file "${base}_include.cmake")

  # Every value but the executable's path is encoded, so none holds a "]" to end its bracket.
  set(settings "set(TARV_EXECUTABLE [==[$<TARGET_FILE:${target}>]==])\n")
  foreach(name IN ITEMS WORKING_DIRECTORY EXTRA_ARGS TEST_PREFIX TEST_SUFFIX PROPERTIES TEST_LIST
                        DISCOVERY_TIMEOUT DISCOVERY_EXTRA_ARGS SOURCE_ROOT)
    string(APPEND settings "set(TARV_${name} [==[${arg_${name}}]==])\n")
  endforeach()
  string(APPEND settings "set(TARV_CTEST_FILE [==[${base}_tests${built_config}.cmake]==])\n")
  file(GENERATE OUTPUT "${base}_settings${built_config}.cmake" CONTENT "${settings}")

  set(tests_file "${base}_tests${tested_config}.cmake")
  set(settings_file "${base}_settings${tested_config}.cmake")
  set(not_built "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n")
  if(arg_DISCOVERY_MODE STREQUAL "POST_BUILD")
    # The digest changes the command whenever the settings change, and a build tool that keeps
    # track of commands (Ninja) then links and lists again.
    string(MD5 digest "${settings}")
    add_custom_command(TARGET ${target} POST_BUILD
      BYPRODUCTS "${base}_tests${built_config}.cmake"
      COMMAND "${CMAKE_COMMAND}" -D "TARV_SETTINGS=${base}_settings${built_config}.cmake"
              -D "TARV_SETTINGS_DIGEST=${digest}" -P "${script}"
      VERBATIM)
    file(WRITE "${include_file}"
      "if(EXISTS \"${tests_file}\")\n"
      "  include(\"${tests_file}\")\n"
      "else()\n"
      "${not_built}"
      "endif()\n")
  else()
    # A listing that cannot run must not end the reading of this directory's other tests.
    file(WRITE "${include_file}"
      "set(TARV_EXECUTABLE \"\")\n"
      "if(EXISTS \"${settings_file}\")\n"
      "  include(\"${settings_file}\")\n"
      "endif()\n"
      "if(TARV_EXECUTABLE AND EXISTS \"\${TARV_EXECUTABLE}\")\n"
      "  include(\"${script}\")\n"
      "  include(\"${tests_file}\")\n"
      "else()\n"
      "${not_built}"
      "endif()\n")
  endif()
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
