# wavetab_generate(<target> DIRECTORY <dir> [NAMESPACE <ns>] [OUTPUT_DIRECTORY <dir>]
#                  [CONST] [HEADER <file name>]
#                  [LEVELS | COMPACT_LEVELS | LEVELS_BUDGET <bytes>])
#
# Runs `wavetab -C <dir> -o <output dir>` at build time, compiles the
# generated waves.cpp into <target> and lets the target's sources
# #include "wavename.inc". No wave file name passes through CMake: the tables
# are what a direct run on <dir> writes, and a folder wavetab refuses fails
# the build with wavetab's own message.
#
# The tables are made again when the folder's own time stamp changes (a wave
# file added, removed or renamed) or the wavetab program changes; outputs
# whose bytes are unchanged keep their time stamps, so nothing recompiles. An
# edit inside a wave file recompiles the table only, through the compiler's
# dependency tracking.
#
# <target> gets a wrapper source and a wrapper wavename.inc that include the
# generated files unchanged; with NAMESPACE they put `waves` and `wavenames`
# inside namespace <ns> (and declare `waves` beside `wavenames`).
#
# CONST runs wavetab --const: `extern const short waves[]`, kept in flash on
# a microcontroller. HEADER <file name> also runs `wavebank header` on the
# folder and puts its header (wave_length, wave_count, wave::<name>) on the
# target's include path under that name; it is made again when a wave file's
# contents change too, through the dependency file wavebank writes.
#
# LEVELS also runs `wavebank levels` on the folder and compiles the source
# it writes, every wave's band-limited levels as `wave_levels` (in NAMESPACE
# when given), into <target>, with the oscillator header on its include
# path; with HEADER the header declares wave_levels. COMPACT_LEVELS does the
# same with `--compact`, and LEVELS_BUDGET <bytes> with `--budget <bytes>`:
# the brightest levels that fit in that many bytes. They are made again
# under the rules HEADER has.
#
# When cross-compiling, the programs run are WAVETAB_EXECUTABLE and
# WAVEBANK_EXECUTABLE, built for the build machine; a wavetab::wavetab or
# wavetab::wavebank built for the target is never run.

# Older CMake still gets wavetab::wavetab from the package; only a call of
# wavetab_generate stops.
if(CMAKE_VERSION VERSION_LESS 3.20)
  function(wavetab_generate)
    message(FATAL_ERROR "wavetab_generate needs CMake 3.20 or later (this is ${CMAKE_VERSION})")
  endfunction()
  return()
endif()
include_guard(GLOBAL)

set(WAVETAB_EXECUTABLE "" CACHE FILEPATH
  "wavetab program that wavetab_generate runs at build time; needed when cross-compiling")
set(WAVEBANK_EXECUTABLE "" CACHE FILEPATH
  "wavebank program that wavetab_generate(... HEADER) runs at build time; needed when cross-compiling")

# The program a build step runs, in <var> and what the step depends on in
# <var>_dep: the cache variable <cache_var> when set, else <target> when it is
# built for this machine. Otherwise stops the configure, saying what is
# missing (<advice> when the target is not defined).
function(_wavetab_program me var cache_var target name advice)
  if(${cache_var})
    set(${var} "${${cache_var}}" PARENT_SCOPE)
    set(${var}_dep "${${cache_var}}" PARENT_SCOPE)
    return()
  endif()
  if(NOT TARGET ${target})
    message(FATAL_ERROR "${me}: ${target} is not defined: ${advice}, "
      "or set ${cache_var} to a ${name} program")
  endif()
  if(CMAKE_CROSSCOMPILING)
    get_target_property(built_for ${target} WAVETAB_BUILT_FOR)
    if(NOT built_for STREQUAL "${CMAKE_HOST_SYSTEM_NAME};${CMAKE_HOST_SYSTEM_PROCESSOR}")
      string(REPLACE ";" " " built_for "${built_for}")
      message(FATAL_ERROR "${me}: cross-compiling, and ${target} is built for "
        "${built_for}, not for this machine (${CMAKE_HOST_SYSTEM_NAME} "
        "${CMAKE_HOST_SYSTEM_PROCESSOR}), so the build could not run it. Set "
        "${cache_var} to a ${name} built for this machine, e.g. "
        "-D${cache_var}=/usr/bin/${name}")
    endif()
  endif()
  set(${var} "$<TARGET_FILE:${target}>" PARENT_SCOPE)
  set(${var}_dep ${target} PARENT_SCOPE)
endfunction()

# Whether <ns> can open a namespace, in <out_var>: wavebank's rule
# (namespace_name_ok in wavebank/output/cpp_names.h), so that a NAMESPACE that
# configures is one `wavebank header --namespace` takes too. Identifiers
# joined by "::", none holding "__" or starting with '_' and a capital, the
# outermost not starting with '_' and not std (nor std and digits) or posix,
# and none a word of reserved_words.inc, the list wavebank itself is built
# with: C++'s and GNU's keywords and the macros g++ and clang++ predefine
# (typeof, unix, linux, ...), which would break the wrappers' and the
# header's `namespace <part> {` in a GNU mode.
function(_wavetab_namespace_ok ns out_var)
  set(${out_var} FALSE PARENT_SCOPE)
  if(NOT ns MATCHES "^[A-Za-z_][A-Za-z0-9_]*(::[A-Za-z_][A-Za-z0-9_]*)*$"
     OR ns MATCHES "__|(^|::)_[A-Z]|^_|^(std[0-9]*|posix)(::|$)")
    return()
  endif()
  # Beside this file, in the source tree as in an installed package; found
  # from the function, since a variable would not reach a directory beside
  # the one that included the module.
  file(STRINGS "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/reserved_words.inc" lines REGEX "^\"")
  string(REGEX MATCHALL "\"[A-Za-z0-9_]+\"" words "${lines}")
  string(REPLACE "::" ";" parts "${ns}")
  foreach(part IN LISTS parts)
    list(FIND words "\"${part}\"" at)
    if(at GREATER -1)
      return()
    endif()
  endforeach()
  set(${out_var} TRUE PARENT_SCOPE)
endfunction()

function(wavetab_generate target)
  set(me "wavetab_generate(${target})")
  # The flags are parsed on their own, so that a call without them parses
  # as it always has.
  cmake_parse_arguments(PARSE_ARGV 1 arg "CONST;LEVELS;COMPACT_LEVELS" "DIRECTORY;NAMESPACE;OUTPUT_DIRECTORY;HEADER;LEVELS_BUDGET" "")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "${me}: unexpected arguments: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT TARGET "${target}")
    message(FATAL_ERROR "${me}: no such target")
  endif()
  get_target_property(real "${target}" ALIASED_TARGET)
  if(real)
    set(target "${real}")
  endif()
  get_target_property(imported "${target}" IMPORTED)
  get_target_property(type "${target}" TYPE)
  if(imported OR NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
    message(FATAL_ERROR "${me}: the target must be a program or library built here")
  endif()
  get_target_property(first "${target}" WAVETAB_TABLE_FOLDER)
  if(first)
    message(FATAL_ERROR "${me}: called a second time for this target (first for ${first}); "
      "a target holds one table")
  endif()

  if(NOT DEFINED arg_DIRECTORY OR arg_DIRECTORY STREQUAL "")
    message(FATAL_ERROR "${me}: DIRECTORY <folder of wave files> is required")
  endif()
  # Relative to the calling CMakeLists.txt, as add_subdirectory is.
  get_filename_component(dir "${arg_DIRECTORY}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  if(NOT IS_DIRECTORY "${dir}")
    if(EXISTS "${dir}")
      message(FATAL_ERROR "${me}: DIRECTORY ${arg_DIRECTORY} is not a folder (${dir})")
    endif()
    message(FATAL_ERROR "${me}: DIRECTORY ${arg_DIRECTORY} does not exist (${dir})")
  endif()

  set(ns "${arg_NAMESPACE}")
  if(NOT ns STREQUAL "")
    _wavetab_namespace_ok("${ns}" ns_ok)
    if(NOT ns_ok)
      message(FATAL_ERROR "${me}: NAMESPACE ${ns} is not a C++ namespace name")
    endif()
  endif()

  set(base "${CMAKE_CURRENT_BINARY_DIR}/wavetab/${target}")
  if(DEFINED arg_OUTPUT_DIRECTORY AND NOT arg_OUTPUT_DIRECTORY STREQUAL "")
    get_filename_component(out "${arg_OUTPUT_DIRECTORY}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
  else()
    set(out "${base}")
  endif()
  if(out MATCHES "[\"\n]")
    message(FATAL_ERROR "${me}: an include line cannot name a file in ${out}")
  endif()

  # The programs to run: never one built for the target of a cross build.
  _wavetab_program("${me}" program WAVETAB_EXECUTABLE wavetab::wavetab wavetab
    "find_package(wavetab) first")
  set(header "")
  if(DEFINED arg_HEADER OR "HEADER" IN_LIST arg_KEYWORDS_MISSING_VALUES)
    set(header "${arg_HEADER}")
    if(header STREQUAL "")
      message(FATAL_ERROR "${me}: HEADER needs the header's file name, e.g. HEADER bank.hpp")
    endif()
    if(IS_ABSOLUTE "${header}" OR header MATCHES "(^|/)\\.\\.?(/|$)|[\"\n\\\\<>;]"
       OR header STREQUAL "wavename.inc")
      message(FATAL_ERROR "${me}: HEADER ${header} is not a file name for an include line "
        "(a relative name, without . or .. parts or quotes, and not wavename.inc)")
    endif()
    _wavetab_program("${me}" header_program WAVEBANK_EXECUTABLE wavetab::wavebank wavebank
      "HEADER runs the wavebank program, which this wavetab was built without (it needs "
      "libsndfile and kissfft: apt-get install libsndfile1-dev libkissfft-dev pkg-config)")
  endif()
  set(levels "")
  if(arg_LEVELS AND arg_COMPACT_LEVELS)
    message(FATAL_ERROR "${me}: LEVELS and COMPACT_LEVELS: give one")
  elseif(arg_LEVELS)
    set(levels full)
  elseif(arg_COMPACT_LEVELS)
    set(levels compact)
  endif()
  # A budget travels in `levels` itself, as "budget=<bytes>".
  if("LEVELS_BUDGET" IN_LIST arg_KEYWORDS_MISSING_VALUES)
    message(FATAL_ERROR "${me}: LEVELS_BUDGET needs a number of bytes")
  elseif(DEFINED arg_LEVELS_BUDGET)
    if(arg_LEVELS)
      message(FATAL_ERROR "${me}: LEVELS and LEVELS_BUDGET: give one")
    elseif(arg_COMPACT_LEVELS)
      message(FATAL_ERROR "${me}: COMPACT_LEVELS and LEVELS_BUDGET: give one")
    elseif(NOT arg_LEVELS_BUDGET MATCHES "^[0-9]+$")
      message(FATAL_ERROR "${me}: LEVELS_BUDGET ${arg_LEVELS_BUDGET}: not a whole number of bytes")
    endif()
    set(levels "budget=${arg_LEVELS_BUDGET}")
  endif()
  if(levels AND NOT header_program)
    _wavetab_program("${me}" header_program WAVEBANK_EXECUTABLE wavetab::wavebank wavebank
      "LEVELS runs the wavebank program, which this wavetab was built without (it needs "
      "libsndfile and kissfft: apt-get install libsndfile1-dev libkissfft-dev pkg-config)")
  endif()
  if(levels AND NOT TARGET wavetab::oscillator)
    message(FATAL_ERROR "${me}: LEVELS needs wavetab::oscillator, the oscillator header's target, "
      "which find_package(wavetab) or add_subdirectory(wavetab) defines")
  endif()
  set(const_option "")
  if(arg_CONST)
    set(const_option --const)
  endif()

  # Wrappers, written now and rewritten only when their text changes. The
  # format's `char *` names draw a warning from GCC and Clang (an error under
  # -pedantic-errors); the wrapper turns it off around the names alone.
  file(RELATIVE_PATH names_from_wrapper "${base}/include" "${out}/wavename.inc")
  file(RELATIVE_PATH table_from_wrapper "${base}" "${out}/waves.cpp")
  set(open "")
  set(close "")
  set(declare "")
  if(NOT ns STREQUAL "")
    set(open "namespace ${ns} {\n")
    set(close "}\n")
    if(arg_CONST)
      set(declare "extern const short waves[];\n")
    else()
      set(declare "extern short waves[];\n")
    endif()
  endif()
  set(gnu_push "#if defined(__GNUC__)\n#pragma GCC diagnostic push\n"
    "#pragma GCC diagnostic ignored \"-Wwrite-strings\"\n"
    "#pragma GCC diagnostic ignored \"-Wunused-variable\"\n#endif\n")
  set(gnu_pop "#if defined(__GNUC__)\n#pragma GCC diagnostic pop\n#endif\n")
  string(CONCAT names_wrapper
    "// The wave names of ${target}, made by wavetab_generate.\n"
    ${gnu_push} "${open}" "${declare}" "#include \"${names_from_wrapper}\"\n" "${close}" ${gnu_pop})
  string(CONCAT table_wrapper
    "// The wave table of ${target}, made by wavetab_generate.\n"
    "${open}" "#include \"${table_from_wrapper}\"\n" "${close}")
  file(CONFIGURE OUTPUT "${base}/include/wavename.inc" CONTENT "${names_wrapper}")
  file(CONFIGURE OUTPUT "${base}/wavetab_table.cpp" CONTENT "${table_wrapper}")
  # The settings the steps run with, a file that changes only with them, so
  # that a build tool that does not compare command lines (Make) runs the
  # steps again when they change.
  file(CONFIGURE OUTPUT "${base}/settings.txt"
    CONTENT "const=${arg_CONST}\nnamespace=${ns}\nheader=${header}\nlevels=${levels}\n")
  if(levels)
    # A wrapper, like the table's, so that the source compiled is a file
    # of this configure; it includes the levels the build step writes.
    file(CONFIGURE OUTPUT "${base}/wavetab_levels.cpp"
      CONTENT "// The levels of ${target}, made by wavetab_generate.\n#include \"levels/wave_levels.cpp\"\n")
  endif()

  # A rule reaches the build only through a target of the directory that
  # made it. Made in <target>'s own directory, the rule joins <target> itself
  # (the cheapest no-op build, above all with Make); that directory takes it
  # while it is still being read, i.e. when it is this one or encloses it.
  # Otherwise a custom target here carries the rule.
  foreach(v base out dir program program_dep header header_program header_program_dep const_option ns levels)
    set_property(TARGET ${target} PROPERTY _WAVETAB_${v} "${${v}}")
  endforeach()
  set_property(TARGET ${target} PROPERTY _WAVETAB_given "${arg_DIRECTORY}")
  get_target_property(target_dir ${target} SOURCE_DIR)
  set(d "${CMAKE_CURRENT_SOURCE_DIR}")
  while(d AND NOT d STREQUAL target_dir)
    get_directory_property(d DIRECTORY "${d}" PARENT_DIRECTORY)
  endwhile()
  if(target_dir STREQUAL CMAKE_CURRENT_SOURCE_DIR)
    _wavetab_add_rule(${target} "")
  elseif(d)
    cmake_language(EVAL CODE
      "cmake_language(DEFER DIRECTORY [==[${target_dir}]==] CALL _wavetab_add_rule [==[${target}]==] \"\")")
  else()
    _wavetab_add_rule(${target} ${target}_wavetab)
  endif()

  target_sources(${target} PRIVATE "${base}/wavetab_table.cpp")
  if(levels)
    target_sources(${target} PRIVATE "${base}/wavetab_levels.cpp")
    target_include_directories(${target} PRIVATE
      "$<TARGET_PROPERTY:wavetab::oscillator,INTERFACE_INCLUDE_DIRECTORIES>")
  endif()
  target_include_directories(${target} PRIVATE "${base}/include")
  # The include lines name the wave files alone: their folder is searched
  # first, before any include folder of the target.
  string(REPLACE ">" "$<ANGLE-R>" quoted_dir "${dir}")
  string(REPLACE "," "$<COMMA>" quoted_dir "${quoted_dir}")
  string(REPLACE ";" "$<SEMICOLON>" quoted_dir "${quoted_dir}")
  set_property(SOURCE "${base}/wavetab_table.cpp" TARGET_DIRECTORY ${target} APPEND PROPERTY
    COMPILE_OPTIONS "$<IF:$<CXX_COMPILER_ID:GNU,Clang,AppleClang>,-iquote${quoted_dir},-I${quoted_dir}>")

  set_property(TARGET ${target} PROPERTY WAVETAB_TABLE_FOLDER "${dir}")
  if(ns STREQUAL "")
    set_property(TARGET ${target} PROPERTY WAVETAB_TABLE_NAMES "the global names")
  else()
    set_property(TARGET ${target} PROPERTY WAVETAB_TABLE_NAMES "namespace ${ns}")
  endif()
  set_property(GLOBAL APPEND PROPERTY WAVETAB_TABLE_TARGETS ${target})
  get_property(checking GLOBAL PROPERTY WAVETAB_CHECK_SCHEDULED)
  if(NOT checking)
    set_property(GLOBAL PROPERTY WAVETAB_CHECK_SCHEDULED ON)
    cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL _wavetab_check_shared_names)
  endif()
endfunction()

# The build step of <target>'s table, made in the directory that calls it;
# with <custom target> set, that target carries it and <target> depends on it.
function(_wavetab_add_rule target custom_target)
  foreach(v base out dir program program_dep given header header_program header_program_dep const_option ns levels)
    get_target_property(${v} ${target} _WAVETAB_${v})
  endforeach()
  set(stamp "${base}/wavetab.stamp")
  add_custom_command(
    OUTPUT "${stamp}"
    BYPRODUCTS "${out}/waves.cpp" "${out}/wavename.inc"
    COMMAND "${CMAKE_COMMAND}" "-DWAVETAB=${program}" "-DLIST=${dir}" "-DSTAGE=${base}/stage"
            "-DOUT=${out}" "-DSTAMP=${stamp}" "-DOPTIONS=${const_option}"
            -P "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/WavetabRun.cmake"
    # The folder itself: its time stamp changes when a name in it does.
    DEPENDS "${dir}" ${program_dep} "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/WavetabRun.cmake"
            "${base}/settings.txt"
    COMMENT "wavetab -C ${given} for ${target}"
    VERBATIM)
  set(stamps "${stamp}")

  if(header)
    # wavebank names what it read in a dependency file, so that an edit
    # inside a wave file, which can change the length, makes the header
    # again. It writes a staged copy every time; the one the sources include
    # is replaced only when its bytes change, so that they recompile only
    # then. The staged copy is the rule's output, named as the dependency
    # file names it.
    set(staged "${base}/stage-header/${header}")
    get_filename_component(staged_dir "${staged}" DIRECTORY)
    set(header_options ${const_option})
    if(NOT ns STREQUAL "")
      list(APPEND header_options --namespace "${ns}")
    endif()
    if(levels)
      list(APPEND header_options --levels)
    endif()
    cmake_policy(PUSH)
    cmake_policy(SET CMP0116 NEW)
    add_custom_command(
      OUTPUT "${staged}"
      COMMAND "${CMAKE_COMMAND}" -E make_directory "${staged_dir}"
      COMMAND "${header_program}" header "${dir}" -o "${staged}" --depfile "${base}/header.d"
              ${header_options}
      DEPFILE "${base}/header.d"
      DEPENDS ${header_program_dep} "${base}/settings.txt"
      COMMENT "wavebank header ${given} for ${target}"
      VERBATIM)
    cmake_policy(POP)
    set(header_stamp "${base}/header.stamp")
    add_custom_command(
      OUTPUT "${header_stamp}"
      BYPRODUCTS "${base}/include/${header}"
      COMMAND "${CMAKE_COMMAND}" -E copy_if_different "${staged}" "${base}/include/${header}"
      COMMAND "${CMAKE_COMMAND}" -E touch "${header_stamp}"
      DEPENDS "${staged}"
      VERBATIM)
    list(APPEND stamps "${header_stamp}")
  endif()

  if(levels)
    # As the header: a staged copy every time, the one compiled replaced
    # only when its bytes change.
    set(staged "${base}/stage-levels/wave_levels.cpp")
    set(levels_options "")
    if(levels STREQUAL "compact")
      list(APPEND levels_options --compact)
    elseif(levels MATCHES "^budget=(.*)$")
      list(APPEND levels_options --budget "${CMAKE_MATCH_1}")
    endif()
    if(NOT ns STREQUAL "")
      list(APPEND levels_options --namespace "${ns}")
    endif()
    cmake_policy(PUSH)
    cmake_policy(SET CMP0116 NEW)
    add_custom_command(
      OUTPUT "${staged}"
      COMMAND "${CMAKE_COMMAND}" -E make_directory "${base}/stage-levels"
      COMMAND "${header_program}" levels "${dir}" -o "${staged}" --depfile "${base}/levels.d" ${levels_options}
      DEPFILE "${base}/levels.d"
      DEPENDS ${header_program_dep} "${base}/settings.txt"
      COMMENT "wavebank levels ${given} for ${target}"
      VERBATIM)
    cmake_policy(POP)
    set(levels_stamp "${base}/levels.stamp")
    add_custom_command(
      OUTPUT "${levels_stamp}"
      BYPRODUCTS "${base}/levels/wave_levels.cpp"
      COMMAND "${CMAKE_COMMAND}" -E copy_if_different "${staged}" "${base}/levels/wave_levels.cpp"
      COMMAND "${CMAKE_COMMAND}" -E touch "${levels_stamp}"
      DEPENDS "${staged}"
      VERBATIM)
    list(APPEND stamps "${levels_stamp}")
  endif()

  if(custom_target)
    add_custom_target(${custom_target} DEPENDS ${stamps})
    add_dependencies(${target} ${custom_target})
  else()
    target_sources(${target} PRIVATE ${stamps})
  endif()
endfunction()

# The targets a target is linked with, as far as the build can tell:
# generator expressions other than $<LINK_ONLY:...> are not followed.
function(_wavetab_link_closure target out_var)
  set(seen "")
  set(queue "${target}")
  while(queue)
    list(POP_FRONT queue t)
    get_target_property(real "${t}" ALIASED_TARGET)
    if(real)
      set(t "${real}")
    endif()
    if(t IN_LIST seen)
      continue()
    endif()
    list(APPEND seen "${t}")
    get_target_property(imported "${t}" IMPORTED)
    set(links "")
    if(NOT imported)
      get_target_property(l "${t}" LINK_LIBRARIES)
      if(l)
        list(APPEND links ${l})
      endif()
    endif()
    get_target_property(l "${t}" INTERFACE_LINK_LIBRARIES)
    if(l)
      list(APPEND links ${l})
    endif()
    foreach(item IN LISTS links)
      if(item MATCHES "^\\$<LINK_ONLY:([^$<>]+)>$")
        set(item "${CMAKE_MATCH_1}")
      endif()
      if(TARGET "${item}")
        list(APPEND queue "${item}")
      endif()
    endforeach()
  endwhile()
  set(${out_var} "${seen}" PARENT_SCOPE)
endfunction()

function(_wavetab_targets_of dir out_var)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _wavetab_targets_of("${sub}" more)
    list(APPEND targets ${more})
  endforeach()
  set(${out_var} "${targets}" PARENT_SCOPE)
endfunction()

# Two tables with the same names in one program would silently share one
# (the linker takes the first `waves` it meets): a configure error instead.
function(_wavetab_check_shared_names)
  get_property(tables GLOBAL PROPERTY WAVETAB_TABLE_TARGETS)
  _wavetab_targets_of("${CMAKE_SOURCE_DIR}" all)
  foreach(t IN LISTS all)
    get_target_property(type "${t}" TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY)$")
      continue()
    endif()
    _wavetab_link_closure("${t}" closure)
    set(names_seen "")
    foreach(c IN LISTS closure)
      if(NOT c IN_LIST tables)
        continue()
      endif()
      get_target_property(names "${c}" WAVETAB_TABLE_NAMES)
      list(FIND names_seen "${names}" i)
      if(i GREATER -1)
        math(EXPR j "${i} + 1")
        list(GET names_seen ${j} other)
        message(FATAL_ERROR "wavetab_generate: ${t} links the tables of ${other} and ${c}, "
          "both under ${names}, so one would silently stand for both; give each "
          "wavetab_generate call its own NAMESPACE")
      endif()
      list(APPEND names_seen "${names}" "${c}")
    endforeach()
  endforeach()
endfunction()
