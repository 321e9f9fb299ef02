/*
 * Compares the theme lookup and the drawn icon with the installed Adwaita files, using Pillow's
 * decoding as the reference. The paths under /nowhere need not exist, since only their extensions
 * matter.
 */
#include "Backend/Formats/Codec/IconReferences.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Backend/Utils/ODQContexts.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

// The icon of a PNG file's type from the desktop's theme, drawn at its own size: the
// pixels Pillow reads from the theme's file (premultiplied, as the context holds them).
TEST(IconReferences, TheThemesIconOfTheTypeIsDrawnAsItsFileHoldsIt) {
  OD_REQUIRE_INSTALLED(std::filesystem::exists("/usr/share/icons/Adwaita/48x48/mimetypes"), "adwaita-icon-theme");
  OD_REQUIRE_INSTALLED(test::havePillow(), "python3-pil");
  // The capital extension checks that case is ignored.
  const std::string png = iconThemePNGForFile("/nowhere/photo.PNG", 48);
  ASSERT_FALSE(png.empty());
  // Ending at "image-" accepts the exact icon as well as the generic image one.
  EXPECT_NE(png.find("/48x48/mimetypes/image-"), std::string::npos) << png;
  EXPECT_NE(iconThemePNGForFile("/nowhere/notes.unknown-extension", 48).find("text-x-generic"), std::string::npos);

  CGPtr<CGContext> context(ODQCreateARGBBitmapContext(48, 48));
  ASSERT_TRUE(context);
  ASSERT_TRUE(drawIconRefIntoContext("/nowhere/photo.png", context.get(), 48));
  const std::string rgba = test::captureCommand(
      "/usr/bin/python3 -c \"import sys; from PIL import Image; "
      "sys.stdout.buffer.write(Image.open('" + png + "').convert('RGBA').resize((48, 48)).tobytes())\"");
  ASSERT_EQ(rgba.size(), 48u * 48 * 4);
  const UInt8* drawn = static_cast<const UInt8*>(CGBitmapContextGetData(context.get()));
  const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(context.get());
  int opaque = 0;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 48; ++x) {
      // Pillow gives R, G, B, A while the context holds A, R, G, B, hence the shifted indexes
      // below. Context rows may be padded, so they are stepped by rowBytes.
      const UInt8* want = reinterpret_cast<const UInt8*>(rgba.data()) + 4 * (y * 48 + x);
      const UInt8* got = drawn + std::size_t(y) * rowBytes + 4 * std::size_t(x);
      ASSERT_NEAR(got[0], want[3], 1) << x << ", " << y;
      // Adding 127 rounds the premultiplied value: 200 under alpha 90 gives 18127 / 255 = 71.
      for (int k = 0; k < 3; ++k) ASSERT_NEAR(got[1 + k], (want[k] * want[3] + 127) / 255, 2) << x << ", " << y;
      opaque += want[3] == 255;
    }
  // A fully transparent icon would match an untouched canvas, so enough opaque pixels are
  // required.
  EXPECT_GT(opaque, 100);
  EXPECT_FALSE(drawIconRefIntoContext("/nowhere/photo.png", nullptr, 48));
}

}  // namespace
}  // namespace od
