// Shared by the tests of this folder: pictures as RGB triples, portable pixmaps written
// for and read back from the netpbm tools, and a reader run over bytes of a file name.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "Backend/Formats/Codec/CodecTestSupport.h"
#include "Backend/Formats/Retro/AtariPacked.h"
#include "Backend/Formats/Retro/AtariScreens.h"
#include "Backend/Formats/Retro/FLIC.h"
#include "Backend/Formats/Retro/GEMImage.h"
#include "Backend/Formats/Retro/IFFReader.h"
#include "Backend/Formats/Retro/MayaIFF.h"
#include "Backend/Formats/Retro/Spectrum512.h"
#include "tests/CoreContextSupport.h"
#include "tests/ToolSupport.h"

namespace od::test {

/// An RGB picture, top row first.
struct RGBPicture {
  // A size of 0 x 0 stands for "no picture" in all helpers below, which return it instead of
  // throwing.
  SInt64 width = 0, height = 0;
  // Three bytes per pixel without row padding, so a sample sits at (y * width + x) * 3 plus its
  // channel.
  Bytes rgb;
  bool operator==(const RGBPicture&) const = default;
};
/// Failures show the size and the first samples.
inline void PrintTo(const RGBPicture& p, std::ostream* os) {
  *os << p.width << " x " << p.height << ":";
  // Eighteen samples are the first six pixels.
  for (std::size_t i = 0; i < p.rgb.size() && i < 18; ++i) *os << " " << int(p.rgb[i]);
}

inline Bytes ppmBytes(const RGBPicture& p) {
  const std::string head = "P6\n" + std::to_string(p.width) + " " + std::to_string(p.height) + "\n255\n";
  Bytes out(head.begin(), head.end());
  out.insert(out.end(), p.rgb.begin(), p.rgb.end());
  return out;
}

/// A binary P6 file; empty for anything else.
inline RGBPicture parsePPM(const Bytes& b) {
  RGBPicture p;
  if (b.size() < 2 || b[0] != 'P' || b[1] != '6') return p;
  std::size_t at = 2;
  // Width, height and largest sample value, in the order of the header.
  long values[3] = {};
  for (long& v : values) {
    // A comment is skipped up to its newline, which the next turn then takes as white space, so
    // comments may stand before any of the three numbers.
    while (at < b.size() && (b[at] == ' ' || b[at] == '\n' || b[at] == '\r' || b[at] == '\t' || b[at] == '#')) {
      if (b[at] == '#')
        while (at < b.size() && b[at] != '\n') ++at;
      else
        ++at;
    }
    while (at < b.size() && b[at] >= '0' && b[at] <= '9') v = v * 10 + (b[at++] - '0');
  }
  // Exactly one white-space byte separates the header from the pixels. Skipping more would swallow
  // pixels whose value happens to be, say, 10.
  ++at;
  // A header cut short also ends here, since its missing numbers stay 0. Bytes after the last
  // pixel are ignored.
  if (values[2] != 255 || b.size() < at + std::size_t(values[0] * values[1] * 3)) return p;
  p.width = values[0], p.height = values[1];
  p.rgb.assign(b.begin() + long(at), b.begin() + long(at + std::size_t(p.width * p.height * 3)));
  return p;
}

/// Runs a command line with redirections of its own; true on status 0.
inline bool shell(const std::string& command) { return runCommand("{ " + command + "; }"); }

/// The tool's output of a file through ppmtoppm (any netpbm kind to P6).
inline RGBPicture netpbmPicture(const ScratchFolder& folder, const std::string& command) {
  const std::string out = folder.file("oracle.ppm");
  // pnmdepth brings the samples to the maximum of 255 that parsePPM insists on. A shell pipe
  // reports the status of its last command only, so a tool failing further up shows through
  // missing or unreadable output.
  if (!shell(command + " 2>/dev/null | ppmtoppm 2>/dev/null | pnmdepth 255 > " + out + " 2>/dev/null")) return {};
  return parsePPM(readFileBytes(out));
}

/// The document's current image as RGB.
inline RGBPicture documentPicture(CodecHarness& h) {
  RGBPicture p;
  p.width = h.rec()->Breite, p.height = h.rec()->Hoehe;
  p.rgb = rgbOf(h.rgba());
  return p;
}

/// The picture of a file opened through the open road with a load index, as the
/// program's format choice opens it; empty when nothing opens. The harness keeps it.
inline RGBPicture openedWithLoadIndex(CodecHarness& h, SInt32 index, const std::string& path) {
  std::shared_ptr<ODDocumentData> document = openDocumentWithLoadIndex(h.context.get(), index, path);
  if (!document) return {};
  // Replaces the harness's own document, so callers can look at the record afterwards, for example
  // at its frame count.
  h.document = document;
  return documentPicture(h);
}

/// What a reader makes of a file; an empty picture when it declines or fails.
inline RGBPicture readWith(const std::function<bool(const CodecReadArgs&)>& reader, const Bytes& file,
                           const std::string& name = "x") {
  // A fresh harness for each call keeps one reading from colouring the next.
  CodecHarness h;
  if (!reader(h.args(file, name))) return {};
  return documentPicture(h);
}

/// The largest difference of two pictures' samples; 256 when their sizes differ.
inline int largestDifference(const RGBPicture& a, const RGBPicture& b) {
  // Two bytes differ by 255 at most, so 256 fails every tolerance a test could sensibly set.
  if (a.width != b.width || a.height != b.height || a.rgb.size() != b.rgb.size()) return 256;
  int d = 0;
  for (std::size_t i = 0; i < a.rgb.size(); ++i) d = std::max(d, std::abs(int(a.rgb[i]) - int(b.rgb[i])));
  return d;
}

/// A picture of n distinct colours in a fixed pseudo-random pattern.
inline RGBPicture patternPicture(SInt64 width, SInt64 height, int colors, unsigned seed = 7) {
  // The seed is fixed, so equal arguments give the same picture in each run. At least one colour
  // is needed, as the count is used as a divisor.
  RGBPicture p{width, height, {}};
  std::vector<std::array<UInt8, 3>> pal(static_cast<std::size_t>(colors));
  unsigned s = seed;
  // Returns bits 16 to 23 of the state, because the low bits of such a generator repeat after very
  // few steps.
  const auto next = [&] { return s = s * 1103515245u + 12345u, UInt8(s >> 16); };
  for (auto& c : pal) c = {next(), next(), next()};
  // Two colours are always black and white, whatever the generator gave, which suits bitmap
  // formats.
  if (colors == 2) pal = {{0, 0, 0}, {255, 255, 255}};
  for (SInt64 i = 0; i < width * height; ++i) {
    // The sum reaches 255 + 6 = 261 at most, so colours beyond the first 262 would never be
    // picked.
    const auto& c = pal[std::size_t((next() + (i % 7)) % unsigned(colors))];
    p.rgb.insert(p.rgb.end(), c.begin(), c.end());
  }
  return p;
}


// ---- Samples of every reader ------------------------------------------------------------

using Reader = std::function<bool(const CodecReadArgs&)>;

inline void put32(Bytes& b, UInt32 v) { be16(b, int(v >> 16)), be16(b, int(v & 0xFFFF)); }
// Low byte first: 0xAF12 in two bytes is written as 0x12, 0xAF.
inline void putLE(Bytes& b, UInt32 v, int n) {
  for (int i = 0; i < n; ++i) b.push_back(UInt8(v >> (8 * i)));
}
// The length counts the data alone, not the 8 bytes before it or the pad byte that keeps chunks on
// even offsets. Five bytes of data store the length 5 and take 14 bytes in the file.
inline Bytes iffChunk(const char* id, const Bytes& data) {
  Bytes b(id, id + 4);
  put32(b, UInt32(data.size()));
  b.insert(b.end(), data.begin(), data.end());
  if (data.size() & 1) b.push_back(0);
  return b;
}
inline Bytes iffForm(const char* type, const std::vector<Bytes>& chunks) {
  Bytes body(type, type + 4);
  for (const Bytes& c : chunks) body.insert(body.end(), c.begin(), c.end());
  return iffChunk("FORM", body);
}
// The 20 bytes of a BMHD chunk: size and position in 8, then planes, masking, compression, a pad
// byte, the transparent colour and the pixel aspect in 8, then the page size in 4.
inline Bytes header20(int w, int h, int planes, int compression) {
  Bytes b;
  for (int v : {w, h, 0, 0}) be16(b, v);
  b.insert(b.end(), {UInt8(planes), 0, UInt8(compression), 0, 0, 0, 1, 1});
  be16(b, w), be16(b, h);
  return b;
}

/// A small file of each retro reader, with the load index that opens it.
struct Sample {
  const char* name;
  Reader reader;
  Bytes file;
  // Also the name under which the program test writes the file to disk, so it carries the format's
  // usual extension.
  std::string fileName = "x";
  SInt32 loadIndex = 0;
};

// The damage test requires each of these to read without reported damage, and the program test
// requires each to be detected and converted, so a new sample has to satisfy both. The list is
// built afresh on each call.
inline std::vector<Sample> retroSamples() {
  std::vector<Sample> s;
  Bytes cmap;
  for (int i = 0; i < 48; ++i) cmap.push_back(UInt8(i * 5));
  Bytes body;
  // Each plane row of 4 bytes: two literals, then a repeat of two (no run crosses its row).
  for (int i = 0; i < 4 * 10; ++i) body.insert(body.end(), {1, UInt8(i), UInt8(i * 3), 0xFF, 7});
  s.push_back({"ILBM", readIFFImage, iffForm("ILBM", {iffChunk("BMHD", header20(32, 10, 4, 1)), iffChunk("CMAP", cmap),
                                                      iffChunk("CAMG", {0, 0, 0x08, 0}), iffChunk("BODY", body)}), "x.iff", 26});
  Bytes delta;
  // The delta opens with sixteen 4-byte offsets, 64 bytes. The first points right behind that
  // table, and a zero leaves its plane unchanged.
  put32(delta, 64);
  for (int i = 1; i < 16; ++i) put32(delta, 0);
  // One entry for each of the 4 byte columns of a 32-pixel row: two operations, first skip one
  // row, then 0x82 stores the two bytes 5 and 6 downwards.
  for (int c = 0; c < 4; ++c) delta.insert(delta.end(), {2, 1, 0x82, 5, 6});
  Bytes anim{'A', 'N', 'I', 'M'};
  for (const Bytes& f : {iffForm("ILBM", {iffChunk("BMHD", header20(32, 10, 4, 1)), iffChunk("BODY", body)}),
                         iffForm("ILBM", {iffChunk("ANHD", Bytes(24, 0)), iffChunk("DLTA", delta)})}) {
    Bytes sub = f;
    anim.insert(anim.end(), sub.begin(), sub.end());
  }
  anim[anim.size() - 1] = anim[anim.size() - 1];
  Bytes animFile{'F', 'O', 'R', 'M'};
  put32(animFile, UInt32(anim.size()));
  animFile.insert(animFile.end(), anim.begin(), anim.end());
  // ANHD operation 5 in the second sub-form.
  const std::string_view anhdTag = "ANHD";
  const auto anhd = std::search(animFile.begin(), animFile.end(), anhdTag.begin(), anhdTag.end());
  // Tag and length take 8 bytes, so this is the first data byte, the operation.
  anhd[8] = 5;
  s.push_back({"ANIM", readIFFImage, animFile, "x.anim", 26});
  // The form starts at offset 100, so the reader has to search for it.
  Bytes late(100, 0x42);
  late.insert(late.end(), s.front().file.begin(), s.front().file.end());
  s.push_back({"ILBM after 100 bytes", readIFFImage, late, "late.iff", 26});
  Bytes maya{'C', 'I', 'M', 'G'};
  Bytes tbhd;
  put32(tbhd, 8), put32(tbhd, 8), put32(tbhd, 0), put32(tbhd, 3), be16(tbhd, 0), be16(tbhd, 2), put32(tbhd, 1);
  Bytes th = iffChunk("TBHD", tbhd);
  maya.insert(maya.end(), th.begin(), th.end());
  Bytes tiles{'T', 'B', 'M', 'P'};
  Bytes tile{0, 0, 0, 0, 0, 7, 0, 7};
  // The tile runs from 0 to 7 inclusive both ways, 64 pixels. The run byte holds the count less
  // one, so each of the four channels is a single run of 64.
  for (int i = 0; i < 4; ++i) tile.insert(tile.end(), {0x80 | 63, UInt8(i * 50)});
  for (int k = 0; k < 2; ++k) {
    Bytes t = iffChunk("RGBA", tile);
    tiles.insert(tiles.end(), t.begin(), t.end());
  }
  Bytes group = iffChunk("FOR4", tiles);
  maya.insert(maya.end(), group.begin(), group.end());
  Bytes mayaFile = iffChunk("FOR4", maya);
  s.push_back({"Maya", readMayaIFFImage, mayaFile, "x.iff", 120});
  Bytes gem;
  for (int v : {1, 8, 4, 1, 85, 85, 24, 6}) be16(gem, v);
  // Each group opens by repeating its line twice, so three groups fill 6 lines. The four planes of
  // 3 bytes are then literal bytes, a run of set bytes, a repeated 0x55 pattern and a run of clear
  // bytes.
  for (int y = 0; y < 3; ++y) gem.insert(gem.end(), {0, 0, 0xFF, 2, 0x80, 3, 1, 2, 3, 0x83, 0, 3, 0x55, 3});
  s.push_back({"GEM", readGEMImage, gem, "x.img", 16});
  Bytes degas{0x80, 0};
  degas.resize(34, 0x11);
  // Count byte 20 brings 21 literals, and 257 - 19 repeats the 9 nineteen times, together the 40
  // bytes of one plane row.
  for (int i = 0; i < 200 * 4; ++i) degas.insert(degas.end(), {20, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, UInt8(257 - 19), 9});
  s.push_back({"Degas", readDegasImage, degas, "x.pc1", 38});
  Bytes stad{'p', 'M', '8', '5', 1, 0, 2};
  for (int i = 0; i < 200; ++i) stad.insert(stad.end(), {1, 150, 2, 0xAA, 10, 7, 8});
  s.push_back({"STAD", readSTADImage, stad, "x.pac", 37});
  Bytes bld;
  be16(bld, -63), be16(bld, 9);
  for (int i = 0; i < 40; ++i) bld.insert(bld.end(), {0xFF, 3, 0x12, 0x00, 2});
  // The lambda supplies the second argument, with the value the open dispatch uses.
  s.push_back({"BLD", [](const CodecReadArgs& a) { return readBLDImage(a, true); }, bld, "x.bld", 96});
  Bytes esm{'T', 'M', 'S', 0};
  for (int v : {804, 16, 12, 8, 2}) be16(esm, v);
  esm.resize(804 + 16 * 12, 0x40);
  s.push_back({"ESM", readESMImage, esm, "x.esm", 89});
  Bytes iss{'3', 'K', 'C', 'B', 'I', 'M', 'S', 'P', 0, 100, 0, 2, 0, 1, 0, 0, 0, 4, 0, 0, 0, 5, 0, 0, 0, 16};
  iss.resize(512 + 16 * 5, 0x22);
  s.push_back({"ISS", readISSImage, iss, "x.iss", 122});
  Bytes tiny{0};
  tiny.resize(33, 0x07);
  be16(tiny, 4), be16(tiny, 2);
  // The control bytes come first: 0xFF takes one literal word, then 0x00 reads the count 0x3E7F,
  // 15999, for a run of the second word. That gives 16000 words, a full 32000-byte screen.
  tiny.insert(tiny.end(), {0xFF, 0x00, 0x3E, 0x7F, 0x55, 0xAA, 0x12, 0x34});
  s.push_back({"Tiny", readTinyImage, tiny, "x.tny", 39});
  Bytes spc{0x53, 0x50, 0, 0};
  Bytes packed;
  // 0x81 repeats the next byte 129 times and 3 brings four literals, so 240 groups unpack to 31920
  // bytes, enough for 199 lines of 160.
  for (int i = 0; i < 240; ++i) packed.insert(packed.end(), {0x81, UInt8(i), 3, 1, 2, 3, 4});
  Bytes pal;
  // Three palettes for each of 199 lines. The mask 0x0005 has two bits set, so exactly two colour
  // words follow it.
  for (int p = 0; p < 597; ++p) be16(pal, 0x0005), be16(pal, 0x0700), be16(pal, 0x0070);
  put32(spc, UInt32(packed.size())), put32(spc, UInt32(pal.size()));
  spc.insert(spc.end(), packed.begin(), packed.end());
  spc.insert(spc.end(), pal.begin(), pal.end());
  s.push_back({"Spectrum 512", readSpectrum512Image, spc, "x.spc", 42});
  Bytes fli;
  putLE(fli, 0, 4), putLE(fli, 0xAF12, 2), putLE(fli, 2, 2), putLE(fli, 16, 2), putLE(fli, 4, 2), putLE(fli, 8, 2);
  fli.resize(128, 0);
  // Offset 80 holds the position of the first frame, right behind the 128-byte header.
  fli[80] = 128;
  // One frame more than the header's count of 2: the last is the ring frame that leads back to the
  // start.
  for (int f = 0; f < 3; ++f) {
    Bytes chunks;
    Bytes colors;
    putLE(colors, 1, 2), colors.insert(colors.end(), {0, 4});
    for (int i = 0; i < 12; ++i) colors.push_back(UInt8(i * 20));
    putLE(chunks, UInt32(colors.size() + 6), 4), putLE(chunks, 4, 2), chunks.insert(chunks.end(), colors.begin(), colors.end());
    Bytes run;
    // The byte -3 brings three literals and 13 repeats the frame number, together the 16 pixels of
    // a row.
    for (int y = 0; y < 4; ++y) run.insert(run.end(), {0, UInt8(-3), 1, 2, 3, 13, UInt8(f)});
    putLE(chunks, UInt32(run.size() + 6), 4), putLE(chunks, 15, 2), chunks.insert(chunks.end(), run.begin(), run.end());
    Bytes lc;
    // One line is changed: 0xFFFF skips a row, then a single packet skips 2 columns and stores two
    // words, so columns 2 to 5 of row 1 become 9.
    putLE(lc, 1, 2), putLE(lc, 0xFFFF, 2), putLE(lc, 1, 2), lc.insert(lc.end(), {2, 2, 9, 9, 9, 9});
    putLE(chunks, UInt32(lc.size() + 6), 4), putLE(chunks, 7, 2), chunks.insert(chunks.end(), lc.begin(), lc.end());
    // The frame's size includes its own 16-byte header, of which the last 8 bytes are zero.
    putLE(fli, UInt32(chunks.size() + 16), 4), putLE(fli, 0xF1FA, 2), putLE(fli, 3, 2);
    fli.resize(fli.size() + 8, 0);
    fli.insert(fli.end(), chunks.begin(), chunks.end());
  }
  s.push_back({"FLC", readFLIAnimation, fli, "x.flc", 20});
  Bytes plainDegas(32034, 0);
  // Starts at 2 to keep the resolution word clear, which the next line sets to 1, the uncompressed
  // medium resolution.
  for (std::size_t i = 2; i < plainDegas.size(); ++i) plainDegas[i] = UInt8(i * 13 + i / 160);
  plainDegas[1] = 1;
  s.push_back({"Degas plain", readDegasImage, plainDegas, "x.pi2", 38});
  std::vector<UInt8> pbmRows;
  // Rows are padded to an even length, so a width of 5 takes 6 bytes.
  for (int i = 0; i < 6 * 3; ++i) pbmRows.push_back(UInt8(i * 11 % 16));  // within its 16 colours
  s.push_back({"PBM", readIFFImage, iffForm("PBM ", {iffChunk("BMHD", header20(5, 3, 8, 0)), iffChunk("CMAP", cmap),
                                                    iffChunk("BODY", pbmRows)}), "x.lbm", 26});
  Bytes neo(32128, 0);
  for (std::size_t i = 4; i < neo.size(); ++i) neo[i] = UInt8(i * 29 + i / 160);
  s.push_back({"NeoChrome", readNeoChromeImage, neo, "x.neo", 40});
  Bytes screen(32000);
  for (std::size_t i = 0; i < screen.size(); ++i) screen[i] = UInt8(i % 81 == 0 ? 0xFF : i * 3);
  s.push_back({"PIC 32 KB", readPIC32KImage, screen, "x.pic", 41});
  Bytes gfx(1094, 0);
  gfx[2 + 1] = 0x10;                     // 8 bits
  gfx[2 * 12 + 1] = 40;                  // 20 lines
  gfx[2 * 16 + 1] = 4;                   // 4 words: 64 / 8 = 8 pixels
  // The 256 entries of 4 bytes start at 38. Entry i gets i in its first byte and 255 - i in its
  // last, so no two entries are alike.
  for (int i = 0; i < 256; ++i) gfx[std::size_t(38 + 4 * i)] = UInt8(i), gfx[std::size_t(41 + 4 * i)] = UInt8(255 - i);
  for (int i = 0; i < 8 * 20; ++i) gfx.push_back(UInt8(i * 37));
  s.push_back({"GFX", readGFXImage, gfx, "x.gfx", 97});
  Bytes ihdr;
  for (int v : {5, 5, 3, 4, 8}) be16(ihdr, v);
  ihdr.insert(ihdr.end(), {0, 0, 0, 0});
  Bytes idat;
  // Three rows of 5 bytes.
  for (int i = 0; i < 15; ++i) idat.push_back(UInt8(i * 17));
  s.push_back({"CD-I", readIFFImage, iffForm("IMAG", {iffChunk("IHDR", ihdr), iffChunk("IDAT", idat)}), "x.iff", 26});
  return s;
}

}  // namespace od::test
