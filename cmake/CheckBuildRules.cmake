# Run by ctest (wendrel_build_rules): proves two rules of the build with
# throwaway projects under WORK that use cmake/Wendrel.cmake.
# 1. A library naming a dependency that is no target fails the configure.
# 2. A source including a header of a library it does not link does not
#    compile, while the header of a linked library does.
cmake_minimum_required(VERSION 3.25)

function(write_project dir body)
  file(REMOVE_RECURSE ${dir})
  file(WRITE ${dir}/src/Source/Lower/lwLower.h "#pragma once\ninline int lwLower() { return 1; }\n")
  file(WRITE ${dir}/src/Source/Lower/lwLower.cpp "#include \"Lower/lwLower.h\"\nint lwUse() { return lwLower(); }\n")
  file(WRITE ${dir}/src/Source/Other/otOther.h "#pragma once\ninline int otOther() { return 2; }\n")
  file(WRITE ${dir}/src/Source/Other/otOther.cpp "#include \"Other/otOther.h\"\nint otUse() { return otOther(); }\n")
  file(WRITE ${dir}/src/Source/Upper/upUpper.cpp "#include \"Lower/lwLower.h\"\nint upUse() { return lwLower(); }\n")
  file(WRITE ${dir}/src/Source/Stray/stStray.cpp "#include \"Other/otOther.h\"\nint stUse() { return otOther(); }\n")
  file(WRITE ${dir}/src/CMakeLists.txt
    "cmake_minimum_required(VERSION 3.25)\nproject(Rules LANGUAGES CXX)\n"
    "include(${WENDREL_ROOT}/cmake/Wendrel.cmake)\n"
    "wendrel_add_library(Lower Source/Lower)\n"
    "wendrel_add_library(Other Source/Other)\n"
    "${body}\n")
endfunction()

function(configure dir result err)
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${dir}/src -B ${dir}/build -G ${GENERATOR} -DCMAKE_CXX_COMPILER=${CXX}
                  RESULT_VARIABLE r OUTPUT_QUIET ERROR_VARIABLE e)
  set(${result} ${r} PARENT_SCOPE)
  set(${err} "${e}" PARENT_SCOPE)
endfunction()

# 1. A misspelt dependency.
write_project(${WORK}/misspelt "wendrel_add_library(Upper Source/Upper DEPS Lowr)")
configure(${WORK}/misspelt r e)
if(r EQUAL 0)
  message(FATAL_ERROR "a misspelt dependency was configured")
endif()
if(NOT e MATCHES "depends on 'Lowr', which is no target")
  message(FATAL_ERROR "the configure failed for another reason:\n${e}")
endif()

# 2. Upper and Stray link Lower; Stray includes a header of Other.
write_project(${WORK}/unlinked
  "wendrel_add_library(Upper Source/Upper DEPS Lower)\nwendrel_add_library(Stray Source/Stray DEPS Lower)")
configure(${WORK}/unlinked r e)
if(NOT r EQUAL 0)
  message(FATAL_ERROR "the configure failed:\n${e}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK}/unlinked/build --target Upper RESULT_VARIABLE r OUTPUT_VARIABLE o)
if(NOT r EQUAL 0)
  message(FATAL_ERROR "the header of a linked library did not compile:\n${o}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK}/unlinked/build --target Stray RESULT_VARIABLE r OUTPUT_VARIABLE o)
if(r EQUAL 0)
  message(FATAL_ERROR "a header of a library that is not linked compiled")
endif()
if(NOT o MATCHES "Other/otOther.h")
  message(FATAL_ERROR "Stray failed for another reason:\n${o}")
endif()
message(STATUS "build rules hold")
