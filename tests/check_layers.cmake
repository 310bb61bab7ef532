# Fails when a source file includes a header of a higher layer. The layers, lowest first; a
# file belongs to the longest entry its folder starts with, so logic/ui/ is its own layer above
# logic/. A file may include headers of its own layer and of the layers below it.
#
#   cmake -DROOT=<source dir> [-DSTAMP=<file>] -P check_layers.cmake
cmake_minimum_required(VERSION 3.25)

set(layers
  base          # little-endian ints, files, text, formatting, paths, the data directory
  platform      # the platform port and the standard messages
  config        # the settings record, its named fields, the profile, the modes
  capture       # the sample buffer, channels, masks, capture files and edits
  device        # the controller link, its protocol, firmware, the simulator
  decoders      # the chip catalogue, the decoder run frame and the decoders
  logic         # the view state, waveform geometry, input and renderer, measurements
  dialogs       # the models of the option and small dialogs
  hpl           # the script language
  logview       # the Log panel's document
  session       # the Workbench, start-up and shut-down, recording
  instruments   # scope, probe, generator, emulator
  shell         # the main window's model and placement
  cli           # the command-line front end
  platform/ui   # the Qt platform
  dialogs/ui
  logic/ui
  hpl/ui        # the script register dialog and the debugger window
  instruments/ui
  logview/ui
  shell/ui      # the main window and main()
)

# Includes that still go upward, each "file>header"; the list only shrinks. An entry that no
# longer occurs fails the check too, so it is taken out with the include.
set(pending
)

# The layer index of a path relative to src/ ("logic/ui/x.h"), or -1.
function(zf_layer_of path out)
  set(best -1)
  set(best_len 0)
  set(i 0)
  foreach(layer IN LISTS layers)
    string(LENGTH "${layer}/" len)
    string(SUBSTRING "${path}" 0 ${len} head)
    if(head STREQUAL "${layer}/" AND len GREATER best_len)
      set(best ${i})
      set(best_len ${len})
    endif()
    math(EXPR i "${i} + 1")
  endforeach()
  set(${out} ${best} PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE sources RELATIVE ${ROOT}/src ${ROOT}/src/*.h ${ROOT}/src/*.cpp)
set(offenders "")
foreach(f IN LISTS sources)
  zf_layer_of("${f}" own)
  if(own EQUAL -1)
    list(APPEND offenders "src/${f}: its folder is in no layer (list it in tests/check_layers.cmake)")
    continue()
  endif()
  file(STRINGS ${ROOT}/src/${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" header "${line}")
    if(NOT EXISTS ${ROOT}/src/${header})
      continue()  # a header beside the file, or not one of ours
    endif()
    zf_layer_of("${header}" theirs)
    if(theirs GREATER own AND "${f}>${header}" IN_LIST pending)
      list(REMOVE_ITEM pending "${f}>${header}")
    elseif(theirs GREATER own)
      list(GET layers ${own} a)
      list(GET layers ${theirs} b)
      list(APPEND offenders "src/${f} (${a}) includes ${header} (${b})")
    endif()
  endforeach()
endforeach()
foreach(entry IN LISTS pending)
  list(APPEND offenders "${entry}: no longer included, take it out of the pending list")
endforeach()
if(offenders)
  list(JOIN offenders "\n" text)
  message(FATAL_ERROR "A lower layer includes a higher one:\n${text}")
endif()
if(STAMP)
  file(TOUCH ${STAMP})
endif()
