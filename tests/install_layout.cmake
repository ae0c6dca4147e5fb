# Installs the build into a fresh prefix and checks where the desktop files
# and the carried resources land.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
set(expected
    bin/v7utility
    share/applications/v7utility.desktop
    share/mime/packages/v7utility.xml
    share/v7utility/Help/License.rtf
    share/v7utility/icon-48.png
    share/v7utility/icon-48-mask.png
    share/v7utility/sample.png
    share/icons/hicolor/scalable/apps/v7utility.svg)
foreach(size 16 22 24 32 48 64 128 256)
  list(APPEND expected share/icons/hicolor/${size}x${size}/apps/v7utility.png)
endforeach()
foreach(file IN LISTS expected)
  if(NOT EXISTS ${PREFIX}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
file(STRINGS ${PREFIX}/share/applications/v7utility.desktop icon REGEX "^Icon=")
if(NOT icon STREQUAL "Icon=v7utility")
  message(FATAL_ERROR "the desktop entry names the icon as '${icon}'")
endif()
file(REMOVE_RECURSE ${PREFIX})
