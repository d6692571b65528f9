#!/usr/bin/env bash
# Installs the Debian packages Murmelo needs, then configures and builds it.
#   scripts/setup.sh [--build-dir DIR] [--sanitize] [--release] [--programs] [--no-bench] [--fuzz]
#                    [--with PACKAGE]... [--debian-flags]
#   --programs      build only the two programs, murmelo and murmelo-cache (no tests, no
#                   benchmarks), and install only the packages they need
#   --with PACKAGE  install this Debian package as well (repeatable)
#   --debian-flags  compile and link with Debian's hardening flags (dpkg-buildflags), as the
#                   Debian packages are built
# Only Debian packages are installed, with apt-get; a user who is not root is asked for sudo
# only when a package is missing.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
build_dir="$top/build"
build_type=RelWithDebInfo
programs_only=0
tests=ON
bench=ON
cmake_args=()
extra_packages=()
debian_flags=0

while [ $# -gt 0 ]; do
    case "$1" in
    --build-dir) build_dir=$2; shift ;;
    --sanitize) cmake_args+=(-DMURMELO_SANITIZE=ON); build_type=Debug ;;
    --release) build_type=Release ;;
    --programs) programs_only=1; tests=OFF; bench=OFF ;;
    --no-bench) bench=OFF ;;
    --fuzz) cmake_args+=(-DMURMELO_BUILD_FUZZ=ON) ;;
    --with) extra_packages+=("$2"); shift ;;
    --debian-flags) debian_flags=1; extra_packages+=(dpkg-dev) ;;
    *) echo "setup.sh: unknown option $1" >&2; exit 2 ;;
    esac
    shift
done

# What the client and the cache need to build and run.
packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools libgl-dev fonts-dejavu-core
    libboost-dev
)
if [ "$programs_only" = 0 ]; then
    packages+=(
        libbenchmark-dev                     # benchmarks
        clang libclang-rt-14-dev             # fuzzing
        clang-format                         # the code's layout, checked by the test command
        xvfb xauth imagemagick xdotool       # windows under a virtual display
        wrk nginx-light                      # the cache load test
        dpkg-dev file help2man               # the Debian packages and the cache's man page
        desktop-file-utils appstream lintian systemd iproute2   # checks of what the packages ship
    )
fi
packages+=("${extra_packages[@]}")

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        if ! command -v sudo >/dev/null; then
            echo "setup.sh: these Debian packages are missing: ${missing[*]}" >&2
            echo "setup.sh: install them as root (apt-get install ${missing[*]}), or install sudo." >&2
            exit 1
        fi
        sudo=(sudo)
        echo "setup.sh: installing ${missing[*]} (sudo asks for your password)"
    else
        echo "setup.sh: installing ${missing[*]}"
    fi
    "${sudo[@]}" apt-get update -qq
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

if [ -e "$build_dir" ] && [ ! -w "$build_dir" ]; then
    echo "setup.sh: $build_dir is not writable by $(id -un) (made by root earlier?);" \
         "remove it or give it to this user: sudo chown -R $(id -un) $build_dir" >&2
    exit 1
fi

if [ "$debian_flags" = 1 ]; then
    flags() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"; }
    cmake_args+=(-DCMAKE_CXX_FLAGS="$(flags CPPFLAGS) $(flags CXXFLAGS)"
                 -DCMAKE_EXE_LINKER_FLAGS="$(flags LDFLAGS)")
fi

cmake -S "$top" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE="$build_type" \
    -DMURMELO_BUILD_TESTS="$tests" -DMURMELO_BUILD_BENCH="$bench" "${cmake_args[@]}" >/dev/null
if [ "$programs_only" = 1 ]; then
    cmake --build "$build_dir" -j"$(nproc)" --target murmelo murmelo-cache
else
    cmake --build "$build_dir" -j"$(nproc)"
fi
