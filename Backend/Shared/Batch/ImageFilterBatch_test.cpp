/*
 * Checks that image filters run by the batch conversion give the same pixels as the same filters
 * applied directly in the process. Generated JPEGs are converted twice, first without functions
 * and then with a blur and a sepia tone. The first outputs are the starting pixels for the direct
 * application, whose result must match the second outputs. A further test expects an unavailable
 * filter to leave no output and a log line.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Effects/Filters/ODFilterApplication.h"
#include "Effects/Filters/ODFilterRecords.h"
#include "Platform/CoreImage/CIFilter.h"
#include "Platform/ImageIO/CGImageSource.h"
#include "tests/BatchConversionTestSupport.h"
#include "tests/RequiredTools.h"

namespace od {
namespace {

using test::BatchConversionTest;
using test::batchFunction;

// The image-filter function holding the filter's record, as the batch editor stores it.
ODOrderedDictionary filterFunction(const char* name, const std::vector<std::pair<const char*, double>>& numbers) {
  ODOrderedDictionary f = batchFunction(86);
  CIFilterRef filter = CIFilter::filterWithName(name);
  EXPECT_TRUE(filter) << name;
  // EXPECT only records the failure, and ASSERT cannot be used in a function that returns a value,
  // so this return avoids using a null filter.
  if (!filter) return f;
  for (const auto& [key, value] : numbers) filter->setValueForKey(value, key);
  f.setObject(filterRecordValue(*filter, true), "filter");
  f.setObject(true, "keysUsePercentValues");
  return f;
}

// A PNG file's pixels in a 32-bit context without alpha, as the batch edits a JPEG's.
CGPtr<CGContext> pngContext(const std::string& path) {
  const std::vector<std::uint8_t> bytes = test::readFileBytes(path);
  CGPtr<CGImage> image(ODCreateImageFromPNGData(bytes.data(), bytes.size()));
  if (!image) return {};
  const std::size_t w = CGImageGetWidth(image.get()), h = CGImageGetHeight(image.get());
  CGPtr<CGColorSpace> rgb(CGColorSpaceCreateDeviceRGB());
  CGPtr<CGContext> c(CGBitmapContextCreate(nullptr, w, h, 8, 0, rgb.get(), kCGImageAlphaNoneSkipFirst));
  CGContextDrawImage(c.get(), CGRectMake(0, 0, double(w), double(h)), image.get());
  return c;
}

// Copies whole rows, with the unused fourth byte and any row padding, so two results compare
// meaningfully only for contexts made alike, as pngContext makes them.
std::vector<std::uint8_t> contextBytes(CGContextRef c) {
  const auto* p = static_cast<const std::uint8_t*>(CGBitmapContextGetData(c));
  return {p, p + CGBitmapContextGetBytesPerRow(c) * CGBitmapContextGetHeight(c)};
}

TEST_F(BatchConversionTest, ImageFiltersRunAsTheInProcessApplication) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  // Picture 1 at x = 10, y = 3 gets (120, 15, 27). JPEG loses detail, so the test never compares
  // against these formulas.
  makeSources(R"(
for i, (w, h) in enumerate([(64, 48), (50, 70), (33, 33)]):
    im = Image.new('RGB', (w, h))
    im.putdata([((x * 7 + i * 50) % 256, (y * 5) % 256, ((x ^ y) * 3) % 256) for y in range(h) for x in range(w)])
    im.save(d + '/p%d.jpg' % i, quality=92)
)");
  const std::vector<ODOrderedDictionary> functions = {filterFunction("CIGaussianBlur", {{"inputRadius", 2}}),
                                                      filterFunction("CISepiaTone", {{"inputIntensity", 0.8}})};
  // The plain conversions first: the pixels the filters start from.
  runBatch({}, 26);
  const std::vector<std::string> names = {"p0.png", "p1.png", "p2.png"};
  ASSERT_EQ(outputNames(), names);
  // Both runs write the same names; moving the first outputs away keeps the second run from
  // meeting existing files.
  for (const auto& n : names) std::filesystem::rename(output(n), folder.path + "/plain-" + n);
  runBatch(functions, 26);
  ASSERT_EQ(outputNames(), names);
  for (const auto& n : names) {
    SCOPED_TRACE(n);
    CGPtr<CGContext> expected = pngContext(folder.path + "/plain-" + n), filtered = pngContext(output(n));
    ASSERT_TRUE(expected && filtered);
    // Must come before the loop, which edits the expected pixels in place. Without it, filters
    // that do nothing on both sides would pass.
    EXPECT_NE(contextBytes(expected.get()), contextBytes(filtered.get())) << "the filters changed the picture";
    for (const auto& f : functions) {
      std::string error;
      ASSERT_TRUE(applyImageFilterProperties(expected.get(), f, &error)) << error;
    }
    EXPECT_EQ(contextBytes(expected.get()), contextBytes(filtered.get()));
  }
}

TEST_F(BatchConversionTest, AFilterWeDoNotHaveStopsTheImage) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  makeSources("Image.new('RGB', (20, 10), (10, 200, 30)).save(d + '/a.jpg')\n");
  ODOrderedDictionary missing = batchFunction(86);
  // Given by name alone, since filterFunction can build a record only from a filter that exists.
  missing.setObject(std::string("CINoSuchFilter"), "filterName");
  runBatch({missing}, 26);
  EXPECT_TRUE(outputNames().empty());
  EXPECT_TRUE(logged("The image filter CINoSuchFilter is not available.")) << (log.empty() ? "" : log.back());
}

}  // namespace
}  // namespace od
