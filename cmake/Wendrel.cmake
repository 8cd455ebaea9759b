# Build helpers: one static library per folder of the layout, one test
# executable per library, one benchmark per file under bench/, one fuzz
# target per file under fuzz/.
#
# Every library has its own include root in the build tree,
# build/include/<library>/<prefix>, a link to its folder, where <prefix> is
# the folder below Libs/KRLIB, Libs/Platform or Source ("Core",
# "Game/Profiler", "Win32", "FrameworkBase"): sources keep writing
# "Core/krMem.h". A target sees the headers of the libraries it links, and
# no others. Dependencies are declared where a target is made:
# - library:   wendrel_add_library(name folder DEPS lib...), SOURCES or
#              EXCLUDE for two libraries sharing a folder
# - program:   wendrel_add_executable(name SOURCES file... DEPS lib...)
# - tests:     tests/<lib>/ links <lib>; more with wendrel_test_deps(lib dep...)
# - benchmark: bench/<name>.cpp with wendrel_bench_deps(name dep...)
# - fuzz:      fuzz/<name>.cpp with wendrel_fuzz_deps(name dep...)
# A dependency that is no target, a library folder without sources, and a
# test folder, bench or fuzz file without its declaration fail the configure.

set(WENDREL_ROOT ${CMAKE_SOURCE_DIR})
set(WENDREL_INCLUDE_ROOT ${CMAKE_BINARY_DIR}/include)
set_property(GLOBAL PROPERTY WENDREL_LIBRARIES "")

option(WENDREL_WERROR "Turn warnings of our own code into errors" OFF)

# Flags for our own code: warnings, and 8-bit engine text in Windows-1252.
# Clang accepts no execution character set but UTF-8: its builds (the fuzz
# targets) keep UTF-8 literals.
function(wendrel_target_defaults target)
  target_compile_options(${target} PRIVATE
    $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra>
    $<$<AND:$<COMPILE_LANGUAGE:CXX>,$<CXX_COMPILER_ID:GNU>>:-fexec-charset=CP1252>
    $<$<COMPILE_LANGUAGE:C>:-Wall -Wextra>)
  if(WENDREL_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# Unity builds (WENDREL_UNITY, on by default): a library or a test program
# compiles its sources in batches of WENDREL_UNITY_BATCH files, one compiler
# run per batch, which spares parsing the same headers (and, for the tests,
# loading the precompiled header and emitting the same inline code) again
# for every file. Files of a batch share one translation unit: file-local
# names (anonymous namespaces, statics) must differ between them. A file
# listed in WENDREL_UNITY_ALONE (names below the repository root, set before
# the libraries are made) compiles on its own.
#
# The batch files are written here rather than by CMake's UNITY_BUILD, whose
# batches include their sources by absolute path: ours include them by a
# path relative to the batch, so that a clone in another folder finds the
# same batches in the compiler cache.
option(WENDREL_UNITY "Compile the libraries and test programs in batches of sources" ON)
set(WENDREL_UNITY_BATCH 16 CACHE STRING "Sources per unity batch")

function(wendrel_unity_write target index files)
  list(LENGTH files n)
  if(n LESS 2)
    return()
  endif()
  set(dir ${CMAKE_BINARY_DIR}/unity/${target})
  set(batch ${dir}/unity_${index}.cpp)
  set(text "// Written by the build: a batch of ${target}'s sources.\n")
  foreach(src ${files})
    file(RELATIVE_PATH rel ${dir} ${src})
    string(APPEND text "#include \"${rel}\"\n")
  endforeach()
  file(CONFIGURE OUTPUT ${batch} CONTENT "${text}" @ONLY)
  set_source_files_properties(${files} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON
    WENDREL_UNITY_BATCH ${batch})
  target_sources(${target} PRIVATE ${batch})
endfunction()

function(wendrel_unity target)
  if(NOT WENDREL_UNITY)
    return()
  endif()
  set(batch "")
  set(index 0)
  foreach(src ${ARGN})
    file(RELATIVE_PATH rel ${WENDREL_ROOT} ${src})
    if(rel IN_LIST WENDREL_UNITY_ALONE OR NOT src MATCHES "\\.cpp$")
      continue()
    endif()
    list(APPEND batch ${src})
    list(LENGTH batch n)
    if(n EQUAL WENDREL_UNITY_BATCH)
      wendrel_unity_write(${target} ${index} "${batch}")
      math(EXPR index "${index} + 1")
      set(batch "")
    endif()
  endforeach()
  wendrel_unity_write(${target} ${index} "${batch}")
endfunction()

function(wendrel_sources out dir)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
    ${WENDREL_ROOT}/${dir}/*.cpp ${WENDREL_ROOT}/${dir}/*.c)
  set(${out} ${srcs} PARENT_SCOPE)
endfunction()

# The include text of a folder: the path below Libs/KRLIB, Libs/Platform or
# Source.
function(wendrel_include_prefix out dir)
  foreach(root Libs/KRLIB/ Libs/Platform/ Source/)
    string(LENGTH ${root} n)
    string(SUBSTRING ${dir} 0 ${n} head)
    if(head STREQUAL root)
      string(SUBSTRING ${dir} ${n} -1 prefix)
      set(${out} ${prefix} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "wendrel: ${dir} is not a folder of Libs/KRLIB, Libs/Platform or Source")
endfunction()

function(wendrel_check_deps who)
  foreach(d ${ARGN})
    if(NOT TARGET ${d})
      message(FATAL_ERROR "wendrel: ${who} depends on '${d}', which is no target (misspelt, or made after ${who})")
    endif()
  endforeach()
endfunction()

# The files of dir whose names (without the folder) match one of the
# regular expressions given, or, with EXCLUDE, match none of them.
function(wendrel_select out mode files)
  set(kept "")
  foreach(f ${files})
    get_filename_component(n ${f} NAME)
    set(hit FALSE)
    foreach(pattern ${ARGN})
      if(n MATCHES "^(${pattern})$")
        set(hit TRUE)
      endif()
    endforeach()
    if((mode STREQUAL "SOURCES" AND hit) OR (mode STREQUAL "EXCLUDE" AND NOT hit))
      list(APPEND kept ${f})
    endif()
  endforeach()
  set(${out} ${kept} PARENT_SCOPE)
endfunction()

# wendrel_add_library(name dir [DEPS ...] [SOURCES pattern...]
# [EXCLUDE pattern...]): a static library of the sources below dir; its
# headers reach the targets that link it. SOURCES keeps only the files whose
# names match a pattern (a regular expression over the whole file name),
# EXCLUDE keeps those that match none, so that two libraries can share one
# folder: one with SOURCES, the other with EXCLUDE and the same patterns.
# With either, the patterns choose the headers as well: the library's
# include root then holds links to its own files only, and a library sharing
# the folder sees the other's headers only when it links it.
function(wendrel_add_library name dir)
  cmake_parse_arguments(ARG "" "" "DEPS;SOURCES;EXCLUDE" ${ARGN})
  if(NOT IS_DIRECTORY ${WENDREL_ROOT}/${dir})
    message(FATAL_ERROR "wendrel: library ${name}: no folder ${dir}")
  endif()
  if(ARG_SOURCES AND ARG_EXCLUDE)
    message(FATAL_ERROR "wendrel: library ${name}: SOURCES and EXCLUDE together")
  endif()
  wendrel_sources(srcs ${dir})
  set(mode "")
  if(ARG_SOURCES)
    set(mode SOURCES)
  elseif(ARG_EXCLUDE)
    set(mode EXCLUDE)
  endif()
  if(mode)
    wendrel_select(srcs ${mode} "${srcs}" ${ARG_${mode}})
  endif()
  if(NOT srcs)
    message(FATAL_ERROR "wendrel: library ${name}: no source under ${dir}")
  endif()
  wendrel_check_deps(${name} ${ARG_DEPS})
  add_library(${name} STATIC ${srcs})
  wendrel_target_defaults(${name})
  wendrel_unity(${name} ${srcs})
  wendrel_include_prefix(prefix ${dir})
  set(root ${WENDREL_INCLUDE_ROOT}/${name})
  # What an earlier configure made there: a link (removed, never followed)
  # or a folder of links.
  if(IS_SYMLINK ${root}/${prefix})
    file(REMOVE ${root}/${prefix})
  elseif(IS_DIRECTORY ${root}/${prefix})
    file(REMOVE_RECURSE ${root}/${prefix})
  endif()
  if(mode)
    # A folder of links to the library's own files, rebuilt at each
    # configure; a new header reconfigures like a new source.
    file(GLOB_RECURSE own CONFIGURE_DEPENDS LIST_DIRECTORIES false ${WENDREL_ROOT}/${dir}/*)
    wendrel_select(own ${mode} "${own}" ${ARG_${mode}})
    foreach(f ${own})
      file(RELATIVE_PATH rel ${WENDREL_ROOT}/${dir} ${f})
      get_filename_component(sub ${root}/${prefix}/${rel} DIRECTORY)
      file(MAKE_DIRECTORY ${sub})
      file(CREATE_LINK ${f} ${root}/${prefix}/${rel} SYMBOLIC)
    endforeach()
  else()
    get_filename_component(parent ${root}/${prefix} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${WENDREL_ROOT}/${dir} ${root}/${prefix} SYMBOLIC)
  endif()
  target_include_directories(${name} PUBLIC ${root})
  if(ARG_DEPS)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  endif()
  set_property(GLOBAL APPEND PROPERTY WENDREL_LIBRARIES ${name})
  set_property(TARGET ${name} PROPERTY WENDREL_DIR ${dir})
endfunction()

# wendrel_add_executable(name SOURCES file... DEPS lib...)
function(wendrel_add_executable name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  wendrel_check_deps(${name} ${ARG_DEPS})
  list(TRANSFORM ARG_SOURCES PREPEND ${WENDREL_ROOT}/)
  add_executable(${name} ${ARG_SOURCES})
  wendrel_target_defaults(${name})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
endfunction()

# wendrel_test_deps(lib dep...): libraries the tests of lib use beside lib.
function(wendrel_test_deps lib)
  set_property(GLOBAL APPEND PROPERTY WENDREL_TEST_DEPS_${lib} ${ARGN})
endfunction()

# wendrel_bench_deps(name dep...): what bench/<name>.cpp links.
function(wendrel_bench_deps name)
  set_property(GLOBAL PROPERTY WENDREL_BENCH_DEPS_${name} ${ARGN})
endfunction()

# wendrel_fuzz_deps(name dep...): what fuzz/<name>.cpp links.
function(wendrel_fuzz_deps name)
  set_property(GLOBAL PROPERTY WENDREL_FUZZ_DEPS_${name} ${ARGN})
endfunction()

# The precompiled GoogleTest header, built once and reused by every test
# program: the test programs share its flags and definitions.
function(wendrel_test_pch)
  set(src ${CMAKE_BINARY_DIR}/wendrel_test_pch.cpp)
  if(NOT EXISTS ${src})
    file(WRITE ${src} "// The precompiled header of the test programs.\n")
  endif()
  add_library(wendrel_test_pch STATIC ${src})
  wendrel_test_flags(wendrel_test_pch)
  target_link_libraries(wendrel_test_pch PRIVATE GTest::gtest GTest::gmock)
  # The standard headers most tests reach through the engine's headers:
  # parsing them again in every test file was most of the build's time.
  target_precompile_headers(wendrel_test_pch PRIVATE <gtest/gtest.h> <gmock/gmock.h>
    <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <cstdio> <cstring> <deque>
    <filesystem> <fstream> <functional> <list> <map> <memory> <mutex> <optional> <set>
    <sstream> <string> <thread> <tuple> <unordered_map> <unordered_set> <variant> <vector>)
endfunction()

# Test programs build without optimisation in every configuration: most of a
# test file's build time went to optimising GoogleTest's expansions, and the
# code under test keeps the libraries' own flags.
function(wendrel_test_flags target)
  wendrel_target_defaults(${target})
  # -fpch-preprocess lets the compiler cache see the precompiled header.
  # In a unity batch a test file is an included file, for which GCC warns of
  # fixtures in the anonymous namespace as it would in a header.
  target_compile_options(${target} PRIVATE -O0 $<$<CXX_COMPILER_ID:GNU>:-fpch-preprocess>
    $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  target_include_directories(${target} PRIVATE ${WENDREL_ROOT}/tests)
endfunction()

# wendrel_path_define(target NAME path): defines NAME as the string path in
# the sources of target that use it, and only there. A folder of this clone
# given to every file would differ from one clone to the next, and the
# compiler cache would then miss every file of the target, and the
# precompiled header the test programs share. Sets <NAME>_USED in the
# caller.
function(wendrel_path_define target name path)
  set(used FALSE)
  get_target_property(srcs ${target} SOURCES)
  foreach(src ${srcs})
    if(NOT IS_ABSOLUTE ${src})
      set(src ${WENDREL_ROOT}/${src})
    endif()
    if(NOT EXISTS ${src})
      continue()
    endif()
    file(STRINGS ${src} uses REGEX "${name}" LIMIT_COUNT 1)
    if(uses)
      # A source compiled in a unity batch takes the definition through it.
      get_source_file_property(batch ${src} TARGET_DIRECTORY ${target} WENDREL_UNITY_BATCH)
      if(batch)
        set(src ${batch})
      endif()
      set_property(SOURCE ${src} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_DEFINITIONS ${name}="${path}")
      set(used TRUE)
    endif()
  endforeach()
  set(${name}_USED ${used} PARENT_SCOPE)
endfunction()

# A test program runs as one process, all its tests in a row: starting a
# process per test was most of the suite's time under the sanitizers (each
# start maps and scans a program of 150 MB), and tests that leave state
# behind for the next one show. WENDREL_TEST_EACH=ON gives each test its own
# process and its own CTest name instead (ctest -R <suite>.<test>).
option(WENDREL_TEST_EACH "Run each GoogleTest test in a process of its own" OFF)

# tests/<library>/*.cpp make the test executable test_<library>, linked with
# that library, krCore and the libraries of wendrel_test_deps. Each test program
# runs in its own scratch folder. WENDREL_SAMPLE_DATA names the build's sample
# data in the files that use it.
function(wendrel_add_tests)
  if(NOT WENDREL_UNIT_TESTS)
    return()
  endif()
  include(GoogleTest)
  get_property(libs GLOBAL PROPERTY WENDREL_LIBRARIES)
  file(GLOB folders LIST_DIRECTORIES true RELATIVE ${WENDREL_ROOT}/tests ${WENDREL_ROOT}/tests/*)
  foreach(f ${folders})
    if(IS_DIRECTORY ${WENDREL_ROOT}/tests/${f} AND NOT f STREQUAL "blackbox" AND NOT f IN_LIST libs)
      message(FATAL_ERROR "wendrel: tests/${f} names no library")
    endif()
  endforeach()
  wendrel_test_pch()
  foreach(lib ${libs})
    file(GLOB_RECURSE tsrcs CONFIGURE_DEPENDS ${WENDREL_ROOT}/tests/${lib}/*.cpp)
    if(NOT tsrcs)
      continue()
    endif()
    set(exe test_${lib})
    get_property(extra GLOBAL PROPERTY WENDREL_TEST_DEPS_${lib})
    wendrel_check_deps(${exe} ${extra})
    add_executable(${exe} ${tsrcs})
    wendrel_unity(${exe} ${tsrcs})
    wendrel_test_flags(${exe})
    # The sample data as the build makes it (tools/CMakeLists.txt): the text
    # files of Data/ and the generated ones.
    wendrel_path_define(${exe} WENDREL_SAMPLE_DATA ${CMAKE_BINARY_DIR}/sample/Data)
    if(WENDREL_SAMPLE_DATA_USED AND TARGET sample_data)
      add_dependencies(${exe} sample_data)
    endif()
    set(deps ${lib} krCore ${extra})
    list(REMOVE_DUPLICATES deps)
    target_link_libraries(${exe} PRIVATE ${deps} GTest::gtest_main GTest::gmock Threads::Threads)
    target_precompile_headers(${exe} REUSE_FROM wendrel_test_pch)
    set(wd ${CMAKE_BINARY_DIR}/testrun/${lib})
    file(MAKE_DIRECTORY ${wd})
    # Headless whatever the developer's session: no test shows a window or
    # waits for a box.
    if(WENDREL_TEST_EACH)
      gtest_discover_tests(${exe} WORKING_DIRECTORY ${wd} DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 ENVIRONMENT WENDREL_HEADLESS=1)
    else()
      add_test(NAME ${exe} COMMAND ${exe} --gtest_brief=1 WORKING_DIRECTORY ${wd})
      set_tests_properties(${exe} PROPERTIES TIMEOUT 1800 ENVIRONMENT WENDREL_HEADLESS=1)
    endif()
  endforeach()
endfunction()

# bench/<name>.cpp make bench_<name>, linked with its wendrel_bench_deps.
function(wendrel_add_benchmarks)
  file(GLOB bsrcs CONFIGURE_DEPENDS ${WENDREL_ROOT}/bench/*.cpp)
  foreach(src ${bsrcs})
    get_filename_component(n ${src} NAME_WE)
    get_property(deps GLOBAL PROPERTY WENDREL_BENCH_DEPS_${n})
    if(NOT deps)
      message(FATAL_ERROR "wendrel: bench/${n}.cpp: declare what it links with wendrel_bench_deps(${n} ...)")
    endif()
    wendrel_check_deps(bench_${n} ${deps})
    add_executable(bench_${n} ${src})
    wendrel_target_defaults(bench_${n})
    target_link_libraries(bench_${n} PRIVATE ${deps} benchmark::benchmark)
  endforeach()
endfunction()

# fuzz/<name>.cpp make fuzz_<name> (libFuzzer, clang only), linked with its
# wendrel_fuzz_deps.
function(wendrel_add_fuzzers)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(STATUS "fuzz targets need clang; skipped")
    return()
  endif()
  file(GLOB fsrcs CONFIGURE_DEPENDS ${WENDREL_ROOT}/fuzz/*.cpp)
  foreach(src ${fsrcs})
    get_filename_component(n ${src} NAME_WE)
    get_property(deps GLOBAL PROPERTY WENDREL_FUZZ_DEPS_${n})
    if(NOT deps)
      message(FATAL_ERROR "wendrel: fuzz/${n}.cpp: declare what it links with wendrel_fuzz_deps(${n} ...)")
    endif()
    wendrel_check_deps(fuzz_${n} ${deps})
    add_executable(fuzz_${n} ${src})
    wendrel_target_defaults(fuzz_${n})
    target_include_directories(fuzz_${n} PRIVATE ${WENDREL_ROOT}/fuzz)
    target_compile_options(fuzz_${n} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(fuzz_${n} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(fuzz_${n} PRIVATE ${deps})
  endforeach()
endfunction()

# The fuzz targets of the check program in unity batches, each target's
# entry points renamed around its own include.
function(wendrel_fuzz_unity)
  if(NOT WENDREL_UNITY)
    return()
  endif()
  set(dir ${CMAKE_BINARY_DIR}/unity/wendrel_fuzzcheck)
  set(index 0)
  set(n 0)
  set(text "")
  set(batched "")
  foreach(src ${ARGN})
    file(RELATIVE_PATH rel ${WENDREL_ROOT} ${src})
    if(rel IN_LIST WENDREL_UNITY_ALONE)
      continue()
    endif()
    get_filename_component(name ${src} NAME_WE)
    file(RELATIVE_PATH inc ${dir} ${src})
    string(APPEND text "#define LLVMFuzzerTestOneInput wendrelFuzz_${name}_TestOneInput\n"
      "#define LLVMFuzzerInitialize wendrelFuzz_${name}_Initialize\n#include \"${inc}\"\n"
      "#undef LLVMFuzzerTestOneInput\n#undef LLVMFuzzerInitialize\n")
    list(APPEND batched ${src})
    math(EXPR n "${n} + 1")
    if(n EQUAL WENDREL_UNITY_BATCH)
      wendrel_fuzz_unity_write(${index} "${text}")
      math(EXPR index "${index} + 1")
      set(n 0)
      set(text "")
    endif()
  endforeach()
  if(n GREATER 0)
    wendrel_fuzz_unity_write(${index} "${text}")
  endif()
  if(batched)
    set_source_files_properties(${batched} TARGET_DIRECTORY wendrel_fuzzcheck PROPERTIES HEADER_FILE_ONLY ON)
  endif()
endfunction()

function(wendrel_fuzz_unity_write index text)
  set(batch ${CMAKE_BINARY_DIR}/unity/wendrel_fuzzcheck/unity_${index}.cpp)
  file(CONFIGURE OUTPUT ${batch} CONTENT "// Written by the build: a batch of the fuzz targets.\n${text}" @ONLY)
  target_sources(wendrel_fuzzcheck PRIVATE ${batch})
endfunction()

# Every fuzz target also builds with the normal compiler into one plain
# program, wendrel_fuzzcheck, and each runs once as a test (fuzz_<name>) on
# its seeds (fuzz/seeds/<name>/), its saved reproducers (fuzz/repro/<name>/)
# and the empty input, so that no target rots between fuzzing runs. Each
# target's entry points are renamed at compile time and listed in a table the
# build writes: a new fuzz/<name>.cpp with its wendrel_fuzz_deps needs
# nothing more.
function(wendrel_add_fuzz_checks)
  file(GLOB fsrcs CONFIGURE_DEPENDS ${WENDREL_ROOT}/fuzz/*.cpp)
  if(NOT fsrcs)
    return()
  endif()
  set(gen ${CMAKE_BINARY_DIR}/generated/fuzzcheck/FuzzCheckTargets.cpp)
  set(decls "")
  set(rows "")
  set(alldeps "")
  foreach(src ${fsrcs})
    get_filename_component(n ${src} NAME_WE)
    get_property(deps GLOBAL PROPERTY WENDREL_FUZZ_DEPS_${n})
    if(NOT deps)
      message(FATAL_ERROR "wendrel: fuzz/${n}.cpp: declare what it links with wendrel_fuzz_deps(${n} ...)")
    endif()
    wendrel_check_deps(fuzz_${n} ${deps})
    list(APPEND alldeps ${deps})
    set_property(SOURCE ${src} APPEND PROPERTY COMPILE_DEFINITIONS
      LLVMFuzzerTestOneInput=wendrelFuzz_${n}_TestOneInput LLVMFuzzerInitialize=wendrelFuzz_${n}_Initialize)
    string(APPEND decls "extern \"C\" int wendrelFuzz_${n}_TestOneInput(const uint8_t*, size_t);\n"
      "extern \"C\" int wendrelFuzz_${n}_Initialize(int*, char***) __attribute__((weak));\n")
    string(APPEND rows "    {\"${n}\", wendrelFuzz_${n}_Initialize, wendrelFuzz_${n}_TestOneInput},\n")
    add_test(NAME fuzz_${n} COMMAND wendrel_fuzzcheck ${n} ${WENDREL_ROOT}/fuzz/seeds/${n} ${WENDREL_ROOT}/fuzz/repro/${n})
    set(wd ${CMAKE_BINARY_DIR}/testrun/fuzz/${n})
    file(MAKE_DIRECTORY ${wd})
    set_tests_properties(fuzz_${n} PROPERTIES WORKING_DIRECTORY ${wd} TIMEOUT 300)
  endforeach()
  string(CONCAT text "// Written by the build from the files of fuzz/.\n#include \"FuzzCheckTargets.h\"\n\n${decls}\n"
    "const FuzzCheckTarget g_fuzzCheckTargets[] = {\n${rows}};\n"
    "const size_t g_fuzzCheckTargetCount = sizeof(g_fuzzCheckTargets) / sizeof(g_fuzzCheckTargets[0]);\n")
  file(CONFIGURE OUTPUT ${gen} CONTENT "${text}" @ONLY)
  list(REMOVE_DUPLICATES alldeps)
  add_executable(wendrel_fuzzcheck ${WENDREL_ROOT}/fuzz/check/FuzzCheck.cpp ${gen} ${fsrcs})
  wendrel_fuzz_unity(${fsrcs})
  wendrel_target_defaults(wendrel_fuzzcheck)
  target_compile_options(wendrel_fuzzcheck PRIVATE -O0)
  target_include_directories(wendrel_fuzzcheck PRIVATE ${WENDREL_ROOT}/fuzz ${WENDREL_ROOT}/fuzz/check)
  target_link_libraries(wendrel_fuzzcheck PRIVATE ${alldeps})
endfunction()

# The library levels, written to OUT at configure time for
# docs/architecture.md: a library's level is one above the highest level of
# the libraries it links (level 1 links none of ours). Libraries are made
# after what they link, so one pass in the order of their making settles
# every level.
function(wendrel_write_levels out)
  get_property(libs GLOBAL PROPERTY WENDREL_LIBRARIES)
  set(top 0)
  foreach(lib ${libs})
    get_target_property(deps ${lib} LINK_LIBRARIES)
    set(level 1)
    foreach(d ${deps})
      if(d IN_LIST libs)
        math(EXPR above "${level_${d}} + 1")
        if(above GREATER level)
          set(level ${above})
        endif()
      endif()
    endforeach()
    set(level_${lib} ${level})
    list(APPEND at_${level} ${lib})
    if(level GREATER top)
      set(top ${level})
    endif()
  endforeach()
  list(LENGTH libs count)
  set(text "${count} libraries on ${top} levels; each links only libraries of lower levels.\n\n")
  string(APPEND text "| level | libraries |\n|---|---|\n")
  set(order "")
  foreach(level RANGE 1 ${top})
    list(PREPEND order ${level})
  endforeach()
  foreach(level ${order})
    list(SORT at_${level} CASE INSENSITIVE)
    list(JOIN at_${level} ", " names)
    string(APPEND text "| ${level} | ${names} |\n")
  endforeach()
  file(CONFIGURE OUTPUT ${out} CONTENT "${text}" @ONLY)
endfunction()
