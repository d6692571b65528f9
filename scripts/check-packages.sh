#!/usr/bin/env bash
# Builds the two Debian packages, murmelo and murmelo-cache, from a Release build of the two
# programs alone (build-pkg), unpacks them into a scratch folder and checks what they ship: the
# file list and modes, the control fields, the desktop entry, the AppStream metainfo, the systemd
# unit, the packaged cache started the way the unit starts it, and lintian (no errors).
#   scripts/check-packages.sh [BUILD_DIR]      (default build-pkg)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:-$top/build-pkg}

"$top/scripts/setup.sh" --build-dir "$build_dir" --release --programs --debian-flags \
    --with dpkg-dev --with file --with help2man --with desktop-file-utils --with appstream \
    --with lintian --with systemd --with iproute2
# The programs are built; the packages also carry the compressed man pages and changelog.
cmake --build "$build_dir" --target murmelo_packaging_files >/dev/null

version=$(sed -n 's/^project(Murmelo VERSION \([0-9.]*\).*/\1/p' "$top/CMakeLists.txt")
arch=$(dpkg --print-architecture)
rm -f "$build_dir"/*.deb
(cd "$build_dir" && cpack -G DEB >/dev/null)
client_deb="$build_dir/murmelo_${version}_$arch.deb"
cache_deb="$build_dir/murmelo-cache_${version}_$arch.deb"

failures=0
check() { # description, command...
    local what=$1; shift
    if "$@" >"$scratch/out" 2>&1; then
        echo "packages: ok   $what"
    else
        echo "packages: FAIL $what"; sed 's/^/    /' "$scratch/out"
        failures=$((failures + 1))
    fi
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/murmelo" "$scratch/murmelo-cache"

files_are() { # deb, expected "mode path" lines
    [ -f "$1" ] || { echo "no package $1"; return 1; }
    diff -u <(printf '%s\n' "${@:2}" | sort) \
        <(dpkg-deb -c "$1" | awk '$1 !~ /^d/ { print $1, $2, $6 }' | sed 's| \./| /|' | sort)
}
fields_are() { # deb, then Field=expected-pattern pairs (bash glob)
    local deb=$1 pair field value; shift
    for pair in "$@"; do
        field=${pair%%=*}
        value=$(dpkg-deb -f "$deb" "$field")
        # shellcheck disable=SC2053
        [[ $value == ${pair#*=} ]] || { echo "$field: '$value' is not '${pair#*=}'"; return 1; }
    done
}

f=-rw-r--r--
x=-rwxr-xr-x
icons=()
for size in 16 22 24 32 48 64 128 256; do
    icons+=("$f root/root /usr/share/icons/hicolor/${size}x$size/apps/murmelo.png")
done
check "murmelo ships its files" files_are "$client_deb" \
    "$x root/root /usr/bin/murmelo" \
    "$f root/root /usr/share/applications/murmelo.desktop" \
    "$f root/root /usr/share/doc/murmelo/changelog.gz" \
    "$f root/root /usr/share/doc/murmelo/copyright" \
    "${icons[@]}" \
    "$f root/root /usr/share/icons/hicolor/scalable/apps/murmelo.svg" \
    "$f root/root /usr/share/man/man1/murmelo.1.gz" \
    "$f root/root /usr/share/metainfo/org.example.murmelo.metainfo.xml"
check "murmelo-cache ships its files" files_are "$cache_deb" \
    "$f root/root /etc/default/murmelo-cache" \
    "$f root/root /lib/systemd/system/murmelo-cache.service" \
    "$x root/root /usr/bin/murmelo-cache" \
    "$f root/root /usr/share/doc/murmelo-cache/changelog.gz" \
    "$f root/root /usr/share/doc/murmelo-cache/copyright" \
    "$f root/root /usr/share/man/man1/murmelo-cache.1.gz"

check "murmelo's control fields" fields_are "$client_deb" Package=murmelo "Version=$version" \
    'Maintainer=?*<?*@?*>' 'Depends=*libc6*' 'Depends=*libqt6widgets6*' \
    'Depends=*qt6-qpa-plugins*' 'Description=?*' Section=net
check "murmelo-cache's control fields" fields_are "$cache_deb" Package=murmelo-cache \
    "Version=$version" 'Maintainer=?*<?*@?*>' 'Depends=*libc6*libstdc++6*' 'Description=?*'
check "murmelo-cache marks its options file as a conffile" \
    bash -c 'dpkg-deb --ctrl-tarfile "$1" | tar -xOf - ./conffiles | grep -qx /etc/default/murmelo-cache' \
    _ "$cache_deb"

dpkg-deb -x "$client_deb" "$scratch/murmelo"
dpkg-deb -x "$cache_deb" "$scratch/murmelo-cache"
c=$scratch/murmelo
s=$scratch/murmelo-cache

check "desktop entry passes desktop-file-validate" \
    desktop-file-validate "$c/usr/share/applications/murmelo.desktop"
check "desktop entry names the packaged program and icon, in the Chat category" bash -c '
    grep -qx "Exec=murmelo" "$1" && grep -qx "Icon=murmelo" "$1" && grep -qx "Terminal=false" "$1" &&
    grep -q "^Categories=Network;Chat;" "$1"' _ "$c/usr/share/applications/murmelo.desktop"
check "metainfo passes appstreamcli validate --no-net" \
    appstreamcli validate --no-net "$c/usr/share/metainfo/org.example.murmelo.metainfo.xml"
screenshot=$(sed -n 's|.*<image>.*/\(screenshots/[^<]*\)</image>.*|\1|p' \
    "$c/usr/share/metainfo/org.example.murmelo.metainfo.xml")
check "the metainfo's screenshot is in the repository ($screenshot)" \
    test -s "$top/packaging/$screenshot"

# systemd-analyze verify wants the unit's program where the unit says: a copy of the unit points
# at the unpacked one. It answers 0 even for a directive it ignores, so any word from it fails.
verify_unit() {
    sed "s|^ExecStart=/usr/bin/|ExecStart=$s/usr/bin/|" "$s/lib/systemd/system/murmelo-cache.service" \
        >"$scratch/murmelo-cache.service"
    systemd-analyze verify --man=no "$scratch/murmelo-cache.service" 2>&1 | tee "$scratch/verify"
    [ "${PIPESTATUS[0]}" = 0 ] && [ ! -s "$scratch/verify" ]
}
check "murmelo-cache.service passes systemd-analyze verify, without a word" verify_unit

# The packaged server, started as the unit starts it: its options from the packaged
# /etc/default file, a user that is not root holding only CAP_NET_BIND_SERVICE, in a network
# namespace of its own, where it must take port 80 and answer a log-in.
serve_as_unit() {
    local opts exec_start
    # shellcheck disable=SC1091
    opts=$(. "$s/etc/default/murmelo-cache"; echo "$MURMELO_CACHE_OPTS")
    exec_start=$(sed -n 's/^ExecStart=//p' "$s/lib/systemd/system/murmelo-cache.service")
    [ "$exec_start" = '/usr/bin/murmelo-cache $MURMELO_CACHE_OPTS' ] ||
        { echo "unexpected ExecStart=$exec_start"; return 1; }
    # shellcheck disable=SC2086
    unshare --net bash -c '
        ip link set lo up
        setpriv --reuid=nobody --regid=nogroup --clear-groups --inh-caps=-all,+net_bind_service \
            --ambient-caps=-all,+net_bind_service "$1"/usr/bin/murmelo-cache $2 >"$3/serve.out" &
        pid=$!
        for _ in $(seq 50); do grep -q "^listening on" "$3/serve.out" && break; sleep 0.1; done
        cat "$3/serve.out"
        body="ip=127.0.0.1&mode=L"
        answer=$(timeout 5 bash -c "exec 3<>/dev/tcp/127.0.0.1/80 &&
            printf \"POST /brivet/brivet.php HTTP/1.1\r\nHost: localhost\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: ${#body}\r\nConnection: close\r\n\r\n$body\" >&3 &&
            cat <&3")
        kill $pid
        echo "$answer"
        grep -qx "listening on 0.0.0.0:80" "$3/serve.out" && [[ $answer == *"*|127.0.0.1|L|*"* ]]
    ' _ "$s" "$opts" "$scratch"
}
check "packaged murmelo-cache serves port 80 as the unit runs it (no root, CAP_NET_BIND_SERVICE)" \
    serve_as_unit

# lintian: no errors. Warnings are listed, not fatal.
if lintian --fail-on error --no-tag-display-limit "$client_deb" "$cache_deb" >"$scratch/lintian" 2>&1; then
    echo "packages: ok   lintian shows no errors"
else
    echo "packages: FAIL lintian shows errors"
    failures=$((failures + 1))
fi
grep -E '^[EWI]: ' "$scratch/lintian" | sed 's/^/    /' || true

if [ "$failures" -gt 0 ]; then
    echo "packages: $failures check(s) failed"
    exit 1
fi
echo "packages: $(basename "$client_deb") and $(basename "$cache_deb") pass every check"
