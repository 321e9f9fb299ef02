// JPEG XR files written by jxrlib's own encoder (JxrEncApp, lossless) read back: colour
// and 8-bit grey equal to the pictures encoded, 16-bit grey as the high byte of each
// sample that jxrlib's decoder (JxrDecApp) gives; other names and damaged files declined.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Backend/Formats/Further/JPEGXRFiles.h"
#include "tests/ProgramSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Decoded {
  bool ok = false;
  SInt64 width = 0, height = 0;
  Bytes rgb;
};

Decoded decode(const std::string& path) {
  Decoded d;
  UInt8* pixels = nullptr;
  SInt64 bits = 0, rowBytes = 0, xr = 0, yr = 0;
  d.ok = decodeJXRFile(path, &pixels, &d.width, &d.height, &bits, &rowBytes, &xr, &yr);
  if (d.ok) {
    EXPECT_EQ(bits, 32);
    EXPECT_EQ(rowBytes, d.width * 4);
    for (SInt64 i = 0; i < d.width * d.height; ++i) d.rgb.insert(d.rgb.end(), pixels + 4 * i + 1, pixels + 4 * i + 4);
    std::free(pixels);
  }
  return d;
}

TEST(JPEGXRFiles, JxrlibsOwnFilesReadBack) {
  OD_REQUIRE_INSTALLED(test::haveTool("JxrEncApp") && test::haveTool("JxrDecApp"), "libjxr-tools");
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  test::ScratchFolder folder;
  const std::string py = "/usr/bin/python3 -c \"from PIL import Image\n"
                         "im = Image.new('RGB', (37, 21))\n"
                         "im.putdata([((x * 9 + y) % 256, (y * 11) % 256, (x * y) % 256) for y in range(21) for x in range(37)])\n"
                         "im.putpixel((0, 0), (255, 0, 0))\n"
                         "im.save('" + folder.file("c.bmp") + "')\n"
                         "im.convert('L').save('" + folder.file("g.pnm") + "')\n"
                         "open('" + folder.file("c.rgb") + "', 'wb').write(im.tobytes())\n"
                         "open('" + folder.file("g.grey") + "', 'wb').write(im.convert('L').tobytes())\n"
                         // 16-bit samples whose two bytes differ, written low byte first:
                         // the encoder takes the file's bytes as they stand.
                         "v = [((x * 257 + y * 4099) * 7) % 65536 for y in range(21) for x in range(37)]\n"
                         "open('" + folder.file("g16.pnm") + "', 'wb').write(b'P5\\n37 21\\n65535\\n' + "
                         "b''.join(bytes([s & 255, s >> 8]) for s in v))\"";
  ASSERT_TRUE(test::runCommand(py));
  for (const char* name : {"c.bmp", "g.pnm", "g16.pnm"}) {
    const std::string source = folder.file(name), out = folder.file(std::string(name) + ".jxr");
    ASSERT_TRUE(test::runCommand("JxrEncApp -i " + source + " -o " + out + " -q 1 > /dev/null 2>&1")) << name;
  }
  const Decoded colour = decode(folder.file("c.bmp.jxr"));
  ASSERT_TRUE(colour.ok);
  EXPECT_EQ(colour.width, 37);
  EXPECT_EQ(colour.height, 21);
  EXPECT_EQ(colour.rgb, test::readFileBytes(folder.file("c.rgb")));

  const Decoded grey = decode(folder.file("g.pnm.jxr"));
  ASSERT_TRUE(grey.ok);
  Bytes wanted;
  for (std::uint8_t v : test::readFileBytes(folder.file("g.grey"))) wanted.insert(wanted.end(), {v, v, v});
  EXPECT_EQ(grey.rgb, wanted);

  // jxrlib's decoder writes the 16-bit picture as 16-bit PNM samples (grey, or three of
  // them) in its memory order: the high byte of each little-endian sample is the second
  // of its two bytes.
  ASSERT_TRUE(test::runCommand("JxrDecApp -i " + folder.file("g16.pnm.jxr") + " -o " + folder.file("g16.dec.pnm") +
                               " > /dev/null 2>&1"));
  const Bytes oracle = test::readFileBytes(folder.file("g16.dec.pnm"));
  ASSERT_GE(oracle.size(), std::size_t(37 * 21 * 2));
  const std::size_t per = oracle.size() >= std::size_t(37 * 21 * 6) ? 6 : 2;
  const Bytes samples(oracle.end() - long(37 * 21 * per), oracle.end());
  const Decoded wide = decode(folder.file("g16.pnm.jxr"));
  ASSERT_TRUE(wide.ok);
  Bytes high;
  for (std::size_t i = 0; i < std::size_t(37 * 21); ++i) {
    const std::uint8_t h = samples[per * i + 1];
    high.insert(high.end(), {h, h, h});
  }
  EXPECT_EQ(wide.rgb, high);

  // Through the program: the file opens by its name (.jxr), others are not tried.
  const std::string png = folder.file("out.png"), log = folder.file("log.txt");
  ASSERT_TRUE(test::convertWithProgram(folder.file("c.bmp.jxr"), png, "PNG", log)) << test::captureCommand("cat " + log);
  EXPECT_EQ(test::captureCommand("/usr/bin/python3 -c \"from PIL import Image; print(Image.open('" + png +
                                 "').convert('RGB').tobytes() == open('" + folder.file("c.rgb") + "', 'rb').read())\""),
            "True\n");
  // A damaged file is no picture.
  Bytes cut = test::readFileBytes(folder.file("c.bmp.jxr"));
  cut.resize(cut.size() / 3);
  ASSERT_TRUE(test::writeFileBytes(folder.file("cut.jxr"), cut));
  EXPECT_FALSE(decode(folder.file("cut.jxr")).ok);
  ASSERT_TRUE(test::writeFileBytes(folder.file("noise.jxr"), Bytes(200, 0x5A)));
  EXPECT_FALSE(decode(folder.file("noise.jxr")).ok);
}

}  // namespace
}  // namespace od
