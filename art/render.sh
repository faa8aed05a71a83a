#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Renders the artwork into the images the program ships (needs rsvg-convert, librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")"
out=../src/resources
for size in 16 32 48; do
  rsvg-convert -w "$size" -h "$size" morvent-icon.svg -o "$out/morvent-$size.png"
done
rsvg-convert -w 200 -h 200 morvent-about.svg -o "$out/about.png"
