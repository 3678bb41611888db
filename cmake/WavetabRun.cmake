# wavetab_generate's build step:
#   cmake -DWAVETAB=<program> -DLIST=<wave folder> -DSTAGE=<scratch folder>
#         -DOUT=<output folder> -DSTAMP=<file> [-DOPTIONS=--const] -P WavetabRun.cmake
# wavetab writes into the scratch folder; only outputs whose bytes changed
# are copied on, so that what includes the others is not compiled again.
file(MAKE_DIRECTORY "${STAGE}" "${OUT}")
execute_process(COMMAND "${WAVETAB}" -C "${LIST}" -o "${STAGE}" ${OPTIONS}
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  # wavetab has said why on standard error.
  message(FATAL_ERROR "wavetab -C ${LIST} failed (status ${status})")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -E copy_if_different
                        "${STAGE}/waves.cpp" "${STAGE}/wavename.inc" "${OUT}"
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot copy the tables into ${OUT}")
endif()
file(TOUCH "${STAMP}")
