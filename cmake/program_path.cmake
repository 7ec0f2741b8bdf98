# program_path(VAR TARGET): the path by which a test starts a program of the
# build. Natively that is the program itself. A cross build's tests run under
# the emulator (CMAKE_CROSSCOMPILING_EMULATOR), which cannot start another
# target program directly, so there it is a small script in
# <build>/emulated/ that runs the program through the emulator; signals sent
# to the script's process reach the program, as the script execs. Any
# folder may ask for a program's path: its script is generated once.
function(program_path var target)
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    set(script ${CMAKE_BINARY_DIR}/emulated/${target})
    get_property(generated GLOBAL PROPERTY program_path_script_${target})
    if(NOT generated)
      list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " emulator)
      file(GENERATE OUTPUT ${script}
           CONTENT "#!/bin/sh\nexec ${emulator} \"$<TARGET_FILE:${target}>\" \"$@\"\n"
           FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
      set_property(GLOBAL PROPERTY program_path_script_${target} TRUE)
    endif()
    set(${var} ${script} PARENT_SCOPE)
  else()
    set(${var} "$<TARGET_FILE:${target}>" PARENT_SCOPE)
  endif()
endfunction()
