/*
 * Checks the SWF, RTF and Photo CD writers, both byte by byte and through outside decoders.
 * SavedPicture draws a known picture and sends it through dispatchSaveWriter, as a real save would
 * go, while MovieLayout and HexLines call the lower-level functions directly. parseMovie uses
 * BitReader to take a movie apart into a Movie, whose fields the SWF tests compare. The decoder
 * tests write the extracted bitmap and the source pixels into the picture's own TestFolder and
 * compare them there.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "Backend/Formats/Document/RTFWriter.h"
#include "Backend/Formats/Document/SWFWriter.h"
#include "Backend/Formats/Raster/PNGTestSupport.h"
#include "Backend/Formats/SaveRoutine/WriterDispatch.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Backend/Utils/Files/TestFolder.h"
#include "Backend/Utils/ODQContexts.h"
#include "tests/CoreContextSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using test::Bytes;

/// A smooth picture with a marked top left corner, saved through the save routine's row.
struct SavedPicture {
  // Declaration order matters: the document is created from the context, and members are destroyed
  // in reverse, so the document's reference goes before the context's.
  std::shared_ptr<ODBPrivateContextManager> context = test::makeCoreContext();
  std::shared_ptr<ODDocumentData> document = ODDocumentData::create(context.get());
  test::TestFolder folder;
  CGContextRef image;
  SInt64 width, height;
  SavedPicture(SInt64 w, SInt64 h) : image(ODQCreateXRGBBitmapContext(std::size_t(w), std::size_t(h))), width(w), height(h) {
    auto* p = static_cast<UInt8*>(CGBitmapContextGetData(image));
    for (SInt64 y = 0; y < h; ++y)
      for (SInt64 x = 0; x < w; ++x) {
        UInt8* px = p + std::size_t(y) * CGBitmapContextGetBytesPerRow(image) + std::size_t(4 * x);
        const bool corner = x < 8 && y < 8;
        // Byte 1 rises from left to right and byte 2 from top to bottom: at width 120, x = 60
        // gives 60 * 255 / 120 = 127. The corner's 250 stands where the ramp would be near 0, so a
        // flipped or shifted picture shows up in a comparison.
        px[0] = 0, px[1] = corner ? 250 : UInt8(x * 255 / w), px[2] = UInt8(y * 255 / h), px[3] = corner ? 20 : 90;
      }
    setCurrentImageContext(document.get(), image);
    setImageDimensions(document.get(), w, h);
    document->bildPtr()->BitsProPixel = 32;
  }
  // Releases whatever image holds at the end, so a test that swaps it out must put it back.
  ~SavedPicture() { CGContextRelease(image); }
  // The index picks the writer. The image is read from the field at each call, so a test can
  // change what gets saved by changing that field.
  bool save(SInt16 index, const std::string& name) {
    SaveWriterCall call;
    call.context = context.get();
    call.document = document.get();
    call.image = image;
    call.width = width, call.height = height;
    call.name = name;
    call.folder = folder.ref();
    call.formatOptions = context->stdUserDefaults();
    call.reportMode = 1;
    call.saveIndex = index;
    FSRef written{};
    return dispatchSaveWriter(call, &written);
  }
};

// Low byte first: 0x34, 0x12 reads as 0x1234. There is no bounds check, so the caller must know
// that the bytes exist.
UInt32 movieLE16(const Bytes& b, std::size_t i) { return UInt32(b[i]) | UInt32(b[i + 1]) << 8; }
UInt32 movieLE32(const Bytes& b, std::size_t i) { return movieLE16(b, i) | movieLE16(b, i + 2) << 16; }

/// Reads bit fields as SWF packs them, from the most significant bit down.
struct BitReader {
  const Bytes& b;
  std::size_t at;  // in bits
  // Each read advances the position, and fields may cross byte borders. From the byte 0x60
  // (01100000), take(5) gives 01100, which is 12.
  std::uint64_t take(int n) {
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i, ++at) v = v << 1 | ((b[at / 8] >> (7 - at % 8)) & 1);
    return v;
  }
  std::int64_t takeSigned(int n) {
    const std::uint64_t v = take(n);
    // Two's complement in n bits, n being at least 1: the three bits 110 read as 6, the top bit is
    // set, and 6 - 8 gives -2.
    return (v >> (n - 1)) & 1 ? std::int64_t(v) - (std::int64_t(1) << n) : std::int64_t(v);
  }
};

struct Movie {
  int rectBits = 0;
  std::uint64_t stageX = 0, stageY = 0;
  std::vector<UInt32> tags;
  Bytes jpeg;
  std::size_t shapeBytes = 0;
  // The rectangle's outline: the move and the straight edges (dx, dy) with their bits.
  std::int64_t moveX = 0, moveY = 0;
  std::vector<std::pair<std::int64_t, std::int64_t>> edges;
  int widestEdge = 0;
};

/// The movie's header, tag sequence, bitmap and shape outline, read as a player would.
Movie parseMovie(const Bytes& b) {
  Movie m;
  // The stage rectangle starts at bit 64, after the three signature bytes, the version byte and
  // the four-byte file length.
  BitReader r{b, 8 * 8};
  m.rectBits = int(r.take(5));
  // The fields come as minimum and maximum x, then minimum and maximum y; the minimums are read
  // only to step over them. The comma operator guarantees the left-to-right order that this relies
  // on.
  r.take(m.rectBits), m.stageX = r.take(m.rectBits), r.take(m.rectBits), m.stageY = r.take(m.rectBits);
  // The rectangle is padded to a whole byte, and four bytes of frame rate and frame count follow.
  // With 12-bit fields it takes 53 bits, so 7 bytes, and the first tag is at 8 + 7 + 4 = 19.
  std::size_t at = 8 + (std::size_t(5 + 4 * m.rectBits) + 7) / 8 + 4;
  while (at + 2 <= b.size()) {
    const UInt32 head = movieLE16(b, at);
    const UInt32 code = head >> 6;
    std::size_t length = head & 0x3F, body = at + 2;
    // The low six bits hold the length, and 0x3F there means that a 32-bit length follows. A head
    // of 0x0243 is tag 9 with 3 bytes of body.
    if (length == 0x3F) length = movieLE32(b, body), body += 4;
    m.tags.push_back(code);
    // The first two bytes of the body are the bitmap's id, not image data.
    if (code == 21) m.jpeg.assign(b.begin() + std::ptrdiff_t(body + 2), b.begin() + std::ptrdiff_t(body + length));
    if (code == 2) {
      const std::size_t rect = (std::size_t(5 + 4 * m.rectBits) + 7) / 8;
      // Finds the shape records by assuming bounds with the same field width as the stage and a
      // fixed 13 bytes after them. This fits the shapes tested here, not SWF shapes in general.
      const std::size_t records = body + 2 + rect + 13;
      m.shapeBytes = body + length - records;
      BitReader s{b, 8 * records};
      // A style change record that selects a fill and moves the pen. The checks are EXPECT because
      // ASSERT cannot be used in a function that returns a value.
      EXPECT_EQ(s.take(6), 0b000101u);
      const int n = int(s.take(5));
      // Read as unsigned, which works because the outline starts at a positive corner.
      m.moveX = std::int64_t(s.take(n)), m.moveY = std::int64_t(s.take(n));
      EXPECT_EQ(s.take(1), 1u);
      // A leading 1 announces an edge; a 0 begins the end record, whose remaining bits are checked
      // after the loop.
      while (s.take(1) == 1) {
        EXPECT_EQ(s.take(1), 1u);  // straight
        // The width is stored less two in four bits, so an edge has at most 15 + 2 = 17 bits,
        // reaching 65,535 twips in the positive direction.
        const int bits = int(s.take(4)) + 2;
        m.widestEdge = std::max(m.widestEdge, bits);
        EXPECT_EQ(s.take(1), 0u);  // not a general line
        const bool vertical = s.take(1) == 1;
        // A horizontal or vertical edge stores a single distance; the other one is implied to be
        // zero.
        const std::int64_t d = s.takeSigned(bits);
        m.edges.emplace_back(vertical ? 0 : d, vertical ? d : 0);
      }
      EXPECT_EQ(s.take(5), 0u);  // the end record's other five bits
    }
    if (code == 0) break;
    at = body + length;
  }
  return m;
}

// The layout a player reads: the stage in twips, the tags in order, the bitmap after its
// marker pair, and an outline closing on itself; past 65,535 twips a side takes several
// edges of 17 bits at most.
TEST(SWFWriter, MovieLayout) {
  // Only the start and end markers matter here; nothing decodes the bytes between them.
  const Bytes jpeg = {0xFF, 0xD8, 1, 2, 3, 0xFF, 0xD9};
  struct Case {
    SInt64 w, h;
    int rectBits;
    std::size_t edges;
  };
  // Field widths include a sign bit: 100 pixels are 2,000 twips, 11 bits and a sign, so 12. 4,000
  // pixels are 80,000 twips, which needs 18 bits and is too long for one edge, so both horizontal
  // sides split and the outline has 6 edges.
  for (const Case c : {Case{100, 50, 12, 4}, Case{4000, 10, 18, 6}, Case{1, 1, 6, 4}}) {
    SCOPED_TRACE(c.w);
    const std::vector<UInt8> built = writeSWFFile(jpeg, c.w, c.h);
    const Bytes movie(built.begin(), built.end());
    ASSERT_GT(movie.size(), 40u);
    EXPECT_EQ(std::string(movie.begin(), movie.begin() + 3), "FWS");
    EXPECT_EQ(movie[3], 4);
    // The length field counts the whole file, header included.
    EXPECT_EQ(movieLE32(movie, 4), movie.size());
    const Movie m = parseMovie(movie);
    EXPECT_EQ(m.rectBits, c.rectBits);
    EXPECT_EQ(m.stageX, std::uint64_t(c.w * 20));
    EXPECT_EQ(m.stageY, std::uint64_t(c.h * 20));
    // Background colour, bitmap, shape, placement, two shown frames and the end tag.
    EXPECT_EQ(m.tags, (std::vector<UInt32>{9, 21, 2, 26, 1, 1, 0}));
    // The writer puts an end and a start marker, four bytes, before the unchanged JPEG.
    EXPECT_EQ(m.jpeg, (Bytes{0xFF, 0xD9, 0xFF, 0xD8, 0xFF, 0xD8, 1, 2, 3, 0xFF, 0xD9}));
    if (c.w == 100) {
      EXPECT_EQ(m.shapeBytes, 16u);
    }
    EXPECT_EQ(m.moveX, c.w * 20);
    EXPECT_EQ(m.moveY, c.h * 20);
    ASSERT_EQ(m.edges.size(), c.edges);
    EXPECT_LE(m.widestEdge, 17);
    // The outline starts at the corner farthest from the origin. For 100 x 50 that is (2000,
    // 1000), so the walk must reach 0 on both axes and come back for the edges to enclose the
    // stage.
    std::int64_t x = m.moveX, y = m.moveY, left = x, bottom = y;
    for (const auto& [dx, dy] : m.edges) x += dx, y += dy, left = std::min(left, x), bottom = std::min(bottom, y);
    EXPECT_EQ(x, m.moveX);
    EXPECT_EQ(y, m.moveY);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(bottom, 0);
  }
}

// A saved movie's bitmap is the picture (Pillow decodes it, within JPEG's error at the
// best quality step), and a picture that cannot be encoded creates no file.
TEST(SWFWriter, TheSavedBitmapIsThePicture) {
  OD_REQUIRE_INSTALLED(test::havePillow() && test::havePythonModule("numpy"), "numpy and Pillow");
  SavedPicture s(120, 80);
  // Has to be set before the save, which passes these defaults to the writer as its format
  // options.
  s.context->stdUserDefaults()->setInteger(4, "ODSaveOptionSWFQuality");
  ASSERT_TRUE(s.save(61, "movie.swf")) << s.context->messageStr;
  const Bytes file = test::readFileBytes(s.folder.at("movie.swf"));
  const Movie m = parseMovie(file);
  ASSERT_GT(m.jpeg.size(), 4u);
  // Dropping the four marker bytes in front leaves an ordinary JPEG file.
  ASSERT_TRUE(test::writeFileBytes(s.folder.at("bitmap.jpg"), Bytes(m.jpeg.begin() + 4, m.jpeg.end())));
  const Bytes rgba = test::contextRGBA(s.image);
  Bytes rgb;
  // Leaves out each fourth byte, alpha, so that the raw file has the three channels of the decoded
  // array.
  for (std::size_t i = 0; i < rgba.size(); i += 4) rgb.insert(rgb.end(), rgba.begin() + std::ptrdiff_t(i), rgba.begin() + std::ptrdiff_t(i + 3));
  ASSERT_TRUE(test::writeFileBytes(s.folder.at("source.rgb"), rgb));
  // Both arrays are widened to int16 because unsigned bytes would wrap: 10 - 20 would give 246.
  // The corner has its own limit, as an error confined to so few pixels would hardly move the
  // overall mean; 6 x 6 stays inside the 8 x 8 mark.
  const std::string said = test::captureCommand(
      "/usr/bin/python3 -c \"import sys, numpy as np; from PIL import Image\n"
      "a = np.asarray(Image.open(sys.argv[1]).convert('RGB'), dtype=np.int16)\n"
      "b = np.fromfile(sys.argv[2], dtype=np.uint8).astype(np.int16).reshape(a.shape)\n"
      "print(a.shape[1], a.shape[0], float(np.abs(a - b).mean()) < 2, float(np.abs(a[:6, :6] - b[:6, :6]).mean()) < 6)\" " +
      s.folder.at("bitmap.jpg") + " " + s.folder.at("source.rgb"));
  EXPECT_EQ(said, "120 80 True True\n");
  CGContextRef none = nullptr;
  std::swap(none, s.image);
  // An ASSERT failing here would return before the swap back, and the bitmap would never be
  // released.
  EXPECT_FALSE(s.save(61, "none.swf"));
  std::swap(none, s.image);
  EXPECT_FALSE(std::filesystem::exists(s.folder.at("none.swf")));
}

// The hexadecimal lines: 80 digits a line, CR LF between lines and none after the last
// (40 bytes one line, 41 two).
TEST(RTFWriter, HexLines) {
  auto context = test::makeCoreContext();
  test::TestFolder folder;
  const FSRef parent = folder.ref();
  for (const std::size_t count : {std::size_t(40), std::size_t(41), std::size_t(1)}) {
    SCOPED_TRACE(count);
    Bytes bytes(count);
    // Starts at A0 and wraps past 255 at the fifteenth byte (160 + 98 = 258, stored as 02), so the
    // longer inputs cover both letter digits and leading zeros.
    for (std::size_t i = 0; i < count; ++i) bytes[i] = UInt8(i * 7 + 0xA0);
    FSIORefNum fork = 0;
    const std::string name = "hex" + std::to_string(count);
    ASSERT_TRUE(createAndOpenSaveFile(context.get(), name, 0, 0, &fork, false, &parent, 1));
    // Runs without a progress reporter.
    ASSERT_TRUE(writeHexLinesToFork(context.get(), fork, bytes.data(), bytes.size(), 80, 1, nullptr));
    ASSERT_EQ(FSCloseFork(fork), noErr);
    const Bytes text = test::readFileBytes(folder.at(name));
    std::string expected;
    for (std::size_t i = 0; i < count; ++i) {
      // The break is added only when a 41st byte exists, so 40 bytes must end without one.
      if (i == 40) expected += "\r\n";
      char digits[3];
      std::snprintf(digits, sizeof digits, "%02X", bytes[i]);
      expected += digits;
    }
    EXPECT_EQ(std::string(text.begin(), text.end()), expected);
  }
}

// A saved RTF document: the header with the picture's size, the closing braces, and a
// PNG that Pillow reads as the picture, exactly.
TEST(RTFWriter, TheDocumentHoldsThePictureAsPNG) {
  OD_REQUIRE_INSTALLED(test::havePillow() && test::havePythonModule("numpy"), "numpy and Pillow");
  SavedPicture s(70, 30);
  ASSERT_TRUE(s.save(38, "picture.rtf")) << s.context->messageStr;
  const Bytes file = test::readFileBytes(s.folder.at("picture.rtf"));
  const std::string text(file.begin(), file.end());
  const std::string head = "{\\rtf\\mac\r\n{\\pict\\pngblip\\picw70\\pich30\r\n";
  ASSERT_EQ(text.substr(0, head.size()), head);
  ASSERT_EQ(text.substr(text.size() - 6), "}\r\n}\r\n");
  // The header ends with its own line break and the tail is six characters, so what remains begins
  // and ends with a digit.
  std::string hex = text.substr(head.size(), text.size() - head.size() - 6);
  // A full line and its break take 82 characters. The strict comparison leaves out the last line,
  // which has no break even when it is full.
  for (std::size_t line = 0; line + 80 < hex.size(); line += 82) EXPECT_EQ(hex.substr(line + 80, 2), "\r\n");
  std::erase(hex, '\r');
  std::erase(hex, '\n');
  Bytes png;
  // With the breaks gone, each pair of digits is one byte: "89" becomes 137.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) png.push_back(UInt8(std::stoi(hex.substr(i, 2), nullptr, 16)));
  ASSERT_TRUE(test::writeFileBytes(s.folder.at("embedded.png"), png));
  const Bytes rgba = test::contextRGBA(s.image);
  ASSERT_TRUE(test::writeFileBytes(s.folder.at("source.rgba"), rgba));
  // PNG is lossless, so the largest difference must be exactly 0. The source is reshaped to the
  // decoded height and width, so a PNG with a different number of pixels fails as well.
  const std::string said = test::captureCommand(
      "/usr/bin/python3 -c \"import sys, numpy as np; from PIL import Image\n"
      "i = Image.open(sys.argv[1])\n"
      "a = np.asarray(i.convert('RGB'), dtype=np.int16)\n"
      "b = np.fromfile(sys.argv[2], dtype=np.uint8).astype(np.int16).reshape(a.shape[0], a.shape[1], 4)[:, :, :3]\n"
      "print(i.format, int(np.abs(a - b).max()))\" " +
      s.folder.at("embedded.png") + " " + s.folder.at("source.rgba"));
  EXPECT_EQ(said, "PNG 0\n");
}

// Photo CD through ImageMagick's converter: identify reads its base picture of 768 x 512,
// the picture the converter makes of the same pixels; a converter folder that holds none
// is message 225 and no file.
TEST(PhotoCDWriter, ImageMagickWritesTheBasePicture) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert") && test::haveTool("identify"), "ImageMagick");
  // 300 x 200 has the same 3:2 shape as 768 x 512; both sides scale by 2.56.
  SavedPicture s(300, 200);
  ASSERT_TRUE(s.save(66, "disc.pcd")) << s.context->messageStr;
  const std::string said = test::captureCommand("identify -format '%m %w %h' '" + s.folder.at("disc.pcd") + "'");
  EXPECT_EQ(said, "PCD 768 512");
  // The same picture handed to the converter directly decodes to the same base picture.
  const Bytes rgba = test::contextRGBA(s.image);
  // A binary PPM: size, highest sample value, then raw RGB triples, hence three of every four
  // bytes below.
  std::string ppm = "P6\n300 200\n255\n";
  for (std::size_t i = 0; i < rgba.size(); i += 4) ppm.append(reinterpret_cast<const char*>(&rgba[i]), 3);
  s.folder.write("source.ppm", ppm);
  ASSERT_TRUE(test::runCommand("convert '" + s.folder.at("source.ppm") + "' 'PCD:" + s.folder.at("reference.pcd") + "'"));
  // Hashes the decoded pixels, not the files, so only a difference in the picture counts.
  const std::string ours = test::captureCommand("convert '" + s.folder.at("disc.pcd") + "' rgb:- | sha256sum");
  const std::string theirs = test::captureCommand("convert '" + s.folder.at("reference.pcd") + "' rgb:- | sha256sum");
  EXPECT_EQ(ours, theirs);
  // Changed only after the successful save, because both saves read the same context's defaults.
  s.context->stdUserDefaults()->setObject(PropertyValue(std::string("/nonexistent/")), "ODImageMagicPath");
  EXPECT_FALSE(s.save(66, "none.pcd"));
  EXPECT_NE(s.context->messageStr.find("ImageMagick"), std::string::npos) << s.context->messageStr;
  EXPECT_FALSE(std::filesystem::exists(s.folder.at("none.pcd")));
}

}  // namespace
}  // namespace od
