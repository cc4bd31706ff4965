#!/usr/bin/env bash
# Configures and builds Harbrill into build/ (Release with debug information); HARBRILL_WERROR=ON makes
# every compiler warning an error, as the tests' build does.
set -euo pipefail
cd "$(dirname "$0")/.."
# ccache, where installed, lets a second work tree or a rebuild reuse what was compiled before.
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHARBRILL_WERROR="${HARBRILL_WERROR:-OFF}" "${launcher[@]}" >/dev/null
cmake --build build --parallel "$(nproc)"
