# Run by ctest (wendrel_build_rules): proves two rules of the build with
# throwaway projects under WORK that use cmake/Wendrel.cmake, and checks the
# tree under WENDREL_ROOT for the house rules.
# 1. A library naming a dependency that is no target fails the configure.
# 2. A source including a header of a library it does not link does not
#    compile, while the header of a linked library does, also when two
#    libraries share one folder.
# 3. No known re-implementation of a shared home (docs/architecture.md) and
#    no word of where the project came from.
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
# The compiler's message reaches stdout under Ninja and stderr under Make.
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK}/unlinked/build --target Stray RESULT_VARIABLE r OUTPUT_VARIABLE o
                ERROR_VARIABLE o)
if(r EQUAL 0)
  message(FATAL_ERROR "a header of a library that is not linked compiled")
endif()
if(NOT o MATCHES "Other/otOther.h")
  message(FATAL_ERROR "Stray failed for another reason:\n${o}")
endif()
# 2b. Two libraries share a folder: High takes its files by SOURCES, Low the
# rest by EXCLUDE. High sees its own headers and Low's; a source of Low
# that reaches for High's header does not compile.
foreach(reach OFF ON)
  set(dir ${WORK}/shared-${reach})
  write_project(${dir} "wendrel_add_library(Low Source/Shared EXCLUDE \"shHigh.*\")
wendrel_add_library(High Source/Shared SOURCES \"shHigh.*\" DEPS Low)")
  file(WRITE ${dir}/src/Source/Shared/shLow.h "#pragma once\ninline int shLow() { return 3; }\n")
  file(WRITE ${dir}/src/Source/Shared/shLow.cpp "#include \"Shared/shLow.h\"\nint shUseLow() { return shLow(); }\n")
  file(WRITE ${dir}/src/Source/Shared/shHigh.h "#pragma once\ninline int shHigh() { return 4; }\n")
  file(WRITE ${dir}/src/Source/Shared/shHigh.cpp
    "#include \"Shared/shHigh.h\"\n#include \"Shared/shLow.h\"\nint shUseHigh() { return shHigh() + shLow(); }\n")
  if(reach)
    file(WRITE ${dir}/src/Source/Shared/shReach.cpp "#include \"Shared/shHigh.h\"\nint shReach() { return shHigh(); }\n")
  endif()
  configure(${dir} r e)
  if(NOT r EQUAL 0)
    message(FATAL_ERROR "the configure of a shared folder failed:\n${e}")
  endif()
  set(target High)
  if(reach)
    set(target Low)
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${dir}/build --target ${target} RESULT_VARIABLE r
                  OUTPUT_VARIABLE o ERROR_VARIABLE o)
  if(NOT reach AND NOT r EQUAL 0)
    message(FATAL_ERROR "a library of a shared folder did not compile:\n${o}")
  endif()
  if(reach AND r EQUAL 0)
    message(FATAL_ERROR "the lower library of a shared folder compiled with the upper one's header")
  endif()
  if(reach AND NOT o MATCHES "Shared/shHigh.h")
    message(FATAL_ERROR "Low failed for another reason:\n${o}")
  endif()
endforeach()

# 3. The house rules, line by line over the tree's text files. Each rule: a
# name, the files it reads, a pattern, and the files allowed to match (the
# home itself).
set(texts)
foreach(dir Libs Source tests bench fuzz tools cmake scripts docs Data)
  file(GLOB_RECURSE found RELATIVE ${WENDREL_ROOT} ${WENDREL_ROOT}/${dir}/*)
  list(APPEND texts ${found})
endforeach()
list(APPEND texts CMakeLists.txt README.md)
list(FILTER texts EXCLUDE REGEX "\\.(png|bmp|tga|zip|fnt|dds|wav|ogg|bin|sg|spt)$")
list(FILTER texts EXCLUDE REGEX "^fuzz/(seeds|repro)/")
set(code ${texts})
list(FILTER code INCLUDE REGEX "^(Libs|Source|tests|bench|fuzz|tools)/.*\\.(cpp|h|c)$")
set(testcode ${code})
list(FILTER testcode INCLUDE REGEX "^(tests|tools|bench|fuzz)/")

set(failures "")
# rule(name files-variable pattern allowed-file-regex why)
function(rule name files pattern allowed why)
  foreach(f ${${files}})
    if(NOT allowed STREQUAL "" AND f MATCHES "${allowed}")
      continue()
    endif()
    file(STRINGS ${WENDREL_ROOT}/${f} hits REGEX "${pattern}")
    if(hits)
      list(GET hits 0 first)
      string(APPEND failures "${name}: ${f}: ${first}\n  (${why})\n")
    endif()
  endforeach()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

# The words are spelt in pieces so that this file does not match itself.
set(spec "[Ss]peci")
string(APPEND spec "fication")
set(part "Part [0-9]+")
string(APPEND part "\\.[0-9]+")
set(subsystem "[Ss]ubsystems? ")
string(APPEND subsystem "[0-9]")
set(piece "piece")
string(APPEND piece "-0[0-9]")
rule("origin word" texts "${spec}|${part}|${subsystem}|${piece}" "^cmake/CheckBuildRules\\.cmake$"
  "name things by what they are, never by where they were described")
rule("ASCII case loop" code "'A' && [A-Za-z_.\\[\\]>-]+ <= 'Z'.*(- 'A' \\+ 'a'|\\+ 32|\\+ \\('a' - 'A'\\))|(std::|[^A-Za-z_:])to(lower|upper)\\("
  "^Libs/KRLIB/Core/krCharClass\\.h$|^Libs/Platform/Win32/plShlwapi\\.(h|cpp)$"
  "fold the case with krToLowerAscii/krToUpperAscii (Core/krCharClass.h), or plWin32::ToLowerAscii in the platform")
rule("private instance holder" code "[gs]_p[A-Za-z]+ = this;"
  "^Libs/KRLIB/Core/krProcessInstance\\.h$|^Libs/KRLIB/(Core/krMem|Core/krLogChannelManager|Graph3D/LowLevel/kgEngineDx|OverlayWidget/koWidgetManager|OverlayWidget/koWidget|SceneObject/sgActor)\\.cpp$|^Source/(FrameworkBase/wdWorldInstanceBase|GeneralController/genModuleEvent)\\.cpp$"
  "derive from krProcessInstance<T> (Core/krProcessInstance.h)")
set(tests ${testcode})
list(FILTER tests INCLUDE REGEX "^tests/")
rule("back-buffer read" tests "GetBackBuffer\\("
  "^tests/BackBuffer\\.h$|^tests/plD3D9/"
  "read the picture with tests/BackBuffer.h")
rule("TGA header" testcode "\\[(2|17)\\] = (2|0x28);|, 32, 0x28}"
  "^tools/SampleTga\\.h$|^tests/TestSupport\\.h$"
  "write TGA files with WriteTga32 (tools/SampleTga.h)")
rule("RIFF header" testcode "\"RIFF\"|'R', 'I', 'F', 'F'" "^tools/SampleWav\\.h$"
  "write WAV files with tools/SampleWav.h")
rule("stream bytes left" code "u64 [A-Za-z]*(BytesLeft|HasRoom|Holds)\\((kr)?[A-Za-z]*Stream[A-Za-z]*[*&]"
  "^Libs/KRLIB/Core/krStreamIO\\.h$"
  "ask krStreamBytesLeft/krStreamHolds (Core/krStreamIO.h)")
set(bmpcode ${code})
list(FILTER bmpcode INCLUDE REGEX "^(tests|tools|bench|fuzz|Source)/")
rule("BMP header" bmpcode "push_back\\('B'\\)|\"BM\"|'B', 'M'" "^tools/SampleBmp\\.h$|^tests/plUser32/"
  "write BMP files with EncodeBmp24 (tools/SampleBmp.h), or in the program with D3DXSaveSurfaceToFileInMemory")
rule("fuzz check" code "^(static )?void Check\\(bool" "^fuzz/FuzzSupport\\.h$"
  "use FuzzSupport::Check (fuzz/FuzzSupport.h)")
rule("native stack read" code "reinterpret_cast<[^>]+\\*>\\([A-Za-z_]+\\[-"
  "^Libs/KRLIB/script/kscNativeBinder\\.h$|^tests/krScript/"
  "bind the native with kscBindNative (script/kscNativeBinder.h), which reads its arguments")
rule("save key" code "g_pLinkTable->GetSaveKey\\(" "^Source/FrameworkBase/cLinkTable\\.cpp$"
  "ask cLinkTable::SaveKeyOf (FrameworkBase/cLinkTable.h)")
rule("one-value move" code "bool [A-Za-z]+\\(krStreamIO[*&] ?[a-z]*, (const )?void\\* ?[a-z]*, u32 [a-z]*\\) {|Serialize\\(&[a-z]+, sizeof\\(T\\), 1\\) == 1|\\) { return krStreamMove\\([a-z]+, [a-z]+(, [a-z]+)?\\); }"
  "^Libs/KRLIB/Core/krStreamIO\\.h$"
  "move one value with krStreamMove (Core/krStreamIO.h)")
rule("list fits" code "\\* [A-Za-z0-9_]+ (>|<=) krStreamBytesLeft\\("
  "^Libs/KRLIB/Core/krStreamIO\\.h$|^Libs/KRLIB/Core/krStringArray\\.h$"
  "check a count with krStreamFits, or move the list with krSerializeCountedList (Core/krStreamIO.h)")
set(engine ${code})
list(FILTER engine INCLUDE REGEX "^(Libs/KRLIB|Source)/")
rule("pixel-shader test" engine "0x[Ff][Ff][Ff][Ff]0101|GetPixelShaderVersion\\(\\) *(>|<)|PixelShaders\\(\\) {"
  "^Libs/KRLIB/Graph3D/LowLevel/kgEngineDevice\\.(h|cpp)$"
  "ask kgHasPixelShaders, or compare with kgPIXEL_SHADER_11 (Graph3D/LowLevel/kgEngineDevice.h)")
rule("road-link attach" code "m_roadLink\\.state = entRoadLink::kBeside;" "^Source/SimulationController/simModuleRoadGraph\\.cpp$"
  "attach to a road link with entRoadLink::Attach (SimulationController/simModuleRoadGraph.h)")
rule("general kind reset" code "^void proGeneral[A-Za-z]+::Reset\\(\\)"
  "^Source/PrototypeController/proGeneral(Army|Manager)?\\.cpp$"
  "give the kind's troop model and delays to proGeneralArmy's KindStart (PrototypeController/proGeneralArmy.h)")
if(failures)
  message(FATAL_ERROR "house rules broken:\n${failures}")
endif()
message(STATUS "build rules hold")
