# Build helpers: one static library per folder of the layout, one test
# executable per library, one benchmark per file under bench/, one fuzz
# target per file under fuzz/.

set(WENDREL_ROOT ${CMAKE_SOURCE_DIR})
set_property(GLOBAL PROPERTY WENDREL_LIBRARIES "")

# Flags for our own code: warnings, and 8-bit engine text in Windows-1252.
# Clang accepts no execution character set but UTF-8: its builds (the fuzz
# targets) keep UTF-8 literals.
function(wendrel_target_defaults target)
  target_compile_options(${target} PRIVATE
    $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra>
    $<$<AND:$<COMPILE_LANGUAGE:CXX>,$<CXX_COMPILER_ID:GNU>>:-fexec-charset=CP1252>
    $<$<COMPILE_LANGUAGE:C>:-Wall -Wextra>)
  target_include_directories(${target} PUBLIC
    ${WENDREL_ROOT}/Libs/KRLIB
    ${WENDREL_ROOT}/Libs/Platform
    ${WENDREL_ROOT}/Libs
    ${WENDREL_ROOT}/Source)
endfunction()

function(wendrel_sources out dir)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
    ${WENDREL_ROOT}/${dir}/*.cpp ${WENDREL_ROOT}/${dir}/*.c)
  set(${out} ${srcs} PARENT_SCOPE)
endfunction()

# wendrel_add_library(name dir [DEPS ...]): a static library of every source
# below dir; skipped while the folder has no source yet.
function(wendrel_add_library name dir)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  wendrel_sources(srcs ${dir})
  if(NOT srcs)
    return()
  endif()
  add_library(${name} STATIC ${srcs})
  wendrel_target_defaults(${name})
  foreach(d ${ARG_DEPS})
    if(TARGET ${d} OR d MATCHES "::")
      target_link_libraries(${name} PUBLIC ${d})
    endif()
  endforeach()
  set_property(GLOBAL APPEND PROPERTY WENDREL_LIBRARIES ${name})
  set_property(TARGET ${name} PROPERTY WENDREL_DIR ${dir})
endfunction()

function(wendrel_link target)
  set(items ${ARGN})
  list(REMOVE_DUPLICATES items)
  foreach(d ${items})
    if(TARGET ${d})
      target_link_libraries(${target} PRIVATE ${d})
    endif()
  endforeach()
endfunction()

function(wendrel_add_executable name dir)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  wendrel_sources(srcs ${dir})
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  wendrel_target_defaults(${name})
  wendrel_link(${name} ${ARG_DEPS})
endfunction()

# wendrel_test_deps(lib dep...): libraries the tests of lib use beside lib.
function(wendrel_test_deps lib)
  set_property(GLOBAL APPEND PROPERTY WENDREL_TEST_DEPS_${lib} ${ARGN})
endfunction()

# tests/<library>/*.cpp make the test executable test_<library>, linked with
# that library (and what it needs). Each test runs in its own scratch folder.
function(wendrel_add_tests)
  include(GoogleTest)
  get_property(libs GLOBAL PROPERTY WENDREL_LIBRARIES)
  foreach(lib ${libs})
    file(GLOB_RECURSE tsrcs CONFIGURE_DEPENDS ${WENDREL_ROOT}/tests/${lib}/*.cpp)
    if(NOT tsrcs)
      continue()
    endif()
    set(exe test_${lib})
    add_executable(${exe} ${tsrcs})
    wendrel_target_defaults(${exe})
    target_include_directories(${exe} PRIVATE ${WENDREL_ROOT}/tests)
    get_property(extra GLOBAL PROPERTY WENDREL_TEST_DEPS_${lib})
    wendrel_link(${exe} ${lib} krCore ${extra})
    target_link_libraries(${exe} PRIVATE GTest::gtest_main GTest::gmock Threads::Threads)
    target_precompile_headers(${exe} PRIVATE <gtest/gtest.h> <string> <vector>)
    target_compile_definitions(${exe} PRIVATE
      WENDREL_TEST_DATA="${WENDREL_ROOT}/tests/data"
      WENDREL_SAMPLE_DATA="${WENDREL_ROOT}/Data")
    set(wd ${CMAKE_BINARY_DIR}/testrun/${lib})
    file(MAKE_DIRECTORY ${wd})
    gtest_discover_tests(${exe} WORKING_DIRECTORY ${wd} DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
  endforeach()
endfunction()

# bench/<name>.cpp make bench_<name>; the libraries they name in a first-line
# comment "// links: a b c" are linked (krCore always).
function(wendrel_add_benchmarks)
  file(GLOB bsrcs CONFIGURE_DEPENDS ${WENDREL_ROOT}/bench/*.cpp)
  get_property(libs GLOBAL PROPERTY WENDREL_LIBRARIES)
  foreach(src ${bsrcs})
    get_filename_component(n ${src} NAME_WE)
    add_executable(bench_${n} ${src})
    wendrel_target_defaults(bench_${n})
    wendrel_link(bench_${n} ${libs})
    target_link_libraries(bench_${n} PRIVATE benchmark::benchmark)
  endforeach()
endfunction()

# fuzz/<name>.cpp make fuzz_<name> (libFuzzer, clang only).
function(wendrel_add_fuzzers)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(STATUS "fuzz targets need clang; skipped")
    return()
  endif()
  file(GLOB fsrcs CONFIGURE_DEPENDS ${WENDREL_ROOT}/fuzz/*.cpp)
  # Only the engine libraries the targets read with: the fuzz build compiles
  # no more than they need.
  set(libs krCore krMath krOverlay)
  foreach(src ${fsrcs})
    get_filename_component(n ${src} NAME_WE)
    add_executable(fuzz_${n} ${src})
    wendrel_target_defaults(fuzz_${n})
    target_compile_options(fuzz_${n} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(fuzz_${n} PRIVATE -fsanitize=fuzzer,address,undefined)
    wendrel_link(fuzz_${n} ${libs})
  endforeach()
endfunction()

# The runtime tree: build/stage/bin/WENDREL.EXE (the editor), its second
# name WENDRELGAME.EXE (the game) beside build/stage/Data.
function(wendrel_stage_runtime)
  if(NOT TARGET WENDREL)
    return()
  endif()
  set(stage ${CMAKE_BINARY_DIR}/stage)
  add_custom_target(stage ALL
    COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}/bin
    COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:WENDREL> ${stage}/bin/WENDREL.EXE
    COMMAND ${CMAKE_COMMAND} -E create_symlink WENDREL.EXE ${stage}/bin/WENDRELGAME.EXE
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${WENDREL_ROOT}/Data ${stage}/Data
    DEPENDS WENDREL
    COMMENT "Staging the runtime tree in ${stage}")
  # The staged program run headless (black-box tests); they share the tree.
  if(WENDREL_TESTS)
    add_test(NAME wendrel_blackbox_options COMMAND sh ${WENDREL_ROOT}/tests/blackbox/wendrel_options.sh ${stage})
    add_test(NAME wendrel_blackbox_faces COMMAND sh ${WENDREL_ROOT}/tests/blackbox/wendrel_faces.sh ${stage})
    add_test(NAME wendrel_blackbox_screenshot COMMAND sh ${WENDREL_ROOT}/tests/blackbox/wendrel_screenshot.sh ${stage})
    set_tests_properties(wendrel_blackbox_options wendrel_blackbox_faces wendrel_blackbox_screenshot PROPERTIES
      RESOURCE_LOCK wendrel_stage TIMEOUT 60)
  endif()
endfunction()
