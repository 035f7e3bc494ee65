#!/usr/bin/env bash
# Shoots the guide's figures into data/guide/ (scripts/guide_figures.mjs):
# builds the default preset's client and the game world double first.
# Arguments: figure names to shoot again alone (all without any).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --build --preset default -j 3 --target keldmark game-world
exec node scripts/guide_figures.mjs "$@"
