# Brings the user's runtime tree up to date with the one the build made,
# without losing what the user changed there:
#   cmake -DFROM=<built tree> -DTO=<user's tree> -DRECORD=<file> -P StageSync.cmake
# RECORD lists the SHA-256 of every file as the build last wrote it into TO.
# A file of TO that still holds what the build wrote (or that is missing) is
# replaced by FROM's; a file that differs from the record was changed by the
# user (a saved level, an edited INI) and is kept, with a message that says
# so. Files only in TO (the user's own: saves, scripts, logs) are never
# touched.
cmake_minimum_required(VERSION 3.25)

foreach(arg FROM TO RECORD)
  if(NOT DEFINED ${arg})
    message(FATAL_ERROR "StageSync: ${arg} is not set")
  endif()
endforeach()
if(NOT IS_DIRECTORY "${FROM}")
  message(FATAL_ERROR "StageSync: no folder ${FROM}")
endif()

# The record: one line "<sha256> <path below TO>" per file.
set(recorded "")
if(EXISTS "${RECORD}")
  file(STRINGS "${RECORD}" lines)
  foreach(line IN LISTS lines)
    if(line MATCHES "^([0-9a-f]+) (.+)$")
      set("was_${CMAKE_MATCH_2}" "${CMAKE_MATCH_1}")
      list(APPEND recorded "${CMAKE_MATCH_2}")
    endif()
  endforeach()
endif()

file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${FROM}" "${FROM}/*")
list(SORT files)
set(record "")
set(kept 0)
foreach(rel IN LISTS files)
  set(src "${FROM}/${rel}")
  set(dst "${TO}/${rel}")
  file(SHA256 "${src}" new)
  set(write TRUE)
  if(EXISTS "${dst}" AND NOT IS_DIRECTORY "${dst}")
    file(SHA256 "${dst}" now)
    if(now STREQUAL new)
      set(write FALSE)
    elseif(NOT DEFINED "was_${rel}" OR NOT now STREQUAL "${was_${rel}}")
      # Changed since the build wrote it, or there before the build kept a
      # record: the user's.
      message(NOTICE "stage: kept ${dst}: it was changed after the build wrote it. "
        "Delete it to get the build's new copy.")
      set(write FALSE)
      math(EXPR kept "${kept} + 1")
      if(DEFINED "was_${rel}")
        string(APPEND record "${was_${rel}} ${rel}\n")
      endif()
      continue()
    endif()
  endif()
  if(write)
    get_filename_component(dir "${dst}" DIRECTORY)
    file(MAKE_DIRECTORY "${dir}")
    # Copied beside and renamed over: an interrupted build leaves no half file.
    file(COPY_FILE "${src}" "${dst}.staging" ONLY_IF_DIFFERENT)
    file(RENAME "${dst}.staging" "${dst}")
  endif()
  string(APPEND record "${new} ${rel}\n")
endforeach()

file(WRITE "${RECORD}.new" "${record}")
file(RENAME "${RECORD}.new" "${RECORD}")
