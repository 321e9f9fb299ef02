// What a conversion loads: the drawing libraries (cairo, pango and the thirty-odd
// libraries they bring) are mapped only when a step draws a path or text, libarchive
// only when an archive is opened, and the libraries of single formats (OpenEXR, JPEG
// 2000, camera raw, BPG, DXT, GIF, WebP's chunks, JPEG's lossless turns, cabinets; JPEG XR
// and WordPerfect graphics never, their decoders being processes of their own), of metadata
// (Exempi, and libexiv2 for the EXIF of a turned JPEG), of file digests (libcrypto), of printing (CUPS), of XML (libxml2), of colour management (Little CMS, which the EXR and JPEG
// 2000 pictures here need) and of colour reduction (libimagequant), with the OpenMP
// runtime two of them bring, only when a file needs them, so that a short conversion
// does not pay for them at its start; a file that needs one still finds it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/ProgramSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

TEST(StartUp, DrawingAndArchiveLibrariesLoadOnlyWhenUsed) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  test::ScratchFolder folder;
  ASSERT_TRUE(test::runPython(folder.path(),
                              "import sys\nfrom PIL import Image\n"
                              "Image.new('RGB', (64, 64), (10, 20, 30)).save(sys.argv[1] + '/in.png')\n",
                              folder.path()));
  std::ofstream(folder.file("lsan.supp")) << "leak:libfontconfig.so\n";
  struct Case {
    std::string steps;
    bool draws;
  } cases[] = {{"-width 32", false}, {"-text 2,40,30 FF0000 Sans Hi", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.steps);
    // The dynamic loader lists every library it maps. fontconfig keeps a few bytes to
    // the end, which a sanitizer build would report as leaked.
    bool ok = false;
    const std::string loaded =
        test::captureCommand("(LSAN_OPTIONS=suppressions='" + folder.file("lsan.supp") + "' LD_DEBUG=files '" +
                                 test::ordalithProgram() + "' -convert '" + folder.file("in.png") +
                                 "' " + c.steps + " -format PNG -to '" + folder.file("out.png") + "' 2>&1)",
                             &ok);
    ASSERT_TRUE(ok) << loaded;
    ASSERT_NE(loaded.find("file=libpng16.so"), std::string::npos) << "no list of mapped libraries";
    EXPECT_EQ(loaded.find("file=libcairo.so") != std::string::npos, c.draws);
    EXPECT_EQ(loaded.find("file=libpango-1.0.so") != std::string::npos, c.draws);
    EXPECT_EQ(loaded.find("file=libarchive.so"), std::string::npos);
    const std::string red = test::captureCommand(
        "/usr/bin/python3 -c \"import sys; from PIL import Image; "
        "print(sum(1 for p in Image.open(sys.argv[1]).convert('RGB').getdata() if p[0] > 150))\" '" +
        folder.file("out.png") + "'");
    EXPECT_EQ(std::stoi(red) > 0, c.draws) << "red pixels: " << red;
  }
}

TEST(StartUp, FormatAndMetadataLibrariesLoadOnlyWhenAFileNeedsThem) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  OD_REQUIRE_INSTALLED(test::haveTool("convert"), "Debian's imagemagick");
  test::ScratchFolder folder;
  ASSERT_TRUE(test::runPython(folder.path(),
                              "import sys\nfrom PIL import Image\n"
                              "picture = Image.new('RGB', (48, 32), (200, 30, 60))\n"
                              "picture.save(sys.argv[1] + '/in.png')\n"
                              "picture.save(sys.argv[1] + '/in.jp2')\n"
                              "picture.save(sys.argv[1] + '/in.jpg')\n"
                              "picture.save(sys.argv[1] + '/in.gif')\n"
                              "picture.save(sys.argv[1] + '/in.webp', lossless=True)\n",
                              folder.path()));
  ASSERT_TRUE(test::runCommand("convert '" + folder.file("in.png") + "' '" + folder.file("in.exr") + "'"));
  const char* const onDemand[] = {
      "ordalith-exr.so", "libOpenEXR",     "libImath",       "libopenjp2.so", "libraw_r.so",      "libde265.so",
      "libx265.so",      "libexempi.so",   "libfontconfig.so", "ordalith-qr.so", "libZXing.so",    "libsqlite3.so",
      "libcompface.so",  "libimagequant.so", "libgomp.so",   "libxml2.so",    "libsquish.so",     "libgif.so",
      "libwebpmux.so",   "libturbojpeg.so", "liblcms2.so",      "libcups.so",     "libsecret-1.so",
      "libmspack.so",    "libjxrglue.so",   "libjpegxr.so",     "libwpg-0.3.so",  "librevenge-0.0.so",
      "libwpd-0.10.so",  "libcrypto.so",     "libexiv2.so",    "ordalith-exif.so"};
  struct Case {
    std::string arguments;
    std::vector<std::string> loads;  // of the libraries above, the ones this run maps
    bool writesPNG;
  } cases[] = {
      {"-convert in.png -width 24 -format PNG -to out.png", {}, true},
      {"-convert in.exr -format PNG -to out.png", {"ordalith-exr.so", "libOpenEXR", "libImath", "liblcms2.so"}, true},
      {"-convert in.jp2 -format PNG -to out.png", {"libopenjp2.so", "liblcms2.so"}, true},
      {"-convert in.gif -format PNG -to out.png", {"libgif.so"}, true},
      {"-convert in.webp -format PNG -to out.png", {"libwebpmux.so"}, true},
      {"-export_metadata_to_console in.jpg", {"libexempi.so"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    std::remove(folder.file("out.png").c_str());
    bool ok = false;
    const std::string loaded = test::captureCommand(
        "(cd '" + folder.path() + "' && LD_DEBUG=files '" + test::ordalithProgram() + "' " + c.arguments + " 2>&1)",
        &ok);
    ASSERT_TRUE(ok) << loaded;
    ASSERT_NE(loaded.find("file=libpng16.so"), std::string::npos) << "no list of mapped libraries";
    // A plain conversion maps no more than two dozen libraries.
    if (c.loads.empty()) {
      std::size_t mapped = 0;
      for (std::size_t at = 0; (at = loaded.find("generating link map", at)) != std::string::npos; ++at) ++mapped;
      EXPECT_LE(mapped, 24u) << loaded;
    }
    for (const char* library : onDemand) {
      const bool expected = std::find(c.loads.begin(), c.loads.end(), library) != c.loads.end();
      EXPECT_EQ(loaded.find(std::string("file=") + library) != std::string::npos ||
                    loaded.find(std::string("/") + library) != std::string::npos,
                expected)
          << library;
    }
    if (c.writesPNG) {
      const std::string size = test::captureCommand(
          "/usr/bin/python3 -c \"import sys; from PIL import Image; print(Image.open(sys.argv[1]).size[1])\" '" +
          folder.file("out.png") + "'");
      EXPECT_NE(size.find(c.arguments.find("-width") != std::string::npos ? "16" : "32"), std::string::npos) << size;
    }
  }
}

}  // namespace
}  // namespace od
