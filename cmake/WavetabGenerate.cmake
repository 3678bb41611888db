# wavetab_generate(<target> DIRECTORY <wave folder>)
#
# Generates waves.cpp and wavename.inc for the wave files (*.h, *.H) of
# <wave folder> at build time, in the build tree, adds waves.cpp to <target>
# and lets its sources #include "wavename.inc". The tables are made again
# when wave files are added, removed or renamed; an edit inside a wave file
# only recompiles waves.cpp, through the compiler's own dependency tracking.

if(CMAKE_VERSION VERSION_LESS 3.21)
  message(FATAL_ERROR "wavetab_generate needs CMake 3.21 or later")
endif()

set(_wavetab_run_script "${CMAKE_CURRENT_LIST_DIR}/WavetabRun.cmake")

function(wavetab_generate target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "DIRECTORY" "")
  if(NOT arg_DIRECTORY)
    message(FATAL_ERROR "wavetab_generate: DIRECTORY is required")
  endif()
  if(NOT TARGET wavetab::wavetab)
    message(FATAL_ERROR "wavetab_generate: wavetab::wavetab is not defined; find_package(wavetab) first")
  endif()
  get_filename_component(waves_dir "${arg_DIRECTORY}" ABSOLUTE)
  set(out "${CMAKE_CURRENT_BINARY_DIR}/wavetab/${target}")

  # The set of wave file names, looked at again on every build: a change
  # reconfigures, and the list file below changes only when the set does.
  file(GLOB wave_files LIST_DIRECTORIES false CONFIGURE_DEPENDS
       "${waves_dir}/*.h" "${waves_dir}/*.H")
  set(names "")
  foreach(f IN LISTS wave_files)
    get_filename_component(n "${f}" NAME)
    string(APPEND names "${n}\n")
  endforeach()
  file(CONFIGURE OUTPUT "${out}/wave-files.txt" CONTENT "${names}" @ONLY)

  add_custom_command(
    OUTPUT "${out}/waves.cpp" "${out}/wavename.inc"
    COMMAND "${CMAKE_COMMAND}" "-DWAVETAB=$<TARGET_FILE:wavetab::wavetab>"
            "-DNAMES=${out}/wave-files.txt" "-DOUT=${out}" -P "${_wavetab_run_script}"
    DEPENDS wavetab::wavetab "${out}/wave-files.txt" "${_wavetab_run_script}"
    COMMENT "Generating the wave tables of ${target} with wavetab"
    VERBATIM)
  target_sources(${target} PRIVATE "${out}/waves.cpp")
  target_include_directories(${target} PRIVATE "${out}")
  # waves.cpp includes the wave files by name from their own folder.
  set_property(SOURCE "${out}/waves.cpp" TARGET_DIRECTORY ${target}
               APPEND PROPERTY INCLUDE_DIRECTORIES "${waves_dir}")
endfunction()
