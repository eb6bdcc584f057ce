# Holds the layers: each #include of a file under src/ and tools/ names a header of the file's own
# layer or of one below it. The build runs it before it compiles anything, and CTest runs it again:
#
#   cmake -DROOT=<source folder> [-DSTAMP=<file touched when every include holds>] -P CheckLayers.cmake
#
# A lower layer never includes a higher one:
#   platform < uaf < core < { cli, app/model } < app/window
#   selftest stands over platform to cli and app/model, but not the window; main.cpp, the entry
#   point, over all but the window. cli and app/model never include each other.
#   tools/macsim may use platform and core. tests/ and bench/ may use anything and are not read.
# A header is named from src/ ("core/Engine.hpp") or lies beside the file; a path that climbs out of
# the file's folder ("../core/Engine.hpp") is refused, so no layer can be reached under another name.

cmake_minimum_required(VERSION 3.25)

# Each layer: where its files lie (a folder, or one file), and the layers it may include besides itself.
set(layers platform uaf core cli app/model app/window selftest main.cpp tools/macsim)
set(place_platform src/platform/)
set(uses_platform)
set(place_uaf src/uaf/)
set(uses_uaf platform)
set(place_core src/core/)
set(uses_core platform uaf)
set(place_cli src/cli/)
set(uses_cli platform uaf core)
set(place_app/model src/app/model/)
set(uses_app/model platform uaf core)
set(place_app/window src/app/window/)
set(uses_app/window platform uaf core app/model)
set(place_selftest src/selftest/)
set(uses_selftest platform uaf core cli app/model)
set(place_main.cpp src/main.cpp)
set(uses_main.cpp platform uaf core cli app/model selftest)
set(place_tools/macsim tools/macsim/)
set(uses_tools/macsim platform core)

if(NOT ROOT)
  message(FATAL_ERROR "usage: cmake -DROOT=<source folder> [-DSTAMP=<file>] -P CheckLayers.cmake")
endif()

# The layer of a path relative to ROOT, or "" when it lies in none.
function(layer_of path out)
  foreach(layer IN LISTS layers)
    string(FIND "${path}" "${place_${layer}}" at)
    if(at EQUAL 0)
      set(${out} "${layer}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} "" PARENT_SCOPE)
endfunction()

# The number of the first line of `file` that is `text`.
function(line_of file text out)
  file(READ "${file}" content)
  # Made a list of lines: nothing in them may split or join its elements.
  string(REGEX REPLACE "[][;\\]" "_" content "${content}")
  string(REGEX REPLACE "[][;\\]" "_" text "${text}")
  string(REPLACE "\n" ";" lines "${content}")
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(line STREQUAL text)
      break()
    endif()
  endforeach()
  set(${out} ${number} PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${ROOT}"
  "${ROOT}/src/*.cpp" "${ROOT}/src/*.hpp" "${ROOT}/src/*.h"
  "${ROOT}/tools/*.cpp" "${ROOT}/tools/*.hpp" "${ROOT}/tools/*.h")

set(faults 0)
foreach(file IN LISTS files)
  layer_of("${file}" layer)
  if(layer STREQUAL "")
    message(NOTICE "${ROOT}/${file}:1: error: lies in no layer: give its folder one in cmake/CheckLayers.cmake")
    math(EXPR faults "${faults} + 1")
    continue()
  endif()
  get_filename_component(folder "${file}" DIRECTORY)
  file(STRINGS "${ROOT}/${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(include IN LISTS includes)
    if(NOT include MATCHES "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]*)[>\"]")
      continue()
    endif()
    set(quoted "${CMAKE_MATCH_1}")
    set(header "${CMAKE_MATCH_2}")
    layer_of("src/${header}" theirs)
    # "../core/Engine.hpp" would name a layer's header without its layer's name: refused, whatever it reaches.
    if(header MATCHES "(^|/)\\.\\.(/|$)")
      set(problem "\"${header}\" climbs out of its folder (name it from src/, as \"core/Engine.hpp\")")
    elseif(theirs STREQUAL "")
      # A system header, or one that lies beside the file: its own layer's.
      if(quoted STREQUAL "<" OR EXISTS "${ROOT}/${folder}/${header}")
        continue()
      endif()
      set(problem "\"${header}\" is no header of a layer (name it from src/, as \"core/Engine.hpp\")")
    elseif(theirs STREQUAL layer OR theirs IN_LIST uses_${layer})
      continue()
    else()
      string(REPLACE ";" ", " below "${uses_${layer}}")
      if(below STREQUAL "")
        set(below "nothing")
      endif()
      set(problem "${layer} may not include ${header}: ${theirs} is not below it (${layer} stands on ${below})")
    endif()
    line_of("${ROOT}/${file}" "${include}" number)
    message(NOTICE "${ROOT}/${file}:${number}: error: ${problem}")
    math(EXPR faults "${faults} + 1")
  endforeach()
endforeach()

if(faults GREATER 0)
  message(FATAL_ERROR "${faults} include(s) against the layers; the order is at the top of cmake/CheckLayers.cmake")
endif()
if(STAMP)
  file(TOUCH "${STAMP}")
endif()
