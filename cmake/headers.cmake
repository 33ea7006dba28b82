# Per-library header visibility: the build enforces the layering.
#
# No target sees src/ as a whole. kelva_headers() gives a library (or a program) include
# directories of its own in the build tree, holding links to just its headers under the
# folder name the sources use ("platform/dos.h"). Its public headers reach the library's
# own sources and every target that links it; its *_private.h ones only its own sources.
# A source that includes a header of a layer its target does not link fails to compile:
#   fatal error: archive/run_tool.h: No such file or directory
# kelva_check_layering(), below, checks the links against the layers and refuses the
# include lines that would get round these folders ("../", a header beside the source).
#
#   kelva_headers(TARGET FOLDER PUBLIC pattern...)
# An INTERFACE library (headers only, such as kelva_contract) has PUBLIC headers alone,
# which reach every target that links it.
# FOLDER is the headers' folder under src/ as written in #include lines (or a folder of
# tests/, "tests/archive", for the helpers tests share); the PUBLIC
# patterns are globs in it ("*.h", "dos_*.h"), less every header named *_private.h: those
# are private by their name, seen by the library's own sources only. A PUBLIC pattern
# that finds nothing stops the configure, and so does a list of PRIVATE names (the name
# is what makes a header private, so a reader of an include line can tell).
function(kelva_headers target folder)
  cmake_parse_arguments(H "" "" "PUBLIC;PRIVATE" ${ARGN})
  if(folder MATCHES "^tests/")
    set(dir ${CMAKE_SOURCE_DIR}/${folder}) # a test folder's helpers: "tests/archive/script.h"
  else()
    set(dir ${CMAKE_SOURCE_DIR}/src/${folder})
  endif()
  if(H_PRIVATE)
    message(FATAL_ERROR "kelva_headers(${target}): PRIVATE ${H_PRIVATE}: a library's own "
                        "header says so in its name, *_private.h, and is private by it")
  endif()
  set(private_headers)
  set(public_headers)
  foreach(pattern ${H_PUBLIC})
    file(GLOB found CONFIGURE_DEPENDS ${dir}/${pattern})
    if(NOT found)
      message(FATAL_ERROR "kelva_headers(${target}): no header ${dir}/${pattern}")
    endif()
    list(APPEND public_headers ${found})
  endforeach()
  # A header named *_private.h is its library's own, listed or not.
  foreach(header ${public_headers})
    if(header MATCHES "_private\\.h$")
      list(APPEND private_headers ${header})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES private_headers)
  if(private_headers)
    list(REMOVE_ITEM public_headers ${private_headers})
  endif()
  get_target_property(type ${target} TYPE)
  foreach(scope PUBLIC PRIVATE)
    string(TOLOWER ${scope} kind)
    set(headers ${${kind}_headers})
    set(root ${CMAKE_BINARY_DIR}/include/${target}.${kind})
    file(REMOVE_RECURSE ${root})
    if(NOT headers)
      continue()
    endif()
    file(MAKE_DIRECTORY ${root}/${folder})
    foreach(header ${headers})
      get_filename_component(name ${header} NAME)
      file(CREATE_LINK ${header} ${root}/${folder}/${name} SYMBOLIC)
    endforeach()
    if(type STREQUAL "INTERFACE_LIBRARY")
      if(private_headers)
        message(FATAL_ERROR "kelva_headers(${target}): a header-only library has no PRIVATE headers")
      endif()
      target_sources(${target} PRIVATE ${headers})
      target_include_directories(${target} INTERFACE ${root})
      continue()
    endif()
    target_sources(${target} PRIVATE ${headers})
    target_include_directories(${target} ${scope} ${root})
  endforeach()
endfunction()

# kelva_layer(SIDE RANK TARGET...): the place of Kelva's libraries and programs in the
# layering. SIDE is "shared" (linked by both sides), "front" (the front end) or "tools"
# (the archivers); RANK counts up from the bottom. A target may link only targets of a lower
# rank, of its own side or the shared one. Every target built from a source under src/ must
# have a place.
function(kelva_layer side rank)
  if(NOT side MATCHES "^(shared|front|tools)$" OR NOT rank MATCHES "^[0-9]+$")
    message(FATAL_ERROR "kelva_layer(${side} ${rank}): a side (shared, front, tools) and a rank")
  endif()
  foreach(target ${ARGN})
    if(NOT TARGET ${target})
      message(FATAL_ERROR "kelva_layer: no target ${target}")
    endif()
    set_property(TARGET ${target} PROPERTY KELVA_LAYER "${side};${rank}")
  endforeach()
endfunction()

# kelva_system_headers(TARGET HEADER...): the headers from outside Kelva and the C++
# standard library that TARGET's sources may include: those of the system or of an outside
# library whose use is this library's job (the terminal's curses header in kelva_terminal,
# the POSIX file calls in kelva_dos). A HEADER may hold '*' for any part of a name
# ("sys/*.h", "nettle/*.h"). The C++ standard library's headers (<cstdio>, <vector>)
# need no place in the list.
function(kelva_system_headers target)
  if(NOT TARGET ${target})
    message(FATAL_ERROR "kelva_system_headers: no target ${target}")
  endif()
  set_property(TARGET ${target} APPEND PROPERTY KELVA_SYSTEM_HEADERS ${ARGN})
endfunction()

function(kelva_collect_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    kelva_collect_targets(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# The Kelva targets a target links (LINK_ONLY wrappers taken off, other generator
# expressions and outside libraries left out).
function(kelva_linked target out)
  set(links)
  foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
    get_target_property(more ${target} ${property})
    foreach(lib ${more})
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" lib "${lib}")
      if(TARGET ${lib} AND NOT lib MATCHES "::")
        list(APPEND links ${lib})
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES links)
  set(${out} ${links} PARENT_SCOPE)
endfunction()

# kelva_check_layering(): called once, after every target is defined.
#  - Links: every target built from src/ has a place (kelva_layer) and links nothing above
#    it or of the other side.
#  - Include directories: none of any target in the source tree, so a header is reached
#    only through the folders kelva_headers makes.
#  - Include lines: every library, program, test and fuzz target (and header-only library)
#    gets a build step, "<target>_includes", that runs cmake/check_includes.cmake over its
#    sources and headers before it compiles and whenever one of them changes. A target with
#    a place in the layers may include, beside Kelva's headers and the C++ standard
#    library's, only the system headers of its kelva_system_headers list.
#  - Symbols: every static library with a place in the layers is linked whole, with what
#    it links and nothing more, into a program of its own ("<target>_symbols", a stub
#    main(); built with everything, never run). A function of a layer above that a source
#    declares by hand and calls leaves an undefined reference there, and the build stops.
function(kelva_check_layering)
  kelva_collect_targets(${CMAKE_SOURCE_DIR} targets)
  set(script ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/check_includes.cmake)
  set(src_root ${CMAKE_SOURCE_DIR}/src)
  set(symbols_main ${CMAKE_BINARY_DIR}/symbol_checks/symbols_main.cpp)
  file(GENERATE OUTPUT ${symbols_main}
       CONTENT "// The stub program each library is linked into whole, to find what it leaves undefined.\nint main()\n{\n    return 0;\n}\n")
  set(errors)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|OBJECT_LIBRARY|INTERFACE_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    set(checked)
    set(from_src OFF)
    foreach(source ${sources})
      if(source MATCHES "^\\$<" OR NOT source MATCHES "\\.(c|cc|cpp|h|hpp)$")
        continue()
      endif()
      get_filename_component(path ${source} ABSOLUTE BASE_DIR ${source_dir})
      cmake_path(IS_PREFIX CMAKE_BINARY_DIR ${path} NORMALIZE generated)
      if(generated OR NOT EXISTS ${path})
        continue()
      endif()
      cmake_path(IS_PREFIX src_root ${path} NORMALIZE in_src)
      if(in_src)
        set(from_src ON)
      endif()
      list(APPEND checked ${path})
    endforeach()

    get_target_property(layer ${target} KELVA_LAYER)
    if(from_src AND NOT layer)
      list(APPEND errors "${target} is built from src/ but has no place in the layers (kelva_layer)")
    endif()
    if(layer)
      list(GET layer 0 side)
      list(GET layer 1 rank)
      kelva_linked(${target} links)
      foreach(lib ${links})
        get_target_property(lib_layer ${lib} KELVA_LAYER)
        if(NOT lib_layer)
          continue() # a test helper or an outside library
        endif()
        list(GET lib_layer 0 lib_side)
        list(GET lib_layer 1 lib_rank)
        if(NOT lib_rank LESS rank)
          list(APPEND errors "${target} (${side} ${rank}) links ${lib} (${lib_side} ${lib_rank}), a layer not below it")
        elseif(NOT lib_side STREQUAL "shared" AND NOT lib_side STREQUAL side)
          list(APPEND errors "${target} (${side} ${rank}) links ${lib} (${lib_side} ${lib_rank}), of the other side")
        endif()
      endforeach()
      if(type STREQUAL "STATIC_LIBRARY")
        set(check ${target}_symbols)
        add_executable(${check} ${symbols_main})
        set_target_properties(${check} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/symbol_checks)
        # Every object of the library first, then the library with what it links, which
        # must define all that those objects use.
        target_link_options(${check} PRIVATE -Wl,--whole-archive $<TARGET_FILE:${target}> -Wl,--no-whole-archive)
        target_link_libraries(${check} PRIVATE ${target})
      endif()
    endif()

    foreach(property INCLUDE_DIRECTORIES INTERFACE_INCLUDE_DIRECTORIES)
      get_target_property(dirs ${target} ${property})
      foreach(dir ${dirs})
        cmake_path(IS_PREFIX CMAKE_SOURCE_DIR ${dir} NORMALIZE in_source)
        cmake_path(IS_PREFIX CMAKE_BINARY_DIR ${dir} NORMALIZE in_build)
        if(in_source AND NOT in_build)
          list(APPEND errors "${target} has an include directory in the source tree: ${dir}")
        endif()
      endforeach()
    endforeach()

    if(NOT checked)
      continue()
    endif()
    set(list_file ${CMAKE_BINARY_DIR}/include_checks/${target}.cmake)
    set(stamp ${CMAKE_BINARY_DIR}/include_checks/${target}.stamp)
    if(type STREQUAL "INTERFACE_LIBRARY")
      set(dirs_property INTERFACE_INCLUDE_DIRECTORIES)
    else()
      set(dirs_property INCLUDE_DIRECTORIES)
    endif()
    set(system_check OFF)
    set(system_headers)
    if(layer)
      set(system_check ON)
      get_target_property(system_headers ${target} KELVA_SYSTEM_HEADERS)
      if(NOT system_headers)
        set(system_headers)
      endif()
    endif()
    file(GENERATE OUTPUT ${list_file}
         CONTENT "set(TARGET ${target})\nset(ROOT ${CMAKE_SOURCE_DIR})\nset(SOURCES \"${checked}\")\nset(INCLUDE_DIRS \"$<TARGET_PROPERTY:${target},${dirs_property}>\")\nset(SYSTEM_CHECK ${system_check})\nset(SYSTEM_HEADERS \"${system_headers}\")\n")
    add_custom_command(OUTPUT ${stamp}
                       COMMAND ${CMAKE_COMMAND} -DLIST=${list_file} -DSTAMP=${stamp} -P ${script}
                       DEPENDS ${checked} ${list_file} ${script}
                       COMMENT "Checking the include lines of ${target}" VERBATIM)
    if(type STREQUAL "INTERFACE_LIBRARY")
      add_custom_target(${target}_includes ALL DEPENDS ${stamp})
    else()
      add_custom_target(${target}_includes DEPENDS ${stamp})
      add_dependencies(${target} ${target}_includes)
    endif()
  endforeach()
  if(errors)
    list(JOIN errors "\n  " text)
    message(FATAL_ERROR "Layering:\n  ${text}\n(cmake/headers.cmake, docs/testing.md)")
  endif()
endfunction()
