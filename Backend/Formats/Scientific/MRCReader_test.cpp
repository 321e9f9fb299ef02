/*
 * Checks the MRC reader against an independent decoding: a Python script writes sample files and,
 * beside the intact ones, the grey bytes numpy expects, and the tests compare these with what the
 * reader leaves in the document. One test runs the built program instead and goes through a PNG.
 * The last one builds its headers by hand, so it needs no Python. Each file is read into a fresh
 * harness, since the frames are fetched afterwards from the document that the read filled.
 */
#include "Backend/Formats/Scientific/MRCReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Backend/Formats/Codec/CodecTestSupport.h"
#include "Backend/Shared/Film/FilmFrames.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "tests/CoreContextSupport.h"
#include "tests/ProgramSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using Bytes = std::vector<UInt8>;

// MRC files written by mrcfile (bytes, signed 16-bit and float sections, stacks, labels,
// big-endian), with numpy's decoding of every section through the first section's
// range, bottom row first; and stacks cut short after 20 and 15 of their 40 sections.
constexpr const char* kMRCScript = R"PY(
import os, sys
import numpy as np
import mrcfile
out = sys.argv[1]
rng = np.random.default_rng(5)
def write(name, data, labels=(), big=False):
    path = os.path.join(out, name)
    with mrcfile.new(path, overwrite=True) as m:
        m.set_data(data)
        for i, text in enumerate(labels): m.header.label[i] = text
        m.header.nlabl = len(labels)
    if big:
        # The same file big-endian: every header word and sample swapped.
        raw = bytearray(open(path, 'rb').read())
        raw[:208] = np.frombuffer(bytes(raw[:208]), '<i4').astype('>i4').tobytes()
        raw[1024:] = data.astype(data.dtype.newbyteorder('>')).tobytes()
        open(path, 'wb').write(bytes(raw))
    first = data if data.ndim == 2 else data[0]
    if data.dtype == np.int8:
        ref = data.astype(np.uint8)
    else:
        lo, hi = min(32000, first.min()), max(-32000, first.max())
        ref = np.clip(np.floor((data.astype(np.float64) - lo) * (255.0 / (hi - lo)) + 0.5), 0, 255).astype(np.uint8)
    ref = ref[..., ::-1, :]
    open(path + '.ref', 'wb').write(np.ascontiguousarray(ref).tobytes())
write('bytes.mrc', rng.integers(0, 128, (6, 9)).astype(np.int8), [b'first label', b'second'])
write('int16.mrc', rng.integers(-3000, 3000, (6, 9)).astype(np.int16))
write('float.mrc', rng.random((3, 6, 9)).astype(np.float32) * 50 - 10, [b'L%d' % i for i in range(10)])
write('big.mrc', rng.integers(-300, 300, (6, 9)).astype(np.int16), big=True)
stack = rng.integers(0, 100, (40, 4, 5)).astype(np.int8)
write('stack.mrc', stack)
whole = open(os.path.join(out, 'stack.mrc'), 'rb').read()
open(os.path.join(out, 'stack20.mrc'), 'wb').write(whole[:1024 + 20 * 20])
open(os.path.join(out, 'stack15.mrc'), 'wb').write(whole[:1024 + 15 * 20])
)PY";

struct MRCRead {
  test::CodecHarness h;
  bool read(const Bytes& bytes, const std::string& name) { return readMRCImage(h.args(bytes, name)); }
  // Frame 0 comes from the document's current image, later frames from its film. A missing context
  // gives an empty result, which then fails the comparison instead of dereferencing null.
  Bytes frameGrey(SInt64 k) {
    CGContextRef c = k == 0 ? getCurrentImageContext(h.document.get()) : getFilmFrameContext(h.document.get(), k);
    Bytes out;
    if (!c) return out;
    const auto* base = static_cast<const UInt8*>(CGBitmapContextGetData(c));
    // With four bytes a pixel, byte 1 is a colour channel whether the alpha byte comes first or
    // last, and in a grey picture the channels are equal. Rows are found through the bytes per
    // row, which may exceed width times pixel size.
    const std::size_t bpp = CGBitmapContextGetBitsPerPixel(c) / 8;
    for (std::size_t y = 0; y < CGBitmapContextGetHeight(c); ++y)
      for (std::size_t x = 0; x < CGBitmapContextGetWidth(c); ++x)
        out.push_back(base[y * CGBitmapContextGetBytesPerRow(c) + x * bpp + (bpp == 4 ? 1 : 0)]);
    return out;
  }
};

TEST(MRCReaderTest, SectionsEqualNumpysDecoding) {
  OD_REQUIRE_INSTALLED(test::havePythonModule("mrcfile") && test::havePythonModule("numpy"),
                       "python3-mrcfile and python3-numpy");
  test::ScratchFolder folder;
  ASSERT_TRUE(test::runPython(folder.path(), kMRCScript, folder.path()))
      << test::captureCommand("cat " + folder.file("python.log"));
  for (const char* name : {"bytes.mrc", "int16.mrc", "float.mrc", "big.mrc", "stack.mrc"}) {
    SCOPED_TRACE(name);
    MRCRead r;
    ASSERT_TRUE(r.read(test::readFileBytes(folder.file(name)), name));
    EXPECT_EQ(r.h.verfahren(), "MRC");
    const Bytes ref = test::readFileBytes(folder.file(std::string(name) + ".ref"));
    // The reference holds the sections back to back with one byte a pixel, so its size over the
    // picture's area is the section count: float.mrc gives 162 / 54 = 3.
    const std::size_t plane = std::size_t(r.h.rec()->Breite * r.h.rec()->Hoehe);
    const std::size_t sections = ref.size() / plane;
    // For a single section the film is not checked; the count is compared for float.mrc and
    // stack.mrc.
    if (sections > 1) {
      EXPECT_EQ(getDocFilmFrameCount(r.h.document.get()), SInt32(sections));
    }
    for (std::size_t k = 0; k < sections; ++k)
      EXPECT_EQ(r.frameGrey(SInt64(k)), Bytes(ref.begin() + std::ptrdiff_t(k * plane),
                                               ref.begin() + std::ptrdiff_t((k + 1) * plane)))
          << k;
  }
  MRCRead labelled;
  ASSERT_TRUE(labelled.read(test::readFileBytes(folder.file("bytes.mrc")), "bytes.mrc"));
  // Labels are joined by a carriage return, with none after the last.
  EXPECT_EQ(labelled.h.comment(), "first label\rsecond");
  // A stack of 40 whose data holds 20 sections is read with 20; one holding 15 with 10.
  for (auto [name, frames] : {std::pair{"stack20.mrc", 20}, std::pair{"stack15.mrc", 10}}) {
    // The expected counts are 40 halved once and twice: 20 sections hold 20, while 15 hold 10 but
    // not 20.
    MRCRead r;
    ASSERT_TRUE(r.read(test::readFileBytes(folder.file(name)), name));
    EXPECT_EQ(getDocFilmFrameCount(r.h.document.get()), frames) << name;
  }
}

// The program converts an MRC map as a user does: its first section, as numpy decodes it.
TEST(MRCReaderTest, TheProgramConvertsFromMRC) {
  OD_REQUIRE_INSTALLED(test::havePythonModule("mrcfile") && test::havePillow(), "python3-mrcfile and python3-pil");
  const std::string program = test::ordalithProgram();
  OD_REQUIRE_INSTALLED(!program.empty(), "the ordalith program of this build (target ordalith)");
  test::ScratchFolder folder;
  ASSERT_TRUE(test::runPython(folder.path(), kMRCScript, folder.path()));
  const std::string log = folder.file("ordalith.log");
  // int16.mrc has one section, so its reference is exactly one picture and can be compared whole
  // with the converted file.
  ASSERT_TRUE(test::runCommand(program + " -convert " + folder.file("int16.mrc") + " -to " + folder.file("out.png") +
                                   " -format PNG",
                               log))
      << test::captureCommand("cat " + log);
  // Pillow reduces the PNG to one byte a pixel whatever mode it was saved in; equal red, green and
  // blue come through convert('L') unchanged.
  ASSERT_TRUE(test::runCommand("/usr/bin/python3 -c \"import sys; from PIL import Image; "
                               "open(sys.argv[2], 'wb').write(Image.open(sys.argv[1]).convert('L').tobytes())\" " +
                               folder.file("out.png") + " " + folder.file("out.grey")));
  EXPECT_EQ(test::readFileBytes(folder.file("out.grey")), test::readFileBytes(folder.file("int16.mrc.ref")));
}

// Damaged headers decline: short files, sizes and extended headers beyond the data,
// other names and modes.
TEST(MRCReaderTest, DamagedHeadersDecline) {
  Bytes good(1024 + 6, 0);  // 3 × 2 bytes, one section, big-endian
  auto put = [](Bytes& b, std::size_t at, UInt32 v) {
    b[at] = UInt8(v >> 24), b[at + 1] = UInt8(v >> 16), b[at + 2] = UInt8(v >> 8), b[at + 3] = UInt8(v);
  };
  put(good, 0, 3), put(good, 4, 2), put(good, 8, 1);
  MRCRead ok;
  // The unaltered header must read, or the refusals below would prove nothing about the word each
  // one changes.
  EXPECT_TRUE(ok.read(good, "a.mrc"));
  // Byte offset and new value of one header word: zero width, a height far past the six sample
  // bytes, 100 sections, mode 5, then an extended header too large and one that is −16 as a signed
  // number.
  struct Case {
    std::size_t at;
    UInt32 value;
  } cases[] = {{0, 0}, {4, 0x7FFFFFFF}, {8, 100}, {12, 5}, {92, 0x7FFFFFF0}, {92, 0xFFFFFFF0}};
  for (const Case& c : cases) {
    Bytes b = good;
    put(b, c.at, c.value);
    MRCRead r;
    EXPECT_FALSE(r.read(b, "a.mrc")) << c.at;
  }
  MRCRead named, shortFile;
  EXPECT_FALSE(named.read(good, "a.bin"));
  // 1,027 bytes hold the full header but just three of the six samples.
  EXPECT_FALSE(shortFile.read(Bytes(good.begin(), good.begin() + 1027), "a.mrc"));
}

}  // namespace
}  // namespace od
