# The folders keep the layer their name promises.
#
# Where each .cpp builds:
#   core/                              only into v7logic
#   ui/                                only into v7widgets
#   app/                               only into v7app or the program v7utility
#   config/, firmware/, loader/,       each file into exactly one of v7logic
#   tester/                            and v7widgets
# and the four targets build no .cpp from elsewhere.
#
# What each file includes:
#   core/ includes nothing of ui/ or app/; no folder but app/ (and the tests)
#   includes app/.
#   A file of v7logic (a .cpp built into it, the header beside such a .cpp,
#   or a header of core/) includes no header of v7widgets, v7app or the
#   program (the header beside a .cpp built there, or a header of ui/ or app/).
# An include names the file that the compiler finds: a quoted name (one
# without a folder, one starting with "../") beside the including file when
# it is there, otherwise from the top of the tree, the one include folder.
#
# At configure time the top-level CMakeLists.txt calls v7_check_folder_layers()
# once every target has its sources; it also writes the targets' sources to
# folder-layers.cmake in the build tree, so that the same check runs again on
# the sources as they are now:
#   cmake -DSOURCE_DIR=<sources> -DLAYERS=<build>/folder-layers.cmake -P FolderLayers.cmake
# A breach stops with a FATAL_ERROR that names each file and its rule.

cmake_policy(VERSION 3.25)

set(V7_LAYER_TARGETS v7logic v7widgets v7app v7utility)
set(V7_LAYER_FOLDERS core ui app config firmware loader tester)

# The library, or libraries, that each folder's .cpp files may build into.
set(V7_LAYER_ALLOWED_core v7logic)
set(V7_LAYER_ALLOWED_ui v7widgets)
set(V7_LAYER_ALLOWED_app v7app v7utility)
foreach(folder config firmware loader tester)
  set(V7_LAYER_ALLOWED_${folder} v7logic v7widgets)
endforeach()

# The layer of a file of the source tree: "logic", "widgets" (v7widgets, v7app
# and the program alike) or "" where a header of a mixed folder stands alone.
function(_v7_layer_of file result)
  string(REGEX MATCH "^[^/]+" folder "${file}")
  string(REGEX REPLACE "\\.h$" ".cpp" cpp "${file}")
  set(layer "")
  if(DEFINED _v7_target_of_${cpp})
    if(_v7_target_of_${cpp} STREQUAL "v7logic")
      set(layer logic)
    else()
      set(layer widgets)
    endif()
  elseif(folder STREQUAL "core")
    set(layer logic)
  elseif(folder STREQUAL "ui" OR folder STREQUAL "app")
    set(layer widgets)
  endif()
  set(${result} "${layer}" PARENT_SCOPE)
endfunction()

# The file of the tree that an include line names, relative to source_dir,
# and the name as written.
function(_v7_included_file source_dir file line result written)
  string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]*)[\">].*" "\\1" name "${line}")
  set(included "${name}")
  if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"")
    cmake_path(GET file PARENT_PATH folder)
    cmake_path(APPEND folder "${name}" OUTPUT_VARIABLE beside)
    cmake_path(NORMAL_PATH beside)
    if(NOT beside MATCHES "^\\.\\./" AND EXISTS "${source_dir}/${beside}")
      set(included "${beside}")
    endif()
  endif()
  set(${result} "${included}" PARENT_SCOPE)
  set(${written} "${name}" PARENT_SCOPE)
endfunction()

# Checks the sources under source_dir against the targets' source lists in
# V7_LAYER_SOURCES_<target> (paths relative to source_dir).
function(_v7_check_layers source_dir)
  set(breaches)

  # Which target builds each .cpp.
  foreach(target IN LISTS V7_LAYER_TARGETS)
    foreach(source IN LISTS V7_LAYER_SOURCES_${target})
      if(NOT source MATCHES "\\.cpp$")
        continue()
      endif()
      string(REGEX MATCH "^[^/]+" folder "${source}")
      if(NOT folder IN_LIST V7_LAYER_FOLDERS)
        list(JOIN V7_LAYER_FOLDERS ", " folders)
        list(APPEND breaches "${source}: built into ${target}, but lies in none of the folders ${folders}")
      endif()
      list(APPEND _v7_targets_of_${source} ${target})
      set(_v7_target_of_${source} ${target})
    endforeach()
  endforeach()

  set(patterns)
  foreach(folder IN LISTS V7_LAYER_FOLDERS)
    list(APPEND patterns "${source_dir}/${folder}/*.cpp" "${source_dir}/${folder}/*.h")
  endforeach()
  file(GLOB_RECURSE files RELATIVE "${source_dir}" ${patterns})
  list(SORT files)

  # Where each .cpp builds.
  foreach(file IN LISTS files)
    if(NOT file MATCHES "\\.cpp$")
      continue()
    endif()
    string(REGEX MATCH "^[^/]+" folder "${file}")
    list(JOIN V7_LAYER_ALLOWED_${folder} " or " allowed)
    set(rule "${folder}/ builds only into ${allowed}")
    set(targets ${_v7_targets_of_${file}})
    list(LENGTH targets count)
    if(count EQUAL 0)
      list(APPEND breaches "${file}: built into no target (rule: ${rule})")
    elseif(count GREATER 1)
      list(JOIN targets ", " built)
      list(APPEND breaches "${file}: built into ${built} (rule: each .cpp builds into one target, and ${rule})")
    elseif(NOT targets IN_LIST V7_LAYER_ALLOWED_${folder})
      list(APPEND breaches "${file}: built into ${targets} (rule: ${rule})")
    endif()
  endforeach()

  # What each file includes.
  foreach(file IN LISTS files)
    string(REGEX MATCH "^[^/]+" folder "${file}")
    _v7_layer_of("${file}" layer)
    file(STRINGS "${source_dir}/${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach(line IN LISTS lines)
      _v7_included_file("${source_dir}" "${file}" "${line}" included written)
      string(REGEX MATCH "^[^/]+" included_folder "${included}")
      if(NOT included_folder IN_LIST V7_LAYER_FOLDERS)
        continue()
      endif()
      set(shown "${included}")
      if(NOT written STREQUAL included)
        string(APPEND shown " (written \"${written}\")")
      endif()
      if(folder STREQUAL "core" AND (included_folder STREQUAL "ui" OR included_folder STREQUAL "app"))
        list(APPEND breaches "${file}: includes ${shown} (rule: core/ includes nothing of ui/ or app/)")
        continue()
      endif()
      if(NOT folder STREQUAL "app" AND included_folder STREQUAL "app")
        list(APPEND breaches "${file}: includes ${shown} (rule: no folder but app/ includes app/)")
        continue()
      endif()
      if(layer STREQUAL "logic")
        _v7_layer_of("${included}" included_layer)
        if(included_layer STREQUAL "widgets")
          list(APPEND breaches
               "${file}: includes ${shown} (rule: a file of v7logic includes no header of v7widgets, v7app or v7utility)")
        endif()
      endif()
    endforeach()
  endforeach()

  if(breaches)
    list(JOIN breaches "\n  " text)
    message(FATAL_ERROR "The folders do not keep their layers (cmake/FolderLayers.cmake):\n  ${text}")
  endif()
endfunction()

# Run at the end of the top-level CMakeLists.txt, when every target has its sources.
function(v7_check_folder_layers)
  set(record "# Written by cmake/FolderLayers.cmake at configure time.\n")
  foreach(target IN LISTS V7_LAYER_TARGETS)
    get_target_property(sources ${target} SOURCES)
    get_target_property(target_dir ${target} SOURCE_DIR)
    set(relative)
    foreach(source IN LISTS sources)
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${target_dir}" NORMALIZE OUTPUT_VARIABLE absolute)
      file(RELATIVE_PATH path "${CMAKE_SOURCE_DIR}" "${absolute}")
      list(APPEND relative "${path}")
    endforeach()
    set(V7_LAYER_SOURCES_${target} ${relative})
    string(APPEND record "set(V7_LAYER_SOURCES_${target} \"${relative}\")\n")
  endforeach()
  file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/folder-layers.cmake" CONTENT "${record}" @ONLY)
  _v7_check_layers("${CMAKE_SOURCE_DIR}")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(NOT EXISTS "${LAYERS}")
    message(FATAL_ERROR "No list of the targets' sources from the configure step: ${LAYERS}")
  endif()
  include("${LAYERS}")
  _v7_check_layers("${SOURCE_DIR}")
  message(STATUS "The folders keep their layers")
endif()
