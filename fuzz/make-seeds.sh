#!/usr/bin/env bash
# Writes small seed inputs for the fuzz targets into <folder>/<target>/, made by tools
# that share no code with the readers: ImageMagick, Pillow, libjpeg's cjpeg, libtiff's
# tools, netpbm, ExifTool and img2pdf, each a few KB at most, and the deep and large
# seeds at the end, written byte by byte from the formats' layouts.
#   fuzz/make-seeds.sh <folder>
set -euo pipefail
out="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
py=/usr/bin/python3
seed() { mkdir -p "$out/$1"; cp "$2" "$out/$1/$(basename "$2")"; }
# A byte (as two hex digits) and more bytes, then a file: the targets whose first bytes
# choose a road.
prefixed() {  # target name hexprefix file
  mkdir -p "$out/$1"
  { printf "$(printf '%s' "$3" | sed 's/\(..\)/\\x\1/g')"; cat "$4"; } >"$out/$1/$2"
}

# The legacy raster readers: small files of each layout behind the byte that picks the
# reader (its place in the target's table).
$py - "$out/legacy_raster" <<'PY'
import os, struct, sys
d = sys.argv[1]
os.makedirs(d, exist_ok=True)
def put(name, index, body):
    open(os.path.join(d, name), 'wb').write(bytes([index]) + bytes(body))
zeig = b"Zeig's mir Colorbild" + struct.pack('>HHB', 17, 2, 8) + bytes(3) + bytes(range(256)) * 3 + bytes(64)
put('zeig_17x2', 0, zeig)
shp = bytearray(3 * 577); shp[0:3] = b'\x0b\x34\x58'; shp[4] = 0x80
put('shp_three', 12, shp)
rows = [bytes([2, 0xF0, 0x0F, 0, 2, 0xAA]), bytes([0, 4, 0xFF]), b'']
msp = bytearray(b'LinS' + struct.pack('<HH', 32, 3) + bytes(24))
msp += b''.join(struct.pack('<H', len(r)) for r in rows) + b''.join(rows)
put('msp_lins', 13, msp)
put('pix_24', 14, struct.pack('>HHHHH', 3, 2, 0, 0, 24) + bytes([3, 1, 2, 3, 2, 4, 5, 6, 1, 7, 8, 9]))
pc = struct.pack('<HHHHHBBBHH', 0x1234, 13, 2, 0, 0, 1, 255, 0, 0, 0) + struct.pack('<HHHB', 1, 10, 4, 0xEE) + bytes([0x80, 0x80, 0xEE, 2, 0xFF])
put('pcpaint_13', 15, pc)
bayo = bytearray(b'BAYO' + bytes(4) + struct.pack('<I', 1) + bytes(32) + struct.pack('<I', 48))
bayo += bytes(16) + struct.pack('<III', 6, 1, 2) + bytes(range(256)) * 3 + bytes(8)
bayo += bytes([0x40, 3, 0b00100001, 0, 0, 0, 0, 0, 0, 0, 0b10100000, 50, 60, 70]) + bytes([0x80, 2, 0x12, 0x40, 9, 8, 7])
put('bayo_modes', 16, bayo)
koala = bytearray(3000); koala[0:2] = b'\x00\x60'
packed = bytes(koala[:2]) + bytes([254, 0x11, 255]) * 39 + bytes([254, 0x22, 3])
put('koala_packed', 19, packed)
dnote = bytearray(64); dnote[0:4] = b'UEDY'; dnote[8:12] = b'HARD'; dnote[22] = 100
dnote[24:32] = struct.pack('<II', 40, 30)
dnote += bytes([0xA1, 5, 5, 0, 0, 0, 0, 0, 0xA3, 30, 20, 0, 0, 0, 0, 0, 0xE0, 1, 1, 0, 0, 0, 0, 0, 0xA5, 9, 9, 0, 0, 0, 0, 0])
put('dnote_lines', 22, dnote)
trs = b''.join(bytes([0xFF, 0x55]) for _ in range(151)) + bytes([23]) + bytes(23)
put('trs80_packed', 24, trs)
cut = struct.pack('<HHH', 5, 2, 0) + struct.pack('<H', 6) + bytes([0x83, 1, 0x02, 2, 20, 0]) + struct.pack('<H', 3) + bytes([0x85, 3, 0])
put('halo_cut', 25, cut)
put('qdv_2x1', 26, bytes([0, 2, 0, 1, 1, 9, 8, 7, 200, 100, 50, 1, 0]))
vff = bytearray(b' ' * 300); vff[0:28] = b'ncaa\nsize 2 1;\nformat base;\n'
put('vff_4x1', 27, vff + bytes([0x0F, 0x7A]))
grp = bytearray(54); grp[0:6] = bytes([0x40, 0x0A, 8, 0, 2, 0]); grp[50:54] = struct.pack('<I', 54)
grp += bytes([6, 0x00, 0xF0, 2, 0x01, 0x0F, 0x33])
grp[18:22] = struct.pack('<I', len(grp))
put('grp_codes', 28, grp)
mag = bytearray(b'MAKI02  PC98user\x1a') + bytes(3) + bytes([0]) + struct.pack('<HHHH', 0, 0, 7, 1) + struct.pack('<IIIII', 80, 81, 1, 82, 4) + bytes(4)
mag += bytes((i * 16, i, 255 - i)[k] for i in range(16) for k in range(3)) + bytes([0x40, 0x44, 0x12, 0x34, 0x56, 0x78])
put('mag_copies', 30, mag)
tim = struct.pack('<II', 0x10, 8) + struct.pack('<IIHH', 44, 0, 16, 1) + b''.join(struct.pack('<H', i * 0x421) for i in range(16))
tim += struct.pack('<IHHHH', 14, 0, 0, 1, 1) + bytes([0x12, 0x34])
put('tim_4bit', 31, tim)
PY

# Pictures of a few sizes and kinds, by ImageMagick and Pillow.
convert -size 16x12 gradient:red-blue -depth 8 "$work/grad.ppm"
convert -size 24x20 pattern:checkerboard -colors 8 -depth 8 "$work/check.ppm"
$py - "$work" <<'PY'
import sys
from PIL import Image
d = sys.argv[1]
img = Image.new('RGB', (20, 14))
for y in range(14):
    for x in range(20):
        img.putpixel((x, y), (x * 12, y * 18, (x * y) % 256))
img.save(d + '/pil.png')
img.convert('RGBA').save(d + '/rgba.png')
img.convert('P', palette=Image.ADAPTIVE, colors=16).save(d + '/palette.png', transparency=3)
img.convert('L').convert('I').point(lambda v: v * 257).save(d + '/grey16.png')
frames = [img, img.rotate(90, expand=False), img.transpose(Image.FLIP_LEFT_RIGHT)]
frames[0].save(d + '/anim.png', save_all=True, append_images=frames[1:], duration=80, loop=0)
p = [f.convert('P', palette=Image.ADAPTIVE, colors=8) for f in frames]
p[0].save(d + '/anim.gif', save_all=True, append_images=p[1:], duration=[50, 60, 70], loop=0, disposal=2)
Image.new('P', (160, 100), 5).save(d + '/flat160.gif')
img.save(d + '/pil.bmp')
img.convert('P', palette=Image.ADAPTIVE, colors=16).save(d + '/pal.bmp')
img.convert('1').save(d + '/bilevel.tif', compression='group4')
PY
seed fuzz_png "$work/pil.png"; seed fuzz_png "$work/rgba.png"; seed fuzz_png "$work/palette.png"
seed fuzz_png "$work/grey16.png"; seed fuzz_png "$work/anim.png"
convert "$work/grad.ppm" -interlace PNG "$work/interlaced.png"; seed fuzz_png "$work/interlaced.png"

seed fuzz_gif "$work/anim.gif"; seed fuzz_gif "$work/flat160.gif"
convert "$work/check.ppm" "$work/magick.gif"; seed fuzz_gif "$work/magick.gif"
convert "$work/grad.ppm" -interlace GIF "$work/interlaced.gif"; seed fuzz_gif "$work/interlaced.gif"

seed fuzz_bmp "$work/pil.bmp"; seed fuzz_bmp "$work/pal.bmp"
convert "$work/check.ppm" -colors 16 -compress RLE BMP3:"$work/rle.bmp"; seed fuzz_bmp "$work/rle.bmp"
convert "$work/grad.ppm" BMP3:"$work/v3.bmp"; seed fuzz_bmp "$work/v3.bmp"

for kind in pbm pgm ppm; do
  convert "$work/grad.ppm" "$work/raw.$kind"; seed fuzz_pnm "$work/raw.$kind"
  convert "$work/grad.ppm" -compress none "$work/plain.$kind"; seed fuzz_pnm "$work/plain.$kind"
done
convert "$work/grad.ppm" "$work/pam.pam"; seed fuzz_pnm "$work/pam.pam"
ppmtopict "$work/grad.ppm" >"$work/netpbm.pict" 2>/dev/null; seed fuzz_pict "$work/netpbm.pict"
convert "$work/check.ppm" "$work/magick.pict"; seed fuzz_pict "$work/magick.pict"

# JPEG: baseline, progressive, grey, CMYK, restart intervals, one with Exif and IPTC.
cjpeg -quality 80 "$work/grad.ppm" >"$work/baseline.jpg"
cjpeg -progressive "$work/grad.ppm" >"$work/progressive.jpg"
cjpeg -grayscale -restart 1 "$work/grad.ppm" >"$work/grey-restart.jpg"
convert "$work/grad.ppm" -colorspace CMYK "$work/cmyk.jpg"
cp "$work/baseline.jpg" "$work/exif.jpg"
exiftool -q -overwrite_original -Make=Fuzz -Model=Seed -Orientation#=6 -DateTimeOriginal="2020:01:02 03:04:05" \
  -GPSLatitude=48.2 -GPSLatitudeRef=N -Keywords=seed -XMP:Title=seed "$work/exif.jpg"
for f in baseline progressive grey-restart cmyk exif; do
  for t in fuzz_jpeg_read fuzz_jpeg_header fuzz_jpeg_segments; do seed $t "$work/$f.jpg"; done
  prefixed fuzz_jpeg_decode "$f.jpg" 00 "$work/$f.jpg"
  prefixed fuzz_exif_files "$f.jpg" 00 "$work/$f.jpg"
done
prefixed fuzz_jpeg_decode "scaled-smaller.jpg" 13 "$work/progressive.jpg"

# TIFF: strips and tiles, every common compression, both byte orders, two pages, fax.
convert "$work/grad.ppm" -compress none "$work/plain.tif"
tiffcp -c lzw "$work/plain.tif" "$work/lzw.tif"
tiffcp -c zip -B "$work/plain.tif" "$work/zip-mm.tif"
tiffcp -c packbits -t -w 16 -l 16 "$work/plain.tif" "$work/tiled.tif"
tiffcp -c jpeg "$work/plain.tif" "$work/jpeg.tif"
tiffcp "$work/plain.tif" "$work/lzw.tif" "$work/two-pages.tif"
cp "$work/bilevel.tif" "$work/g4.tif"
tiffcp -c g3:2d "$work/g4.tif" "$work/g3.tif"
convert "$work/grad.ppm" -depth 16 -compress none "$work/deep.tif"
cp "$work/plain.tif" "$work/tagged.tif"
exiftool -q -overwrite_original -Make=Fuzz -Artist=Seed -ImageDescription=seed "$work/tagged.tif"
for f in plain lzw zip-mm tiled jpeg two-pages g4 g3 deep tagged; do
  for t in fuzz_tiff_read fuzz_tiff_directory fuzz_tiff_page_append; do seed $t "$work/$f.tif"; done
done

# Fax rows: the road byte, three bytes of width less one, the rows, then the coded bits.
pbmtog3 <"$(convert "$work/check.ppm" -monochrome "$work/check.pbm"; echo "$work/check.pbm")" >"$work/rows.g3" 2>/dev/null
prefixed fuzz_ccitt "g3-1d" 0117000013 "$work/rows.g3"
prefixed fuzz_ccitt "mh" 0017000013 "$work/rows.g3"
$py - "$work/g4.tif" "$work/g4.rows" <<'PY'
import sys
from PIL import Image, TiffImagePlugin
im = Image.open(sys.argv[1])
offsets, counts = im.tag_v2[273], im.tag_v2[279]
data = open(sys.argv[1], 'rb').read()
open(sys.argv[2], 'wb').write(b''.join(data[o:o + c] for o, c in zip(offsets, counts)))
PY
prefixed fuzz_ccitt "g4" 031300000d "$work/g4.rows"

# Exif blocks as a camera writes them: the whole block, and with a directory offset.
exiftool -q -b -Exif "$work/exif.jpg" >"$work/exif.bin"
prefixed fuzz_exif "block" 000000000000000000 "$work/exif.bin"
prefixed fuzz_exif "directory" 010800000000000000 "$work/exif.bin"

# PDF: pictures embedded by img2pdf (JPEG kept as it is, PNG as Flate data).
img2pdf "$work/baseline.jpg" -o "$work/jpeg.pdf" 2>/dev/null; seed fuzz_pdf_pictures "$work/jpeg.pdf"
img2pdf "$work/pil.png" -o "$work/flate.pdf" 2>/dev/null; seed fuzz_pdf_pictures "$work/flate.pdf"

# JPEG streams inside containers, laid out around Pillow JPEGs; the first byte chooses
# the reader (0 PSF, 2 SNX/JPX, 3 DSCIM, 4 HPI, 5 FlashPix notice).
$py - "$work" <<'PY'
import io, struct, sys
from PIL import Image
d = sys.argv[1]
def jpeg(size, colour):
    b = io.BytesIO(); Image.new('RGB', size, colour).save(b, 'JPEG', quality=80); return b.getvalue()
j = jpeg((24, 16), (200, 40, 40))
open(d + '/two.psf', 'wb').write(b'FSPA' + bytes(60) + j + bytes(1100) + jpeg((16, 16), (40, 200, 40)) + bytes(1100))
open(d + '/pic.snx', 'wb').write(b'SNXHEADER' + bytes(23) + j)
payload = bytearray(60); payload[0:5] = b'DSCIM'
struct.pack_into('>I', payload, 54, 128)
date = bytes([0x09, 0, 0x99, 0x12, 0x31, 0x23, 0x59, 0x58])
j6i = bytearray(b'\x80' + bytes([len(payload)]) + payload + b'\x81' + bytes([len(date)]) + date + b'\xff\x00')
open(d + '/cam.j6i', 'wb').write(j6i + bytes(128 - len(j6i)) + j)
mask = Image.new('L', (24, 16), 0); mask.paste(255, (0, 0, 12, 16))
b = io.BytesIO(); mask.save(b, 'PNG'); png = b.getvalue()
hpi = bytearray(b'\x89HPI' + bytes(24))
struct.pack_into('<IIII', hpi, 12, 28, len(j), 28 + len(j), len(png))
open(d + '/pic.hpi', 'wb').write(hpi + j + png)
open(d + '/compound.fpx', 'wb').write(bytes.fromhex('d0cf11e0a1b11ae1') + bytes(504))
PY
prefixed fuzz_embedded_jpeg two.psf 00 "$work/two.psf"
prefixed fuzz_embedded_jpeg pic.snx 02 "$work/pic.snx"
prefixed fuzz_embedded_jpeg cam.j6i 03 "$work/cam.j6i"
prefixed fuzz_embedded_jpeg pic.hpi 04 "$work/pic.hpi"
prefixed fuzz_embedded_jpeg compound.fpx 05 "$work/compound.fpx"

# JPEG 2000 by OpenJPEG's encoder: JP2 and raw codestreams, tiled, lossy, 12-bit, and a
# JP2 carrying an XMP box by ExifTool.
opj_compress -i "$work/grad.ppm" -o "$work/lossless.jp2" -n 3 >/dev/null
opj_compress -i "$work/grad.ppm" -o "$work/tiled.j2k" -t 8,8 -n 2 -r 20 >/dev/null
convert "$work/grad.ppm" -colorspace Gray -depth 12 "$work/grey12.pgm"
opj_compress -i "$work/grey12.pgm" -o "$work/grey12.j2k" -n 3 >/dev/null
cp "$work/lossless.jp2" "$work/xmp.jp2"
exiftool -q -overwrite_original -XMP:Title=seed "$work/xmp.jp2"
for f in lossless.jp2 tiled.j2k grey12.j2k xmp.jp2; do seed fuzz_jp2_boxes "$work/$f"; done

# Camera raw: a small Bayer DNG with its camera tags by tifffile, and a JPEG with an
# Exif block; the first byte asks for formatted texts.
$py - "$work" <<'PY'
import sys
import numpy as np
import tifffile
mosaic = ((np.arange(32 * 24, dtype=np.uint16).reshape(24, 32) * 5) % 4096).astype(np.uint16)
tags = [(33421, 'H', 2, (2, 2), True), (33422, 'B', 4, (0, 1, 1, 2), True), (50706, 'B', 4, (1, 4, 0, 0), True),
        (50717, 'I', 1, 4095, True), (271, 's', 0, 'Fuzz', True), (272, 's', 0, 'Seed', True)]
with tifffile.TiffWriter(sys.argv[1] + '/small.dng') as tw:
    tw.write(mosaic, photometric=32803, compression=None, extratags=tags, subfiletype=0, metadata=None)
PY
prefixed fuzz_raw_metadata small.dng 00 "$work/small.dng"
prefixed fuzz_raw_metadata exif.jpg 01 "$work/exif.jpg"
# The small headered readers' target develops the same DNG through LibRaw (road 3). No
# tool writes CP bitmaps, which are bare BGRA rows of a size their length picks: the
# smallest, 320 x 480 (614,400 bytes), is built here as a gradient (road 2).
prefixed fuzz_dpx_raw_files small.dng 03 "$work/small.dng"
$py - "$work/small.cpbitmap" <<'PY'
import sys
rows = bytearray()
for y in range(480):
    for x in range(320):
        rows += bytes((x * 255 // 319, y * 255 // 479, (x + y) % 256, 255))
open(sys.argv[1], 'wb').write(rows)
PY
prefixed fuzz_dpx_raw_files small.cpbitmap 02 "$work/small.cpbitmap"

# DPX by ImageMagick at each depth and layout, a Cineon file, and a little-endian
# CbYCrY frame of odd width written byte by byte from the layout (no tool writes one).
for kind in "rgb8:-depth 8" "rgb10:-depth 10" "rgba12:-alpha on -depth 12" "luma16:-type grayscale -depth 16"; do
  convert "$work/grad.ppm" -resize 6x4\! ${kind#*:} "dpx:$work/${kind%%:*}.dpx"
  seed fuzz_dpx_read "$work/${kind%%:*}.dpx"
done
convert "$work/grad.ppm" -resize 6x4\! -depth 10 "cin:$work/film.cin"
seed fuzz_dpx_read "$work/film.cin"
$py - "$work/cbycry.dpx" <<'PY'
import struct, sys
w, h = 5, 3
head = bytearray(2048)
struct.pack_into('<4sI', head, 0, b'XPDS', 2048)
struct.pack_into('<II', head, 772, w, h)
head[800], head[803] = 100, 10
struct.pack_into('<H', head, 804, 1)
words = [((i * 97) % 1024) << 22 | ((i * 31) % 1024) << 12 | ((i * 7) % 1024) << 2 for i in range(12)]
open(sys.argv[1], 'wb').write(bytes(head) + b''.join(struct.pack('<I', v) for v in words))
PY
seed fuzz_dpx_read "$work/cbycry.dpx"

# WebP by libwebp's tools: lossy, lossless with alpha, and the extended container with
# a profile, EXIF and XMP added by webpmux.
convert "$work/grad.ppm" "$work/grad.png"
cwebp -quiet -q 70 "$work/grad.png" -o "$work/lossy.webp"
cwebp -quiet -lossless "$work/rgba.png" -o "$work/alpha.webp"
exiftool -q -b -Exif "$work/exif.jpg" >"$work/exif.raw"
printf '<x:xmpmeta xmlns:x="adobe:ns:meta/"/>' >"$work/seed.xmp"
$py -c 'import sys; from PIL import ImageCms; open(sys.argv[1], "wb").write(ImageCms.ImageCmsProfile(ImageCms.createProfile("sRGB")).tobytes())' "$work/grad.icc"
webpmux -set icc "$work/grad.icc" "$work/lossy.webp" -o "$work/icc.webp" >/dev/null
webpmux -set exif "$work/exif.raw" "$work/icc.webp" -o "$work/exif.webp" >/dev/null
webpmux -set xmp "$work/seed.xmp" "$work/exif.webp" -o "$work/chunks.webp" >/dev/null
for f in lossy alpha chunks; do seed fuzz_webp_chunks "$work/$f.webp"; done

# Two JPEG streams to join: the first byte says where the first ends.
for f in baseline progressive; do
  cat "$work/$f.jpg" "$work/exif.jpg" >"$work/pair-$f"
  len1=$(stat -c %s "$work/$f.jpg"); len2=$(stat -c %s "$work/exif.jpg")
  prefixed fuzz_mpo_walk "pair-$f" "$(printf '%02x' $(( (len1 * 255 + len1 + len2 - 1) / (len1 + len2) )))" "$work/pair-$f"
done

# BPG containers built byte by byte from the format's published layout: a still picture
# with EXIF and XMP extensions, and an animation with an alpha plane, its animation
# control extension and a frame duration SEI; the HEVC units are stand-in bytes.
$py - "$work" <<'PY'
import sys
d = sys.argv[1]
def ue7(v):
    o = [v & 0x7F]; v >>= 7
    while v: o.append((v & 0x7F) | 0x80); v >>= 7
    return bytes(reversed(o))
def ext(tag, body): return ue7(tag) + ue7(len(body)) + body
# log2 sizes 1, 1, 0, 1, depth 0; SAO on, no PCM, strong smoothing on, no extension.
header = bytes([2, 0x4A, 0xB4])
units = [bytes.fromhex("4401c172b46240"), bytes.fromhex("4e01ff0202000580"), bytes.fromhex("2601af0880c3f1")]
alpha_units = [bytes([u[0] & 0xFE, (u[1] & 7) | 8]) + u[2:] for u in units if u[0] != 0x4E]
def bpg(b4, b5, extensions, headers, us):
    pic = headers + b"\0\0\0\1".join(us)
    e = b"".join(extensions)
    out = b"BPG\xfb" + bytes([b4, b5]) + ue7(16) + ue7(16) + ue7(len(pic))
    if e: out += ue7(len(e)) + e
    return out + pic
open(d + "/still.bpg", "wb").write(bpg(0x20, 0x08, [ext(1, b"II*\0\x08\0\0\0\0\0"), ext(3, b"<x/>")], header, units))
open(d + "/anim.bpg", "wb").write(bpg(0x70, 0x19, [ext(5, ue7(0) + ue7(1) + ue7(10))], header + header,
                                      alpha_units + units + units))
PY
for f in still anim; do seed fuzz_bpg_container "$work/$f.bpg"; done
# Photoshop documents by ImageMagick: RGB with layers (RLE), grey (raw), indexed and
# 16-bit CMYK; the first byte chooses the import kind (merged, layers, frames).
convert "$work/grad.ppm" \( "$work/grad.ppm" -set label base \) \( "$work/check.ppm" -set page +3+2 -set label top \) \
  -type TrueColorMatte -compress RLE "$work/layers.psd"
convert "$work/grad.ppm" -colorspace Gray -type Grayscale -compress None "$work/grey.psd"
convert "$work/check.ppm" -type Palette -compress RLE "$work/indexed.psd"
convert "$work/grad.ppm" -colorspace CMYK -depth 16 -compress RLE "$work/cmyk16.psd"
prefixed fuzz_psd layers-merged 00 "$work/layers.psd"; prefixed fuzz_psd layers-layers 01 "$work/layers.psd"
prefixed fuzz_psd layers-frames 02 "$work/layers.psd"
for f in grey indexed cmyk16; do prefixed fuzz_psd "$f" 00 "$work/$f.psd"; done

# DICOM: a JPEG wrapped by dcmtk, its uncompressed and RLE forms (first byte 07: probe,
# signed walk, named .dcm).
img2dcm "$work/baseline.jpg" "$work/jpeg.dcm" 2>/dev/null
dcmdjpeg "$work/jpeg.dcm" "$work/plain.dcm" 2>/dev/null
dcmcrle "$work/plain.dcm" "$work/rle.dcm" 2>/dev/null
for f in jpeg plain rle; do prefixed fuzz_dicom "$f" 07 "$work/$f.dcm"; done

# A text object with a two-run attributed string, written as a keyed archive by Python's
# plistlib (binary list, UIDs), for the text-object target.
mkdir -p "$out/fuzz_text_object"
$py - "$out/fuzz_text_object/two-runs.plist" <<'PY'
import plistlib, sys
U = plistlib.UID
objects = [
    '$null',
    {'$class': U(2), 'autoFit': False, 'visible': True, 'rect': U(3), 'angle': 0.5, 'anchor': U(4),
     'attributedString': U(5)},
    {'$classname': 'ODText', '$classes': ['ODText', 'NSObject']},
    {'$class': U(6), 'NS.special': 3, 'NS.rectval': U(19)},
    {'$class': U(6), 'NS.special': 1, 'NS.pointval': U(20)},
    {'$class': U(7), 'NSString': U(8), 'NSAttributes': U(9), 'NSAttributeInfo': U(10)},
    {'$classname': 'NSValue', '$classes': ['NSValue', 'NSObject']},
    {'$classname': 'NSAttributedString', '$classes': ['NSAttributedString', 'NSObject']},
    'Ordalith',
    {'$class': U(11), 'NS.objects': [U(12), U(13)]},
    bytes([3, 0, 5, 1]),
    {'$classname': 'NSArray', '$classes': ['NSArray', 'NSObject']},
    {'$class': U(14), 'NS.keys': [U(15)], 'NS.objects': [U(16)]},
    {'$class': U(14), 'NS.keys': [], 'NS.objects': []},
    {'$classname': 'NSDictionary', '$classes': ['NSDictionary', 'NSObject']},
    'NSFont',
    {'$class': U(17), 'NSName': U(18), 'NSSize': 48.0},
    {'$classname': 'NSFont', '$classes': ['NSFont', 'NSObject']},
    'DejaVu Sans',
    '{{10, 20}, {100, 30}}',
    '{0.5, 0.5}',
]
archive = {'$archiver': 'NSKeyedArchiver', '$version': 100000, '$top': {'root': U(1)}, '$objects': objects}
with open(sys.argv[1], 'wb') as f:
    plistlib.dump(archive, f, fmt=plistlib.FMT_BINARY)
PY

# The batch list's drop payloads: an index set of one position and one catalogue entry,
# archived by plistlib.
mkdir -p "$out/fuzz_batch_list_payloads"
$py - "$out/fuzz_batch_list_payloads" <<'PY'
import plistlib, sys
U = plistlib.UID
def dump(name, objects):
    archive = {'$archiver': 'NSKeyedArchiver', '$version': 100000, '$top': {'root': U(1)}, '$objects': objects}
    with open(sys.argv[1] + '/' + name, 'wb') as f:
        plistlib.dump(archive, f, fmt=plistlib.FMT_BINARY)
dump('index', ['$null', {'$class': U(2), 'NSRangeCount': 1, 'NSLocation': 2, 'NSLength': 1},
               {'$classname': 'NSIndexSet', '$classes': ['NSIndexSet', 'NSObject']}])
dump('entry', ['$null', {'$class': U(6), 'properties': U(2)},
               {'$class': U(5), 'NS.keys': [U(3), U(4), U(7)], 'NS.objects': [U(8), U(9), U(10)]},
               'name', 'controller',
               {'$classname': 'NSDictionary', '$classes': ['NSDictionary', 'NSObject']},
               {'$classname': 'ODBatch', '$classes': ['ODBatch', 'ODBatchComponent', 'NSObject']},
               'action', 'Scale', 'ODScaleBatchController', 1])
PY

# Deep and large seeds, written here byte by byte from the formats' published layouts: a
# 700 KB XMP packet nesting 20,000 bags (as the deep-XMP file of a browser folder), XML
# and binary property lists nesting past the readers' bounds, a PDF page whose content
# nests arrays 5,000 deep, a GPX track of 20,000 points (2 MB) and one nesting 5,000
# elements, and a 512 x 512 noise PNG (768 KB of pixels) for the open road and the
# package's layer. The small seeds above never reach these depths and lengths.
$py - "$out" <<'PY'
import io, os, plistlib, random, struct, sys, zlib
out = sys.argv[1]
def put(target, name, data, prefix=b''):
    os.makedirs(os.path.join(out, target), exist_ok=True)
    with open(os.path.join(out, target, name), 'wb') as f:
        f.write(prefix + data)
depth = 20000
xmp = ('<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?><x:xmpmeta xmlns:x="adobe:ns:meta/">'
       '<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"><rdf:Description rdf:about="" '
       'xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:subject>' + '<rdf:Bag><rdf:li>' * depth + 'deep' +
       '</rdf:li></rdf:Bag>' * depth + '</dc:subject></rdf:Description></rdf:RDF></x:xmpmeta>'
       '<?xpacket end="w"?>').encode()
for target in ('fuzz_xmp_iptc', 'fuzz_browser_metadata_input', 'fuzz_metadata_files'):
    put(target, 'deep-xmp.xmp', xmp)
nested = b'<?xml version="1.0"?><plist version="1.0">' + b'<array>' * 5000 + b'</array>' * 5000 + b'</plist>'
put('fuzz_property_list_depth', 'deep.plist', nested)
put('fuzz_preferences', 'deep.plist', nested)
# A binary list whose arrays each hold the next: 3,000 objects deep.
objects = [bytes([0xA1, i + 1]) if i + 1 < 3000 and i + 1 < 256 else b'\x50' for i in range(256)]
offsets, body = [], b'bplist00'
for o in objects:
    offsets.append(len(body)); body += o
table = len(body)
body += b''.join(struct.pack('>H', x) for x in offsets)
body += struct.pack('>6xBBQQQ', 2, 1, len(objects), 0, table)
put('fuzz_property_list_depth', 'deep.bplist', body)
content = b'q ' + b'[' * 5000 + b']' * 5000 + b' Q 0 0 m 10 10 l S'
objs = [b'<< /Type /Catalog /Pages 2 0 R >>', b'<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
        b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R >>',
        b'<< /Length %d >>\nstream\n' % len(content) + content + b'\nendstream']
pdf, xref = b'%PDF-1.4\n', []
for i, o in enumerate(objs):
    xref.append(len(pdf)); pdf += b'%d 0 obj\n' % (i + 1) + o + b'\nendobj\n'
start = len(pdf)
pdf += b'xref\n0 %d\n0000000000 65535 f \n' % (len(objs) + 1) + b''.join(b'%010d 00000 n \n' % x for x in xref)
pdf += b'trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n' % (len(objs) + 1, start)
put('fuzz_pdf_engine', 'deep-arrays.pdf', pdf, b'\x02')
points = ''.join('<trkpt lat="%.6f" lon="%.6f"><ele>%d</ele><time>2024-05-01T%02d:%02d:%02dZ</time></trkpt>\n'
                 % (48 + i * 1e-5, 11 + i * 1e-5, i % 900, i // 3600 % 24, i // 60 % 60, i % 60) for i in range(20000))
put('fuzz_track_files', 'large.gpx', ('<gpx><trk><trkseg>' + points + '</trkseg></trk></gpx>').encode(), b'\x00')
put('fuzz_track_files', 'deep.gpx', ('<gpx>' + '<trk><trkseg>' * 2500 + '<trkpt lat="1" lon="2"><time>2024-05-01T00:00:00Z'
                                     '</time></trkpt>' + '</trkseg></trk>' * 2500 + '</gpx>').encode(), b'\x00')
random.seed(20261230)
w = h = 512
raw = b''.join(b'\x00' + bytes(random.getrandbits(8) for _ in range(3 * w)) for _ in range(h))
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)
png = (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0)) +
       chunk(b'IDAT', zlib.compress(raw, 1)) + chunk(b'IEND', b''))
put('fuzz_open_road', 'noise.png', png, b'\x02\x00')
PY
