# The include lines of one target, checked at build time (cmake -P, from
# kelva_check_layering in cmake/headers.cmake). LIST names a file that sets TARGET, SOURCES
# (the target's own sources and headers, absolute) and INCLUDE_DIRS (its include
# directories, with those of the libraries it links). STAMP is touched when every line
# passes; otherwise the build stops with each refused line.
#
# Every header of Kelva's is reached as "folder/name.h" through the include directories,
# which hold only the headers of the libraries the target links. Refused:
#   - an include that is not a plain "name" or <name> (a macro, #include_next), which
#     nothing could check;
#   - an absolute name, or one with a ".." component ("../browser/lists.h"): it climbs
#     out of its folder;
#   - a quoted name that only the look beside the including file finds ("lists.h",
#     another library's header in the same folder): the compiler would take it whatever
#     the target links.
# A name found nowhere is left to the compiler (a system header, or one the target does
# not see, which then fails to compile).
include(${LIST})
set(errors)
foreach(source ${SOURCES})
  file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*include")
  get_filename_component(beside ${source} DIRECTORY)
  foreach(line ${lines})
    if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*([\"<])([^\">]+)[\">]")
      list(APPEND errors "${source}: ${line}: not a plain \"name\" or <name>")
      continue()
    endif()
    set(opening ${CMAKE_MATCH_1})
    set(name ${CMAKE_MATCH_2})
    if(name MATCHES "^/" OR name MATCHES "(^|/)\\.\\.(/|$)")
      list(APPEND errors "${source}: ${line}: climbs out of its folder")
      continue()
    endif()
    if(NOT opening STREQUAL "\"" OR NOT EXISTS ${beside}/${name} OR IS_DIRECTORY ${beside}/${name})
      continue()
    endif()
    file(REAL_PATH ${beside}/${name} beside_real)
    set(through_dirs OFF)
    foreach(dir ${INCLUDE_DIRS})
      if(EXISTS ${dir}/${name})
        file(REAL_PATH ${dir}/${name} found_real)
        if(found_real STREQUAL beside_real)
          set(through_dirs ON)
        endif()
        break()
      endif()
    endforeach()
    if(NOT through_dirs)
      list(APPEND errors "${source}: ${line}: found only beside the file, not through the headers its target links")
    endif()
  endforeach()
endforeach()
if(errors)
  list(JOIN errors "\n  " text)
  message(FATAL_ERROR "Include lines of ${TARGET} refused:\n  ${text}\n"
                      "Kelva's headers are reached as \"folder/name.h\" by the targets that link their library (docs/testing.md).")
endif()
file(TOUCH ${STAMP})
