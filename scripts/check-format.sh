#!/usr/bin/env bash
# Fails when a C++ file of the repository differs from what clang-format makes of it with the
# committed .clang-format; names each such file. `scripts/check-format.sh --fix` formats them.
# Files git does not track yet, and does not ignore, count too, so a new file is checked before
# its first commit.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

mapfile -t files < <(git ls-files --cached --others --exclude-standard '*.cpp' '*.h')
if [ "${1:-}" = "--fix" ]; then
    clang-format -i "${files[@]}"
    exit 0
fi

bad=()
for f in "${files[@]}"; do
    clang-format --dry-run --Werror "$f" >/dev/null 2>&1 || bad+=("$f")
done
if [ ${#bad[@]} -gt 0 ]; then
    echo "check-format: these files differ from .clang-format (run scripts/check-format.sh --fix):"
    printf '  %s\n' "${bad[@]}"
    exit 1
fi
echo "check-format: ${#files[@]} files match .clang-format"
