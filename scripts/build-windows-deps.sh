#!/usr/bin/env bash
# Builds wavebank's libraries for 64-bit Windows from Debian's own sources:
# libsndfile and the codecs it reads (libogg, libvorbis, flac, opus), and
# kissfft, cross-compiled with mingw-w64 as static libraries into
# <dir>/prefix. Nothing is fetched but the source packages, from the Debian
# archive this machine already uses (`apt-get source`), at the versions that
# archive has; Debian's patches come with them.
#
#   scripts/build-windows-deps.sh <dir>
#
# Each library is built once per source version: a stamp
# <dir>/prefix/stamps/<package>_<version> says it is in the prefix, and a
# run that finds every stamp does nothing. Where the sources cannot be had
# (not root, no network, no matching deb-src entry) it says why and exits
# 77, so that a build calling it can leave wavebank.exe out.
set -euo pipefail

say() { echo "build-windows-deps: $*" >&2; }

[ $# -eq 1 ] || { echo "usage: $0 <dir>" >&2; exit 2; }
mkdir -p "$1"
dir=$(cd "$1" && pwd)
prefix=$dir/prefix
stamps=$prefix/stamps
here=$(cd "$(dirname "$0")/.." && pwd)
toolchain=$here/cmake/mingw-w64-x86_64.cmake

# Why the libraries could not be made, kept in <dir>/skipped for the tests
# to say; gone once they are made.
skip() {
  say "skipped: $*"
  echo "$*" >"$dir/skipped"
  exit 77
}

# In the order they need each other: flac, vorbis and libsndfile read Ogg
# through libogg; libsndfile reads every codec.
packages=(libogg flac libvorbis opus libsndfile kissfft)

# The source version the archive offers, from the local package lists;
# empty when no deb-src entry has been read.
source_version() {
  apt-cache showsrc --only-source "$1" 2>/dev/null |
    sed -n 's/^Version: //p' | sort -V | tail -n 1
}

# A stamp for the version the archive offers; without deb-src lists, any
# stamp of the package (what was built stays good until the archive says
# otherwise).
built() {
  local v
  v=$(source_version "$1")
  if [ -n "$v" ]; then
    [ -e "$stamps/$1_$v" ]
  else
    compgen -G "$stamps/$1_*" >/dev/null
  fi
}

all_built() {
  local p
  for p in "${packages[@]}"; do built "$p" || return 1; done
}

if all_built; then
  rm -f "$dir/skipped"
  exit 0
fi

for tool in x86_64-w64-mingw32-gcc cmake dpkg-source apt-get; do
  command -v "$tool" >/dev/null || { skip "needs $tool"; }
done

# The deb-src entry that matches the machine's own deb entries: the same
# archives, suites and components, for sources.
deb_src_entry() {
  local f=/etc/apt/sources.list.d/wavetab-deb-src.sources
  if grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    return 0
  fi
  if [ "$(id -u)" -ne 0 ]; then
    skip "no deb-src entry in /etc/apt and not root to add one"
  fi
  local s=/etc/apt/sources.list.d/debian.sources
  if [ ! -f "$s" ]; then
    skip "no /etc/apt/sources.list.d/debian.sources to copy a deb-src entry from"
  fi
  say "adding $f (the deb entries of $s, for sources)"
  sed -n '/^Types:/s/^Types:.*/Types: deb-src/;p' "$s" >"$f.tmp"
  mv "$f.tmp" "$f"
}

need_update=0
for p in "${packages[@]}"; do
  [ -n "$(source_version "$p")" ] || need_update=1
done
if [ "$need_update" = 1 ]; then
  deb_src_entry
  if [ "$(id -u)" -ne 0 ]; then
    skip "the source lists are not read yet and only root can read them (apt-get update)"
  fi
  apt-get -q -o DPkg::Lock::Timeout=600 update -qq >&2 ||
    { skip "apt-get update failed"; }
fi

# pkg-config, which some of them ask for their codecs, must see the prefix
# alone, never the build machine's own libraries.
export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig PKG_CONFIG_PATH=
gen=()
command -v ninja >/dev/null && gen=(-G Ninja)
jobs=${WAVETAB_DEPS_JOBS:-2}

# Debian builds its libraries with -O2; so are these, so that a codec's
# samples come out as Debian's own build gives them.
cmake_lib() {
  local src=$1 build=$2
  shift 2
  rm -rf "$build"
  cmake -S "$src" -B "$build" "${gen[@]}" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_FIND_ROOT_PATH="$prefix" \
    -DCMAKE_BUILD_TYPE=None \
    -DCMAKE_C_FLAGS="${CFLAGS_OPT:--O2}" -DCMAKE_CXX_FLAGS="${CFLAGS_OPT:--O2}" \
    -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF \
    "$@" >"$build.log" 2>&1 &&
  nice -n 5 cmake --build "$build" -j "$jobs" >>"$build.log" 2>&1 &&
  cmake --install "$build" >>"$build.log" 2>&1 ||
  { say "building $(basename "$src") failed; its log: $build.log"; tail -n 30 "$build.log" >&2; exit 1; }
}

# Opus 1.3.1's release leaves out part of its CMake build; its configure
# script is whole.
configure_lib() {
  local src=$1 build=$2
  shift 2
  rm -rf "$build"
  mkdir -p "$build"
  (cd "$build" && CFLAGS=-O2 CPPFLAGS=${CPPFLAGS:-} "$src/configure" --host=x86_64-w64-mingw32 --prefix="$prefix" \
     --enable-static --disable-shared "$@" >"$build.log" 2>&1 &&
   nice -n 5 make -j "$jobs" >>"$build.log" 2>&1 && make install >>"$build.log" 2>&1) ||
  { say "building $(basename "$src") failed; its log: $build.log"; tail -n 30 "$build.log" >&2; exit 1; }
}

mkdir -p "$dir/src" "$stamps"
for p in "${packages[@]}"; do
  built "$p" && continue
  v=$(source_version "$p")
  [ -n "$v" ] || { skip "the archive has no source package $p"; }
  work=$dir/src/${p}_$v
  if [ ! -f "$work/.unpacked" ]; then
    rm -rf "$work"
    mkdir -p "$work"
    say "fetching $p $v from the Debian archive"
    # apt drops its privileges to the _apt user to download, who must be able
    # to write here.
    chmod 0777 "$work"
    (cd "$work" && apt-get -q source "$p=$v" >apt-source.log 2>&1) ||
      { skip "apt-get source $p=$v failed ($work/apt-source.log)"; }
    touch "$work/.unpacked"
  fi
  # The unpacked tree is the one with Debian's folder in it.
  src=$(dirname "$(find "$work" -mindepth 2 -maxdepth 2 -type d -name debian | head -n 1)")
  say "building $p $v for Windows"
  case $p in
    libogg) cmake_lib "$src" "$work/build" -DINSTALL_DOCS=OFF ;;
    # Its checks against overflows would come from mingw-w64's libssp, which
    # its CMake package then names in a way that links the C++ library as a
    # DLL: left off, as for opus below.
    flac) cmake_lib "$src" "$work/build" -DWITH_FORTIFY_SOURCE=OFF -DWITH_STACK_PROTECTOR=OFF -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOCS=OFF \
            -DBUILD_CXXLIBS=OFF -DINSTALL_MANPAGES=OFF -DWITH_OGG=ON ;;
    libvorbis) cmake_lib "$src" "$work/build" ;;
    # libsndfile's CMake package asks for Opus's, which only Opus's CMake
    # build writes: this one says the same of the static library.
    # Its configure adds _FORTIFY_SOURCE where it finds it undefined; mingw-w64
    # keeps those checks in a library of its own (libssp), which the program
    # would need beside it. Defined as 0 it is left off.
    opus) CPPFLAGS=-D_FORTIFY_SOURCE=0 configure_lib "$src" "$work/build" --disable-doc --disable-extra-programs
          mkdir -p "$prefix/lib/cmake/Opus"
          cat >"$prefix/lib/cmake/Opus/OpusConfig.cmake" <<'END'
if(NOT TARGET Opus::opus)
  get_filename_component(_opus_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
  add_library(Opus::opus STATIC IMPORTED)
  set_target_properties(Opus::opus PROPERTIES
    IMPORTED_LOCATION "${_opus_prefix}/lib/libopus.a"
    INTERFACE_INCLUDE_DIRECTORIES "${_opus_prefix}/include/opus")
endif()
END
          ;;
    # MPEG needs mpg123 and lame, which wavebank does not ask for.
    # FLAC's headers declare its functions as a DLL's unless told it is static.
    libsndfile) CFLAGS_OPT="-O2 -DFLAC__NO_DLL" cmake_lib "$src" "$work/build" -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF \
                  -DENABLE_EXTERNAL_LIBS=ON -DENABLE_MPEG=OFF -DENABLE_CPACK=OFF \
                  -DENABLE_PACKAGE_CONFIG=ON -DINSTALL_PKGCONFIG_MODULE=ON ;;
    # Debian builds kissfft with -O3 (and its own -ffast-math), and so do we.
    # Its CMake build names its install folders only on Unix.
    kissfft) CFLAGS_OPT=-O3 cmake_lib "$src" "$work/build" -DCMAKE_INSTALL_LIBDIR=lib -DCMAKE_INSTALL_INCLUDEDIR=include -DKISSFFT_STATIC=ON -DKISSFFT_DATATYPE=float \
               -DKISSFFT_OPENMP=OFF -DKISSFFT_TEST=OFF -DKISSFFT_TOOLS=OFF -DKISSFFT_PKGCONFIG=ON ;;
  esac
  rm -f "$stamps/${p}_"*
  touch "$stamps/${p}_$v"
done
rm -f "$dir/skipped"
say "done: $prefix"
