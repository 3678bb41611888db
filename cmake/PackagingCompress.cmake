# Run by cpack on the staged files, before they are packed: compresses the
# manual pages and changelogs as Debian keeps them. gzip -n leaves the name
# and time stamp out, so the package's bytes do not depend on when it is made.
find_program(_gzip gzip REQUIRED)
file(GLOB_RECURSE _pages LIST_DIRECTORIES false
     "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/share/man/man*/*"
     "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/share/doc/*/changelog")
foreach(_f IN LISTS _pages)
  if(NOT _f MATCHES "\\.gz$")
    execute_process(COMMAND "${_gzip}" -9nf "${_f}" RESULT_VARIABLE _status)
    if(NOT _status EQUAL 0)
      message(FATAL_ERROR "gzip ${_f}: ${_status}")
    endif()
  endif()
endforeach()
