#!/usr/bin/env bash
# wavetab_generate and the Make rule, tried on real projects:
#   generate_test.sh odd <build dir> <source dir>        every odd folder, direct and through the helper
#   generate_test.sh configure <build dir> <source dir>  configure errors and what configures
#   generate_test.sh project <build dir> <source dir>    add_subdirectory, a call from a subdirectory, NAMESPACE
#   generate_test.sh make <build dir> <source dir>       examples/make-consumer with GNU Make
#   generate_test.sh header <build dir> <source dir>     CONST and HEADER, rebuilt exactly when they must be, Ninja and Make
#   generate_test.sh levels <build dir> <source dir>     LEVELS on a bank of 500 waves: builds, plays, rebuilt exactly when it must be
set -euo pipefail
what=$1 build=$(cd "$2" && pwd) src=$(cd "$3" && pwd)
tmp=$(mktemp -d)
trap 'chmod -R u+rwx "$tmp"; rm -rf "$tmp"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }
expect_eq() { [ "$1" = "$2" ] || fail "$3: got [$1], want [$2]"; }

install_package() {
  cmake --install "$build" --prefix "$tmp/prefix" >/dev/null
  wavetab=$tmp/prefix/bin/wavetab
}

# One folder per row, each made by its shell snippet. A row marked
# "nonroot" means something only to a user that permissions apply to.
odd_rows=(
  "cmake list syntax|touch 'a;b.h' 'c[.h' 'd].h' '@PROJECT_NAME@.h' '\${x}.h' 'two words.h' SINE.H"
  "bytes beyond ASCII|touch café.h naïve_saw.h \$'\\xff\\xfe.h' ÜBER.H"
  "FIFOs, links and folders named like wave files|mkfifo x.h; ln -s nowhere gone.h; touch real.h; ln -s real.h alias.h; mkdir dir.h"
  "no wave file at all|touch notes.txt waves.cpp.bak"
  "a name an include line cannot carry|touch ok.h 'say \"hi\".h'"
  "more wave files than the table takes|touch w{100..600}.h"
  "two files for one wave name|touch Saw.h saw.v2.h"
  "a trigraph in a name|touch 'a??=b.h'"
  "an unreadable wave file|touch secret.h open.h; chmod 000 secret.h|nonroot"
  "an unreadable folder|touch a.h; chmod 000 .|nonroot"
)

odd() {
  install_package
  local root="$tmp/wave folders ü" n=${#odd_rows[@]} i title setup flag
  mkdir -p "$root" "$tmp/proj/tables"
  {
    echo 'cmake_minimum_required(VERSION 3.20)'
    echo 'project(odd LANGUAGES CXX)'
    echo 'find_package(wavetab REQUIRED)'
    echo 'add_subdirectory(targets)'
    echo 'add_subdirectory(tables)'
  } >"$tmp/proj/CMakeLists.txt"
  # Targets of a folder read before the calls: each gets the custom target
  # t<i>_wavetab, which makes its tables alone.
  mkdir "$tmp/proj/targets"
  for ((i = 0; i < n; i++)); do echo "add_library(t$i STATIC)"; done >"$tmp/proj/targets/CMakeLists.txt"
  for ((i = 0; i < n; i++)); do
    IFS='|' read -r title setup flag <<<"${odd_rows[$i]}"
    mkdir "$root/$i"
    echo "wavetab_generate(t$i DIRECTORY \"$root/$i\")" >>"$tmp/proj/tables/CMakeLists.txt"
  done
  cmake -S "$tmp/proj" -B "$tmp/b" -DCMAKE_PREFIX_PATH="$tmp/prefix" >/dev/null
  local skipped=""
  for ((i = 0; i < n; i++)); do
    IFS='|' read -r title setup flag <<<"${odd_rows[$i]}"
    if [ "$flag" = nonroot ] && [ "$(id -u)" = 0 ]; then
      skipped+=" [$title]"
      continue
    fi
    local dir="$root/$i" direct="$tmp/direct$i" log="$tmp/log$i"
    (cd "$dir" && eval "$setup")
    mkdir "$direct"
    local before; before=$(ls -A "$dir" 2>/dev/null || echo unreadable)
    local status=0 gen_status=0
    "$wavetab" -C "$dir" -o "$direct" >/dev/null 2>"$tmp/err$i" || status=$?
    timeout 120 cmake --build "$tmp/b" --target "t${i}_wavetab" >"$log" 2>&1 || gen_status=$?
    local after; after=$(ls -A "$dir" 2>/dev/null || echo unreadable)
    expect_eq "$after" "$before" "$title: nothing written beside the wave files"
    if [ "$status" = 0 ]; then
      [ "$gen_status" = 0 ] || { cat "$log" >&2; fail "$title: wavetab takes it, the helper does not"; }
      for f in waves.cpp wavename.inc; do
        cmp "$direct/$f" "$tmp/b/tables/wavetab/t$i/$f" || fail "$title: $f differs from a direct run"
      done
    else
      [ "$gen_status" != 0 ] || fail "$title: wavetab refuses it (status $status), the helper builds"
      [ -s "$tmp/err$i" ] || fail "$title: wavetab refused without a message"
      while IFS= read -r line; do
        grep -qxF -- "$line" "$log" || { cat "$log" >&2; fail "$title: the build does not say [$line]"; }
      done <"$tmp/err$i"
    fi
    echo "ok: $title (wavetab status $status)"
  done
  [ -z "$skipped" ] || echo "skipped as root, where permissions do not apply:$skipped"
}

# Configure-time rules, each row a CMakeLists.txt body after find_package
# and what must come of it: "ok", "ok:<pattern>" or "error:<pattern>" (the
# pattern a grep -E one, on the output joined into one line).
configure_rows=(
  "no DIRECTORY|wavetab_generate(app)|error:DIRECTORY <folder of wave files> is required"
  "a DIRECTORY that does not exist|wavetab_generate(app DIRECTORY wavez)|error:DIRECTORY wavez does not exist \(.*/proj/wavez\)"
  "a DIRECTORY that is a file|wavetab_generate(app DIRECTORY main.cpp)|error:DIRECTORY main.cpp is not a folder"
  "a second call for one target|wavetab_generate(app DIRECTORY waves)
wavetab_generate(app DIRECTORY waves NAMESPACE other)|error:called a second time for this target"
  "an unknown argument|wavetab_generate(app DIRECTORY waves NAMESPCE x)|error:unexpected arguments: NAMESPCE;x"
  "two global tables in one program|add_library(a STATIC a.cpp)
add_library(b STATIC b.cpp)
wavetab_generate(a DIRECTORY waves)
wavetab_generate(b DIRECTORY waves)
target_link_libraries(app PRIVATE a)
target_link_libraries(a PUBLIC b)|error:app links the tables of a and b, both under the global names"
  "one namespace twice in one program, through a shared library|add_library(a SHARED a.cpp)
add_library(b STATIC b.cpp)
wavetab_generate(a DIRECTORY waves NAMESPACE n)
wavetab_generate(b DIRECTORY waves NAMESPACE n)
target_link_libraries(app PRIVATE a b)|error:app links the tables of a and b, both under namespace n"
  "two namespaces in one program|add_library(a STATIC a.cpp)
add_library(b STATIC b.cpp)
wavetab_generate(a DIRECTORY waves NAMESPACE n)
wavetab_generate(b DIRECTORY waves NAMESPACE m)
wavetab_generate(app DIRECTORY waves)
target_link_libraries(app PRIVATE a b)|ok"
  "one global table in each of two programs|add_executable(app2 main.cpp)
wavetab_generate(app DIRECTORY waves)
wavetab_generate(app2 DIRECTORY waves)|ok"
  "a HEADER name an include line cannot take|wavetab_generate(app DIRECTORY waves HEADER ../bank.hpp)|error:HEADER ../bank.hpp is not a file name for an include line"
  "HEADER without a name|wavetab_generate(app DIRECTORY waves HEADER)|error:HEADER needs the header's file name"
  "CONST and HEADER|wavetab_generate(app DIRECTORY waves CONST HEADER synth/bank.hpp)|ok"
  "LEVELS and COMPACT_LEVELS at once|wavetab_generate(app DIRECTORY waves LEVELS COMPACT_LEVELS)|error:LEVELS and COMPACT_LEVELS: give one"
  "COMPACT_LEVELS with CONST, HEADER and NAMESPACE|wavetab_generate(app DIRECTORY waves NAMESPACE fw CONST HEADER bank.hpp COMPACT_LEVELS)|ok"
  "LEVELS_BUDGET beside LEVELS|wavetab_generate(app DIRECTORY waves LEVELS LEVELS_BUDGET 65536)|error:LEVELS and LEVELS_BUDGET: give one"
  "LEVELS_BUDGET beside COMPACT_LEVELS|wavetab_generate(app DIRECTORY waves COMPACT_LEVELS LEVELS_BUDGET 65536)|error:COMPACT_LEVELS and LEVELS_BUDGET: give one"
  "LEVELS_BUDGET without bytes|wavetab_generate(app DIRECTORY waves LEVELS_BUDGET)|error:LEVELS_BUDGET needs a number of bytes"
  "LEVELS_BUDGET not a whole number|wavetab_generate(app DIRECTORY waves LEVELS_BUDGET 64K)|error:LEVELS_BUDGET 64K: not a whole number of bytes"
  "LEVELS_BUDGET with CONST, HEADER and NAMESPACE|wavetab_generate(app DIRECTORY waves NAMESPACE fw CONST HEADER bank.hpp LEVELS_BUDGET 131072)|ok"
  "a NAMESPACE that is a GNU keyword|wavetab_generate(app DIRECTORY waves NAMESPACE typeof)|error:NAMESPACE typeof is not a C\\+\\+ namespace name"
  "a NAMESPACE part a compiler predefines as a macro|wavetab_generate(app DIRECTORY waves NAMESPACE a::unix)|error:NAMESPACE a::unix is not a C\\+\\+ namespace name"
  "a NAMESPACE of the standard library's|wavetab_generate(app DIRECTORY waves NAMESPACE std2::x)|error:NAMESPACE std2::x is not a C\\+\\+ namespace name"
  "a NAMESPACE ending in wavetab, with LEVELS|wavetab_generate(app DIRECTORY waves NAMESPACE a::wavetab HEADER bank.hpp LEVELS)|ok"
  "a 32-bit consumer|set(CMAKE_SIZEOF_VOID_P 4)
find_package(wavetab 1 REQUIRED)
get_target_property(p wavetab::wavetab LOCATION)
message(STATUS \"found \${p}\")|ok:found .*/bin/wavetab"
  "a CMake older than the helper needs, which still gets the program|set(CMAKE_VERSION 3.16.0)
find_package(wavetab REQUIRED)
get_target_property(p wavetab::wavetab LOCATION)
message(STATUS \"found \${p}\")
wavetab_generate(app DIRECTORY waves)|error:found .*/bin/wavetab.*wavetab_generate needs CMake 3.20 or later \(this is 3.16.0\)"
)

configure() {
  install_package
  mkdir -p "$tmp/proj/waves"
  echo "int main() {}" >"$tmp/proj/main.cpp"
  touch "$tmp/proj/a.cpp" "$tmp/proj/b.cpp" "$tmp/proj/waves/SINE.H"
  local row title body want out status
  for row in "${configure_rows[@]}"; do
    IFS='|' read -r -d '' title body want <<<"$row" || true
    want=${want%$'\n'}
    printf '%s\n' 'cmake_minimum_required(VERSION 3.20)' 'project(c LANGUAGES CXX)' \
      'find_package(wavetab REQUIRED)' 'add_executable(app main.cpp)' "$body" >"$tmp/proj/CMakeLists.txt"
    status=0
    out=$(cmake -S "$tmp/proj" -B "$tmp/b" -DCMAKE_PREFIX_PATH="$tmp/prefix" 2>&1) || status=$?
    out=$(tr '\n' ' ' <<<"$out" | tr -s ' ')
    case $want in
      ok*) [ "$status" = 0 ] || fail "$title: configure failed: $out" ;;
      error:*) [ "$status" != 0 ] || fail "$title: configured" ;;
    esac
    want=${want#ok}
    want=${want#:}
    want=${want#error:}
    [ -z "$want" ] || grep -qE -- "$want" <<<"$out" || fail "$title: no [$want] in: $out"
    echo "ok: $title"
  done

  # NAMESPACE is checked by wavebank's rule and list: for every name, the
  # module takes it exactly when \`wavebank header --namespace\` does.
  local wavebank=$tmp/prefix/bin/wavebank module ns cmake_says wavebank_says
  module=$(find "$tmp/prefix" -name WavetabGenerate.cmake | head -1)
  if [ -x "$wavebank" ]; then
    printf '%s\n' 'include("${MODULE}")' '_wavetab_namespace_ok("${NS}" ok)' 'message("${ok}")' >"$tmp/ns.cmake"
    for ns in synth a::b a::_x Synth::T2 stdx a::std a::posix a::wavetab typeof a::typeof unix a::linux i386 \
      mips WIN32 _stdcall a::_stdcall int a::co_await errno std std2 posix _x __x a__b a::_X a:: ::a a:b 2a; do
      cmake_says=$(cmake -DMODULE="$module" -DNS="$ns" -P "$tmp/ns.cmake" 2>&1)
      status=0
      "$wavebank" header "$tmp/proj/waves" --namespace "$ns" >/dev/null 2>&1 || status=$?
      case $status in 2) wavebank_says=FALSE ;; *) wavebank_says=TRUE ;; esac
      [ "$cmake_says" = "$wavebank_says" ] ||
        fail "NAMESPACE $ns: wavetab_generate says [$cmake_says], wavebank header [$wavebank_says]"
    done
    echo "ok: NAMESPACE is taken exactly when wavebank header takes it"
  else
    echo "skipped: the agreement of NAMESPACE with wavebank header, built without wavebank"
  fi

  # Cross-compiling: the program run at build time is never one built for
  # the target.
  cat >"$tmp/proj/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.20)
project(c LANGUAGES CXX)
add_subdirectory("$src" wavetab)
add_executable(app main.cpp)
wavetab_generate(app DIRECTORY waves)
CMAKE
  local cross=(-DCMAKE_SYSTEM_NAME=Linux -DCMAKE_SYSTEM_PROCESSOR=riscv64)
  status=0
  out=$(cmake -S "$tmp/proj" -B "$tmp/cross1" "${cross[@]}" 2>&1) || status=$?
  [ "$status" != 0 ] || fail "cross build with wavetab built for the target: configured"
  grep -q "Set WAVETAB_EXECUTABLE" <<<"$out" || fail "cross build: no advice in: $out"
  echo "ok: a cross build stops before running a wavetab built for the target"
  cmake -S "$tmp/proj" -B "$tmp/cross2" "${cross[@]}" -DWAVETAB_EXECUTABLE="$wavetab" >/dev/null ||
    fail "cross build with WAVETAB_EXECUTABLE: configure failed"
  # The build machine's wavetab, found as a package, runs.
  printf '%s\n' 'cmake_minimum_required(VERSION 3.20)' 'project(c LANGUAGES CXX)' \
    'find_package(wavetab REQUIRED)' 'add_executable(app main.cpp)' \
    'wavetab_generate(app DIRECTORY waves)' >"$tmp/proj/CMakeLists.txt"
  cmake -S "$tmp/proj" -B "$tmp/cross3" "${cross[@]}" -DCMAKE_PREFIX_PATH="$tmp/prefix" >/dev/null ||
    fail "cross build with the build machine's package: configure failed"
  cmake --build "$tmp/cross3" >/dev/null || fail "cross build with the build machine's package: build failed"
  echo "ok: a cross build runs WAVETAB_EXECUTABLE or the build machine's wavetab"

  # HEADER where wavetab was built without wavebank.
  printf '%s\n' 'cmake_minimum_required(VERSION 3.20)' 'project(c LANGUAGES CXX)' \
    "add_subdirectory(\"$src\" wavetab)" 'add_executable(app main.cpp)' \
    'wavetab_generate(app DIRECTORY waves HEADER bank.hpp)' >"$tmp/proj/CMakeLists.txt"
  status=0
  out=$(cmake -S "$tmp/proj" -B "$tmp/nowavebank" -DCMAKE_DISABLE_FIND_PACKAGE_PkgConfig=ON 2>&1) || status=$?
  [ "$status" != 0 ] || fail "HEADER without wavebank: configured"
  out=$(tr '\n' ' ' <<<"$out" | tr -s ' ')
  grep -qE "wavetab::wavebank is not defined: HEADER runs the wavebank program, which this wavetab was built without .*WAVEBANK_EXECUTABLE" <<<"$out" ||
    fail "HEADER without wavebank: no advice in: $out"
  echo "ok: HEADER without wavebank stops the configure, naming it"
  # LEVELS runs wavebank too.
  printf '%s\n' 'cmake_minimum_required(VERSION 3.20)' 'project(c LANGUAGES CXX)' \
    "add_subdirectory(\"$src\" wavetab)" 'add_executable(app main.cpp)' \
    'wavetab_generate(app DIRECTORY waves LEVELS)' >"$tmp/proj/CMakeLists.txt"
  status=0
  out=$(cmake -S "$tmp/proj" -B "$tmp/nowavebank2" -DCMAKE_DISABLE_FIND_PACKAGE_PkgConfig=ON 2>&1) || status=$?
  [ "$status" != 0 ] || fail "LEVELS without wavebank: configured"
  out=$(tr '\n' ' ' <<<"$out" | tr -s ' ')
  grep -qE "wavetab::wavebank is not defined: LEVELS runs the wavebank program" <<<"$out" ||
    fail "LEVELS without wavebank: no advice in: $out"
  echo "ok: LEVELS without wavebank stops the configure, naming it"
}

# wavetab as a subproject; tables for a program defined in the parent,
# made from a subdirectory; two libraries with their own NAMESPACE; all
# under -Wall -Wextra -pedantic -pedantic-errors -Werror.
project() {
  local p="$tmp/proj"
  mkdir -p "$p/tables" "$p/low/waves" "$p/high/waves" "$p/waves"
  cp "$src/examples/waves/"* "$p/waves/"
  printf '11,\n' >"$p/low/waves/low1.h"
  printf '22,\n' >"$p/high/waves/High.H"
  cat >"$p/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.20)
project(parent LANGUAGES CXX)
enable_testing()
add_subdirectory("$src" wavetab)
add_compile_options(-Wall -Wextra -pedantic -pedantic-errors -Werror)
add_executable(synth main.cpp)
add_subdirectory(tables)
add_subdirectory(low)
add_subdirectory(high)
target_link_libraries(synth PRIVATE low high)
CMAKE
  echo 'wavetab_generate(synth DIRECTORY ../waves)' >"$p/tables/CMakeLists.txt"
  echo 'add_library(low STATIC low.cpp)
wavetab_generate(low DIRECTORY waves NAMESPACE low)' >"$p/low/CMakeLists.txt"
  echo 'add_library(high STATIC high.cpp)
wavetab_generate(high DIRECTORY waves NAMESPACE high::tables)' >"$p/high/CMakeLists.txt"
  cat >"$p/low/low.cpp" <<'CPP'
#include <stdio.h>
#include "wavename.inc"
void low_first() { printf("low %s %d\n", low::wavenames[0], low::waves[0]); }
CPP
  cat >"$p/high/high.cpp" <<'CPP'
#include <stdio.h>
#include "wavename.inc"
void high_first() { printf("high %s %d\n", high::tables::wavenames[0], high::tables::waves[0]); }
CPP
  cat >"$p/main.cpp" <<'CPP'
#include <stdio.h>
extern short waves[];
#include "wavename.inc"
void low_first();
void high_first();
int main() {
    printf("global %s %s %d\n", wavenames[0], wavenames[5], waves[0]);
    low_first();
    high_first();
}
CPP
  cmake -S "$p" -B "$tmp/b" >/dev/null
  cmake --build "$tmp/b" -j2 >"$tmp/log" 2>&1 || { cat "$tmp/log" >&2; fail "the parent project does not build"; }
  local first; first=$(head -1 "$src/examples/waves/PULSE_25.H" | cut -d, -f1)
  expect_eq "$("$tmp/b/synth")" "global pulse_25 square $first
low low1 11
high high 22" "each table read under its own names"
  expect_eq "$(grep '^CMAKE_BUILD_TYPE:' "$tmp/b/CMakeCache.txt")" "CMAKE_BUILD_TYPE:STRING=" "the parent's build type"
  expect_eq "$(ctest --test-dir "$tmp/b" -N | tail -1)" "Total Tests: 0" "tests added to the parent"
  [ ! -e "$tmp/b/CPackConfig.cmake" ] || fail "CPack set up in the parent"
  [ ! -e "$tmp/b/wavetab/examples" ] || fail "examples added to the parent"
  echo "ok: add_subdirectory, a call from a subdirectory, NAMESPACE"
  # The wrapper's names compile cleanly under Clang too.
  if command -v clang++ >/dev/null; then
    clang++ -std=c++17 -Wall -Wextra -pedantic -pedantic-errors -Werror -fsyntax-only \
      -I"$tmp/b/tables/wavetab/synth/include" "$p/main.cpp" || fail "clang++ warns about wavename.inc"
    clang++ -std=c++17 -Wall -Wextra -pedantic -pedantic-errors -Werror -fsyntax-only -I"$tmp/b/high/wavetab/high/include" \
      "$p/high/high.cpp" || fail "clang++ warns about a namespaced wavename.inc"
    echo "ok: clang++ -Wall -Wextra -pedantic"
  else
    echo "skipped: the clang++ check (apt-get install clang)"
  fi
  # NAMESPACE is checked by the module's list in a directory beside the
  # subproject's too, which none of its variables reach.
  echo 'add_library(high STATIC high.cpp)
wavetab_generate(high DIRECTORY waves NAMESPACE high::typeof)' >"$p/high/CMakeLists.txt"
  local out status=0
  out=$(cmake -S "$p" -B "$tmp/b" 2>&1) || status=$?
  [ "$status" != 0 ] || fail "NAMESPACE high::typeof from a subdirectory: configured"
  grep -q "NAMESPACE high::typeof is not a C++ namespace name" <<<"$out" ||
    fail "NAMESPACE high::typeof from a subdirectory: no message in: $out"
  echo "ok: NAMESPACE checked from a directory beside the subproject"
}

make_consumer() {
  install_package
  cp -r "$src/examples" "$tmp/examples"
  local m="$tmp/examples/make-consumer" w="$tmp/examples/waves"
  [ -x "$tmp/prefix/bin/wavebank" ] || { echo "skipped: wavebank is not built (apt-get install libsndfile1-dev libkissfft-dev pkg-config)"; return 0; }
  local args=(-C "$m" WAVETAB="$wavetab" WAVEBANK="$tmp/prefix/bin/wavebank")
  run() { make "${args[@]}" >"$tmp/log" 2>&1 || { cat "$tmp/log" >&2; fail "$1: make failed"; }; }
  names() { "$m/synth" | awk '{print $1}' | tr '\n' ' '; }
  # Plain names: a dependency file cannot carry ';' or spaces to Make.
  run "first build"
  expect_eq "$(names)" "pulse_25 sine triangle organ saw square 6 " "first build"
  cp "$w/saw.h" "$w/Café.h"
  run "a wave file added"
  expect_eq "$(names)" "café pulse_25 sine triangle organ saw square 7 " "a wave file added"
  mv "$w/Café.h" "$w/zz.h"
  run "a wave file renamed"
  expect_eq "$(names)" "pulse_25 sine triangle organ saw square zz 7 " "a wave file renamed"
  rm "$w/zz.h"
  run "a wave file removed"
  expect_eq "$(names)" "pulse_25 sine triangle organ saw square 6 " "a wave file removed"
  printf '123,\n%.0s' {1..64} >"$w/saw.h"
  run "an edit inside a wave file"
  expect_eq "$("$m/synth" | awk '$1 == "saw" {print $2}')" "123" "an edit inside a wave file"
  expect_eq "$("$m/synth" | tail -1)" "6 waves; the saw starts with 123" "the header after an edit"
  make "${args[@]}" -q || fail "a second make still has work to do"
  # Every wave cut to 32 values, in place: only the header's dependency
  # file knows that the length changed.
  local f
  for f in "$w"/*.h "$w"/*.H; do
    grep -oE -- '-?[0-9]+' "$f" | head -32 | sed 's/$/,/' >"$tmp/cut" && cat "$tmp/cut" >"$f"
  done
  run "the length changed"
  expect_eq "$("$m/synth" | awk '$1 == "sine" {print $2}')" "$(head -1 "$w/SINE.H" | cut -d, -f1)" "the length changed"
  make "${args[@]}" -q || fail "a second make still has work to do"
  # Without --const: the tables and the header's declaration as before.
  make "${args[@]}" clean >/dev/null
  args+=(TABLE_FLAGS=)
  run "without --const"
  grep -q '^short waves\[\] = {' "$m/tables/waves.cpp" || fail "without --const: waves.cpp is const"
  expect_eq "$("$m/synth" | tail -1)" "6 waves; the saw starts with 123" "without --const"
  echo "ok: the Make rule"
}

# A program and a library with CONST and HEADER, under the strictest
# warnings, built with Ninja and with Make: each change rebuilds what it
# must and nothing else.
header() {
  install_package
  [ -x "$tmp/prefix/bin/wavebank" ] || { echo "skipped: wavebank is not built (apt-get install libsndfile1-dev libkissfft-dev pkg-config)"; return 0; }
  local p="$tmp/proj"
  mkdir -p "$p/waves" "$p/lib/waves"
  wave() { local v=$1 n=$2; for ((i = 0; i < n; i++)); do printf '%d,\n' $((v + i)); done; }
  wave 100 4 >"$p/waves/Saw.h"
  wave 200 4 >"$p/waves/808.H"
  wave 300 4 >"$p/waves/pulse-25.h"
  wave 7 2 >"$p/lib/waves/int.h"
  cat >"$p/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.20)
project(h LANGUAGES CXX)
find_package(wavetab REQUIRED)
add_compile_options(-Wall -Wextra -Wwrite-strings -pedantic-errors -Werror)
add_executable(synth main.cpp)
wavetab_generate(synth DIRECTORY waves CONST HEADER bank.hpp)
add_subdirectory(lib)
target_link_libraries(synth PRIVATE lib)
CMAKE
  echo 'add_library(lib STATIC lib.cpp)
wavetab_generate(lib DIRECTORY waves NAMESPACE lib CONST HEADER lib/bank.hpp)' >"$p/lib/CMakeLists.txt"
  cat >"$p/lib/lib.cpp" <<'CPP'
#include <stdio.h>
#include "lib/bank.hpp"
#include "wavename.inc"
void lib_show() { printf("lib %s %d %d\n", lib::wavenames[lib::wave::int_], lib::waves[lib::wave::int_ * lib::wave_length], lib::wave_length); }
CPP
  cat >"$p/main.cpp" <<'CPP'
#include <stdio.h>
#include "bank.hpp"
#include "wavename.inc"
void lib_show();
static_assert(wave_count == sizeof wavenames / sizeof wavenames[0] - 1, "one name per wave");
static void show(int w) { printf("%s %d %d\n", wavenames[w], waves[w * wave_length], waves[(w + 1) * wave_length - 1]); }
int main() {
    show(wave::saw);
    show(wave::_808);
    show(wave::pulse_25);
    printf("%d of %d\n", wave_count, wave_length);
    lib_show();
}
CPP
  local generator b log steps
  for generator in Ninja "Unix Makefiles"; do
    if [ "$generator" = Ninja ] && ! command -v ninja >/dev/null; then
      echo "skipped: Ninja (apt-get install ninja-build)"
      continue
    fi
    b="$tmp/b-${generator// /-}" log="$tmp/log"
    wave 100 4 >"$p/waves/Saw.h"
    wave 200 4 >"$p/waves/808.H"
    wave 300 4 >"$p/waves/pulse-25.h"
    rm -f "$p/waves/new.h"
    cmake -S "$p" -B "$b" -G "$generator" -DCMAKE_PREFIX_PATH="$tmp/prefix" >/dev/null
    # The steps a build ran, one word each, sorted.
    build() {
      cmake --build "$b" >"$log" 2>&1 || { cat "$log" >&2; fail "$generator: $1: the build failed"; }
      steps=$({ grep -oE 'wavetab -C [a-z]+ for [a-z]+|wavebank header [a-z]+ for [a-z]+|(main|lib|wavetab_table)\.cpp\.o' "$log" || true; } |
        sed -E 's/^wavetab -C .* for (.*)/tables:\1/; s/^wavebank header .* for (.*)/header:\1/' | sort | tr '\n' ' ')
    }
    build "first build"
    expect_eq "$("$b/synth")" "saw 100 103
808 200 203
pulse-25 300 303
3 of 4
lib int 7 2" "$generator: first build"
    expect_eq "$steps" "header:lib header:synth lib.cpp.o main.cpp.o tables:lib tables:synth wavetab_table.cpp.o wavetab_table.cpp.o " "$generator: first build"
    build "nothing changed"
    expect_eq "$steps" "" "$generator: nothing changed, yet steps ran"
    # New values, same length: the header is made again but unchanged, so
    # only the table recompiles.
    wave 110 4 >"$p/waves/Saw.h"
    build "values edited"
    expect_eq "$steps" "header:synth wavetab_table.cpp.o " "$generator: values edited"
    expect_eq "$("$b/synth" | head -1)" "saw 110 113" "$generator: values edited"
    build "nothing changed after an edit"
    expect_eq "$steps" "" "$generator: nothing changed after an edit, yet steps ran"
    # Every wave of another length: the header changes, its includer recompiles.
    wave 100 6 >"$p/waves/Saw.h"
    wave 200 6 >"$p/waves/808.H"
    wave 300 6 >"$p/waves/pulse-25.h"
    build "length changed"
    expect_eq "$steps" "header:synth main.cpp.o wavetab_table.cpp.o " "$generator: length changed"
    expect_eq "$("$b/synth" | sed -n 4p)" "3 of 6" "$generator: length changed"
    # A wave file added: the tables and the header.
    wave 400 6 >"$p/waves/new.h"
    build "a wave file added"
    expect_eq "$steps" "header:synth main.cpp.o tables:synth wavetab_table.cpp.o " "$generator: a wave file added"
    expect_eq "$("$b/synth" | sed -n 4p)" "4 of 6" "$generator: a wave file added"
    build "nothing changed at last"
    expect_eq "$steps" "" "$generator: nothing changed at last, yet steps ran"
    echo "ok: CONST HEADER with $generator"
  done
  # The generated includes under Clang's warnings too.
  if command -v clang++ >/dev/null; then
    clang++ -std=c++17 -Wall -Wextra -Wwrite-strings -pedantic-errors -Werror -fsyntax-only \
      -I"$b/wavetab/synth/include" "$p/main.cpp" || fail "clang++ warns about the CONST HEADER includes"
    clang++ -std=c++17 -Wall -Wextra -Wwrite-strings -pedantic-errors -Werror -fsyntax-only \
      -I"$b/lib/wavetab/lib/include" "$p/lib/lib.cpp" || fail "clang++ warns about the namespaced CONST HEADER includes"
    echo "ok: clang++ on the CONST HEADER includes"
  else
    echo "skipped: the clang++ check (apt-get install clang)"
  fi
}

levels() {
  install_package
  [ -x "$tmp/prefix/bin/wavebank" ] || { echo "skipped: wavebank is not built (apt-get install libsndfile1-dev libkissfft-dev pkg-config)"; return 0; }
  command -v ninja >/dev/null || { echo "skipped: needs Ninja (apt-get install ninja-build)"; return 0; }
  local p="$tmp/proj" b="$tmp/b" log="$tmp/log" steps i
  mkdir -p "$p/waves"
  # 500 waves of 256 values, the most a bank holds, each a saw of its own
  # phase: levels for every one of them.
  awk 'BEGIN { for (w = 0; w < 500; w++) { f = sprintf("'"$p"'/waves/w%03d.h", w);
         for (i = 0; i < 256; i++) printf "%d,\n", int(20000 * ((((i + w) % 256) / 128.0) - 1)) > f; close(f) } }'
  cat >"$p/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.20)
project(l LANGUAGES CXX)
find_package(wavetab REQUIRED)
add_compile_options(-Wall -Wextra -Wwrite-strings -pedantic-errors -Werror)
add_executable(synth main.cpp)
wavetab_generate(synth DIRECTORY waves NAMESPACE bank CONST HEADER bank.hpp LEVELS)
CMAKE
  cat >"$p/main.cpp" <<'CPP'
#include <stdio.h>
#include "bank.hpp"
int main() {
    wavetab::Oscillator osc;
    if (!osc.set_wave(bank::wave_levels, bank::wave::w499)) return 1;
    osc.set_frequency(440.0, 48000.0);
    double sum = 0;
    for (int i = 0; i < 4800; ++i) sum += osc.next();
    printf("%u waves, %u levels, level %d, %.1f\n", bank::wave_levels.waves, bank::wave_levels.count, osc.level(), sum);
}
CPP
  cmake -S "$p" -B "$b" -G Ninja -DCMAKE_PREFIX_PATH="$tmp/prefix" >/dev/null
  build() {
    cmake --build "$b" >"$log" 2>&1 || { cat "$log" >&2; fail "levels: $1: the build failed"; }
    steps=$({ grep -oE 'wavetab -C [a-z]+ for [a-z]+|wavebank (header|levels) [a-z]+ for [a-z]+|(main|wavetab_table|wavetab_levels)\.cpp\.o' "$log" || true; } |
      sed -E 's/^wavetab -C .* for (.*)/tables:\1/; s/^wavebank (header|levels) .* for (.*)/\1:\2/' | sort | tr '\n' ' ')
  }
  build "first build"
  expect_eq "$steps" "header:synth levels:synth main.cpp.o tables:synth wavetab_levels.cpp.o wavetab_table.cpp.o " "levels: first build"
  local played
  played=$("$b/synth") || fail "levels: the program failed"
  case $played in "500 waves, 13 levels, level 2, "*) ;; *) fail "levels: the program played: $played" ;; esac
  # The source compiled is what a direct run writes.
  "$tmp/prefix/bin/wavebank" levels "$p/waves" --namespace bank -o "$tmp/direct.cpp" 2>/dev/null ||
    fail "levels: the direct run failed"
  cmp -s "$tmp/direct.cpp" "$b/wavetab/synth/levels/wave_levels.cpp" || fail "levels: the build's source differs from a direct run's"
  build "nothing changed"
  expect_eq "$steps" "" "levels: nothing changed, yet steps ran"
  # New values in one wave: its levels change, the header does not.
  awk 'BEGIN { for (i = 0; i < 256; i++) printf "%d,\n", (i < 128 ? 20000 : -20000) }' >"$p/waves/w499.h"
  build "values edited"
  expect_eq "$steps" "header:synth levels:synth wavetab_levels.cpp.o wavetab_table.cpp.o " "levels: values edited"
  [ "$("$b/synth")" != "$played" ] || fail "levels: the program plays the old wave"
  build "nothing changed after an edit"
  expect_eq "$steps" "" "levels: nothing changed after an edit, yet steps ran"
  echo "ok: LEVELS on 500 waves with Ninja"
  # Within a budget of 4 times the waves' bytes: the levels --budget
  # writes, and its per-octave report in the build's output.
  sed -i 's/ LEVELS)/ LEVELS_BUDGET 1024000)/' "$p/CMakeLists.txt"
  build "a budget"
  grep -q "^A0 to G#1: harmonic " "$log" || { cat "$log" >&2; fail "levels: the budget's report is not in the build's output"; }
  "$tmp/prefix/bin/wavebank" levels "$p/waves" --namespace bank --budget 1024000 -o "$tmp/direct.cpp" >/dev/null 2>&1 ||
    fail "levels: the direct run with a budget failed"
  cmp -s "$tmp/direct.cpp" "$b/wavetab/synth/levels/wave_levels.cpp" || fail "levels: the budget's source differs from a direct run's"
  "$b/synth" >/dev/null || fail "levels: the program on budgeted levels failed"
  echo "ok: LEVELS_BUDGET on 500 waves with Ninja"
}

case $what in
  make) make_consumer ;;
  *) "$what" ;;
esac
echo "$what: passed"
