# tarv_terminfo_target([GLOBAL])
#
# Defines the imported target tarv::terminfo, the terminfo library the runner links, found on
# this machine: the runner's own build calls it (GLOBAL, so that a project adding the runner
# as a subdirectory resolves it too), and so does the installed package when it is found, so
# that no path of the machine that built the runner travels in the package. The static
# libtinfo.a is taken where there is one: one shared library fewer to load at every start of a
# test executable. pkg-config, where present, tells where to look; the usual places are
# searched either way. Sets tarv_terminfo_FOUND.
function(tarv_terminfo_target)
  cmake_parse_arguments(PARSE_ARGV 0 arg "GLOBAL" "" "")
  set(tarv_terminfo_FOUND TRUE PARENT_SCOPE)
  if(TARGET tarv::terminfo)
    return()
  endif()
  find_package(PkgConfig QUIET)
  if(PKG_CONFIG_FOUND)
    pkg_check_modules(TARV_TINFO QUIET tinfo)
  endif()
  find_library(TARV_TERMINFO_LIBRARY NAMES libtinfo.a tinfo HINTS ${TARV_TINFO_LIBRARY_DIRS})
  if(NOT TARV_TERMINFO_LIBRARY)
    set(tarv_terminfo_FOUND FALSE PARENT_SCOPE)
    return()
  endif()
  set(scope)
  if(arg_GLOBAL)
    set(scope GLOBAL)
  endif()
  add_library(tarv::terminfo UNKNOWN IMPORTED ${scope})
  set_target_properties(tarv::terminfo PROPERTIES IMPORTED_LOCATION ${TARV_TERMINFO_LIBRARY})
  if(TARV_TINFO_INCLUDE_DIRS)
    set_target_properties(tarv::terminfo PROPERTIES
                          INTERFACE_INCLUDE_DIRECTORIES "${TARV_TINFO_INCLUDE_DIRS}")
  endif()
endfunction()
