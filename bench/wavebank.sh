# Sourced by the wavebank benchmarks: the program in the build folder $1
# (default: build), built first where it is missing, as $bin.
build=${1:-build}
if [ ! -x "$build/wavebank/wavebank" ]; then
  cmake -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null && cmake --build "$build" -j2 --target wavebank >/dev/null
fi
bin=$(readlink -f "$build/wavebank/wavebank")
