#!/usr/bin/env bash
# Installs what is missing, checks the C++ formatting and the engine's include
# direction, builds, and runs every test: the ctest suites (the display ones
# under Xvfb), then the runtime and engine suites again under
# ThreadSanitizer, then the front end's unit tests and the browser tests.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/bootstrap.sh

# The C++ formatting and the engine's include direction, before any build.
bash scripts/check_format.sh
python3 scripts/check_includes.py src

jobs=$(nproc)

cmake --preset default
cmake --build --preset default -j "$jobs"
ctest --preset default -j "$jobs"

# The concurrent code once more, under ThreadSanitizer (the tsan preset builds
# and builds only the suites marked TSAN).
cmake --preset tsan
cmake --build --preset tsan -j "$jobs"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/tsan.supp" ctest --preset tsan -j "$jobs"

( cd frontend && npm test --silent )

# Debian's chromium against `keldmark --serve`.
node --test --test-timeout=120000 tests/e2e/
