# Run by ctest (wendrel_stage_sync): the user's tree brought up to date by
# cmake/StageSync.cmake twice, with the user's changes and the build's new
# outputs in between, in throwaway trees under WORK.
cmake_minimum_required(VERSION 3.25)

set(from ${WORK}/built)
set(to ${WORK}/user)
set(record ${WORK}/record.txt)
file(REMOVE_RECURSE ${WORK})

function(sync)
  execute_process(COMMAND ${CMAKE_COMMAND} -DFROM=${from} -DTO=${to} -DRECORD=${record}
                    -P ${WENDREL_ROOT}/cmake/StageSync.cmake
                  RESULT_VARIABLE r OUTPUT_VARIABLE o ERROR_VARIABLE e)
  if(NOT r EQUAL 0)
    message(FATAL_ERROR "the sync failed:\n${o}${e}")
  endif()
  set(said "${o}${e}" PARENT_SCOPE)
endfunction()

function(expect file text)
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "${file} is missing (expected \"${text}\")")
  endif()
  file(READ ${file} got)
  if(NOT got STREQUAL text)
    message(FATAL_ERROR "${file} holds \"${got}\", expected \"${text}\"")
  endif()
endfunction()

# The first build: every file arrives. A file the user's tree already held,
# with other bytes, before any record is the user's: kept.
file(WRITE ${from}/level.zip "level 1")
file(WRITE ${from}/Game/options.ini "options 1")
file(WRITE ${from}/font.fnt "font 1")
file(WRITE ${from}/same.ini "same")
file(WRITE ${to}/same.ini "same")
file(WRITE ${to}/old.ini "the user's own")
file(WRITE ${from}/old.ini "built")
sync()
expect(${to}/level.zip "level 1")
expect(${to}/Game/options.ini "options 1")
expect(${to}/old.ini "the user's own")
if(NOT said MATCHES "kept [^\n]*old.ini")
  message(FATAL_ERROR "keeping old.ini was not reported:\n${said}")
endif()

# The user saves over the level, deletes the font and keeps a save of their
# own; the build makes new outputs.
file(WRITE ${to}/level.zip "the user's level")
file(REMOVE ${to}/font.fnt)
file(WRITE ${to}/save/mine.sav "a save")
file(WRITE ${from}/level.zip "level 2")
file(WRITE ${from}/Game/options.ini "options 2")
file(WRITE ${from}/font.fnt "font 2")
file(WRITE ${from}/same.ini "same 2")
sync()
expect(${to}/level.zip "the user's level")
expect(${to}/Game/options.ini "options 2")
expect(${to}/font.fnt "font 2")
expect(${to}/same.ini "same 2")
expect(${to}/save/mine.sav "a save")
if(NOT said MATCHES "kept [^\n]*level.zip")
  message(FATAL_ERROR "keeping level.zip was not reported:\n${said}")
endif()
if(said MATCHES "options.ini|font.fnt")
  message(FATAL_ERROR "files the user did not change were reported as kept:\n${said}")
endif()

# Once the user deletes the changed level, the build's arrives again; later
# builds update it.
file(REMOVE ${to}/level.zip)
sync()
expect(${to}/level.zip "level 2")
file(WRITE ${from}/level.zip "level 3")
sync()
expect(${to}/level.zip "level 3")
file(GLOB_RECURSE left ${to}/*.staging)
if(left)
  message(FATAL_ERROR "half-copied files left: ${left}")
endif()
message(STATUS "the user's tree keeps the user's changes")
