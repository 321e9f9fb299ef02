// SVG with the picture embedded: the document's lines, Base64's padding, the id
// read back by an XML parser, xmllint's and rsvg-convert's verdicts, pngcheck
// on the data URL's file, and nothing left behind in the folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Backend/Formats/Minor/Legacy/SVGWriter.h"
#include "Backend/Formats/Minor/MinorTestSupport.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "tests/RequiredTools.h"

namespace od {
namespace {

using test::Bytes;
using test::RGBPicture;

TEST(SVGWriter, DocumentLinesAndBase64Padding) {
  const struct Case {
    std::size_t bytes;
    const char* ending;
  } cases[] = {{10, "==\"/></svg>\r"}, {11, "=\"/></svg>\r"}, {12, "A\"/></svg>\r"}};
  for (const Case& c : cases) {
    const Bytes data(c.bytes, 0);
    const std::string svg = makeSVGDocument("A&B \"x\".svg", 640, 480, "image/png", data.data(), data.size());
    EXPECT_EQ(svg.substr(0, svg.find(";base64,") + 8),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r"
              "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 20010904//EN\" "
              "\"http://www.w3.org/TR/2001/REC-SVG-20010904/DTD/svg10.dtd\">\r"
              "<svg xmlns=\"http://www.w3.org/2000/svg\" "
              "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"640\" "
              "height=\"480\">\r"
              "<image id=\"A&amp;B &quot;x&quot;.svg\" width=\"640\" "
              "height=\"480\" xlink:href=\"data:image/png;base64,");
    EXPECT_EQ(svg.substr(svg.size() - std::string(c.ending).size()), c.ending);
  }
}

TEST(SVGWriter, EmbeddedPicturesAsTheToolsSeeThem) {
  OD_REQUIRE_INSTALLED(test::haveTool("xmllint"), "libxml2-utils");
  OD_REQUIRE_INSTALLED(test::haveTool("rsvg-convert"), "librsvg2-bin");
  OD_REQUIRE_INSTALLED(test::haveTool("pngcheck"), "pngcheck");
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  // Flat 8 x 8 blocks of 15 colours (no codec needs to blur them much), the top
  // left one red.
  const RGBPicture blocks = test::redCornerPicture(5, 3, 15);
  RGBPicture picture{37, 23, {}};
  for (SInt64 y = 0; y < 23; ++y)
    for (SInt64 x = 0; x < 37; ++x) {
      const auto at = blocks.rgb.begin() + std::ptrdiff_t(((y / 8) * 5 + x / 8) * 3);
      picture.rgb.insert(picture.rgb.end(), at, at + 3);
    }
  test::CodecHarness h;
  test::ScratchFolder source;
  ASSERT_TRUE(test::writeFileBytes(source.file("in.ppm"), test::ppmBytes(picture)));
  ASSERT_EQ(test::openedWithLoadIndex(h, 1, source.file("in.ppm")).width, 37);
  const struct Case {
    SInt64 kind;
    const char* media;
    double meanError;  // of the embedded codec: PNG is exact, GIF keeps the 15
                       // colours
  } cases[] = {{2, "image/png", 0}, {0, "image/gif", 0}, {1, "image/jpeg", 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.media);
    test::WriteTarget target;
    target.options.setInteger(c.kind, "ODSaveOptionSVGKind");
    const std::string name = "A&B é.svg";
    ASSERT_TRUE(
        writeSVGImage(target.args(h.context.get(), h.document.get(), getCurrentImageContext(h.document.get()), name)));
    const std::string svg = target.folder.file(name);
    // Only the SVG is left in the folder.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(target.folder.path()))
      names.push_back(e.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{name});
    EXPECT_TRUE(test::runCommand("xmllint --noout " + test::shellQuoted(svg)));
    // The id and sizes as a parser reads them, and the data URL's file.
    const std::string embedded = source.file("embedded-" + std::to_string(c.kind));
    EXPECT_EQ(test::captureCommand("/usr/bin/python3 -c \"import sys, base64, xml.dom.minidom as m; "
                                   "e = m.parse(sys.argv[1]).getElementsByTagName('image')[0]; "
                                   "h = e.getAttribute('xlink:href'); t, d = h.split(',', 1); "
                                   "open(sys.argv[2], 'wb').write(base64.b64decode(d, "
                                   "validate=True)); "
                                   "print(e.getAttribute('id') == 'A&B \\u00e9.svg', "
                                   "e.getAttribute('width'), e.getAttribute('height'), t)\" " +
                                   test::shellQuoted(svg) + " " + embedded),
              "True 37 23 data:" + std::string(c.media) + ";base64\n");
    if (c.kind == 2) {
      EXPECT_TRUE(test::runCommand("pngcheck -q " + embedded));
    }
    const std::string rendered = source.file("rendered-" + std::to_string(c.kind) + ".png");
    ASSERT_TRUE(test::runCommand("rsvg-convert -o " + rendered + " " + test::shellQuoted(svg)));
    // The rendering shows the embedded picture as it stands; that picture is
    // the source within the embedded codec's error (none for PNG and GIF).
    EXPECT_EQ(test::captureCommand("/usr/bin/python3 -c \"import sys, numpy as np; from PIL "
                                   "import Image; "
                                   "r, e, s = (np.asarray(Image.open(f).convert('RGB'), "
                                   "dtype=int) for f in sys.argv[1:]); "
                                   "print(r.shape == e.shape == s.shape, int(np.abs(r - "
                                   "e).max()) <= 1, "
                                   "np.abs(e - s).mean() <= " +
                                   std::to_string(c.meanError) + ")\" " + rendered + " " + embedded + " " +
                                   source.file("in.ppm")),
              "True True True\n");
  }
  // A kind outside 0 to 2 fails and writes nothing.
  test::WriteTarget target;
  target.options.setInteger(3, "ODSaveOptionSVGKind");
  EXPECT_FALSE(
      writeSVGImage(target.args(h.context.get(), h.document.get(), getCurrentImageContext(h.document.get()), "x.svg")));
  EXPECT_TRUE(std::filesystem::is_empty(target.folder.path()));
}

}  // namespace
}  // namespace od
