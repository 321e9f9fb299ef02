// SGI images: files of netpbm, ImageMagick and Pillow (verbatim and run-length, grey,
// colour and alpha, one and two bytes a sample) read as sgitopnm and Pillow read them;
// our files of every option read back by those tools; the run coder's rows; files whose
// offsets and runs lie beyond their data.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Backend/Formats/Minor/MinorTestSupport.h"
#include "Backend/Formats/Minor/Unix/SGICodec.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "tests/RequiredTools.h"

namespace od {
namespace {

using test::Bytes;
using test::RGBPicture;

/// Pillow's RGBA of a file as text "r,g,b,a;..." (empty when it cannot read it).
std::string pillowRGBA(const std::string& path) {
  return test::captureCommand("/usr/bin/python3 -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1])"
                              ".convert('RGBA'); print(';'.join('%d,%d,%d,%d' % p for p in im.getdata()))\" '" +
                              path + "' 2>/dev/null");
}

std::string rgbaText(const Bytes& rgba) {
  std::string s;
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4)
    s += (i ? ";" : "") + std::to_string(rgba[i]) + "," + std::to_string(rgba[i + 1]) + "," +
         std::to_string(rgba[i + 2]) + "," + std::to_string(rgba[i + 3]);
  return s + "\n";
}

TEST(SGICodec, FilesOfTheToolsReadAsTheToolsReadThem) {
  OD_REQUIRE_INSTALLED(test::haveTool("pnmtosgi") && test::haveTool("sgitopnm"), "netpbm");
  OD_REQUIRE_INSTALLED(test::haveTool("convert"), "ImageMagick");
  test::ScratchFolder folder;
  const RGBPicture corner = test::redCornerPicture(13, 7, 11);
  ASSERT_TRUE(test::writeFileBytes(folder.file("in.ppm"), test::ppmBytes(corner)));
  // 16 bits a sample whose high and low bytes differ.
  std::string head = "P6\n13 7\n65535\n";
  Bytes wide(head.begin(), head.end());
  for (std::size_t i = 0; i < corner.rgb.size(); ++i) {
    const unsigned v = corner.rgb[i] * 257u ^ unsigned(i * 29 % 250);
    wide.insert(wide.end(), {UInt8(v >> 8), UInt8(v)});
  }
  ASSERT_TRUE(test::writeFileBytes(folder.file("wide.ppm"), wide));
  const struct Case {
    const char* name;
    const char* make;
    int tolerance;
  } cases[] = {
      {"rle.sgi", "pnmtosgi -rle in.ppm", 0},
      {"verbatim.sgi", "pnmtosgi -verbatim in.ppm", 0},
      {"grey.sgi", "ppmtopgm in.ppm | pnmtosgi -rle", 0},
      {"magick16.sgi", "convert wide.ppm -depth 16 sgi:-", 1},  // the high byte where netpbm rounds
      {"magick16rle.sgi", "convert wide.ppm -depth 16 -compress RLE sgi:-", 1},
      {"pillow.sgi", "/usr/bin/python3 -c \"from PIL import Image; Image.open('in.ppm').save('/dev/stdout', 'SGI')\"", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder.file(c.name);
    ASSERT_TRUE(test::shell("cd " + folder.path() + " && " + c.make + " > " + path));
    const RGBPicture ours = test::readWith(readSGIImage, test::readFileBytes(path), c.name);
    const RGBPicture theirs = test::netpbmPicture(folder, "sgitopnm " + path);
    ASSERT_GT(theirs.width, 0);
    EXPECT_LE(test::largestDifference(ours, theirs), c.tolerance) << testing::PrintToString(ours);
    EXPECT_LE(test::largestDifference(ours, test::netpbmPicture(folder, "convert " + path + " ppm:-")), c.tolerance);
  }

  // Two bytes a sample keep their 16 bits: the colour files hold the PPM's own samples.
  std::vector<UInt32> wideSamples;
  for (std::size_t i = head.size(); i + 1 < wide.size(); i += 2) wideSamples.push_back(UInt32(wide[i]) << 8 | wide[i + 1]);
  for (const char* name : {"magick16.sgi", "magick16rle.sgi"}) {
    SCOPED_TRACE(name);
    test::CodecHarness h;
    ASSERT_TRUE(readSGIImage(h.args(test::readFileBytes(folder.file(name)), name)));
    ASSERT_EQ(h.rec()->BitsProPixel, 64);
    CGContextRef c = getCurrentImageContext(h.document.get());
    ASSERT_NE(c, nullptr);
    const auto* base = static_cast<const UInt8*>(CGBitmapContextGetData(c));
    std::vector<UInt32> samples;
    for (SInt64 y = 0; y < h.rec()->Hoehe; ++y)
      for (SInt64 x = 0; x < h.rec()->Breite; ++x)
        for (int s = 0; s < 3; ++s) {
          const UInt8* p = base + y * SInt64(CGBitmapContextGetBytesPerRow(c)) + 8 * x + 2 * s;
          samples.push_back(UInt32(p[0]) | UInt32(p[1]) << 8);
        }
    EXPECT_EQ(samples, wideSamples);
  }

  // Four channels: an alpha context that Pillow's reading of the file agrees with.
  const std::string rgba = folder.file("rgba.sgi");
  ASSERT_TRUE(test::runCommand("/usr/bin/python3 -c \"from PIL import Image; im = Image.open('" + folder.file("in.ppm") +
                               "').convert('RGBA'); im.putalpha(Image.linear_gradient('L').resize(im.size)); "
                               "im.save('" + rgba + "', 'SGI')\""));
  test::CodecHarness h;
  ASSERT_TRUE(readSGIImage(h.args(test::readFileBytes(rgba), "rgba.sgi")));
  EXPECT_NE(getCurrentAlphaContext(h.document.get()), nullptr);
  EXPECT_EQ(rgbaText(h.rgba()), pillowRGBA(rgba));
  test::CodecHarness three;
  ASSERT_TRUE(readSGIImage(three.args(test::readFileBytes(folder.file("rle.sgi")), "rle.sgi")));
  EXPECT_EQ(getCurrentAlphaContext(three.document.get()), nullptr);
  EXPECT_EQ(three.verfahren(), "SGI");
}

TEST(SGICodec, EveryOptionWritesWhatTheToolsReadBack) {
  OD_REQUIRE_INSTALLED(test::haveTool("sgitopnm"), "netpbm");
  test::ScratchFolder folder;
  const std::string rgba = folder.file("rgba.sgi"), grey = folder.file("grey.sgi");
  const RGBPicture corner = test::redCornerPicture(13, 7, 11);
  ASSERT_TRUE(test::writeFileBytes(folder.file("in.ppm"), test::ppmBytes(corner)));
  ASSERT_TRUE(test::runCommand("/usr/bin/python3 -c \"from PIL import Image; im = Image.open('" + folder.file("in.ppm") +
                               "'); im.convert('L').save('" + grey + "', 'SGI'); im = im.convert('RGBA'); "
                               "im.putalpha(Image.linear_gradient('L').resize(im.size)); im.save('" + rgba + "', 'SGI')\""));
  // The colour options write a grey picture grey all the same: one channel.
  struct Case {
    SInt64 option;
    bool greySource;
    int channels;
  } cases[] = {{1, true, 1}, {2, true, 1}, {3, false, 4}, {4, false, 4}, {3, true, 1}, {4, true, 1}};
  for (const Case& c : cases) {
    const SInt64 option = c.option;
    SCOPED_TRACE(std::to_string(option) + (c.greySource ? " grey" : " RGBA"));
    test::CodecHarness source;
    const std::string from = c.greySource ? grey : rgba;
    ASSERT_TRUE(readSGIImage(source.args(test::readFileBytes(from), "in.sgi")));
    test::WriteTarget target;
    target.options.setInteger(option, "ODSaveOptionSGICompression");
    CodecWriteArgs args = target.args(source.context.get(), source.document.get(),
                                      getCurrentImageContext(source.document.get()), "out.sgi");
    args.alpha = getCurrentAlphaContext(source.document.get());
    ASSERT_TRUE(writeSGIImage(args));
    const std::string out = target.folder.file("out.sgi");
    const Bytes file = test::readFileBytes(out);
    ASSERT_GT(file.size(), 512u);
    EXPECT_EQ(file[2], option % 2 == 0 ? 1 : 0) << "storage";
    EXPECT_EQ(file[11], c.channels) << "channels";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data() + 24)), "out.sgi");
    // netpbm and Pillow read our file as the document was.
    EXPECT_EQ(test::netpbmPicture(target.folder, "sgitopnm " + out),
              test::netpbmPicture(target.folder, "sgitopnm " + from));
    EXPECT_EQ(pillowRGBA(out), pillowRGBA(from));
    test::CodecHarness back;
    ASSERT_TRUE(readSGIImage(back.args(file, "out.sgi")));
    EXPECT_EQ(back.rgba(), source.rgba());
  }
}

TEST(SGICodec, RunsAndDamagedFiles) {
  // 200 equal bytes: runs of 127 and 73, then the row's end; literals up to a pair.
  Bytes row(200, 9), coded;
  encodeSGIRow(row.data(), 200, &coded);
  EXPECT_EQ(coded, (Bytes{127, 9, 73, 9, 0}));
  coded.clear();
  const Bytes mixed = {1, 2, 3, 3, 3, 4};
  encodeSGIRow(mixed.data(), 6, &coded);
  EXPECT_EQ(coded, (Bytes{0x82, 1, 2, 3, 3, 0x81, 4, 0}));

  // A grey run-length file of one row of 4: its start table, length table, then data.
  const auto file = [](UInt16 magic, Bytes data, SInt64 width = 4, SInt64 height = 1, SInt64 storage = 1) {
    Bytes b(512, 0);
    b[0] = UInt8(magic >> 8), b[1] = UInt8(magic);
    b[2] = UInt8(storage), b[3] = 1, b[5] = 2;
    b[6] = UInt8(width >> 8), b[7] = UInt8(width), b[8] = UInt8(height >> 8), b[9] = UInt8(height), b[11] = 1;
    if (storage == 1)
      for (SInt64 y = 0; y < height; ++y) b.insert(b.end(), {0, 0, 2, UInt8(8 * height), 0, 0, 0, 9});
    b.insert(b.end(), data.begin(), data.end());
    return b;
  };
  const Bytes zeroCountInside = {0x82, 10, 20, 0, 2, 30, 0};  // a 0 count before the row is full
  EXPECT_EQ(test::readWith(readSGIImage, file(474, zeroCountInside), "a.sgi").rgb,
            (Bytes{10, 10, 10, 20, 20, 20, 30, 30, 30, 30, 30, 30}));
  EXPECT_EQ(test::readWith(readSGIImage, file(1234, zeroCountInside), "a.rgb").width, 4) << "any magic as .rgb";
  EXPECT_EQ(test::readWith(readSGIImage, file(1234, zeroCountInside), "a.sgi").width, 0);

  const struct Damaged {
    const char* what;
    Bytes file;
    bool read;
  } damaged[] = {
      {"start offset beyond the data", [&] {
         Bytes b = file(474, {0x84, 1, 2, 3, 4, 0});
         b[512] = 0x7F;
         return b;
       }(), true},
      {"literal run past the data", file(474, {0x84, 1, 2}), true},
      {"a stream of zero counts", file(474, Bytes(100000, 0)), true},
      {"a literal run crossing the end of its row", file(474, {0x86, 1, 2, 3, 4, 5, 6, 0}), true},
      {"a repeat run crossing the end of its row", file(474, {0x02, 1, 0x03, 2, 0}), true},
      {"verbatim shorter than its rows", file(474, {1, 2}, 4, 3, 0), true},
      {"header cut", Bytes(100, 0), false},
      {"two-byte sizes of zero", file(474, {}, 0, 1), false},
  };
  for (const Damaged& d : damaged) {
    SCOPED_TRACE(d.what);
    clearIncompleteImageData();
    const RGBPicture p = test::readWith(readSGIImage, d.file, "a.sgi");
    EXPECT_EQ(p.width > 0, d.read);
    if (d.read) {
      EXPECT_TRUE(incompleteImageDataReported());
      // A run past its row or a row that never ends is damage; the rest ended early.
      const std::string what = d.what;
      EXPECT_EQ(damagedImageDataReported(),
                what.find("crossing") != std::string::npos || what.find("zero counts") != std::string::npos);
    }
  }
}

}  // namespace
}  // namespace od
