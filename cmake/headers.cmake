# Per-library header visibility: the build enforces the layering.
#
# No target sees src/ as a whole. kelva_headers() gives a library (or a program) include
# directories of its own in the build tree, holding links to just its headers under the
# folder name the sources use ("platform/dos.h"). PUBLIC headers reach the library's own
# sources and every target that links it; PRIVATE ones only its own sources. A source that
# includes a header of a layer its target does not link fails to compile:
#   fatal error: archive/run_tool.h: No such file or directory
#
#   kelva_headers(TARGET FOLDER PUBLIC pattern... [PRIVATE name...])
# An INTERFACE library (headers only, such as kelva_contract) has PUBLIC headers alone,
# which reach every target that links it.
# FOLDER is the headers' folder under src/ as written in #include lines; the PUBLIC
# patterns are globs in it ("*.h", "dos_*.h"), less the PRIVATE names. A PRIVATE name
# that does not exist, or a PUBLIC pattern that finds nothing, stops the configure.
function(kelva_headers target folder)
  cmake_parse_arguments(H "" "" "PUBLIC;PRIVATE" ${ARGN})
  set(dir ${CMAKE_SOURCE_DIR}/src/${folder})
  set(private_headers)
  foreach(name ${H_PRIVATE})
    if(NOT EXISTS ${dir}/${name})
      message(FATAL_ERROR "kelva_headers(${target}): ${dir}/${name} does not exist")
    endif()
    list(APPEND private_headers ${dir}/${name})
  endforeach()
  set(public_headers)
  foreach(pattern ${H_PUBLIC})
    file(GLOB found CONFIGURE_DEPENDS ${dir}/${pattern})
    if(NOT found)
      message(FATAL_ERROR "kelva_headers(${target}): no header ${dir}/${pattern}")
    endif()
    list(APPEND public_headers ${found})
  endforeach()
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
