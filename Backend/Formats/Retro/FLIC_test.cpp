#include "Backend/Formats/Retro/FLIC.h"

#include <gtest/gtest.h>

#include "Backend/Formats/Retro/RetroTestSupport.h"
#include "Backend/Shared/Film/FLIChunks.h"
#include "Backend/Shared/Film/FilmFrames.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/ODGWorld.h"
#include "tests/RequiredTools.h"

namespace od {
namespace {

using test::Bytes;
using test::RGBPicture;

void le16(Bytes& b, int v) {
  b.push_back(UInt8(v)), b.push_back(UInt8(v >> 8));
}
void le32(Bytes& b, UInt32 v) {
  le16(b, int(v & 0xFFFF)), le16(b, int(v >> 16));
}
Bytes subChunk(int type, const Bytes& data) {
  Bytes b;
  le32(b, UInt32(data.size() + 6)), le16(b, type);
  b.insert(b.end(), data.begin(), data.end());
  return b;
}
Bytes frameOf(const std::vector<Bytes>& chunks) {
  Bytes body;
  for (const Bytes& c : chunks) body.insert(body.end(), c.begin(), c.end());
  Bytes b;
  le32(b, UInt32(body.size() + 16)), le16(b, 0xF1FA), le16(b, int(chunks.size()));
  b.resize(16, 0);
  b.insert(b.end(), body.begin(), body.end());
  return b;
}
/// A FLIC file of the frames (the last one being the ring frame, not counted).
Bytes flic(int magic, int w, int h, UInt32 speed, const std::vector<Bytes>& frames, int depth = 8) {
  Bytes b;
  le32(b, 0), le16(b, magic), le16(b, int(frames.size()) - 1), le16(b, w), le16(b, h), le16(b, depth), le16(b, 0);
  le32(b, speed);
  b.resize(128, 0);
  if (magic == 0xAF12) b[80] = 128;
  for (const Bytes& f : frames) b.insert(b.end(), f.begin(), f.end());
  le32(b, UInt32(b.size()));
  std::copy(b.end() - 4, b.end(), b.begin());
  b.resize(b.size() - 4);
  return b;
}
Bytes palette64() {
  Bytes d;
  le16(d, 1);
  d.insert(d.end(), {0, 0});  // 256 colours
  for (int i = 0; i < 256; ++i) d.insert(d.end(), {UInt8(i % 64), UInt8((i * 3) % 64), UInt8(63 - i % 64)});
  return d;
}
Bytes byteRun(int w, int h) {
  Bytes d;
  for (int y = 0; y < h; ++y) {
    d.push_back(0);
    d.push_back(UInt8(-4)), d.insert(d.end(), {UInt8(y), UInt8(y + 1), UInt8(y + 2), UInt8(y + 3)});
    d.push_back(UInt8(w - 4)), d.push_back(UInt8(200 - y));
  }
  return d;
}

/// ffmpeg's frames of the file, rgb24 one after the other.
std::vector<RGBPicture> ffmpegFrames(const test::ScratchFolder& folder, const Bytes& file, int w, int h) {
  test::writeFileBytes(folder.file("x.fli"), file);
  if (!test::shell("ffmpeg -v error -y -i " + folder.file("x.fli") + " -f rawvideo -pix_fmt rgb24 " +
                   folder.file("x.rgb") + " 2>/dev/null"))
    return {};
  const Bytes raw = test::readFileBytes(folder.file("x.rgb"));
  std::vector<RGBPicture> frames;
  const std::size_t n = std::size_t(w * h * 3);
  for (std::size_t at = 0; at + n <= raw.size(); at += n)
    frames.push_back(RGBPicture{w, h, Bytes(raw.begin() + long(at), raw.begin() + long(at + n))});
  return frames;
}

RGBPicture filmFrame(test::CodecHarness& h, SInt64 i) {
  CGContextRef c = getFilmFrameContext(h.document.get(), i);
  return RGBPicture{SInt64(CGBitmapContextGetWidth(c)), SInt64(CGBitmapContextGetHeight(c)), test::rgbOf(test::contextRGBA(c))};
}

TEST(FLIC, TestBuiltFilesEqualFFmpegFrames) {
  OD_REQUIRE_INSTALLED(test::haveTool("ffmpeg"), "Debian's ffmpeg");
  const int w = 40, h = 6;
  // FLI: a 64-level palette and a byte run; a byte delta; black; a copy; a postage stamp,
  // an unknown chunk and a partial palette; the ring frame.
  Bytes lc;
  le16(lc, 2), le16(lc, 3);  // from line 2, 3 lines
  lc.insert(lc.end(), {2, 3, 2, 9, 9, 1, UInt8(-3), 77});  // line 2: two packets
  lc.push_back(0);                                        // line 3 unchanged
  lc.insert(lc.end(), {1, 10, 1, 5});                     // line 4
  Bytes copy;
  for (int i = 0; i < w * h; ++i) copy.push_back(UInt8(i * 5));
  Bytes partial;
  le16(partial, 1), partial.insert(partial.end(), {250, 4});
  for (int i = 0; i < 4; ++i) partial.insert(partial.end(), {63, 0, UInt8(i)});
  const std::vector<Bytes> fliFrames{
      frameOf({subChunk(kFLIColor64, palette64()), subChunk(kFLIByteRun, byteRun(w, h))}),
      frameOf({subChunk(kFLIDeltaFLI, lc)}),
      frameOf({subChunk(kFLIBlack, {})}),
      frameOf({subChunk(kFLICopy, copy)}),
      frameOf({subChunk(kFLIPostageStamp, Bytes(20, 1)), subChunk(99, Bytes(8, 3)), subChunk(kFLIColor64, partial)}),
      frameOf({subChunk(kFLIByteRun, byteRun(w, h))}),
  };
  // FLC: an 8-bit palette and a byte run; a word delta with a line skip and a last byte.
  Bytes pal256;
  le16(pal256, 1), pal256.insert(pal256.end(), {0, 0});
  for (int i = 0; i < 256; ++i) pal256.insert(pal256.end(), {UInt8(i), UInt8(255 - i), UInt8(i * 7)});
  Bytes delta;
  le16(delta, 2);
  le16(delta, 0xFFFE);                  // skip two lines
  le16(delta, 2);                       // two packets
  delta.insert(delta.end(), {4, 2, 1, 2, 3, 4, 3, UInt8(-2), 8, 9});
  le16(delta, 1);
  delta.insert(delta.end(), {0, 1, 66, 67});
  const std::vector<Bytes> flcFrames{
      frameOf({subChunk(kFLIColor256, pal256), subChunk(kFLIByteRun, byteRun(w, h))}),
      frameOf({subChunk(kFLIDeltaFLC, delta)}),
      frameOf({subChunk(kFLIDeltaFLC, delta)}),
  };
  test::ScratchFolder folder;
  struct Case {
    const char* name;
    Bytes file;
  };
  const Case cases[] = {{"FLI", flic(0xAF11, w, h, 5, fliFrames)}, {"FLC", flic(0xAF12, w, h, 0, flcFrames)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto oracle = ffmpegFrames(folder, c.file, w, h);
    ASSERT_GE(oracle.size(), 2u);
    test::CodecHarness hh;
    ASSERT_TRUE(readFLIAnimation(hh.args(c.file, "x.fli")));
    for (std::size_t i = 0; i < oracle.size() && i < std::size_t(hh.rec()->FilmBilderAnz); ++i)
      EXPECT_EQ(filmFrame(hh, SInt64(i)), oracle[i]) << "frame " << i;
    // The picture a conversion writes is the first frame, not the last the buffer held.
    EXPECT_EQ(test::documentPicture(hh), oracle[0]);
    EXPECT_EQ(hh.verfahren(), "FLI/FLC/FLH");
    EXPECT_EQ(hh.rec()->FilmTyp, FOUR_CHAR_CODE("FLI "));
  }
}

// GIMP writes a one-frame FLI without the ring frame: it reads whole, as FFmpeg reads it.
// A film that loses a counted frame is still cut.
TEST(FLIC, AFilmWithoutItsRingFrameIsWholeAndOneMissingAFrameIsCut) {
  OD_REQUIRE_INSTALLED(test::haveTool("ffmpeg"), "Debian's ffmpeg");
  const int w = 40, h = 6;
  const Bytes first = frameOf({subChunk(kFLIColor64, palette64()), subChunk(kFLIByteRun, byteRun(w, h))});
  const Bytes second = frameOf({subChunk(kFLIBlack, {})});
  // Counted frames one (and two), written with no ring frame after them.
  const auto withoutRing = [&](const std::vector<Bytes>& frames) {
    std::vector<Bytes> withRing = frames;
    withRing.push_back(second);
    Bytes file = flic(0xAF11, w, h, 5, withRing);
    file.resize(file.size() - second.size());
    const UInt32 size = UInt32(file.size());
    for (int i = 0; i < 4; ++i) file[std::size_t(i)] = UInt8(size >> (8 * i));
    return file;
  };
  const Bytes single = withoutRing({first});
  test::ScratchFolder folder;
  const auto oracle = ffmpegFrames(folder, single, w, h);
  ASSERT_EQ(oracle.size(), 1u);
  clearIncompleteImageData();
  test::CodecHarness whole;
  ASSERT_TRUE(readFLIAnimation(whole.args(single, "gimp.fli")));
  EXPECT_FALSE(incompleteImageDataReported());
  ASSERT_GE(whole.rec()->FilmBilderAnz, 1);
  EXPECT_EQ(filmFrame(whole, 0), oracle[0]);

  // GIMP pads a frame of odd length to an even size and leaves the pad byte out of the
  // file: FFmpeg reads the padded film, and the film without its pad byte is as whole.
  Bytes odd = frameOf({subChunk(kFLIColor64, palette64()), subChunk(kFLIByteRun, byteRun(w, h)),
                       subChunk(kFLIPostageStamp, {0})});
  ASSERT_EQ(odd.size() % 2, 1u);
  odd[0] = UInt8(odd[0] + 1);
  Bytes padded = flic(0xAF11, w, h, 5, {odd});
  padded[6] = 0;  // one counted frame, no ring frame
  padded.push_back(0);
  const auto paddedOracle = ffmpegFrames(folder, padded, w, h);
  ASSERT_EQ(paddedOracle.size(), 1u);
  Bytes gimp(padded.begin(), padded.end() - 1);
  clearIncompleteImageData();
  test::CodecHarness unpadded;
  ASSERT_TRUE(readFLIAnimation(unpadded.args(gimp, "gimp.fli")));
  EXPECT_FALSE(incompleteImageDataReported()) << "a film short of its last pad byte alone is whole";
  ASSERT_GE(unpadded.rec()->FilmBilderAnz, 1);
  EXPECT_EQ(filmFrame(unpadded, 0), paddedOracle[0]);

  Bytes cut = withoutRing({first, second});
  cut.resize(cut.size() - second.size());
  clearIncompleteImageData();
  test::CodecHarness lost;
  ASSERT_TRUE(readFLIAnimation(lost.args(cut, "cut.fli")));
  EXPECT_TRUE(incompleteImageDataReported());
  clearIncompleteImageData();
}

// A frame's chunk that does not hold what it announces is damage, said as such (the
// peer sweep holds the runs past a row's end to FFmpeg's refusal; the data that ends
// early and the packets past a row or the picture FFmpeg passes over silently).
TEST(FLIC, AChunkThatDoesNotDecodeWholeIsDamage) {
  const int w = 40, h = 6;
  Bytes pastRow = byteRun(w, h);
  pastRow[1] = UInt8(-(w + 1));  // row 0 opens with a copy of 41 pixels
  const Bytes run = byteRun(w, h);
  Bytes shortPalette = palette64();
  shortPalette.resize(shortPalette.size() - 30);
  Bytes deltaPast;
  le16(deltaPast, 1), le16(deltaPast, 1);
  deltaPast.insert(deltaPast.end(), {36, 3, 1, 2, 3, 4, 5, 6});  // three words from byte 36 of 40
  Bytes deltaBelow;
  le16(deltaBelow, 1), le16(deltaBelow, 0x10000 - h), le16(deltaBelow, 0);  // skips every line, then one
  Bytes byteDeltaPast;
  le16(byteDeltaPast, 2), le16(byteDeltaPast, 1);
  byteDeltaPast.insert(byteDeltaPast.end(), {1, 38, UInt8(-4), 9});  // line 2: four bytes from byte 38 of 40
  const Bytes shortCopy(w * h - 1, 5);
  Bytes manyChunks = frameOf({subChunk(kFLIColor64, palette64()), subChunk(kFLIByteRun, run)});
  manyChunks[6] = 3;
  const auto withPicture = [&](const Bytes& next) {
    return std::vector<Bytes>{frameOf({subChunk(kFLIColor64, palette64()), subChunk(kFLIByteRun, run)}), next};
  };
  struct Case {
    const char* name;
    std::vector<Bytes> frames;
  };
  const Case cases[] = {
      {"a run past its row", {frameOf({subChunk(kFLIColor64, palette64()), subChunk(kFLIByteRun, pastRow)})}},
      {"runs that end before the rows", {frameOf({subChunk(kFLIByteRun, Bytes(run.begin(), run.end() - 9))})}},
      {"a colour map cut", {frameOf({subChunk(kFLIColor64, shortPalette)})}},
      {"a delta packet past its row", withPicture(frameOf({subChunk(kFLIDeltaFLC, deltaPast)}))},
      {"a delta line below the picture", withPicture(frameOf({subChunk(kFLIDeltaFLC, deltaBelow)}))},
      {"a byte delta packet past its row", withPicture(frameOf({subChunk(kFLIDeltaFLI, byteDeltaPast)}))},
      {"a copy one byte short", {frameOf({subChunk(kFLIColor64, palette64()), subChunk(kFLICopy, shortCopy)})}},
      {"more chunks than the frame holds", {manyChunks}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Bytes> frames = c.frames;
    frames.push_back(frameOf({}));
    const Bytes file = flic(0xAF12, w, h, 40, frames);
    clearIncompleteImageData();
    test::CodecHarness r;
    readFLIAnimation(r.args(file, "d.flc"));
    EXPECT_TRUE(damagedImageDataReported());
    clearIncompleteImageData();
  }
}

TEST(FLIC, FramesAndDelays) {
  const std::vector<Bytes> eleven(11, frameOf({subChunk(kFLIBlack, {})}));
  struct Case {
    int magic;
    UInt32 speed;
    SInt32 delay;
  };
  for (const Case& c : {Case{0xAF11, 5, 71}, Case{0xAF12, 0, 125}, Case{0xAF12, 40, 40}}) {
    test::CodecHarness h;
    ASSERT_TRUE(readFLIAnimation(h.args(flic(c.magic, 4, 2, c.speed, eleven))));
    EXPECT_EQ(h.rec()->FilmBilderAnz, 11) << "10 frames and the ring frame";
    EXPECT_EQ(h.rec()->FilmPtr->BildArr[3].DelayZeit, c.delay);
    EXPECT_EQ(h.rec()->FilmPtr->BildArr[10].Gueltig, 1);
  }
}

TEST(FLIC, ChunkDecoders) {
  RGBColor palette[256]{};
  // COLOR_64: skip 0, count 0 sets all 256 entries; 63 becomes 65535.
  Bytes c64;
  le16(c64, 1), c64.insert(c64.end(), {0, 0});
  for (int i = 0; i < 256; ++i) c64.insert(c64.end(), {63, 0, 32});
  decodeFLIColor64(c64.data(), SInt64(c64.size()), palette);
  EXPECT_EQ(palette[255].red, 65535);
  EXPECT_EQ(palette[0].blue, 130 * 257);
  // COLOR_256 from index 250 with 10 colours stores 6.
  Bytes c256;
  le16(c256, 1), c256.insert(c256.end(), {250, 10});
  for (int i = 0; i < 10; ++i) c256.insert(c256.end(), {UInt8(i), 1, 2});
  decodeFLIColor256(c256.data(), SInt64(c256.size()), palette);
  EXPECT_EQ(palette[255].red, 5 * 257);
  EXPECT_EQ(palette[249].red, 65535);

  ODGWorld* world = nullptr;
  ASSERT_EQ(createODGWorld(&world, 8, 4, 8), 0);
  // BYTE_RUN: FD copies three bytes, 03 repeats the next byte three times.
  Bytes run{0, 0xFD, 1, 2, 3, 0x03, 9, 0x02, 4};
  for (int y = 1; y < 4; ++y) run.insert(run.end(), {0, 8, UInt8(y)});
  decodeFLIByteRun(run.data(), SInt64(run.size()), world);
  EXPECT_EQ(Bytes(world->pixels, world->pixels + 8), (Bytes{1, 2, 3, 9, 9, 9, 4, 4}));
  // DELTA_FLC: FFFE skips two lines.
  Bytes delta;
  le16(delta, 1), le16(delta, 0xFFFE), le16(delta, 1);
  delta.insert(delta.end(), {2, 1, 0xAA, 0xBB});
  decodeFLIDeltaWords(delta.data(), SInt64(delta.size()), world);
  EXPECT_EQ(world->pixels[2 * world->rowBytes + 2], 0xAA);
  EXPECT_EQ(world->pixels[2 * world->rowBytes + 3], 0xBB);
  // Packets that pass the buffer or the data end there.
  Bytes wide;
  le16(wide, 1), le16(wide, 1), wide.insert(wide.end(), {6, 100, 1, 2});
  decodeFLIDeltaWords(wide.data(), SInt64(wide.size()), world);
  EXPECT_EQ(world->pixels[6], 4) << "100 words are not in the data: the packet ends the chunk";
  // A word with the top bit set stores the last byte of the current line.
  Bytes last;
  le16(last, 1), le16(last, 0x8000 | 0x21), le16(last, 0);
  decodeFLIDeltaWords(last.data(), SInt64(last.size()), world);
  EXPECT_EQ(world->pixels[7], 0x21);
  Bytes far;
  le16(far, 1), le16(far, 0xC000 | 0x3000), le16(far, 0);
  decodeFLIDeltaWords(far.data(), SInt64(far.size()), world);
  decodeFLIBlack(world);
  EXPECT_EQ(world->pixels[6], 0);
  disposeODGWorld(&world);

  // FLH pixels: 00 F8 (pure red in 5-6-5, low byte first) becomes 7C 00 in mode 1.
  struct Pixel {
    SInt64 mode;
    UInt8 b0, b1, r0, r1;
  };
  for (const Pixel& p : {Pixel{1, 0x00, 0xF8, 0x7C, 0x00}, Pixel{2, 0xF8, 0x00, 0x7C, 0x00}, Pixel{0, 0x1F, 0x80, 0x00, 0x1F},
                         Pixel{1, 0xE0, 0x07, 0x03, 0xE0}, Pixel{5, 0x12, 0x34, 0, 0}}) {
    UInt8 a = p.b0, b = p.b1;
    convertFLHPixel(p.mode, &a, &b);
    EXPECT_EQ(a, p.r0) << p.mode;
    EXPECT_EQ(b, p.r1) << p.mode;
  }
}

TEST(FLIC, FLHFramesAreColour) {
  // A 16-bit run of pure red pixels (5-6-5, low byte first) with import mode 1.
  Bytes run;
  for (int y = 0; y < 2; ++y) run.insert(run.end(), {0, 4, 0x00, 0xF8});
  test::CodecHarness h;
  h.context->paramPtr()->encodingFLH = 1;
  ASSERT_TRUE(readFLIAnimation(h.args(flic(0xAF44, 4, 2, 10, {frameOf({subChunk(kFLIHighColorRun, run)}), frameOf({})}, 16),
                                      "x.flh")));
  EXPECT_EQ(filmFrame(h, 0), (RGBPicture{4, 2, Bytes{255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0}}));
  EXPECT_EQ(test::documentPicture(h).rgb[0], 255) << "the document shows the buffer in colour";
}

}  // namespace
}  // namespace od
