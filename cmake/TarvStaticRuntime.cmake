# Links `target` with its own copy of the C++ runtime, where no sanitizer needs the shared one.
# A run then starts without mapping and relocating libstdc++: that was most of what a start of
# the suite cost beyond a bare C++ program, and the watchdog, which is the same program started
# anew, starts as fast.
function(tarv_link_cxx_runtime_statically target)
  if(NOT TARV_SANITIZE)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
endfunction()
