/*
 * Builds small animated PNG files, reads them through the PNG reader and checks the film that
 * lands in the document's image record: frame count, delays, loop settings, composed pixels and
 * which frames share a context. Small helpers assemble the chunks byte by byte, and Film owns a
 * fresh context and document for a read. One test compares against frames that Pillow composed
 * from files written by a Python script; the others hold their expected pixels as constants.
 * Damage is observed through report functions that stand outside the document, so the tests that
 * check it clear the reports before they read.
 */
#include "Backend/Formats/Raster/APNGFrames.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "Backend/Formats/Raster/PNGReader.h"
#include "Backend/Formats/Raster/PNGTestSupport.h"
#include "Backend/Utils/Files/FirstPictureJob.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/Files/TestFolder.h"
#include "tests/RequiredTools.h"

namespace od {
namespace {

using test::Bytes;
using test::pngChunk;

// The document is created from the context's raw pointer, so context must stay declared first:
// members are initialised in this order and destroyed in the reverse one. Pointers from rec() are
// the document's own and must not be used once the Film is gone.
struct Film {
  std::shared_ptr<ODBPrivateContextManager> context = test::makeCoreContext();
  std::shared_ptr<ODDocumentData> document = ODDocumentData::create(context.get());
  T_BildRecS* rec() { return document->bildPtr(); }
  // The result tells whether the reader delivered a picture, not whether the film is intact:
  // damaged films in these tests still read as true, and the damage shows in the report functions
  // instead.
  bool read(const Bytes& bytes) {
    return readPNGImage(context.get(), document.get(), bytes.data(), SInt32(bytes.size()), "a.png", 1, nullptr,
                        nullptr);
  }
  // Gives the whole composed canvas as it stands after frame i, not just the rectangle the frame's
  // fcTL names, so offsets into it are computed with the canvas width. The index must lie below
  // FilmBilderAnz.
  Bytes frame(int i) { return test::contextRGBA(getFilmFrameContext(document.get(), i)); }
};

// The frame count includes the default image when an fcTL precedes its IDAT. A play count of 0
// means endless repetition, which the film stores as 32000.
Bytes actl(std::uint32_t frames, std::uint32_t plays) {
  Bytes d;
  test::appendBE32(d, frames);
  test::appendBE32(d, plays);
  return pngChunk("acTL", d);
}

// The caller supplies seq because fcTL and fdAT chunks draw on one shared numbering: an fcTL 1 is
// followed by its fdAT 2, then the next fcTL 3.
Bytes fctl(std::uint32_t seq, std::uint32_t w, std::uint32_t h, std::uint32_t x, std::uint32_t y, UInt16 num,
           UInt16 den, UInt8 dispose, UInt8 blend) {
  Bytes d;
  // The braces fix the order in which the five 32-bit fields are written. With the two 16-bit
  // delay parts and the two operation bytes the payload is 5 * 4 + 2 * 2 + 2 = 26 bytes.
  for (std::uint32_t v : {seq, w, h, x, y}) test::appendBE32(d, v);
  d.insert(d.end(), {UInt8(num >> 8), UInt8(num), UInt8(den >> 8), UInt8(den), dispose, blend});
  return pngChunk("fcTL", d);
}

/// RGBA pixels of w × h in one colour, compressed as image data.
Bytes solid(std::uint32_t w, std::uint32_t h, std::initializer_list<UInt8> rgba) {
  // Rows are w * 4 bytes before their filter byte, so the result fits images of colour type 6 at 8
  // bits without interlacing, as the IHDR chunks in these tests declare.
  Bytes px;
  for (std::uint32_t i = 0; i < w * h; ++i) px.insert(px.end(), rgba);
  return test::zlibCompress(test::unfilteredRows(px, w * 4));
}

// The sequence number goes in front of the compressed bytes and is no part of the zlib stream; the
// frame table's offsets have to point past these four bytes.
Bytes fdat(std::uint32_t seq, const Bytes& data) {
  Bytes d;
  test::appendBE32(d, seq);
  d.insert(d.end(), data.begin(), data.end());
  return pngChunk("fdAT", d);
}

// The width is that of the canvas, not of the frame's rectangle. For width 3, pixel (2, 1) starts
// at (1 * 3 + 2) * 4 = 20 and covers bytes 20 to 23.
Bytes pixel(const Bytes& frame, std::size_t width, std::size_t x, std::size_t y) {
  return Bytes(frame.begin() + std::ptrdiff_t((y * width + x) * 4), frame.begin() + std::ptrdiff_t((y * width + x) * 4 + 4));
}

// ---- Against Pillow ------------------------------------------------------------------------

constexpr const char* kAnimationScript = R"PY(
import os, sys
from PIL import Image
out = sys.argv[1]
W, H = 9, 7
def frame(k):
    im = Image.new("RGBA", (W, H), (0, 0, 0, 0))
    px = im.load()
    for y in range(H):
        for x in range(W):
            if (x * (k + 1) + y * 3 + k) % 4:
                px[x, y] = ((x * 29 + k * 50) % 256, (y * 37 + k * 20) % 256, (x * y * 7 + k) % 256, 255)
    return im
frames = [frame(k) for k in range(5)]
kw = dict(save_all=True, append_images=frames[1:], duration=[100, 40, 250, 70, 10], loop=0,
          disposal=[0, 1, 2, 0, 2],  # none, background, previous
          blend=[0, 1, 1, 0, 1])  # source, over
frames[0].save(os.path.join(out, "anim.png"), **kw)
Image.new("RGBA", (W, H), (200, 10, 10, 255)).save(os.path.join(out, "anim_default.png"), default_image=True,
    save_all=True, append_images=frames, duration=[0, 100, 40, 250, 70, 10], loop=3,
    disposal=[0] + kw["disposal"], blend=[0] + kw["blend"])
rgb = [f.convert("RGB") for f in frames]
rgb[0].save(os.path.join(out, "anim_rgb.png"), save_all=True, append_images=rgb[1:], duration=50,
            disposal=kw["disposal"], blend=kw["blend"])
# Frames that change nothing (transparent over the canvas) between frames that do,
# with every dispose operation, written chunk by chunk.
import struct, zlib
def chunk(t, b): return struct.pack(">I", len(b)) + t + b + struct.pack(">I", zlib.crc32(t + b))
def data(w, h, rgba): return zlib.compress((b"\0" + bytes(rgba) * w) * h)
seq = [0]
def fctl(w, h, x, y, dispose, blend):
    seq[0] += 1
    return chunk(b"fcTL", struct.pack(">IIIIIHHBB", seq[0] - 1, w, h, x, y, 1, 10, dispose, blend))
def fdat(d):
    seq[0] += 1
    return chunk(b"fdAT", struct.pack(">I", seq[0] - 1) + d)
still = [(2, 2, 3, 2, 0, 1, (0, 0, 0, 0)), (3, 2, 1, 1, 1, 1, (250, 0, 0, 255)), (9, 7, 0, 0, 0, 1, (0, 0, 0, 0)),
         (1, 1, 0, 0, 2, 0, (0, 255, 0, 255)), (9, 7, 0, 0, 0, 1, (0, 0, 0, 0)), (2, 2, 7, 5, 0, 0, (0, 0, 255, 255)),
         (4, 4, 2, 2, 0, 1, (0, 0, 0, 0))]
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 6, 0, 0, 0))
png += chunk(b"acTL", struct.pack(">II", len(still) + 1, 0)) + fctl(W, H, 0, 0, 0, 0)
png += chunk(b"IDAT", zlib.compress(b"".join(b"\0" + frame(1).tobytes()[y * W * 4:(y + 1) * W * 4] for y in range(H))))
for w, h, x, y, dispose, blend, rgba in still:
    png += fctl(w, h, x, y, dispose, blend) + fdat(data(w, h, rgba))
open(os.path.join(out, "anim_still.png"), "wb").write(png + chunk(b"IEND", b""))
for name in ("anim", "anim_default", "anim_rgb", "anim_still"):
    im = Image.open(os.path.join(out, name + ".png"))
    with open(os.path.join(out, name + ".frames"), "wb") as f:
        for i in range(im.n_frames):
            im.seek(i)
            f.write(im.convert("RGBA").tobytes())
)PY";

// Pillow acts as an independent judge of dispose and blend: the script saves each animation and,
// beside it, every frame Pillow composes from it as raw RGBA, which the film must match byte for
// byte.
TEST(APNGFrames, FramesEqualPillowsFrames) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  test::TestFolder folder;
  ASSERT_TRUE(test::runPython(folder.path, kAnimationScript, folder.path)) << folder.read("python.log");
  struct Case {
    const char* name;
    int pillowFirst;  // Pillow's frame that is our frame 0
    SInt32 loops;
  };
  // In anim_default the still image is no part of the animation, but Pillow counts it as its frame
  // 0. Its six frames therefore become five in the film, and film frame 0 is compared with
  // Pillow's frame 1.
  for (const Case& c : {Case{"anim", 0, 32000}, Case{"anim_default", 1, 3}, Case{"anim_rgb", 0, 32000},
                        Case{"anim_still", 0, 32000}}) {
    SCOPED_TRACE(c.name);
    Film f;
    ASSERT_TRUE(f.read(test::readFileBytes(folder.at(std::string(c.name) + ".png"))));
    const Bytes expected = test::readFileBytes(folder.at(std::string(c.name) + ".frames"));
    // The .frames files have no header, just canvases of 9 * 7 * 4 = 252 bytes one after another,
    // so the file size divided by this gives Pillow's frame count.
    const std::size_t frameBytes = 9 * 7 * 4;
    ASSERT_EQ(f.rec()->FilmBilderAnz, SInt32(expected.size() / frameBytes) - c.pillowFirst);
    EXPECT_EQ(f.rec()->FilmLoopAnz, c.loops);
    EXPECT_EQ(f.rec()->FilmTyp, FOUR_CHAR_CODE("GIFf"));
    for (int i = 0; i < f.rec()->FilmBilderAnz; ++i) {
      const Bytes got = f.frame(i);
      // With pillowFirst 1, film frame 0 is compared with bytes 252 to 503 of the file.
      const Bytes want(expected.begin() + std::ptrdiff_t((i + c.pillowFirst) * frameBytes),
                       expected.begin() + std::ptrdiff_t((i + c.pillowFirst + 1) * frameBytes));
      EXPECT_EQ(got, want) << "frame " << i;
    }
    if (std::string(c.name) == "anim_still") {
      // A frame that changes nothing shares the context of the canvas it shows: after a
      // frame, and after a frame that restored the canvas before it.
      for (const auto& [same, as] : {std::pair{1, 0}, std::pair{5, 3}, std::pair{7, 6}})
        EXPECT_EQ(getFilmFrameContext(f.document.get(), same), getFilmFrameContext(f.document.get(), as)) << same;
      // Frame 3 is itself fully transparent, yet it needs a new context: frame 2 asked for
      // background disposal, and clearing its red rectangle changes the canvas before frame 3 is
      // drawn.
      EXPECT_NE(getFilmFrameContext(f.document.get(), 3), getFilmFrameContext(f.document.get(), 2));
    }
    if (std::string(c.name) == "anim") {
      // These are the durations handed to Pillow in milliseconds; DelayZeit holds milliseconds
      // too, so they must come back unchanged.
      const SInt32 delays[] = {100, 40, 250, 70, 10};
      for (int i = 0; i < 5; ++i) EXPECT_EQ(f.rec()->FilmPtr->BildArr[i].DelayZeit, delays[i]);
    }
  }
}

// ---- Built in memory -----------------------------------------------------------------------

TEST(APNGFrames, DelaysAndLoops) {
  struct Case {
    UInt16 num, den;
    std::uint32_t plays;
    SInt32 delay;
    UInt8 loop;
    SInt32 loops;
  };
  // The delay is num * 1000 / den: 1/10 gives 100 and 3/1000 gives 3. A denominator of 0 counts as
  // 100, so 5/0 gives 50. A single play turns FilmLoop off, while 0 and 2 plays leave it on.
  for (const Case& c : {Case{1, 10, 0, 100, 1, 32000}, Case{5, 0, 1, 50, 0, 1}, Case{3, 1000, 2, 3, 1, 2}}) {
    Film f;
    // No fdAT follows: the fcTL stands before the IDAT, so the image data itself serves as the one
    // frame.
    Bytes file = test::pngFile({pngChunk("IHDR", test::ihdrData(3, 2, 8, 6)), actl(1, c.plays),
                                fctl(0, 3, 2, 0, 0, c.num, c.den, 0, 0), pngChunk("IDAT", solid(3, 2, {1, 2, 3, 255}))});
    ASSERT_TRUE(f.read(file));
    ASSERT_EQ(f.rec()->FilmBilderAnz, 1);
    EXPECT_EQ(f.rec()->FilmPtr->BildArr[0].DelayZeit, c.delay);
    EXPECT_EQ(f.rec()->FilmLoop, c.loop);
    EXPECT_EQ(f.rec()->FilmLoopAnz, c.loops);
    EXPECT_EQ(pixel(f.frame(0), 3, 2, 1), (Bytes{1, 2, 3, 255})) << "the default image is frame 0";
  }
}

TEST(APNGFrames, BlendOverMixesAndFramesAreClippedToTheCanvas) {
  // Canvas 4 × 3 opaque white; frame 1 (2 × 2 at 3, 2) reaches outside: damage, and
  // clipped; frame 2 blends half-transparent red over frame 1's canvas.
  Film f;
  // The reports are not tied to a Film, so one left by an earlier read would otherwise satisfy the
  // check below. They are cleared again afterwards to leave nothing for later tests.
  clearIncompleteImageData();
  Bytes file = test::pngFile({pngChunk("IHDR", test::ihdrData(4, 3, 8, 6)), actl(3, 0),
                              fctl(0, 4, 3, 0, 0, 1, 10, 0, 0), pngChunk("IDAT", solid(4, 3, {255, 255, 255, 255})),
                              fctl(1, 2, 2, 3, 2, 1, 10, 0, 0), fdat(2, solid(2, 2, {0, 0, 255, 255})),
                              fctl(3, 2, 1, 0, 0, 1, 10, 0, 1), fdat(4, solid(2, 1, {255, 0, 0, 128}))});
  ASSERT_TRUE(f.read(file));
  EXPECT_TRUE(damagedImageDataReported());
  clearIncompleteImageData();
  ASSERT_EQ(f.rec()->FilmBilderAnz, 3);
  // Of frame 1's four pixels only (3, 2) lies on the canvas, since columns end at 3 and rows at 2.
  // Its left neighbour must stay white.
  EXPECT_EQ(pixel(f.frame(1), 4, 3, 2), (Bytes{0, 0, 255, 255}));
  EXPECT_EQ(pixel(f.frame(1), 4, 2, 2), (Bytes{255, 255, 255, 255}));
  // Red at alpha 128 over white leaves green at 255 * (255 - 128) / 255 = 127; the tolerance of 1
  // allows for rounding. Red is 255 in both layers and stays exact.
  const Bytes mixed = pixel(f.frame(2), 4, 0, 0);
  EXPECT_EQ(mixed[0], 255);
  EXPECT_NEAR(mixed[1], 127, 1);
  EXPECT_EQ(mixed[3], 255) << "an opaque canvas stays opaque";
}

// Frame 1 covers pixel (0, 0) and frame 2 draws at (3, 2), far from it, so what frame 2 shows at
// (0, 0) comes from frame 1's disposal alone.
TEST(APNGFrames, DisposeOperationsShapeTheNextFrame) {
  struct Case {
    UInt8 dispose;
    Bytes expectedAt00;  // frame 2's pixel (0, 0) after frame 1 covered it and was disposed
  };
  for (const Case& c : {Case{kAPNGDisposeNone, {0, 255, 0, 255}}, Case{kAPNGDisposeBackground, {0, 0, 0, 0}},
                        Case{kAPNGDisposePrevious, {255, 255, 255, 255}}}) {
    Film f;
    Bytes file = test::pngFile({pngChunk("IHDR", test::ihdrData(4, 3, 8, 6)), actl(3, 0),
                                fctl(0, 4, 3, 0, 0, 1, 10, 0, 0), pngChunk("IDAT", solid(4, 3, {255, 255, 255, 255})),
                                fctl(1, 1, 1, 0, 0, 1, 10, c.dispose, 0), fdat(2, solid(1, 1, {0, 255, 0, 255})),
                                fctl(3, 1, 1, 3, 2, 1, 10, 0, 0), fdat(4, solid(1, 1, {9, 9, 9, 255}))});
    ASSERT_TRUE(f.read(file));
    ASSERT_EQ(f.rec()->FilmBilderAnz, 3);
    // Disposal takes effect after the frame has been recorded, so frame 1 shows its own green
    // pixel whichever operation it names.
    EXPECT_EQ(pixel(f.frame(1), 4, 0, 0), (Bytes{0, 255, 0, 255}));
    EXPECT_EQ(pixel(f.frame(2), 4, 0, 0), c.expectedAt00) << int(c.dispose);
  }
}

TEST(APNGFrames, FramesThatChangeNothingCostNoCanvas) {
  // A 2,048² canvas (16 MiB a frame) whose file of some 20 KB buys films of a few
  // canvases: 39 frames of one transparent pixel over it, and one frame that changes a
  // pixel, are all kept, on two canvases.
  constexpr std::uint32_t kSide = 2048;
  std::vector<Bytes> chunks = {pngChunk("IHDR", test::ihdrData(kSide, kSide, 8, 6)), actl(40, 0),
                               fctl(0, kSide, kSide, 0, 0, 1, 10, 0, 0),
                               pngChunk("IDAT", solid(kSide, kSide, {255, 255, 255, 255}))};
  // Frame i takes sequence numbers 2i - 1 and 2i, after the 0 of the first fcTL: frame 1 has 1 and
  // 2, frame 20 has 39 and 40. With the default image the loop reaches the 40 frames announced.
  for (std::uint32_t i = 1; i < 40; ++i) {
    chunks.push_back(fctl(2 * i - 1, 1, 1, 7, 3, 1, 10, 0, i == 20 ? 0 : 1));
    chunks.push_back(fdat(2 * i, solid(1, 1, i == 20 ? std::initializer_list<UInt8>{0, 0, 255, 255}
                                                     : std::initializer_list<UInt8>{0, 0, 0, 0})));
  }
  Film f;
  ASSERT_TRUE(f.read(test::pngFile(chunks)));
  // A canvas for every frame would take 40 * 16 MiB = 640 MiB, far more than this file's length
  // can buy, so the full count shows that sharing costs nothing.
  ASSERT_EQ(f.rec()->FilmBilderAnz, 40);
  for (int i = 1; i < 40; ++i)
    EXPECT_EQ(getFilmFrameContext(f.document.get(), i) == getFilmFrameContext(f.document.get(), i - 1), i != 20)
        << "frame " << i;
  // Frame 19 is looked at after frame 20 turned the pixel blue. White here proves that frame 20
  // drew on a copy and not into the context the earlier frames share.
  EXPECT_EQ(pixel(f.frame(19), kSide, 7, 3), (Bytes{255, 255, 255, 255}));
  EXPECT_EQ(pixel(f.frame(39), kSide, 7, 3), (Bytes{0, 0, 255, 255}));
  EXPECT_EQ(pixel(f.frame(39), kSide, 8, 3), (Bytes{255, 255, 255, 255}));
}

// A film whose frames carry no data, or data that ends before their rows, or fewer
// frames than its acTL counts, is damaged and says so; whole frames, blank ones
// repeated too, are not.
TEST(APNGFrames, FramesWithoutTheirDataAreADamagedFilm) {
  // The count of 4 covers the default image and three later frames, so a case must add three
  // complete frames to pass as whole.
  const std::vector<Bytes> head = {pngChunk("IHDR", test::ihdrData(8, 8, 8, 6)), actl(4, 0),
                                   fctl(0, 8, 8, 0, 0, 1, 10, 0, 0),
                                   pngChunk("IDAT", solid(8, 8, {9, 8, 7, 255}))};
  const Bytes blank = solid(8, 8, {0, 0, 0, 0});
  const Bytes cut(blank.begin(), blank.begin() + std::ptrdiff_t(blank.size() / 2));
  Bytes smashed = blank;  // its zlib check no longer holds
  // A zlib stream ends with a four-byte Adler-32 checksum. Changing a byte among those four leaves
  // the deflate codes valid and makes just the final comparison fail.
  smashed[smashed.size() - 2] ^= 0x5A;
  // The same rows in one stored block: every row arrives before zlib reaches the check.
  const Bytes rows = test::unfilteredRows(Bytes(8 * 8 * 4, 0), 8 * 4);
  // A zlib header, then a stored block marked as the last, with its length and the length's
  // complement, low bytes first. The rows take 8 * (1 + 32) = 264 bytes, 0x0108, written as 08 01
  // and F7 FE.
  Bytes stored = {0x78, 0x01, 0x01, UInt8(rows.size()), UInt8(rows.size() >> 8), UInt8(~rows.size()),
                  UInt8(~rows.size() >> 8)};
  stored.insert(stored.end(), rows.begin(), rows.end());
  // The checksum covers the uncompressed rows and is stored high byte first, unlike the block
  // length. The inner call returns Adler-32's starting value.
  test::appendBE32(stored, std::uint32_t(adler32(adler32(0, nullptr, 0), rows.data(), uInt(rows.size()))));
  Bytes storedSmashed = stored;
  storedSmashed[storedSmashed.size() - 2] ^= 0x5A;
  Bytes storedGarbled = stored;  // bytes in the middle of its rows changed
  // The rows begin at byte 7, after the headers, so bytes 100 to 129 fall in the third and fourth
  // rows. Stored data holds no codes that could go wrong, so zlib itself notices the change only
  // at the checksum.
  for (std::size_t i = 100; i < 130; ++i) storedGarbled[i] ^= 0x5A;
  Bytes unended = stored;  // its block is not the last, and no other follows
  // Clearing the block's last-block bit makes zlib expect another block, and dropping the four
  // checksum bytes ends the data right after the rows. Every row arrives, so this shows up only
  // when the stream is followed to its end.
  unended[2] = 0x00;
  unended.resize(unended.size() - 4);
  // A job that takes the first picture only composes no film, but its frames' data is
  // inflated all the same: damage in a later frame is the file's, whatever is converted.
  struct Case {
    const char* name;
    std::vector<Bytes> frames;
    // Both are the expected incompleteImageDataReported(): the first after a read that builds the
    // film, the second after a read that wants the first picture alone.
    bool damaged, damagedForFirstPicture;
    bool named = false;  // a damage in the reader's words, not data that ended early
  } cases[] = {
      {"three blank frames over the image",
       {fctl(1, 8, 8, 0, 0, 1, 10, 0, 1), fdat(2, blank), fctl(3, 8, 8, 0, 0, 1, 10, 0, 1), fdat(4, blank),
        fctl(5, 8, 8, 0, 0, 1, 10, 0, 1), fdat(6, blank)},
       false, false},
      {"three frames without data",
       {fctl(1, 8, 8, 0, 0, 1, 10, 0, 0), fctl(2, 8, 8, 0, 0, 1, 10, 0, 0), fctl(3, 8, 8, 0, 0, 1, 10, 0, 0)},
       true, true},
      {"two whole frames of the four counted", {fctl(1, 8, 8, 0, 0, 1, 10, 0, 1), fdat(2, blank)}, true, true},
      {"a frame whose data ends early", {fctl(1, 8, 8, 0, 0, 1, 10, 0, 0), fdat(2, cut)}, true, true},
      {"a frame whose data does not inflate", {fctl(1, 8, 8, 0, 0, 1, 10, 0, 0), fdat(2, smashed)}, true, true},
      {"blank frames in stored blocks over the image",
       {fctl(1, 8, 8, 0, 0, 1, 10, 0, 1), fdat(2, stored), fctl(3, 8, 8, 0, 0, 1, 10, 0, 1), fdat(4, stored),
        fctl(5, 8, 8, 0, 0, 1, 10, 0, 1), fdat(6, stored)},
       false, false},
      {"a last frame whose check fails after its rows",
       {fctl(1, 8, 8, 0, 0, 1, 10, 0, 1), fdat(2, blank), fctl(3, 8, 8, 0, 0, 1, 10, 0, 1), fdat(4, blank),
        fctl(5, 8, 8, 0, 0, 1, 10, 0, 1), fdat(6, storedSmashed)},
       true, true, true},
      {"a middle frame whose check fails after its rows",
       {fctl(1, 8, 8, 0, 0, 1, 10, 0, 1), fdat(2, blank), fctl(3, 8, 8, 0, 0, 1, 10, 0, 1), fdat(4, smashed),
        fctl(5, 8, 8, 0, 0, 1, 10, 0, 1), fdat(6, blank)},
       true, true, true},
      {"a last frame whose stored rows were changed",
       {fctl(1, 8, 8, 0, 0, 1, 10, 0, 1), fdat(2, blank), fctl(3, 8, 8, 0, 0, 1, 10, 0, 1), fdat(4, blank),
        fctl(5, 8, 8, 0, 0, 1, 10, 0, 1), fdat(6, storedGarbled)},
       true, true, true},
      // A frame's offset plus its size past the canvas's width or height.
      {"a frame reaching past the right edge",
       {fctl(1, 8, 8, 0, 0, 1, 10, 0, 1), fdat(2, blank), fctl(3, 8, 8, 6, 0, 1, 10, 0, 1), fdat(4, blank),
        fctl(5, 8, 8, 0, 0, 1, 10, 0, 1), fdat(6, blank)},
       true, true, true},
      {"a frame reaching past the bottom edge",
       {fctl(1, 8, 8, 0, 0, 1, 10, 0, 1), fdat(2, blank), fctl(3, 8, 1, 0, 0, 1, 10, 0, 1), fdat(4, solid(8, 1, {0, 0, 0, 0})),
        fctl(5, 4, 8, 0, 1, 1, 10, 0, 1), fdat(6, solid(4, 8, {0, 0, 0, 0}))},
       true, true, true},
      {"a last frame whose stream does not end after its rows",
       {fctl(1, 8, 8, 0, 0, 1, 10, 0, 1), fdat(2, blank), fctl(3, 8, 8, 0, 0, 1, 10, 0, 1), fdat(4, blank),
        fctl(5, 8, 8, 0, 0, 1, 10, 0, 1), fdat(6, unended)},
       true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Bytes> chunks = head;
    chunks.insert(chunks.end(), c.frames.begin(), c.frames.end());
    Film f;
    clearIncompleteImageData();
    // Damage in a later frame must not make the read fail, because the default image is still
    // good.
    ASSERT_TRUE(f.read(test::pngFile(chunks)));
    EXPECT_EQ(incompleteImageDataReported(), c.damaged);
    EXPECT_EQ(damagedImageDataReported(), c.named);
    // The three blank frames change nothing, so the last one must still share the context of frame
    // 0 and show its pixels.
    if (!c.damaged) {
      ASSERT_EQ(f.rec()->FilmBilderAnz, 4);
      EXPECT_EQ(getFilmFrameContext(f.document.get(), 3), getFilmFrameContext(f.document.get(), 0));
      EXPECT_EQ(pixel(f.frame(3), 8, 7, 7), (Bytes{9, 8, 7, 255}));
    }
    Film first;
    clearIncompleteImageData();
    {
      // The scope covers this one read; the inner block ends it before the next case reads a full
      // film.
      FirstPictureJobScope firstPicture;
      ASSERT_TRUE(first.read(test::pngFile(chunks)));
    }
    EXPECT_EQ(incompleteImageDataReported(), c.damagedForFirstPicture);
    EXPECT_EQ(damagedImageDataReported(), c.named);
    // No film is composed in such a job, even for whole frames, and the current image must be the
    // default one whatever the later frames hold.
    EXPECT_EQ(first.rec()->FilmBilderAnz, 0);
    EXPECT_EQ(pixel(test::contextRGBA(getCurrentImageContext(first.document.get())), 8, 7, 7), (Bytes{9, 8, 7, 255}));
  }
}

TEST(APNGFrames, ClearingNoDataPaysForEndsTheFilm) {
  // Whole-canvas frames that replace the canvas with a few bytes of data each: the
  // clearing of what their data does not reach is charged to the film, which ends
  // long before its 4,000 frames (each would scan 16 MiB).
  constexpr std::uint32_t kSide = 2048;
  std::vector<Bytes> chunks = {pngChunk("IHDR", test::ihdrData(kSide, kSide, 8, 6)), actl(4000, 0),
                               fctl(0, kSide, kSide, 0, 0, 1, 10, 0, 0),
                               pngChunk("IDAT", solid(kSide, kSide, {255, 255, 255, 255}))};
  // This inflates to 1 + 2 * 4 = 9 bytes, while the first row of a frame alone needs 1 + 2048 * 4
  // = 8,193. Row 0 is thus partly filled and the rows below it get no data.
  const Bytes few = solid(2, 1, {1, 2, 3, 255});
  for (std::uint32_t i = 1; i < 4000; ++i) {
    chunks.push_back(fctl(2 * i - 1, kSide, kSide, 0, 0, 1, 10, 0, 0));
    chunks.push_back(fdat(2 * i, few));
  }
  Film f;
  ASSERT_TRUE(f.read(test::pngFile(chunks)));
  // Frame 1 must exist for the pixel checks below. The upper bound does not hang on the exact
  // budget: at 16 MiB of clearing a frame, the 2 GiB cap alone runs out after 128 frames.
  ASSERT_GT(f.rec()->FilmBilderAnz, 1);
  EXPECT_LT(f.rec()->FilmBilderAnz, 200);
  EXPECT_EQ(pixel(f.frame(1), kSide, 0, 0), (Bytes{1, 2, 3, 255}));
  EXPECT_EQ(pixel(f.frame(1), kSide, 0, 1), (Bytes{0, 0, 0, 0})) << "what the data did not reach is cleared";
}

TEST(APNGFrames, FramesBeyondTheFilmAndStrayChunksAreIgnored) {
  std::vector<Bytes> chunks = {pngChunk("IHDR", test::ihdrData(1, 1, 8, 6)), actl(5000, 0),
                               fctl(0, 1, 1, 0, 0, 1, 10, 0, 0), pngChunk("IDAT", solid(1, 1, {1, 1, 1, 255}))};
  const Bytes data = solid(1, 1, {2, 2, 2, 255});
  // With the default image this makes 4,200 frames, more than the film's 4,097 though fewer than
  // the 5,000 announced, so it is the film's own limit that ends it.
  for (std::uint32_t i = 1; i < 4200; ++i) {
    chunks.push_back(fctl(2 * i, 1, 1, 0, 0, 1, 10, 0, 0));
    chunks.push_back(fdat(2 * i + 1, data));
  }
  Film f;
  ASSERT_TRUE(f.read(test::pngFile(chunks)));
  EXPECT_EQ(f.rec()->FilmBilderAnz, kAPNGMaxFrames);
  EXPECT_EQ(pixel(f.frame(kAPNGMaxFrames - 1), 1, 0, 0), (Bytes{2, 2, 2, 255}));

  // An fcTL before any acTL is ignored; a frame larger than the canvas leaves it as it was.
  Film g;
  ASSERT_TRUE(g.read(test::pngFile({pngChunk("IHDR", test::ihdrData(2, 2, 8, 6)), fctl(0, 2, 2, 0, 0, 1, 1, 0, 0),
                                    actl(2, 0), fctl(1, 2, 2, 0, 0, 1, 1, 0, 0),
                                    pngChunk("IDAT", solid(2, 2, {5, 5, 5, 255})), fctl(2, 9, 9, 0, 0, 1, 1, 0, 0),
                                    fdat(3, solid(9, 9, {7, 7, 7, 255}))})));
  // The 9 × 9 frame is refused before any row is decoded, so nothing is drawn, but it still gets
  // its frame record and shows the canvas of frame 0.
  ASSERT_EQ(g.rec()->FilmBilderAnz, 2);
  EXPECT_EQ(pixel(g.frame(1), 2, 1, 1), (Bytes{5, 5, 5, 255}));
}

}  // namespace
}  // namespace od
