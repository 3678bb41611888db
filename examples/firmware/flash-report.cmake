# The program's flash, each part once, from the linker's map: what the
# banks' tables take (the objects wavetab_generate compiles from their
# folders: wavetab_table.cpp), what their levels take (wavetab_levels.cpp),
# and the rest: code, names, start-up. A table the linker left out counts
# nothing. Run after the link (CMakeLists.txt):
#   cmake -DMAP=<firmware.map> -P flash-report.cmake
# Prints one line:
#   flash: <F> bytes: tables <T> (<target> <n>, ...), levels <L>, code and the rest <C>
if(NOT EXISTS "${MAP}")
  message(FATAL_ERROR "flash-report: no linker map at ${MAP}")
endif()
file(READ "${MAP}" map)
# What was placed, not the list of what --gc-sections discarded above it.
string(FIND "${map}" "Linker script and memory map" at)
if(at LESS 0)
  message(FATAL_ERROR "flash-report: ${MAP} is not a GNU ld map")
endif()
string(SUBSTRING "${map}" ${at} -1 map)
# Flash holds the output sections of code, read-only data and the start-up
# copy of .data (sections.ld), each at the start of a line, then (on the
# same line or the next) its address and its size. Their sum is the flash,
# alignment and strings the linker merged included.
string(REGEX MATCHALL "\n\\.(start|text|rodata|ARM\\.exidx|init_array|data)[ \n]+0x[0-9a-f]+ +0x[0-9a-f]+" outputs "${map}")
set(total 0)
foreach(section IN LISTS outputs)
  string(REGEX REPLACE "^.*0x[0-9a-f]+ +0x([0-9a-f]+)$" "\\1" hex "${section}")
  math(EXPR total "${total} + 0x${hex}")
endforeach()
# An input section: indented, its name, then its address, its size and its
# object, whose file tells a table or levels from the rest.
string(REGEX MATCHALL "\n \\.(rodata|srodata|data|sdata)[^ \n]*[ \n]+0x[0-9a-f]+ +0x[0-9a-f]+ [^\n]+" placed "${map}")
set(tables 0)
set(levels 0)
set(per_table "")
foreach(section IN LISTS placed)
  string(REGEX REPLACE "^.*0x[0-9a-f]+ +0x([0-9a-f]+) ([^\n]+)$" "\\1;\\2" parts "${section}")
  list(GET parts 0 hex)
  list(GET parts 1 object)
  math(EXPR bytes "0x${hex}")
  if(object MATCHES "/([^/]+)\\.dir/wavetab/[^/]+/wavetab_table\\.cpp\\.[^/]+$")
    set(target "${CMAKE_MATCH_1}")
    math(EXPR tables "${tables} + ${bytes}")
    math(EXPR table_${target} "0${table_${target}} + ${bytes}")
    list(APPEND per_table ${target})
  elseif(object MATCHES "/wavetab_levels\\.cpp\\.[^/]+$")
    math(EXPR levels "${levels} + ${bytes}")
  endif()
endforeach()
list(REMOVE_DUPLICATES per_table)
set(each "")
foreach(target IN LISTS per_table)
  string(APPEND each "${sep}${target} ${table_${target}}")
  set(sep ", ")
endforeach()
math(EXPR rest "${total} - ${tables} - ${levels}")
message("flash: ${total} bytes: tables ${tables} (${each}), levels ${levels}, code and the rest ${rest}")
