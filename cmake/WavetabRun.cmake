# Runs wavetab for wavetab_generate: in a folder that holds an empty file for
# each wave file name (wavetab reads names only), so that nothing is written
# beside the wave files themselves.
#   cmake -DWAVETAB=<program> -DNAMES=<list file> -DOUT=<folder> -P WavetabRun.cmake
set(stage "${OUT}/names")
file(REMOVE_RECURSE "${stage}")
file(MAKE_DIRECTORY "${stage}")
file(STRINGS "${NAMES}" names)
foreach(n IN LISTS names)
  file(TOUCH "${stage}/${n}")
endforeach()
execute_process(COMMAND "${WAVETAB}" WORKING_DIRECTORY "${stage}"
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "wavetab failed in ${stage}")
endif()
# Unchanged tables keep their time stamps, and what includes them is not rebuilt.
foreach(f waves.cpp wavename.inc)
  file(COPY_FILE "${stage}/${f}" "${OUT}/${f}" ONLY_IF_DIFFERENT)
endforeach()
