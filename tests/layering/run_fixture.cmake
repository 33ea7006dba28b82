# One case of the layering test: copies fixture/ to WORK, puts variants/VARIANT.cpp in as
# the bottom library's source (@SOURCE@ in it becomes the copy's folder), configures it
# with FAULT and builds it. EXPECT empty: it must build; otherwise the configure or the
# build must fail and print EXPECT.
file(REMOVE_RECURSE ${WORK})
set(SOURCE ${WORK}/source)
file(COPY ${CMAKE_CURRENT_LIST_DIR}/fixture/ DESTINATION ${SOURCE})
configure_file(${CMAKE_CURRENT_LIST_DIR}/variants/${VARIANT}.cpp ${SOURCE}/src/low/low.cpp @ONLY)
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${WORK}/build -G ${GENERATOR}
                        -DCMAKE_CXX_COMPILER=${CXX} -DKELVA_CMAKE_DIR=${KELVA_CMAKE_DIR} -DFAULT=${FAULT}
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(result EQUAL 0)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK}/build
                  RESULT_VARIABLE result OUTPUT_VARIABLE build_out ERROR_VARIABLE build_out)
  string(APPEND out "${build_out}")
endif()
if(EXPECT STREQUAL "")
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "case ${VARIANT}/${FAULT} must build, but failed:\n${out}")
  endif()
else()
  if(result EQUAL 0)
    message(FATAL_ERROR "case ${VARIANT}/${FAULT} built, but must be refused:\n${out}")
  endif()
  string(FIND "${out}" "${EXPECT}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "case ${VARIANT}/${FAULT} failed without saying \"${EXPECT}\":\n${out}")
  endif()
endif()
file(REMOVE_RECURSE ${WORK})
