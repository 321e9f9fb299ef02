// Files cut short, of every common format: each opens with the part its data holds and
// says so, and a batch run converts the whole files only.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Backend/Formats/Open/LoadDocument.h"
#include "Backend/Formats/Raster/PNGTestSupport.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "tests/BatchConversionTestSupport.h"

namespace od {
namespace {

using test::BatchConversionTest;

constexpr SInt64 kWidth = 128, kHeight = 96;

TEST_F(BatchConversionTest, CutFilesOpenTheirPartAndAreSkippedByTheRun) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  struct Case {
    const char* format;  // Pillow's writer
    const char* extension;
    bool bottomUp;        // the file's first rows are the picture's last ones
    bool sizedByRows;     // the picture is as tall as the stored rows that arrived
  } cases[] = {
      {"GIF", "gif", false, false},  {"PNG", "png", false, false}, {"BMP", "bmp", true, true},
      {"JPEG", "jpg", false, true},  {"PPM", "ppm", false, true}, {"TIFF", "tif", false, false},
  };
  const double cuts[] = {0.5, 0.85};
  // One picture of many colours in every format; each file whole and cut at every point.
  std::string script = "import random\n"
                       "random.seed(7)\n"
                       "im = Image.new('RGB', (" + std::to_string(kWidth) + ", " + std::to_string(kHeight) +
                       "))\n"
                       "im.putdata([((x * 2) % 256, (y * 2 + random.randrange(16)) % 256, (x * y) % 256) "
                       "for y in range(im.height) for x in range(im.width)])\n"
                       "for fmt, ext in (('GIF', 'gif'), ('PNG', 'png'), ('BMP', 'bmp'), ('JPEG', 'jpg'), "
                       "('PPM', 'ppm'), ('TIFF', 'tif')):\n"
                       "    whole = d + '/' + ext + '-whole.' + ext\n"
                       "    im.save(whole, fmt)\n"
                       "    data = open(whole, 'rb').read()\n"
                       "    for cut in (0.5, 0.85):\n"
                       "        open(d + '/' + ext + '-cut' + str(int(cut * 100)) + '.' + ext, 'wb')"
                       ".write(data[:int(len(data) * cut)])\n";
  makeSources(script);

  auto openFile = [&](const std::string& name, std::shared_ptr<ODDocumentData>* doc) {
    FSRef ref{};
    FSRefFromPOSIXPath(source(name), &ref);
    return openDocumentFromFile(context, 1, doc, true, false, ref, 1, nullptr, false, 0, 0, nullptr, nullptr, 0);
  };
  auto row = [](const test::Bytes& rgba, SInt64 width, SInt64 y) {
    return test::Bytes(rgba.begin() + std::ptrdiff_t(y * width * 4), rgba.begin() + std::ptrdiff_t((y + 1) * width * 4));
  };
  for (const Case& c : cases) {
    const std::string whole = std::string(c.extension) + "-whole." + c.extension;
    std::shared_ptr<ODDocumentData> full;
    ASSERT_TRUE(openFile(whole, &full)) << whole;
    EXPECT_FALSE(incompleteImageDataReported()) << whole;
    ASSERT_EQ(full->bildPtr()->Breite, kWidth);
    ASSERT_EQ(full->bildPtr()->Hoehe, kHeight);
    const test::Bytes fullPixels = test::documentRGBA(full.get());
    for (double cut : cuts) {
      const std::string name = std::string(c.extension) + "-cut" + std::to_string(int(cut * 100)) + "." + c.extension;
      SCOPED_TRACE(name);
      std::shared_ptr<ODDocumentData> part;
      ASSERT_TRUE(openFile(name, &part));
      EXPECT_TRUE(incompleteImageDataReported());
      const T_BildRecS* r = part->bildPtr();
      EXPECT_EQ(r->Breite, kWidth);
      if (c.sizedByRows)
        EXPECT_LT(r->Hoehe, kHeight);
      else
        EXPECT_EQ(r->Hoehe, kHeight);
      // The rows that arrived are the whole file's rows; a GIF's missing rows are its
      // background, not whatever memory held.
      const test::Bytes pixels = test::documentRGBA(part.get());
      const SInt64 first = c.bottomUp ? r->Hoehe - 1 : 0, fullFirst = c.bottomUp ? kHeight - 1 : 0;
      EXPECT_EQ(row(pixels, kWidth, first), row(fullPixels, kWidth, fullFirst));
      if (std::string(c.format) == "GIF") {
        const test::Bytes last = row(pixels, kWidth, kHeight - 1);
        for (SInt64 x = 1; x < kWidth; ++x)
          EXPECT_TRUE(std::equal(last.begin(), last.begin() + 4, last.begin() + x * 4)) << x;
      }
    }
  }

  // The run converts the whole files, keeping their names, and names each cut one in its log.
  defaults->setBool(false, "ODConvertAndModifyChangeExtension");
  runBatch({}, 26);
  std::vector<std::string> expected;
  for (const Case& c : cases) expected.push_back(std::string(c.extension) + "-whole." + c.extension);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(outputNames(), expected);
  for (const Case& c : cases)
    EXPECT_TRUE(logged(std::string(c.extension) + "-cut50." + c.extension + " is incomplete")) << c.extension;
}

}  // namespace
}  // namespace od
