// Camera raw files for the tests, made by tifffile: a Bayer DNG of a made-up camera, and
// the JPEG or bitmap preview IFD a camera adds to it.
#pragma once

#include <string>

#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od::test {

// A Bayer DNG written by tifffile (RGGB mosaic, 12 bits over a black level, colour
// matrix and white balance of a made-up camera, an IPTC-NAA caption); an optional description text sits in
// the header (a Kodak one with the fewest tags, so that it lies within the first 256
// bytes), and the file can be padded with a trailing text.
inline constexpr const char* kDNGScript = R"PY(
import sys, numpy as np, tifffile
out, W, H, description, trailer = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4], sys.argv[5]
rng = np.random.default_rng(4)
y, x = np.mgrid[0:H, 0:W]
cfa = (200 + (x * 3000 // W) + (y * 2000 // H) + rng.integers(0, 300, (H, W))).astype(np.uint16)
extratags = [
    (33421, 'H', 2, (2, 2), True), (33422, 'B', 4, (0, 1, 1, 2), True), (50706, 'B', 4, (1, 4, 0, 0), True),
    (50708, 's', 0, "Ordalith TestCam", True), (50717, 'I', 1, 4095, True), (50714, 'H', 1, 200, True),
    (50721, '2i', 9, (10000, 10000, -2000, 10000, -1000, 10000, -3000, 10000, 12000, 10000, 1000, 10000,
                      -500, 10000, 1000, 10000, 8000, 10000), True),
    (50728, '2I', 3, (5, 10, 10, 10, 7, 10), True), (50778, 'H', 1, 21, True),
    (271, 's', 0, "Ordalith", True), (272, 's', 0, "TestCam", True),
    (33723, 'B', 16, tuple(b"\x1c\x02\x78\x00\x0bRaw caption"), True),
]
if description.startswith("KODAK"):
    extratags = [t for t in extratags if t[0] in (33421, 33422, 50706, 50721)]
with tifffile.TiffWriter(out) as tw:
    tw.write(cfa, photometric=32803, compression=None, extratags=extratags,
             subfiletype=None if description.startswith("KODAK") else 0,
             description=description if description != "-" else None, software="", metadata=None)
if trailer != "-":
    open(out, "ab").write(trailer.encode() * 20)
)PY";

// Appends a baseline JPEG preview (one flat colour), or an uncompressed RGB one, as a
// further IFD of a DNG, marked a reduced-resolution image, as cameras store theirs.
inline constexpr const char* kDNGPreviewScript = R"PY(
import struct, io, sys
from PIL import Image
p, w, h, kind = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
d = bytearray(open(p, 'rb').read())
ifd = struct.unpack_from('<I', d, 4)[0]
link = ifd + 2 + 12 * struct.unpack_from('<H', d, ifd)[0]
b = io.BytesIO(); Image.new("RGB", (w, h), (10, 200, 30)).save(b, "JPEG", quality=95); jpg = b.getvalue()
if kind == "bitmap": jpg = bytes((10, 200, 30)) * (w * h)
d += b"\0" * (len(d) % 2)
jpeg_at = len(d); d += jpg + b"\0" * (len(jpg) % 2)
bps_at = len(d); d += struct.pack('<3H', 8, 8, 8)
new = len(d)
jpeg = kind != "bitmap"
entries = [(254, 4, 1, 1), (256, 3, 1, w), (257, 3, 1, h), (258, 3, 3, bps_at), (259, 3, 1, 7 if jpeg else 1),
           (262, 3, 1, 6 if jpeg else 2),
           (273, 4, 1, jpeg_at), (277, 3, 1, 3), (278, 3, 1, h), (279, 4, 1, len(jpg))]
d += struct.pack('<H', len(entries))
for tag, typ, cnt, val in entries:
    d += struct.pack('<HHI', tag, typ, cnt) + (struct.pack('<HH', val, 0) if typ == 3 and cnt == 1 else struct.pack('<I', val))
d += struct.pack('<I', struct.unpack_from('<I', d, link)[0])
struct.pack_into('<I', d, link, new)
open(p, 'wb').write(d)
)PY";

inline bool haveRawTools() {
  return test::havePythonModule("tifffile") && test::haveTool("dcraw_emu") && test::haveTool("dcraw") &&
         test::havePillow();
}
inline constexpr const char* kRawToolsNote = "python3-tifffile, libraw-bin, dcraw and python3-pil";

inline bool makeDNG(const test::ScratchFolder& folder, const std::string& name, int w, int h,
             const std::string& description = "-", const std::string& trailer = "-") {
  return test::runPython(folder.path(), kDNGScript,
                         folder.file(name) + " " + std::to_string(w) + " " + std::to_string(h) + " '" + description +
                             "' '" + trailer + "'");
}

}  // namespace od::test
