# Run by cpack on the staged files, before they are packed, to give them
# Debian's layout: manual pages and changelogs compressed, the lintian
# overrides, which mean nothing outside a .deb, added, and every folder
# 0755 whatever the umask of whoever makes the package. gzip -n leaves the
# name and time stamp out, so the package's bytes do not depend on when it
# is made.
set(_usr "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
if(NOT IS_DIRECTORY "${_usr}")
  message(FATAL_ERROR "no staged files in ${_usr}")
endif()
# The staging path is whole already: DESTDIR, still set, must not be added.
unset(ENV{DESTDIR})
file(INSTALL "${CPACK_WAVETAB_LINTIAN_OVERRIDES}" DESTINATION "${_usr}/share/lintian/overrides"
     RENAME wavetab FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

find_program(_gzip gzip REQUIRED)
file(GLOB_RECURSE _files LIST_DIRECTORIES false
     "${_usr}/share/man/man*/*" "${_usr}/share/doc/*/changelog")
foreach(_f IN LISTS _files)
  if(NOT _f MATCHES "\\.gz$")
    execute_process(COMMAND "${_gzip}" -9nf "${_f}" RESULT_VARIABLE _status)
    if(NOT _status EQUAL 0)
      message(FATAL_ERROR "gzip ${_f}: ${_status}")
    endif()
  endif()
endforeach()

file(GLOB_RECURSE _dirs LIST_DIRECTORIES true "${_usr}/*")
foreach(_d IN LISTS _dirs ITEMS "${_usr}")
  if(IS_DIRECTORY "${_d}")
    file(CHMOD "${_d}" DIRECTORY_PERMISSIONS
         OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endif()
endforeach()
