/*
 * Builds small Paint Shop Pro files in memory and checks what readPSPImage makes of them. The byte
 * helpers fill a body, block frames it, and pspFile nests channel blocks in layer blocks and those
 * in the layer bank, so each body must be finished before it is framed. One test takes GIMP's
 * decoding of the same files as the reference, compares the document's pixels with it and then
 * runs the program itself on one file. The other covers damaged, declined, truncated and foreign
 * files, where the return value, the failed flag and the message must agree.
 */
#include "Backend/Formats/Raster/PSPReader.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "Backend/Formats/Raster/PC/PCTestSupport.h"
#include "Backend/Formats/Raster/PNGTestSupport.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "tests/CoreContextSupport.h"
#include "tests/ProgramSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using PSPBytesT = std::vector<std::uint8_t>;

// Keeps the low 16 bits, low byte first: 300 is stored as 2C 01.
void le16(PSPBytesT& b, std::uint32_t v) { b.insert(b.end(), {std::uint8_t(v), std::uint8_t(v >> 8)}); }
void le32(PSPBytesT& b, std::uint32_t v) {
  b.insert(b.end(), {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)});
}
// The length field counts the body alone, not the ten bytes of marker, id and length before it.
PSPBytesT block(std::uint16_t id, const PSPBytesT& body) {
  PSPBytesT b = {0x7E, 0x42, 0x4B, 0x00};
  le16(b, id);
  le32(b, std::uint32_t(body.size()));
  b.insert(b.end(), body.begin(), body.end());
  return b;
}
// Right and bottom are exclusive: a layer 3 wide at left 2 is stored with right 5.
void rect(PSPBytesT& b, int l, int t, int r, int bt) {
  for (int v : {l, t, r, bt}) le32(b, std::uint32_t(v));
}

/// One channel's samples, packed as the file's compression asks.
PSPBytesT packed(const PSPBytesT& samples, int compression) {
  if (compression == 0) return samples;
  if (compression == 2) {
    // compressBound gives the worst-case size; compress then sets n to the size really used, so
    // the buffer has to be cut to it.
    uLongf n = compressBound(uLong(samples.size()));
    PSPBytesT out(n);
    compress(out.data(), &n, samples.data(), uLong(samples.size()));
    out.resize(n);
    return out;
  }
  PSPBytesT out;  // runs of equal bytes, literal bytes one at a time
  for (std::size_t i = 0; i < samples.size();) {
    // A run stops at 127 so that 128 + run still fits the count byte. The samples 7, 7, 7, 9
    // become 131, 7, 1, 9.
    std::size_t run = 1;
    while (i + run < samples.size() && run < 127 && samples[i + run] == samples[i]) ++run;
    if (run > 1) {
      out.insert(out.end(), {std::uint8_t(128 + run), samples[i]});
    } else {
      out.insert(out.end(), {1, samples[i]});
    }
    i += run;
  }
  return out;
}

// Each channel's samples must number width × height. In a colour layer types 1 to 3 are the
// colours, red first, and type 0 is the transparency; in a palette image type 0 holds the indices.
struct TestPSPLayer {
  int left, top, width, height;
  std::vector<std::pair<int, PSPBytesT>> channels;  // channel type, samples
};

/// A version 5 file of the layers (24-bit colour, or 8-bit with the palette).
PSPBytesT pspFile(int width, int height, int depth, int compression, const std::vector<TestPSPLayer>& layers,
                  int paletteEntries = 0, bool damageSecondLayer = false) {
  // The signature takes 32 bytes padded with zeros, and the version follows directly after it. The
  // copy leaves out the string's terminating zero, which the padding supplies anyway.
  PSPBytesT f(32, 0);
  const char sig[] = "Paint Shop Pro Image File\n\x1a";
  std::memcpy(f.data(), sig, sizeof sig - 1);
  le16(f, 5);
  le16(f, 0);
  PSPBytesT attr;
  // The chunk length counts its own four bytes: the fields from here to the last le32 of attr add
  // up to 46. A field added or removed must change this number.
  le32(attr, 46);
  le32(attr, std::uint32_t(width));
  le32(attr, std::uint32_t(height));
  const double dpi = 72;
  attr.insert(attr.end(), reinterpret_cast<const std::uint8_t*>(&dpi), reinterpret_cast<const std::uint8_t*>(&dpi) + 8);
  attr.push_back(1);
  le16(attr, std::uint32_t(compression));
  le16(attr, std::uint32_t(depth));
  le16(attr, depth == 24 ? 3 : 1);
  le32(attr, depth == 24 ? 1u << 24 : 256);
  attr.push_back(0);
  le32(attr, std::uint32_t(width * height * (depth == 24 ? 3 : 1)));
  le32(attr, 0);
  le16(attr, std::uint32_t(layers.size()));
  le32(attr, 1);
  PSPBytesT file = f;
  PSPBytesT a = block(0, attr);
  file.insert(file.end(), a.begin(), a.end());
  if (paletteEntries) {
    PSPBytesT pal;
    // Eight is this length field plus the entry count; the entries themselves are not included.
    le32(pal, 8);
    le32(pal, std::uint32_t(paletteEntries));
    // Entries are stored blue, green, red and a zero byte. Entry 255 is thus blue 253 (765 mod
    // 256), green 0 and red 255, which the palette test relies on.
    for (int i = 0; i < paletteEntries; ++i) pal.insert(pal.end(), {std::uint8_t(i * 3), std::uint8_t(255 - i), std::uint8_t(i), 0});
    PSPBytesT p = block(2, pal);
    file.insert(file.end(), p.begin(), p.end());
  }
  PSPBytesT bank;
  for (std::size_t n = 0; n < layers.size(); ++n) {
    const TestPSPLayer& l = layers[n];
    PSPBytesT info;
    const std::string name = "Layer" + std::to_string(n);
    le16(info, std::uint32_t(name.size()));
    info.insert(info.end(), name.begin(), name.end());
    info.push_back(1);  // a raster layer
    // The first rectangle spans the whole image, the second is where the layer lies in it.
    rect(info, 0, 0, width, height);
    rect(info, l.left, l.top, l.left + l.width, l.top + l.height);
    info.insert(info.end(), {255, 0, 1, 0, 0});
    rect(info, 0, 0, 0, 0);
    rect(info, 0, 0, 0, 0);
    info.insert(info.end(), {0, 0, 0});
    le16(info, 0);
    PSPBytesT body;
    // Like the other chunk lengths, this one includes itself, hence the added 4.
    le32(body, std::uint32_t(info.size() + 4));
    body.insert(body.end(), info.begin(), info.end());
    le32(body, 8);
    le16(body, 1);
    le16(body, std::uint32_t(l.channels.size()));
    for (const auto& [type, samples] : l.channels) {
      const PSPBytesT data = packed(samples, compression);
      PSPBytesT ch;
      // The 16 covers the three 32-bit and two 16-bit fields; the packed data start right after
      // them.
      le32(ch, 16);
      le32(ch, std::uint32_t(data.size()));
      le32(ch, std::uint32_t(samples.size()));
      le16(ch, 0);
      le16(ch, std::uint32_t(type));
      ch.insert(ch.end(), data.begin(), data.end());
      PSPBytesT cb = block(5, ch);
      // Spoils the marker of every channel block in the second layer (n counts from 0) while all
      // lengths stay right, so the first layer remains fully readable.
      if (damageSecondLayer && n == 1) cb[0] = 'X';
      body.insert(body.end(), cb.begin(), cb.end());
    }
    PSPBytesT lb = block(4, body);
    bank.insert(bank.end(), lb.begin(), lb.end());
  }
  PSPBytesT b = block(3, bank);
  file.insert(file.end(), b.begin(), b.end());
  return file;
}

// Values step by 13 and wrap at 256, so neighbours always differ and run-length packing yields
// literals only; runs come from channels filled with one value.
PSPBytesT samples(int w, int h, int seed) {
  PSPBytesT s;
  for (int i = 0; i < w * h; ++i) s.push_back(std::uint8_t(seed + i * 13));
  return s;
}

// The members are initialised in this order: the core is started first, then the context is made,
// then the document that is created from it.
struct PSPHarness {
  T_ParameterRec* params = test::startCoreAsInstalled();
  std::shared_ptr<ODBPrivateContextManager> context = test::makeJobContext();
  std::shared_ptr<ODDocumentData> document = ODDocumentData::create(context.get());
  UInt8 failed = 0;
  bool read(const PSPBytesT& file) {
    return readPSPImage(context.get(), document.get(), file.data(), SInt64(file.size()), "t.psp", 1, &failed);
  }
};

/// GIMP's PSP loader, flattened, for each file (one GIMP run for all: it starts slowly);
/// the RGBA of each through Pillow, empty where GIMP gave nothing.
std::vector<PSPBytesT> gimpRGBA(const test::ScratchFolder& folder, const std::vector<std::string>& psps) {
  std::string script;
  for (std::size_t i = 0; i < psps.size(); ++i) {
    const std::string png = folder.file("gimp" + std::to_string(i) + ".png");
    // One batch expression per file, all in a single command line: load, flatten to one layer,
    // save as PNG. The closing gimp-quit ends the process.
    script += " -b '(let* ((img (car (gimp-file-load RUN-NONINTERACTIVE \"" + psps[i] + "\" \"" + psps[i] +
              "\"))) (drw (car (gimp-image-flatten img)))) (gimp-file-save RUN-NONINTERACTIVE img drw \"" + png +
              "\" \"" + png + "\"))'";
  }
  test::runCommand("gimp-console -i -d -f" + script + " -b '(gimp-quit 0)'", folder.file("gimp.log"));
  std::vector<PSPBytesT> out;
  for (std::size_t i = 0; i < psps.size(); ++i) {
    const std::string png = folder.file("gimp" + std::to_string(i) + ".png");
    const std::string raw = folder.file("gimp" + std::to_string(i) + ".rgba");
    // Converting to RGBA gives four bytes a pixel whatever mode the PNG was saved in, as the
    // comparison with documentRGBA needs.
    test::runPython(folder.path(),
                    "import sys\nfrom PIL import Image\nopen(sys.argv[2], 'wb').write(Image.open(sys.argv[1])"
                    ".convert('RGBA').tobytes())\n",
                    png + " " + raw);
    out.push_back(test::readFileBytes(raw));
  }
  return out;
}

TEST(PSPReaderGimp, LayersAndChannelsAsGimpReadsThem) {
  OD_REQUIRE_INSTALLED(test::haveTool("gimp-console") && test::havePillow(), "GIMP (gimp-console) and Pillow");
  test::ScratchFolder folder;
  // Two overlapping colour layers: the second shows in the overlap; raw, run-length and
  // deflate channels; and a palette image from its first layer's channel.
  const TestPSPLayer base{0, 0, 6, 4, {{1, samples(6, 4, 10)}, {2, samples(6, 4, 90)}, {3, samples(6, 4, 170)}}};
  // Covers columns 2 to 4 of rows 1 and 2, so a layer that is left out or drawn at the wrong place
  // changes the pixels. Its constant channels also give the run-length form real runs.
  const TestPSPLayer over{2, 1, 3, 2, {{1, PSPBytesT(6, 250)}, {2, PSPBytesT(6, 5)}, {3, samples(3, 2, 40)}}};
  // GIMP starts slowly and runs a plug-in per file: it reads two files (deflate colour
  // layers, a run-length palette image); the raw and run-length forms of the colour file
  // must read as the deflate one does.
  const std::vector<std::string> paths = {folder.file("deflate.psp"), folder.file("pal.psp")};
  ASSERT_TRUE(test::writeFileBytes(paths[0], pspFile(6, 4, 24, 2, {base, over})));
  ASSERT_TRUE(test::writeFileBytes(paths[1], pspFile(5, 3, 8, 1, {{0, 0, 5, 3, {{0, samples(5, 3, 0)}}}}, 256)));
  const std::vector<PSPBytesT> gimp = gimpRGBA(folder, paths);
  for (std::size_t i = 0; i < paths.size(); ++i) {
    SCOPED_TRACE(paths[i]);
    PSPHarness h;
    ASSERT_TRUE(h.read(test::readFileBytes(paths[i])));
    EXPECT_EQ(h.failed, 0);
    // Neither file has a transparency channel, so no alpha may be attached.
    EXPECT_EQ(getCurrentAlphaContext(h.document.get()), nullptr);
    ASSERT_FALSE(gimp[i].empty()) << test::captureCommand("cat " + folder.file("gimp.log"));
    EXPECT_EQ(test::documentRGBA(h.document.get()), gimp[i]);
  }
  for (int compression : {0, 1}) {
    SCOPED_TRACE(compression);
    PSPHarness h;
    ASSERT_TRUE(h.read(pspFile(6, 4, 24, compression, {base, over})));
    EXPECT_EQ(test::documentRGBA(h.document.get()), gimp[0]);
  }
  // The program converts the file to the same pixels.
  const std::string program = test::ordalithProgram();
  OD_REQUIRE_INSTALLED(!program.empty(), "the ordalith program of this build (target ordalith)");
  // The configuration folder is pointed at the scratch folder, which keeps the user's own settings
  // out of the result.
  const std::string log = folder.file("ordalith.log"), out = folder.file("out.png");
  ASSERT_TRUE(test::runCommand("XDG_CONFIG_HOME='" + folder.path() + "' " + program + " -convert " + paths[0] +
                                   " -to " + out + " -format PNG",
                               log))
      << test::captureCommand("cat " + log);
  EXPECT_EQ(test::pillowRGBA(folder, out), gimp[0]);
}

TEST(PSPReader, DamagedAndUnreadFilesSayTheyAreCorrupt) {
  const TestPSPLayer first{0, 0, 2, 2, {{1, PSPBytesT(4, 7)}, {2, PSPBytesT(4, 8)}, {3, PSPBytesT(4, 9)}}};
  // A damaged second layer: the first layer's image, message 153 and the failed flag.
  PSPHarness damaged;
  ASSERT_TRUE(damaged.read(pspFile(2, 2, 24, 0, {first, first}, 0, true)));
  EXPECT_EQ(damaged.failed, 1);
  EXPECT_NE(damaged.context->messageStr.find("Paintshop Pro document"), std::string::npos);
  EXPECT_EQ(test::documentRGBA(damaged.document.get())[0], 7);
  // 300 palette entries fill 256; 15 and 16 bits are declined with the message.
  PSPHarness pal;
  // Entries past 255 must be dropped, not wrapped round: entry 299 would otherwise land on 43. The
  // factor 257 widens 8 bits to 16, so 255 becomes 65535.
  ASSERT_TRUE(pal.read(pspFile(2, 1, 8, 0, {{0, 0, 2, 1, {{0, {255, 1}}}}}, 300)));
  EXPECT_EQ(pal.document->bildPtr()->Palette[255].red, 255 * 257);
  EXPECT_EQ(pal.document->bildPtr()->Palette[255].blue, (255 * 3 % 256) * 257);
  // Unlike the damaged second layer, which still returns true, these depths give no image at all,
  // yet set the same flag and message.
  for (int depth : {15, 16}) {
    PSPHarness deep;
    EXPECT_FALSE(deep.read(pspFile(2, 2, depth, 0, {{0, 0, 2, 2, {{0, PSPBytesT(8, 1)}}}})));
    EXPECT_EQ(deep.failed, 1);
    EXPECT_NE(deep.context->messageStr.find("Paintshop Pro document"), std::string::npos);
  }
  // A first layer with an alpha channel gives the document's alpha.
  TestPSPLayer withAlpha = first;
  withAlpha.channels.push_back({0, {0, 128, 255, 255}});
  PSPHarness alpha;
  ASSERT_TRUE(alpha.read(pspFile(2, 2, 24, 2, {withAlpha})));
  const PSPBytesT rgba = test::documentRGBA(alpha.document.get());
  EXPECT_EQ(PSPBytesT({rgba[3], rgba[7], rgba[11], rgba[15]}), PSPBytesT({0, 128, 255, 255}));
  // Every shorter piece ends without a read past its data; another signature is not ours.
  const PSPBytesT whole = pspFile(4, 3, 24, 1, {{0, 0, 4, 3, {{1, samples(4, 3, 1)}, {2, samples(4, 3, 2)}, {3, samples(4, 3, 3)}}}});
  PSPHarness piece;
  // The results are not checked, as some pieces may still load. Each piece is copied into a vector
  // of exactly n bytes, so a read past the end leaves the allocation, and each gets a fresh
  // document so that nothing carries over from the piece before.
  for (std::size_t n = 0; n < whole.size(); ++n) {
    piece.document = ODDocumentData::create(piece.context.get());
    piece.read(PSPBytesT(whole.begin(), whole.begin() + std::ptrdiff_t(n)));
  }
  PSPBytesT other = whole;
  // A foreign signature is a plain refusal: false, and no corruption message.
  other[0] = 'X';
  PSPHarness notOurs;
  EXPECT_FALSE(notOurs.read(other));
  EXPECT_TRUE(notOurs.context->messageStr.empty());
}

}  // namespace
}  // namespace od
