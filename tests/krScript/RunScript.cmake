# Runs one script file through kscrun and compares its standard output, line
# by line, with the file's "// EXPECT: " lines (an empty "// EXPECT:" line
# stands for an empty output line). "// ARGS: " gives kscrun's options and
# further files, where ${dir} names the scripts' folder; "// EXIT: " the
# exit code (0 when absent).
#   cmake -DKSCRUN=... -DSCRIPT=... -DWORK=... -P RunScript.cmake
file(STRINGS ${SCRIPT} lines ENCODING UTF-8)
get_filename_component(dir ${SCRIPT} DIRECTORY)
set(expected "")
set(args "")
set(exit_code 0)
foreach(line IN LISTS lines)
  if(line MATCHES "^// EXPECT: (.*)$")
    string(APPEND expected "${CMAKE_MATCH_1}\n")
  elseif(line MATCHES "^// EXPECT:$")
    string(APPEND expected "\n")
  elseif(line MATCHES "^// ARGS: (.*)$")
    string(REPLACE "\${dir}" "${dir}" a "${CMAKE_MATCH_1}")
    separate_arguments(args UNIX_COMMAND "${a}")
  elseif(line MATCHES "^// EXIT: ([0-9]+)$")
    set(exit_code ${CMAKE_MATCH_1})
  endif()
endforeach()
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${KSCRUN} ${args} ${SCRIPT}
  WORKING_DIRECTORY ${WORK} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc TIMEOUT 60)
if(NOT rc STREQUAL "${exit_code}")
  message(FATAL_ERROR "exit code ${rc}, expected ${exit_code}\n--- output\n${out}\n--- errors\n${err}")
endif()
if(NOT out STREQUAL expected)
  message(FATAL_ERROR "output differs\n--- expected\n${expected}--- got\n${out}--- errors\n${err}")
endif()
