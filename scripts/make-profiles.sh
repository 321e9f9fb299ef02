#!/usr/bin/env bash
# Makes the built-in colour profiles of Resources/Profiles with Little CMS:
#   sRGB.icc         the sRGB profile (described "sRGB")
#   GenericGray.icc  grey of gamma 2.2 on the D50 white point
#   adobeRGB.icc     RGB of the published Adobe RGB (1998) primaries, D65, gamma 563/256
# The generic CMYK profile is not shipped: it is found at run time (see ColorSync.h).
# Run once when a profile has to change; the files are committed.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$root/Resources/Profiles"
mkdir -p "$out"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
cat >"$tmp/make.c" <<'C'
#include <lcms2.h>
#include <stdio.h>
static void describe(cmsHPROFILE h, const char* d, const char* c) {
  cmsMLU* m = cmsMLUalloc(NULL, 1); cmsMLUsetASCII(m, "en", "US", d);
  cmsWriteTag(h, cmsSigProfileDescriptionTag, m); cmsMLUfree(m);
  m = cmsMLUalloc(NULL, 1); cmsMLUsetASCII(m, "en", "US", c);
  cmsWriteTag(h, cmsSigCopyrightTag, m); cmsMLUfree(m);
}
int main(int argc, char** argv) {
  char path[4096];
  const char* c = "No copyright, use freely";
  cmsHPROFILE s = cmsCreate_sRGBProfile(); describe(s, "sRGB", c);
  snprintf(path, sizeof path, "%s/sRGB.icc", argv[1]);
  if (!cmsSaveProfileToFile(s, path)) return 1;
  cmsToneCurve* g22 = cmsBuildGamma(NULL, 2.2);
  cmsHPROFILE g = cmsCreateGrayProfile(cmsD50_xyY(), g22); describe(g, "Generic Gray Gamma 2.2 Profile", c);
  snprintf(path, sizeof path, "%s/GenericGray.icc", argv[1]);
  if (!cmsSaveProfileToFile(g, path)) return 1;
  cmsCIExyY d65; cmsWhitePointFromTemp(&d65, 6504);
  cmsCIExyYTRIPLE prim = {{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}};
  cmsToneCurve* a = cmsBuildGamma(NULL, 563.0 / 256.0);
  cmsToneCurve* t[3] = {a, a, a};
  cmsHPROFILE r = cmsCreateRGBProfile(&d65, &prim, t); describe(r, "Compatible with Adobe RGB (1998)", c);
  snprintf(path, sizeof path, "%s/adobeRGB.icc", argv[1]);
  if (!cmsSaveProfileToFile(r, path)) return 1;
  (void)argc;
  return 0;
}
C
cc "$tmp/make.c" -o "$tmp/make" $(pkg-config --cflags --libs lcms2)
"$tmp/make" "$out"
