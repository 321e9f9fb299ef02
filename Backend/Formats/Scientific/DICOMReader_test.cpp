#include "Backend/Formats/Scientific/DICOMReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "Backend/Formats/Codec/CodecTestSupport.h"
#include "Backend/Formats/Save/ExternalDialogTestSupport.h"
#include "Backend/Formats/Save/SaveDialogs.h"
#include "Backend/Formats/Scientific/DICOMDataSet.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "tests/CoreContextSupport.h"
#include "tests/ProgramSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"
#include "tests/SanitizerBuild.h"

namespace od {
namespace {

using Bytes = std::vector<UInt8>;

// DICOM files made at test time by pydicom, dcmtk and GDCM, with reference pixels from
// pydicom's own decoding mapped through the file's window (or the statistical one) in
// numpy, and dcmtk's renderings of the first window.
constexpr const char* kDICOMFilesScript = R"PY(
import os, sys
import numpy as np
import pydicom
from pydicom.dataset import Dataset, FileDataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian, ImplicitVRLittleEndian, ExplicitVRBigEndian, generate_uid
out = sys.argv[1]
def f(n): return os.path.join(out, n)

def base(rows, cols, ts):
    meta = FileMetaDataset()
    meta.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.1.1.7'
    meta.MediaStorageSOPInstanceUID = generate_uid()
    meta.TransferSyntaxUID = ts
    ds = FileDataset(None, {}, file_meta=meta, preamble=b'\0' * 128)
    ds.PatientName = 'Doe^Jane'
    ds.PatientID = 'ID-4711'
    ds.Modality = 'OT'
    ds.Rows, ds.Columns = rows, cols
    ds.is_little_endian = ts != ExplicitVRBigEndian
    ds.is_implicit_VR = ts == ImplicitVRLittleEndian
    return ds

def gray16(name, a, signed, ts=ExplicitVRLittleEndian, bits=16, window=None, intercept=None, slope=None,
           photometric='MONOCHROME2'):
    ds = base(a.shape[-2], a.shape[-1], ts)
    ds.SamplesPerPixel = 1
    ds.PhotometricInterpretation = photometric
    ds.BitsAllocated, ds.BitsStored, ds.HighBit = 16, bits, bits - 1
    ds.PixelRepresentation = 1 if signed else 0
    if a.ndim == 3: ds.NumberOfFrames = a.shape[0]
    if window: ds.WindowCenter, ds.WindowWidth = window
    if intercept is not None: ds.RescaleIntercept = intercept
    if slope is not None or intercept is not None: ds.RescaleSlope = 1 if slope is None else slope
    dt = ('>' if ts == ExplicitVRBigEndian else '<') + ('i2' if signed else 'u2')
    ds.PixelData = a.astype(dt).tobytes()
    ds.save_as(f(name), write_like_original=False)

def color(name, a, planar, bits=8):
    ds = base(a.shape[0], a.shape[1], ExplicitVRLittleEndian)
    ds.SamplesPerPixel = 3
    ds.PhotometricInterpretation = 'RGB'
    ds.PlanarConfiguration = planar
    alloc = 8 if bits == 8 else 16
    ds.BitsAllocated, ds.BitsStored, ds.HighBit, ds.PixelRepresentation = alloc, bits, bits - 1, 0
    data = a.transpose(2, 0, 1) if planar else a
    ds.PixelData = data.astype('<u2' if alloc == 16 else 'u1').tobytes()
    ds.save_as(f(name), write_like_original=False)

def gray8(name, a, photometric='MONOCHROME2', ts=ExplicitVRLittleEndian, preamble=True, signed=False):
    ds = base(a.shape[0], a.shape[1], ts)
    ds.SamplesPerPixel = 1
    ds.PhotometricInterpretation = photometric
    ds.BitsAllocated, ds.BitsStored, ds.HighBit, ds.PixelRepresentation = 8, 8, 7, 1 if signed else 0
    ds.PixelData = a.astype('i1' if signed else 'u1').tobytes()
    ds.save_as(f(name), write_like_original=False)

rng = np.random.default_rng(7)
h, w = 37, 53
ct = rng.integers(700, 1400, (h, w)).astype(np.int32)
ct[0, 0], ct[0, 1], ct[0, 2], ct[0, 3] = 864, 1264, 800, 1300
gray16('ct.dcm', ct - 1024 + 1024, True, window=(40, 400), intercept=-1024, bits=12)
gray16('ct_implicit.dcm', ct, True, ts=ImplicitVRLittleEndian, window=(40, 400), intercept=-1024, bits=12)
gray16('ct_big.dcm', ct, True, ts=ExplicitVRBigEndian, window=(40, 400), intercept=-1024, bits=12)
neg = rng.integers(-2000, 2000, (h, w))
gray16('signed_stats.dcm', neg, True)
uns = rng.integers(30000, 60000, (h, w))
gray16('unsigned_stats.dcm', uns, False)
gray16('slope.dcm', ct, False, window=(40, 400), intercept=-1024, slope=2, bits=12)
gray16('mono1.dcm', ct, False, window=(40, 400), intercept=-1024, bits=12, photometric='MONOCHROME1')
frames = rng.integers(0, 4000, (3, h, w))
gray16('frames.dcm', frames, False, window=(2000, 4000), bits=12)
g8 = rng.integers(0, 256, (h, w))
gray8('gray8.dcm', g8)
gray8('gray8_mono1.dcm', g8, photometric='MONOCHROME1')
gray8('gray8_signed.dcm', g8 - 128, signed=True)
rgb = rng.integers(0, 256, (h, w, 3))
color('rgb.dcm', rgb, 0)
color('rgb_planar.dcm', rgb, 1)
rgb12 = rng.integers(0, 4096, (h, w, 3))
color('rgb16.dcm', rgb12, 0, bits=12)
# Full-range YCbCr samples, their reference converted as the reader converts them.
ybr = rng.integers(0, 256, (h, w, 3))
color('ybr.dcm', ybr, 0)
ds = pydicom.dcmread(f('ybr.dcm'))
ds.PhotometricInterpretation = 'YBR_FULL'
ds.save_as(f('ybr.dcm'), write_like_original=False)
y, cb, cr = (ybr[..., c].astype(np.float64) for c in range(3))
ybr_rgb = np.stack([y + 1.402 * (cr - 128), y - 0.344136 * (cb - 128) - 0.714136 * (cr - 128), y + 1.772 * (cb - 128)], -1)
open(f('ybr.dcm.ref'), 'wb').write(np.clip(np.round(ybr_rgb), 0, 255).astype(np.uint8).tobytes())

# Reference pixels from pydicom's own decoding, mapped as the reader maps them.
def window8(s, low, high):
    return np.clip(np.round((s - low) * 255.0 / (high - low)), 0, 255).astype(np.uint8)
def stats_window(s):
    flat = s.reshape(-1).astype(np.float64)
    step = max(flat.size // 20000, 1)
    pick = flat[::step]
    return pick.mean() - pick.std(), pick.mean() + 3 * pick.std()
def reference(name, target=None):
    ds = pydicom.dcmread(f(name))
    a = ds.pixel_array
    if getattr(ds, 'NumberOfFrames', 1) > 1: a = a[0]
    if ds.SamplesPerPixel == 3:
        ref = (a >> (ds.BitsStored - 8)).astype(np.uint8) if ds.BitsAllocated == 16 else a.astype(np.uint8)
    elif ds.BitsAllocated == 8:
        # Signed samples span -128...127, which the full window maps to 0...255.
        ref = (a.astype(np.int32) + (128 if ds.PixelRepresentation == 1 else 0)).astype(np.uint8)
        if ds.PhotometricInterpretation == 'MONOCHROME1': ref = 255 - ref
    else:
        s = a.astype(np.float64)
        if 'WindowWidth' in ds:
            m, b = float(getattr(ds, 'RescaleSlope', 1)), float(getattr(ds, 'RescaleIntercept', 0))
            c, ww = float(ds.WindowCenter), float(ds.WindowWidth)
            low, high = (c - ww / 2 - b) / m, (c + ww / 2 - b) / m
        else:
            low, high = stats_window(s)
        ref = window8(s, low, high)
        if ds.PhotometricInterpretation == 'MONOCHROME1': ref = 255 - ref
    open(f((target or name) + '.ref'), 'wb').write(np.ascontiguousarray(ref).tobytes())
    # comment names as pydicom names the elements
    names = [e.name for e in ds.iterall() if e.tag.group != 0x7FE0]
    open(f(name + '.names'), 'w').write('\n'.join(names))
for name in ['ct.dcm', 'ct_implicit.dcm', 'ct_big.dcm', 'signed_stats.dcm', 'unsigned_stats.dcm', 'slope.dcm',
             'mono1.dcm', 'frames.dcm', 'gray8.dcm', 'gray8_mono1.dcm', 'gray8_signed.dcm', 'rgb.dcm', 'rgb_planar.dcm',
             'rgb16.dcm']:
    reference(name)

# Compressed copies made by dcmtk and GDCM.
import subprocess
def run(*args):
    subprocess.run(list(args), check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=60)
run('dcmcjpeg', '+eb', f('gray8.dcm'), f('gray8_jpeg.dcm'))
run('dcmj2pnm', f('gray8_jpeg.dcm'), f('gray8_jpeg.pgm'))
run('dcmcjpeg', '+eb', f('gray8_mono1.dcm'), f('gray8_mono1_jpeg.dcm'))
run('dcmj2pnm', f('gray8_mono1_jpeg.dcm'), f('gray8_mono1_jpeg.pgm'))
# (dcmcjpeg codes signed samples as unsigned ones: the stream's are marked signed here.)
ds = pydicom.dcmread(f('gray8_jpeg.dcm'))
ds.PixelRepresentation = 1
ds.save_as(f('gray8_signed_jpeg.dcm'))
run('dcmj2pnm', f('gray8_signed_jpeg.dcm'), f('gray8_signed_jpeg.pgm'))
# Palette indices coded as a JPEG stream, their reference dcmtk's rendering.
ds = pydicom.dcmread(f('gray8_jpeg.dcm'))
ds.PhotometricInterpretation = 'PALETTE COLOR'
lut = np.arange(256, dtype=np.uint16)
for colour, data in [('Red', lut * 257), ('Green', (255 - lut) * 257), ('Blue', np.full(256, 0x8080, np.uint16))]:
    setattr(ds, colour + 'PaletteColorLookupTableDescriptor', [256, 0, 16])
    ds[colour + 'PaletteColorLookupTableDescriptor'].VR = 'US'
    setattr(ds, colour + 'PaletteColorLookupTableData', data.astype('<u2').tobytes())
    ds[colour + 'PaletteColorLookupTableData'].VR = 'OW'
ds.save_as(f('gray8_palette_jpeg.dcm'))
run('dcmj2pnm', f('gray8_palette_jpeg.dcm'), f('gray8_palette_jpeg.ppm'))
open(f('gray8_palette_jpeg.dcm.ref'), 'wb').write(open(f('gray8_palette_jpeg.ppm'), 'rb').read()[-h * w * 3:])
run('dcmcjpeg', '+el', f('ct.dcm'), f('ct_lossless.dcm'))
run('dcmcjpls', f('ct.dcm'), f('ct_jpegls.dcm'))
run('dcmcrle', f('ct.dcm'), f('ct_rle.dcm'))
run('dcmcrle', f('rgb.dcm'), f('rgb_rle.dcm'))
run('dcmcjpeg', '+el', f('rgb.dcm'), f('rgb_lossless.dcm'))
run('dcmcjpeg', '+e1', f('rgb.dcm'), f('rgb_sv1.dcm'))
run('dcmcjpls', f('rgb.dcm'), f('rgb_jpegls.dcm'))
run('dcmcjpls', f('rgb_planar.dcm'), f('rgb_planar_jpegls.dcm'))
run('gdcmconv', '--j2k', f('gray8.dcm'), f('gray8_j2k.dcm'))
run('gdcmconv', '--j2k', f('ct.dcm'), f('ct_j2k.dcm'))
run('dcmcrle', f('gray8_signed.dcm'), f('gray8_signed_rle.dcm'))
run('dcmcjpeg', '+el', f('ybr.dcm'), f('ybr_lossless.dcm'))
run('dcmcjpls', f('ybr.dcm'), f('ybr_jpegls.dcm'))
run('gdcmconv', '--j2k', f('ybr.dcm'), f('ybr_j2k.dcm'))
run('dcmcrle', f('ybr.dcm'), f('ybr_rle.dcm'))
run('dcmcjpeg', '+el', f('gray8_signed.dcm'), f('gray8_signed_lossless.dcm'))
run('dcmcjpls', f('gray8_signed.dcm'), f('gray8_signed_jpegls.dcm'))
run('gdcmconv', '--j2k', f('gray8_signed.dcm'), f('gray8_signed_j2k.dcm'))
run('dcmconv', '+ti', f('rgb.dcm'), f('rgb_implicit.dcm'))
# 8-bit samples as words (OW, as img2dcm writes them), then big endian: dcmtk swaps
# each pair of bytes.
for src, dst in [('rgb.dcm', 'rgb_big.dcm'), ('gray8.dcm', 'gray8_big.dcm')]:
    ds = pydicom.dcmread(f(src))
    ds['PixelData'].VR = 'OW'
    ds.save_as(f(dst + '.ow'), write_like_original=False)
    run('dcmconv', '+tb', f(dst + '.ow'), f(dst))
for src, dst in [('ct.dcm', 'ct_lossless.dcm'), ('ct.dcm', 'ct_jpegls.dcm'), ('ct.dcm', 'ct_rle.dcm'),
                 ('rgb.dcm', 'rgb_rle.dcm'), ('gray8.dcm', 'gray8_j2k.dcm'), ('rgb.dcm', 'rgb_implicit.dcm'),
                 ('rgb.dcm', 'rgb_lossless.dcm'), ('rgb.dcm', 'rgb_jpegls.dcm'), ('rgb.dcm', 'rgb_planar_jpegls.dcm'),
                 ('rgb.dcm', 'rgb_sv1.dcm'), ('rgb.dcm', 'rgb_big.dcm'), ('gray8.dcm', 'gray8_big.dcm'),
                 ('ct.dcm', 'ct_j2k.dcm'), ('gray8_signed.dcm', 'gray8_signed_rle.dcm'),
                 ('gray8_signed.dcm', 'gray8_signed_lossless.dcm'), ('gray8_signed.dcm', 'gray8_signed_jpegls.dcm'),
                 ('gray8_signed.dcm', 'gray8_signed_j2k.dcm'), ('ybr.dcm', 'ybr_lossless.dcm'),
                 ('ybr.dcm', 'ybr_jpegls.dcm'), ('ybr.dcm', 'ybr_j2k.dcm'), ('ybr.dcm', 'ybr_rle.dcm')]:
    open(f(dst + '.ref'), 'wb').write(open(f(src + '.ref'), 'rb').read())
# Signed colour samples: the RGB files' samples marked signed, their lowest value black.
run('gdcmconv', '--j2k', f('rgb.dcm'), f('rgb_j2k.dcm'))
for src in ['rgb.dcm', 'rgb_rle.dcm', 'rgb_jpegls.dcm', 'rgb_j2k.dcm']:
    ds = pydicom.dcmread(f(src))
    ds.PixelRepresentation = 1
    dst = src.replace('rgb', 'rgb_signed')
    ds.save_as(f(dst))
    open(f(dst + '.ref'), 'wb').write(bytes(b ^ 0x80 for b in open(f('rgb.dcm.ref'), 'rb').read()))
# Deflated data sets (dcmtk's); GE's private syntax, which GDCM writes of a 16-bit PGM
# (dcmtk reads it to the PGM's samples); 12-bit extended JPEG, its reference dcmtk's
# own decoding mapped as the reader maps it.
for src, dst in [('rgb.dcm', 'rgb_deflated.dcm'), ('ct.dcm', 'ct_deflated.dcm')]:
    run('dcmconv', '+td', f(src), f(dst))
    open(f(dst + '.ref'), 'wb').write(open(f(src + '.ref'), 'rb').read())
ge = rng.integers(0, 4096, (h, w))
open(f('ge.pgm'), 'wb').write(b'P5\n%d %d\n4095\n' % (w, h) + ge.astype('>u2').tobytes())
run('gdcmimg', f('ge.pgm'), f('ge.dcm'))
run('dcmconv', '+te', f('ge.dcm'), f('ge_dcmtk.dcm'))
assert (pydicom.dcmread(f('ge_dcmtk.dcm')).pixel_array == ge).all()
reference('ge_dcmtk.dcm', 'ge.dcm')
run('dcmcjpeg', '+ee', f('ct.dcm'), f('ct_extended.dcm'))
run('dcmdjpeg', f('ct_extended.dcm'), f('ct_extended_dcmtk.dcm'))
reference('ct_extended_dcmtk.dcm', 'ct_extended.dcm')
# dcmtk's own rendering of the first window, 16 and 8 bits deep.
run('dcm2pnm', '+Wi', '1', '+opw', f('ct.dcm'), f('ct16.pgm'))
run('dcm2pnm', '+Wi', '1', f('ct.dcm'), f('ct8.pgm'))
)PY";

bool haveDICOMTools() {
  return test::havePythonModule("pydicom") && test::havePythonModule("numpy") && test::haveTool("dcmcjpeg") &&
         test::haveTool("dcmcrle") && test::haveTool("dcmcjpls") && test::haveTool("gdcmconv");
}

struct SharedFiles {
  test::ScratchFolder folder;
  bool made = false;
  std::string file(const std::string& name) const { return folder.file(name); }
};
SharedFiles* shared() {
  // Made at the first use; the folder goes with its files when the program ends.
  static SharedFiles files;
  static const bool once = files.made = test::runPython(files.folder.path(), kDICOMFilesScript, files.folder.path());
  (void)once;
  return &files;
}

struct DICOMRead {
  test::CodecHarness h;
  int alertKind = 1;
  bool read(const Bytes& bytes, const std::string& name = "image.dcm", bool probing = true,
            const DICOMBatchAnswers* answers = nullptr) {
    CodecReadArgs a = h.args(bytes, name);
    a.alertKind = alertKind;
    return readDICOMImage(a, probing, answers);
  }
  void set(const char* key, bool value) { h.context->stdUserDefaults()->setBool(value, key); }
  // The grey levels (8 bits) or RGB triples of the picture.
  Bytes grey() {
    const Bytes rgba = h.rgba();
    Bytes out;
    for (std::size_t i = 0; i < rgba.size(); i += 4) out.push_back(rgba[i]);
    return out;
  }
  std::vector<UInt16> grey16() {
    CGContextRef c = getCurrentImageContext(h.document.get());
    std::vector<UInt16> out;
    if (!c || CGBitmapContextGetBitsPerPixel(c) != 16) return out;
    const auto* base = static_cast<const UInt8*>(CGBitmapContextGetData(c));
    for (std::size_t y = 0; y < CGBitmapContextGetHeight(c); ++y) {
      const auto* row = reinterpret_cast<const UInt16*>(base + y * CGBitmapContextGetBytesPerRow(c));
      out.insert(out.end(), row, row + CGBitmapContextGetWidth(c));
    }
    return out;
  }
};

int farApart(const Bytes& a, const Bytes& b, int tolerance) {
  if (a.size() != b.size()) return -1;
  int far = 0;
  for (std::size_t i = 0; i < a.size(); ++i) far += std::abs(int(a[i]) - int(b[i])) > tolerance;
  return far;
}

// The pixel bytes of a binary PGM (8 or 16 bits) as 16-bit values.
std::vector<UInt16> pgmSamples(const Bytes& pgm) {
  std::istringstream in(std::string(pgm.begin(), pgm.end()));
  std::string magic;
  int w = 0, h = 0, maxval = 0;
  in >> magic >> w >> h >> maxval;
  in.get();
  std::vector<UInt16> out;
  for (int i = 0; i < w * h; ++i) {
    if (magic == "P2") {
      int v = 0;
      in >> v;
      out.push_back(UInt16(v));
      continue;
    }
    int v = in.get();
    if (maxval > 255) v = v << 8 | in.get();
    out.push_back(UInt16(v));
  }
  return out;
}

class DICOMFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OD_REQUIRE_INSTALLED(haveDICOMTools(), "python3-pydicom, python3-numpy, dcmtk and libgdcm-tools");
    ASSERT_TRUE(shared()->made) << test::captureCommand("cat " + shared()->file("python.log"));
  }
  Bytes file(const std::string& name) { return test::readFileBytes(shared()->file(name)); }
};

// Every sample kind the writers make, read with 8-bit output, equals pydicom's decoding
// mapped through the file's window or the statistical one: signed and unsigned samples
// (8-bit signed grey and colour too, natively and on the roads that can hold them),
// full-range YCbCr (natively and as lossless JPEG, JPEG-LS, JPEG 2000 and RLE code it),
// palette indices coded as baseline JPEG (dcmtk's rendering),
// the rescale slope, MONOCHROME1, big endian, implicit VR, planar and 16-bit RGB, the
// first of several frames, and the compressed copies (RLE ours, JPEG 2000 through
// OpenJPEG, lossless JPEG and JPEG-LS through GDCM, grey and RGB, a deflated data set).
TEST_F(DICOMFilesTest, SamplesEqualTheIndependentDecoding) {
  for (const char* name : {"ct.dcm", "ct_implicit.dcm", "ct_big.dcm", "signed_stats.dcm", "unsigned_stats.dcm",
                           "slope.dcm", "mono1.dcm", "frames.dcm", "gray8.dcm", "gray8_mono1.dcm", "rgb.dcm",
                           "rgb_planar.dcm", "rgb16.dcm", "ct_lossless.dcm", "ct_jpegls.dcm", "ct_rle.dcm",
                           "rgb_rle.dcm", "gray8_j2k.dcm", "rgb_implicit.dcm", "ct_j2k.dcm", "rgb_lossless.dcm",
                           "rgb_jpegls.dcm", "rgb_planar_jpegls.dcm", "rgb_big.dcm", "gray8_big.dcm", "ct_deflated.dcm",
                           "gray8_signed.dcm", "gray8_signed_rle.dcm", "gray8_signed_lossless.dcm",
                           "gray8_signed_jpegls.dcm", "gray8_signed_j2k.dcm", "ybr.dcm", "ybr_lossless.dcm",
                           "ybr_jpegls.dcm", "ybr_j2k.dcm", "ybr_rle.dcm", "rgb_signed.dcm", "rgb_signed_rle.dcm",
                           "rgb_signed_jpegls.dcm", "rgb_signed_j2k.dcm", "gray8_palette_jpeg.dcm"}) {
    SCOPED_TRACE(name);
    DICOMRead r;
    r.set("ODDicomImport16BitPerChannel", false);
    ASSERT_TRUE(r.read(file(name), name));
    EXPECT_EQ(r.h.rec()->Breite, 53);
    EXPECT_EQ(r.h.rec()->Hoehe, 37);
    const Bytes ref = file(std::string(name) + ".ref");
    const bool colour = ref.size() == 53 * 37 * 3;
    const Bytes got = colour ? test::rgbOf(r.h.rgba()) : r.grey();
    // The statistical window's rounding may differ from numpy's by one level.
    EXPECT_EQ(farApart(got, ref, 1), 0);
    if (std::string(name) != "gray8_j2k.dcm") {
      EXPECT_EQ(r.h.verfahren(), "DICOM");
    }
  }
}

// A data set that ends inside an element is damage, as dcmtk has it: stray bytes after
// the pixel data of a plain file, and a deflated data set (of a smooth picture, whose
// stream has codes to break) smashed anywhere in its stream, its last bytes too: its
// stream may inflate to a few bytes more or fewer than its elements, or end early. Each
// copy dcmtk refuses is refused.
TEST_F(DICOMFilesTest, ADataSetEndingInsideAnElementIsDamage) {
  OD_REQUIRE_INSTALLED(test::haveTool("dcm2pnm") && test::haveTool("img2dcm") && test::haveTool("dcmodify") &&
                           test::haveTool("convert"),
                       "dcmtk");
  test::ScratchFolder folder;
  ASSERT_TRUE(test::runCommand("cd " + folder.path() +
                          " && convert -size 16x8 gradient:red-blue bmp3:p.bmp && img2dcm -i BMP p.bmp p.dcm"
                          " > /dev/null 2>&1 && dcmconv +td p.dcm pdef.dcm"));
  std::vector<std::pair<std::string, Bytes>> copies;
  const Bytes plain = file("rgb.dcm"), deflated = test::readFileBytes(folder.file("pdef.dcm"));
  for (std::size_t stray = 1; stray <= 7; stray += 2) {
    Bytes b = plain;
    b.insert(b.end(), stray, 0x01);
    copies.emplace_back(std::to_string(stray) + " stray bytes", b);
  }
  // Colour samples with no photometric interpretation (a smash may take the element's
  // value): no colour model to read them by.
  ASSERT_TRUE(test::runCommand("cd " + folder.path() +
                               " && cp p.dcm nophoto.dcm && dcmodify -nb -e '(0028,0004)' nophoto.dcm > /dev/null 2>&1"));
  copies.emplace_back("colour with no photometric interpretation", test::readFileBytes(folder.file("nophoto.dcm")));
  unsigned seed = 7;
  const auto next = [&] { return seed = seed * 1103515245u + 12345u, seed >> 16; };
  for (int k = 0; k < 40; ++k) {
    Bytes b = deflated;
    const std::size_t at = 400 + next() % (b.size() - 407);
    for (std::size_t i = 0; i < 8; ++i) b[at + i] = UInt8(next());
    copies.emplace_back("deflated, smashed at " + std::to_string(at), b);
  }
  int judged = 0;
  for (const auto& [what, bytes] : copies) {
    SCOPED_TRACE(what);
    const std::string path = folder.file("copy.dcm");
    ASSERT_TRUE(test::writeFileBytes(path, bytes));
    // dcmtk's verdict; a run the loaded machine could not make is made again, not taken
    // for a refusal.
    const std::string judge = "dcm2pnm " + path + " " + folder.file("copy.ppm");
    int refused = test::commandExitStatus(judge);
    if (refused < 0) refused = test::commandExitStatus(judge);
    ASSERT_GE(refused, 0) << "dcm2pnm could not be run";
    if (refused == 0) continue;
    ++judged;
    DICOMRead r;
    EXPECT_FALSE(r.read(bytes, "copy.dcm"));
    EXPECT_EQ(getCurrentImageContext(r.h.document.get()), nullptr);
  }
  EXPECT_GE(judged, 30) << "copies dcmtk refuses";
  // Bytes after the deflated stream's end are no part of the data set (but the one null
  // byte that pads a stream of odd length).
  for (const Bytes& stray : {Bytes{0, 0}, Bytes{7}, Bytes{1, 2, 3}}) {
    Bytes b = deflated;
    b.insert(b.end(), stray.begin(), stray.end());
    DICOMRead r;
    clearIncompleteImageData();
    EXPECT_FALSE(r.read(b, "copy.dcm")) << stray.size() << " stray bytes";
    EXPECT_NE(incompleteImageDataReason().find("deflated data set ends before the file does"), std::string::npos)
        << incompleteImageDataReason();
    clearIncompleteImageData();
  }
  // The sound files, one with a trailing element of its own and a stream with its pad byte,
  // still read.
  Bytes padded = plain, deflatedPadded = deflated;
  padded.insert(padded.end(), {0xFC, 0xFF, 0xFC, 0xFF, 'O', 'B', 0, 0, 4, 0, 0, 0, 0, 0, 0, 0});
  deflatedPadded.push_back(0);
  for (const Bytes* sound : std::initializer_list<const Bytes*>{&plain, &deflated, &padded, &deflatedPadded}) {
    DICOMRead r;
    EXPECT_TRUE(r.read(*sound, "sound.dcm"));
  }
}

// The transfer syntaxes the readers take by name, one road each: every entry of their
// table has a row here, with the file a writer here makes of it (dcmtk, GDCM, pydicom),
// whose transfer syntax it is and which reads to pydicom's samples, or the reason none
// does. A syntax added to the table without a row fails here.
TEST_F(DICOMFilesTest, EveryTransferSyntaxIsARoadWithItsFileOrItsReason) {
  const struct Road {
    const char* uid;
    const char* file;
    const char* reason;
  } roads[] = {
      {"1.2.840.10008.1.2", "ct_implicit.dcm", nullptr},
      {"1.2.840.10008.1.2.1", "rgb.dcm", nullptr},
      {"1.2.840.10008.1.2.2", "ct_big.dcm", nullptr},
      {"1.2.840.10008.1.2.1.99", "rgb_deflated.dcm", nullptr},
      {"1.2.840.10008.1.2.4.50", nullptr, "lossy: JPEGFragmentsDecodeLikeDcmtk holds it to dcmj2pnm"},
      {"1.2.840.10008.1.2.4.51", "ct_extended.dcm", nullptr},
      {"1.2.840.10008.1.2.4.57", "rgb_lossless.dcm", nullptr},
      {"1.2.840.10008.1.2.4.70", "rgb_sv1.dcm", nullptr},
      {"1.2.840.10008.1.2.4.80", "rgb_jpegls.dcm", nullptr},
      {"1.2.840.10008.1.2.4.81", nullptr, "near-lossless JPEG-LS: lossy, no exact peer here"},
      {"1.2.840.10008.1.2.4.90", "gray8_j2k.dcm", nullptr},
      {"1.2.840.10008.1.2.4.91", nullptr, "lossy JPEG 2000: no exact peer here"},
      {"1.2.840.10008.1.2.5", "rgb_rle.dcm", nullptr},
      {"1.2.840.113619.5.2", "ge.dcm", nullptr},
  };
  for (const DICOMTransferSyntax& syntax : dicomTransferSyntaxes()) {
    SCOPED_TRACE(syntax.uid);
    const Road* road = nullptr;
    for (const Road& r : roads)
      if (std::string(r.uid) == syntax.uid) road = &r;
    ASSERT_NE(road, nullptr) << "no road";
    if (!road->file) {
      EXPECT_NE(road->reason, nullptr);
      continue;
    }
    const Bytes bytes = file(road->file);
    bool signature = false;
    ASSERT_TRUE(recognizeDICOM(bytes.data(), SInt64(bytes.size()), road->file, false, &signature));
    EXPECT_EQ(walkDICOMDataSet(bytes.data(), SInt64(bytes.size()), signature, nullptr).transferSyntax, syntax.uid);
    DICOMRead r;
    r.set("ODDicomImport16BitPerChannel", false);
    ASSERT_TRUE(r.read(bytes, road->file));
    EXPECT_EQ(r.h.document->bildPtr()->Format, FOUR_CHAR_CODE("DICM"));
    const Bytes ref = file(std::string(road->file) + ".ref");
    const bool colour = ref.size() == 53 * 37 * 3;
    EXPECT_EQ(farApart(colour ? test::rgbOf(r.h.rgba()) : r.grey(), ref, 1), 0);
  }
  // And no row names a syntax the table no longer has.
  for (const Road& road : roads) {
    bool known = false;
    for (const DICOMTransferSyntax& syntax : dicomTransferSyntaxes()) known = known || road.uid == std::string(syntax.uid);
    EXPECT_TRUE(known) << road.uid << " is no syntax of the table";
  }
}

// C 40, W 400 with intercept -1024: stored 864 and below are black, 1264 and above white;
// dcmtk's rendering of the same window agrees within a level at 8 and 16 bits.
TEST_F(DICOMFilesTest, TheFileWindowMapsAsDcmtkRendersIt) {
  DICOMRead eight;
  eight.set("ODDicomImport16BitPerChannel", false);
  ASSERT_TRUE(eight.read(file("ct.dcm")));
  const Bytes g = eight.grey();
  EXPECT_EQ(g[0], 0);
  EXPECT_EQ(g[1], 255);
  EXPECT_EQ(g[2], 0);
  EXPECT_EQ(g[3], 255);
  const std::vector<UInt16> dcmtk8 = pgmSamples(file("ct8.pgm"));
  ASSERT_EQ(dcmtk8.size(), g.size());
  int far = 0;
  for (std::size_t i = 0; i < g.size(); ++i) far += std::abs(int(g[i]) - int(dcmtk8[i])) > 1;
  EXPECT_EQ(far, 0);

  DICOMRead sixteen;  // the preference's default: a 16-bit grey image, no dialog
  bool asked = false;
  auto dialogs = std::make_unique<test::ScopedDialogImplementer>(kODBExternalDialogImportId);
  (*dialogs)->showDICOMImportDialog =
      [&](int, SInt32, SInt32, double, double, DICOMPreviewRecord*, ODDocumentData*, bool*, bool*) {
        asked = true;
        return 1;
      };
  sixteen.alertKind = 0;
  ASSERT_TRUE(sixteen.read(file("ct.dcm")));
  dialogs.reset();
  EXPECT_FALSE(asked);
  EXPECT_EQ(sixteen.h.rec()->BitsProPixel, 16);
  const std::vector<UInt16> ours = sixteen.grey16(), dcmtk16 = pgmSamples(file("ct16.pgm"));
  ASSERT_EQ(ours.size(), dcmtk16.size());
  far = 0;
  for (std::size_t i = 0; i < ours.size(); ++i) far += std::abs(int(ours[i]) - int(dcmtk16[i])) > 256;
  EXPECT_EQ(far, 0);
}

// Baseline JPEG fragments go to the JPEG reader from memory: equal to dcmtk's decoding,
// MONOCHROME1's white minimum and signed samples too. The document is a DICOM file, not the JPEG stream its
// frame is: a save in place must not put a bare JPEG in the data set's place.
TEST_F(DICOMFilesTest, JPEGFragmentsDecodeLikeDcmtk) {
  for (const char* name : {"gray8_jpeg", "gray8_mono1_jpeg", "gray8_signed_jpeg"}) {
    SCOPED_TRACE(name);
    DICOMRead r;
    ASSERT_TRUE(r.read(file(std::string(name) + ".dcm")));
    EXPECT_EQ(r.h.document->bildPtr()->Format, FOUR_CHAR_CODE("DICM"));
    const std::vector<UInt16> ref = pgmSamples(file(std::string(name) + ".pgm"));
    const Bytes got = r.grey();
    ASSERT_EQ(got.size(), ref.size());
    int far = 0;
    for (std::size_t i = 0; i < got.size(); ++i) far += std::abs(int(got[i]) - int(ref[i])) > 2;
    EXPECT_EQ(far, 0);
  }
}

// Uncompressed grey pixel data holding a JPEG stream (shorter than the rows and columns
// need): the stream is the picture, equal to Pillow's decoding; where the samples would
// have filled a 16-bit world (the default) it is inverted and its white point levelled. A
// stream that does not decode leaves a white picture, or with
// "ODDicomImportIgnoreJPEGErrors" off abandons the load.
constexpr const char* kHiddenJPEGScript = R"PY(
import io, os, sys
import numpy as np
from PIL import Image
import pydicom
from pydicom.dataset import FileDataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian, generate_uid
out = sys.argv[1]
a = np.zeros((37, 53), np.uint8)
a[:, 18:36] = np.linspace(0, 255, 18).astype(np.uint8)
a[:, 36:] = 255
buffer = io.BytesIO()
Image.fromarray(a, 'L').save(buffer, 'JPEG', quality=95)
stream = buffer.getvalue()
open(os.path.join(out, 'hidden.ref'), 'wb').write(np.array(Image.open(io.BytesIO(stream))).tobytes())
def save(name, pixels):
    meta = FileMetaDataset()
    meta.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.1.1.7'
    meta.MediaStorageSOPInstanceUID = generate_uid()
    meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds = FileDataset(None, {}, file_meta=meta, preamble=b'\0' * 128)
    ds.is_little_endian, ds.is_implicit_VR = True, False
    ds.Modality = 'OT'
    ds.Rows, ds.Columns = 37, 53
    ds.SamplesPerPixel = 1
    ds.PhotometricInterpretation = 'MONOCHROME2'
    ds.BitsAllocated, ds.BitsStored, ds.HighBit, ds.PixelRepresentation = 16, 12, 11, 0
    ds.PixelData = pixels + b'\0' * (len(pixels) % 2)
    ds.save_as(os.path.join(out, name), write_like_original=False)
assert len(stream) < 2 * 37 * 53
save('hidden.dcm', b'\x12\x34' + stream)
save('broken.dcm', b'\xff\xd8' + bytes(range(200)))
)PY";

TEST(DICOMHiddenJPEGTest, AJPEGStreamInTheSamplesIsThePicture) {
  OD_REQUIRE_INSTALLED(test::havePythonModule("pydicom") && test::havePillow(), "python3-pydicom and python3-pil");
  test::ScratchFolder folder;
  ASSERT_TRUE(test::runPython(folder.path(), kHiddenJPEGScript, folder.path()))
      << test::captureCommand("cat " + folder.file("python.log"));
  const Bytes hidden = test::readFileBytes(folder.file("hidden.dcm"));
  const Bytes ref = test::readFileBytes(folder.file("hidden.ref"));
  DICOMRead eight;
  eight.set("ODDicomImport16BitPerChannel", false);
  ASSERT_TRUE(eight.read(hidden));
  EXPECT_EQ(eight.h.verfahren(), "DICOM");
  EXPECT_EQ(farApart(eight.grey(), ref, 2), 0);

  DICOMRead inverted;
  ASSERT_TRUE(inverted.read(hidden));
  Bytes negative = ref;
  for (UInt8& v : negative) v = UInt8(255 - v);
  EXPECT_EQ(inverted.h.rec()->BitsProPixel, 8);
  EXPECT_EQ(farApart(inverted.grey(), negative, 2), 0);

  const Bytes broken = test::readFileBytes(folder.file("broken.dcm"));
  DICOMRead kept, abandoned;
  ASSERT_TRUE(kept.read(broken));
  EXPECT_EQ(kept.grey(), Bytes(53 * 37, 255));
  abandoned.set("ODDicomImportIgnoreJPEGErrors", false);
  EXPECT_FALSE(abandoned.read(broken));
  EXPECT_EQ(getCurrentImageContext(abandoned.h.document.get()), nullptr);
  EXPECT_EQ(abandoned.h.cancel, 1);
}

// The window dialog: asked in an interactive open with the file's window in modality
// units; a new window redraws the image; a cancel abandons the load; slide shows,
// previews and batches without a record are never asked.
TEST_F(DICOMFilesTest, TheWindowDialogSeesTheFileWindowAndCanCancel) {
  test::ScopedDialogImplementer dialogs(kODBExternalDialogImportId);
  auto& ask = dialogs->showDICOMImportDialog;
  SInt32 centre = 0, width = 0;
  int answer = 1;
  ask = [&](int, SInt32 c, SInt32 w, double, double, DICOMPreviewRecord* record, ODDocumentData* document, bool*,
            bool*) {
    centre = c, width = w;
    double dw = 0, dh = 0;
    getDocumentSizeForDICOMPreview(document, &dw, &dh);
    EXPECT_EQ(dw, 53);
    setDICOMPreviewWindow(record, 40, 2);  // narrow: 864 (HU -160) black, 1264 white
    CGContextRef copy = copyDICOMPreviewContext(record);
    EXPECT_NE(copy, nullptr);
    CGContextRelease(copy);
    return answer;
  };
  DICOMRead r;
  r.set("ODDicomImport16BitPerChannel", false);
  r.alertKind = 0;
  ASSERT_TRUE(r.read(file("ct.dcm")));
  EXPECT_EQ(centre, 40);
  EXPECT_EQ(width, 400);
  const Bytes g = r.grey();
  EXPECT_EQ(g[2], 0);    // 800: HU -224
  EXPECT_EQ(g[3], 255);  // 1300: HU 276

  answer = 2;
  DICOMRead cancelled;
  cancelled.set("ODDicomImport16BitPerChannel", false);
  cancelled.alertKind = 0;
  EXPECT_FALSE(cancelled.read(file("ct.dcm")));
  EXPECT_EQ(cancelled.h.cancel, 1);
  EXPECT_EQ(getCurrentImageContext(cancelled.h.document.get()), nullptr);

  for (int kind : {1, 2, 4}) {
    centre = 0;
    DICOMRead quiet;
    quiet.set("ODDicomImport16BitPerChannel", false);
    quiet.alertKind = kind;
    EXPECT_TRUE(quiet.read(file("ct.dcm")));
    EXPECT_EQ(centre, 0) << kind;
  }
  // A batch that chose its own window applies it without asking.
  SInt32 useForAll = 0, useThis = 1;
  double low = 0, high = 1;
  const DICOMBatchAnswers answers{&useForAll, &useThis, &low, &high};
  DICOMRead batch;
  batch.set("ODDicomImport16BitPerChannel", false);
  batch.alertKind = 1;
  ASSERT_TRUE(batch.read(file("ct.dcm"), "image.dcm", true, &answers));
  EXPECT_EQ(centre, 0);
  EXPECT_EQ(batch.grey()[0], 255);
  ask = nullptr;
}

// The program converts a CT image as a user does: a 16-bit PNG through the file's
// window, equal to dcmtk's 16-bit rendering within a level (256), uncompressed and as
// GDCM's JPEG 2000 copy (whose 12-bit samples the JPEG 2000 reader alone would level);
// the PNG's text holds none of the patient's fields.
TEST_F(DICOMFilesTest, TheProgramConvertsFromDICOM) {
  const std::string program = test::ordalithProgram();
  OD_REQUIRE_INSTALLED(!program.empty(), "the ordalith program of this build (target ordalith)");
  const std::vector<UInt16> dcmtk16 = pgmSamples(file("ct16.pgm"));
  for (const char* name : {"ct.dcm", "ct_j2k.dcm"}) {
    SCOPED_TRACE(name);
    test::ScratchFolder folder;
    const std::string log = folder.file("ordalith.log");
    ASSERT_TRUE(test::runCommand(program + " -convert " + shared()->file(name) + " -to " + folder.file("ct.png") +
                                     " -format PNG",
                                 log))
        << test::captureCommand("cat " + log);
    ASSERT_TRUE(test::runCommand("/usr/bin/python3 -c \"import sys, numpy as np; from PIL import Image; "
                                 "a = np.array(Image.open(sys.argv[1])).astype('>u2'); "
                                 "open(sys.argv[2], 'wb').write(b'P5 53 37 65535\\n' + a.tobytes())\" " +
                                 folder.file("ct.png") + " " + folder.file("ct.pgm")));
    const std::vector<UInt16> ours = pgmSamples(test::readFileBytes(folder.file("ct.pgm")));
    ASSERT_EQ(ours.size(), dcmtk16.size());
    int far = 0;
    for (std::size_t i = 0; i < ours.size(); ++i) far += std::abs(int(ours[i]) - int(dcmtk16[i])) > 256;
    EXPECT_EQ(far, 0);
    // The scan's description reaches the PNG's text; the patient's name and ID do not.
    const std::string text = test::captureCommand("/usr/bin/python3 -c \"import sys; from PIL import Image; "
                                                  "print(' '.join(Image.open(sys.argv[1]).text.values()))\" " +
                                                  folder.file("ct.png"));
    EXPECT_NE(text.find("Modality"), std::string::npos) << text;
    for (const char* patient : {"Patient", "Doe", "Jane", "4711"})
      EXPECT_EQ(text.find(patient), std::string::npos) << text;
  }
}

// RLE files cut short (dcmtk's copies, cut at the end and inside each segment) follow the
// readers' rule for damaged data: the samples every segment reached open, the rest stays
// white, and the data is named incomplete; the program writes nothing and exits 1.
TEST_F(DICOMFilesTest, CutRLEFilesOpenAsFarAsTheyReachAndSaySo) {
  const std::string program = test::ordalithProgram();
  OD_REQUIRE_INSTALLED(!program.empty(), "the ordalith program of this build (target ordalith)");
  for (const char* name : {"ct_rle.dcm", "rgb_rle.dcm"}) {
    const Bytes whole = file(name), ref = file(std::string(name) + ".ref");
    const std::size_t channels = ref.size() / (53 * 37);
    for (const int percent : {99, 90, 75, 60}) {
      SCOPED_TRACE(std::string(name) + " cut at " + std::to_string(percent) + "%");
      const Bytes cut(whole.begin(), whole.begin() + std::ptrdiff_t(whole.size() * std::size_t(percent) / 100));
      DICOMRead r;
      r.set("ODDicomImport16BitPerChannel", false);
      clearIncompleteImageData();
      ASSERT_TRUE(r.read(cut, name)) << r.h.context->messageStr;
      EXPECT_TRUE(incompleteImageDataReported());
      const Bytes got = channels == 3 ? test::rgbOf(r.h.rgba()) : r.grey();
      ASSERT_EQ(got.size(), ref.size());
      // Each pixel is the reference's (within the window's rounding) or white, the last
      // one white; a cut near the end keeps the top row.
      int wrong = 0;
      for (std::size_t i = 0; i < got.size(); i += channels) {
        const bool same = std::equal(got.begin() + std::ptrdiff_t(i), got.begin() + std::ptrdiff_t(i + channels),
                                     ref.begin() + std::ptrdiff_t(i),
                                     [](UInt8 a, UInt8 b) { return std::abs(int(a) - int(b)) <= 1; });
        const bool white = std::all_of(got.begin() + std::ptrdiff_t(i), got.begin() + std::ptrdiff_t(i + channels),
                                       [](UInt8 v) { return v == 255; });
        wrong += !same && !white;
      }
      EXPECT_EQ(wrong, 0);
      EXPECT_EQ(Bytes(got.end() - std::ptrdiff_t(channels), got.end()), Bytes(channels, 255));
      if (percent == 99) {
        EXPECT_EQ(farApart(Bytes(got.begin(), got.begin() + std::ptrdiff_t(53 * channels)),
                           Bytes(ref.begin(), ref.begin() + std::ptrdiff_t(53 * channels)), 1),
                  0);
      }

      test::ScratchFolder folder;
      const std::string path = folder.file("cut.dcm"), out = folder.file("cut.png"), log = folder.file("log.txt");
      ASSERT_TRUE(test::writeFileBytes(path, cut));
      EXPECT_FALSE(test::runCommand(program + " -convert " + path + " -to " + out + " -format PNG", log));
      EXPECT_FALSE(std::filesystem::exists(out));
      EXPECT_NE(test::captureCommand("cat " + log).find("cut.dcm\" ends before the picture does"), std::string::npos)
          << test::captureCommand("cat " + log);
    }
  }
}

// Encapsulated pixel data ends with its Sequence Delimitation Item, and what follows is
// elements of the data set (dcmtk refuses both faults): stray bytes after the delimiter,
// or the delimiter smashed, are damage on every compressed road, nothing read. A few
// padding bytes after it are not.
TEST_F(DICOMFilesTest, WhatEndsCompressedPixelDataIsItsDelimiter) {
  for (const char* name : {"gray8_jpeg.dcm", "ct_lossless.dcm", "ct_jpegls.dcm", "ct_rle.dcm", "rgb_rle.dcm",
                           "gray8_j2k.dcm", "rgb_sv1.dcm", "rgb_jpegls.dcm"}) {
    const Bytes whole = file(name);
    ASSERT_GT(whole.size(), 8u);
    // The file ends with the delimiter (FFFE,E0DD) of length 0.
    ASSERT_EQ(Bytes(whole.end() - 8, whole.end()), Bytes({0xFE, 0xFF, 0xDD, 0xE0, 0, 0, 0, 0})) << name;
    Bytes stray = whole;
    for (int i = 0; i < 3; ++i) {
      const std::string garbage("\0garbage-after-end", 18);
      stray.insert(stray.end(), garbage.begin(), garbage.end());
    }
    Bytes smashed = whole;
    for (std::size_t i = smashed.size() - 8; i < smashed.size(); ++i) smashed[i] ^= 0x5A;
    Bytes padded = whole;
    padded.insert(padded.end(), {0, 0});
    for (const auto& [what, bytes, reads] : {std::tuple{"stray bytes after the delimiter", stray, false},
                                            std::tuple{"the delimiter smashed", smashed, false},
                                            std::tuple{"two padding bytes", padded, true}}) {
      SCOPED_TRACE(std::string(name) + ": " + what);
      DICOMRead r;
      clearIncompleteImageData();
      EXPECT_EQ(r.read(bytes, name), reads) << r.h.context->messageStr;
      EXPECT_EQ(damagedImageDataReported(), !reads) << incompleteImageDataReason();
      clearIncompleteImageData();
    }
  }
}

// Damage a whole file hides: RLE segments whose offsets were shifted decode into other
// samples (the picture opens marked damaged), and Rows and Columns that do not describe
// the compressed frame refuse the file.
TEST_F(DICOMFilesTest, ShiftedSegmentsAndAHeaderOfAnotherSizeAreDamage) {
  const auto find = [](const Bytes& b, std::initializer_list<UInt8> what) {
    const auto i = std::search(b.begin(), b.end(), what.begin(), what.end());
    return i == b.end() ? std::size_t(0) : std::size_t(i - b.begin());
  };
  for (const char* name : {"ct_rle.dcm", "rgb_rle.dcm"}) {
    SCOPED_TRACE(name);
    Bytes b = file(name);
    // The pixel data's items: the offset table, then the fragment with its RLE header.
    std::size_t at = find(b, {0xE0, 0x7F, 0x10, 0x00, 'O', 'B'});
    ASSERT_GT(at, 0u);
    at += 12;
    const std::size_t table = std::size_t(b[at + 4] | b[at + 5] << 8);
    const std::size_t header = at + 8 + table + 8;
    ASSERT_LT(header + 12, b.size());
    b[header + 8] = UInt8(b[header + 8] + 2);  // the second segment starts two bytes later
    DICOMRead r;
    clearIncompleteImageData();
    ASSERT_TRUE(r.read(b, name)) << r.h.context->messageStr;
    EXPECT_TRUE(damagedImageDataReported());
    clearIncompleteImageData();
  }
  // A deflated data set cut inside its stream: the stream does not inflate whole, and
  // nothing is read from it.
  {
    const Bytes whole = file("ct_deflated.dcm");
    for (const std::size_t kept : {whole.size() / 4, whole.size() * 3 / 4, whole.size() - 1}) {
      const Bytes b(whole.begin(), whole.begin() + std::ptrdiff_t(kept));
      DICOMRead r;
      clearIncompleteImageData();
      EXPECT_FALSE(r.read(b, "ct_deflated.dcm"));
      EXPECT_NE(incompleteImageDataReason().find("deflated data set does not inflate whole"), std::string::npos)
          << incompleteImageDataReason();
      clearIncompleteImageData();
    }
  }
  // A meta header element's length 256 more than it is (dcmtk: "larger than remaining
  // bytes" once its walk is lost): the file is damaged, not read from the wrong bytes.
  for (const char* name : {"rgb_lossless.dcm", "gray8.dcm"}) {
    SCOPED_TRACE(name);
    Bytes b = file(name);
    const std::size_t at = find(b, {0x02, 0x00, 0x02, 0x00, 'U', 'I'});
    ASSERT_GT(at, 0u);
    ++b[at + 7];
    DICOMRead r;
    clearIncompleteImageData();
    EXPECT_FALSE(r.read(b, name));
    EXPECT_TRUE(damagedImageDataReported());
    EXPECT_NE(incompleteImageDataReason().find("meta header"), std::string::npos) << incompleteImageDataReason();
    clearIncompleteImageData();
  }
  Bytes jpeg = file("gray8_jpeg.dcm");
  for (UInt8 element : {0x10, 0x11}) {  // Rows, Columns
    const std::size_t at = find(jpeg, {0x28, 0x00, element, 0x00, 'U', 'S', 2, 0});
    ASSERT_GT(at, 0u);
    jpeg[at + 8] = jpeg[at + 9] = 0xFF;
  }
  DICOMRead r;
  EXPECT_FALSE(r.read(jpeg, "size.dcm"));
  EXPECT_NE(r.h.context->messageStr.find("is damaged: its header gives 65535 x 65535 pixels"), std::string::npos)
      << r.h.context->messageStr;
}

// Grey samples stored in the high bits of their word (HighBit above BitsStored - 1) read
// as the same ramp stored from bit 0, uncompressed in either byte order, RLE and JPEG-LS,
// as dcmtk reads them: 16 bits with 8 or 12 stored, 8 bits with 6 stored.
TEST(DICOMHighBit, StoredBitsEndAtHighBit) {
  OD_REQUIRE_INSTALLED(test::haveTool("gdcmimg") && test::haveTool("dcmodify") && test::haveTool("dcmcrle") &&
                           test::haveTool("dcmcjpls") && test::haveTool("dcmconv") && test::haveTool("python3"),
                       "dcmtk and GDCM");
  test::ScratchFolder folder;
  const std::string ramps =
      "import struct\n"
      "v = [(x * 4 + y) % 256 for y in range(48) for x in range(64)]\n"
      "def pgm(n, s, m):\n"
      "    data = b''.join(struct.pack('>H', a) for a in s) if m > 255 else bytes(s)\n"
      "    open(n, 'wb').write(b'P5\\n64 48\\n%d\\n' % m + data)\n"
      "pgm('s8lo.pgm', v, 65535); pgm('s8hi.pgm', [a << 8 for a in v], 65535)\n"
      "pgm('s12lo.pgm', [a * 16 for a in v], 65535); pgm('s12hi.pgm', [a << 8 for a in v], 65535)\n"
      "pgm('s6lo.pgm', [a >> 2 for a in v], 255); pgm('s6hi.pgm', [a >> 2 << 2 for a in v], 255)\n";
  ASSERT_TRUE(test::writeFileBytes(folder.file("ramps.py"), Bytes(ramps.begin(), ramps.end())));
  ASSERT_TRUE(test::runCommand(
      "cd " + folder.path() + " && (python3 ramps.py"
      " && for f in s8lo s8hi s12lo s12hi s6lo s6hi; do gdcmimg $f.pgm $f.dcm || exit 1; done"
      " && dcmodify -nb -m '(0028,0101)=8' -m '(0028,0102)=7' s8lo.dcm"
      " && dcmodify -nb -m '(0028,0101)=8' -m '(0028,0102)=15' s8hi.dcm"
      " && dcmodify -nb -m '(0028,0101)=12' -m '(0028,0102)=11' s12lo.dcm"
      " && dcmodify -nb -m '(0028,0101)=12' -m '(0028,0102)=15' s12hi.dcm"
      " && dcmodify -nb -m '(0028,0101)=6' -m '(0028,0102)=5' s6lo.dcm"
      " && dcmodify -nb -m '(0028,0101)=6' -m '(0028,0102)=7' s6hi.dcm"
      " && for f in s8lo s8hi s12lo s12hi s6lo s6hi; do dcmconv +tb $f.dcm ${f}_be.dcm && dcmcrle $f.dcm ${f}_rle.dcm"
      " && dcmcjpls $f.dcm ${f}_jls.dcm"
      " || exit 1; done) > /dev/null 2>&1"));
  for (const char* stored : {"s8", "s12", "s6"})
    for (const char* road : {"", "_be", "_rle", "_jls"}) {
      SCOPED_TRACE(std::string(stored) + road);
      DICOMRead low, high;
      ASSERT_TRUE(low.read(test::readFileBytes(folder.file(std::string(stored) + "lo" + road + ".dcm"))));
      ASSERT_TRUE(high.read(test::readFileBytes(folder.file(std::string(stored) + "hi" + road + ".dcm"))))
          << high.h.context->messageStr;
      const Bytes lows = low.grey();
      EXPECT_GT(std::set<UInt8>(lows.begin(), lows.end()).size(), 60u) << "a ramp, not one grey";
      EXPECT_EQ(high.grey(), lows);
    }
}

// What the header says of the samples holds on every road, as dcmtk has it: colour
// samples with no (or an empty) photometric interpretation, or a grey one (which dcmtk
// reads by the samples' count, and is refused here all the same); more frames claimed
// than the compressed data holds, by its fragments or its offset table; stored bits
// beyond the allocated ones or a high bit that does not fit them; no BitsAllocated; a
// number of samples other than the compressed stream's components (colour streams marked
// grey, grey ones marked RGB); palette pixels without their lookup tables; a four-sample
// colour model (ARGB, CMYK) over one or three samples, and a model no reader here takes
// (HSV), or one JPEG 2000's alone (YBR_RCT) on another road, which no JPEG or JPEG 2000
// road may pass by decoding its stream. Each copy the
// format's own decoder refuses (dcmtk's, GDCM's for JPEG 2000) is refused with its
// reason; the sound colour and grey files they were made of read.
TEST_F(DICOMFilesTest, AHeaderItsSamplesDoNotFitIsDamageOnEveryRoad) {
  OD_REQUIRE_INSTALLED(test::haveTool("img2dcm") && test::haveTool("dcmodify") && test::haveTool("dcmj2pnm") &&
                           test::haveTool("dcml2pnm") && test::haveTool("convert"),
                       "dcmtk and ImageMagick");
  test::ScratchFolder folder;
  ASSERT_TRUE(test::runCommand(
      "cd " + folder.path() +
      " && (convert -size 24x16 gradient:red-blue bmp3:p.bmp && img2dcm -i BMP p.bmp p_ex.dcm"
      " && dcmcjpeg p_ex.dcm p_jb.dcm && dcmcjpeg +ee p_ex.dcm p_jext.dcm && dcmcjpeg +ep p_ex.dcm p_jprog.dcm"
      " && dcmcjpeg +el p_ex.dcm p_jl.dcm && dcmcjpls p_ex.dcm p_jls.dcm && dcmcrle p_ex.dcm p_rle.dcm"
      " && gdcmconv --j2k p_ex.dcm p_j2k.dcm"
      " && convert -size 24x16 gradient:red-blue -colorspace gray -type grayscale -quality 90 g.jpg"
      " && img2dcm g.jpg g_jpg.dcm && dcmdjpeg g_jpg.dcm g_ex.dcm && dcmcjpeg g_ex.dcm g_jb.dcm"
      " && dcmcjpeg +ee g_ex.dcm g_jext.dcm && dcmcjpeg +ep g_ex.dcm g_jprog.dcm && dcmcrle g_ex.dcm g_rle.dcm && gdcmconv --j2k g_ex.dcm g_j2k.dcm)"
      " > /dev/null 2>&1"));
  enum Sources { Colour = 1, Grey = 2, Both = 3 };
  const struct Edit {
    const char* name;
    const char* dcmodify;
    const char* reason;
    bool refusedAnyway = false;  // dcmtk reads such samples by their count
    int on = Colour;
  } edits[] = {
      {"nophoto", "-ea '(0028,0004)'", "3 samples a pixel but no photometric interpretation"},
      {"emptyphoto", "-m '(0028,0004)='", "3 samples a pixel but no photometric interpretation"},
      {"grey", "-m '(0028,0004)=MONOCHROME2'", "3 samples a pixel under the grey interpretation MONOCHROME2", true},
      {"frames2", "-i '(0028,0008)=2'", "holds 1 frame(s) where its header claims 2"},
      {"stored12", "-m '(0028,0101)=12'", "BitsAllocated (8), BitsStored (12) and HighBit (7) do not fit"},
      {"highbit9", "-m '(0028,0102)=9'", "BitsAllocated (8), BitsStored (8) and HighBit (9) do not fit"},
      {"onesample", "-m '(0028,0002)=1' -m '(0028,0004)=MONOCHROME2' -ea '(0028,0006)'",
       "its header gives 1 sample a pixel where its"},
      {"threesamples", "-m '(0028,0002)=3' -m '(0028,0004)=RGB' -i '(0028,0006)=0'",
       "its header gives 3 samples a pixel where its", false, Grey},
      {"noallocated", "-ea '(0028,0100)'", "its header gives no BitsAllocated", false, Both},
      {"palette", "-m '(0028,0004)=PALETTE COLOR'", "its palette's lookup tables are missing", false, Grey},
      {"ybr", "-m '(0028,0004)=YBR_FULL_422'", "under the colour interpretation YBR_FULL_422, which has three", false,
       Grey},
      {"argb", "-m '(0028,0004)=ARGB'", "under the colour interpretation ARGB, which has four", false, Both},
      {"cmyk", "-m '(0028,0004)=CMYK'", "under the colour interpretation CMYK, which has four", true, Both},
      {"hsv", "-m '(0028,0004)=HSV'", "photometric interpretation HSV, which Ordalith does not read", true},
      {"rct", "-m '(0028,0004)=YBR_RCT'", "photometric interpretation YBR_RCT, which Ordalith does not read"},
  };
  int judged = 0;
  for (const char* source : {"p_ex", "p_jb", "p_jext", "p_jprog", "p_jl", "p_jls", "p_rle", "p_j2k", "g_ex", "g_jb",
                             "g_jext", "g_jprog", "g_rle", "g_j2k"}) {
    const std::string sound = folder.file(std::string(source) + ".dcm");
    {
      SCOPED_TRACE(source);
      DICOMRead r;
      EXPECT_TRUE(r.read(test::readFileBytes(sound), "sound.dcm")) << r.h.context->messageStr;
    }
    const bool j2k = std::string(source).ends_with("_j2k");
    for (const Edit& edit : edits) {
      if (!(edit.on & (source[0] == 'g' ? Grey : Colour))) continue;
      SCOPED_TRACE(std::string(source) + ", " + edit.name);
      const std::string copy = folder.file("copy.dcm");
      ASSERT_TRUE(test::runCommand("cp " + sound + " " + copy + " && dcmodify -nb " + edit.dcmodify + " " + copy +
                                   " > /dev/null 2>&1"));
      const std::string judge = j2k ? "gdcmconv --raw " + copy + " " + folder.file("raw.dcm")
                                    : std::string(std::string(source) == "p_jls" ? "dcml2pnm" : "dcmj2pnm") +
                                          " +on " + copy + " " + folder.file("copy.png");
      if (!edit.refusedAnyway && test::runCommand(judge + " > /dev/null 2>&1")) continue;
      judged += !edit.refusedAnyway;
      DICOMRead r;
      clearIncompleteImageData();
      EXPECT_FALSE(r.read(test::readFileBytes(copy), "copy.dcm"));
      EXPECT_EQ(getCurrentImageContext(r.h.document.get()), nullptr);
      EXPECT_NE((incompleteImageDataReason() + " / " + r.h.context->messageStr).find(edit.reason), std::string::npos)
          << incompleteImageDataReason() << " / " << r.h.context->messageStr;
      clearIncompleteImageData();
    }
  }
  EXPECT_GE(judged, 50) << "copies the format's own decoders refuse";
  // Three frames whose offset table has three entries, the header claiming four.
  const std::string frames = folder.file("frames_rle.dcm"), four = folder.file("four.dcm");
  ASSERT_TRUE(test::runCommand("(dcmcrle " + shared()->file("frames.dcm") + " " + frames + " && cp " + frames + " " +
                               four + " && dcmodify -nb -m '(0028,0008)=4' " + four + ") > /dev/null 2>&1"));
  EXPECT_FALSE(test::runCommand("dcmj2pnm +on " + four + " " + folder.file("four.png") + " > /dev/null 2>&1"));
  DICOMRead sound, claimed;
  EXPECT_TRUE(sound.read(test::readFileBytes(frames), "frames_rle.dcm")) << sound.h.context->messageStr;
  clearIncompleteImageData();
  EXPECT_FALSE(claimed.read(test::readFileBytes(four), "four.dcm"));
  EXPECT_NE(incompleteImageDataReason().find("holds 3 frame(s) where its header claims 4"), std::string::npos)
      << incompleteImageDataReason();
  clearIncompleteImageData();
}

// Data sets built here element by element, for what no writer makes on purpose.
struct DataSetBuilder {
  Bytes b;
  bool implicitVR = false;
  void le16(UInt32 v) { b.push_back(UInt8(v)), b.push_back(UInt8(v >> 8)); }
  void le32(UInt32 v) { le16(v & 0xFFFF), le16(v >> 16); }
  void element(UInt16 g, UInt16 e, const char* vr, const std::string& value) {
    le16(g), le16(e);
    if (implicitVR) {
      le32(UInt32(value.size()));
    } else {
      b.push_back(UInt8(vr[0])), b.push_back(UInt8(vr[1]));
      le16(UInt32(value.size()));
    }
    b.insert(b.end(), value.begin(), value.end());
  }
  void us(UInt16 g, UInt16 e, UInt16 v) { element(g, e, "US", std::string{char(v & 0xFF), char(v >> 8)}); }
  void image(UInt16 rows, UInt16 cols, UInt16 bits) {
    us(0x0028, 0x0002, 1), us(0x0028, 0x0010, rows), us(0x0028, 0x0011, cols), us(0x0028, 0x0100, bits),
        us(0x0028, 0x0101, bits);
  }
  void pixels(const Bytes& data) {
    le16(0x7FE0), le16(0x0010);
    if (implicitVR) {
      le32(UInt32(data.size()));
    } else {
      b.push_back('O'), b.push_back('W'), le16(0), le32(UInt32(data.size()));
    }
    b.insert(b.end(), data.begin(), data.end());
  }
  static DataSetBuilder signedFile() {
    DataSetBuilder d;
    d.b.assign(128, 0);
    d.b.insert(d.b.end(), {'D', 'I', 'C', 'M'});
    return d;
  }
};

// Recognition: the signature (not in a file of exactly 132 bytes), preamble-less files
// whose first two elements are in group 0008, the five extensions; else a probe declines.
TEST(DICOMDataSetTest, RecognitionTable) {
  Bytes exact(132, 0);
  std::memcpy(exact.data() + 128, "DICM", 4);
  bool sig = false;
  EXPECT_FALSE(recognizeDICOM(exact.data(), 132, "x.bin", true, &sig));
  exact.push_back(0);
  EXPECT_TRUE(recognizeDICOM(exact.data(), 133, "x.bin", true, &sig));
  EXPECT_TRUE(sig);
  DataSetBuilder acr;
  acr.implicitVR = true;
  acr.element(0x0008, 0x0060, "CS", "OT");
  acr.element(0x0008, 0x0070, "LO", "Maker ");
  EXPECT_TRUE(recognizeDICOM(acr.b.data(), SInt64(acr.b.size()), "scan", true, &sig));
  EXPECT_FALSE(sig);
  DataSetBuilder patient;
  patient.implicitVR = true;
  patient.element(0x0010, 0x0010, "PN", "Doe");
  patient.element(0x0010, 0x0020, "LO", "12");
  EXPECT_FALSE(recognizeDICOM(patient.b.data(), SInt64(patient.b.size()), "scan", true, &sig));
  for (const char* name : {"a.dic", "a.RVG", "a.acr", "a.dcm", "a.oib"})
    EXPECT_TRUE(recognizeDICOM(patient.b.data(), SInt64(patient.b.size()), name, true, &sig)) << name;
  EXPECT_TRUE(recognizeDICOM(patient.b.data(), SInt64(patient.b.size()), "scan", false, &sig));
}

// Comment lines: names from the dictionary, a value of 254 bytes kept, one of 300
// dropped, no line of the patient group, items of a sequence of undefined length
// walked into.
TEST(DICOMDataSetTest, CommentLinesAndSequences) {
  DataSetBuilder d = DataSetBuilder::signedFile();
  d.element(0x0008, 0x0060, "CS", "CT");
  d.element(0x0008, 0x1030, "LO", std::string(254, 'a'));
  d.element(0x0008, 0x103E, "LO", std::string(300, 'b'));
  d.element(0x0010, 0x0010, "PN", "Doe^Jane");
  d.element(0x0010, 0x0020, "LO", "ID-4711");
  d.element(0x0010, 0x0030, "DA", "19700101");
  // (0008,1110) SQ of undefined length with one item of undefined length.
  d.le16(0x0008), d.le16(0x1110), d.b.push_back('S'), d.b.push_back('Q'), d.le16(0), d.le32(0xFFFFFFFF);
  d.le16(0xFFFE), d.le16(0xE000), d.le32(0xFFFFFFFF);
  d.element(0x0008, 0x0070, "LO", "Inner");
  d.le16(0xFFFE), d.le16(0xE00D), d.le32(0);
  d.le16(0xFFFE), d.le16(0xE0DD), d.le32(0);
  d.image(2, 2, 8);
  d.pixels({1, 2, 3, 4});
  void* comment = nullptr;
  const DICOMDataSet set = walkDICOMDataSet(d.b.data(), SInt64(d.b.size()), true, &comment);
  const std::string text(static_cast<const char*>(comment), getSizedBlockSize(comment));
  freeSizedBlockRaw(&comment);
  EXPECT_NE(text.find("Modality: CT\rStudy Description: " + std::string(254, 'a') + "\r"), std::string::npos);
  EXPECT_EQ(text.find("Series Description"), std::string::npos);
  for (const char* patient : {"Patient", "Doe", "4711", "1970"}) EXPECT_EQ(text.find(patient), std::string::npos) << patient;
  EXPECT_NE(text.find("Item: \rManufacturer: Inner\rItem Delimitation Item: \rSequence Delimitation Item: "),
            std::string::npos);
  EXPECT_EQ(set.rows, 2);
  EXPECT_EQ(set.pixelLength, 4);
  EXPECT_FALSE(set.pixelsBySearch);
}

// A signed file without transfer syntax whose data set is implicit: an element of
// length 0x4100 is taken for one with a value representation and derails the walk;
// the tag search then finds the pixels. With the transfer syntax in the meta group the
// walk follows it and reads the same file straight.
TEST(DICOMDataSetTest, ADerailedWalkFallsBackOnTheTagSearch) {
  for (bool withSyntax : {false, true}) {
    DataSetBuilder d = DataSetBuilder::signedFile();
    if (withSyntax) d.element(0x0002, 0x0010, "UI", std::string("1.2.840.10008.1.2\0", 18));
    d.implicitVR = true;
    d.image(4, 4, 8);
    d.element(0x0009, 0x0010, "LO", std::string(0x4100, 'x'));
    Bytes pixels;
    for (int i = 0; i < 16; ++i) pixels.push_back(UInt8(i * 10));
    d.pixels(pixels);
    const DICOMDataSet set = walkDICOMDataSet(d.b.data(), SInt64(d.b.size()), true, nullptr);
    EXPECT_EQ(set.pixelsBySearch, !withSyntax);
    EXPECT_EQ(set.pixelOffset, SInt64(d.b.size()) - 16);
    DICOMRead r;
    ASSERT_TRUE(r.read(d.b));
    EXPECT_EQ(r.h.rec()->Breite * 100 + r.h.rec()->Hoehe, 404) << withSyntax;
    EXPECT_EQ(r.grey(), pixels);
  }
}

// Damaged files end in a decline or a clear failure, never a read past the data:
// every truncation of a real file, lying lengths, sizes beyond the data, and
// fragments that claim more than there is.
TEST(DICOMDataSetTest, DamagedFilesDeclineOrFailCleanly) {
  DataSetBuilder d = DataSetBuilder::signedFile();
  d.image(4, 4, 16);
  Bytes samples(32);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = UInt8(i * 7);
  d.pixels(samples);
  for (std::size_t cut = 0; cut < d.b.size(); ++cut) {
    DICOMRead r;
    r.read(Bytes(d.b.begin(), d.b.begin() + std::ptrdiff_t(cut)));
  }
  // A picture of 65535 × 65535 claimed by a few bytes is refused before allocation.
  DataSetBuilder huge = DataSetBuilder::signedFile();
  huge.image(65535, 65535, 16);
  huge.pixels({1, 2, 3, 4});
  DICOMRead big;
  EXPECT_FALSE(big.read(huge.b));
  // Encapsulated pixels whose fragment length runs past the data, and a garbage
  // fragment: a failure with its message, no image.
  for (UInt32 fragmentLength : {0x7FFFFFF0u, 40u}) {
    DataSetBuilder e = DataSetBuilder::signedFile();
    e.image(8, 8, 8);
    e.le16(0x7FE0), e.le16(0x0010), e.b.push_back('O'), e.b.push_back('B'), e.le16(0), e.le32(0xFFFFFFFF);
    e.le16(0xFFFE), e.le16(0xE000), e.le32(0);
    e.le16(0xFFFE), e.le16(0xE000), e.le32(fragmentLength);
    e.b.insert(e.b.end(), 40, 0x11);
    DICOMRead r;
    EXPECT_FALSE(r.read(e.b));
    EXPECT_EQ(r.h.cancel, 1);
  }
}

// A JPEG-baseline file whose one fragment has a frame header of precision 106: the JPEG
// reader refuses it, and the decoder it then goes to (GDCM, whose assertions Debian
// keeps) aborts on it. The abort ends the decoder's process only: the program reports
// the file as undecodable and fails, writing nothing.
TEST(DICOMDamagedFragmentTest, TheProgramReportsAFragmentItsDecoderAbortsOn) {
  const std::string program = test::ordalithProgram();
  OD_REQUIRE_INSTALLED(!program.empty(), "the ordalith program of this build (target ordalith)");
  const std::string fixture =
      std::filesystem::absolute(std::string(OD_SOURCE_DIR) + "/testdata/damaged/jpeg-fragment.dcm").string();
  ASSERT_EQ(test::readFileBytes(fixture).size(), 282u);
  test::ScratchFolder folder;
  const std::string log = folder.file("ordalith.log"), png = folder.file("out.png");
  EXPECT_EQ(test::runProgramStatus("-convert " + fixture + " -to " + png + " -format PNG", log), 1);
  const std::string text = test::captureCommand("cat " + log);
  EXPECT_NE(text.find("The DICOM file \"jpeg-fragment.dcm\" is damaged: its pixel data compressed with JPEG could "
                      "not be decoded."),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("opening of file " + fixture + " failed"), std::string::npos) << text;
  EXPECT_FALSE(std::filesystem::exists(png));
}

// A one-level window and an empty range map without dividing by zero.
TEST(DICOMDataSetTest, WindowWithoutWidthSplitsAtItsLowEnd) {
  EXPECT_EQ(mapDICOMSample(99, 100, 100, 255), 0);
  EXPECT_EQ(mapDICOMSample(100, 100, 100, 255), 255);
  EXPECT_EQ(mapDICOMSample(-160, -160, 240, 255), 0);
  EXPECT_EQ(mapDICOMSample(240, -160, 240, 65535), 65535);
  EXPECT_EQ(mapDICOMSample(40, -160, 240, 255), 128);
  // A uniform image: the statistical window has no width and the picture is white.
  DataSetBuilder d = DataSetBuilder::signedFile();
  d.image(2, 2, 16);
  d.pixels(Bytes(8, 5));
  DICOMRead r;
  r.set("ODDicomImport16BitPerChannel", false);
  ASSERT_TRUE(r.read(d.b));
  EXPECT_EQ(r.grey(), (Bytes{255, 255, 255, 255}));
}

#if OD_TESTS_UNDER_SANITIZER
// The instrumented program starts several times slower and its shadow adds to its peak;
// the decoder runs uninstrumented under the same limit.
constexpr double kDICOMSlowdown = 6;
constexpr std::int64_t kDICOMPeakBound = (std::int64_t(300) << 20) * 5 / 4 + (std::int64_t(200) << 20);
#else
constexpr double kDICOMSlowdown = 1;
constexpr std::int64_t kDICOMPeakBound = std::int64_t(300) << 20;
#endif

// An 8 × 8 JPEG-LS frame whose fields are mangled (its frame marker overwritten, the
// fragments' delimiter claiming a length): GDCM reserves gigabytes for it and takes
// seconds. Its decoder runs within the address space of the picture's budget, so the
// conversion ends at once, within a few hundred megabytes, with the file named damaged.
// The file whose delimiter alone is mangled still decodes within the limit.
TEST(DICOMDamagedFragmentTest, ItsDecoderHoldsThePictureBudget) {
  const std::string program = test::ordalithProgram();
  OD_REQUIRE_INSTALLED(!program.empty(), "the ordalith program of this build (target ordalith)");
  OD_REQUIRE_INSTALLED(test::havePythonModule("pydicom") && test::haveTool("dcmcjpls"), "python3-pydicom and dcmtk");
  test::ScratchFolder folder;
  const std::string plain = folder.file("plain.dcm"), coded = folder.file("coded.dcm");
  const std::string script = folder.file("make.py");
  ASSERT_TRUE(test::writeFileBytes(script, [] {
    const std::string py =
        "import sys\n"
        "from pydicom.dataset import Dataset, FileMetaDataset\n"
        "from pydicom.uid import ExplicitVRLittleEndian\n"
        "ds = Dataset(); meta = FileMetaDataset(); meta.TransferSyntaxUID = ExplicitVRLittleEndian\n"
        "meta.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.1.1.7'; meta.MediaStorageSOPInstanceUID = '1.2.3'\n"
        "ds.file_meta = meta; ds.SOPClassUID = meta.MediaStorageSOPClassUID; ds.SOPInstanceUID = '1.2.3'\n"
        "ds.Rows = 8; ds.Columns = 8; ds.SamplesPerPixel = 1; ds.PhotometricInterpretation = 'MONOCHROME2'\n"
        "ds.BitsAllocated = 16; ds.BitsStored = 12; ds.HighBit = 11; ds.PixelRepresentation = 0\n"
        "ds.PixelData = b''.join((i * 50).to_bytes(2, 'little') for i in range(64))\n"
        "ds.is_little_endian = True; ds.is_implicit_VR = False\n"
        "ds.save_as(sys.argv[1], write_like_original=False)\n";
    return Bytes(py.begin(), py.end());
  }()));
  ASSERT_TRUE(test::runCommand("/usr/bin/python3 " + script + " " + plain + " && dcmcjpls " + plain + " " + coded));
  const Bytes whole = test::readFileBytes(coded);
  static constexpr UInt8 kFrameMarker[] = {0xFF, 0xF7};  // JPEG-LS's start of frame
  const auto at = std::search(whole.begin(), whole.end(), std::begin(kFrameMarker), std::end(kFrameMarker));
  ASSERT_NE(at, whole.end());
  ASSERT_GT(whole.size(), 8u);
  Bytes mangled = whole, delimited = whole;
  mangled[std::size_t(at - whole.begin()) + 1] = 0xFF;
  mangled.back() = 0xFF;
  delimited.back() = 0xFF;
  struct Case {
    const char* name;
    const Bytes& data;
    int status;
  } cases[] = {{"mangled.dcm", mangled, 1}, {"delimited.dcm", delimited, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string source = folder.file(c.name), png = folder.file(std::string(c.name) + ".png");
    const std::string errors = folder.file("errors.txt");
    ASSERT_TRUE(test::writeFileBytes(source, c.data));
    const test::MeasuredRun r = test::runProgramMeasured({"-convert", source, "-to", png, "-format", "PNG"}, errors);
    const std::string said = test::captureCommand("cat " + errors);
    EXPECT_EQ(r.status, c.status) << said;
    EXPECT_LT(r.busy().count(), 2 * kDICOMSlowdown) << r.took.count() << " s";
    EXPECT_LE(r.peakBytes, kDICOMPeakBound) << (r.peakBytes >> 20) << " MiB";
    EXPECT_EQ(std::filesystem::exists(png), c.status == 0);
    if (c.status != 0) {
      EXPECT_NE(said.find("\"" + std::string(c.name) + "\" is damaged: its pixel data compressed with JPEG-LS"),
                std::string::npos)
          << said;
    }
  }
}

}  // namespace
}  // namespace od
