#include "Backend/Formats/Raster/PNGRows.h"

#include <gtest/gtest.h>

#include <vector>

namespace od {
namespace {

TEST(PNGRows, UnfilteringUndoesEveryFilterAtEveryPixelSize) {
  // Rows of noise filtered by the writer's filters and undone again, for each pixel
  // size PNG has and each filter type, at widths that end in every byte of a pixel.
  std::uint32_t noise = 99;
  auto next = [&] { return UInt8((noise = noise * 1103515245u + 12345u) >> 23); };
  for (int bpp : {1, 2, 3, 4, 6, 8})
    for (std::size_t pixels : {std::size_t(1), std::size_t(2), std::size_t(37)})
      for (int filter = 0; filter <= 4; ++filter) {
        SCOPED_TRACE(testing::Message() << "bpp " << bpp << ", " << pixels << " pixels, filter " << filter);
        const std::size_t length = pixels * std::size_t(bpp);
        std::vector<UInt8> prev(length), row(length), filtered(length);
        for (UInt8& b : prev) b = next();
        for (UInt8& b : row) b = next();
        // Extremes, where the Paeth distances tie and Average carries.
        for (std::size_t i = 0; i < length; i += 5) row[i] = prev[i] = 255;
        applyPNGFilter(filter, row.data(), prev.data(), filtered.data(), length, bpp);
        ASSERT_TRUE(unfilterPNGRow(UInt8(filter), filtered.data(), prev.data(), length, bpp));
        EXPECT_EQ(filtered, row);
      }
  std::vector<UInt8> row(4, 7), prev(4, 0);
  EXPECT_FALSE(unfilterPNGRow(5, row.data(), prev.data(), 4, 1));
  EXPECT_EQ(row, std::vector<UInt8>(4, 7)) << "an unknown filter leaves the row as it came";
}

}  // namespace
}  // namespace od
