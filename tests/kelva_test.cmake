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

# kelva_add_unittest(NAME SCRIPT [ARGS...]): a Python unittest script as one ctest test,
# run through tests/python/run_unittest.py so that a skipped test shows as skipped in
# ctest (exit 77), with KELVA_BIN_DIR set to the built programs.
function(kelva_add_unittest name script)
  add_test(NAME ${name}
           COMMAND ${Python3_EXECUTABLE} ${KELVA_TESTS_DIR}/python/run_unittest.py ${script} -v ${ARGN})
  set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77
                       ENVIRONMENT "KELVA_BIN_DIR=${KELVA_BIN_DIR}")
endfunction()
