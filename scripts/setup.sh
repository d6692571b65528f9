#!/usr/bin/env bash
# Installs the Debian packages Murmelo needs, then configures and builds it.
#   scripts/setup.sh [--build-dir DIR] [--sanitize] [--release] [--no-bench] [--fuzz]
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
build_dir="$top/build"
build_type=RelWithDebInfo
cmake_args=()

while [ $# -gt 0 ]; do
    case "$1" in
    --build-dir) build_dir=$2; shift ;;
    --sanitize) cmake_args+=(-DMURMELO_SANITIZE=ON); build_type=Debug ;;
    --release) build_type=Release ;;
    --no-bench) cmake_args+=(-DMURMELO_BUILD_BENCH=OFF) ;;
    --fuzz) cmake_args+=(-DMURMELO_BUILD_FUZZ=ON) ;;
    *) echo "setup.sh: unknown option $1" >&2; exit 2 ;;
    esac
    shift
done

packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools libgl-dev fonts-dejavu-core
    libboost-dev libbenchmark-dev
    clang libclang-rt-14-dev
    xvfb xauth imagemagick
    wrk nginx-light
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    echo "setup.sh: installing ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

cmake -S "$top" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE="$build_type" "${cmake_args[@]}" >/dev/null
cmake --build "$build_dir" -j"$(nproc)"
