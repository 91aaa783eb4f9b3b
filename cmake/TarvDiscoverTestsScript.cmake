# Lists the cases of one test executable and writes the CTest file that registers them; run by
# tarv_discover_tests (TarvDiscoverTests.cmake) after a build or when ctest starts.
#
# Listing lines and settings may hold characters that CMake's lists treat specially (";", "[",
# "]"): every line and every setting but the executable's path is kept encoded while it travels
# through lists, and decoded only when it is used or written out as a bracket argument.

cmake_policy(VERSION 3.25)

# After a build the settings come from the file of the configuration built; when ctest starts,
# the file that includes this one has read them.
if(DEFINED TARV_SETTINGS)
  include("${TARV_SETTINGS}")
endif()

string(ASCII 28 _tarv_semicolon)
string(ASCII 29 _tarv_open)
string(ASCII 30 _tarv_close)

function(_tarv_encode text out)
  string(REPLACE ";" "${_tarv_semicolon}" text "${text}")
  string(REPLACE "[" "${_tarv_open}" text "${text}")
  string(REPLACE "]" "${_tarv_close}" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(_tarv_decode text out)
  string(REPLACE "${_tarv_semicolon}" ";" text "${text}")
  string(REPLACE "${_tarv_open}" "[" text "${text}")
  string(REPLACE "${_tarv_close}" "]" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# `text` as a bracket argument whose closing mark does not occur in it, nor form with a "]" at
# its end.
function(_tarv_bracket text out)
  set(equals "")
  while("${text}]" MATCHES "]${equals}]")
    string(APPEND equals "=")
  endwhile()
  set(${out} "[${equals}[${text}]${equals}]" PARENT_SCOPE)
endfunction()

# `encoded` (a list of encoded values) decoded, each value a bracket argument, separated by
# spaces: arguments for a command written out or evaluated.
function(_tarv_bracket_arguments encoded out)
  set(arguments "")
  foreach(value IN LISTS encoded)
    _tarv_decode("${value}" value)
    _tarv_bracket("${value}" value)
    string(APPEND arguments " ${value}")
  endforeach()
  set(${out} "${arguments}" PARENT_SCOPE)
endfunction()

# The lines the executable prints for the given (encoded) arguments, each encoded; a failing or
# overlong listing stops with everything it printed. The command is evaluated from bracket
# arguments: expanded from a list, an argument with a bracket in it would take its neighbours.
function(_tarv_listing out)
  _tarv_bracket_arguments("${ARGN}" command)
  _tarv_decode("${TARV_WORKING_DIRECTORY}" directory)
  _tarv_bracket("${directory}" directory)
  cmake_language(EVAL CODE "
    execute_process(
      COMMAND ${command}
      WORKING_DIRECTORY ${directory}
      TIMEOUT ${TARV_DISCOVERY_TIMEOUT}
      OUTPUT_VARIABLE output
      ERROR_VARIABLE error
      RESULT_VARIABLE result)")
  if(NOT result EQUAL 0)
    list(JOIN ARGN " " command)
    _tarv_decode("${command}" command)
    message(FATAL_ERROR
      "Listing the cases failed (timeout ${TARV_DISCOVERY_TIMEOUT} s):\n"
      "  ${command}\n  result: ${result}\n  output:\n${output}\n  error:\n${error}")
  endif()
  _tarv_encode("${output}" output)
  string(REPLACE "\n" ";" lines "${output}")
  list(FILTER lines EXCLUDE REGEX "^$")
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

# Case names of a terse listing ("<name>: test" or "<name>: benchmark"), still encoded.
function(_tarv_names lines out)
  set(names "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^(.*): (test|benchmark)$")
      list(APPEND names "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

_tarv_encode("${TARV_EXECUTABLE}" _tarv_run)
list(APPEND _tarv_run ${TARV_DISCOVERY_EXTRA_ARGS})
_tarv_listing(_tarv_all_lines ${_tarv_run} --list --format terse)
_tarv_names("${_tarv_all_lines}" _tarv_all)
_tarv_listing(_tarv_ignored_lines ${_tarv_run} --list --format terse --ignored)
_tarv_names("${_tarv_ignored_lines}" _tarv_ignored)
# The JSON listing carries each case's declaration; it sits behind the unstable-options gate.
# The gate's variable is set for the listing alone: when ctest runs this file, its environment
# is the tests' environment.
if(DEFINED ENV{TARV_TEST_UNSTABLE})
  set(_tarv_unstable "$ENV{TARV_TEST_UNSTABLE}")
endif()
set(ENV{TARV_TEST_UNSTABLE} 1)
_tarv_listing(_tarv_json_lines ${_tarv_run} -Z unstable-options --list --format json)
if(DEFINED _tarv_unstable)
  set(ENV{TARV_TEST_UNSTABLE} "${_tarv_unstable}")
else()
  unset(ENV{TARV_TEST_UNSTABLE})
endif()

set(_tarv_source_names "")
set(_tarv_source_lines "")
foreach(_tarv_line IN LISTS _tarv_json_lines)
  _tarv_decode("${_tarv_line}" _tarv_record)
  string(JSON _tarv_event ERROR_VARIABLE _tarv_error GET "${_tarv_record}" event)
  if(_tarv_error OR NOT _tarv_event STREQUAL "discovered")
    continue()
  endif()
  string(JSON _tarv_name GET "${_tarv_record}" name)
  string(JSON _tarv_path GET "${_tarv_record}" source_path)
  string(JSON _tarv_start GET "${_tarv_record}" start_line)
  if(NOT IS_ABSOLUTE "${_tarv_path}")
    _tarv_decode("${TARV_SOURCE_ROOT}" _tarv_root)
    set(_tarv_path "${_tarv_root}/${_tarv_path}")
  endif()
  _tarv_encode("${_tarv_name}" _tarv_name)
  _tarv_encode("${_tarv_path}:${_tarv_start}" _tarv_where)
  list(APPEND _tarv_source_names "${_tarv_name}")
  list(APPEND _tarv_source_lines "${_tarv_where}")
endforeach()

_tarv_bracket_arguments("${TARV_EXTRA_ARGS}" _tarv_args)
_tarv_bracket_arguments("${TARV_PROPERTIES}" _tarv_properties)
_tarv_bracket("${TARV_EXECUTABLE}" _tarv_executable)
_tarv_bracket_arguments("${TARV_WORKING_DIRECTORY}" _tarv_directory)
_tarv_decode("${TARV_TEST_PREFIX}" _tarv_prefix)
_tarv_decode("${TARV_TEST_SUFFIX}" _tarv_suffix)
_tarv_decode("${TARV_TEST_LIST}" _tarv_list_variable)

set(_tarv_content "# Written by tarv_discover_tests from the listing of ${TARV_EXECUTABLE}.\n")
set(_tarv_list "")
foreach(_tarv_encoded IN LISTS _tarv_all)
  _tarv_decode("${_tarv_encoded}" _tarv_name)
  _tarv_bracket("${_tarv_prefix}${_tarv_name}${_tarv_suffix}" _tarv_test)
  _tarv_bracket("${_tarv_name}" _tarv_case)
  string(APPEND _tarv_content
    "add_test(${_tarv_test} ${_tarv_executable}${_tarv_args} --exact -- ${_tarv_case})\n"
    "set_tests_properties(${_tarv_test} PROPERTIES WORKING_DIRECTORY${_tarv_directory}")
  list(FIND _tarv_ignored "${_tarv_encoded}" _tarv_at)
  if(_tarv_at GREATER_EQUAL 0)
    string(APPEND _tarv_content " DISABLED TRUE")
  endif()
  list(FIND _tarv_source_names "${_tarv_encoded}" _tarv_at)
  if(_tarv_at GREATER_EQUAL 0)
    list(GET _tarv_source_lines ${_tarv_at} _tarv_where)
    _tarv_decode("${_tarv_where}" _tarv_where)
    _tarv_bracket("${_tarv_where}" _tarv_where)
    string(APPEND _tarv_content " DEF_SOURCE_LINE ${_tarv_where}")
  endif()
  string(APPEND _tarv_content "${_tarv_properties})\n")
  string(APPEND _tarv_list " ${_tarv_test}")
endforeach()
string(APPEND _tarv_content "set(${_tarv_list_variable}${_tarv_list})\n")
file(WRITE "${TARV_CTEST_FILE}" "${_tarv_content}")
