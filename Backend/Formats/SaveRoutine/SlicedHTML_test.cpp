// A picture with slices saved through the save road as a web page (save index 44): the
// table cut along the slice edges, the links of the slices, and cell images that Pillow
// stitches back into the picture.
#include "Backend/Formats/SaveRoutine/SlicedHTML.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "Backend/Formats/Raster/PNGTestSupport.h"
#include "Backend/Formats/SaveRoutine/SaveRoadTestSupport.h"
#include "Backend/Formats/SaveRoutine/SaveRoutine.h"
#include "Backend/Utils/StringConversions.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using test::Bytes;

constexpr SInt16 kSlicedHTMLIndex = 44;

class SlicedHTMLTest : public testsupport::SaveRoadFixture {
 protected:
  /// A 300 x 300 picture of noise with a marked corner, opened through the open road.
  testsupport::Doc picture() {
    Bytes raw;
    for (std::uint32_t y = 0; y < 300; ++y) {
      raw.push_back(0);
      for (std::uint32_t x = 0; x < 300; ++x)
        raw.insert(raw.end(), {UInt8(x < 10 && y < 10 ? 255 : (x * 7 + y * 3) % 256), UInt8((x * y) % 251),
                               UInt8(y % 256)});
    }
    const Bytes png = test::pngFile({test::pngChunk("IHDR", test::ihdrData(300, 300, 8, 2)),
                                     test::pngChunk("IDAT", test::zlibCompress(raw))});
    folder.write("in.png", std::string(png.begin(), png.end()));
    return open("in.png");
  }
  static void addSlice(ODDocumentData* document, Rect frame, const std::string& url, const std::string& name) {
    T_BildRecS* r = document->bildPtr();
    T_SliceRecS& s = r->SliceArr[r->SliceAnz++];
    s.FrameRect = frame;
    const auto pascal = [](const std::string& text) {
      Str255 p{};
      p[0] = UInt8(text.size());
      std::copy(text.begin(), text.end(), p + 1);
      return text.empty() ? Handle(nullptr) : newHandleFromPascalString(p);
    };
    s.URLStr = pascal(url);
    s.NameStr = pascal(name);
  }
  bool save(ODDocumentData* document, const std::string& name) {
    params->lastSaveFileTypeIndex = kSlicedHTMLIndex;
    return saveImageDocument(context, document, name, nullptr, nullptr, nullptr, folder.ref(), true, false, false, false,
                             1, true, context->savePrefsPtr(), defaults.get());
  }
};

TEST(SlicedHTMLRules, SortedBoundariesAndSafeNames) {
  std::vector<SInt64> list{0, 300};
  for (const SInt64 v : {100, 200, 100, 0, 300, 150}) insertSortedUnique(list, v);
  EXPECT_EQ(list, (std::vector<SInt64>{0, 100, 150, 200, 300}));
  EXPECT_EQ(sliceFileName("../../etc/x", "f"), "etcx");
  EXPECT_EQ(sliceFileName("..", "f"), "f");
  EXPECT_EQ(sliceFileName("a\nb", "f"), "ab");
  EXPECT_EQ(sliceFileName("logo", "f"), "logo");
}

// One slice over the middle third: boundaries 0/100/200/300, the top and bottom rows one
// cell across three columns, the middle row three cells, the middle one linked (escaped);
// the cells stitched back are the picture; space.gif is beside them.
TEST_F(SlicedHTMLTest, ThePageRebuildsThePicture) {
  OD_REQUIRE_INSTALLED(test::havePillow() && test::havePythonModule("numpy"), "numpy and Pillow");
  testsupport::Doc doc = picture();
  ASSERT_TRUE(doc.data);
  addSlice(doc.get(), Rect{100, 100, 200, 200}, "https://example.org/?a=1&b=2", "middle");
  defaults->setInteger(1, "ODSaveOptionSliceDataFormat");  // PNG cells: exact
  defaults->setObject(PropertyValue(std::string("cells")), "ODSlicesImagesPathStr");
  ASSERT_TRUE(save(doc.get(), "page.html")) << context->messageStr;
  const std::string script = folder.at("check.py");
  folder.write("check.py",
               "import sys, os, numpy as np\n"
               "from html.parser import HTMLParser\n"
               "from PIL import Image\n"
               "class P(HTMLParser):\n"
               "    def __init__(s):\n"
               "        super().__init__(); s.rows = []; s.href = None\n"
               "    def handle_starttag(s, tag, a):\n"
               "        a = dict(a)\n"
               "        if tag == 'tr': s.rows.append([])\n"
               "        if tag == 'td': s.rows[-1].append([a, None, None])\n"
               "        if tag == 'a': s.rows[-1][-1][2] = a['href']\n"
               "        if tag == 'img': s.rows[-1][-1][1] = a['src']\n"
               "folder = os.path.dirname(sys.argv[1])\n"
               "p = P(); p.feed(open(sys.argv[1], encoding='utf-8').read())\n"
               "src = np.asarray(Image.open(sys.argv[2]).convert('RGB'))\n"
               "out = np.zeros_like(src); y = 0\n"
               "for row in p.rows[1:]:\n"
               "    x = 0; h = 0\n"
               "    for a, img, href in row[:-1]:\n"
               "        w, h = int(a['width']), int(a['height'])\n"
               "        out[y:y + h, x:x + w] = np.asarray(Image.open(os.path.join(folder, img)).convert('RGB'))\n"
               "        x += w\n"
               "    y += h\n"
               "print([len(r) - 1 for r in p.rows[1:]], [c[0].get('colspan') for c in p.rows[1]],\n"
               "      [c[2] for r in p.rows[1:] for c in r if c[2]], p.rows[0][0][1],\n"
               "      bool((out == src).all()), os.path.exists(os.path.join(folder, 'cells', 'space.gif')))\n");
  const std::string said =
      test::captureCommand("/usr/bin/python3 " + script + " " + folder.at("page.html") + " " + folder.at("in.png"));
  EXPECT_EQ(said, "[1, 3, 1] ['3', None] ['https://example.org/?a=1&b=2'] cells/space.gif True True\n");
  const Bytes page = test::readFileBytes(folder.at("page.html"));
  EXPECT_NE(std::string(page.begin(), page.end()).find("<A HREF=\"https://example.org/?a=1&amp;b=2\">"),
            std::string::npos);
}

// Only the slice images: a named slice gives that name (kept inside its folder), an
// unnamed one the base name and its index; no page. Without slices, message 125 and no file.
TEST_F(SlicedHTMLTest, SliceImagesAloneAndNoSlices) {
  testsupport::Doc doc = picture();
  ASSERT_TRUE(doc.data);
  addSlice(doc.get(), Rect{0, 0, 50, 80}, "", "../logo");
  addSlice(doc.get(), Rect{50, 0, 300, 300}, "", "");
  defaults->setInteger(1, "ODSaveOptionSliceDataFormat");
  defaults->setInteger(1, "ODSaveOptionSaveOnlySliceImages");
  defaults->setObject(PropertyValue(std::string("")), "ODSlicesImagesPathStr");
  defaults->setObject(PropertyValue(std::string("slice")), "ODSlicesImagesStr");
  ASSERT_TRUE(save(doc.get(), "only.html")) << context->messageStr;
  EXPECT_TRUE(std::filesystem::exists(folder.at("logo.png")));
  EXPECT_TRUE(std::filesystem::exists(folder.at("slice1.png")));
  EXPECT_FALSE(std::filesystem::exists(folder.at("only.html")));
  testsupport::Doc plain = picture();
  ASSERT_TRUE(plain.data);
  EXPECT_FALSE(save(plain.get(), "none.html"));
  EXPECT_FALSE(std::filesystem::exists(folder.at("none.html")));
}

}  // namespace
}  // namespace od
