#!/usr/bin/env bash
# Runs the benchmarks of a Release build folder and prints their figures.
set -euo pipefail
build=${1:-build/release}
echo "== engine frame and settings save"
"$build/bench/bench_engine"
echo "== boot to the main menu"
"$build/bench/bench_boot" 20
echo "== a frame of each location at 1280x720 in software GL, and each mission's peak memory"
xvfb-run -a -s "-screen 0 1280x720x24" env LIBGL_ALWAYS_SOFTWARE=1 SDL_AUDIODRIVER=dummy "$build/bench/bench_render" 200
echo "== idle team server with ten players"
"$build/bench/bench_server" 20 10
echo "== team server with ten crowd players playing two whole matches (real time, several minutes)"
"$build/bench/bench_crowd" 2 10 100
echo "== co-operative server with four crowd players playing the museum's robber side (real time, several minutes)"
"$build/bench/bench_coop"
if [ -x bench/webservice/run.sh ] && [ -x "$build/webservice/korvane-web" ]; then
  echo "== web service"
  bench/webservice/run.sh "$build"
fi
