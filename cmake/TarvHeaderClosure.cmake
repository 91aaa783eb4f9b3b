# tarv_header_closure(<out> <header>...)
#
# Sets <out> to the runner headers that the given ones include, directly or through one
# another, the given ones among them, sorted: each as "runner/<concern>/<file>.hpp", relative to
# the project directory. Every `#include "runner/..."` line counts, conditional or not, so the
# set may hold more than a translation unit reads, never less.
function(tarv_header_closure out)
  set(include_line "^[ \t]*#[ \t]*include[ \t]*[\"<](runner/[^\">]+)[\">]")
  set(closure)
  set(pending ${ARGN})
  while(pending)
    list(POP_FRONT pending header)
    if(header IN_LIST closure)
      continue()
    endif()
    list(APPEND closure ${header})
    file(STRINGS ${PROJECT_SOURCE_DIR}/${header} lines REGEX "${include_line}")
    foreach(line ${lines})
      string(REGEX REPLACE "${include_line}.*" "\\1" included "${line}")
      list(APPEND pending ${included})
    endforeach()
  endwhile()
  list(SORT closure)
  set(${out} ${closure} PARENT_SCOPE)
endfunction()
