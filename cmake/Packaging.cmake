# The licence, the changelog and the Debian package (`cpack -G DEB` in the
# build folder). Every program the project installs goes into the one
# package; its Depends come from the programs themselves (dpkg-shlibdeps),
# so a static wavetab adds none and a dynamically linked companion adds its
# libraries' runtime packages.

set(WAVETAB_MAINTAINER "wavetab developers <wavetab@example.org>"
    CACHE STRING "The package's Maintainer field")
set(_wavetab_packaging ${CMAKE_CURRENT_LIST_DIR}/../packaging)
set(_wavetab_docdir ${CMAKE_INSTALL_DATADIR}/doc/wavetab)

# The licence as a Debian copyright file (machine-readable form), made
# from LICENSE so that the two cannot drift apart.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE _wavetab_license)
string(REGEX REPLACE "^MIT License\n\nCopyright \\(c\\) [^\n]*\n\n" "" _wavetab_terms
       "${_wavetab_license}")
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" _ "${_wavetab_license}")
set(_wavetab_holder "${CMAKE_MATCH_1}")
string(REGEX REPLACE "\n+$" "" _wavetab_terms "${_wavetab_terms}")
# Continuation lines start with a space; an empty one is " .".
string(REPLACE "\n\n" "\n.\n" _wavetab_terms "${_wavetab_terms}")
string(REPLACE "\n" "\n " _wavetab_terms "${_wavetab_terms}")
file(WRITE ${PROJECT_BINARY_DIR}/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: wavetab

Files: *
Copyright: ${_wavetab_holder}
License: Expat
 ${_wavetab_terms}
")
install(FILES ${PROJECT_BINARY_DIR}/copyright ${_wavetab_packaging}/changelog
        DESTINATION ${_wavetab_docdir})

set(CPACK_PACKAGE_NAME wavetab)
set(CPACK_PACKAGE_VENDOR "wavetab developers")
set(CPACK_PACKAGE_CONTACT "${WAVETAB_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${WAVETAB_MAINTAINER}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "generates the waveform table sources of a folder of wave files")
# One line each, as the control file shows it; an empty line is a paragraph.
set(CPACK_PACKAGE_DESCRIPTION
"wavetab is run in a folder that holds one wave file per waveform, a file
named NAME.h whose text is the waveform's 16-bit sample values. From the
names of those files alone it writes two C++ sources: waves.cpp, one array
that includes every wave file in turn, and wavename.inc, the matching array
of lower-cased names. A program compiles the first and includes the second
to find each waveform's samples under its name.

The output depends only on the file names, in plain byte order, and is the
same on every run and machine. Both files are replaced together or not at
all. A CMake package with the function wavetab_generate runs wavetab at
build time.

Where it is built, the companion wavebank makes such a folder from audio
files (WAV, AIFF, FLAC, Ogg), resampling each cycle to one length without
aliasing, and checks, plots, plays and exports a bank of wave files.")
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# Debian's layout for the staged files; what `cmake --install` puts in
# place stays plain.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/PackagingDebian.cmake)
set(CPACK_WAVETAB_LINTIAN_OVERRIDES ${_wavetab_packaging}/wavetab.lintian-overrides)
set(CPACK_GENERATOR DEB)
include(CPack)
