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
# A name that is no header of Kelva's (none in the target's include directories, beside the
# file or under src/ and tests/ of ROOT) is a header of the system or of an outside library.
# With SYSTEM_CHECK on (a target with a place in the layers) it must be a C++ standard
# library header (<cstdio>, <vector>: a plain word) or match one of SYSTEM_HEADERS, the
# target's kelva_system_headers list ('*' standing for any part of a name); refused:
#   - any other: <curses.h> in a library whose job is not the terminal.
# A name of Kelva's that the target does not see is left to the compiler, which then fails.
include(${LIST})
set(allowed)
foreach(pattern ${SYSTEM_HEADERS})
  string(REPLACE "." "\\." regex "${pattern}")
  string(REPLACE "+" "\\+" regex "${regex}")
  string(REPLACE "*" "[^/]*" regex "${regex}")
  list(APPEND allowed "^${regex}$")
endforeach()

# True (in out) when name is a header of the system or an outside library that the target
# may not include.
function(refused_system_header name out)
  set(${out} OFF PARENT_SCOPE)
  if(NOT SYSTEM_CHECK OR name MATCHES "^[a-z_0-9]+$")
    return()
  endif()
  foreach(dir ${INCLUDE_DIRS})
    if(EXISTS ${dir}/${name})
      return()
    endif()
  endforeach()
  if(EXISTS ${beside}/${name} OR EXISTS ${ROOT}/src/${name} OR EXISTS ${ROOT}/${name})
    return()
  endif()
  foreach(regex ${allowed})
    if(name MATCHES "${regex}")
      return()
    endif()
  endforeach()
  set(${out} ON PARENT_SCOPE)
endfunction()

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
    refused_system_header(${name} refused)
    if(refused)
      list(APPEND errors "${source}: ${line}: ${name} is a system header, not this library's job (kelva_system_headers)")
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
