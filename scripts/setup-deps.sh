#!/usr/bin/env bash
# Installs the Debian packages that building (`build`, the default) or
# building and testing (`test`) needs, and only those that are missing.
# As root it runs apt-get itself, otherwise through sudo. Where neither can
# install, it names what is missing and carries on: the build needs only a
# compiler and CMake, and a test whose tool is missing is skipped.
set -uo pipefail

build=(cmake g++ make pkg-config libsndfile1-dev libkissfft-dev)
test=("${build[@]}"
      libgtest-dev           # the C++ tests
      ninja-build clang      # consumers built with Ninja; the tables under Clang
      libclang-rt-14-dev     # Clang's sanitizer and libFuzzer runtimes: the fuzz targets
      meson                  # the Meson consumer example
      strace                 # failures injected into system calls
      util-linux             # setpriv: permission cases as another user
      groff-base mandoc      # the manual's lint
      dpkg dpkg-dev file lintian  # the .deb: made, unpacked and checked
      g++-mingw-w64-x86-64 wine64  # the Windows build, run under Wine
      librsvg2-bin           # wavebank's plots, rendered
      sox                    # wavebank's exported tables, read by another program
      valgrind python3       # bench.extract: instructions of taking a note apart
      gcc-arm-none-eabi libnewlib-arm-none-eabi  # examples/firmware for a Cortex-M4
      qemu-system-arm        # ... run on an emulated board
      gcc-riscv64-unknown-elf picolibc-riscv64-unknown-elf  # ... for a 32-bit RISC-V
      qemu-system-misc)      # ... run under qemu-system-riscv32

case ${1:-build} in
  build) wanted=("${build[@]}") ;;
  test) wanted=("${test[@]}") ;;
  *) echo "usage: $0 [build|test]" >&2; exit 2 ;;
esac

say() { echo "setup-deps: $*" >&2; }

if ! command -v dpkg-query >/dev/null; then
  say "not a Debian system; make sure these are installed: ${wanted[*]}"
  exit 0
fi

missing=()
for p in "${wanted[@]}"; do
  [ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null)" = "install ok installed" ] ||
    missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null; then
  as_root=(sudo)
else
  say "missing: ${missing[*]}"
  say "not root and no sudo: tests that need these are skipped (apt-get install ${missing[*]})"
  exit 0
fi

say "installing: ${missing[*]}"
# Others may be running apt at the same time: wait for their lock.
apt=(env DEBIAN_FRONTEND=noninteractive apt-get -q -o DPkg::Lock::Timeout=600)
if "${as_root[@]}" "${apt[@]}" update -qq &&
   "${as_root[@]}" "${apt[@]}" install -y -qq "${missing[@]}"; then
  exit 0
fi
say "could not install: ${missing[*]}"
# Root that cannot install is a broken machine, which CI must see; a user
# whose sudo refused goes on with what is there.
[ "$(id -u)" -eq 0 ] && exit 1
say "tests that need these are skipped"
exit 0
