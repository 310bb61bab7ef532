# Writes a manual page from a program's own --help, so the two never disagree.
#   cmake -DPROGRAM=path -DNAME=zftool-cli -DSUMMARY="..." -DVERSION=x.y.z -DOUT=file.1
#         [-DSEE_ALSO=name] -P make_man.cmake
# For a program with subcommands (CLI11's "SUBCOMMANDS:" list) every subcommand's help follows,
# one level deep as well ("settings show").

function(run_help out_var)
  execute_process(COMMAND ${PROGRAM} ${ARGN} --help
    OUTPUT_VARIABLE text ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} ${ARGN} --help failed (${rc}): ${err}")
  endif()
  set(${out_var} "${text}" PARENT_SCOPE)
endfunction()

# The names listed under the help text's subcommand heading.
function(subcommands_of text out_var)
  string(REPLACE "\n" ";" lines "${text}")
  set(in_list FALSE)
  set(names)
  foreach(line IN LISTS lines)
    if(line MATCHES "^[A-Za-z ]*[Ss][Uu][Bb][Cc][Oo][Mm][Mm][Aa][Nn][Dd][Ss]:")
      set(in_list TRUE)
    elseif(in_list AND line MATCHES "^  ([a-z][a-z0-9-]*)( |$)")
      list(APPEND names ${CMAKE_MATCH_1})
    elseif(in_list AND NOT line MATCHES "^ ")
      set(in_list FALSE)
    endif()
  endforeach()
  set(${out_var} ${names} PARENT_SCOPE)
endfunction()

# Help text as a block roff shows as it stands.
function(roff_block text out_var)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REPLACE "\n." "\n\\&." text "${text}")
  string(REPLACE "\n'" "\n\\&'" text "${text}")
  string(REGEX REPLACE "\n+$" "" text "${text}")
  set(${out_var} ".nf\n${text}\n.fi\n" PARENT_SCOPE)
endfunction()

run_help(main)
string(TOUPPER "${NAME}" title)
string(REPLACE "-" "\\-" roff_name "${NAME}")
roff_block("${main}" body)
set(page ".TH \"${title}\" 1 \"\" \"${NAME} ${VERSION}\" \"User Commands\"\n")
string(APPEND page ".SH NAME\n${roff_name} \\- ${SUMMARY}\n.SH DESCRIPTION\n${body}")

subcommands_of("${main}" commands)
if(commands)
  string(APPEND page ".SH COMMANDS\n")
  foreach(cmd IN LISTS commands)
    run_help(sub ${cmd})
    roff_block("${sub}" block)
    string(APPEND page ".SS ${cmd}\n${block}")
    subcommands_of("${sub}" inner)
    foreach(sub_cmd IN LISTS inner)
      run_help(sub2 ${cmd} ${sub_cmd})
      roff_block("${sub2}" block)
      string(APPEND page ".SS \"${cmd} ${sub_cmd}\"\n${block}")
    endforeach()
  endforeach()
endif()
if(SEE_ALSO)
  string(REPLACE "-" "\\-" see "${SEE_ALSO}")
  string(APPEND page ".SH SEE ALSO\n.BR ${see} (1)\n")
endif()
file(WRITE "${OUT}" "${page}")
