/*
 * Checks the headered raw readers against an independent reading of the same bytes. A Python
 * script makes the sample files with nibabel and numpy and puts a .ref file of expected grey
 * values beside those that should open. HeaderedRead then runs one reader on one file and gathers
 * the pixels of the picture and its frames for a byte-by-byte comparison. Further tests cover
 * headers that must be declined, the WBIN writer with its cancelled save, and a conversion by the
 * whole program. Tests that need the script's files run it anew in a scratch folder of their own.
 */
#include "Backend/Formats/Scientific/HeaderedRawReaders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Backend/Formats/Codec/CodecTestSupport.h"
#include "Backend/Shared/Film/FilmFrames.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Platform/CarbonCore/Files.h"
#include "tests/CoreContextSupport.h"
#include "tests/ProgramSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using Bytes = std::vector<UInt8>;

// Analyze volumes written by nibabel and FPF, SPE, CCD and WBIN files built from their
// layouts, each with numpy's reading of its samples mapped as the raw import maps them:
// the image's range to 8 bits (wide integers; signed 16-bit samples by their statistics),
// floats as values from 0 to 1, clamped.
// name.ref holds every image of the file, one after the other.
constexpr const char* kHeaderedScript = R"PY(
import os, struct, sys
import numpy as np
import nibabel as nib
out = sys.argv[1]
rng = np.random.default_rng(11)
def mapped(a, s16=False, sixteen=False):
    a = a.astype(np.float64)
    counts = a != -32768 if s16 else np.ones(a.shape, bool)
    lo, hi = min(1e10, a[counts].min()), max(1e-10, a[counts].max())
    if s16:
        # scaled by statistics, as the default settings ask: mean - 1 .. mean + 3 deviations
        mean = a.sum() / a.size
        dev = np.sqrt(((a[a != 0] - mean) ** 2).sum() / a.size)
        lo, hi = mean - dev, mean + 3 * dev
    x = (a - lo) * (255.0 / (hi - lo)) if hi > lo else np.zeros(a.shape)
    if s16: x[x > 255 + 1e-9] = 255
    x = np.clip(x, 0, 255)
    return np.floor(x * 255 + 0.5).astype('>u2') if sixteen else np.floor(x + 0.5).astype(np.uint8)
def floatmap(a):
    return np.floor(np.clip(a.astype(np.float64) * 255, 0, 255) + 0.5).astype(np.uint8)
def save(name, data, ref):
    open(os.path.join(out, name), 'wb').write(data)
    open(os.path.join(out, name + '.ref'), 'wb').write(np.ascontiguousarray(ref).tobytes())

# Analyze: a signed 16-bit volume of three slices, a float one, and a big-endian one.
vol = rng.integers(-2000, 2000, (7, 5, 3)).astype(np.int16)
nib.save(nib.AnalyzeImage(vol, np.eye(4)), os.path.join(out, 'vol.hdr'))
samples = np.fromfile(os.path.join(out, 'vol.img'), '<i2').reshape(3, 5, 7)
open(os.path.join(out, 'vol.hdr.ref'), 'wb').write(b''.join(mapped(s, True).tobytes() for s in samples))
nib.save(nib.AnalyzeImage(vol.astype(np.float32), np.eye(4)), os.path.join(out, 'float.hdr'))
nib.save(nib.AnalyzeImage(vol.astype(np.uint8), np.eye(4)), os.path.join(out, 'bytes.hdr'))
big = nib.AnalyzeHeader(endianness='>')
nib.save(nib.AnalyzeImage(vol, np.eye(4), big), os.path.join(out, 'big.hdr'))

# FLIR FPF: every data type, samples at 512, the camera's texts.
W, H = 9, 6
def fpf(dtype_code, data):
    head = bytearray(512)
    struct.pack_into('<iHHHH', head, 36, 512, 7, dtype_code, W, H)
    for at, text in ((120, b'ThermaCam'), (152, b'P-1'), (184, b'S-22'), (224, b'Lens\xffjunk'), (256, b''),
                     (288, b'L-3'), (320, b'Filter'), (352, b'F-4'), (384, b'F' * 32)):
        head[at:at + len(text)] = text
    struct.pack_into('<ff', head, 216, -20.5, 150.0)
    return bytes(head) + data.tobytes()
u16 = rng.integers(100, 1101, (H, W)).astype('<u2')
save('u16.fpf', fpf(0, u16), mapped(u16))
s32 = rng.integers(-70000, 70000, (H, W)).astype('<i4')
save('s32.fpf', fpf(1, s32), mapped(s32))
f32 = (rng.random((H, W)) * 1.4 - 0.2).astype('<f4')
save('f32.fpf', fpf(2, f32), floatmap(f32))
f64 = rng.random((H, W)).astype('<f8')
save('f64.fpf', fpf(3, f64), floatmap(f64))
save('type4.fpf', fpf(4, u16), np.zeros(0))

# SPE: every data type after the 4,100-byte header.
def spe(dtype_code, data):
    head = bytearray(4100)
    struct.pack_into('<H', head, 42, W)
    struct.pack_into('<h', head, 108, dtype_code)
    struct.pack_into('<H', head, 656, H)
    return bytes(head) + data.tobytes()
save('f32.spe', spe(0, f32), floatmap(f32))
save('s32.spe', spe(1, s32), mapped(s32))
s16 = rng.integers(-3000, 3000, (H, W)).astype('<i2')
save('s16.spe', spe(2, s16), mapped(s16, True))
save('u16.spe', spe(3, u16), mapped(u16))
open(os.path.join(out, 'u16.spe.ref16'), 'wb').write(mapped(u16, sixteen=True).tobytes())
save('short.spe', spe(3, u16)[:-1], np.zeros(0))

# CCD: big-endian signed 16-bit samples, the geometry in the INF beside them.
ccd = rng.integers(-500, 500, (H, W)).astype('>i2')
save('scan.IMG', ccd.tobytes(), mapped(ccd, True))
inf = '\r\n'.join(['CCD_IMAGE_FILE', 'a', 'b', 'c', 'd', '16', str(W), str(H)]) + '\r\n'
open(os.path.join(out, 'scan.INF'), 'wb').write(inf.encode().ljust(256, b' '))
save('nobits.IMG', ccd.tobytes(), np.zeros(0))
open(os.path.join(out, 'nobits.INF'), 'wb').write(inf.replace('\r\n16\r\n', '\r\n12\r\n').encode().ljust(256, b' '))
save('lonely.IMG', ccd.tobytes(), np.zeros(0))

# WBIN: big-endian floats; the values of a written 128 and 255 among them.
wb = (rng.random((H, W)) * 2 - 0.5).astype('>f4'); wb[0, 0], wb[0, 1] = 0.0, 12.7
save('w.wbin', struct.pack('>II', W, H) + wb.tobytes(), floatmap(wb))
)PY";

// One reader run on a document of its own. A test uses a new object for each file, so that
// pictures, comments and messages of one read cannot show up in the next.
struct HeaderedRead {
  test::CodecHarness h;
  // The read arguments point to this reference, so it is a member and not a local of read().
  FSRef file{};
  bool read(bool (*reader)(const CodecReadArgs&), const test::ScratchFolder& folder, const std::string& name,
            OSType fileType = 0) {
    const Bytes bytes = test::readFileBytes(folder.file(name));
    CodecReadArgs a = h.args(bytes, name);
    // Analyze and CCD find their second file through this reference; the bytes alone would make
    // them decline.
    if (FSRefFromPOSIXPath(folder.file(name), &file) == noErr) a.file = &file;
    // Only the WBIN reader looks at the file type, so the other calls leave it at 0.
    a.fileType = fileType;
    return reader(a);
  }
  // Every image's grey values, the picture first and then its frames.
  Bytes grey() {
    Bytes out;
    // A document without film frames still has its picture, so at least one image is gathered.
    const SInt64 frames = std::max<SInt64>(getDocFilmFrameCount(h.document.get()), 1);
    for (SInt64 k = 0; k < frames; ++k) {
      // The picture is the first image of the film, so frame contexts are asked for from index 1
      // on.
      CGContextRef c = k == 0 ? getCurrentImageContext(h.document.get()) : getFilmFrameContext(h.document.get(), k);
      // An image that is missing empties the whole result, which then cannot equal a reference
      // that holds values.
      if (!c) return {};
      const auto* base = static_cast<const UInt8*>(CGBitmapContextGetData(c));
      // Pixels of 4 bytes have an unused byte in front, so their grey value is taken from byte 1;
      // narrower pixels give their first byte. Rows are stepped by the context's row length, which
      // may be more than width × bpp.
      const std::size_t bpp = CGBitmapContextGetBitsPerPixel(c) / 8;
      for (std::size_t y = 0; y < CGBitmapContextGetHeight(c); ++y)
        for (std::size_t x = 0; x < CGBitmapContextGetWidth(c); ++x)
          out.push_back(base[y * CGBitmapContextGetBytesPerRow(c) + x * bpp + (bpp == 4 ? 1 : 0)]);
    }
    return out;
  }
};

// The members are initialised in the order they are declared, so folder must stay above ok: the
// script writes into it.
struct Made {
  test::ScratchFolder folder;
  bool ok = test::runPython(folder.path(), kHeaderedScript, folder.path());
};

// Goes before Made in a test, because the script imports both modules and cannot run without them.
#define OD_REQUIRE_HEADERED_TOOLS()                                                                        \
  OD_REQUIRE_INSTALLED(test::havePythonModule("nibabel") && test::havePythonModule("numpy"),              \
                       "python3-nibabel and python3-numpy")

// Every reader, every sample type it takes: the images equal numpy's mapping of the same
// bytes, with the format's method name and frames where the file has them.
TEST(HeaderedRawReadersTest, ImagesEqualNumpysReading) {
  OD_REQUIRE_HEADERED_TOOLS();
  Made made;
  ASSERT_TRUE(made.ok) << test::captureCommand("cat " + made.folder.file("python.log"));
  // One row for each file: its name, the reader, the method name expected in the record and the
  // file type. The FPF and SPE rows together cover all four data types of each format.
  const struct {
    const char* name;
    bool (*reader)(const CodecReadArgs&);
    const char* method;
    OSType fileType;
  } cases[] = {{"vol.hdr", readAnalyzeImage, "Analyze .hdr+.img", 0}, {"u16.fpf", readFLIRImage, "FPF", 0},
               {"s32.fpf", readFLIRImage, "FPF", 0},  {"f32.fpf", readFLIRImage, "FPF", 0},
               {"f64.fpf", readFLIRImage, "FPF", 0},  {"f32.spe", readSPEImage, "SPE", 0},
               {"s32.spe", readSPEImage, "SPE", 0},   {"s16.spe", readSPEImage, "SPE", 0},
               {"u16.spe", readSPEImage, "SPE", 0},   {"scan.IMG", readCCDImage, "FUJI", 0},
               {"w.wbin", readWBINImage, "MacWavelets WBIN", FOUR_CHAR_CODE("WBIN")}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HeaderedRead r;
    // With deep grey off, wide samples come out as 8 bits, which is the form of the .ref files.
    r.h.context->stdUserDefaults()->setBool(false, "ODRAWImportDeepGray");
    ASSERT_TRUE(r.read(c.reader, made.folder, c.name, c.fileType));
    EXPECT_EQ(r.h.verfahren(), c.method);
    // The reference holds all images in sequence: for the volume of three slices, 7 wide and 5
    // high, that is 3 × 35 = 105 bytes, so the order of the slices is checked too.
    EXPECT_EQ(r.grey(), test::readFileBytes(made.folder.file(std::string(c.name) + ".ref")));
  }
  HeaderedRead volume;
  ASSERT_TRUE(volume.read(readAnalyzeImage, made.folder, "vol.hdr"));
  // The frames come from the slice count in the header; no preference for frames is set here.
  EXPECT_EQ(getDocFilmFrameCount(volume.h.document.get()), 3);
  // Deep grey on (the default): unsigned 16-bit samples become a 16-bit picture.
  HeaderedRead deep;
  // This harness leaves the deep grey setting alone, unlike those in the loop above.
  ASSERT_TRUE(deep.read(readFLIRImage, made.folder, "u16.fpf"));
  EXPECT_EQ(deep.h.rec()->BitsProPixel, 16);
  // The expected text shows the edge cases of the fixed 32-byte fields: the lens name stops at
  // 0xFF, the empty part number keeps its label, and the last serial number fills its field
  // without an end mark. Temperatures have two decimals, and lines are separated by CR.
  EXPECT_EQ(deep.h.comment(),
            "Camera name: ThermaCam\rCamera part number: P-1\rCamera serial number: S-22\rCamera tmin: -20.50\r"
            "Camera tmax: 150.00\rLens name: Lens\rLens part number: \rLens serial number: L-3\r"
            "Filter name: Filter\rFilter part number: F-4\rFilter serial number: " +
                std::string(32, 'F'));
}

// Headers that do not hold: a data type beyond the table (the comment stays), an SPE whose
// samples do not fit, a big-endian Analyze header, a float Analyze volume, an 8-bit one (reported), CCD
// images without their INF or with other bits, WBIN sizes that do not add up, other names.
TEST(HeaderedRawReadersTest, DamagedHeadersDecline) {
  OD_REQUIRE_HEADERED_TOOLS();
  Made made;
  ASSERT_TRUE(made.ok) << test::captureCommand("cat " + made.folder.file("python.log"));
  // Type 4 is the first value beyond the table of sample modes. The texts are added before that
  // test, so the comment is there although no image is.
  HeaderedRead type4;
  EXPECT_FALSE(type4.read(readFLIRImage, made.folder, "type4.fpf"));
  EXPECT_NE(type4.h.comment().find("Camera name: ThermaCam"), std::string::npos);
  EXPECT_EQ(getCurrentImageContext(type4.h.document.get()), nullptr);
  const struct {
    const char* name;
    // Each row fails for a reason of its own. short.spe has 107 of its 108 sample bytes. The size
    // 348 of big.hdr, read little-endian, is 1543569408. nobits.IMG has 12 bits in its INF,
    // lonely.IMG has no INF, two files go to the reader of another extension, and float.hdr has
    // 32-bit samples.
    bool (*reader)(const CodecReadArgs&);
  } declined[] = {{"short.spe", readSPEImage},   {"big.hdr", readAnalyzeImage}, {"nobits.IMG", readCCDImage},
                  {"lonely.IMG", readCCDImage}, {"u16.spe", readFLIRImage},   {"u16.fpf", readSPEImage},
                  {"float.hdr", readAnalyzeImage}};
  for (const auto& c : declined) {
    HeaderedRead r;
    EXPECT_FALSE(r.read(c.reader, made.folder, c.name)) << c.name;
    // These are quiet refusals, so that no message may be left behind.
    EXPECT_EQ(r.h.context->messageStr, "") << c.name;
  }
  // 8-bit samples: reported, to the address the settings give.
  HeaderedRead bytes, addressed;
  // Unsigned 8-bit samples pass the test of the bit depth and fail that of the data type, which is
  // the one case that is reported. Without a setting the message names the author.
  EXPECT_FALSE(bytes.read(readAnalyzeImage, made.folder, "bytes.hdr"));
  EXPECT_EQ(bytes.h.context->messageStr,
            "The Analyze file \"bytes.hdr\" uses an unsupported data type. Please contact the author.");
  addressed.h.context->stdUserDefaults()->setObject(PropertyValue("help@example.org"), "ODSupportMailAddress");
  EXPECT_FALSE(addressed.read(readAnalyzeImage, made.folder, "bytes.hdr"));
  EXPECT_EQ(addressed.h.context->messageStr,
            "The Analyze file \"bytes.hdr\" uses an unsupported data type. Please contact help@example.org.");
  // The Analyze header without its image file.
  test::ScratchFolder alone;
  // Only the header is copied, so the scratch folder has no image file for it.
  ASSERT_TRUE(test::runCommand("cp " + made.folder.file("vol.hdr") + " " + alone.file("vol.hdr")));
  HeaderedRead missing;
  EXPECT_FALSE(missing.read(readAnalyzeImage, alone, "vol.hdr"));

  // WBIN: the file type is required; sizes whose product overflows or misses the length.
  Bytes wbin = test::readFileBytes(made.folder.file("w.wbin"));
  // Each call gets a new document, and the same name is used throughout: the outcome depends on
  // the bytes and the file type alone.
  auto wbinRead = [](const Bytes& b, OSType type) {
    test::CodecHarness h;
    CodecReadArgs a = h.args(b, "w.wbin");
    a.fileType = type;
    return readWBINImage(a);
  };
  EXPECT_TRUE(wbinRead(wbin, FOUR_CHAR_CODE("WBIN")));
  EXPECT_FALSE(wbinRead(wbin, FOUR_CHAR_CODE("RAW ")));
  // One byte less leaves 53 whole floats, and 53 / 9 is 5 where the header says 6.
  EXPECT_FALSE(wbinRead(Bytes(wbin.begin(), wbin.end() - 1), FOUR_CHAR_CODE("WBIN")));
  // Overwrites both sides in the header. Sides of 0 fall to the test for less than 1; sides of
  // 0xFFFFFFFF exceed the 54 samples of the file and are refused before they are multiplied.
  for (UInt8 v : {UInt8(0x00), UInt8(0xFF)}) {
    Bytes b = wbin;
    std::fill(b.begin(), b.begin() + 8, v);
    EXPECT_FALSE(wbinRead(b, FOUR_CHAR_CODE("WBIN"))) << int(v);
  }
}

// Grey 128 is written as 0.0, 255 as 12.7 and 0 as -12.8, big-endian after the sides;
// read back with normal floats they map as values from 0 to 1, clamped. A cancelled save
// keeps the old file.
TEST(HeaderedRawReadersTest, WBINWriterFloatsReadBack) {
  test::CodecHarness h;
  Bytes rgb;
  // Six grey pixels fill the 3 × 2 image, with the zero point and both ends of the range in its
  // first row.
  for (UInt8 v : {128, 255, 0, 128, 128, 64}) rgb.insert(rgb.end(), {v, v, v});
  CGContextRef image = test::xrgbImage(3, 2, rgb);
  test::WriteTarget target;
  ASSERT_TRUE(writeWBINImage(target.args(h.context.get(), h.document.get(), image, "out.wbin")));
  const Bytes file = test::readFileBytes(target.folder.file("out.wbin"));
  ASSERT_EQ(file.size(), 8u + 6 * 4);
  // The first 20 bytes are the width 3, the height 2 and the top row: 0.0, then 12.7 as 0x414B3333
  // and -12.8 as 0xC14CCCCD.
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 20),
            (Bytes{0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 0, 0x41, 0x4B, 0x33, 0x33, 0xC1, 0x4C, 0xCC, 0xCD}));
  test::CodecHarness back;
  CodecReadArgs a = back.args(file, "out.wbin");
  a.fileType = FOUR_CHAR_CODE("WBIN");
  back.context->stdUserDefaults()->setBool(false, "ODRAWImportDeepGray");
  ASSERT_TRUE(readWBINImage(a));
  Bytes grey;
  const Bytes rgba = back.rgba();
  // The picture is grey, so the first of each four bytes stands for the pixel.
  for (std::size_t i = 0; i < rgba.size(); i += 4) grey.push_back(rgba[i]);
  // The way back is not lossless: the import shows floats from 0 to 1, so 12.7 is clamped to 255,
  // while 0.0, -12.8 and the -6.4 written for grey 64 all become 0.
  EXPECT_EQ(grey, (Bytes{0, 255, 0, 0, 0, 0}));

  ASSERT_TRUE(test::writeFileBytes(target.folder.file("old.wbin"), Bytes{7}));
  // The old file is one byte long, so that any part of a new file in its place would be noticed.
  CodecWriteArgs cancelled = target.args(h.context.get(), h.document.get(), image, "old.wbin");
  test::CancellingProgress cancel;
  cancelled.progress = &cancel.reporter;
  // Progress is first reported after a row has been written, so the cancel arrives when the header
  // and at least one row are already out.
  EXPECT_FALSE(writeWBINImage(cancelled));
  EXPECT_EQ(test::readFileBytes(target.folder.file("old.wbin")), Bytes{7});
  // Both saves use this image, so it is released only after the second.
  CGContextRelease(image);
}

// The program converts an SPE file as a user does: its samples as numpy maps them.
TEST(HeaderedRawReadersTest, TheProgramConvertsFromSPE) {
  OD_REQUIRE_HEADERED_TOOLS();
  OD_REQUIRE_INSTALLED(test::havePillow(), "python3-pil");
  const std::string program = test::ordalithProgram();
  OD_REQUIRE_INSTALLED(!program.empty(), "the ordalith program of this build (target ordalith)");
  Made made;
  ASSERT_TRUE(made.ok);
  const std::string log = made.folder.file("ordalith.log");
  ASSERT_TRUE(test::runCommand(program + " -convert " + made.folder.file("u16.spe") + " -to " +
                                   made.folder.file("out.png") + " -format PNG",
                               log))
      << test::captureCommand("cat " + log);
  // Turns the PNG back into bare samples, forced to big-endian 16-bit so that they match the byte
  // order of the .ref16 file. The type and shape printed go to a log that is shown if the
  // comparison fails.
  ASSERT_TRUE(test::runCommand("/usr/bin/python3 -c \"import sys; import numpy as np; from PIL import Image; "
                               "a = np.array(Image.open(sys.argv[1])); print(a.dtype, a.shape); "
                               "open(sys.argv[2], 'wb').write(a.astype('>u2').tobytes())\" " +
                                   made.folder.file("out.png") + " " + made.folder.file("out.grey"),
                               made.folder.file("pil.log")))
      << test::captureCommand("cat " + made.folder.file("pil.log"));
  // The reference is the 16-bit mapping, two bytes for each of the 9 × 6 pixels, so a picture
  // reduced to 8 bits on its way would not pass.
  EXPECT_EQ(test::readFileBytes(made.folder.file("out.grey")), test::readFileBytes(made.folder.file("u16.spe.ref16")))
      << test::captureCommand("cat " + made.folder.file("pil.log"));
}

}  // namespace
}  // namespace od
