# The layer check on a small tree of its own: a clean tree passes; an upward include and a file
# in an unlisted folder fail with their names.
#   cmake -DCHECK=<check_layers.cmake> -DWORK=<scratch dir> -P check_layers_selftest.cmake
cmake_minimum_required(VERSION 3.25)

function(zf_tree files)
  file(REMOVE_RECURSE ${WORK})
  foreach(spec IN LISTS files)
    string(REPLACE ">" ";" parts "${spec}")
    list(GET parts 0 file)
    set(text "#pragma once\n")
    list(LENGTH parts n)
    if(n GREATER 1)
      list(GET parts 1 header)
      string(APPEND text "#include \"${header}\"\n")
    endif()
    file(WRITE ${WORK}/src/${file} "${text}")
  endforeach()
endfunction()

function(zf_run expect_ok expect_text)
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${WORK} -P ${CHECK}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REPLACE "\n" " " err "${err}")
  string(REGEX REPLACE " +" " " err "${err}")
  if(expect_ok AND NOT rc EQUAL 0)
    message(FATAL_ERROR "a clean tree was refused: ${err}")
  endif()
  if(NOT expect_ok AND rc EQUAL 0)
    message(FATAL_ERROR "an offending tree passed (${expect_text})")
  endif()
  if(NOT expect_ok)
    string(FIND "${err}" "${expect_text}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "the refusal does not name \"${expect_text}\": ${err}")
    endif()
  endif()
endfunction()

# The pending list names real files, so the scratch trees carry them.
set(pending_files capture/buffer_edits.cpp>session/workbench.h
  capture/capture_file.cpp>session/workbench.h session/workbench.h)

zf_tree("base/a.h;config/c.h>base/a.h;logic/v.h>config/c.h;logic/ui/w.h>logic/v.h;shell/ui/m.h>logic/ui/w.h;${pending_files}")
zf_run(TRUE "")
zf_tree("base/a.h>shell/b.h;shell/b.h;${pending_files}")
zf_run(FALSE "src/base/a.h (base) includes shell/b.h (shell)")
zf_tree("logic/x.h>logic/ui/w.h;logic/ui/w.h;${pending_files}")
zf_run(FALSE "src/logic/x.h (logic) includes logic/ui/w.h (logic/ui)")
zf_tree("gadgets/g.h;${pending_files}")
zf_run(FALSE "src/gadgets/g.h: its folder is in no layer")
file(REMOVE_RECURSE ${WORK})
