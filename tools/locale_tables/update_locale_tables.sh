#!/usr/bin/env bash
# Refreshes kov_system_setting/ from the system's tzdata and ICU:
#   1. copies iso3166.tab and zone1970.tab from the tzdata package (/usr/share/zoneinfo);
#   2. builds generate_locale_tables.cpp (needs libicu-dev and nlohmann-json3-dev) in a temporary
#      folder and runs it, which rewrites the seven JSON tables next to the two copies.
# Usage: tools/locale_tables/update_locale_tables.sh [zoneinfo folder]
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
zoneinfo="${1:-/usr/share/zoneinfo}"
out="$root/kov_system_setting"

for f in iso3166.tab zone1970.tab zone.tab; do
  [ -f "$zoneinfo/$f" ] || { echo "missing $zoneinfo/$f (install tzdata)" >&2; exit 1; }
done

mkdir -p "$out"
cp "$zoneinfo/iso3166.tab" "$zoneinfo/zone1970.tab" "$out/"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
c++ -std=c++17 -O1 -Wall -Wextra "$here/generate_locale_tables.cpp" -o "$work/generate_locale_tables" \
  $(pkg-config --cflags --libs icu-i18n icu-uc)
"$work/generate_locale_tables" "$out" "$zoneinfo/zone.tab"
