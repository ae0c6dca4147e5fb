# Records the files of the source tree before the tests run and, after them,
# fails when a file has come or gone: no test may write into the sources.
#   cmake -DSOURCE_DIR=<sources> -DLIST=<file in the build tree> -DMODE=record|compare -P source_tree.cmake
# The Git folder and build trees (folders that hold a CMakeCache.txt) are
# left out; other builds may be writing into theirs meanwhile.

function(list_files dir result)
  set(found)
  file(GLOB entries LIST_DIRECTORIES true "${dir}/*")
  foreach(entry IN LISTS entries)
    get_filename_component(name "${entry}" NAME)
    if(IS_DIRECTORY "${entry}" AND NOT IS_SYMLINK "${entry}")
      if(name STREQUAL ".git" OR EXISTS "${entry}/CMakeCache.txt")
        continue()
      endif()
      list_files("${entry}" below)
      list(APPEND found ${below})
    else()
      file(RELATIVE_PATH relative "${SOURCE_DIR}" "${entry}")
      list(APPEND found "${relative}")
    endif()
  endforeach()
  set(${result} ${found} PARENT_SCOPE)
endfunction()

list_files("${SOURCE_DIR}" now)
list(SORT now)

if(MODE STREQUAL "record")
  list(JOIN now "\n" text)
  file(WRITE "${LIST}" "${text}\n")
  return()
endif()

if(NOT EXISTS "${LIST}")
  message(FATAL_ERROR "No list of the source tree from before the tests: ${LIST}")
endif()
file(STRINGS "${LIST}" before)
set(added ${now})
if(before)
  list(REMOVE_ITEM added ${before})
endif()
set(removed ${before})
if(now)
  list(REMOVE_ITEM removed ${now})
endif()
if(added OR removed)
  list(JOIN added "\n  " added_text)
  list(JOIN removed "\n  " removed_text)
  message(FATAL_ERROR "The tests changed the source tree ${SOURCE_DIR}\n"
                      "New files:\n  ${added_text}\nFiles gone:\n  ${removed_text}")
endif()
list(LENGTH now count)
message(STATUS "The source tree holds the same ${count} files as before the tests")
