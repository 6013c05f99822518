#!/usr/bin/env bash
# Builds everything and runs every test: web unit tests under several time zones, the native
# tests, the same native tests under AddressSanitizer + UndefinedBehaviorSanitizer, and the
# end-to-end suite against the installed application.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

scripts/deps.sh

step() { printf '\n==== %s ====\n' "$*"; }

# A failing step ends the run: the background clang-tidy goes with it, and the e2e prefix too.
tidy_pid=""
prefix=""
cleanup() {
  if [ -n "$tidy_pid" ]; then pkill -P "$tidy_pid" 2>/dev/null || true; kill "$tidy_pid" 2>/dev/null || true; fi
  if [ -n "$prefix" ]; then rm -rf "$prefix"; fi
}
trap cleanup EXIT

step "native: formatting"
git ls-files '*.cpp' '*.h' '*.c' | xargs clang-format --dry-run --Werror

step "web: import boundaries"
(cd web && npm run --silent check:imports)

step "web: type check"
(cd web && npx tsc --noEmit -p . && npx tsc --noEmit -p tsconfig.bench.json)
# The UI benchmark's scripts are plain node modules: at least they must parse. (The native
# benchmarks are targets of the native build below.)
for script in bench/ui/*.mjs; do node --check "$script"; done

for tz in Asia/Shanghai America/New_York Europe/Berlin; do
  step "web: unit tests (TZ=$tz)"
  (cd web && TZ=$tz npx vitest run --reporter=dot)
done

jobs=$(nproc)

step "native: build"
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMIRELO_BUILD_WEB=ON >/dev/null
cmake --build build/test -j "$jobs"

step "native: clang-tidy (the committed .clang-tidy), in the background"
# Our own sources only (not the generated files under build/). It reads the build's compile
# commands and runs beside the tests at the lowest priority, so it adds little to the wall time;
# its verdict is taken at the end, and any finding fails the run (WarningsAsErrors).
tidy_log=$root/build/test/clang-tidy.log
nice -n 19 run-clang-tidy -p build/test -j "$jobs" -quiet "^$root/(src|bridge|platform|tests|tools|bench)/" >"$tidy_log" 2>&1 &
tidy_pid=$!
tidy_verdict() {
  local pid=$tidy_pid
  tidy_pid=""
  if wait "$pid"; then
    echo "clang-tidy: no findings"
  else
    grep -E '(warning|error): ' "$tidy_log" | sort -u
    echo "clang-tidy found the problems above (full output: $tidy_log)" >&2
    return 1
  fi
}

step "native: tests"
xvfb-run -a dbus-run-session -- ctest --test-dir build/test --output-on-failure -j "$jobs"

step "native: tests with AddressSanitizer + UndefinedBehaviorSanitizer"
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMIRELO_SANITIZE=ON -DMIRELO_BUILD_WEB=OFF \
  -DMIRELO_BUILD_BENCH=OFF >/dev/null
cmake --build build/asan -j "$jobs"
ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" \
  LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0" \
  UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
  xvfb-run -a dbus-run-session -- ctest --test-dir build/asan --output-on-failure -j "$jobs"

step "end-to-end: installed application"
prefix=$(mktemp -d /tmp/mirelo-e2e-prefix.XXXXXX)
cmake -S . -B build/e2e -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMIRELO_TEST_HOOKS=ON -DMIRELO_BUILD_WEB=OFF \
  -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_TESTING=OFF >/dev/null
cmake --build build/e2e -j "$jobs"
cmake --install build/e2e >/dev/null
tests/e2e/run.sh "$prefix"

step "native: clang-tidy verdict"
tidy_verdict
