#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs one of them for a while.
#   scripts/fuzz.sh                  builds all targets and lists them
#   scripts/fuzz.sh <target> [args]  builds that target alone and runs it, e.g. scripts/fuzz.sh fuzz_text_readers -max_total_time=60
# A run starts from the target's seeds (small files made once by independent tools into
# build/fuzz/seeds, with deep and large ones, see fuzz/make-seeds.sh, and the files of
# testdata/fuzz/<name> that the regression driver runs in the tests), its format's
# dictionary (fuzz/dict) and an input length that fits its format (-max_len), grows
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
# Inputs as large as the format's own files need to grow: without -max_len libFuzzer
# keeps every input under its largest seed (or 4,096 bytes), so no deep or large file is
# ever tried. A -max_len given on the command line comes later and wins.
case "$target" in
  # Packets and documents that nest: the deep-XMP packet of a browser file is 1.4 MB.
  fuzz_xmp_iptc | fuzz_png_xmp | fuzz_adjustment_packets | fuzz_browser_metadata_input | fuzz_metadata_files | \
    fuzz_exiftool_xml | fuzz_property_list_depth | fuzz_preferences | fuzz_restorable_state | fuzz_multiscale_plist | \
    fuzz_track_files | fuzz_place_table) max_len=2097152 ;;
  # Whole files of the readers and containers: pictures of a few hundred KB, documents.
  fuzz_open_road | fuzz_package | fuzz_pdf_engine | fuzz_pdf_pictures | fuzz_tiff_read | fuzz_tiff_directory | \
    fuzz_tiff_page_append | fuzz_psd | fuzz_psd_resource_fork | fuzz_jpeg_read | fuzz_jpeg_decode | fuzz_png | \
    fuzz_gif | fuzz_gif_frames | fuzz_jp2_boxes | fuzz_exr | fuzz_dicom | fuzz_fits | fuzz_scientific | \
    fuzz_thumbnail_store | fuzz_transfer_archive | fuzz_embedded_jpeg | fuzz_mpo_walk) max_len=1048576 ;;
  # Short texts and records.
  fuzz_strings | fuzz_command_line | fuzz_curves_matrices | fuzz_text_object | fuzz_drop_mime_data | \
    fuzz_sidecars_dates | fuzz_script_arguments) max_len=65536 ;;
  # The other single-picture readers and command streams.
  *) max_len=262144 ;;
esac
seeds=build/fuzz/seeds
[[ -d "$seeds" ]] || bash fuzz/make-seeds.sh "$seeds"
corpus="build/fuzz/corpus/$target"
mkdir -p "$corpus" build/fuzz/artifacts
options=(-artifact_prefix="build/fuzz/artifacts/$target-" -max_len="$max_len")
[[ -n "$dict" ]] && options+=(-dict="fuzz/dict/$dict.dict")
folders=("$corpus")
[[ -d "$seeds/$target" ]] && folders+=("$seeds/$target")
# The regression driver's files (saved findings and small seeds, testdata/fuzz/<name>).
[[ -d "testdata/fuzz/${target#fuzz_}" ]] && folders+=("testdata/fuzz/${target#fuzz_}")
exec "build/fuzz/fuzz/$target" "${options[@]}" "$@" "${folders[@]}"
