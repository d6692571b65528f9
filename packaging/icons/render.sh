#!/usr/bin/env bash
# Renders the PNG icons from murmelo.svg (package librsvg2-bin). The SVG is the same drawing as
# the window icon that the program paints itself; run this after changing either.
set -euo pipefail
cd "$(dirname "$0")"
for size in 16 22 24 32 48 64 128 256; do
    rsvg-convert -w "$size" -h "$size" murmelo.svg -o "murmelo-$size.png"
done
