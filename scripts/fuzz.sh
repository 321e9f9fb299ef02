#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs one of them for a while.
#   scripts/fuzz.sh                  builds all targets and lists them
#   scripts/fuzz.sh <target> [args]  builds that target alone and runs it, e.g. scripts/fuzz.sh fuzz_text_readers -max_total_time=60
# A run starts from the target's seeds (small files made once by independent tools into
# build/fuzz/seeds, see fuzz/make-seeds.sh, and the files of testdata/fuzz/<name> that the
# regression driver runs in the tests) and its format's dictionary (fuzz/dict), grows
# its corpus in build/fuzz/corpus/<target> and writes crashing inputs to
# build/fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --fuzz
cmake --preset fuzz >/dev/null
# Only the fuzz targets and the libraries they link are built: the preset's other
# libraries, the program and its interface take longer than the targets and are not run.
targets=()
for source in fuzz/fuzz_*.cpp; do
  targets+=("$(basename "$source" .cpp)")
done
if [[ $# -eq 0 ]]; then
  cmake --build --preset fuzz --target "${targets[@]}"
  printf '%s\n' "${targets[@]}"
  exit 0
fi
target="$1"; shift
if [[ ! -f "fuzz/$target.cpp" ]]; then
  echo "fuzz.sh: no fuzz target $target; these are: ${targets[*]}" >&2
  exit 2
fi
cmake --build --preset fuzz --target "$target"
case "$target" in
  fuzz_gif | fuzz_gif_frames) dict=gif ;;
  fuzz_png | fuzz_png_xmp) dict=png ;;
  fuzz_jpeg_read | fuzz_jpeg_decode | fuzz_jpeg_header | fuzz_jpeg_segments | fuzz_exif_files) dict=jpeg ;;
  fuzz_tiff_read | fuzz_tiff_directory | fuzz_tiff_page_append | fuzz_8bim) dict=tiff ;;
  fuzz_exif | fuzz_exif_text) dict=exif ;;
  fuzz_pdf_pictures | fuzz_pdf_engine) dict=pdf ;;
  fuzz_pict) dict=pict ;;
  fuzz_bmp) dict=bmp ;;
  fuzz_pnm) dict=pnm ;;
  fuzz_webp_chunks | fuzz_ico) dict=riff ;;
  fuzz_jp2_boxes) dict=jp2 ;;
  fuzz_iff) dict=iff ;;
  fuzz_psd | fuzz_abr_pat | fuzz_psd_resource_fork) dict=psd ;;
  fuzz_dicom) dict=dicom ;;
  fuzz_hpgl) dict=hpgl ;;
  fuzz_fits) dict=fits ;;
  fuzz_track_files | fuzz_place_table) dict=gps ;;
  fuzz_sixel) dict=sixel ;;
  fuzz_scientific) dict=pds ;;
  *) dict="" ;;
esac
seeds=build/fuzz/seeds
[[ -d "$seeds" ]] || bash fuzz/make-seeds.sh "$seeds"
corpus="build/fuzz/corpus/$target"
mkdir -p "$corpus" build/fuzz/artifacts
options=(-artifact_prefix="build/fuzz/artifacts/$target-")
[[ -n "$dict" ]] && options+=(-dict="fuzz/dict/$dict.dict")
folders=("$corpus")
[[ -d "$seeds/$target" ]] && folders+=("$seeds/$target")
# The regression driver's files (saved findings and small seeds, testdata/fuzz/<name>).
[[ -d "testdata/fuzz/${target#fuzz_}" ]] && folders+=("testdata/fuzz/${target#fuzz_}")
exec "build/fuzz/fuzz/$target" "${options[@]}" "$@" "${folders[@]}"
