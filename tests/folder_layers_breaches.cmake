# Configures a small tree with the program's four targets, which breaks each
# rule of cmake/FolderLayers.cmake once beside files that keep them all, and
# fails unless the configure step stops naming exactly those breaches, each
# once; the check run again on the sources' list that the configure step
# wrote must name the same.
#   cmake -DLAYERS_SCRIPT=<FolderLayers.cmake> -DWORK_DIR=<folder in the build tree>
#         -DGENERATOR=<generator> -P folder_layers_breaches.cmake

set(tree "${WORK_DIR}/tree")
set(build "${WORK_DIR}/build")
file(REMOVE_RECURSE "${WORK_DIR}")

set(sources_v7logic)
set(sources_v7widgets)
set(sources_v7app)
set(sources_v7utility)

# A file of the tree: the targets that build it and what it includes, a
# quoted name unless it is written <...>.
function(tree_file path)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "BUILT_INTO;INCLUDES")
  set(text "")
  foreach(included IN LISTS arg_INCLUDES)
    if(included MATCHES "^<")
      string(APPEND text "#include ${included}\n")
    else()
      string(APPEND text "#include \"${included}\"\n")
    endif()
  endforeach()
  file(WRITE "${tree}/${path}" "${text}")
  foreach(target IN LISTS arg_BUILT_INTO)
    set(sources_${target} ${sources_${target}} "${path}" PARENT_SCOPE)
  endforeach()
endfunction()

# Files that keep the rules: an include is found beside its file first, then
# from the top of the tree; app/ includes itself.
tree_file(core/Clock.h INCLUDES <QObject>)
tree_file(core/Clock.cpp BUILT_INTO v7logic INCLUDES Clock.h core/Clock.h Window.h)
tree_file(ui/Window.h INCLUDES core/Clock.h)
tree_file(ui/Window.cpp BUILT_INTO v7widgets INCLUDES Window.h ../core/Clock.h config/ProgressWindow.h)
tree_file(app/App.h INCLUDES ../ui/Window.h)
tree_file(app/App.cpp BUILT_INTO v7app INCLUDES App.h ui/Window.h)
tree_file(app/main.cpp BUILT_INTO v7utility INCLUDES App.h ../app/App.h)
tree_file(config/Transfer.h INCLUDES ../core/Clock.h)
tree_file(config/Transfer.cpp BUILT_INTO v7logic INCLUDES Transfer.h config/Transfer.h)
tree_file(config/ProgressWindow.h INCLUDES Transfer.h ../ui/Window.h)
tree_file(config/ProgressWindow.cpp BUILT_INTO v7widgets INCLUDES ProgressWindow.h)

# One breach of each rule; the includes without a folder or with "../".
tree_file(extra/Stray.cpp BUILT_INTO v7logic)
tree_file(loader/Unbuilt.cpp)
tree_file(firmware/Twice.cpp BUILT_INTO v7logic v7widgets)
tree_file(ui/Wrong.cpp BUILT_INTO v7logic)
tree_file(core/Seen.cpp BUILT_INTO v7logic INCLUDES ../ui/Window.h)
tree_file(tester/Launch.cpp BUILT_INTO v7widgets INCLUDES app/App.h)
tree_file(config/Backdoor.cpp BUILT_INTO v7logic INCLUDES ProgressWindow.h)

set(expected
    "extra/Stray.cpp: built into v7logic, but lies in none of the folders core, ui, app, config, firmware, loader, tester"
    "loader/Unbuilt.cpp: built into no target (rule: loader/ builds only into v7logic or v7widgets)"
    "firmware/Twice.cpp: built into v7logic, v7widgets (rule: each .cpp builds into one target, and firmware/ builds only into v7logic or v7widgets)"
    "ui/Wrong.cpp: built into v7logic (rule: ui/ builds only into v7widgets)"
    "core/Seen.cpp: includes ui/Window.h (written \"../ui/Window.h\") (rule: core/ includes nothing of ui/ or app/)"
    "tester/Launch.cpp: includes app/App.h (rule: no folder but app/ includes app/)"
    "config/Backdoor.cpp: includes config/ProgressWindow.h (written \"ProgressWindow.h\") (rule: a file of v7logic includes no header of v7widgets, v7app or v7utility)"
)

# Nothing is compiled: the check runs before the build files are written.
list(JOIN sources_v7logic " " logic)
list(JOIN sources_v7widgets " " widgets)
list(JOIN sources_v7app " " app)
list(JOIN sources_v7utility " " utility)
file(WRITE "${tree}/CMakeLists.txt" "cmake_minimum_required(VERSION 3.25)
project(layers LANGUAGES NONE)
add_library(v7logic STATIC ${logic})
add_library(v7widgets STATIC ${widgets})
add_library(v7app STATIC ${app})
add_executable(v7utility ${utility})
include(\"${LAYERS_SCRIPT}\")
v7_check_folder_layers()
")

# A failed check's output names each expected breach, once, and nothing else.
function(expect_breaches what output)
  string(REPLACE "\n" ";" lines "${output}")
  set(reported)
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    if(line MATCHES "^[a-z]+/[^ ]+: ")
      list(APPEND reported "${line}")
    endif()
  endforeach()
  set(missing ${expected})
  set(unexpected ${reported})
  if(reported)
    list(REMOVE_ITEM missing ${reported})
  endif()
  list(REMOVE_ITEM unexpected ${expected})
  list(LENGTH reported count)
  list(LENGTH expected wanted)
  if(missing OR unexpected OR NOT count EQUAL wanted)
    list(JOIN missing "\n  " missing_text)
    list(JOIN unexpected "\n  " unexpected_text)
    message(FATAL_ERROR "${what} named ${count} breaches instead of ${wanted}.\n"
                        "Not named:\n  ${missing_text}\nNamed in error:\n  ${unexpected_text}\nIts output:\n${output}")
  endif()
endfunction()

execute_process(COMMAND ${CMAKE_COMMAND} -S "${tree}" -B "${build}" -G "${GENERATOR}"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(result EQUAL 0)
  message(FATAL_ERROR "The configure step of a tree that breaks the folders' layers succeeded:\n${output}")
endif()
expect_breaches("The configure step" "${output}")

execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${tree} -DLAYERS=${build}/folder-layers.cmake
                        -P "${LAYERS_SCRIPT}"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(result EQUAL 0)
  message(FATAL_ERROR "The check run again on a tree that breaks the folders' layers succeeded:\n${output}")
endif()
expect_breaches("The check run again" "${output}")
message(STATUS "Each breach of the folders' layers is named")
