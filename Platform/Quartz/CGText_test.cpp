#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "Platform/Quartz/CoreGraphics.h"
#include "Platform/Quartz/CoreText.h"

namespace od {
namespace {

// The glyphs of an attributed frame come out alike wherever the frame lies on the page:
// drawn at the page's origin and drawn 300 and 200 pixels in, under a translated user
// space, the same pixels are inked (once every glyph after the first went missing far
// from the origin).
TEST(CTFrame, GlyphsAreDrawnAlikeFarFromTheOrigin) {
  ODTextAttributes a;
  a.font = ODFontDescription{"DejaVu Sans", 28, kODFontBoldTrait};
  const AttributedString text("Ab 9", std::make_shared<ODTextAttributes>(a));
  CGPtr<CGColorSpace> grey(CGColorSpaceCreateDeviceGray());
  const auto ink = [&](std::size_t width, std::size_t height, double dx, double dy) {
    CGPtr<CGContext> c(CGBitmapContextCreate(nullptr, width, height, 8, 0, grey.get(), kCGImageAlphaNone));
    CGContextSetGrayFillColor(c.get(), 1, 1);
    CGContextFillRect(c.get(), CGRectMake(0, 0, double(width), double(height)));
    CGContextTranslateCTM(c.get(), dx, dy);
    CGContextSetGrayFillColor(c.get(), 0, 1);
    CGPtr<CTFramesetter> setter(CTFramesetterCreateWithAttributedString(text));
    CGPtr<CTFrame> frame(CTFramesetterCreateFrame(setter.get(), CGRectMake(4, 4, 112, 52)));
    CTFrameDraw(frame.get(), c.get());
    // The 120 x 60 pixels the frame's area covers, rows from the top.
    std::vector<std::uint8_t> out;
    const auto* p = static_cast<const std::uint8_t*>(CGBitmapContextGetData(c.get()));
    const std::size_t row = CGBitmapContextGetBytesPerRow(c.get());
    for (std::size_t y = height - std::size_t(dy) - 60; y < height - std::size_t(dy); ++y)
      out.insert(out.end(), p + y * row + std::size_t(dx), p + y * row + std::size_t(dx) + 120);
    return out;
  };
  const std::vector<std::uint8_t> near = ink(120, 60, 0, 0), far = ink(800, 500, 300, 200);
  std::size_t inked = 0;
  for (std::uint8_t v : near) inked += v < 128;
  EXPECT_GT(inked, 400u);
  EXPECT_EQ(far, near);
}

}  // namespace
}  // namespace od
