#!/usr/bin/env bash
# The README's own build, as a new user runs it: scripts/run.sh sets the tree up, builds
# it and runs the program it built with the arguments given, here a conversion of an
# SVG (through the vectorprint helper) named relative to the folder it is run in. The same program then converts a DjVu page (as
# ddjvu decodes it) and says which driver an ECW file needs. Run in the release tree,
# which is the one run.sh builds: its build finds nothing to do there.
# Usage: readme-build_test.sh CHECKOUT
set -euo pipefail
root="$(cd "$1" && pwd)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
# The session bus's activation file and the preferences go to a home of this run.
export XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config"
fail() { echo "FAILED: $*"; exit 1; }

printf '%s' "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='30'><rect width='40' height='30' fill='#ff0000'/>" \
  "<rect x='10' y='5' width='20' height='10' fill='#0000ff'/></svg>" >"$scratch/a.svg"
head -c 300 /dev/zero | tr '\0' 'Z' >"$scratch/a.ecw"
/usr/bin/python3 - "$scratch" <<'PY'
import sys
from PIL import Image
im = Image.new("RGB", (64, 48), (30, 120, 200))
im.paste((250, 250, 0), (0, 0, 24, 16))
im.save(sys.argv[1] + "/page.ppm")
PY
c44 "$scratch/page.ppm" "$scratch/a.djvu"

# Names relative to where the user stands, as the README's example gives them.
(cd "$scratch" && bash "$root/scripts/run.sh" -convert a.svg -to svg.png -format PNG) >"$scratch/run.log" 2>&1 ||
  fail "scripts/run.sh did not build and convert the SVG: $(tail -20 "$scratch/run.log")"
program="$root/build/release/bin/ordalith"
[[ -x "$program" ]] || fail "scripts/run.sh left no build/release/bin/ordalith"

status=0
"$program" -convert "$scratch/a.djvu" -to "$scratch/djvu.png" -format PNG >"$scratch/djvu.log" 2>&1 || status=$?
[[ $status -eq 0 ]] || fail "the DjVu page did not convert (status $status): $(cat "$scratch/djvu.log")"
ddjvu -format=ppm "$scratch/a.djvu" "$scratch/djvu.ref.ppm"

status=0
"$program" -convert "$scratch/a.ecw" -to "$scratch/ecw.png" -format PNG >"$scratch/ecw.log" 2>&1 || status=$?
[[ $status -eq 1 ]] || fail "the ECW file ended with status $status, not 1: $(cat "$scratch/ecw.log")"
grep -q "reading it needs GDAL's ECW driver, which is not installed" "$scratch/ecw.log" ||
  fail "the ECW file's message does not name the driver: $(cat "$scratch/ecw.log")"
[[ ! -e "$scratch/ecw.png" ]] || fail "the ECW file wrote a picture"

# The SVG at its CSS pixel size with its colours; the DjVu page as ddjvu decodes it.
/usr/bin/python3 - "$scratch" <<'PY' || fail "the pictures differ from their sources"
import sys
from PIL import Image, ImageChops
d = sys.argv[1]
# 40 x 30 CSS pixels (96 an inch) open as 40 x 30, the size rsvg-convert gives.
svg = Image.open(d + "/svg.png").convert("RGB")
assert svg.size == (40, 30), "the SVG came out %s, not 40 x 30" % (svg.size,)
red, blue = svg.getpixel((3, 3)), svg.getpixel((svg.width // 2, svg.height // 3))
assert red == (255, 0, 0) and blue == (0, 0, 255), "the SVG's colours are %s and %s" % (red, blue)
djvu, ref = Image.open(d + "/djvu.png").convert("RGB"), Image.open(d + "/djvu.ref.ppm").convert("RGB")
assert djvu.size == ref.size, "the DjVu page came out %s, ddjvu's %s" % (djvu.size, ref.size)
largest = max(high for _, high in ImageChops.difference(djvu, ref).getextrema())
assert largest <= 2, "the DjVu page is up to %d levels from ddjvu's" % largest
PY
echo "scripts/run.sh built the program; the SVG, the DjVu page and the ECW file's message as expected"
