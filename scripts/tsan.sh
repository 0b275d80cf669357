#!/usr/bin/env bash
# Builds the tests that run the threaded paths (loading and writing data
# files, the exports, the replay's decoder and writer, the commands that drive
# them) with ThreadSanitizer, and runs them with CTest. Any report fails the run.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${VANTREL_TSAN_BUILD_DIR:-"$root/build-tsan"}
tests=(test_common test_dataset test_session test_export test_acquisition test_cli)

"$root/scripts/setup.sh"
cmake -S "$root" -B "$build" -G Ninja -DVANTREL_WERROR=ON -DVANTREL_BUILD_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" \
  -DCMAKE_CXX_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" >/dev/null

# A report stops the program with a failing exit; vantrel-cli, run by test_cli, is built the same way.
export TSAN_OPTIONS=halt_on_error=1:abort_on_error=1:second_deadlock_stack=1
cmake --build "$build" --target "${tests[@]}"
pattern=$(IFS='|'; echo "${tests[*]}")
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" -R "^($pattern)\."
