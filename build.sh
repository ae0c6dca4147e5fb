#!/usr/bin/env bash
# Installs what is missing, then builds the program and starts it ("run"),
# builds everything and runs every test ("test"), or builds with AddressSanitizer and
# UndefinedBehaviorSanitizer in build-asan/ and runs every test there
# ("test-sanitizers"). Works on a fresh Debian 12 machine as root or with sudo.
set -euo pipefail
cd "$(dirname "$0")"

mode="${1:-}"
if [[ "$mode" != run && "$mode" != test && "$mode" != test-sanitizers ]]; then
    echo "usage: $0 run|test|test-sanitizers" >&2
    exit 2
fi

packages=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-serialport-dev libgl-dev libxcb1-dev
          libcurl4-openssl-dev libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev
          python3 python3-pyftpdlib xvfb xauth xdotool xclip openbox x11-apps clang libclang-rt-14-dev)
missing=()
for p in "${packages[@]}"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if ((${#missing[@]})); then
    sudo=""
    [[ $(id -u) -ne 0 ]] && sudo=sudo
    $sudo apt-get update -q
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

if [[ "$mode" == test-sanitizers ]]; then
    cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DV7_SANITIZE=ON >/dev/null
    cmake --build build-asan
    cd build-asan
    # Leaks are not failures: Qt and the font libraries keep their caches
    # to the end of the process.
    export ASAN_OPTIONS="detect_leaks=0:detect_stack_use_after_return=1"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    exec ctest --output-on-failure -j"$(nproc)" --timeout 900
fi

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
if [[ "$mode" == run ]]; then
    # The program and the files it carries; the tests and benchmarks wait
    # for "test".
    cmake --build build --target v7utility
    exec build/bin/v7utility
fi
cmake --build build
cd build
exec ctest --output-on-failure -j"$(nproc)" --timeout 600
