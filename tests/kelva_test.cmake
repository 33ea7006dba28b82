# kelva_add_tests(LIBS...): every *_test.cpp in the calling folder becomes one gtest
# program linked with the given libraries, the test backend and gtest_main.
function(kelva_add_tests)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  foreach(src ${tests})
    get_filename_component(name ${src} NAME_WE)
    add_executable(${name} ${src})
    # Test programs stay out of the bin directory, which holds only the programs users run.
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest_main)
    target_compile_definitions(${name} PRIVATE KELVA_BIN_DIR="${KELVA_BIN_DIR}"
                               KELVA_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST)
  endforeach()
endfunction()
