# Run by ctest (wendrel_architecture_page): the library levels in
# docs/architecture.md, between its "levels" markers, are the ones the
# configure wrote from the build (wendrel_write_levels). With -DUPDATE=ON
# the page is rewritten with them instead:
#   cmake -DLEVELS=build/architecture-levels.md -DPAGE=docs/architecture.md -DUPDATE=ON -P cmake/CheckArchitecture.cmake
cmake_minimum_required(VERSION 3.25)

set(begin "<!-- levels: written from the build, see cmake/CheckArchitecture.cmake -->\n")
set(end "<!-- levels end -->")
file(READ ${LEVELS} levels)
file(READ ${PAGE} page)
string(FIND "${page}" "${begin}" a)
string(FIND "${page}" "${end}" b)
if(a LESS 0 OR b LESS a)
  message(FATAL_ERROR "${PAGE} has no levels markers")
endif()
string(LENGTH "${begin}" n)
math(EXPR from "${a} + ${n}")
math(EXPR length "${b} - ${from}")
string(SUBSTRING "${page}" ${from} ${length} committed)
if(committed STREQUAL levels)
  message(STATUS "the page's library levels are the build's")
  return()
endif()
if(UPDATE)
  string(SUBSTRING "${page}" 0 ${from} head)
  string(SUBSTRING "${page}" ${b} -1 tail)
  file(WRITE ${PAGE} "${head}${levels}${tail}")
  message(STATUS "${PAGE}: library levels rewritten")
  return()
endif()
message(FATAL_ERROR "the library levels of ${PAGE} differ from the build's:\n"
  "committed:\n${committed}\nbuilt:\n${levels}\n"
  "Rewrite them with: cmake -DLEVELS=${LEVELS} -DPAGE=${PAGE} -DUPDATE=ON -P ${CMAKE_CURRENT_LIST_FILE}")
