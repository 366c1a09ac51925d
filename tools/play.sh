#!/usr/bin/env bash
# Starts the game from a release build folder.
set -euo pipefail
build=${1:-build/release}
exec "$build/apps/korvane" "${@:2}"
